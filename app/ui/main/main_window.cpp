// The main window's widgets and their binding to the main module; see
// main_window.h.
#include "app/ui/main/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

#include "app/inputs/chart_of_accounts.h"
#include "app/data/data_set_helpers.h"
#include "app/profiles/choose_period.h"
#include "app/profiles/delete_profile.h"
#include "app/reconcile/distributions.h"
#include "app/data/error_text.h"
#include "app/desktop/file_association.h"
#include "app/reconcile/hand_values.h"
#include "app/settings/import_profile_settings.h"
#include "app/inputs/input_paths.h"
#include "app/data/main_module.h"
#include "app/profiles/new_profile.h"
#include "app/settings/profile_catalogue.h"
#include "app/settings/profile_settings.h"
#include "app/inputs/read_data.h"
#include "app/reconcile/reasons.h"
#include "app/reconcile/reference_list_dialog.h"
#include "app/data/row_data.h"
#include "app/report/report_export.h"
#include "app/report/report_file_view.h"
#include "app/report/report_preview.h"
#include "app/report/save_report.h"
#include "app/inputs/sc_import.h"
#include "app/ui/main/about_box.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/common/file_dialogs.h"
#include "app/ui/inputs/opening_balances_window.h"
#include "app/ui/main/path_label.h"
#include "app/ui/reconcile/qt_difference_dialogs.h"
#include "app/ui/inputs/qt_read_data_port.h"
#include "app/ui/report/qt_report_port.h"
#include "app/ui/main/qt_ui_port.h"
#include "app/data/url_download.h"
#include "app/data/user_settings.h"
#include "platform/text/codepage.h"
#include "platform/data/data_source.h"
#include "platform/data/db_error.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/io/program_paths.h"
#include "platform/io/scope_guard.h"
#include "platform/data/variant.h"

namespace {

struct TActionSpec {
  const char* name;
  const char* caption;
  const char* shortcut;  // "" for none
};

// Every action of the main window with its caption and shortcut.
constexpr TActionSpec kActions[] = {
    {"acNewProfile", "Добавяне", ""},
    {"acDeleteProfile", "Изтриване", ""},
    {"acSettingsProfile", "Настройка", ""},
    {"acChoosePeriod", "Избор на период", ""},
    {"acSmetkoplan", "Сметкоплан", ""},
    {"acLoadSmetkoplan", "Зареди сметките", ""},
    {"acParagrafList", "Параграфи", ""},
    {"acLoadParagrafList", "Зареди параграфите", ""},
    {"acRazlikaSuma", "Сума", "Ctrl+S"},
    {"acRazlikaOstatyk", "Остатък", "Ctrl+O"},
    {"acEraseRazlika", "Изтриване на всички отнесени разлики", ""},
    {"acAddSmetki", "Добавяне", ""},
    {"acEditUserSmetki", "Редакция", ""},
    {"acDeleteUserSmetki", "Изтриване", ""},
    {"acEraseOsn_Razlika", "Изтриване на всички забележки", ""},
    {"acReadData", "Прочитане на данни", ""},
    {"acEraseData", "Изтриване на всички данни", ""},
    {"acGetAddressB3", "Зареждане на адресите", ""},
    {"acGetAddressBalance", "Вземи адресите", ""},
    {"acPathB3", "Избор", ""},
    {"acPathBalance", "Избор", ""},
    {"acOpenB3", "Преглед", ""},
    {"acOpenBalance", "Преглед", ""},
    {"acSaveReport", "Запис на отчет", ""},
    {"acViewReport", "Преглед на отчет", ""},
    {"acAddProfileFromFile", "Зареждане на настройки", ""},
    {"acDownloadProfileSettings", "Настройки от Интернет", ""},
    {"acSpravka", "Преглед", ""},
    {"acExport", "Експорт", "Ctrl+E"},
    {"acAssociate", "Асоцииране", ""},
    {"acAbout", "За програмата", ""},
    {"acExit", "Изход", ""},
    {"acHelp", "Помощ за МИРОЛ Равнение", ""},
    {"acSC_READ", "acSC_READ", ""},
    {"acSC_OB", "acSC_OB", ""},
};

// The actions whose handlers exist; every other one stays disabled until
// its feature arrives.
constexpr const char* kHandledActions[] = {
    "acChoosePeriod", "acExit", "acNewProfile", "acDeleteProfile", "acSettingsProfile",
    "acReadData", "acEraseData", "acPathB3", "acPathBalance", "acOpenB3", "acOpenBalance",
    "acSaveReport", "acSmetkoplan", "acParagrafList", "acAssociate", "acAbout", "acSpravka",
    "acViewReport", "acExport", "acAddProfileFromFile", "acDownloadProfileSettings"};

// The actions that work on the current profile and period's inputs, with
// their hints.
struct TReadActionSpec {
  const char* name;
  const char* hint;  // "" for none
  void (*flow)(TMainModule&, TReadDataPort&);
};
void EraseDataFlow(TMainModule& module, TReadDataPort&) { EraseData(module); }
constexpr TReadActionSpec kReadActions[] = {
    {"acReadData", "", [](TMainModule& module, TReadDataPort& ui) { ReadData(module, ui); }},
    {"acEraseData", "", &EraseDataFlow},
    {"acPathB3", "Път до B3", &ChooseParagraphInputPath},
    {"acPathBalance", "Път до TRIAL-BALANCE", &ChooseBalanceInputPath},
    {"acOpenB3", "Отваряне на отчет B3",
     [](TMainModule& module, TReadDataPort& ui) { OpenParagraphInput(module, ui); }},
    {"acOpenBalance", "Отваряне на отчет TRIAL-BALANCE",
     [](TMainModule& module, TReadDataPort& ui) { OpenBalanceInput(module, ui); }},
};

// The save dialog of "Запис на отчет", over the window.
class TWindowSaveReportPort : public TSaveReportPort {
 public:
  explicit TWindowSaveReportPort(QWidget* window) : window_(window) {}
  bool ChooseSaveFile(const std::string& filter, std::string& file_name) override {
    return RunSaveFileDialog(window_, filter, file_name);
  }

