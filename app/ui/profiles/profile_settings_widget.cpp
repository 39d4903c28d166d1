// The profile-settings dialog; see profile_settings_widget.h.
#include "app/ui/profiles/profile_settings_widget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "app/inputs/address_scans.h"
#include "app/data/audit_fields.h"
#include "app/data/data_set_helpers.h"
#include "app/data/error_text.h"
#include "app/data/data_context.h"
#include "app/data/reference_data.h"
#include "app/settings/profile_settings_file.h"
#include "app/reconcile/reference_list_dialog.h"
#include "app/data/stored_enums.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/common/file_dialogs.h"
#include "app/ui/common/quit_signals.h"
#include "app/ui/inputs/qt_address_scan_port.h"
#include "app/ui/profiles/qt_profile_settings_file_port.h"
#include "app/ui/reconcile/qt_difference_dialogs.h"
#include "app/ui/inputs/qt_read_data_port.h"
#include "platform/data/data_source.h"

namespace {

// Said instead of opening the account's list while the chart is empty.
constexpr const char* kEmptyChartMessage =
    "Сметкопланът е празен, затова няма сметка, която да се избере. Попълнете го с бутона "
    "„Сметкоплан“ над таблицата на сметките: въведете сметките или ги заредете от оборотната "
    "ведомост със „Зареди сметките“.";

constexpr int kProfileNameSize = 50;
constexpr int kSheetSize = 50;
constexpr int kColumnSize = 2;
constexpr int kMarkerSize = 20;
constexpr int kNameWidth = 220;
constexpr int kNameMinimumWidth = 110;
constexpr int kFormulaWidth = 230;
constexpr int kColumnEditWidth = 40;
constexpr int kRowEditWidth = 70;
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 650;

// The order of the pages in both page lists.
constexpr int kExcelPage = 0;
constexpr int kOtherPage = 1;
constexpr int kDescriptionPage = 2;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }
QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }

int PageIndex(TProfileSettingsDialog::TKindPage page) {
  switch (page) {
    case TProfileSettingsDialog::TKindPage::kExcel:
      return kExcelPage;
    case TProfileSettingsDialog::TKindPage::kDescription:
      return kDescriptionPage;
    case TProfileSettingsDialog::TKindPage::kOther:
      break;
  }
  return kOtherPage;
}

// The stored names of an enumeration and the captions shown for them.
template <typename E>
void ChooseFrom(TColumnEh& column) {
  std::vector<std::string> keys;
  std::vector<std::string> captions;
  for (const auto& entry : StoredEnumValues<E>()) {
    keys.emplace_back(entry.name);
    captions.emplace_back(entry.caption);
  }
  column.SetKeyList(std::move(keys));
  column.SetPickList(std::move(captions));
}

template <typename E>
void FillKinds(QComboBox& list) {
  for (const auto& entry : StoredEnumValues<E>()) list.addItem(Text(entry.caption));
}

bool Within(const QWidget* widget, const QWidget* ancestor) {
  return widget != nullptr && (widget == ancestor || ancestor->isAncestorOf(widget));
}

QToolBar* ExtraBar(QWidget* parent) {
  auto* toolbar = new QToolBar(parent);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return toolbar;
}

QGroupBox* Group(const char* caption, QWidget* parent) { return new QGroupBox(Text(caption), parent); }

}  // namespace

TProfileSettingsWidget::TProfileSettingsWidget(TProfileSettingsDialog& dialog, TUiPort& port, QWidget* parent)
    : QDialog(parent), dialog_(dialog), port_(port), pages_(new QTabWidget(this)) {
  setObjectName("FormProfileSettings");
  setWindowTitle(Text("Настройки на Профил"));
  dialog_.SetFiles(this);
  ConnectFeatureCommands();
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QToolBar(this);
  buttons->setObjectName("ToolWindow");
  buttons->setToolButtonStyle(Qt::ToolButtonTextOnly);
  buttons->addAction(Text("Запис"), this, [this] { Save(); });
  buttons->addAction(Text("Отказ"), this, [this] { reject(); });
  layout->addWidget(buttons);
  layout->addWidget(pages_, 1);
  pages_->addTab(CreateRowsPage(), Text("Сметки и параграфи"));
  pages_->addTab(CreateSettingsPage(), Text("Настройки"));
  pages_->addTab(CreateAuditPage(), Text("Одит"));
  pages_->setCurrentIndex(0);
  CreateKeys();
  FillEditors();
  resize(kDefaultWidth, kDefaultHeight);
  RestorePlacement();
  focus_connection_ = connect(qApp, &QApplication::focusChanged, this,
                              [this](QWidget* old_focus, QWidget* new_focus) { FocusChanged(old_focus, new_focus); });
}

