// The sources of import descriptions; see import_source.h.
#include "app/inputs/import_source.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/inputs/dbf_readers.h"
#include "app/errors/error_text.h"
#include "app/inputs/read_data_error.h"
#include "dbf/base/dbf_error.h"
#include "dbf/table/dbf_table.h"
#include "platform/data/db_types.h"
#include "platform/io/file_access.h"
#include "platform/io/whole_file.h"
#include "platform/text/codepage.h"
#include "platform/workbook/workbook.h"

namespace {

// Opens a text file, a workbook sheet or a DBF table and hands out its rows one at a time as
// cells. OpenImportSource picks the reader, whose constructor opens the file, so a missing or
// unreadable file is reported before the first NextRow. Each reader keeps its own position, which
// NextRow only moves forward: reading again from the start takes a new source. The text reader
// holds the whole file in memory as UTF-8, while the DBF reader fetches its records as it goes.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr int kAnsiCodePage = 1251;

std::string Quoted(const std::string& text) { return "„" + text + "“"; }

// Why a file could not be read, for the person.
std::string ReadFailure(int error) {
  switch (error) {
    case ENOENT:
      return "няма такъв файл";
    case EACCES:
      return "няма права за четенето му";
    case EISDIR:
      return "това не е файл";
    // Other codes are shown in the C library's own wording.
    default:
      return std::strerror(error);
  }
}

class TTextSource : public TImportSource {
 public:
  TTextSource(const TImportDescription& description, const std::string& file_name)
      : file_name_(file_name), delimiter_(description.delimiter), quote_(description.quote) {
    std::vector<std::uint8_t> bytes;
    if (const int error = ReadWholeFile(file_name, kNoFileSizeLimit, bytes); error != 0) {
      throw EReadDataError("Файлът " + Quoted(file_name) + " не може да бъде прочетен: " + ReadFailure(error) + ".");
    }
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The mark wins over the description's encoding: a file that begins with it is taken as UTF-8
    // even when the description says otherwise, and the mark never becomes part of the first
    // value.
    if (raw.starts_with(kUtf8Bom)) {
      text_ = raw.substr(kUtf8Bom.size());
    } else if (description.encoding == TTextEncoding::kUtf8) {
      text_ = raw;
    } else {
      text_ = CodePageToUtf8(kAnsiCodePage, raw);
    }
  }

  bool NextRow(std::vector<TSourceCell>& cells, int& row_number) override {
    // A line end that closes the file starts no further record: "a\nb\n" gives two rows. An empty
    // line between records does count, as a row with one empty cell, so the row numbers keep step
    // with the source.
    if (pos_ >= text_.size()) return false;
    cells.clear();
    row_number = ++row_;
    while (true) {
      cells.emplace_back();
      ReadValue(cells.back().text);
      // A delimited text holds nothing but text: a date or a truth value
      // there is text, and the text grammar decides it.
      cells.back().kind = TInputValueKind::kText;
      // The end of the file also ends the record. The test comes after the cell is added, so
      // "a;b;" without a line end still gives three cells, the last one empty.
      if (pos_ >= text_.size()) return true;
      const char c = text_[pos_++];
      if (c == delimiter_) continue;
      // CR LF is taken as one record end; otherwise the LF would be read as an extra empty record.
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      return true;
    }
  }

 private:
  bool AtValueEnd() const {
    const char c = text_[pos_];
    return c == delimiter_ || c == '\n' || c == '\r';
  }

  // One value, up to (not past) its delimiter or the end of its record.
  void ReadValue(std::string& value) {
    // A quote counts only as the first character of a value; further in, it is ordinary text. With
    // no quote set, this branch is never entered.
    if (quote_ && pos_ < text_.size() && text_[pos_] == *quote_) {
      ++pos_;
      while (true) {
        // The search jumps over delimiters and line ends, which is how a quoted value can hold
        // them.
        const std::size_t close = text_.find(*quote_, pos_);
        if (close == std::string::npos) {
          throw EReadDataError("Във файла " + Quoted(file_name_) + " кавичките, отворени в запис " +
                               std::to_string(row_) + ", не са затворени.");
        }
        value.append(text_, pos_, close - pos_);
        pos_ = close + 1;
        // For "a""b" the first pass appends a, sees the second quote right after the first and
        // adds one quote; the next pass appends b and stops, giving a"b.
        if (pos_ < text_.size() && text_[pos_] == *quote_) {
          value += *quote_;
          ++pos_;
          continue;
        }
        break;
      }
    }
    // Unquoted text, or what follows a closing quote.
    while (pos_ < text_.size() && !AtValueEnd()) value += text_[pos_++];
  }

  // Kept for the message about an unclosed quote, which can come up long after the file was read.
  std::string file_name_;
  char delimiter_;
  std::optional<char> quote_;
  std::string text_;     // the whole file, UTF-8
  std::size_t pos_ = 0;  // where the next record begins
  int row_ = 0;          // records read
};

class TWorkbookSource : public TImportSource {
 public:
  TWorkbookSource(const TImportDescription& description, const std::string& file_name) {
    try {
      workbook_ = TWorkbook::Open(file_name);
      // An empty sheet name means the first sheet, so a workbook without sheets has to be refused
      // before Sheet(0) is asked for.
      if (description.sheet.empty()) {
        if (workbook_->SheetCount() == 0) {
          throw EReadDataError("Работната книга " + Quoted(file_name) + " няма листове.");
        }
        sheet_ = &workbook_->Sheet(0);
      } else {
        sheet_ = workbook_->FindSheetByName(description.sheet);
      }
    } catch (const EWorkbookError& error) {
      throw EReadDataError("Работната книга " + Quoted(file_name) +
                           " не може да бъде прочетена: " + WorkbookFailureReason(error.Kind()) + ".");
    }
    if (sheet_ == nullptr) {
      throw EReadDataError("Листът " + Quoted(description.sheet) + " липсва в работната книга " + Quoted(file_name) +
                           ".");
    }
    last_row_ = sheet_->LastRow();
    columns_ = sheet_->LastColumn();
  }

