// The page "Настройки"; see profile_inputs_page.h.
#include "app/ui/profiles/profile_inputs_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <optional>

#include "app/errors/error_text.h"
#include "app/data/stored_enums.h"
#include "app/ui/profiles/settings_page_parts.h"

namespace {

// Builds the editors of the profile's inputs and ties them both ways to the settings dialog
// object, which holds the values. An edit goes through Edited to dialog_, while Fill copies the
// values back with filling_ set, so that its own signals write nothing. The two kind lists also
// store their choice, then ShowKindPages asks dialog_ which page belongs to each kind and turns
// the stacks to it. The constructor must have built both stacks before a kind list may report a
// change.
constexpr int kColumnEditWidth = 40;
constexpr int kRowEditWidth = 70;

// The order of the pages in both page lists.
constexpr int kExcelPage = 0;
// The numbers are positions in the lists given to KindPages, so a page moved there must be moved
// here too.
constexpr int kOtherPage = 1;
constexpr int kDescriptionPage = 2;

int PageIndex(TProfileSettingsDialog::TKindPage page) {
  switch (page) {
    case TProfileSettingsDialog::TKindPage::kExcel:
      return kExcelPage;
    case TProfileSettingsDialog::TKindPage::kDescription:
      return kDescriptionPage;
    case TProfileSettingsDialog::TKindPage::kOther:
      // Leaves the switch for the return below, which also serves a value that matches no case.
      break;
  }
  return kOtherPage;
}

// The list's index of a kind; -1 for none.
template <typename E>
int KindIndex(std::optional<E> kind) {
  // The number serves as a list index, so the kind's values must count from 0 in the order of
  // StoredEnumValues, from which the list is filled and read back.
  return kind ? static_cast<int>(*kind) : -1;
}

}  // namespace

TProfileInputsPage::TProfileInputsPage(TProfileSettingsDialog& dialog, TUiPort& port, QWidget* parent)
    : QScrollArea(parent), dialog_(dialog), port_(port) {
  setWidgetResizable(true);
  auto* page = new QWidget(this);
  page->setObjectName("tsSettings");
  auto* layout = new QVBoxLayout(page);
  auto* name = new QFormLayout();
  name->addRow(Text(kProfileNameEdit.caption), ProfileEdit(kProfileNameEdit, page));
  layout->addLayout(name);

  // Each list goes before the pages it switches: the tab order follows.
  auto* inputs = new QHBoxLayout();
  QGroupBox* paragraphs = KindGroup<TPDataType>(
      "КАСОВ ОТЧЕТ", "cbPDataType", paragraph_kind_, [this](TPDataType kind) { dialog_.SetParagraphKind(kind); }, page);
  // The page functions parent their widgets to this page at first; the stack takes them over when
  // KindPages adds them.
  paragraph_pages_ =
      KindPages(*paragraphs, "plParagrafi",
                {CreateParagraphWorkbookPage(), CreateParagraphDbfPage(), CreateParagraphDescriptionPage()});
  inputs->addWidget(paragraphs, 1);
  QGroupBox* balance = KindGroup<TSDataType>(
      "ОБОРОТНА ВЕДОМОСТ", "cbSDataType", balance_kind_, [this](TSDataType kind) { dialog_.SetBalanceKind(kind); },
      page);
  // An empty page: it holds position 1, so that the description stays at position 2 as PageIndex
  // expects.
  auto* other = new QWidget(this);
  other->setObjectName("spSOther");
  balance_pages_ =
      KindPages(*balance, "plSmetki", {CreateBalanceWorkbookPage(), other, CreateBalanceDescriptionPage()});
  inputs->addWidget(balance, 1);
  layout->addLayout(inputs, 1);
  setWidget(page);
}

void TProfileInputsPage::Edited(const std::function<void()>& change) {
  // Checked when the signal arrives, not when it is connected, so one connection serves both
  // typing and filling.
  if (!filling_) RunGuarded(port_, change);
}

template <typename E>
QGroupBox* TProfileInputsPage::KindGroup(const char* caption, const char* list_name, QComboBox*& list,
                                         const std::function<void(E)>& set_kind, QWidget* parent) {
  QGroupBox* group = Group(caption, parent);
  auto* layout = new QVBoxLayout(group);
  list = new QComboBox(group);
  list->setObjectName(list_name);
  // Items go in by the order of StoredEnumValues, so the handler below can use the list's index to
  // find the value.
  for (const auto& entry : StoredEnumValues<E>()) list->addItem(Text(entry.caption));
  layout->addWidget(list);
  // Connected only after the items are in: the first item added to an empty list becomes current
  // and raises this signal, and ShowKindPages would then use stacks that do not exist yet.
  connect(list, &QComboBox::currentIndexChanged, this, [this, set_kind](int index) {
    // An index of -1 means that no kind is selected, and it must not reach the array lookup.
    if (filling_ || index < 0) return;
    const E kind = StoredEnumValues<E>()[static_cast<size_t>(index)].value;
    RunGuarded(port_, [&] { set_kind(kind); });
    // The page is chosen by what dialog_ now holds, not by the index picked, so a kind that was
    // not taken does not switch it.
    ShowKindPages();
  });
  return group;
}

