// Running import descriptions; see import_run.h.
#include "app/inputs/import_run.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "app/parts/import_targets.h"
#include "app/data/parse_amount.h"
#include "app/inputs/dbf_readers.h"
#include "app/inputs/import_source.h"
#include "app/inputs/read_data_error.h"
#include "platform/data/currency.h"
#include "platform/data/dataset.h"
#include "platform/text/case_fold.h"
#include "platform/text/codepage.h"
#include "platform/text/text_case.h"
#include "platform/text/text_format.h"
#include "platform/text/trim.h"

namespace {

std::string Quoted(std::string_view text) { return "„" + std::string(text) + "“"; }

// kAmount: an import target's amount (app/parts/import_targets.h), whole
// ten-thousandths in a 64-bit integer field.
enum class TValueKind : std::uint8_t { kText, kInteger, kNumber, kCurrency, kAmount, kDate };

// A mapping resolved once before the rows: where the value comes from and
// where it goes.
struct TResolvedMapping {
  TField* field;  // of the target, valid while it is open
  TValueKind kind;
  // For Text and Excel it comes from ColumnIndex, so "C" is 2; for DBF it is the field's position
  // in FieldNames(). A short row may have fewer cells than this, so each use compares it with the
  // row's size first.
  std::size_t column;   // 0-based source column
  std::string caption;  // the column as the description names it
};

// A converted value; null when `is_null`.
struct TImportValue {
  // Convert returns a fresh value untouched for a cell that holds nothing, and Store then sets no
  // field for it.
  bool is_null = true;
  std::string text;  // Windows-1251, for text fields
  double number = 0;
  TCurrency amount;  // for currency fields and amounts, read exactly
};

// Sorts a target field into the kind that decides how Convert reads its cell and which setter
// Store calls. False means the field type cannot be loaded, and `kind` is then left unset.
bool KindOf(const TField& field, TValueKind& kind) {
  // Asked before the data type: an import amount is itself a 64-bit integer field, and as kInteger
  // it would refuse "12,34" as no whole number and store 12 as 12 instead of 120000.
  if (IsImportAmountField(field)) {
    kind = TValueKind::kAmount;
    return true;
  }
  switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
      kind = TValueKind::kText;
      return true;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
      kind = TValueKind::kInteger;
      return true;
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
      kind = TValueKind::kNumber;
      return true;
    case TFieldType::ftCurrency:
      kind = TValueKind::kCurrency;
      return true;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
      kind = TValueKind::kDate;
      return true;
    default:
      return false;
  }
}

// A field's own name wins over a display name, so a display name equal to another field's name
// cannot take its mapping. Among display names the first in field order counts. The description is
// UTF-8 and the data set's names are ANSI, hence the conversion; null when nothing matches.
TField* FindTargetField(TDataSet& target, const std::string& name) {
  const std::string ansi = Utf8ToAnsi(name);
  if (TField* field = target.FindField(ansi)) return field;
  for (int i = 0; i < target.Fields().Count(); ++i) {
    TField& field = target.Fields()[i];
    if (AnsiSameText(field.DisplayName(), ansi)) return &field;
  }
  return nullptr;
}

// Letters and numbers are resolved without looking at the source; a DBF name is looked up among
// the fields of the opened table, letter case not counting, and a name it lacks ends the import
// with the column and the file named.
std::size_t SourceColumn(const TImportDescription& description, const TImportSource& source, const std::string& column,
                         const std::string& file_name) {
  if (description.source != TImportSourceKind::kDbf) {
    return static_cast<std::size_t>(ColumnIndex(column));
  }
  const std::vector<std::string> names = source.FieldNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (SameText(names[i], column)) return i;
  }
  throw EReadDataError(std::string(kDbfFieldMissingMessage) + column + " (файл " + Quoted(file_name) + ")");
}