TProfileSettingsWidget::~TProfileSettingsWidget() {
  // The child widgets go after this body: neither their focus changes nor
  // their events may reach the half-destroyed dialog.
  disconnect(focus_connection_);
  for (TDBGridEh* grid : {rows_, paragraphs_, accounts_}) grid->removeEventFilter(this);
  dialog_.SetFiles(nullptr);
}

// The commands whose flows belong to other features, drawn with their Qt
// ports over this dialog; a hook the owner already set is kept.
void TProfileSettingsWidget::ConnectFeatureCommands() {
  TProfileSettingsHooks& hooks = dialog_.hooks;
  if (!hooks.load_addresses) {
    hooks.load_addresses = [this](TDataContext& context) {
      TQtAddressScanPort port(this);
      GetAddressB3(context, port);
    };
  }
  if (!hooks.take_addresses) {
    hooks.take_addresses = [this](TDataContext& context) {
      TQtAddressScanPort port(this);
      GetAddressBalance(context, port);
    };
  }
  if (!hooks.save_settings) {
    hooks.save_settings = [this](TDataContext& context) {
      TQtProfileSettingsFilePort port(this);
      SaveProfileSettings(context, port);
    };
  }
  if (!hooks.load_settings) {
    hooks.load_settings = [this](TDataContext& context) {
      TQtProfileSettingsFilePort port(this);
      LoadProfileSettings(context, port);
    };
  }
}

// ---- Page "Сметки и параграфи" -----------------------------------------------

QToolBar* TProfileSettingsWidget::CommandBar(TDataSet& dataset, QWidget* parent, const std::function<void()>& add,
                                             const std::function<void()>& remove) {
  auto* toolbar = new QToolBar(parent);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  using TCommand = void (*)(TDataSet&);
  const std::pair<const char*, TCommand> moves[] = {
      {"|<", [](TDataSet& data) { data.First(); }},
      {"<", [](TDataSet& data) { data.Prior(); }},
      {">", [](TDataSet& data) { data.Next(); }},
      {">|", [](TDataSet& data) { data.Last(); }},
  };
  for (const auto& [caption, command] : moves) {
    toolbar->addAction(Text(caption), this,
                       [this, &dataset, command = command] { Guarded([&] { command(dataset); }); });
  }
  toolbar->addAction(Text("Добавяне"), this, [this, add] { Guarded(add); });
  toolbar->addAction(Text("Изтриване"), this, [this, remove] { Guarded(remove); });
  // Saving or dropping with nothing being edited does nothing, as the
  // navigator's greyed buttons would.
  const std::pair<const char*, TCommand> edits[] = {
      {"^", [](TDataSet& data) { data.Edit(); }},
      {"✓", [](TDataSet& data) { PostPendingEdit(data); }},
      {"✗",
       [](TDataSet& data) {
         if (IsEditing(data)) data.Cancel();
       }},
  };
  for (const auto& [caption, command] : edits) {
    toolbar->addAction(Text(caption), this,
                       [this, &dataset, command = command] { Guarded([&] { command(dataset); }); });
  }
  return toolbar;
}

TDBGridEh* TProfileSettingsWidget::NewGrid(const char* name, TDataSource& source, QWidget* parent) {
  auto* grid = new TDBGridEh(parent);
  grid->setObjectName(name);
  grid->SetUiPort(port_);
  grid->SetDataSource(&source);
  grid->installEventFilter(this);
  return grid;
}

