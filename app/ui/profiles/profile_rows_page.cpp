// The page "Сметки и параграфи"; see profile_rows_page.h.
#include "app/ui/profiles/profile_rows_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <string>
#include <utility>
#include <vector>

#include "app/data/data_set_helpers.h"
#include "app/errors/error_text.h"
#include "app/data/stored_enums.h"
#include "app/reconcile/reference_list_dialog.h"
#include "app/data/record_command.h"
#include "app/settings/profile_settings_fields.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/grid/stored_choices.h"
#include "app/ui/inputs/qt_read_data_port.h"
#include "app/ui/profiles/settings_page_parts.h"
#include "app/ui/reconcile/qt_difference_dialogs.h"
#include "platform/data/data_source.h"

namespace {

// Said instead of opening the account's list while the chart is empty.
constexpr const char* kEmptyChartMessage =
    "Сметкопланът е празен, затова няма сметка, която да се избере. Попълнете го с бутона "
    "„Сметкоплан“ над таблицата на сметките: въведете сметките или ги заредете от оборотната "
    "ведомост със „Зареди сметките“.";

constexpr int kNameWidth = 220;
constexpr int kNameMinimumWidth = 110;
constexpr int kFormulaWidth = 230;

bool Within(const QWidget* widget, const QWidget* ancestor) {
  return widget != nullptr && (widget == ancestor || ancestor->isAncestorOf(widget));
}

QToolBar* TextBar(QWidget* parent) {
  auto* toolbar = new QToolBar(parent);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return toolbar;
}

// A panel whose widgets stand one under the other, edge to edge.
QVBoxLayout* PanelLayout(QWidget* panel) {
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

}  // namespace

TProfileRowsPage::TProfileRowsPage(TProfileSettingsDialog& dialog, TUiPort& port, TRunHook run_hook, QWidget* parent)
    : QSplitter(Qt::Vertical, parent), dialog_(dialog), port_(port), run_hook_(std::move(run_hook)) {
  addWidget(CreateRowsPanel());
  auto* details = new QSplitter(Qt::Horizontal, this);
  details->addWidget(CreateParagraphsPanel(details));
  details->addWidget(CreateAccountsPanel(details));
  addWidget(details);
  FillChoiceLists();
  focus_connection_ = connect(qApp, &QApplication::focusChanged, this,
                              [this](QWidget* old_focus, QWidget* new_focus) { FocusChanged(old_focus, new_focus); });
}

// The grids go after this body: neither their focus changes nor their
// events may reach the half-destroyed page.
TProfileRowsPage::~TProfileRowsPage() { StopFollowing(); }

void TProfileRowsPage::StopFollowing() {
  disconnect(focus_connection_);
  for (TDBGridEh* grid : {rows_, paragraphs_, accounts_}) grid->removeEventFilter(this);
}

void TProfileRowsPage::Guarded(const std::function<void()>& action) { RunGuarded(port_, action); }

QToolBar* TProfileRowsPage::CommandBar(TProfileSettingsDialog::TList list, QWidget* parent,
                                       const std::function<void()>& add, const std::function<void()>& remove) {
  QToolBar* toolbar = TextBar(parent);
  const auto add_commands = [&](std::initializer_list<std::pair<const char*, TRecordCommand>> commands) {
    for (const auto& [caption, command] : commands) {
      toolbar->addAction(Text(caption), this,
                         [this, list, command = command] { Guarded([&] { dialog_.RunCommand(list, command); }); });
    }
  };
  using C = TRecordCommand;
  add_commands({{"|<", C::kFirst}, {"<", C::kPrior}, {">", C::kNext}, {">|", C::kLast}});
  toolbar->addAction(Text("Добавяне"), this, [this, add] { Guarded(add); });
  toolbar->addAction(Text("Изтриване"), this, [this, remove] { Guarded(remove); });
  add_commands({{"^", C::kEdit}, {"✓", C::kPost}, {"✗", C::kCancel}});
  return toolbar;
}

QToolBar* TProfileRowsPage::ListBar(const char* hook_caption, TProfileSettingsHook TProfileSettingsHooks::*hook,
                                    const char* list_caption, TReferenceList list, QWidget* parent) {
  // The list's own commands on a second line: beside the record commands
  // they would not fit half the dialog's width.
  QToolBar* toolbar = TextBar(parent);
  auto* button = new QPushButton(Text(hook_caption), toolbar);
  button->setFlat(true);
  // A command whose feature is not connected is not offered.
  button->setEnabled(static_cast<bool>(dialog_.hooks.*hook));
  connect(button, &QPushButton::clicked, this, [this, hook] { run_hook_(hook); });
  toolbar->addWidget(button);
  toolbar->addAction(Text(list_caption), this, [this, list] { EditReferenceList(list); });
  return toolbar;
}

TDBGridEh* TProfileRowsPage::NewGrid(const char* name, TDataSource& source, QWidget* parent) {
  auto* grid = new TDBGridEh(parent);
  grid->setObjectName(name);
  grid->SetUiPort(port_);
  grid->SetDataSource(&source);
  grid->installEventFilter(this);
  return grid;
}

QWidget* TProfileRowsPage::CreateRowsPanel() {
  auto* panel = new QWidget(this);
  QVBoxLayout* layout = PanelLayout(panel);
  layout->addWidget(new QLabel(Text("РАВНЕНИЕ (F9)"), panel));
  QToolBar* bar = CommandBar(
      TProfileSettingsDialog::TList::kRows, panel, [this] { dialog_.InsertRow(); }, [this] { dialog_.DeleteRow(); });
  auto* auto_number = new QCheckBox(Text("Автоматичен №"), bar);
  auto_number->setObjectName("cbAutoNumber");
  auto_number->setChecked(dialog_.AutoNumber());
  connect(auto_number, &QCheckBox::toggled, this, [this](bool on) { dialog_.SetAutoNumber(on); });
  bar->addWidget(auto_number);
  layout->addWidget(bar);
  rows_ = NewGrid("DBGridEh1", dialog_.RowSource(), panel);
  const TRowGridFields& fields = kRowGridFields;
  rows_->AddColumn(fields.number);
  rows_->AddColumn(fields.name).SetWidth(kNameWidth);
  TColumnEh& difference = rows_->AddColumn(fields.difference_formula);
  ChooseFromStored<TCalcDiffType>(difference);
  difference.SetWidth(kFormulaWidth);
  TColumnEh& rest = rows_->AddColumn(fields.rest_formula);
  ChooseFromStored<TCalcRestType>(rest);
  rest.SetWidth(kFormulaWidth);
  TColumnEh& fixed_accounts = rows_->AddColumn(fields.fixed_accounts);
  fixed_accounts.SetKeyList({"0", "1"});
  fixed_accounts.SetPickList({"ДА", "НЕ"});
  rows_->ColumnsChanged();
  rows_->SetFillColumn(1, kNameMinimumWidth);
  layout->addWidget(rows_, 1);
  return panel;
}

TDBGridEh* TProfileRowsPage::CreateDetail(QWidget* parent, TProfileSettingsDialog::TList list, TDataSource& source,
                                          TDBGridEh*& grid, const TDetailBars& bars) {
  auto* panel = new QWidget(parent);
  QVBoxLayout* layout = PanelLayout(panel);
  layout->addWidget(CommandBar(
      list, panel,
      [this, list, &grid] {
        dialog_.RunCommand(list, TRecordCommand::kAppend);
        grid->setFocus();
      },
      [this, list] { dialog_.RunCommand(list, TRecordCommand::kDelete); }));
  layout->addWidget(ListBar(bars.hook_caption, bars.hook, bars.list_caption, bars.list, panel));
  grid = NewGrid(bars.grid_name, source, panel);
  layout->addWidget(grid, 1);
  return grid;
}

// The name column `fill_column` gives way, so the other columns stay whole.
QWidget* TProfileRowsPage::FitDetail(TDBGridEh& grid, int fill_column) {
  grid.ColumnsChanged();
  grid.SetFillColumn(fill_column, kNameMinimumWidth);
  QWidget* panel = grid.parentWidget();
  panel->setMinimumWidth(grid.MinimumFullWidth());
  return panel;
}

QWidget* TProfileRowsPage::CreateParagraphsPanel(QWidget* parent) {
  const TDetailBars bars{"DBGridEh3", "Зареждане на адресите", &TProfileSettingsHooks::load_addresses, "Параграфи",
                         TReferenceList::kParagraphList};
  TDBGridEh& grid = *CreateDetail(parent, TProfileSettingsDialog::TList::kParagraphs, dialog_.ParagraphSource(), paragraphs_, bars);
  const TParagraphGridFields& fields = kParagraphGridFields;
  grid.SetFooterRowCount(1);
  grid.AddColumn(fields.code).Footers(0) = {TFooterValueType::fvtStaticText, "Общо:", "", ""};
  grid.AddColumn(fields.name).SetWidth(kNameWidth);
  grid.AddColumn(fields.address);
  grid.AddColumn(fields.sign).SetPickList({"", "+", "-"});
  return FitDetail(grid, 1);
}

QWidget* TProfileRowsPage::CreateAccountsPanel(QWidget* parent) {
  const TDetailBars bars{"DBGridEh2", "Вземи адресите", &TProfileSettingsHooks::take_addresses, "Сметкоплан",
                         TReferenceList::kChartOfAccounts};
  TDBGridEh& grid = *CreateDetail(parent, TProfileSettingsDialog::TList::kAccounts, dialog_.AccountSource(), accounts_, bars);
  const TAccountGridFields& fields = kAccountGridFields;
  TColumnEh& account = grid.AddColumn(fields.account);
  account.SetTitleCaption("СМЕТКИ (F11)|Шифър");
  // A code outside the chart has no entry to point to.
  account.SetLimitToList(true, kEmptyChartMessage);
  ChooseFromStored<TBAlanceCols>(grid.AddColumn(fields.value_column));
  TColumnEh& account_name = grid.AddColumn(fields.name);
  account_name.SetReadOnly(true);
  account_name.SetWidth(kNameWidth);
  grid.AddColumn(fields.sign).SetPickList({"", "+", "-"});
  grid.AddColumn(fields.by_hand);
  return FitDetail(grid, 2);
}

void TProfileRowsPage::EditReferenceList(TReferenceList list) {
  TQtDifferenceDialogs dialogs(port_, this);
  TQtReadDataPort reading(this);
  Guarded([&] { dialog_.EditReferenceList(dialogs, reading, list); });
  // The drop-downs offer the list as the editor left it.
  FillChoiceLists();
}

// The lists show each entry's name beside its code, so that the person
// picks what the code stands for.
void TProfileRowsPage::FillChoiceLists() {
  std::vector<std::string> entries;
  std::vector<std::vector<std::string>> entry_names;
  for (TParagraphListChoice& choice : dialog_.ParagraphChoices()) {
    entries.push_back(std::move(choice.entry));
    entry_names.push_back({std::move(choice.name)});
  }
  // The entry's text is stored as it is offered; the code's own text setter
  // turns it into the entry (app/parts/row_data.h).
  TColumnEh& code = *paragraphs_->FindColumn(kParagraphGridFields.code);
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
  TColumnEh& account = *accounts_->FindColumn(kAccountGridFields.account);
  account.SetKeyList(std::move(account_keys));
  account.SetPickList(std::move(account_texts));
  account.SetDropDownDetails({"Наименование", "Колона"}, std::move(account_details));
  accounts_->ColumnsChanged();
}

bool TProfileRowsPage::CellEditorChanged() const {
  bool typed = false;
  for (TDBGridEh* grid : {rows_, paragraphs_, accounts_}) typed = typed || grid->CellEditorChanged();
  return typed;
}

// Insert adds a record, Down on the last one appends: the keys of a data
// grid in the dialog's lists (StoreLastLine).
bool TProfileRowsPage::eventFilter(QObject* watched, QEvent* event) {
  auto* grid = qobject_cast<TDBGridEh*>(watched);
  const TAddLineKey key = grid != nullptr ? AddLineKey(*grid, *event) : TAddLineKey::kNone;
  TDataSet* dataset = grid != nullptr && grid->DataSource() != nullptr ? grid->DataSource()->DataSet() : nullptr;
  if (key == TAddLineKey::kNone || dataset == nullptr || !dataset->Active()) {
    return QSplitter::eventFilter(watched, event);
  }
  Guarded([&] {
    // Down on the line being typed stores it first; a line added and left
    // untouched goes, and no other follows it.
    if (key == TAddLineKey::kDownAtEnd && !StoreLastLine(*dataset)) return;
    if (grid == rows_) {
      dialog_.AppendRow();
      rows_->FocusFirstEditableCell();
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
void TProfileRowsPage::FocusChanged(QWidget* old_focus, QWidget* new_focus) {
  if (new_focus == nullptr || new_focus->window() != window()) return;
  for (TDBGridEh* grid : {paragraphs_, accounts_}) {
    if (!Within(old_focus, grid) || Within(new_focus, grid)) continue;
    TDataSet* dataset = grid->DataSource()->DataSet();
    if (dataset != nullptr && dataset->Active() && IsEditing(*dataset)) {
      Guarded([&] { dataset->CheckBrowseMode(); });
    }
  }
}