// Runs before the first row is read, so an unknown field, an unloadable type or a missing DBF
// column ends the import before any row is taken. The result keeps the order of the description's
// mappings, which RunImport relies on to pair values with fields.
std::vector<TResolvedMapping> ResolveMappings(const TImportDescription& description, const TImportSource& source,
                                              TDataSet& target, const std::string& file_name) {
  std::vector<TResolvedMapping> resolved;
  for (const TImportMapping& mapping : description.mappings) {
    TField* field = FindTargetField(target, mapping.field);
    if (field == nullptr) {
      throw EReadDataError(std::string(kDescriptionNotUnderstood) + "полето " + Quoted(mapping.field) +
                           " не е поле на таблицата, в която се зарежда.");
    }
    TValueKind kind;
    if (!KindOf(*field, kind)) {
      throw EReadDataError(std::string(kDescriptionNotUnderstood) + "в полето " + Quoted(mapping.field) +
                           " не могат да се зареждат стойности.");
    }
    resolved.push_back({field, kind, SourceColumn(description, source, mapping.column, file_name), mapping.column});
  }
  return resolved;
}

// A column past the end of a short row counts as empty. A cell with a number is filled even if its
// text is blank.
bool CellEmpty(const std::vector<TSourceCell>& cells, std::size_t column) {
  if (column >= cells.size()) return true;
  return !cells[column].has_number && TrimControls(cells[column].text).empty();
}

// A row with no cells at all is empty too.
bool RowEmpty(const std::vector<TSourceCell>& cells) {
  for (std::size_t column = 0; column < cells.size(); ++column) {
    if (!CellEmpty(cells, column)) return false;
  }
  return true;
}

// The conditions with their columns resolved.
struct TResolvedConditions {
  std::vector<std::size_t> skip_empty;
  std::vector<std::pair<std::size_t, std::string>> skip_texts;  // column, folded text
};

// One matching condition is enough to skip the row.
bool Skipped(const TResolvedConditions& conditions, const std::vector<TSourceCell>& cells) {
  for (std::size_t column : conditions.skip_empty) {
    if (CellEmpty(cells, column)) return true;
  }
  for (const auto& [column, folded] : conditions.skip_texts) {
    // A column the row does not reach is compared as an empty text.
    const std::string_view text = column < cells.size() ? TrimControls(cells[column].text) : "";
    if (FoldCaseUtf8(text) == folded) return true;
  }
  return false;
}

// A number text as the description writes numbers, made plain: the thousand
// separators between the digit groups dropped (app/data/parse_amount.h) and
// the decimal separator a point; false when a separator stands elsewhere.
bool PlainNumberText(const TImportDescription& description, std::string_view text, std::string& plain) {
  // The group separators must go before the decimal separator becomes a point, or the two could
  // not be told apart. With "." for thousands and "," for decimals, "1.234,56" becomes "1234,56"
  // and then "1234.56".
  if (description.thousand_separator) {
    if (!DropGroupSeparators(text, *description.thousand_separator, plain)) return false;
  } else {
    plain.assign(text);
  }
  for (char& c : plain) {
    // A point that is not the decimal separator makes the text no number.
    if (c == description.decimal_separator) {
      c = '.';
    } else if (c == '.') {
      // With "," as the decimal separator and no thousand separator, "1.5" turns into "1,5", which
      // ParseNumberText refuses instead of reading one and a half.
      c = ',';
    }
  }
  return true;
}

// A plain number text; false for anything else.
bool ParseNumberText(std::string_view plain, double& value) {
  std::string_view digits = plain;
  // std::from_chars takes a leading minus but no plus, so a single plus is dropped here.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return false;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be used up, so "12 kg" is no number. std::from_chars also reads "inf" and
  // "nan", which isfinite turns away.
  return error == std::errc() && end == digits.data() + digits.size() && std::isfinite(value);
}

// 1 to `max_digits` digits at `pos`.
bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t max_digits, int& value) {
  // Moves `pos` past the digits it took and leaves it in place when there are none. Stopping at
  // `max_digits` lets a format without separators work: "01022024" under ddmmyyyy gives 1, 2 and
  // 2024.
  const std::size_t start = pos;
  value = 0;
  while (pos < text.size() && pos - start < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos++] - '0');
  }
  return pos > start;
}

// Two-digit years below it are of this century, the others of the last.
constexpr int kCenturyPivot = 50;