 private:
  QWidget* window_;
};

constexpr const char* kFormStorage = "FormMain\\";

// Said instead of opening the distribution's account list while it is
// empty: what the list holds and what fills it.
constexpr const char* kNoDistributionAccountsMessage =
    "Няма сметки, към които да се отнесе разликата. Списъкът съдържа сметките от клас 4 "
    "(без 4500) от оборотната ведомост на периода, които имат салдо и оборот и са в "
    "сметкоплана. Прочетете оборотната ведомост с „Отчет“ → „Прочитане на данни“ и проверете "
    "дали сметките ѝ са в „Сметкоплан“ (в „Профил“ → „Настройка“, таблицата на сметките).";

// The display format of amounts in the grids, and column widths.
constexpr const char* kAmountFormat = "### ### ##0.00";
constexpr int kNameWidth = 220;
constexpr int kSignWidth = 24;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// The smallest pane a splitter gives: room for a grid's titles, a few rows
// and its footer, or for a grid's first columns.
constexpr int kMinPaneHeight = 150;
constexpr int kMinPaneWidth = 200;

int MinimumPaneSize(const QSplitter& splitter) {
  return splitter.orientation() == Qt::Vertical ? kMinPaneHeight : kMinPaneWidth;
}

// The first pane of each splitter is the stored one (a panel of fixed size
// in the designed window): it keeps its size when the window is resized and
// the second pane takes the change. Scaling both, as a splitter does by
// default, made a pane stored from a maximised window grow at every start.
void KeepFirstPaneSize(QSplitter& splitter) {
  splitter.setChildrenCollapsible(false);
  splitter.setStretchFactor(0, 0);
  splitter.setStretchFactor(1, 1);
  for (int pane = 0; pane < splitter.count(); ++pane) {
    QWidget* widget = splitter.widget(pane);
    if (splitter.orientation() == Qt::Vertical) {
      widget->setMinimumHeight(std::max(widget->minimumHeight(), kMinPaneHeight));
    } else {
      widget->setMinimumWidth(std::max(widget->minimumWidth(), kMinPaneWidth));
    }
  }
}

QLabel* CaptionBand(const char* caption, QWidget* parent) {
  auto* band = new QLabel(Text(caption), parent);
  band->setAlignment(Qt::AlignCenter);
  QFont font = band->font();
  font.setBold(true);
  band->setFont(font);
  band->setFrameShape(QFrame::StyledPanel);
  band->setAutoFillBackground(true);
  return band;
}

// Calls `changed` whenever the data behind a source open, close, move or
// are read again (not for a single field being edited).
class TFollowLink : public TDataLink {
 public:
  TFollowLink(TDataSource& source, std::function<void()> changed) : changed_(std::move(changed)) {
    SetDataSource(&source);
  }
  ~TFollowLink() override { SetDataSource(nullptr); }

 protected:
  void ActiveChanged() override { changed_(); }
  void RecordChanged(TField* field) override {
    if (field == nullptr) changed_();
  }
  void EditingChanged() override { changed_(); }

 private:
  std::function<void()> changed_;
};

// The note box: leaving it posts what was typed.
class TNoteBox : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  std::function<void()> OnLeave;

 protected:
  void focusOutEvent(QFocusEvent* event) override {
    QPlainTextEdit::focusOutEvent(event);
    if (OnLeave) OnLeave();
  }
};

constexpr std::string_view kValueColumnKeys[] = {"NSDT", "NSKT", "OBDT", "OBKT", "KSDT", "KSKT"};
constexpr std::string_view kValueColumnCaptions[] = {"НС Дебит", "НС Кредит", "ОБ Дебит",
                                                     "ОБ Кредит", "КС Дебит", "КС Кредит"};

// A menu entry with its own caption that runs an action and follows its
// enabled state.
QAction* MenuItem(QMenu* menu, QAction* action, const char* caption) {
  auto* item = menu->addAction(Text(caption));
  item->setEnabled(action->isEnabled());
  QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
  QObject::connect(action, &QAction::enabledChanged, item, &QAction::setEnabled);
  return item;
}

}  // namespace

TFormMain::TFormMain(TMainModule& module, TQtUiPort& port)
    : module_(module), port_(port), read_port_(std::make_unique<TQtReadDataPort>(this)) {
  setObjectName("FormMain");
  setWindowTitle(Text(TMainModule::kDesignedCaption));
  dialogs_ = std::make_unique<TQtDifferenceDialogs>(port_, this, &module_.Settings());
  CreateActions();
  ConnectDifferenceActions();
  CreateMenus();

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(CaptionBand("РАВНЕНИЕ", central));
  vertical_splitter_ = new QSplitter(Qt::Vertical, central);
  vertical_splitter_->addWidget(CreateRowsArea());
  vertical_splitter_->addWidget(CreateValuesArea());
  layout->addWidget(vertical_splitter_, 1);
  layout->addWidget(CreateBottomBar());
  layout->addWidget(CreateProfileBar());
  setCentralWidget(central);
  CreateStatusBar();

  for (QSplitter* splitter : {vertical_splitter_, rows_splitter_, values_splitter_}) {
    KeepFirstPaneSize(*splitter);
    // A pane the person moves is theirs: no stored size replaces it.
    connect(splitter, &QSplitter::splitterMoved, this, [this] { panes_pending_ = false; });
  }
  port_.SetParent(this);
  ConnectModule();
  RestoreLayout();
  resize(size().expandedTo(QSize(1000, 700)));
}

TFormMain::~TFormMain() {
  module_.Events() = {};
  links_.clear();
  if (rows_grid_ != nullptr) rows_grid_->Model().disconnect(this);
}