QWidget* TProfileSettingsWidget::CreateRowsPage() {
  auto* page = new QSplitter(Qt::Vertical, pages_);

  auto* rows_panel = new QWidget(page);
  auto* rows_layout = new QVBoxLayout(rows_panel);
  rows_layout->setContentsMargins(0, 0, 0, 0);
  rows_layout->addWidget(new QLabel(Text("РАВНЕНИЕ (F9)"), rows_panel));
  QToolBar* rows_bar = CommandBar(
      dialog_.Rows(), rows_panel, [this] { dialog_.InsertRow(); }, [this] { dialog_.DeleteRow(); });
  auto* auto_number = new QCheckBox(Text("Автоматичен №"), rows_bar);
  auto_number->setObjectName("cbAutoNumber");
  auto_number->setChecked(dialog_.AutoNumber());
  connect(auto_number, &QCheckBox::toggled, this, [this](bool on) { dialog_.SetAutoNumber(on); });
  rows_bar->addWidget(auto_number);
  rows_layout->addWidget(rows_bar);
  rows_ = NewGrid("DBGridEh1", dialog_.RowSource(), rows_panel);
  rows_->AddColumn("ROW_NUMBER");
  rows_->AddColumn("ROW_NAME").SetWidth(kNameWidth);
  TColumnEh& difference = rows_->AddColumn("DIFFERENCE_CALC_ALG");
  ChooseFrom<TCalcDiffType>(difference);
  difference.SetWidth(kFormulaWidth);
  TColumnEh& rest = rows_->AddColumn("REST_CALC_ALG");
  ChooseFrom<TCalcRestType>(rest);
  rest.SetWidth(kFormulaWidth);
  TColumnEh& add_accounts = rows_->AddColumn("DEN_ADD_SMETKI");
  add_accounts.SetKeyList({"0", "1"});
  add_accounts.SetPickList({"ДА", "НЕ"});
  rows_->ColumnsChanged();
  rows_->SetFillColumn(1, kNameMinimumWidth);
  rows_layout->addWidget(rows_, 1);
  page->addWidget(rows_panel);

  auto* details = new QSplitter(Qt::Horizontal, page);
  auto* paragraphs_panel = new QWidget(details);
  auto* paragraphs_layout = new QVBoxLayout(paragraphs_panel);
  paragraphs_layout->setContentsMargins(0, 0, 0, 0);
  TDataSet& paragraphs = dialog_.Paragraphs();
  QToolBar* paragraph_bar = CommandBar(
      paragraphs, paragraphs_panel,
      [this, &paragraphs] {
        paragraphs.Append();
        paragraphs_->setFocus();
      },
      [&paragraphs] { paragraphs.Delete(); });
  // The list's own commands on a second line: beside the record commands
  // they would not fit half the dialog's width.
  QToolBar* paragraph_lists = ExtraBar(paragraphs_panel);
  paragraph_lists->addWidget(
      HookButton("Зареждане на адресите", &TProfileSettingsHooks::load_addresses, paragraph_lists));
  paragraph_lists->addAction(Text("Параграфи"), this, [this] { EditReferenceList(TReferenceList::kParagraphList); });
  paragraphs_layout->addWidget(paragraph_bar);
  paragraphs_layout->addWidget(paragraph_lists);
  paragraphs_ = NewGrid("DBGridEh3", dialog_.ParagraphSource(), paragraphs_panel);
  paragraphs_->SetFooterRowCount(1);
  paragraphs_->AddColumn("PF_SHIF").Footers(0) = {TFooterValueType::fvtStaticText, "Общо:", "", ""};
  paragraphs_->AddColumn("PF_NAME").SetWidth(kNameWidth);
  paragraphs_->AddColumn("PF_ADDRESS");
  paragraphs_->AddColumn("PF_SIGN").SetPickList({"", "+", "-"});
  paragraphs_->ColumnsChanged();
  // The names give way, so the codes, addresses and signs stay whole.
  paragraphs_->SetFillColumn(1, kNameMinimumWidth);
  paragraphs_panel->setMinimumWidth(paragraphs_->MinimumFullWidth());
  paragraphs_layout->addWidget(paragraphs_, 1);
  details->addWidget(paragraphs_panel);

  auto* accounts_panel = new QWidget(details);
  auto* accounts_layout = new QVBoxLayout(accounts_panel);
  accounts_layout->setContentsMargins(0, 0, 0, 0);
  TDataSet& accounts = dialog_.Accounts();
  QToolBar* account_bar = CommandBar(
      accounts, accounts_panel,
      [this, &accounts] {
        accounts.Append();
        accounts_->setFocus();
      },
      [&accounts] { accounts.Delete(); });
  QToolBar* account_lists = ExtraBar(accounts_panel);
  account_lists->addWidget(HookButton("Вземи адресите", &TProfileSettingsHooks::take_addresses, account_lists));
  account_lists->addAction(Text("Сметкоплан"), this, [this] { EditReferenceList(TReferenceList::kChartOfAccounts); });
  accounts_layout->addWidget(account_bar);
  accounts_layout->addWidget(account_lists);
  accounts_ = NewGrid("DBGridEh2", dialog_.AccountSource(), accounts_panel);
  TColumnEh& account = accounts_->AddColumn("SM_ID");
  account.SetTitleCaption("СМЕТКИ (F11)|Шифър");
  // A code outside the chart has no entry to point to.
  account.SetLimitToList(true, kEmptyChartMessage);
  ChooseFrom<TBAlanceCols>(accounts_->AddColumn("SMETKI_VAL_COL"));
  TColumnEh& account_name = accounts_->AddColumn("LU_SMETKA_NAME");
  account_name.SetReadOnly(true);
  account_name.SetWidth(kNameWidth);
  accounts_->AddColumn("SMETKI_SIGN").SetPickList({"", "+", "-"});
  accounts_->AddColumn("SMETKI_USER");
  accounts_->ColumnsChanged();
  accounts_->SetFillColumn(2, kNameMinimumWidth);
  accounts_panel->setMinimumWidth(accounts_->MinimumFullWidth());
  accounts_layout->addWidget(accounts_, 1);
  details->addWidget(accounts_panel);
  page->addWidget(details);
  FillChoiceLists();
  return page;
}