// A date text in `format` (d, dd, m, mm, yy, yyyy, other characters as they
// stand); false for anything else.
bool ParseDateText(std::string_view format, std::string_view text, double& value) {
  // Walks the format in runs of one letter while `pos` follows in the text. Under "d.m.yy",
  // "5.3.49" is 5 March 2049 and "5.3.50" is 5 March 1950.
  int day = 0, month = 0, year = 0;
  std::size_t pos = 0;
  for (std::size_t f = 0; f < format.size();) {
    // Setting bit 0x20 makes an ASCII letter small, so "DD.MM.YYYY" works as well. It can alter
    // other characters, which is why a separator is compared by format[f] itself.
    const char token = static_cast<char>(format[f] | 0x20);
    std::size_t run = 1;
    while (f + run < format.size() && (format[f + run] | 0x20) == token) ++run;
    if (token == 'd' || token == 'm') {
      // Up to two digits are taken whether the format says "d" or "dd", so "5.3.2024" fits
      // dd.mm.yyyy.
      if (!ReadDigits(text, pos, 2, token == 'd' ? day : month)) return false;
    } else if (token == 'y') {
      if (!ReadDigits(text, pos, run >= 4 ? 4 : 2, year)) return false;
      if (run < 4) year += year < kCenturyPivot ? 2000 : 1900;
    } else {
      // Separators are matched one at a time, each against its own character in the format,
      // whatever length the run had.
      run = 1;
      if (pos >= text.size() || text[pos] != format[f]) return false;
      ++pos;
    }
    f += run;
  }
  // Text left over after the format is used up makes it no date.
  return pos == text.size() && TryEncodeDate(year, month, day, value);
}

// The amount of a cell for a currency field or an import target's amount:
// the one decision of every input (app/inputs/amount_cells.h), its text read
// by the one grammar once the description's marks are made plain. Decimal
// text becomes the currency type straight: through a double, an amount from
// 2^46 up would lose a cent.
TAmountRead ReadImportAmount(const TImportDescription& description, const TSourceCell& cell, std::string_view text,
                             TCurrency& amount) {
  // The lambda only handles number texts in the description's notation. Out of range is kept apart
  // from not an amount, because Convert words the two refusals differently.
  return ReadAmountValue(cell.Input(text), amount, [&description](std::string_view number, TCurrency& value) {
    value = TCurrency();
    std::string plain;
    if (!PlainNumberText(description, number, plain)) return TAmountRead::kNotAnAmount;
    switch (AmountFromPlainText(plain, value)) {
      case TAmountText::kAmount:
        return TAmountRead::kAmount;
      case TAmountText::kOutOfRange:
        return TAmountRead::kOutOfRange;
      case TAmountText::kNotAnAmount:
        break;
    }
    return TAmountRead::kNotAnAmount;
  });
}

