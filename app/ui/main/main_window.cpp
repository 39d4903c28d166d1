// The main window's placement of its areas, the wiring of its actions to
// the features' flows, and its life cycle; see main_window.h.
#include "app/ui/main/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/parts/difference_data.h"
#include "app/errors/error_text.h"
#include "app/module/main_module.h"
#include "app/parts/row_data.h"
#include "app/parts/trial_balance_queries.h"
#include "app/settings/url_download.h"
#include "app/user/user_settings.h"
#include "app/desktop/file_association.h"
#include "app/inputs/input_paths.h"
#include "app/inputs/read_data.h"
#include "app/inputs/sc_import.h"
#include "app/profiles/choose_period.h"
#include "app/profiles/delete_profile.h"
#include "app/profiles/new_profile.h"
#include "app/reconcile/distributions.h"
#include "app/reconcile/hand_values.h"
#include "app/reconcile/reasons.h"
#include "app/reconcile/reference_list_dialog.h"
#include "app/report/report_export.h"
#include "app/report/report_file_view.h"
#include "app/report/report_preview.h"
#include "app/report/save_report.h"
#include "app/settings/import_profile_settings.h"
#include "app/settings/profile_catalogue.h"
#include "app/settings/profile_settings.h"
#include "app/ui/common/file_dialogs.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/inputs/opening_balances_window.h"
#include "app/ui/inputs/qt_read_data_port.h"
#include "app/ui/inputs/window_download.h"
#include "app/ui/main/about_box.h"
#include "app/ui/main/account_values_area.h"
#include "app/ui/main/area_parts.h"
#include "app/ui/main/distribution_area.h"
#include "app/ui/main/main_menus.h"
#include "app/ui/main/note_area.h"
#include "app/ui/main/paragraph_area.h"
#include "app/ui/main/profile_bar.h"
#include "app/ui/main/qt_ui_port.h"
#include "app/ui/main/row_tabs.h"
#include "app/ui/main/rows_area.h"
#include "app/ui/main/stored_panes.h"
#include "app/ui/reconcile/qt_difference_dialogs.h"
#include "app/ui/report/qt_report_port.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/db_error.h"
#include "platform/io/program_paths.h"
#include "platform/text/error_family.h"

namespace {

// The actions that work on the current profile and period's inputs, with
// their hints.
struct TReadActionSpec {
  const char* name;
  const char* hint;  // "" for none
  void (*flow)(TMainModule&, TReadDataPort&);
};
void EraseDataFlow(TMainModule& module, TReadDataPort&) { EraseData(module.Port(), module, module); }
constexpr TReadActionSpec kReadActions[] = {
    {"acReadData", "", [](TMainModule& module, TReadDataPort& ui) { ReadData(module, ui); }},
    {"acEraseData", "", &EraseDataFlow},
    {"acPathB3", "Път до B3",
     [](TMainModule& module, TReadDataPort& ui) { ChooseParagraphInputPath(module, module, module, ui); }},
    {"acPathBalance", "Път до TRIAL-BALANCE",
     [](TMainModule& module, TReadDataPort& ui) { ChooseBalanceInputPath(module, module, module, ui); }},
    {"acOpenB3", "Отваряне на отчет B3",
     [](TMainModule& module, TReadDataPort& ui) { OpenParagraphInput(module, ui); }},
    {"acOpenBalance", "Отваряне на отчет TRIAL-BALANCE",
     [](TMainModule& module, TReadDataPort& ui) { OpenBalanceInput(module, ui); }},
};

// The save dialog of "Запис на отчет", over the window; `saved` is told
// where the report went.
class TWindowSaveReportPort : public TSaveReportPort {
 public:
  TWindowSaveReportPort(QWidget* window, std::function<void(const std::string&)> saved)
      : window_(window), saved_(std::move(saved)) {}
  bool ChooseSaveFile(const std::string& filter, std::string& file_name) override {
    return RunSaveFileDialog(window_, filter, file_name);
  }
  void ReportSaved(const std::string& file_name) override { saved_(file_name); }