QPushButton* TProfileSettingsWidget::HookButton(const char* caption, TProfileSettingsHook TProfileSettingsHooks::*hook,
                                                QWidget* parent) {
  auto* button = new QPushButton(Text(caption), parent);
  button->setFlat(true);
  // A command whose feature is not connected is not offered.
  button->setEnabled(static_cast<bool>(dialog_.hooks.*hook));
  connect(button, &QPushButton::clicked, this, [this, hook] { RunHook(hook); });
  return button;
}

void TProfileSettingsWidget::RunHook(TProfileSettingsHook TProfileSettingsHooks::*hook) {
  if (!(dialog_.hooks.*hook)) return;
  Guarded([&] { dialog_.RunHook(hook); });
  // The command may have changed the profile or its lists.
  FillChoiceLists();
  FillEditors();
}

void TProfileSettingsWidget::EditReferenceList(TReferenceList list) {
  TQtDifferenceDialogs dialogs(port_, this);
  TQtReadDataPort reading(this);
  Guarded([&] { dialog_.EditReferenceList(dialogs, reading, list); });
  // The drop-downs offer the list as the editor left it.
  FillChoiceLists();
}

// The drop-downs of the paragraph code and the account offer the profile's
// paragraph list and the chart of accounts as they are when the dialog opens.
// The lists show each entry's name beside its code, so that the person
// picks what the code stands for.
void TProfileSettingsWidget::FillChoiceLists() {
  std::vector<std::string> entries;
  std::vector<std::vector<std::string>> entry_names;
  for (TParagraphListChoice& choice : dialog_.ParagraphChoices()) {
    entries.push_back(std::move(choice.entry));
    entry_names.push_back({std::move(choice.name)});
  }
  // The entry's text is stored as it is offered; the code's own text setter
  // turns it into the entry (app/data/row_data.h).
  TColumnEh& code = *paragraphs_->FindColumn("PF_SHIF");
  code.SetKeyList(entries);
  code.SetPickList(std::move(entries));
  code.SetDropDownDetails({"Наименование"}, std::move(entry_names));
  paragraphs_->ColumnsChanged();

  std::vector<std::string> account_keys;
  std::vector<std::string> account_texts;
  std::vector<std::vector<std::string>> account_details;
  for (TChartChoice& choice : dialog_.AccountChoices()) {
    account_keys.push_back(std::move(choice.key));
    account_texts.push_back(std::move(choice.code));
    account_details.push_back({std::move(choice.name), std::move(choice.column)});
  }
  TColumnEh& account = *accounts_->FindColumn("SM_ID");
  account.SetKeyList(std::move(account_keys));
  account.SetPickList(std::move(account_texts));
  account.SetDropDownDetails({"Наименование", "Колона"}, std::move(account_details));
  accounts_->ColumnsChanged();
}

void TProfileSettingsWidget::CreateKeys() {
  const auto key = [this](const char* name, QKeySequence sequence, const std::function<void()>& run) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    if (!sequence.isEmpty()) action->setShortcut(sequence);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, run] { Guarded(run); });
    addAction(action);
    return action;
  };
  key("acFukusRows", QKeySequence(Qt::Key_F9), [this] {
    pages_->setCurrentIndex(0);
    rows_->setFocus();
    dialog_.AppendRow();
  });
  key("acFokusParagrafi", QKeySequence(Qt::Key_F10), [this] {
    pages_->setCurrentIndex(0);
    paragraphs_->setFocus();
  });
  key("acFokusSmetki", QKeySequence(Qt::Key_F11), [this] {
    pages_->setCurrentIndex(0);
    accounts_->setFocus();
  });
  QAction* save = key("acSaveSettings", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F9),
                      [this] { RunHook(&TProfileSettingsHooks::save_settings); });
  save->setEnabled(static_cast<bool>(dialog_.hooks.save_settings));
  // The loader has no menu item, button or key: its owner triggers it.
  QAction* load = key("acLoadSettings", QKeySequence(), [this] { RunHook(&TProfileSettingsHooks::load_settings); });
  load->setEnabled(static_cast<bool>(dialog_.hooks.load_settings));
}