// Turns one cell into the value for its field, or throws naming the cell's place. Text fields are
// settled first, then amounts, which must stay out of double, and last the integers, numbers and
// dates, which share `number`. `row_number` and `file_name` serve only the messages.
TImportValue Convert(const TImportDescription& description, const TResolvedMapping& mapping,
                     const std::vector<TSourceCell>& cells, int row_number, const std::string& file_name) {
  TImportValue value;
  if (mapping.column >= cells.size()) return value;
  const TSourceCell& cell = cells[mapping.column];
  if (mapping.kind == TValueKind::kText) {
    value.is_null = false;
    // Text is taken untrimmed, and an empty cell gives an empty text, not null; only a column
    // beyond the row's end stays null here.
    value.text = Utf8ToAnsi(cell.text);
    return value;
  }
  // A DBF source's place is named as the DBF reader names it: its record
  // and field.
  const bool dbf = description.source == TImportSourceKind::kDbf;
  // Always throws, so no code after a call to it runs; the out-of-range case below needs no break
  // for that reason.
  const auto refuse = [&](const std::string& shown, const std::string& should_be) {
    throw EReadDataError(std::string(kImportValueMessage) + Quoted(shown) + " (файл " + Quoted(file_name) +
                         (dbf ? ", запис " : ", ред ") + std::to_string(row_number) + (dbf ? ", поле " : ", колона ") +
                         mapping.caption + ") " + should_be + ".");
  };
  // A no-break space around a number is a blank, as an ordinary space is:
  // spreadsheets with Bulgarian settings export it after an amount.
  const std::string_view text =
      mapping.kind == TValueKind::kDate ? TrimControls(cell.text) : TrimAmountBlanks(TrimControls(cell.text));
  if (mapping.kind == TValueKind::kCurrency || mapping.kind == TValueKind::kAmount) {
    // Only an empty cell or a blank text is null. A cell of another kind goes on to be judged even
    // if its text is blank.
    if (cell.kind == TInputValueKind::kEmpty || (cell.kind == TInputValueKind::kText && text.empty())) return value;
    switch (ReadImportAmount(description, cell, text, value.amount)) {
      case TAmountRead::kAmount:
        value.is_null = false;
        value.number = value.amount.ToDouble();
        return value;
      case TAmountRead::kOutOfRange:
        refuse(GroupedFigure(ShownValue(cell.text)),
               "е извън допустимите граници на сумите (по абсолютна стойност до " + std::string(kAmountLimitText) + ")");
      case TAmountRead::kNotAnAmount:
        break;
    }
    refuse(ShownValue(cell.text), cell.kind == TInputValueKind::kText ? "не е число" : NotAnAmountWhy(cell.kind));
  }
  std::string plain;  // a number text made plain
  // A cell that carries a number is taken as it is; the description's separators and date format
  // apply to texts alone.
  if (cell.has_number) {
    value.number = cell.number;
  } else if (text.empty()) {
    return value;
  } else if (mapping.kind == TValueKind::kDate) {
    if (!ParseDateText(description.date_format, text, value.number)) {
      refuse(ShownValue(cell.text), "не е дата във вида " + description.date_format);
    }
  } else if (!PlainNumberText(description, text, plain) || !ParseNumberText(plain, value.number)) {
    // A text that is a number but does not fit a double, say one of 400 digits, is told apart from
    // a text that is no number.
    refuse(ShownValue(cell.text), IsNumberText(plain) ? "е число извън допустимите граници" : "не е число");
  }
  value.is_null = false;
  // 9.0e15 lies just below 2^53, so each whole number let through is exact in a double and the
  // cast in Store loses nothing. "5,0" passes with a decimal comma, "5,5" is refused.
  if (mapping.kind == TValueKind::kInteger &&
      (value.number != std::trunc(value.number) || std::fabs(value.number) > 9.0e15)) {
    refuse(ShownValue(cell.text), "не е цяло число");
  }
  return value;
}

// Expects the target to be in the row RunImport has just appended. A null value sets nothing, so
// the field stays as Append left it.
void Store(const TResolvedMapping& mapping, const TImportValue& value) {
  if (value.is_null) return;
  switch (mapping.kind) {
    case TValueKind::kText:
      mapping.field->SetAsString(value.text);
      break;
    case TValueKind::kInteger:
      mapping.field->SetAsLargeInt(static_cast<std::int64_t>(value.number));
      break;
    case TValueKind::kNumber:
      mapping.field->SetAsFloat(value.number);
      break;
    case TValueKind::kCurrency:
      mapping.field->SetAsCurrency(value.amount);
      break;
    case TValueKind::kAmount:
      // Raw() is the amount in ten-thousandths: 12,34 is stored as 123400.
      mapping.field->SetAsLargeInt(value.amount.Raw());
      break;
    case TValueKind::kDate:
      mapping.field->SetAsDateTime(value.number);
      break;
  }
}

TResolvedConditions ResolveConditions(const TImportDescription& description, const TImportSource& source,
                                      const std::string& file_name) {
  TResolvedConditions conditions;
  for (const std::string& column : description.skip_empty) {
    conditions.skip_empty.push_back(SourceColumn(description, source, column, file_name));
  }
  for (const TSkipText& skip : description.skip_texts) {
    // The condition's text is folded once here, so each row folds only its own cell.
    conditions.skip_texts.emplace_back(SourceColumn(description, source, skip.column, file_name),
                                       FoldCaseUtf8(skip.text));
  }
  return conditions;
}

}  // namespace