 private:
  QWidget* window_;
  std::function<void(const std::string&)> saved_;
};

// How long the status bar says that a report was written.
constexpr int kReportSavedShownMs = 15000;

constexpr const char* kFormStorage = "FormMain\\";

// Whether the data set behind `source` is open and holds a line.
bool HasLines(const TDataSource& source) {
  const TDataSet* data = source.DataSet();
  return data != nullptr && data->Active() && !data->IsEmpty();
}

}  // namespace

TFormMain::TFormMain(TMainModule& module, TQtUiPort& port)
    : module_(module), port_(port), read_port_(std::make_unique<TQtReadDataPort>(this)) {
  setObjectName("FormMain");
  setWindowTitle(Text(TMainModule::kDesignedCaption));
  dialogs_ = std::make_unique<TQtDifferenceDialogs>(port_, this, &module_.Settings());
  CreateMainActions(*this);
  ConnectActions();
  ConnectReportActions();
  ConnectDifferenceActions();
  CreateMainMenus(*this, [this](const QString& theme) { ChooseTheme(theme); });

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

  panes_ = std::make_unique<TStoredPanes>(vertical_splitter_, rows_splitter_, values_splitter_);
  for (QSplitter* splitter : {vertical_splitter_, rows_splitter_, values_splitter_}) {
    // A pane the person moves is theirs: no stored size replaces it.
    connect(splitter, &QSplitter::splitterMoved, this, [this] { panes_->Settle(); });
  }
  port_.SetParent(this);
  ConnectModule();
  RestoreLayout();
  resize(size().expandedTo(QSize(1000, 700)));
}

TFormMain::~TFormMain() {
  module_.Events() = {};
  links_.clear();
  if (rows_ != nullptr) rows_->Grid().Model().disconnect(this);
  // The panes' refit reads this window: the children the base destructor
  // deletes afterwards must not call it back.
  if (rows_ != nullptr) rows_->Grid().OnColumnsWidened = nullptr;
  if (distribution_ != nullptr) distribution_->OnWidthChanged = nullptr;
}

QAction* TFormMain::Action(const QString& name) const { return MainAction(*this, name); }

