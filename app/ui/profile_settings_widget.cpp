// The profile-settings dialog; see profile_settings_widget.h.
#include "app/ui/profile_settings_widget.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/data_set_helpers.h"
#include "app/error_text.h"
#include "app/main_module.h"
#include "app/profile_settings_dialog.h"
#include "app/reference_list_dialog.h"
#include "app/stored_enums.h"
#include "app/ui/data_grid.h"
#include "app/ui/qt_difference_dialogs.h"
#include "app/ui/qt_read_data_port.h"
#include "platform/text/codepage.h"
#include "platform/data/data_source.h"
#include "platform/firebird/fb_dataset.h"

namespace {

// Edits a profile through data sets that belong to the main module: grids and command bars work on
// them directly, while the profile's name waits in a text box until Save() copies it over.
// Commands from the bars run through Guarded(), which reports failures through the port. The rows
// page must build its paragraph and account grids before FillChoiceLists() runs, because that
// looks up their columns; it runs again after a reference list was edited. Save() closes the
// dialog only when both the name and the application object's own save went through.
constexpr int kProfileNameSize = 50;
constexpr int kNameWidth = 220;
constexpr int kFormulaWidth = 230;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// The stored names of an enumeration and the captions shown for them.
template <typename E>
void ChooseFrom(TColumnEh& column) {
  // The two lists are matched by position: the name at index 2 is stored where the caption at
  // index 2 is shown, so both are filled in one pass.
  std::vector<std::string> keys;
  std::vector<std::string> captions;
  for (const auto& entry : StoredEnumValues<E>()) {
    keys.emplace_back(entry.name);
    captions.emplace_back(entry.caption);
  }
  column.SetKeyList(std::move(keys));
  column.SetPickList(std::move(captions));
}

// The values of two fields over every record of an open data set (8-bit
// texts); the current record is put back.
std::vector<std::pair<std::string, std::string>> Entries(TDataSet& dataset, const char* key,
                                                         const char* shown) {
  std::vector<std::pair<std::string, std::string>> entries;
  // A closed data set gives an empty list, which leaves the drop-down without choices.
  if (!dataset.Active()) return entries;
  const TBookmark current = dataset.GetBookmark();
  // Controls bound to this data set would otherwise follow the walk record by record. Each path
  // out below must enable them again, which is why the exception is caught and rethrown.
  dataset.DisableControls();
  try {
    for (dataset.First(); !dataset.Eof(); dataset.Next()) {
      entries.emplace_back(dataset.FieldByName(key).AsString(), dataset.FieldByName(shown).AsString());
    }
    // An empty bookmark means there was no record to return to.
    if (!current.empty()) dataset.GotoBookmark(current);
  } catch (...) {
    dataset.EnableControls();
    throw;
  }
  dataset.EnableControls();
  return entries;
}

}  // namespace

TProfileSettingsWidget::TProfileSettingsWidget(TProfileSettingsDialog& dialog, TUiPort& port,
                                               QWidget* parent)
    : QDialog(parent), dialog_(dialog), port_(port), pages_(new QTabWidget(this)) {
  setObjectName("FormProfileSettings");
  setWindowTitle(Text("Настройки на Профил"));
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QToolBar(this);
  buttons->addAction(Text("Запис"), this, [this] { Save(); });
  buttons->addAction(Text("Отказ"), this, [this] { reject(); });
  layout->addWidget(buttons);
  layout->addWidget(pages_, 1);
  // Building this page also sets paragraphs_ and accounts_, which are null until then.
  pages_->addTab(CreateRowsPage(), Text("Сметки и параграфи"));
  pages_->addTab(CreateSettingsPage(), Text("Настройки"));
  pages_->addTab(new QWidget(pages_), Text("Одит"));
  pages_->setCurrentIndex(0);
  resize(1000, 650);
}

QToolBar* TProfileSettingsWidget::CommandBar(TDataSet& dataset, QWidget* parent) {
  auto* toolbar = new QToolBar(parent);
  using TCommand = void (*)(TDataSet&);
  // Captureless lambdas convert to plain function pointers, so one table can hold every command.
  // The table dies when this method returns; the actions therefore keep their own copy of the
  // pointer, but only a reference to the data set, which must outlive the toolbar.
  const std::pair<const char*, TCommand> commands[] = {
      {"|<", [](TDataSet& data) { data.First(); }},   {"<", [](TDataSet& data) { data.Prior(); }},
      {">", [](TDataSet& data) { data.Next(); }},     {">|", [](TDataSet& data) { data.Last(); }},
      {"Добавяне", [](TDataSet& data) { data.Append(); }},
      {"Изтриване", [](TDataSet& data) { data.Delete(); }},
      {"^", [](TDataSet& data) { data.Edit(); }},     {"✓", [](TDataSet& data) { data.Post(); }},
      {"✗", [](TDataSet& data) { data.Cancel(); }},
  };
  for (const auto& [caption, command] : commands) {
    toolbar->addAction(Text(caption), this, [this, &dataset, command = command] {
      Guarded([&] { command(dataset); });
    });
  }
  return toolbar;
}