  bool NextRow(std::vector<TSourceCell>& cells, int& row_number) override {
    if (row_ >= last_row_) return false;
    row_number = ++row_;
    // Every row gets the sheet's full width, so a column index means the same column in each row.
    cells.resize(static_cast<std::size_t>(columns_));
    for (int column = 0; column < columns_; ++column) {
      // The workbook counts rows and columns from 1: row_ was already raised above, and the column
      // is shifted here.
      const TWorkbookCell cell = sheet_->Cell(row_, column + 1);
      TSourceCell& out = cells[static_cast<std::size_t>(column)];
      out.text = cell.Text();
      out.kind = InputValueOfCell(cell).kind;
      out.has_number = cell.kind == TCellKind::kNumber;
      // A date is a number cell with the date mark, so is_date is never set without has_number.
      out.is_date = out.has_number && cell.is_date;
      out.number = out.has_number ? cell.number : 0;
    }
    return true;
  }

 private:
  std::unique_ptr<TWorkbook> workbook_;
  const TWorksheet* sheet_ = nullptr;  // owned by workbook_
  int last_row_ = 0;
  int columns_ = 0;
  // The last row handed out; 0 before the first.
  int row_ = 0;
};

bool IsDateField(TFieldType type) {
  return type == TFieldType::ftDate || type == TFieldType::ftDateTime || type == TFieldType::ftTimeStamp;
}

class TDbfSource : public TImportSource {
 public:
  explicit TDbfSource(const std::string& file_name) {
    // The table is opened by folder and name separately; making the path absolute first gives even
    // a bare file name a folder.
    const std::string full = std::filesystem::absolute(std::filesystem::path(file_name)).string();
    OpenDbfReadOnly(table_, ExtractFilePath(full), ExtractFileName(full));
    for (int i = 0; i < table_.Fields().Count(); ++i) fields_.push_back(&table_.Fields()[i]);
    // Between calls the table stands on the record to be read next, which is why NextRow tests Eof
    // first and calls Next last.
    table_.First();
  }

  bool NextRow(std::vector<TSourceCell>& cells, int& row_number) override {
    if (table_.Eof()) return false;
    row_number = table_.PhysicalRecNo();
    cells.resize(fields_.size());
    try {
      for (std::size_t i = 0; i < fields_.size(); ++i) {
        const TField& field = *fields_[i];
        TSourceCell& out = cells[i];
        // The caller may pass the same cells again for each row. Without this reset a null field,
        // skipped on the next line, would still show the previous record's value.
        out = TSourceCell();
        if (field.IsNull()) continue;
        out.text = AnsiToUtf8(field.AsString());
        out.kind = DbfValueKind(field);
        if (IsNumericFieldType(field.DataType())) {
          // A refusal shows the digits the field stores, not the double they
          // become ("922337203685478" for 922337203685477.5808).
          if (DbfNumberText(table_, field, number_text_)) out.text = number_text_;
          out.has_number = true;
          out.number = field.AsFloat();
          // When the stored digits do not give an exact amount, has_amount stays false and only
          // the double in number is left to use.
          out.has_amount = ReadDbfAmount(table_, field, out.amount) == TDbfAmountRead::kAmount;
        } else if (IsDateField(field.DataType())) {
          out.has_number = out.is_date = true;
          out.number = field.AsDateTime();
        }
      }
    } catch (const EDbfError& error) {
      RethrowDbfReadError(error);
    }
    table_.Next();
    return true;
  }

  std::vector<std::string> FieldNames() const override {
    std::vector<std::string> names;
    for (const TField* field : fields_) names.push_back(field->FieldName());
    return names;
  }

 private:
  TDbfTable table_;
  std::vector<TField*> fields_;  // the table's fields, valid while it is open
  std::string number_text_;      // reused for every numeric field of every row
};

}  // namespace

std::unique_ptr<TImportSource> OpenImportSource(const TImportDescription& description, const std::string& file_name) {
  switch (description.source) {
    case TImportSourceKind::kText:
      return std::make_unique<TTextSource>(description, file_name);
    case TImportSourceKind::kExcel:
      return std::make_unique<TWorkbookSource>(description, file_name);
    case TImportSourceKind::kDbf:
      return std::make_unique<TDbfSource>(file_name);
  }
  // Reached only by a value that is none of the kinds above.
  return nullptr;
}

// Opens the workbook just for this call. The names come in sheet order, so the first one is the
// sheet an empty sheet name in a description stands for.
std::vector<std::string> WorkbookSheetNames(const std::string& file_name) {
  std::vector<std::string> names;
  try {
    std::unique_ptr<TWorkbook> workbook = TWorkbook::Open(file_name);
    for (int i = 0; i < workbook->SheetCount(); ++i) names.push_back(workbook->SheetName(i));
  } catch (const EWorkbookError& error) {
    throw EReadDataError("Работната книга " + Quoted(file_name) +
                         " не може да бъде прочетена: " + WorkbookFailureReason(error.Kind()) + ".");
  }
  return names;
}