QAction* TFormMain::Action(const QString& name) const {
  return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

void TFormMain::CreateActions() {
  for (const TActionSpec& def : kActions) {
    auto* action = new QAction(Text(def.caption), this);
    action->setObjectName(Text(def.name));
    if (*def.shortcut != 0) action->setShortcut(QKeySequence(Text(def.shortcut)));
    action->setEnabled(false);
  }
  for (const char* name : kHandledActions) Action(Text(name))->setEnabled(true);
  connect(Action("acExit"), &QAction::triggered, this, &QWidget::close);
  connect(Action("acChoosePeriod"), &QAction::triggered, this, [this] { ChoosePeriod(); });
  const std::pair<const char*, void (*)(TMainModule&)> flows[] = {
      {"acNewProfile", &NewProfile},
      {"acDeleteProfile", &DeleteProfile},
      {"acSettingsProfile", &EditProfileSettings},
  };
  for (const auto& entry : flows) {
    connect(Action(entry.first), &QAction::triggered, this,
            [this, flow = entry.second] { Guarded([&] { flow(module_); }); });
  }
  for (const TReadActionSpec& read_action : kReadActions) {
    QAction* action = Action(read_action.name);
    if (*read_action.hint != 0) action->setToolTip(Text(read_action.hint));
    connect(action, &QAction::triggered, this, [this, flow = read_action.flow] {
      Guarded([&] { flow(module_, *read_port_); });
    });
  }
  connect(Action("acSaveReport"), &QAction::triggered, this, [this] {
    Guarded([&] {
      TWindowSaveReportPort save_port(this);
      SaveReport(module_, save_port);
    });
  });
  // Reports: the templates lie beside the program; an exported workbook
  // goes where it outlives the program, since the spreadsheet program
  // opens it after the action ended.
  const std::pair<const char*, void (*)(TMainModule&, TReportPort&)> report_flows[] = {
      {"acSpravka", [](TMainModule& module, TReportPort& port) { PreviewReport(module, port, ProgramFolder()); }},
      {"acViewReport", [](TMainModule& module, TReportPort& port) { ViewReport(module, port, ProgramFolder()); }},
      {"acExport",
       [](TMainModule& module, TReportPort& port) {
         ExportWorkbook(module, port, UserDataFolder() + "Kelvora/Mirol/Експорт/");
       }},
  };
  for (const auto& [name, flow] : report_flows) {
    connect(Action(name), &QAction::triggered, this, [this, flow] {
      Guarded([&] {
        TQtReportPort report_port(port_, this);
        flow(module_, report_port);
      });
    });
  }
  // No menu shows the export: the window carries it, so its shortcut works.
  addAction(Action("acExport"));
  connect(Action("acAddProfileFromFile"), &QAction::triggered, this, [this] {
    Guarded([&] { AddProfileFromFile(module_, *read_port_); });
  });
  connect(Action("acDownloadProfileSettings"), &QAction::triggered, this, [this] {
    Guarded([&] {
      TCurlDownload download;
      DownloadProfileSettings(module_, *read_port_, download);
    });
  });
  connect(Action("acAssociate"), &QAction::triggered, this,
          [this] { Guarded([this] { AssociateFileTypes(port_, ProgramFileName()); }); });
  connect(Action("acAbout"), &QAction::triggered, this, [this] {
    TAboutBox box(QString::fromStdString(module_.Configuration().maker_web_address));
    box.exec();
  });
  connect(Action("acSC_READ"), &QAction::triggered, this,
          [this] { Guarded([this] { ReadScData(module_, *read_port_); }); });
  connect(Action("acSC_OB"), &QAction::triggered, this, [this] {
    Guarded([this] {
      TQtOpeningBalancesPort balances(port_, this);
      ShowScOpeningBalances(module_, balances);
    });
  });
  Action("acNewProfile")->setToolTip(Text("Нов профил"));
  Action("acDeleteProfile")->setToolTip(Text("Изтриване на профил"));
  Action("acSettingsProfile")->setToolTip(Text("Настройки на профил"));
}

void TFormMain::CreateMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(Text("Файл"));
  file->addAction(Action("acSaveReport"));
  file->addAction(Action("acViewReport"));
  file->addSeparator();
  auto* label = file->addAction(Text("Зареждане на настройки"));
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->setEnabled(false);
  file->addAction(Action("acDownloadProfileSettings"));
  MenuItem(file, Action("acAddProfileFromFile"), "От Файл");

  QMenu* report = bar->addMenu(Text("Отчет"));
  for (const char* name : {"acChoosePeriod", "acEraseOsn_Razlika", "acEraseRazlika", "acEraseData",
                           "acSettingsProfile"}) {
    report->addAction(Action(name));
  }
  report->addSeparator();
  for (const char* name : {"acSaveReport", "acSpravka", "acReadData"}) report->addAction(Action(name));

  QMenu* profile = bar->addMenu(Text("Профил"));
  profile->addAction(Action("acDeleteProfile"));
  profile->addAction(Action("acNewProfile"));
  profile->addSeparator();
  profile->addAction(Action("acSettingsProfile"));

  QMenu* help = bar->addMenu(Text("Помощ"));
  help->addAction(Action("acHelp"));
  help->addAction(Action("acAssociate"));
  QMenu* themes = help->addMenu(Text("Тема"));
  auto* theme_group = new QActionGroup(themes);
  for (const QString& key : QStyleFactory::keys()) {
    auto* item = themes->addAction(key);
    item->setCheckable(true);
    theme_group->addAction(item);
    connect(item, &QAction::triggered, this, [this, key] { ChooseTheme(key); });
  }
  help->addSeparator();
  help->addAction(Action("acAbout"));

  auto* exit = new QToolButton(bar);
  exit->setObjectName("ExitButton");
  exit->setDefaultAction(Action("acExit"));
  exit->setAutoRaise(true);
  bar->setCornerWidget(exit, Qt::TopRightCorner);
}