QStackedWidget* TProfileInputsPage::KindPages(QGroupBox& group, const char* name,
                                              std::initializer_list<QWidget*> pages) {
  auto* stack = new QStackedWidget(&group);
  stack->setObjectName(name);
  for (QWidget* page : pages) stack->addWidget(page);
  // The cast is unchecked: the group must come from KindGroup, which gives it a vertical box
  // layout. The stretch of 1 hands the spare height to the pages and not to the list.
  static_cast<QBoxLayout*>(group.layout())->addWidget(stack, 1);
  return stack;
}

QLineEdit* TProfileInputsPage::ProfileEdit(const TProfileFieldEdit& edit, QWidget* parent) {
  QLineEdit* editor = ProfileEdit(edit.field, edit.kind, edit.size, parent);
  if (edit.hint != nullptr) editor->setToolTip(Text(edit.hint));
  return editor;
}

QLineEdit* TProfileInputsPage::ProfileEdit(const char* field_name, TProfileEditKind kind, int size, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(field_name);
  switch (kind) {
    case TProfileEditKind::kText:
      // Only this kind uses size; columns and rows have limits of their own, which is why
      // FieldPairs can pass 0.
      edit->setMaxLength(size);
      break;
    case TProfileEditKind::kColumn:
      edit->setMaxLength(kWorkbookColumnSize);
      edit->setMaximumWidth(kColumnEditWidth);
      break;
    case TProfileEditKind::kRow:
      // An emptied editor passes the validator as unfinished input, so an empty text still reaches
      // SetProfileText.
      edit->setValidator(new QIntValidator(0, 1000000, edit));
      edit->setMaximumWidth(kRowEditWidth);
      break;
  }
  connect(edit, &QLineEdit::textChanged, this, [this, field_name](const QString& text) {
    Edited([&] { dialog_.SetProfileText(field_name, text.toStdString()); });
  });
  // Registering here is what makes Fill load the editor; the name is kept as a pointer and must
  // outlive the page.
  profile_edits_.emplace_back(field_name, edit);
  return edit;
}

QGroupBox* TProfileInputsPage::FieldPairs(const char* caption, std::pair<const char*, const char*> heads,
                                          std::span<const TProfileFieldPair> pairs, TProfileEditKind kind,
                                          QWidget* parent) {
  QGroupBox* group = Group(caption, parent);
  auto* grid = new QGridLayout(group);
  int line = 0;
  if (heads.first != nullptr) {
    grid->addWidget(new QLabel(Text(heads.first), group), line, 1);
    grid->addWidget(new QLabel(Text(heads.second), group), line, 2);
    ++line;
  }
  for (const TProfileFieldPair& pair : pairs) {
    grid->addWidget(new QLabel(Text(pair.caption), group), line, 0);
    grid->addWidget(ProfileEdit(pair.first, kind, 0, group), line, 1);
    if (pair.second != nullptr) grid->addWidget(ProfileEdit(pair.second, kind, 0, group), line, 2);
    ++line;
  }
  // Column 3 holds nothing and takes the spare width, which keeps the narrow editors beside their
  // captions.
  grid->setColumnStretch(3, 1);
  return group;
}

QWidget* TProfileInputsPage::CreateDescriptionButtons(QWidget* parent, TImportSide side) {
  QGroupBox* group = Group("Потребителско описание", parent);
  auto* layout = new QVBoxLayout(group);
  const std::pair<const char*, std::function<void()>> commands[] = {
      {"Настройка", [this, side] { dialog_.EditDescription(side); }},
      {"Запис във файл", [this, side] { dialog_.SaveDescription(side); }},
      {"Зареждане от файл", [this, side] { dialog_.LoadDescription(side); }},
  };
  for (const auto& [caption, command] : commands) {
    auto* button = new QPushButton(Text(caption), group);
    // The command is copied into the connection because the local array is gone once this function
    // returns.
    connect(button, &QPushButton::clicked, this, [this, command = command] { RunGuarded(port_, command); });
    layout->addWidget(button);
  }
  return group;
}

// spPExcel
QWidget* TProfileInputsPage::CreateParagraphWorkbookPage() {
  QGroupBox* page = Group("Настройки на работната книга", this);
  page->setObjectName("spPExcel");
  auto* layout = new QVBoxLayout(page);
  auto* sheet = new QFormLayout();
  sheet->addRow(Text(kParagraphSheetEdit.caption), ProfileEdit(kParagraphSheetEdit, page));
  layout->addLayout(sheet);
  layout->addWidget(FieldPairs("КОЛОНИ", {}, kParagraphColumnEdits, TProfileEditKind::kColumn, page));
  layout->addWidget(FieldPairs("РЕДОВЕ", {"НАЧАЛЕН", "КРАЕН"}, kParagraphRowEdits, TProfileEditKind::kRow, page));
  layout->addStretch(1);
  return page;
}