// The parent owns the grid. The caller adds the columns afterwards and has to see that
// ColumnsChanged() is called once they are set up.
TDBGridEh* TProfileSettingsWidget::NewGrid(const char* name, TDataSource& source, QWidget* parent) {
  auto* grid = new TDBGridEh(parent);
  grid->setObjectName(name);
  grid->SetUiPort(port_);
  grid->SetDataSource(&source);
  return grid;
}

QWidget* TProfileSettingsWidget::CreateRowsPage() {
  TMainModule& module = dialog_.Module();
  auto* page = new QSplitter(Qt::Vertical, pages_);

  auto* rows_panel = new QWidget(page);
  auto* rows_layout = new QVBoxLayout(rows_panel);
  rows_layout->setContentsMargins(0, 0, 0, 0);
  rows_layout->addWidget(new QLabel(Text("РАВНЕНИЕ (F9)"), rows_panel));
  rows_layout->addWidget(CommandBar(module.ibdsRows(), rows_panel));
  TDBGridEh* rows = NewGrid("DBGridEh1", module.dsRows(), rows_panel);
  rows->AddColumn("ROW_NUMBER");
  rows->AddColumn("ROW_NAME").SetWidth(kNameWidth);
  TColumnEh& difference = rows->AddColumn("DIFFERENCE_CALC_ALG");
  ChooseFrom<TCalcDiffType>(difference);
  difference.SetWidth(kFormulaWidth);
  TColumnEh& rest = rows->AddColumn("REST_CALC_ALG");
  ChooseFrom<TCalcRestType>(rest);
  rest.SetWidth(kFormulaWidth);
  TColumnEh& add_accounts = rows->AddColumn("DEN_ADD_SMETKI");
  // Keys and captions pair by position: a stored 0 is shown as "ДА" and a stored 1 as "НЕ".
  // Reordering one list alone would change the meaning of saved data.
  add_accounts.SetKeyList({"0", "1"});
  add_accounts.SetPickList({"ДА", "НЕ"});
  rows->ColumnsChanged();
  rows_layout->addWidget(rows, 1);
  page->addWidget(rows_panel);

  auto* details = new QSplitter(Qt::Horizontal, page);
  auto* paragraphs_panel = new QWidget(details);
  auto* paragraphs_layout = new QVBoxLayout(paragraphs_panel);
  paragraphs_layout->setContentsMargins(0, 0, 0, 0);
  QToolBar* paragraph_bar = CommandBar(module.ibdsParagrafi(), paragraphs_panel);
  paragraph_bar->addAction(Text("Параграфи"), this,
                           [this] { EditReferenceList(TReferenceList::kParagraphList); });
  paragraphs_layout->addWidget(paragraph_bar);
  paragraphs_ = NewGrid("DBGridEh3", module.dsParagrafi(), paragraphs_panel);
  // The footer row is requested before Footers(0) below fills it.
  paragraphs_->SetFooterRowCount(1);
  paragraphs_->AddColumn("PF_SHIF").Footers(0) = {TFooterValueType::fvtStaticText, "Общо:", "", ""};
  paragraphs_->AddColumn("PF_NAME").SetWidth(kNameWidth);
  paragraphs_->AddColumn("PF_ADDRESS");
  // Without a key list the offered text is itself the value: nothing, "+" or "-".
  paragraphs_->AddColumn("PF_SIGN").SetPickList({"", "+", "-"});
  paragraphs_layout->addWidget(paragraphs_, 1);
  details->addWidget(paragraphs_panel);

  auto* accounts_panel = new QWidget(details);
  auto* accounts_layout = new QVBoxLayout(accounts_panel);
  accounts_layout->setContentsMargins(0, 0, 0, 0);
  QToolBar* account_bar = CommandBar(module.ibdsSmetki(), accounts_panel);
  account_bar->addAction(Text("Сметкоплан"), this,
                         [this] { EditReferenceList(TReferenceList::kChartOfAccounts); });
  accounts_layout->addWidget(account_bar);
  accounts_ = NewGrid("DBGridEh2", module.dsSmetki(), accounts_panel);
  accounts_->AddColumn("SM_ID").SetTitleCaption("СМЕТКИ (F11)|Шифър");
  ChooseFrom<TBAlanceCols>(accounts_->AddColumn("SMETKI_VAL_COL"));
  TColumnEh& account_name = accounts_->AddColumn("LU_SMETKA_NAME");
  account_name.SetReadOnly(true);
  account_name.SetWidth(kNameWidth);
  accounts_->AddColumn("SMETKI_SIGN").SetPickList({"", "+", "-"});
  accounts_->AddColumn("SMETKI_USER");
  accounts_layout->addWidget(accounts_, 1);
  details->addWidget(accounts_panel);
  page->addWidget(details);
  // Comes last because it dereferences the columns PF_SHIF and SM_ID, which must exist by now. It
  // also calls ColumnsChanged() for these two grids; the rows grid had its own call above.
  FillChoiceLists();
  return page;
}