QWidget* TFormMain::CreateRowsArea() {
  rows_splitter_ = new QSplitter(Qt::Horizontal);
  rows_splitter_->setObjectName("PanelRows");
  auto* panel2 = new QWidget(rows_splitter_);
  panel2->setObjectName("Panel2");
  auto* layout = new QVBoxLayout(panel2);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* navigation = new QToolBar(panel2);
  navigation->setObjectName("RowsNavigation");
  const QStyle* style = QApplication::style();
  const std::tuple<QStyle::StandardPixmap, const char*, void (TDataSet::*)()> steps[] = {
      {QStyle::SP_MediaSkipBackward, "", &TDataSet::First},
      {QStyle::SP_ArrowUp, "Ctrl+Up", &TDataSet::Prior},
      {QStyle::SP_ArrowDown, "Ctrl+Down", &TDataSet::Next},
      {QStyle::SP_MediaSkipForward, "", &TDataSet::Last},
  };
  for (const auto& [icon, shortcut, move] : steps) {
    QAction* step = navigation->addAction(style->standardIcon(icon), QString());
    if (*shortcut != 0) step->setShortcut(QKeySequence(Text(shortcut)));
    connect(step, &QAction::triggered, this, [this, move = move] {
      Guarded([&] {
        TDataSet& rows = module_.ibdsRows();
        if (rows.Active()) (rows.*move)();
      });
    });
    row_steps_.push_back(step);
  }
  layout->addWidget(navigation);
  rows_grid_ = CreateRowsGrid(panel2);
  layout->addWidget(rows_grid_);
  // The steps follow whether there is a row to move to.
  const QAbstractItemModel* rows_model = &rows_grid_->Model();
  connect(rows_model, &QAbstractItemModel::modelReset, this, [this] { RefreshActions(); });
  connect(rows_model, &QAbstractItemModel::rowsInserted, this, [this] { RefreshActions(); });
  connect(rows_model, &QAbstractItemModel::rowsRemoved, this, [this] { RefreshActions(); });
  rows_splitter_->addWidget(panel2);

  row_tabs_ = new QTabWidget(rows_splitter_);
  auto* distribution = new QWidget(row_tabs_);
  auto* distribution_layout = new QVBoxLayout(distribution);
  distribution_layout->setContentsMargins(0, 0, 0, 0);
  auto* distribution_bar = new QToolBar(distribution);
  TDataSet& lines = module_.ibdsRazlika();
  const std::tuple<QStyle::StandardPixmap, const char*, void (TDataSet::*)()> edits[] = {
      {QStyle::SP_FileIcon, "Добавяне", &TDataSet::Append},
      {QStyle::SP_TrashIcon, "Изтриване", &TDataSet::Delete},
      {QStyle::SP_FileDialogDetailedView, "Редакция", &TDataSet::Edit},
      {QStyle::SP_DialogApplyButton, "Запис", &TDataSet::Post},
      {QStyle::SP_DialogCancelButton, "Отказ", &TDataSet::Cancel},
  };
  for (const auto& [icon, tip, edit] : edits) {
    QAction* step = distribution_bar->addAction(style->standardIcon(icon), QString());
    step->setToolTip(Text(tip));
    connect(step, &QAction::triggered, this, [this, &lines, edit = edit] {
      Guarded([&] {
        if (!lines.Active()) return;
        (lines.*edit)();
        // A new line is typed in at once, from its first cell that takes text.
        if (edit == &TDataSet::Append) distribution_grid_->FocusFirstEditableCell();
      });
    });
  }
  distribution_bar->addAction(Action("acEraseOsn_Razlika"));
  distribution_bar->addAction(Action("acEraseRazlika"));
  distribution_layout->addWidget(distribution_bar);
  distribution_grid_ = CreateDistributionGrid(distribution);
  // The list as the period's data now give it: the grid did not exist yet
  // when it was built.
  RefreshDistributionAccounts();
  distribution_layout->addWidget(distribution_grid_);
  row_tabs_->addTab(distribution, Text("Отнесена разлика"));
  note_ = CreateNoteBox(row_tabs_);
  row_tabs_->addTab(note_, Text("Причини за неразпределени разлики"));
  rows_splitter_->addWidget(row_tabs_);
  return rows_splitter_;
}

TDBGridEh* TFormMain::CreateRowsGrid(QWidget* parent) {
  auto* grid = new TDBGridEh(parent);
  grid->setObjectName("DBGridRows");
  grid->SetUiPort(port_);
  grid->SetFooterRowCount(1);
  // The amounts are computed from the period's data: no cell of them is
  // ever edited, whatever the column says.
  grid->OnCanEdit = [](TDBGridEh&, TColumnEh& column, bool& can_edit) {
    if (IsComputedRowField(column.FieldName())) can_edit = false;
  };
  // The number, the name and the first three amounts are read-only; the
  // hook above refuses the rest.
  struct TRowColumn {
    const char* field;
    QColor color;
    bool read_only;
  };
  const TRowColumn amounts[] = {
      {"SUM_PAR", QColor(242, 249, 255), true},
      {"SUM_SMETKA", QColor(255, 255, 240), true},
      {"RAZLIKA", QColor(255, 240, 225), true},
      {"R_SUMA", QColor(), false},
      {"CALC_OST", QColor(), false},
  };
  TColumnEh& number = grid->AddColumn("ROW_NUMBER");
  number.SetReadOnly(true);
  number.Footers(0) = {TFooterValueType::fvtStaticText, "Общо:", "", ""};
  TColumnEh& row_name = grid->AddColumn("ROW_NAME");
  row_name.SetReadOnly(true);
  row_name.SetWidth(kNameWidth);
  for (const TRowColumn& amount : amounts) {
    TColumnEh& column = grid->AddColumn(amount.field);
    column.SetReadOnly(amount.read_only);
    column.SetDisplayFormat(kAmountFormat);
    if (amount.color.isValid()) column.SetColor(amount.color);
    column.Footers(0) = {TFooterValueType::fvtSum, "", "", ""};
  }
  grid->ColumnsChanged();
  grid->SetDataSource(&module_.dsRows());
  // The distributed sum opens the row's own note.
  connect(grid, &QAbstractItemView::doubleClicked, this, [this, grid](const QModelIndex& index) {
    if (index.column() < grid->ColumnCount() && grid->Column(index.column()).FieldName() == "R_SUMA") {
      Guarded([this] { EditRowNote(module_, *dialogs_); });
    }
  });
  return grid;
}

TDBGridEh* TFormMain::CreateDistributionGrid(QWidget* parent) {
  auto* grid = new TDBGridEh(parent);
  grid->setObjectName("DBGridRazlika");
  grid->SetUiPort(port_);
  grid->SetEnterAsTab(true);
  grid->SetFooterRowCount(1);
  grid->AddColumn("R_ID").SetVisible(false);
  // The account is chosen by its key from the accounts a difference can go
  // to (RefreshDistributionAccounts fills the list).
  TColumnEh& account = grid->AddColumn("SM_ID");
  account.SetTitleCaption("Разпределяне на разликата|Сметка");
  // Only an account of the list has a key to store.
  account.SetLimitToList(true, kNoDistributionAccountsMessage);
  TColumnEh& name = grid->AddColumn("LU_SMETKA_NAME");
  name.SetReadOnly(true);
  name.SetWidth(kNameWidth);
  TColumnEh& column = grid->AddColumn("SM_VAL_KOL");
  column.SetKeyList({"OBDT", "OBKT"});
  column.SetPickList({"ОБ Дебит", "ОБ Кредит"});
  TColumnEh& value = grid->AddColumn("R_VALUE");
  value.SetDisplayFormat(kAmountFormat);
  value.Footers(0) = {TFooterValueType::fvtSum, "", "CALC_R_VALUE", kAmountFormat};
  grid->ColumnsChanged();
  grid->SetDataSource(&module_.dsRazlika());
  grid->setContextMenuPolicy(Qt::ActionsContextMenu);
  grid->addAction(Action("acRazlikaSuma"));
  grid->addAction(Action("acRazlikaOstatyk"));
  links_.push_back(std::make_unique<TFollowLink>(module_.dsTBalance_r(),
                                                 [this] { RefreshDistributionAccounts(); }));
  return grid;
}