// Insert adds a record, Down on the last one appends: the keys of a data
// grid in the dialog's lists (StoreLastLine).
bool TProfileSettingsWidget::eventFilter(QObject* watched, QEvent* event) {
  auto* grid = qobject_cast<TDBGridEh*>(watched);
  if (grid == nullptr || event->type() != QEvent::KeyPress || grid->EditorOpen()) {
    return QDialog::eventFilter(watched, event);
  }
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->modifiers() != Qt::NoModifier) return QDialog::eventFilter(watched, event);
  TDataSet* dataset = grid->DataSource() != nullptr ? grid->DataSource()->DataSet() : nullptr;
  if (dataset == nullptr || !dataset->Active()) return QDialog::eventFilter(watched, event);
  const bool insert = key->key() == Qt::Key_Insert;
  const bool down_at_end = key->key() == Qt::Key_Down && grid->AtLastRow();
  if (!insert && !down_at_end) return QDialog::eventFilter(watched, event);
  Guarded([&] {
    // Down on the line being typed stores it first; a line added and left
    // untouched goes, and no other follows it.
    if (down_at_end && !StoreLastLine(*dataset)) return;
    if (grid == rows_) {
      dialog_.AppendRow();
    } else {
      dataset->Append();
    }
  });
  return true;
}

// Leaving the paragraphs or the accounts for another part of the dialog
// posts what was typed there; a line added and left untouched goes again.
// A list dropped down from a cell, a message box or another window taking
// the focus is no leaving: posting then would store a line whose cell is
// still being chosen, and a box shown by that post would move the focus
// once more and post the same line a second time.
void TProfileSettingsWidget::FocusChanged(QWidget* old_focus, QWidget* new_focus) {
  if (new_focus == nullptr || new_focus->window() != this) return;
  for (TDBGridEh* grid : {paragraphs_, accounts_}) {
    if (!Within(old_focus, grid) || Within(new_focus, grid)) continue;
    TDataSet* dataset = grid->DataSource()->DataSet();
    if (dataset != nullptr && dataset->Active() && IsEditing(*dataset)) {
      Guarded([&] { dataset->CheckBrowseMode(); });
    }
  }
}

// ---- Page "Настройки" ---------------------------------------------------------

QLineEdit* TProfileSettingsWidget::ProfileEdit(const char* field_name, int max_length, bool integer, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(field_name);
  if (max_length > 0) edit->setMaxLength(max_length);
  if (integer) {
    edit->setValidator(new QIntValidator(0, 1000000, edit));
    edit->setMaximumWidth(kRowEditWidth);
  } else if (max_length == kColumnSize) {
    edit->setMaximumWidth(kColumnEditWidth);
  }
  connect(edit, &QLineEdit::textChanged, this, [this, field_name](const QString& text) {
    if (filling_) return;
    Guarded([&] { dialog_.SetProfileText(field_name, text.toStdString()); });
  });
  profile_edits_.emplace_back(field_name, edit);
  return edit;
}

QWidget* TProfileSettingsWidget::CreateDescriptionButtons(QWidget* parent, TImportSide side) {
  QGroupBox* group = Group("Потребителско описание", parent);
  auto* layout = new QVBoxLayout(group);
  const std::pair<const char*, void (TProfileSettingsDialog::*)(TImportSide)> commands[] = {
      {"Настройка", &TProfileSettingsDialog::EditDescription},
      {"Запис във файл", &TProfileSettingsDialog::SaveDescription},
      {"Зареждане от файл", &TProfileSettingsDialog::LoadDescription},
  };
  for (const auto& [caption, command] : commands) {
    auto* button = new QPushButton(Text(caption), group);
    connect(button, &QPushButton::clicked, this,
            [this, side, command = command] { Guarded([&] { (dialog_.*command)(side); }); });
    layout->addWidget(button);
  }
  return group;
}