void TFormMain::ConnectActions() {
  connect(Action("acExit"), &QAction::triggered, this, &QWidget::close);
  connect(Action("acChoosePeriod"), &QAction::triggered, this, [this] { ChoosePeriod(); });
  const std::pair<const char*, std::function<void()>> flows[] = {
      {"acNewProfile", [this] { NewProfile(module_.Port(), module_, module_, module_, port_); }},
      {"acDeleteProfile", [this] { DeleteProfile(module_.Port(), module_, module_, module_); }},
      {"acSettingsProfile", [this] { EditProfileSettings(module_, module_, port_); }},
  };
  for (const auto& [name, flow] : flows) {
    connect(Action(name), &QAction::triggered, this, [this, flow = flow] { Guarded(flow); });
  }
  for (const TReadActionSpec& read_action : kReadActions) {
    QAction* action = Action(read_action.name);
    if (*read_action.hint != 0) action->setToolTip(Text(read_action.hint));
    connect(action, &QAction::triggered, this,
            [this, flow = read_action.flow] { Guarded([&] { flow(module_, *read_port_); }); });
  }
  connect(Action("acAddProfileFromFile"), &QAction::triggered, this,
          [this] { Guarded([&] { AddProfileFromFile(module_, module_, *read_port_); }); });
  connect(Action("acDownloadProfileSettings"), &QAction::triggered, this, [this] {
    Guarded([&] {
      TCurlDownload fetch;
      TWindowDownload download(fetch, *read_port_);
      DownloadProfileSettings(module_, module_, port_, *read_port_, download);
    });
  });
  connect(Action("acAssociate"), &QAction::triggered, this,
          [this] { Guarded([this] { AssociateFileTypes(port_, ProgramFileName()); }); });
  connect(Action("acAbout"), &QAction::triggered, this, [this] {
    TAboutBox box(QString::fromStdString(module_.Configuration().maker_web_address));
    box.exec();
  });
  connect(Action("acSC_READ"), &QAction::triggered, this,
          [this] { Guarded([this] { ReadScData(module_.Port(), module_, *read_port_); }); });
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

void TFormMain::ConnectReportActions() {
  connect(Action("acSaveReport"), &QAction::triggered, this, [this] {
    Guarded([&] {
      TWindowSaveReportPort save_port(this, [this](const std::string& file_name) { ShowReportSaved(file_name); });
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
  // A structured binding cannot be captured by every compiler we build
  // with, so the flow is copied out by name.
  for (const auto& report_flow : report_flows) {
    const auto flow = report_flow.second;
    connect(Action(report_flow.first), &QAction::triggered, this, [this, flow] {
      Guarded([&] {
        TQtReportPort report_port(port_, this);
        flow(module_, report_port);
      });
    });
  }
  // No menu shows the export: the window carries it, so its shortcut works.
  addAction(Action("acExport"));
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
  on("acRazlikaSuma", [this] { FillDistribution(module_.Port(), module_, TDistributionFill::kDifference); });
  on("acRazlikaOstatyk", [this] { FillDistribution(module_.Port(), module_, TDistributionFill::kRest); });
  on("acEraseRazlika", [without_updates] { without_updates(&EraseDistributions); });
  on("acAddSmetki", [this] { AddAccount(module_, *dialogs_); });
  on("acEditUserSmetki", [this] { EditAccountLine(module_, *dialogs_); });
  on("acDeleteUserSmetki", [this] { DeleteAccountLine(module_.Port(), module_, module_); });
  on("acEraseOsn_Razlika", [without_updates] { without_updates(&EraseNotes); });
  on("acSmetkoplan", [this] { EditReferenceList(module_, *dialogs_, *read_port_, TReferenceList::kChartOfAccounts); });
  on("acParagrafList", [this] { EditReferenceList(module_, *dialogs_, *read_port_, TReferenceList::kParagraphList); });
}

QWidget* TFormMain::CreateRowsArea() {
  const TGuard guard = [this](const std::function<void()>& work) { Guarded(work); };
  rows_splitter_ = new QSplitter(Qt::Horizontal);
  rows_splitter_->setObjectName("PanelRows");
  rows_ = new TRowsArea(module_.RowData().dsRows(), port_, guard, rows_splitter_);
  rows_->OnDistributedSumOpened = [this] {
    Guarded([this] { EditRowNote(module_.Port(), module_, module_, *dialogs_); });
  };
  // The steps follow whether there is a row to move to.
  const QAbstractItemModel* rows_model = &rows_->Grid().Model();
  connect(rows_model, &QAbstractItemModel::modelReset, this, [this] { RefreshActions(); });
  connect(rows_model, &QAbstractItemModel::rowsInserted, this, [this] { RefreshActions(); });
  connect(rows_model, &QAbstractItemModel::rowsRemoved, this, [this] { RefreshActions(); });
  rows_splitter_->addWidget(rows_);

  row_tabs_ = new TRowTabs(rows_splitter_);
  distribution_ = new TDistributionArea(module_.DifferenceData().dsRazlika(), module_.TrialBalanceData().dsTBalance_r(),
                                        port_, guard, row_tabs_);
  distribution_->Toolbar().addAction(Action("acEraseOsn_Razlika"));
  distribution_->Toolbar().addAction(Action("acEraseRazlika"));
  distribution_->Grid().addAction(Action("acRazlikaSuma"));
  distribution_->Grid().addAction(Action("acRazlikaOstatyk"));
  row_tabs_->addTab(distribution_, Text("Отнесена разлика"));
  note_ = new TNoteArea(module_.DifferenceData().dsOSN_Razlica(), row_tabs_);
  note_->OnTyped = [this](const std::string& text) { Guarded([&] { WriteNote(module_, module_, text); }); };
  note_->OnLeft = [this] { Guarded([this] { PostNote(module_); }); };
  note_->OnCleared = [this] { Guarded([this] { ClearNote(module_, module_); }); };
  row_tabs_->addTab(note_, Text("Причини за неразпределени разлики"));
  // Both captions stay whole (on two lines where the pane is narrow), and
  // so does the distribution grid's sum; the row grid's amounts come first.
  row_tabs_->setMinimumWidth(row_tabs_->MinimumWholeWidth());
  rows_splitter_->addWidget(row_tabs_);
  // Amounts read after the window showed widen their columns: the panes are
  // shared out again, as when the window is resized.
  const auto refit = [this] {
    if (!shown_once_) return;
    row_tabs_->setMinimumWidth(row_tabs_->MinimumWholeWidth());
    QTimer::singleShot(0, this, [this] {
      ArrangeRowPanes();
      panes_->Fit(rows_->FullWidth());
    });
  };
  rows_->Grid().OnColumnsWidened = refit;
  distribution_->OnWidthChanged = refit;
  return rows_splitter_;
}

QWidget* TFormMain::CreateValuesArea() {
  values_splitter_ = new QSplitter(Qt::Horizontal);
  paragraphs_ = new TParagraphArea(module_.RowData().dsParagrafi_data(), port_, Action("acPathB3"), Action("acOpenB3"),
                                   values_splitter_);
  values_splitter_->addWidget(paragraphs_);
  const TAccountValuesActions actions{Action("acAddSmetki"), Action("acEditUserSmetki"), Action("acDeleteUserSmetki"),
                                      Action("acPathBalance"), Action("acOpenBalance")};
  accounts_ = new TAccountValuesArea(module_.DifferenceData().dsSmetki_data(), port_, actions, values_splitter_);
  accounts_->OnDeleteAll = [this] { Guarded([this] { DeleteAllAccountLines(module_); }); };
  accounts_->OnLineOpened = [this] { Guarded([this] { EditAccountLine(module_, *dialogs_); }); };
  values_splitter_->addWidget(accounts_);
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
  profile_bar_ = new TProfileBar({Action("acNewProfile"), Action("acSettingsProfile"), Action("acViewReport"),
                                  Action("acDeleteProfile"), Action("acAddProfileFromFile")},
                                 this);
  profile_bar_->OnTabChosen = [this](int index) { SelectProfileTab(index); };
  return profile_bar_;
}

void TFormMain::CreateStatusBar() {
  auto* maker_link = new QLabel(statusBar());
  maker_link->setObjectName("MakerLink");
  const QString address = QString::fromStdString(module_.Configuration().maker_web_address);
  maker_link->setText("<a href=\"" + address.toHtmlEscaped() + "\">" + address.toHtmlEscaped() + "</a>");
  maker_link->setOpenExternalLinks(true);
  statusBar()->addWidget(maker_link);
  period_label_ = new QLabel(statusBar());
  period_label_->setObjectName("PeriodLabel");
  statusBar()->addWidget(period_label_, 1);
  // A label of its own, so the period stays in sight beside it.
  saved_label_ = new QLabel(statusBar());
  saved_label_->setObjectName("ReportSavedLabel");
  statusBar()->addPermanentWidget(saved_label_);
  saved_timer_.setSingleShot(true);
  saved_timer_.setInterval(kReportSavedShownMs);
  connect(&saved_timer_, &QTimer::timeout, saved_label_, &QLabel::clear);
}

void TFormMain::ShowReportSaved(const std::string& file_name) {
  saved_label_->setText(Text("Отчетът е записан: ") + QString::fromStdString(file_name));
  saved_timer_.start();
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
  for (TDataSource* source : {&module_.RowData().dsRows(), &module_.DifferenceData().dsSmetki_data()}) {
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

void TFormMain::SelectProfileTab(int index) {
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
    if (ErrorFamilyOf(error) != TErrorFamily::kAbort) ShowException(port_, error);
    return;
  }
  setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
}

void TFormMain::RefreshTabs() { profile_bar_->SetTabs(module_.ProfileTabs(), module_.SelectedTab()); }

void TFormMain::RefreshPeriod() {
  const TPeriod* period = module_.CurrentPeriod();
  const std::string begin = period != nullptr ? PeriodBegin(*period) : std::string();
  const std::string end = period != nullptr ? PeriodEnd(*period) : std::string();
  period_label_->setText(Text("Период: ") + QString::fromStdString(begin) + " - " + QString::fromStdString(end));
}

void TFormMain::RefreshInputPaths() {
  paragraphs_->SetInputPath(QString::fromStdString(module_.ParagraphInputPath()));
  accounts_->SetInputPath(QString::fromStdString(module_.BalanceInputPath()));
}

void TFormMain::ChoosePeriod() {
  if (!module_.PeriodsOpen()) return;
  Guarded([this] { ::ChoosePeriod(module_.Port(), module_, module_, module_, port_); });
}

void TFormMain::Guarded(const std::function<void()>& action) {
  RunGuarded(port_, action);
  RefreshActions();
}

void TFormMain::RefreshActions() {
  const bool open = module_.DatabaseOpen();
  const bool has_row = open && HasLines(module_.RowData().dsRows());
  rows_->SetStepsEnabled(has_row);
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
  for (const char* name : {"acSaveReport", "acSpravka", "acExport"}) Action(name)->setEnabled(period);
  Action("acSmetkoplan")->setEnabled(open);
  Action("acParagrafList")->setEnabled(profile);
  const TDataSet* distributions = module_.DifferenceData().dsRazlika().DataSet();
  for (const char* name : {"acRazlikaSuma", "acRazlikaOstatyk"}) {
    Action(name)->setEnabled(has_row && distributions != nullptr && distributions->Active());
  }
  for (const char* name : {"acEraseRazlika", "acEraseOsn_Razlika"}) Action(name)->setEnabled(period);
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
    setGeometry(settings.ReadInteger(prefix + "Left", x()), settings.ReadInteger(prefix + "Top", y()), width, height);
  }
  stored_maximized_ = settings.ReadBoolean(prefix + "Maximized", false);
  if (stored_maximized_) setWindowState(Qt::WindowMaximized);
  // The panes were measured in the window's state when it closed: they are
  // set once the window shows in that state again (ApplyStoredPanes).
  panes_->Read(settings, prefix);
  const QString theme = QString::fromStdString(settings.ReadString(prefix + "TBXSwitcher.Theme"));
  if (!theme.isEmpty()) ChooseTheme(theme);
}

void TFormMain::ArrangeRowPanes() {
  // The grid's amounts whole with its name at its narrowest, and the tab
  // control at its least: less than that side by side and the grid scrolled
  // sideways, its rest out of view. The window's width does not depend on
  // how the panes lie, so the choice cannot swing back and forth.
  const int beside = rows_->Grid().MinimumFullWidth() + rows_splitter_->handleWidth() +
                     std::max(row_tabs_->minimumWidth(), row_tabs_->MinimumWholeWidth());
  // Measured from the window, whose size is right before its layout has
  // passed it on to the splitters.
  const QMargins margins = centralWidget()->layout()->contentsMargins();
  panes_->Stack(width() - margins.left() - margins.right() < beside);
}

void TFormMain::ApplyStoredPanes() {
  if (!panes_->Pending() || !isVisible()) return;
  ArrangeRowPanes();
  panes_->Apply(rows_->FullWidth());
  // A window restored maximised may show at its normal size first; the
  // panes are set again when it has grown.
  if (isMaximized() == stored_maximized_) panes_->Settle();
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
  panes_->Write(settings, prefix);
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
  if (!shown_once_) return;
  if (panes_->Pending()) {
    ApplyStoredPanes();
  } else {
    // Once the splitters have their new size; the distributions' minimum
    // follows their accounts' codes.
    row_tabs_->setMinimumWidth(row_tabs_->MinimumWholeWidth());
    QTimer::singleShot(0, this, [this] {
      ArrangeRowPanes();
      panes_->Fit(rows_->FullWidth());
    });
  }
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