void TFormMain::RefreshDistributionAccounts() {
  // Reading the list notifies its links again, this one too.
  if (distribution_grid_ == nullptr || reading_accounts_) return;
  reading_accounts_ = true;
  const TScopeGuard done([this] { reading_accounts_ = false; });
  TColumnEh* account = distribution_grid_->FindColumn("SM_ID");
  if (account == nullptr) return;
  std::vector<std::string> keys;
  std::vector<std::string> picks;
  // Beside each code its name and its six trial-balance amounts, so the
  // account is chosen by what it holds.
  std::vector<std::string> titles{"Наименование"};
  for (std::string_view caption : kValueColumnCaptions) titles.emplace_back(caption);
  std::vector<std::vector<std::string>> details;
  TFbQuery& accounts = module_.ibqTBalance_r();
  if (accounts.Active()) {
    // Reading the list must not move the drop-down's own line.
    const TVariant current = accounts.IsEmpty() ? TVariant() : accounts.FieldByName("SM_ID").Value();
    accounts.DisableControls();
    for (accounts.First(); !accounts.Eof(); accounts.Next()) {
      keys.push_back(accounts.FieldByName("SM_ID").AsString());
      picks.push_back(AnsiToUtf8(accounts.FieldByName("SM_SMETKA").AsString()));
      std::vector<std::string>& line = details.emplace_back();
      line.push_back(AnsiToUtf8(accounts.FieldByName("SM_SMETKA_NAME").AsString()));
      for (std::string_view amount : kValueColumnKeys) {
        line.push_back(AnsiToUtf8(accounts.FieldByName(amount).DisplayText()));
      }
    }
    if (!current.IsNull()) accounts.Locate("SM_ID", current, {});
    accounts.EnableControls();
  }
  account->SetKeyList(std::move(keys));
  account->SetPickList(std::move(picks));
  account->SetDropDownDetails(std::move(titles), std::move(details));
  distribution_grid_->ColumnsChanged();
}

QPlainTextEdit* TFormMain::CreateNoteBox(QWidget* parent) {
  auto* note = new TNoteBox(parent);
  note->setObjectName("DBMemoOSNRazlika");
  note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  note->OnLeave = [this] { Guarded([this] { PostNote(module_); }); };
  connect(note, &QPlainTextEdit::textChanged, this, [this] {
    if (showing_note_) return;
    Guarded([this] { WriteNote(module_, note_->toPlainText().toStdString()); });
  });
  note->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* clear = new QAction(Text("Изтриване"), note);
  connect(clear, &QAction::triggered, this, [this] {
    Guarded([this] { ClearNote(module_); });
    RefreshNote();
  });
  note->addAction(clear);
  links_.push_back(std::make_unique<TFollowLink>(module_.dsOSN_Razlica(), [this] { RefreshNote(); }));
  return note;
}

void TFormMain::RefreshNote() {
  if (note_ == nullptr) return;
  TDataSet& note = module_.ibdsOSN_Razlica();
  // A note being typed keeps the box as the person left it.
  if (IsEditing(note)) return;
  const QString text = note.Active() && !note.IsEmpty()
                           ? QString::fromStdString(AnsiToUtf8(note.FieldByName("ROW_OSN_RAZLIKA").AsString()))
                           : QString();
  if (text == note_->toPlainText()) return;
  showing_note_ = true;
  note_->setPlainText(text);
  showing_note_ = false;
}

TDBGridEh* TFormMain::CreateAccountValuesGrid(QWidget* parent) {
  auto* grid = new TDBGridEh(parent);
  grid->setObjectName("DBGridEh2");
  grid->SetUiPort(port_);
  grid->SetFooterRowCount(2);
  TColumnEh& code = grid->AddColumn("SMETKA_SHIF");
  code.SetReadOnly(true);
  code.Footers(1) = {TFooterValueType::fvtStaticText, "Добавени:", "", ""};
  TColumnEh& name = grid->AddColumn("SMETKA_NAME");
  name.SetReadOnly(true);
  name.SetWidth(kNameWidth);
  name.Footers(1) = {TFooterValueType::fvtSum, "", "CALC_TIP2", kAmountFormat};
  TColumnEh& column = grid->AddColumn("SMETKI_VAL_COL");
  column.SetReadOnly(true);
  column.SetKeyList({std::begin(kValueColumnKeys), std::end(kValueColumnKeys)});
  column.SetPickList({std::begin(kValueColumnCaptions), std::end(kValueColumnCaptions)});
  column.Footers(0) = {TFooterValueType::fvtStaticText, "Общо:", "", ""};
  column.Footers(1) = {TFooterValueType::fvtStaticText, "Сметки ПК:", "", ""};
  TColumnEh& value = grid->AddColumn("SMETKA_VALUE");
  value.SetDisplayFormat(kAmountFormat);
  value.SetColor(QColor(255, 255, 240));
  value.Footers(0) = {TFooterValueType::fvtSum, "", "", ""};
  value.Footers(1) = {TFooterValueType::fvtSum, "", "CALC_TIP1", kAmountFormat};
  TColumnEh& sign = grid->AddColumn("SMETKI_SIGN");
  sign.SetReadOnly(true);
  sign.SetWidth(kSignWidth);
  grid->ColumnsChanged();
  grid->SetOnGetRowParams([](TDataSet& lines, TGridCellParams& params) {
    if (lines.FieldByName("TIP").AsInteger() == 2) {
      params.FontColor = QColor(51, 153, 255);
    } else if (lines.FieldByName("SMETKI_USER").AsInteger() == 1) {
      params.FontColor = QColor(231, 120, 23);
    }
  });
  grid->SetDataSource(&module_.dsSmetki_data());
  connect(grid, &QAbstractItemView::doubleClicked, this,
          [this] { Guarded([this] { EditAccountLine(module_, *dialogs_); }); });
  return grid;
}