// spPOther
QWidget* TProfileInputsPage::CreateParagraphDbfPage() {
  auto* page = new QWidget(this);
  page->setObjectName("spPOther");
  auto* layout = new QFormLayout(page);
  dbf_field_ = new QComboBox(page);
  dbf_field_->setObjectName(kDbfValueField);
  // Filled before the connection below, so that the automatic selection of the first choice is not
  // written into the profile as an edit.
  for (const char* choice : kDbfValueFieldChoices) dbf_field_->addItem(Text(choice));
  connect(dbf_field_, &QComboBox::currentTextChanged, this,
          [this](const QString& text) { Edited([&] { dialog_.SetProfileText(kDbfValueField, text.toStdString()); }); });
  layout->addRow(Text("Поле за стойност"), dbf_field_);
  return page;
}

// spPSMI
QWidget* TProfileInputsPage::CreateParagraphDescriptionPage() {
  return DescriptionPage("spPSMI", TImportSide::kParagraphs, &kExpenseMarkerEdit);
}

// spSExcel: the sheet's edits one to a line, the columns two to a line.
QWidget* TProfileInputsPage::CreateBalanceWorkbookPage() {
  QGroupBox* page = Group("Оборотна ведомост", this);
  page->setObjectName("spSExcel");
  auto* layout = new QGridLayout(page);
  int line = 0;
  for (const TProfileFieldEdit& edit : kBalanceSheetEdits) {
    layout->addWidget(new QLabel(Text(edit.caption), page), line, 0);
    // The editor spans columns 1 to 3, the width taken below by a column editor and the second
    // caption with its editor.
    layout->addWidget(ProfileEdit(edit, page), line, 1, 1, 3);
    ++line;
  }
  int index = 0;
  for (const TProfileFieldEdit& edit : kBalanceColumnEdits) {
    // Even indexes start a line and odd ones fill its right half. With line at 2, index 3 gives
    // row 3 and column 2, so its editor stands in column 3.
    const int row = line + index / 2;
    const int column = (index % 2) * 2;
    layout->addWidget(new QLabel(Text(edit.caption), page), row, column);
    layout->addWidget(ProfileEdit(edit, page), row, column + 1);
    ++index;
  }
  // Rounds up so that a last line with one edit counts too: five edits take (5 + 1) / 2 = 3 lines.
  line += (index + 1) / 2;
  round_ = new QCheckBox(Text("Закръгляне на стойностите"), page);
  round_->setObjectName(kRoundBalanceField);
  connect(round_, &QCheckBox::toggled, this, [this](bool on) { Edited([&] { dialog_.SetRoundBalance(on); }); });
  layout->addWidget(round_, line, 0, 1, 4);
  // The empty row and column past the last widgets take the spare room, so the editors stay
  // together at the top left.
  layout->setRowStretch(line + 1, 1);
  layout->setColumnStretch(4, 1);
  return page;
}

// spSSMI
QWidget* TProfileInputsPage::CreateBalanceDescriptionPage() {
  return DescriptionPage("spSSMI", TImportSide::kTrialBalance, nullptr);
}

QWidget* TProfileInputsPage::DescriptionPage(const char* name, TImportSide side, const TProfileFieldEdit* more) {
  auto* page = new QWidget(this);
  page->setObjectName(name);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(CreateDescriptionButtons(page, side));
  // With a null pointer the page has the command buttons alone.
  if (more != nullptr) {
    auto* form = new QFormLayout();
    form->addRow(Text(more->caption), ProfileEdit(*more, page));
    layout->addLayout(form);
  }
  layout->addStretch(1);
  return page;
}

void TProfileInputsPage::ShowKindPages() {
  // Needs both stacks, and changes only what is visible: nothing is written to the profile.
  paragraph_pages_->setCurrentIndex(PageIndex(dialog_.ParagraphPage()));
  balance_pages_->setCurrentIndex(PageIndex(dialog_.BalancePage()));
}

void TProfileInputsPage::Fill() {
  filling_ = true;
  for (const auto& [field, edit] : profile_edits_) {
    edit->setText(QString::fromStdString(dialog_.ProfileText(field)));
  }
  // This list and the check box are not in profile_edits_, so they are loaded one by one.
  dbf_field_->setCurrentText(QString::fromStdString(dialog_.ProfileText(kDbfValueField)));
  round_->setChecked(dialog_.RoundBalance());
  // A profile without a kind gives -1, which leaves the list with nothing selected.
  paragraph_kind_->setCurrentIndex(KindIndex(dialog_.ParagraphKind()));
  balance_kind_->setCurrentIndex(KindIndex(dialog_.BalanceKind()));
  filling_ = false;
  // The kind lists' handler returned early during the filling, so the pages must be switched here.
  ShowKindPages();
}