QWidget* TProfileSettingsWidget::CreateParagraphKindPages(QWidget* parent) {
  paragraph_pages_ = new QStackedWidget(parent);
  paragraph_pages_->setObjectName("plParagrafi");

  // spPExcel
  QGroupBox* excel = Group("Настройки на работната книга", paragraph_pages_);
  excel->setObjectName("spPExcel");
  auto* excel_layout = new QVBoxLayout(excel);
  auto* sheet = new QFormLayout();
  sheet->addRow(Text("Лист"), ProfileEdit("B3_SHEET", kSheetSize, false, excel));
  excel_layout->addLayout(sheet);
  QGroupBox* columns = Group("КОЛОНИ", excel);
  auto* column_grid = new QGridLayout(columns);
  column_grid->addWidget(new QLabel(Text("ПАРАГРАФ"), columns), 0, 0);
  column_grid->addWidget(ProfileEdit("B3_PARAGRAF_COL", kColumnSize, false, columns), 0, 1);
  column_grid->addWidget(ProfileEdit("B3_NAME_COL", kColumnSize, false, columns), 0, 2);
  column_grid->addWidget(new QLabel(Text("ПОД ПАРАГРАФ"), columns), 1, 0);
  column_grid->addWidget(ProfileEdit("B3_SUBPARAGRAF_COL", kColumnSize, false, columns), 1, 1);
  column_grid->addWidget(ProfileEdit("B3_SUBNAME_COL", kColumnSize, false, columns), 1, 2);
  column_grid->addWidget(new QLabel(Text("Стойност"), columns), 2, 0);
  column_grid->addWidget(ProfileEdit("B3_VALUE_COL", kColumnSize, false, columns), 2, 1);
  column_grid->setColumnStretch(3, 1);
  excel_layout->addWidget(columns);
  QGroupBox* rows = Group("РЕДОВЕ", excel);
  auto* row_grid = new QGridLayout(rows);
  row_grid->addWidget(new QLabel(Text("НАЧАЛЕН"), rows), 0, 1);
  row_grid->addWidget(new QLabel(Text("КРАЕН"), rows), 0, 2);
  const struct {
    const char* caption;
    const char* begin;
    const char* end;
  } bounds[] = {{"Приходи", "B3_ROW_PRIHOD_BEGIN", "B3_ROW_PRIHOD_END"},
                {"Трансфери", "B3_ROW_TRANS_BEGIN", "B3_ROW_TRANS_END"},
                {"Финансиране", "B3_ROW_FIN_BEGIN", "B3_ROW_FIN_END"},
                {"Разходи", "B3_ROW_RAZH_BEGIN", "B3_ROW_RAZH_END"}};
  int line = 1;
  for (const auto& bound : bounds) {
    row_grid->addWidget(new QLabel(Text(bound.caption), rows), line, 0);
    row_grid->addWidget(ProfileEdit(bound.begin, 0, true, rows), line, 1);
    row_grid->addWidget(ProfileEdit(bound.end, 0, true, rows), line, 2);
    ++line;
  }
  row_grid->setColumnStretch(3, 1);
  excel_layout->addWidget(rows);
  excel_layout->addStretch(1);
  paragraph_pages_->insertWidget(kExcelPage, excel);

  // spPOther
  auto* other = new QWidget(paragraph_pages_);
  other->setObjectName("spPOther");
  auto* other_layout = new QFormLayout(other);
  dbf_field_ = new QComboBox(other);
  dbf_field_->setObjectName("DBF_FIELD_NAME");
  dbf_field_->addItems({"", "OTTR", "OTM"});
  connect(dbf_field_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    if (filling_) return;
    Guarded([&] { dialog_.SetProfileText("DBF_FIELD_NAME", text.toStdString()); });
  });
  other_layout->addRow(Text("Поле за стойност"), dbf_field_);
  paragraph_pages_->insertWidget(kOtherPage, other);

  // spPSMI
  auto* description = new QWidget(paragraph_pages_);
  description->setObjectName("spPSMI");
  auto* description_layout = new QVBoxLayout(description);
  description_layout->addWidget(CreateDescriptionButtons(description, TImportSide::kParagraphs));
  auto* marker = new QFormLayout();
  marker->addRow(Text("Маркер за разходен параграф"), ProfileEdit("B3_RPAR_MARKER", kMarkerSize, false, description));
  description_layout->addLayout(marker);
  description_layout->addStretch(1);
  paragraph_pages_->insertWidget(kDescriptionPage, description);
  return paragraph_pages_;
}