void TFormMain::ConnectDifferenceActions() {
  const auto on = [this](const char* name, std::function<void()> flow) {
    connect(Action(name), &QAction::triggered, this, [this, flow = std::move(flow)] { Guarded(flow); });
  };
  // An erase reopens several data sets: the window repaints once, after it.
  const auto without_updates = [this](void (*erase)(TDataContext&)) {
    setUpdatesEnabled(false);
    try {
      erase(module_);
    } catch (...) {
      setUpdatesEnabled(true);
      throw;
    }
    setUpdatesEnabled(true);
  };
  on("acRazlikaSuma", [this] { FillDistribution(module_, TDistributionFill::kDifference); });
  on("acRazlikaOstatyk", [this] { FillDistribution(module_, TDistributionFill::kRest); });
  on("acEraseRazlika", [without_updates] { without_updates(&EraseDistributions); });
  on("acAddSmetki", [this] { AddAccount(module_, *dialogs_); });
  on("acEditUserSmetki", [this] { EditAccountLine(module_, *dialogs_); });
  on("acDeleteUserSmetki", [this] { DeleteAccountLine(module_); });
  on("acEraseOsn_Razlika", [without_updates] { without_updates(&EraseNotes); });
  on("acSmetkoplan", [this] {
    EditReferenceList(module_, *dialogs_, *read_port_, TReferenceList::kChartOfAccounts);
  });
  on("acParagrafList", [this] {
    EditReferenceList(module_, *dialogs_, *read_port_, TReferenceList::kParagraphList);
  });
}

TDBGridEh* TFormMain::CreateParagraphValuesGrid(QWidget* parent) {
  auto* grid = new TDBGridEh(parent);
  grid->setObjectName("DBGridParagrafiData");
  grid->SetUiPort(port_);
  grid->SetReadOnly(true);
  grid->SetFooterRowCount(1);
  grid->AddColumn("PF_SHIF");
  TColumnEh& name = grid->AddColumn("PF_NAME");
  name.SetWidth(kNameWidth);
  name.Footers(0) = {TFooterValueType::fvtStaticText, "Общо:", "", ""};
  TColumnEh& value = grid->AddColumn("PD_VALUE");
  value.SetDisplayFormat(kAmountFormat);
  value.Footers(0) = {TFooterValueType::fvtSum, "", "", ""};
  grid->AddColumn("PF_SIGN").SetWidth(kSignWidth);
  grid->ColumnsChanged();
  grid->SetDataSource(&module_.dsParagrafi_data());
  return grid;
}

QWidget* TFormMain::CreateValuesArea() {
  values_splitter_ = new QSplitter(Qt::Horizontal);
  auto* paragraphs = new QWidget(values_splitter_);
  paragraphs->setObjectName("PanelParagrafiData");
  auto* left = new QVBoxLayout(paragraphs);
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(CaptionBand("ПАРАГРАФИ", paragraphs));
  auto* paragraph_bar = new QToolBar(paragraphs);
  paragraph_bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  paragraph_bar->addAction(Action("acPathB3"));
  paragraph_bar->addAction(Action("acOpenB3"));
  left->addWidget(paragraph_bar);
  auto* paragraph_file = new QHBoxLayout();
  paragraph_file->addWidget(new QLabel(Text("Файл: "), paragraphs));
  paragraph_path_ = new TPathLabel(paragraphs);
  paragraph_path_->setObjectName("eParagrafi");
  paragraph_file->addWidget(paragraph_path_, 1);
  left->addLayout(paragraph_file);
  left->addWidget(CreateParagraphValuesGrid(paragraphs));
  values_splitter_->addWidget(paragraphs);

  auto* accounts = new QWidget(values_splitter_);
  auto* right = new QVBoxLayout(accounts);
  right->setContentsMargins(0, 0, 0, 0);
  right->addWidget(CaptionBand("СМЕТКИ", accounts));
  auto* account_bar = new QToolBar(accounts);
  account_bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  account_bar->addAction(Action("acAddSmetki"));
  account_bar->addAction(Action("acEditUserSmetki"));
  auto* erase = new QToolButton(account_bar);
  erase->setDefaultAction(Action("acDeleteUserSmetki"));
  erase->setPopupMode(QToolButton::MenuButtonPopup);
  auto* erase_menu = new QMenu(erase);
  MenuItem(erase_menu, Action("acDeleteUserSmetki"), "Текущ запис");
  QAction* erase_all = erase_menu->addAction(Text("Всички записи"));
  erase_all->setObjectName("DeleteAllUserSmetki");
  connect(erase_all, &QAction::triggered, this,
          [this] { Guarded([this] { DeleteAllAccountLines(module_); }); });
  erase->setMenu(erase_menu);
  account_bar->addWidget(erase);
  account_bar->addAction(Action("acPathBalance"));
  account_bar->addAction(Action("acOpenBalance"));
  for (const char* name : {"acAddSmetki", "acEditUserSmetki"}) {
    if (QWidget* button = account_bar->widgetForAction(Action(name))) {
      QFont font = button->font();
      font.setBold(true);
      button->setFont(font);
    }
  }
  if (QWidget* add = account_bar->widgetForAction(Action("acAddSmetki"))) {
    add->setStyleSheet("QToolButton:enabled { color: teal; }");
  }
  right->addWidget(account_bar);
  auto* balance_file = new QHBoxLayout();
  balance_file->addWidget(new QLabel(Text("Файл: "), accounts));
  balance_path_ = new TPathLabel(accounts);
  balance_path_->setObjectName("eSmetki");
  balance_file->addWidget(balance_path_, 1);
  right->addLayout(balance_file);
  account_grid_ = CreateAccountValuesGrid(accounts);
  right->addWidget(account_grid_);
  values_splitter_->addWidget(accounts);
  for (QLabel* path : {paragraph_path_, balance_path_}) {
    QFont font = path->font();
    font.setBold(true);
    path->setFont(font);
  }
  return values_splitter_;
}

QWidget* TFormMain::CreateBottomBar() {
  auto* bar = new QWidget(this);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  for (const char* name : {"acReadData", "acSpravka", "acSaveReport"}) {
    auto* button = new QToolButton(bar);
    button->setDefaultAction(Action(name));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(button);
  }
  return bar;
}

