// The import wizard's dialog; see import_wizard_dialog.h.
#include "app/ui/inputs/import_wizard_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>
#include <optional>

#include "app/errors/error_text.h"
#include "app/inputs/import_run.h"
#include "app/inputs/import_source.h"
#include "app/parts/import_targets.h"
#include "app/inputs/input_paths.h"
#include "app/inputs/read_data_error.h"
#include "app/ui/common/file_dialogs.h"
#include "app/ui/common/message_boxes.h"

namespace {

// A column choice shows the column and, after this, its header caption.
const QString kCaptionSeparator = QStringLiteral(" – ");
// This column holds combo boxes as cell widgets, so its text is read through cellWidget; the two
// columns before it hold plain items.
constexpr int kMappingColumnColumn = 2;

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
// Trims as well as converts, so blanks around a typed file name, column or date format never reach
// the description.
std::string S(const QString& text) { return text.trimmed().toStdString(); }

// The column a choice names: the text before its caption.
std::string ChosenColumn(const QString& choice) { return S(choice.section(kCaptionSeparator, 0, 0)); }

// A character option: the item whose data is `c`, added when missing.
void SelectChar(QComboBox* box, const QString& c) {
  int index = box->findData(c);
  if (index < 0) {
    // An unlisted character, say '#', becomes an item with itself as data, so CharOf returns it
    // unchanged and Description keeps it.
    box->addItem(c, c);
    index = box->count() - 1;
  }
  box->setCurrentIndex(index);
}

QString CharOf(const QComboBox* box) { return box->currentData().toString(); }

// The description's one-character options are ASCII (a blank and a tab
// included); anything else is no choice.
std::optional<char> AsciiChar(const QString& text) {
  if (text.size() != 1) return std::nullopt;
  const char16_t c = text.at(0).unicode();
  // The blank (0x20) passes because it can be a thousands separator; the tab is the one control
  // character let through.
  if (c != '\t' && (c < 0x20 || c >= 0x7F)) return std::nullopt;
  return static_cast<char>(c);
}

// An editor for one printable ASCII character.
void AcceptOneAsciiChar(QLineEdit* edit) {
  // The "?" lets the editor be emptied, which for the quote means none. The blank is outside the
  // range, so it cannot be typed here. The edit owns the validator.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x21-\\x7E]?")), edit));
}

// What the column choosers offer: a DBF table's fields by name; otherwise
// the column letters, each with the caption the last header row gives it.
std::vector<std::string> ColumnChoices(const TImportPreview& preview, int header_rows) {
  if (!preview.field_names.empty()) return preview.field_names;
  const std::vector<std::string>* captions = nullptr;
  // The header row gives captions only if the preview holds it and its source number fits its
  // place: for 2 header rows, rows[1] must be source row 2. If the preview's second row were
  // source row 3, the choosers would show bare letters instead of taking data for captions.
  if (header_rows >= 1 && header_rows <= static_cast<int>(preview.rows.size()) &&
      preview.row_numbers[static_cast<std::size_t>(header_rows - 1)] == header_rows) {
    captions = &preview.rows[static_cast<std::size_t>(header_rows - 1)];
  }
  std::vector<std::string> choices;
  for (int column = 0; column < preview.column_count; ++column) {
    std::string choice = ColumnLetters(column);
    const auto at = static_cast<std::size_t>(column);
    // A row may hold fewer cells than column_count, so the index is checked before the caption is
    // read.
    if (captions != nullptr && at < captions->size() && !(*captions)[at].empty()) {
      // Gives texts such as "B – Amount"; ChosenColumn cuts at the separator and gets "B" back, so
      // the caption is for display and is not stored.
      choice += kCaptionSeparator.toStdString() + (*captions)[at];
    }
    choices.push_back(std::move(choice));
  }
  return choices;
}

}  // namespace