QWidget* TProfileSettingsWidget::CreateBalanceKindPages(QWidget* parent) {
  balance_pages_ = new QStackedWidget(parent);
  balance_pages_->setObjectName("plSmetki");

  // spSExcel
  QGroupBox* excel = Group("Оборотна ведомост", balance_pages_);
  excel->setObjectName("spSExcel");
  auto* excel_layout = new QGridLayout(excel);
  // The row count bounds "Зареди сметките" and "Вземи адресите"; empty, they
  // read to the sheet's last row.
  const std::pair<const char*, const char*> top[] = {{"Лист", "BALANCE_SHEET"},
                                                     {"Начален ред", "BALANCE_REC_BEGIN"},
                                                     {"Краен ред", "BALANCE_REC_END"},
                                                     {"Брой редове", "BALANCE_REC_COUNT"}};
  int line = 0;
  for (const auto& [caption, field] : top) {
    const bool integer = line > 0;
    excel_layout->addWidget(new QLabel(Text(caption), excel), line, 0);
    QLineEdit* edit = ProfileEdit(field, integer ? 0 : kSheetSize, integer, excel);
    if (std::string_view(field) == "BALANCE_REC_COUNT") {
      edit->setToolTip(
          Text("Редовете, от които се зареждат сметките и адресите им; "
               "празно: до последния ред на листа"));
    }
    excel_layout->addWidget(edit, line, 1, 1, 3);
    ++line;
  }
  const std::pair<const char*, const char*> columns[] = {
      {"Сметка", "BALANCE_SMETKA_COL"}, {"Наименование", "BALANCE_NAME_COL"}, {"НС ДТ", "BALANCE_NSDT_COL"},
      {"НС КТ", "BALANCE_NSKT_COL"},    {"ОБ ДТ", "BALANCE_OBDT_COL"},        {"ОБ КТ", "BALANCE_OBKT_COL"},
      {"КС ДТ", "BALANCE_KSDT_COL"},    {"КС КТ", "BALANCE_KSKT_COL"}};
  int column_idx = 0;
  for (const auto& [caption, field] : columns) {
    const int row = line + column_idx / 2;
    const int column = (column_idx % 2) * 2;
    excel_layout->addWidget(new QLabel(Text(caption), excel), row, column);
    excel_layout->addWidget(ProfileEdit(field, kColumnSize, false, excel), row, column + 1);
    ++column_idx;
  }
  line += (column_idx + 1) / 2;
  round_ = new QCheckBox(Text("Закръгляне на стойностите"), excel);
  round_->setObjectName("BALANCE_ROUND");
  connect(round_, &QCheckBox::toggled, this, [this](bool on) {
    if (filling_) return;
    Guarded([&] { dialog_.SetRoundBalance(on); });
  });
  excel_layout->addWidget(round_, line, 0, 1, 4);
  excel_layout->setRowStretch(line + 1, 1);
  excel_layout->setColumnStretch(4, 1);
  balance_pages_->insertWidget(kExcelPage, excel);

  // spSOther
  auto* other = new QWidget(balance_pages_);
  other->setObjectName("spSOther");
  balance_pages_->insertWidget(kOtherPage, other);

  // spSSMI
  auto* description = new QWidget(balance_pages_);
  description->setObjectName("spSSMI");
  auto* description_layout = new QVBoxLayout(description);
  description_layout->addWidget(CreateDescriptionButtons(description, TImportSide::kTrialBalance));
  description_layout->addStretch(1);
  balance_pages_->insertWidget(kDescriptionPage, description);
  return balance_pages_;
}

QWidget* TProfileSettingsWidget::CreateSettingsPage() {
  auto* scroll = new QScrollArea(pages_);
  scroll->setWidgetResizable(true);
  auto* page = new QWidget(scroll);
  page->setObjectName("tsSettings");
  auto* layout = new QVBoxLayout(page);
  auto* name = new QFormLayout();
  name->addRow(Text("Име на профил"), ProfileEdit("PROFILE_NAME", kProfileNameSize, false, page));
  layout->addLayout(name);

  auto* inputs = new QHBoxLayout();
  QGroupBox* paragraphs = Group("КАСОВ ОТЧЕТ", page);
  auto* paragraph_layout = new QVBoxLayout(paragraphs);
  paragraph_kind_ = new QComboBox(paragraphs);
  paragraph_kind_->setObjectName("cbPDataType");
  FillKinds<TPDataType>(*paragraph_kind_);
  paragraph_layout->addWidget(paragraph_kind_);
  paragraph_layout->addWidget(CreateParagraphKindPages(paragraphs), 1);
  connect(paragraph_kind_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (filling_ || index < 0) return;
    Guarded([&] { dialog_.SetParagraphKind(StoredEnumValues<TPDataType>()[static_cast<size_t>(index)].value); });
    ShowKindPages();
  });
  inputs->addWidget(paragraphs, 1);

  QGroupBox* balance = Group("ОБОРОТНА ВЕДОМОСТ", page);
  auto* balance_layout = new QVBoxLayout(balance);
  balance_kind_ = new QComboBox(balance);
  balance_kind_->setObjectName("cbSDataType");
  FillKinds<TSDataType>(*balance_kind_);
  balance_layout->addWidget(balance_kind_);
  balance_layout->addWidget(CreateBalanceKindPages(balance), 1);
  connect(balance_kind_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (filling_ || index < 0) return;
    Guarded([&] { dialog_.SetBalanceKind(StoredEnumValues<TSDataType>()[static_cast<size_t>(index)].value); });
    ShowKindPages();
  });
  inputs->addWidget(balance, 1);
  layout->addLayout(inputs, 1);
  scroll->setWidget(page);
  return scroll;
}

void TProfileSettingsWidget::ShowKindPages() {
  paragraph_pages_->setCurrentIndex(PageIndex(dialog_.ParagraphPage()));
  balance_pages_->setCurrentIndex(PageIndex(dialog_.BalancePage()));
}

// ---- Page "Одит" --------------------------------------------------------------