// Works in two passes: each source row is read and converted into memory first, and only then are
// rows appended. A cell that cannot be converted therefore throws before the target gets a single
// row. The target must be open and stay open, since the resolved mappings point at its fields.
// Returns the number of rows appended.
int RunImport(const TImportDescription& description, const std::string& file_name, TDataSet& target,
              const TImportProgress& progress, std::vector<int>* source_rows) {
  // Cleared before anything can throw, so a failed import does not leave the row numbers of an
  // earlier one.
  if (source_rows != nullptr) source_rows->clear();
  std::unique_ptr<TImportSource> source = OpenImportSource(description, file_name);
  const std::vector<TResolvedMapping> mappings = ResolveMappings(description, *source, target, file_name);
  const TResolvedConditions conditions = ResolveConditions(description, *source, file_name);

  // One flat list, row after row: with three mappings the values of the third row taken begin at
  // index 6.
  std::vector<TImportValue> values;  // mappings.size() per row taken
  std::vector<TSourceCell> cells;
  int row_number = 0;
  int read = 0;
  if (progress.reading) progress.reading(0);
  while (source->NextRow(cells, row_number)) {
    // Counts the rows read, the skipped ones included, so it may end above the number of rows
    // appended.
    if (progress.reading && ++read % kImportProgressStep == 0) progress.reading(read);
    // Tested before Convert, so a heading above the first data row is never refused as a bad
    // number or date.
    if (row_number < description.first_row || RowEmpty(cells) || Skipped(conditions, cells)) {
      continue;
    }
    for (const TResolvedMapping& mapping : mappings) {
      values.push_back(Convert(description, mapping, cells, row_number, file_name));
    }
    // Grows in step with the rows taken, so entry i belongs to the i-th row appended;
    // LoadTrialBalanceFromImport counts on this to name a source row.
    if (source_rows != nullptr) source_rows->push_back(row_number);
  }
  // The source is let go before the appending begins, as the values are all in memory by now.
  source.reset();
  if (progress.reading) progress.reading(read);

  const std::size_t width = mappings.size();
  // Without mappings nothing is appended, and the division by zero is avoided.
  const int rows = width == 0 ? 0 : static_cast<int>(values.size() / width);
  // The call with 0 must come first: ImportInto sets the dialog's text and range on it.
  if (progress.appending) progress.appending(0, rows);
  for (int row = 0; row < rows; ++row) {
    target.Append();
    const std::size_t first = static_cast<std::size_t>(row) * width;
    for (std::size_t i = 0; i < width; ++i) Store(mappings[i], values[first + i]);
    target.Post();
    if (progress.appending && (row + 1) % kImportProgressStep == 0) progress.appending(row + 1, rows);
  }
  // Reports the end even when the row count is no multiple of the step.
  if (progress.appending) progress.appending(rows, rows);
  return rows;
}

// Shows the source as it stands: header rows and rows the conditions would skip are included,
// cells are plain text, and the mappings are not looked at.
TImportPreview PreviewImportSource(const TImportDescription& description, const std::string& file_name, int max_rows) {
  TImportPreview preview;
  std::unique_ptr<TImportSource> source = OpenImportSource(description, file_name);
  preview.field_names = source->FieldNames();
  preview.column_count = static_cast<int>(preview.field_names.size());
  std::vector<TSourceCell> cells;
  int row_number = 0;
  // The limit is tested first, so no row beyond `max_rows` is read.
  while (static_cast<int>(preview.rows.size()) < max_rows && source->NextRow(cells, row_number)) {
    std::vector<std::string> texts;
    for (const TSourceCell& cell : cells) texts.push_back(cell.text);
    // Rows may differ in length; the count is that of the widest row shown, or of the field names
    // if there are more of them.
    preview.column_count = std::max(preview.column_count, static_cast<int>(texts.size()));
    preview.row_numbers.push_back(row_number);
    preview.rows.push_back(std::move(texts));
  }
  return preview;
}