// Builds the editors first, then fills them from the stored description. The three Create calls
// must come before Show and RefreshPreview, which use the editors of all the groups.
TImportWizardDialog::TImportWizardDialog(TImportSide side, const std::string& stored, QWidget* parent)
    : QDialog(parent), side_(side) {
  setWindowTitle(QStringLiteral("Потребителско описание – ") + (side == TImportSide::kParagraphs
                                                                    ? QStringLiteral("Касов отчет")
                                                                    : QStringLiteral("Оборотна ведомост")));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  top->addWidget(CreateSourceGroup());
  top->addWidget(CreateFormatGroup());
  layout->addLayout(top);
  layout->addWidget(CreateMappingGroup(), 1);
  status_ = new QLabel(this);
  status_->setObjectName("status");
  status_->setWordWrap(true);
  status_->setStyleSheet("color: #a00000");
  layout->addWidget(status_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("Запис"), QDialogButtonBox::AcceptRole)->setObjectName("ok");
  buttons->addButton(QStringLiteral("Отказ"), QDialogButtonBox::RejectRole)->setObjectName("cancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &TImportWizardDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TImportWizardDialog::reject);
  layout->addWidget(buttons);
  resize(900, 680);

  TImportDescription description;
  // Held back until the preview has been read, because RefreshPreview begins by emptying the
  // status line.
  QString problem;
  if (!stored.empty()) {
    // If parsing throws, the assignment does not happen and the description keeps its defaults,
    // which Show then puts in the editors.
    try {
      description = ParseImportDescription(stored);
    } catch (const EReadDataError& error) {
      problem = Q(error.what());
    }
  }
  Show(description);
  // Show holds off the refreshes its changes would trigger, so the sample is read once, here.
  RefreshPreview();
  if (!problem.isEmpty()) ShowStatus(problem);
  // Taken from the editors, not from `stored`: differences that come only from passing through the
  // editors then do not count as a change in reject. It has to follow Show and RefreshPreview, as
  // both write to the editors.
  opened_with_ = ImportDescriptionText(Description());
}

void TImportWizardDialog::reject() {
  // "Отказ", Escape or the close box: a description changed here would go.
  const bool changed = ImportDescriptionText(Description()) != opened_with_;
  if (MayLeaveDialog(this, changed)) QDialog::reject();
}

QWidget* TImportWizardDialog::CreateSourceGroup() {
  auto* group = new QGroupBox(QStringLiteral("Източник"), this);
  auto* form = new QFormLayout(group);
  kind_ = new QComboBox(group);
  kind_->setObjectName("kind");
  // Each item carries its enumeration value as data; Show finds the item by it and Description
  // casts it back, so the order of the items is free.
  kind_->addItem(QStringLiteral("Текст (CSV, TSV)"), int(TImportSourceKind::kText));
  kind_->addItem(QStringLiteral("Работна книга (.xls, .xlsx)"), int(TImportSourceKind::kExcel));
  kind_->addItem(QStringLiteral("DBF"), int(TImportSourceKind::kDbf));
  form->addRow(QStringLiteral("Вид:"), kind_);

  auto* file_row = new QHBoxLayout();
  file_ = new QLineEdit(group);
  file_->setObjectName("file");
  auto* browse = new QPushButton(QStringLiteral("..."), group);
  browse->setObjectName("browse");
  file_row->addWidget(file_, 1);
  file_row->addWidget(browse);
  form->addRow(QStringLiteral("Примерен файл:"), file_row);
  sheet_ = new QComboBox(group);
  sheet_->setObjectName("sheet");
  // Editable, so that a sheet can be named even when no sample workbook is at hand to list its
  // sheets.
  sheet_->setEditable(true);
  form->addRow(QStringLiteral("Лист:"), sheet_);
  header_rows_ = new QSpinBox(group);
  header_rows_->setObjectName("headerRows");
  header_rows_->setRange(0, kMaxHeaderRows);
  form->addRow(QStringLiteral("Заглавни редове:"), header_rows_);
  first_row_ = new QSpinBox(group);
  first_row_->setObjectName("firstRow");
  // A QSpinBox stops at 99 unless given a range; the upper limit here is 1073741824.
  first_row_->setRange(1, 1 << 30);
  form->addRow(QStringLiteral("Първи ред с данни:"), first_row_);

  // Connected only after the items are added: the first addItem changes the current index, and
  // SourceKindChanged would then use the format editors, which CreateFormatGroup has not made yet.
  connect(kind_, &QComboBox::currentIndexChanged, this, [this] { SourceKindChanged(); });
  connect(browse, &QPushButton::clicked, this, [this] { ChooseFile(); });
  // The sheet list comes first, because the preview reads the sheet the box shows.
  connect(file_, &QLineEdit::editingFinished, this, [this] {
    FillSheets();
    RefreshPreview();
  });
  connect(sheet_, &QComboBox::currentTextChanged, this, [this] { RefreshPreview(); });
  connect(header_rows_, &QSpinBox::valueChanged, this, [this](int headers) {
    // Keeps the data below the headers: with first row 2, raising the headers to 3 moves it to 4.
    // Lowering the headers leaves the first row where it is.
    if (first_row_->value() <= headers) first_row_->setValue(headers + 1);
    RefreshPreview();
  });
  return group;
}

QWidget* TImportWizardDialog::CreateFormatGroup() {
  auto* group = new QGroupBox(QStringLiteral("Текст, числа и дати"), this);
  auto* form = new QFormLayout(group);
  delimiter_ = new QComboBox(group);
  delimiter_->setObjectName("delimiter");
  for (const char* c : {";", ",", "|"}) delimiter_->addItem(c, QString(c));
  // The label is a word because a tab cannot be seen; the data holds the real character, which is
  // what Description reads.
  delimiter_->addItem(QStringLiteral("табулация"), QStringLiteral("\t"));
  form->addRow(QStringLiteral("Разделител:"), delimiter_);
  quote_ = new QLineEdit(group);
  quote_->setObjectName("quote");
  AcceptOneAsciiChar(quote_);
  form->addRow(QStringLiteral("Кавички:"), quote_);
  code_page_ = new QComboBox(group);
  code_page_->setObjectName("codePage");
  code_page_->addItem(QStringLiteral("Windows-1251"), int(TTextEncoding::kWindows1251));
  code_page_->addItem(QStringLiteral("UTF-8"), int(TTextEncoding::kUtf8));
  form->addRow(QStringLiteral("Кодова таблица:"), code_page_);
  decimal_ = new QLineEdit(group);
  decimal_->setObjectName("decimal");
  AcceptOneAsciiChar(decimal_);
  form->addRow(QStringLiteral("Десетичен знак:"), decimal_);
  thousand_ = new QComboBox(group);
  thousand_->setObjectName("thousand");
  // Its data is an empty text, which AsciiChar turns into no value, so the description has no
  // thousands separator.
  thousand_->addItem(QStringLiteral("(няма)"), QString());
  thousand_->addItem(QStringLiteral("интервал"), QStringLiteral(" "));
  for (const char* c : {".", "'"}) thousand_->addItem(c, QString(c));
  form->addRow(QStringLiteral("Разделител на хилядите:"), thousand_);
  date_format_ = new QLineEdit(group);
  date_format_->setObjectName("dateFormat");
  form->addRow(QStringLiteral("Формат на датите:"), date_format_);
  skip_empty_ = new QLineEdit(group);
  skip_empty_->setObjectName("skipEmpty");
  skip_empty_->setPlaceholderText(QStringLiteral("A;C"));
  form->addRow(QStringLiteral("Пропускане при празна колона:"), skip_empty_);
  skip_texts_ = new QPlainTextEdit(group);
  skip_texts_->setObjectName("skipTexts");
  skip_texts_->setPlaceholderText(QStringLiteral("колона;текст (по един на ред)"));
  skip_texts_->setMaximumHeight(60);
  form->addRow(QStringLiteral("Пропускане при текст:"), skip_texts_);
  // Just the delimiter, code page and quote read the sample again at once. The number, date and
  // skip editors are not connected, so changing them leaves the preview as it is.
  connect(delimiter_, &QComboBox::currentIndexChanged, this, [this] { RefreshPreview(); });
  connect(code_page_, &QComboBox::currentIndexChanged, this, [this] { RefreshPreview(); });
  connect(quote_, &QLineEdit::editingFinished, this, [this] { RefreshPreview(); });
  return group;
}

QWidget* TImportWizardDialog::CreateMappingGroup() {
  auto* group = new QGroupBox(QStringLiteral("Полета и колони"), this);
  auto* layout = new QHBoxLayout(group);
  mappings_ = new QTableWidget(group);
  mappings_->setObjectName("mappings");
  mappings_->setColumnCount(3);
  mappings_->setHorizontalHeaderLabels(
      {QStringLiteral("Поле"), QStringLiteral("Име"), QStringLiteral("Колона от източника")});
  // Row n of the table stands for fields[n]. Show and Description fetch the list again and index
  // it by row, so it must come in the same order for a given side.
  const auto fields = ImportTargetFields(side_);
  mappings_->setRowCount(static_cast<int>(fields.size()));
  for (int row = 0; row < mappings_->rowCount(); ++row) {
    const TImportTargetField& field = fields[static_cast<std::size_t>(row)];
    auto* label = new QTableWidgetItem(QString::fromUtf8(field.label));
    // Enabled alone, without the editable or selectable flag, so the field's label and name cannot
    // be changed.
    label->setFlags(Qt::ItemIsEnabled);
    mappings_->setItem(row, 0, label);
    auto* name = new QTableWidgetItem(QString::fromUtf8(field.name));
    name->setFlags(Qt::ItemIsEnabled);
    mappings_->setItem(row, 1, name);
    auto* column = new QComboBox(mappings_);
    // A column can be typed as well as picked, so mapping works without a readable sample.
    column->setEditable(true);
    mappings_->setCellWidget(row, kMappingColumnColumn, column);
  }
  mappings_->horizontalHeader()->setStretchLastSection(true);
  mappings_->verticalHeader()->hide();
  layout->addWidget(mappings_, 2);
  preview_ = new QTableWidget(group);
  preview_->setObjectName("preview");
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(preview_, 3);
  return group;
}

void TImportWizardDialog::Show(const TImportDescription& d) {
  // While this is set, RefreshPreview returns at once; otherwise the change handlers below would
  // read the sample again and again from half-filled editors.
  loading_ = true;
  kind_->setCurrentIndex(kind_->findData(int(d.source)));
  // Called directly because currentIndexChanged is not sent when the kind is already the one
  // shown.
  EnableForKind();
  file_->setText(Q(d.file_name));
  // Needs the kind and file name set above. It keeps the sheet text it finds, so the description's
  // sheet is set after it.
  FillSheets();
  sheet_->setCurrentText(Q(d.sheet));
  {
    const QSignalBlocker block_headers(header_rows_);
    header_rows_->setValue(d.header_rows);
  }
  // Set after the header count, whose handler is blocked, so the stored first row is shown rather
  // than one derived from the headers.
  first_row_->setValue(d.first_row);
  SelectChar(delimiter_, QString(QChar(d.delimiter)));
  quote_->setText(d.quote ? QString(QChar(*d.quote)) : QString());
  code_page_->setCurrentIndex(code_page_->findData(int(d.encoding)));
  decimal_->setText(QString(QChar(d.decimal_separator)));
  SelectChar(thousand_, d.thousand_separator ? QString(QChar(*d.thousand_separator)) : QString());
  date_format_->setText(Q(d.date_format));
  QStringList skip_empty;
  for (const std::string& column : d.skip_empty) skip_empty << Q(column);
  skip_empty_->setText(skip_empty.join(';'));
  QStringList skip_texts;
  // One condition a line, as column, semicolon, text; Description splits the lines the same way.
  for (const TSkipText& skip : d.skip_texts) skip_texts << Q(skip.column) + ";" + Q(skip.text);
  skip_texts_->setPlainText(skip_texts.join('\n'));
  const auto fields = ImportTargetFields(side_);
  for (int row = 0; row < mappings_->rowCount(); ++row) {
    const TImportTargetField& field = fields[static_cast<std::size_t>(row)];
    auto* column = static_cast<QComboBox*>(mappings_->cellWidget(row, kMappingColumnColumn));
    column->setCurrentText(QString());
    for (const TImportMapping& mapping : d.mappings) {
      const QString named = Q(mapping.field);
      // A mapping may name its field by name or by label, in any case. There is no break, so if
      // two mappings name the same field, the later one is shown.
      if (named.compare(QString::fromUtf8(field.name), Qt::CaseInsensitive) == 0 ||
          named.compare(QString::fromUtf8(field.label), Qt::CaseInsensitive) == 0) {
        column->setCurrentText(Q(mapping.column));
      }
    }
  }
  loading_ = false;
}

// Starts from a default description and overwrites it from the editors; where an editor holds
// nothing usable for a required option, the default stays. It only reads, so reject and accept can
// call it freely.
TImportDescription TImportWizardDialog::Description() const {
  TImportDescription d;
  d.source = static_cast<TImportSourceKind>(kind_->currentData().toInt());
  d.file_name = S(file_->text());
  // The box keeps its text while disabled, so a sheet left over from a workbook is dropped here
  // for other kinds.
  d.sheet = d.source == TImportSourceKind::kExcel ? S(sheet_->currentText()) : std::string();
  d.header_rows = header_rows_->value();
  d.first_row = first_row_->value();
  // value_or keeps the default if the choice is not a single accepted character. The quote and
  // thousands separator have no such fallback, as an empty one means none.
  d.delimiter = AsciiChar(CharOf(delimiter_)).value_or(d.delimiter);
  d.quote = AsciiChar(quote_->text());
  d.encoding = static_cast<TTextEncoding>(code_page_->currentData().toInt());
  d.decimal_separator = AsciiChar(decimal_->text()).value_or(d.decimal_separator);
  d.thousand_separator = AsciiChar(CharOf(thousand_));
  if (!date_format_->text().trimmed().isEmpty()) d.date_format = S(date_format_->text());
  for (const QString& column : skip_empty_->text().split(';', Qt::SkipEmptyParts)) {
    if (!column.trimmed().isEmpty()) d.skip_empty.push_back(S(column));
  }
  for (const QString& line : skip_texts_->toPlainText().split('\n', Qt::SkipEmptyParts)) {
    if (line.trimmed().isEmpty()) continue;
    // Splits at the first semicolon only: "B;x;y" gives column "B" and text "x;y". A line without
    // one gives an empty text.
    d.skip_texts.push_back({S(line.section(';', 0, 0)), S(line.section(';', 1))});
  }
  const auto fields = ImportTargetFields(side_);
  for (int row = 0; row < mappings_->rowCount(); ++row) {
    const auto* column = static_cast<QComboBox*>(mappings_->cellWidget(row, kMappingColumnColumn));
    const std::string chosen = ChosenColumn(column->currentText());
    // The field is written by its label, one of the two forms Show recognises. Rows with no column
    // chosen are left out.
    if (!chosen.empty()) d.mappings.push_back({fields[static_cast<std::size_t>(row)].label, chosen});
  }
  return d;
}

void TImportWizardDialog::RefreshPreview() {
  if (loading_) return;
  // Clears the previous message, so a message meant to stay must be set after this call.
  ShowStatus(QString());
  const TImportDescription d = Description();
  preview_->clear();
  // clear() removes cells and headers but keeps the table's size, so both counts are set to 0 as
  // well.
  preview_->setRowCount(0);
  preview_->setColumnCount(0);
  // Without a sample the column choosers are not touched and keep their lists and texts.
  if (d.file_name.empty()) return;
  TImportPreview preview;
  try {
    // Any standard exception from reading becomes the status text and the preview stays empty; the
    // dialog remains usable and the mappings are kept.
    preview = PreviewImportSource(d, d.file_name, kPreviewRows);
  } catch (const std::exception& error) {
    ShowStatus(Q(ExceptionText(error)));
    return;
  }
  const std::vector<std::string> choices = ColumnChoices(preview, d.header_rows);
  ShowPreview(preview, choices);
}

void TImportWizardDialog::ShowPreview(const TImportPreview& preview, const std::vector<std::string>& choices) {
  preview_->setColumnCount(preview.column_count);
  preview_->setRowCount(static_cast<int>(preview.rows.size()));
  QStringList numbers;
  for (std::size_t row = 0; row < preview.rows.size(); ++row) {
    // The row labels are source row numbers, the numbering that the header and first-row editors
    // use, not positions in the preview.
    numbers << QString::number(preview.row_numbers[row]);
    for (std::size_t column = 0; column < preview.rows[row].size(); ++column) {
      // The table takes ownership of the item. A row shorter than the table leaves its last cells
      // without one.
      preview_->setItem(static_cast<int>(row), static_cast<int>(column),
                        new QTableWidgetItem(Q(preview.rows[row][column])));
    }
  }
  preview_->setVerticalHeaderLabels(numbers);
  QStringList headers;
  for (const std::string& choice : choices) headers << Q(choice);
  preview_->setHorizontalHeaderLabels(headers);
  FillColumnChoices(choices);
}

void TImportWizardDialog::FillColumnChoices(const std::vector<std::string>& choices) {
  for (int row = 0; row < mappings_->rowCount(); ++row) {
    auto* column = static_cast<QComboBox*>(mappings_->cellWidget(row, kMappingColumnColumn));
    // Saved first, because refilling the box can replace the text it shows.
    const QString current = column->currentText();
    const QSignalBlocker block(column);
    column->clear();
    // The blank entry lets a field be unmapped again; the search below starts at 1 to pass over
    // it.
    column->addItem(QString());
    for (const std::string& choice : choices) column->addItem(Q(choice));
    // The choice kept, shown with the caption the sample gives it now.
    const QString chosen = Q(ChosenColumn(current));
    int index = -1;
    for (int i = 1; i < column->count() && !chosen.isEmpty(); ++i) {
      // Compares the column part only and ignores case, so "b" finds "B – Amount" and a caption
      // from an earlier sample does not matter.
      if (Q(ChosenColumn(column->itemText(i))).compare(chosen, Qt::CaseInsensitive) == 0) index = i;
    }
    if (index >= 0) {
      column->setCurrentIndex(index);
    } else {
      // A column this sample lacks stays as typed text, so trying another file does not lose a
      // mapping. An unmapped row also ends here, with an empty text.
      column->setCurrentText(chosen);
    }
  }
}

// Disabling changes no value: the text options return as they were when the kind is switched back,
// and Description goes on reading them meanwhile.
void TImportWizardDialog::EnableForKind() {
  const bool text = kind_->currentData().toInt() == int(TImportSourceKind::kText);
  delimiter_->setEnabled(text);
  quote_->setEnabled(text);
  code_page_->setEnabled(text);
  sheet_->setEnabled(kind_->currentData().toInt() == int(TImportSourceKind::kExcel));
}

void TImportWizardDialog::SourceKindChanged() {
  // The preview comes last, since it depends on the sheet box that FillSheets has just rebuilt.
  EnableForKind();
  FillSheets();
  RefreshPreview();
}

void TImportWizardDialog::FillSheets() {
  const QString current = sheet_->currentText();
  // Without the blocker, clearing and refilling would send currentTextChanged and read the sample
  // each time.
  const QSignalBlocker block(sheet_);
  sheet_->clear();
  const bool excel = kind_->currentData().toInt() == int(TImportSourceKind::kExcel);
  // Checks for an existing file first, so an empty or unfinished path leaves the list empty
  // without an error message.
  if (excel && QFileInfo(file_->text()).isFile()) {
    try {
      for (const std::string& name : WorkbookSheetNames(S(file_->text()))) sheet_->addItem(Q(name));
    } catch (const std::exception& error) {
      ShowStatus(Q(ExceptionText(error)));
    }
  }
  // Put back even if the workbook has no such sheet, so a stored name is not lost when the sample
  // is missing or cannot be read.
  sheet_->setCurrentText(current);
}

void TImportWizardDialog::ChooseFile() {
  std::string name = S(file_->text());
  if (!RunOpenFileDialog(this, kAllFilesFilter, name)) return;
  // setText does not send editingFinished, so the two steps of that handler are repeated here.
  file_->setText(Q(name));
  FillSheets();
  RefreshPreview();
}

void TImportWizardDialog::ShowStatus(const QString& text) { status_->setText(text); }

void TImportWizardDialog::accept() {
  // Tests the text by parsing it back and ignoring the result. On failure the parser's message is
  // shown and the dialog stays open; text_ is set only once the parse succeeds, before the dialog
  // closes.
  const std::string text = ImportDescriptionText(Description());
  try {
    ParseImportDescription(text);
  } catch (const EReadDataError& error) {
    ShowStatus(Q(error.what()));
    return;
  }
  text_ = text;
  QDialog::accept();
}

bool TQtImportWizard::EditDescription(TImportSide side, std::string& description) {
  // Runs modally on a local dialog and writes `description` only after OK, so cancelling leaves
  // the caller's text as it was. If the parent has been destroyed, the QPointer is null and the
  // dialog opens without one.
  TImportWizardDialog dialog(side, description, parent_);
  if (dialog.exec() != QDialog::Accepted) return false;
  description = dialog.DescriptionText();
  return true;
}