QWidget* TProfileSettingsWidget::CreateAuditPage() {
  auto* page = new QWidget(pages_);
  page->setObjectName("tsAudit");
  auto* form = new QFormLayout(page);
  for (const TAuditFieldEdit& editor : TAuditFields::FieldEdits()) {
    auto* edit = new QLineEdit(page);
    edit->setObjectName(editor.field);
    const char* field = editor.field;
    if (editor.size > 0) {
      edit->setMaxLength(editor.size);
      connect(edit, &QLineEdit::textChanged, this,
              [this, field](const QString& text) { AuditTextChanged(field, text); });
    } else {
      edit->setPlaceholderText(Text("дд.мм.гггг"));
      edit->setMaximumWidth(kRowEditWidth * 2);
      // A date is taken once it is complete.
      connect(edit, &QLineEdit::editingFinished, this, [this, field, edit] { AuditTextChanged(field, edit->text()); });
    }
    form->addRow(Text(editor.caption), edit);
    audit_edits_.emplace_back(field, edit);
    audit_editors_.push_back(edit);
  }
  conclusion_ = new QPlainTextEdit(page);
  conclusion_->setObjectName(kAuditConclusionField);
  connect(conclusion_, &QPlainTextEdit::textChanged, this,
          [this] { AuditTextChanged(kAuditConclusionField, conclusion_->toPlainText()); });
  form->addRow(Text("Заключение"), conclusion_);
  audit_editors_.push_back(conclusion_);
  return page;
}

void TProfileSettingsWidget::AuditTextChanged(const char* field_name, const QString& text) {
  if (filling_) return;
  bool stored = false;
  Guarded([&] { stored = dialog_.AuditFields().SetText(field_name, text.toStdString()); });
  if (!stored) FillAudit();  // a refused date shows what is stored
}

void TProfileSettingsWidget::FillAudit() {
  TAuditFields& audit = dialog_.AuditFields();
  const bool can_edit = audit.CanEdit();
  for (QWidget* editor : audit_editors_) editor->setEnabled(can_edit);
  filling_ = true;
  for (const auto& [field, edit] : audit_edits_) edit->setText(QString::fromStdString(audit.Text(field)));
  conclusion_->setPlainText(QString::fromStdString(audit.ConclusionText()));
  filling_ = false;
}

// ---- Filling, saving, placement --------------------------------------------------

void TProfileSettingsWidget::FillEditors() {
  filling_ = true;
  for (const auto& [field, edit] : profile_edits_) {
    edit->setText(QString::fromStdString(dialog_.ProfileText(field)));
  }
  dbf_field_->setCurrentText(QString::fromStdString(dialog_.ProfileText("DBF_FIELD_NAME")));
  round_->setChecked(dialog_.RoundBalance());
  const std::optional<TPDataType> paragraph_kind = dialog_.ParagraphKind();
  paragraph_kind_->setCurrentIndex(paragraph_kind ? static_cast<int>(*paragraph_kind) : -1);
  const std::optional<TSDataType> balance_kind = dialog_.BalanceKind();
  balance_kind_->setCurrentIndex(balance_kind ? static_cast<int>(*balance_kind) : -1);
  filling_ = false;
  ShowKindPages();
  FillAudit();
}

void TProfileSettingsWidget::Guarded(const std::function<void()>& action) { RunGuarded(port_, action); }

void TProfileSettingsWidget::Save() {
  // A date still being typed counts.
  if (auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget())) emit focused->editingFinished();
  if (dialog_.Save()) accept();
}

bool TProfileSettingsWidget::ChooseOpenFile(const std::string& filter, std::string& file_name) {
  return RunOpenFileDialog(this, filter, file_name);
}

bool TProfileSettingsWidget::ChooseSaveFile(const std::string& filter, std::string& file_name) {
  return RunSaveFileDialog(this, filter, file_name);
}

void TProfileSettingsWidget::RestorePlacement() {
  std::optional<TWindowPlacement> placement;
  Guarded([&] { placement = dialog_.StoredPlacement(); });
  if (!placement) return;
  setGeometry(placement->left, placement->top, placement->width, placement->height);
  if (placement->maximized) setWindowState(Qt::WindowMaximized);
}

void TProfileSettingsWidget::reject() {
  // Typed text still in a cell editor counts as a change, and so does a
  // date half typed on the audit page.
  bool typed = false;
  for (TDBGridEh* grid : {rows_, paragraphs_, accounts_}) typed = typed || grid->CellEditorChanged();
  for (const auto& [field, edit] : audit_edits_) typed = typed || edit->isModified();
  bool may_leave = QuitRequested();
  if (!may_leave) Guarded([&] { may_leave = dialog_.MayDiscard(typed); });
  if (may_leave) QDialog::reject();
}

void TProfileSettingsWidget::done(int result) {
  const QRect geometry = normalGeometry().isValid() ? normalGeometry() : this->geometry();
  Guarded([&] {
    dialog_.StorePlacement({geometry.x(), geometry.y(), geometry.width(), geometry.height(), isMaximized()});
  });
  QDialog::done(result);
}