QWidget* TFormMain::CreateProfileBar() {
  auto* bar = new QWidget(this);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* toolbar = new QToolBar(bar);
  toolbar->setObjectName("ProfileToolbar");
  const QStyle* style = QApplication::style();
  const std::pair<const char*, QStyle::StandardPixmap> buttons[] = {
      {"acNewProfile", QStyle::SP_FileDialogNewFolder},
      {"acSettingsProfile", QStyle::SP_FileDialogDetailedView},
      {"acViewReport", QStyle::SP_FileDialogContentsView},
      {"acDeleteProfile", QStyle::SP_TrashIcon},
      {"acAddProfileFromFile", QStyle::SP_DialogOpenButton},
  };
  for (const auto& [name, icon] : buttons) {
    Action(name)->setIcon(style->standardIcon(icon));
    toolbar->addAction(Action(name));
  }
  layout->addWidget(toolbar);
  profile_tabs_ = new QTabBar(bar);
  profile_tabs_->setObjectName("TabBar");
  profile_tabs_->setShape(QTabBar::RoundedSouth);
  profile_tabs_->setTabsClosable(false);
  profile_tabs_->setExpanding(false);
  layout->addWidget(profile_tabs_, 1);
  connect(profile_tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index < 0 || index == module_.SelectedTab()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setUpdatesEnabled(false);
    try {
      module_.SelectTab(index);
    } catch (const std::exception& error) {
      setUpdatesEnabled(true);
      QApplication::restoreOverrideCursor();
      // A refused switch leaves the bar on the profile that is open; a line
      // that refused its post has said why already.
      RefreshTabs();
      if (dynamic_cast<const EAbort*>(&error) == nullptr) ShowException(port_, error);
      return;
    }
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
  });
  return bar;
}

void TFormMain::CreateStatusBar() {
  maker_link_ = new QLabel(statusBar());
  maker_link_->setObjectName("MakerLink");
  const QString address = QString::fromStdString(module_.Configuration().maker_web_address);
  maker_link_->setText("<a href=\"" + address.toHtmlEscaped() + "\">" + address.toHtmlEscaped() +
                       "</a>");
  maker_link_->setOpenExternalLinks(true);
  statusBar()->addWidget(maker_link_);
  period_label_ = new QLabel(statusBar());
  period_label_->setObjectName("PeriodLabel");
  statusBar()->addWidget(period_label_, 1);
}

void TFormMain::ConnectModule() {
  TMainModuleEvents& events = module_.Events();
  events.profile_tabs_changed = [this] { RefreshTabs(); };
  events.current_period_changed = [this] {
    RefreshPeriod();
    RefreshActions();
  };
  events.input_paths_changed = [this] { RefreshInputPaths(); };
  events.current_profile_changed = [this] { RefreshActions(); };
  // The actions follow the current row and account line, once the data
  // have settled.
  for (TDataSource* source : {&module_.dsRows(), &module_.dsSmetki_data()}) {
    links_.push_back(std::make_unique<TFollowLink>(*source, [this] { QueueRefreshActions(); }));
  }
  Refresh();
}

void TFormMain::Refresh() {
  setWindowTitle(QString::fromStdString(module_.WindowTitle()));
  RefreshTabs();
  RefreshPeriod();
  RefreshInputPaths();
  RefreshActions();
  row_tabs_->setCurrentIndex(0);
}

void TFormMain::RefreshTabs() {
  const QSignalBlocker blocker(profile_tabs_);
  while (profile_tabs_->count() > 0) profile_tabs_->removeTab(0);
  for (const std::string& name : module_.ProfileTabs()) {
    profile_tabs_->addTab(QString::fromStdString(name));
  }
  if (module_.SelectedTab() >= 0) profile_tabs_->setCurrentIndex(module_.SelectedTab());
}

void TFormMain::RefreshPeriod() {
  const TPeriod* period = module_.CurrentPeriod();
  const std::string begin = period != nullptr ? PeriodBegin(*period) : std::string();
  const std::string end = period != nullptr ? PeriodEnd(*period) : std::string();
  period_label_->setText(Text("Период: ") + QString::fromStdString(begin) + " - " +
                         QString::fromStdString(end));
}

void TFormMain::RefreshInputPaths() {
  const std::pair<QLabel*, const std::string*> labels[] = {
      {paragraph_path_, &module_.ParagraphInputPath()},
      {balance_path_, &module_.BalanceInputPath()}};
  for (const auto& [label, path] : labels) {
    const QString text = QString::fromStdString(*path);
    label->setText(text);
    label->setToolTip(text);
  }
}

void TFormMain::ChoosePeriod() {
  if (!module_.PeriodsOpen()) return;
  Guarded([this] { ::ChoosePeriod(module_); });
}

void TFormMain::Guarded(const std::function<void()>& action) {
  RunGuarded(port_, action);
  RefreshActions();
}

void TFormMain::RefreshActions() {
  const bool open = module_.DatabaseOpen();
  TDataSet& rows = module_.ibdsRows();
  for (QAction* step : row_steps_) step->setEnabled(open && rows.Active() && !rows.IsEmpty());
  Action("acNewProfile")->setEnabled(open);
  Action("acAddProfileFromFile")->setEnabled(open);
  Action("acDownloadProfileSettings")->setEnabled(open);
  Action("acChoosePeriod")->setEnabled(open && module_.PeriodsOpen());
  Action("acSettingsProfile")->setEnabled(open && module_.CurrentProfile().has_value());
  Action("acDeleteProfile")->setEnabled(open && CanDeleteProfile(module_));
  const bool profile = open && module_.CurrentProfile().has_value();
  const bool period = profile && module_.CurrentPeriod() != nullptr;
  for (const TReadActionSpec& read_action : kReadActions) {
    const std::string_view name = read_action.name;
    Action(read_action.name)->setEnabled(name == "acReadData" || name == "acEraseData" ? period : profile);
  }
  Action("acSaveReport")->setEnabled(period);
  Action("acSpravka")->setEnabled(period);
  Action("acExport")->setEnabled(period);
  const bool has_profile = profile;
  Action("acSmetkoplan")->setEnabled(open);
  Action("acParagrafList")->setEnabled(has_profile);
  const bool has_row = open && rows.Active() && !rows.IsEmpty();
  for (const char* name : {"acRazlikaSuma", "acRazlikaOstatyk"}) {
    Action(name)->setEnabled(has_row && module_.ibdsRazlika().Active());
  }
  for (const char* name : {"acEraseRazlika", "acEraseOsn_Razlika"}) {
    Action(name)->setEnabled(has_profile && module_.CurrentPeriod() != nullptr);
  }
  Action("acAddSmetki")->setEnabled(open && CanAddAccount(module_));
  for (const char* name : {"acSC_READ", "acSC_OB"}) Action(name)->setEnabled(open);
  // An empty account grid leaves the two actions as they were.
  if (!open) return;
  if (const std::optional<TActionState> edit = EditAccountLineState(module_)) {
    Action("acEditUserSmetki")->setEnabled(edit->enabled);
  }
  if (const std::optional<TActionState> remove = DeleteAccountLineState(module_)) {
    QAction* action = Action("acDeleteUserSmetki");
    action->setEnabled(remove->enabled);
    if (!remove->caption.empty()) action->setText(QString::fromStdString(remove->caption));
  }
}