void TProfileSettingsWidget::EditReferenceList(TReferenceList list) {
  TQtDifferenceDialogs dialogs(port_, this);
  TQtReadDataPort reading(this);
  // The leading :: selects the free function; without it the name would resolve to this method,
  // which takes only the list. Both helper objects are locals, so they last just for this call.
  Guarded([&] { ::EditReferenceList(dialog_.Module(), dialogs, reading, list); });
  // The drop-downs offer the list as the editor left it.
  FillChoiceLists();
}

// The drop-downs of the paragraph code and the account offer the profile's
// paragraph list and the chart of accounts as they are when the dialog opens.
void TProfileSettingsWidget::FillChoiceLists() {
  TMainModule& module = dialog_.Module();
  std::vector<std::string> entries;
  // Only the code is offered; the name is read along with it because Entries() returns pairs.
  for (const auto& [shif_type, unused] : Entries(module.ibdsParagrafList(), "CALC_SHIF_TYPE", "PL_NAME")) {
    entries.push_back(AnsiToUtf8(shif_type));
  }
  // The entry's text is stored as it is offered; the code's own text setter
  // turns it into the entry (app/row_data.h).
  TColumnEh& code = *paragraphs_->FindColumn("PF_SHIF");
  // Keys and captions are the same texts here, so the list is copied first and moved second; the
  // other order would pass on an emptied vector.
  code.SetKeyList(entries);
  code.SetPickList(std::move(entries));
  paragraphs_->ColumnsChanged();

  std::vector<std::string> account_keys;
  std::vector<std::string> account_texts;
  for (const auto& [key, code_text] : Entries(module.ibdsSMETKOPLAN(), "SM_ID", "SM_SMETKA")) {
    // The key stays as the field gives it, since it is the stored value, while the text the person
    // sees is converted to UTF-8.
    account_keys.push_back(key);
    account_texts.push_back(AnsiToUtf8(code_text));
  }
  TColumnEh& account = *accounts_->FindColumn("SM_ID");
  account.SetKeyList(std::move(account_keys));
  account.SetPickList(std::move(account_texts));
  accounts_->ColumnsChanged();
}

QWidget* TProfileSettingsWidget::CreateSettingsPage() {
  auto* page = new QWidget(pages_);
  auto* form = new QFormLayout(page);
  profile_name_ = new QLineEdit(page);
  profile_name_->setObjectName("PROFILE_NAME");
  profile_name_->setMaxLength(kProfileNameSize);
  TFbDataSet& profile = dialog_.Module().ibdsProfile();
  // With the profile closed or empty the box stays blank, and TakeProfileName() returns early
  // under the same condition.
  if (profile.Active() && !profile.IsEmpty()) {
    profile_name_->setText(
        QString::fromStdString(AnsiToUtf8(profile.FieldByName("PROFILE_NAME").AsString())));
  }
  form->addRow(Text("Име на профил"), profile_name_);
  return page;
}

void TProfileSettingsWidget::Guarded(const std::function<void()>& action) {
  RunGuarded(port_, action);
}

// The edited name goes into the profile, which is put into editing.
void TProfileSettingsWidget::TakeProfileName() {
  TFbDataSet& profile = dialog_.Module().ibdsProfile();
  if (!profile.Active() || profile.IsEmpty()) return;
  // Converted before the comparison so that both sides are in the stored 8-bit encoding. An
  // unchanged name returns below without putting the profile into editing.
  const std::string name = Utf8ToAnsi(profile_name_->text().toStdString());
  if (profile.FieldByName("PROFILE_NAME").AsString() == name) return;
  // A profile already being edited keeps its pending changes and just receives the name. Nothing
  // is posted here; that is left to the save that follows.
  if (!IsEditing(profile)) profile.Edit();
  profile.FieldByName("PROFILE_NAME").SetAsString(name);
}

void TProfileSettingsWidget::Save() {
  // Guarded() reports a failure itself and returns nothing, so this flag tells whether the name
  // was taken. If TakeProfileName() throws, it stays false, the save is skipped and the dialog
  // remains open.
  bool taken = false;
  Guarded([&] {
    TakeProfileName();
    taken = true;
  });
  if (taken && dialog_.Save()) accept();
}