void TFormMain::QueueRefreshActions() {
  if (refresh_queued_) return;
  refresh_queued_ = true;
  QTimer::singleShot(0, this, [this] {
    refresh_queued_ = false;
    RefreshActions();
  });
}

void TFormMain::ChooseTheme(const QString& theme) {
  if (QStyleFactory::create(theme) == nullptr) return;
  theme_ = theme;
  QApplication::setStyle(theme);
}

void TFormMain::RestoreLayout() {
  TUserSettings& settings = module_.Settings();
  const std::string prefix = kFormStorage;
  const int width = settings.ReadInteger(prefix + "Width", 0);
  const int height = settings.ReadInteger(prefix + "Height", 0);
  if (width > 0 && height > 0) {
    setGeometry(settings.ReadInteger(prefix + "Left", x()), settings.ReadInteger(prefix + "Top", y()),
                width, height);
  }
  stored_maximized_ = settings.ReadBoolean(prefix + "Maximized", false);
  if (stored_maximized_) setWindowState(Qt::WindowMaximized);
  // The panes were measured in the window's state when it closed: they are
  // set once the window shows in that state again (ApplyStoredPanes).
  stored_panes_ = {settings.ReadInteger(prefix + "PanelRows.Height", 0),
                   settings.ReadInteger(prefix + "Panel2.Width", 0),
                   settings.ReadInteger(prefix + "PanelParagrafiData.Width", 0)};
  panes_pending_ = true;
  const QString theme = QString::fromStdString(settings.ReadString(prefix + "TBXSwitcher.Theme"));
  if (!theme.isEmpty()) ChooseTheme(theme);
}

int TFormMain::RowsPaneWidth() const {
  // The row grid with every column it shows, its sums among them, beside
  // the row indicator and a vertical scroll bar.
  int width = 2 * rows_grid_->frameWidth() + rows_grid_->verticalHeader()->sizeHint().width() +
              rows_grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, rows_grid_);
  for (int column = 0; column < rows_grid_->ColumnCount(); ++column) {
    if (!rows_grid_->isColumnHidden(column)) width += rows_grid_->columnWidth(column);
  }
  return width;
}

void TFormMain::ApplyStoredPanes() {
  if (!panes_pending_ || !isVisible()) return;
  // Without a stored size the row panel has room for all of the row grid,
  // and the other panes take their share of the window.
  struct TPane {
    QSplitter* splitter;
    int stored;
    int default_size;
  };
  const int height = vertical_splitter_->sizes().value(0) + vertical_splitter_->sizes().value(1);
  const int values_width = values_splitter_->sizes().value(0) + values_splitter_->sizes().value(1);
  const TPane panes[] = {{vertical_splitter_, stored_panes_[0], height * 45 / 100},
                         {rows_splitter_, stored_panes_[1], RowsPaneWidth()},
                         {values_splitter_, stored_panes_[2], values_width * 40 / 100}};
  for (std::size_t pane = 0; pane < std::size(panes); ++pane) {
    const auto& [splitter, stored_size, default_size] = panes[pane];
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    const int wanted = stored_size > 0 ? stored_size : default_size;
    const int minimum = MinimumPaneSize(*splitter);
    // Sizes stored by an older version may leave a pane too small to use.
    const int first = std::clamp(wanted, minimum, std::max(minimum, total - minimum));
    splitter->setSizes({first, std::max(minimum, total - first)});
    applied_panes_[pane] = splitter->sizes().value(0);
  }
  // A window restored maximised may show at its normal size first; the
  // panes are set again when it has grown.
  if (isMaximized() == stored_maximized_) panes_pending_ = false;
}

void TFormMain::StoreLayout() {
  TUserSettings& settings = module_.Settings();
  const std::string prefix = kFormStorage;
  const QRect placement = normalGeometry().isValid() ? normalGeometry() : geometry();
  settings.WriteInteger(prefix + "Left", placement.x());
  settings.WriteInteger(prefix + "Top", placement.y());
  settings.WriteInteger(prefix + "Width", placement.width());
  settings.WriteInteger(prefix + "Height", placement.height());
  settings.WriteBoolean(prefix + "Maximized", isMaximized());
  // A pane keeps the size the person gave it. One that this window cut to
  // fit (shown at a smaller size than it was stored from, or closed before
  // it reached it, as when only a report was shown) keeps its stored size;
  // a pane the window never set keeps whatever is stored.
  const std::pair<const char*, QSplitter*> panes[] = {{"PanelRows.Height", vertical_splitter_},
                                                      {"Panel2.Width", rows_splitter_},
                                                      {"PanelParagrafiData.Width", values_splitter_}};
  for (std::size_t pane = 0; pane < std::size(panes); ++pane) {
    const auto& [key, splitter] = panes[pane];
    const int current = splitter->sizes().value(0);
    const int stored = stored_panes_[pane];
    int size = current;
    if (applied_panes_[pane] < 0) {
      size = stored;
    } else if (current == applied_panes_[pane] && stored > current) {
      size = stored;
    }
    if (size > 0) settings.WriteInteger(prefix + key, size);
  }
  if (!theme_.isEmpty()) settings.WriteString(prefix + "TBXSwitcher.Theme", theme_.toStdString());
}

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_once_) return;
  shown_once_ = true;
  // The panes are set now, while the window has its restored size: a
  // window that closes at once stores what it showed.
  ApplyStoredPanes();
  if (module_.CloseWhenShown()) QTimer::singleShot(0, this, &QWidget::close);
  QTimer::singleShot(0, this, [this] { ApplyStoredPanes(); });
  // The profile toolbar shows its pictures only.
  if (auto* toolbar = findChild<QToolBar*>("ProfileToolbar")) {
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
}

void TFormMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (panes_pending_ && shown_once_) ApplyStoredPanes();
}

void TFormMain::closeEvent(QCloseEvent* event) {
  StoreLayout();
  try {
    module_.Shutdown();
  } catch (const EAbort&) {
    // A pending line refused its post and said why; the window stays open
    // so it can be completed.
    event->ignore();
    return;
  } catch (const EUserSettingsError& error) {
    // The settings could not be written; the database work is done.
    ShowException(port_, error);
  } catch (const std::exception& error) {
    ShowException(port_, error);
    event->ignore();
    return;
  }
  event->accept();
}
