// Export writers of the filled report and the reconciliation workbook; see
// report_export.h.
#include "app/report/report_export.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include "app/data/data_context.h"
#include "app/errors/error_text.h"
#include "app/data/stored_enums.h"
#include "app/report/report_document.h"
#include "app/report/saved_report_figures.h"
#include "app/report/report_template.h"
#include "app/report/report_templates.h"
#include "app/util/file_helpers.h"
#include "app/util/xml_document.h"
#include "platform/io/file_access.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"

namespace {

// Renders a filled report's text and table blocks as HTML, RTF, spreadsheet XML or xlsx, and a
// reconciliation document as an xlsx workbook. The first three are built whole in memory and
// handed to WriteExportFile; the workbooks are written by libxlsxwriter through TXlsxBook at a
// temporary path, which ThroughTemporaryFile renames over the target once the book is closed. An
// amount becomes a spreadsheet number only when the double reads back as the same TCurrency, and
// is written as text otherwise. ExportWorkbook runs the whole reconciliation path, from the
// document to opening the finished file.
constexpr const char* kNumberFormat = "#,##0.00";
// A twip is 1/1440 inch: 21 - 4 = 17 cm, and 17 / 2.54 * 1440 is about 9638.
constexpr int kPageWidthTwips = 9638;  // A4 less 2 x 2 cm
constexpr double kNumberColumnWidth = 4.43;
constexpr double kTextColumnWidth = 18;
constexpr double kNoteColumnWidth = 40;

// Writes through `write(temporary_path)` and renames the result into place.
void ThroughTemporaryFile(const std::string& path, const std::function<void(const std::string&)>& write) {
  // The temporary file sits in the target's own folder because a rename cannot move a file between
  // file systems. A bare file name has no folder part, so "./" stands in for it.
  const std::string folder = ExtractFilePath(path);
  const std::string temporary = MakeTempFileName(folder.empty() ? "./" : folder, "mir", ".tmp");
  try {
    // `write` must have closed its file when it returns, since the rename follows at once.
    write(temporary);
    std::error_code error;
    // The error_code overload does not throw, so the failure can be raised as a sentence that
    // names the target, with the system's text as detail.
    std::filesystem::rename(temporary, path, error);
    if (error) {
      const std::string reason = FileFailureReason(error.value());
      throw EExportError("Файлът „" + path + "“ не може да бъде записан" + (reason.empty() ? "" : ": " + reason) + ".",
                         error.message());
    }
  } catch (...) {
    // Reached for a failed write and a failed rename alike. In both cases the target has not been
    // replaced, so only the temporary file has to go.
    std::remove(temporary.c_str());
    throw;
  }
}

// The shortest fixed-point text that reads back as `value`, "." before the
// decimals.
std::string ShortestText(double value) {
  // The result code is not looked at, so `value` must fit in 64 characters. The doubles passed
  // here come from amounts below 2^53 cents, which have at most 14 digits before the point.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// The double a spreadsheet number takes for `amount`, when it holds the
// amount exactly: fewer than 2^53 cents, and the shortest text that reads
// back as the nearest double reads back as the same amount. Beyond that a
// double would give a rounded figure, and the amount is written as text.
std::optional<double> ExactDouble(TCurrency amount) {
  constexpr std::int64_t kExactCents = std::int64_t{1} << 53;
  constexpr std::int64_t kRawPerCent = TCurrency::kScale / 100;
  // The division drops anything below a cent: a raw 150 (0.0150) gives 1. That is enough for a
  // test of magnitude; the digits below the cent are covered by the read-back further down.
  const std::int64_t cents = amount.Raw() / kRawPerCent;
  if (cents >= kExactCents || cents <= -kExactCents) return std::nullopt;
  const std::string exact = amount.ToString('.');
  // from_chars ignores the locale and expects ".", which is why the amount is written with '.'
  // first.
  double value = 0;
  if (std::from_chars(exact.data(), exact.data() + exact.size(), value).ec != std::errc()) return std::nullopt;
  TCurrency back;
  if (!TCurrency::TryParse(ShortestText(value), back, '.') || back != amount) return std::nullopt;
  return value;
}

// libxlsxwriter writes a number with "%.16G": a double it would write as
// another amount (17 significant digits) goes as text.
std::optional<double> ExactXlsxNumber(TCurrency amount) {
  const std::optional<double> value = ExactDouble(amount);
  if (!value) return std::nullopt;
  // %G turns to exponent form below 10^-4 or from 10^16 on with this precision. Amounts that pass
  // ExactDouble stay between those bounds, so the text is plain digits. One with 13 digits before
  // the point and 4 after needs 17 digits, one more than is printed, and may fail the comparison.
  char written[64];
  std::snprintf(written, sizeof written, "%.16G", *value);
  TCurrency back;
  if (!TCurrency::TryParse(written, back, '.') || back != amount) return std::nullopt;
  return value;
}

// An amount's text where no number can hold it: as the report shows it.
std::string AmountText(TCurrency amount) {
  // Formatting starts from the raw integer and its count of decimals, so no double rounds the
  // amount on the way.
  constexpr int kScaleDigits = 4;  // TCurrency::kScale is 10^4
  return AnsiToUtf8(FormatFloat(kNumberFormat, amount.Raw(), kScaleDigits));
}

// Grid columns a row covers, not its number of cells: colspans 1, 2 and 1 give 4.
int CellCount(const std::vector<TReportCell>& row) {
  int count = 0;
  for (const TReportCell& cell : row) count += cell.colspan;
  return count;
}

int ColumnCount(const TReportBlock& table) {
  // Starting at 1 keeps a table without rows from making ReportRtf divide by zero.
  int count = 1;
  for (const auto& row : table.rows) count = std::max(count, CellCount(row));
  return count;
}

// ---- RTF ----

// The code points of UTF-8 text; a broken sequence stands for U+FFFD.
std::u32string CodePoints(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
    // 11110xxx is 4. A continuation byte in this place, or any other pattern, gives 0.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // Also catches a sequence cut off by the end of the text, before the loop below could read
    // past it.
    if (length == 0 || i + static_cast<std::size_t>(length) > utf8.size()) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    // The mask strips the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For D0
    // 9F, 0xD0 & 0x1F is 0x10; shifted by 6 and joined with 0x1F it gives U+041F.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      valid = valid && (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    out += valid ? code : U'\uFFFD';
    // After a bad sequence only the lead byte is skipped, so a good character behind it survives:
    // C3 41 gives U+FFFD and then "A".
    i += valid ? static_cast<std::size_t>(length) : 1;
  }
  return out;
}

void AppendRtfText(std::string& out, std::string_view utf8) {
  const std::u32string text = CodePoints(utf8);
  for (char32_t c : text) {
    // These three characters are RTF syntax; unescaped, they would start a control word or open or
    // close a group.
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      // The space ends the control word and is not shown as text.
      out += "\\line ";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x10000) {
      out += "\\u" + std::to_string(static_cast<int16_t>(static_cast<uint16_t>(c))) + "?";
    } else {
      out += "?";
    }
  }
}

// ---- Spreadsheet XML ----

void AppendXmlText(std::string& out, std::string_view text) {
  for (char c : text) {
    if (AppendXmlEntity(c, out)) continue;
    switch (c) {
      case '\n':
        // A character reference keeps the line break inside the cell's text.
        out += "&#10;";
        break;
      default:
        out += c;
    }
  }
}

// ---- xlsx ----

class TXlsxBook {
 public:
  // Writes to `path`; failures name `shown`, the file the person chose.
  TXlsxBook(const std::string& path, std::string shown) : book_(workbook_new(path.c_str())), shown_(std::move(shown)) {
    // When this throws, the destructor does not run, and there is no workbook to close.
    if (book_ == nullptr) throw EExportError("Файлът „" + shown_ + "“ не може да бъде създаден.");
    // The sheet and the formats belong to the workbook and are freed by workbook_close, so the
    // pointers kept here must not be used after Close.
    sheet_ = workbook_add_worksheet(book_, kExportSheetName);
    bold_ = workbook_add_format(book_);
    format_set_bold(bold_);
    number_ = workbook_add_format(book_);
    format_set_num_format(number_, kNumberFormat);
    text_amount_ = workbook_add_format(book_);
    format_set_align(text_amount_, LXW_ALIGN_RIGHT);
    wrap_ = workbook_add_format(book_);
    format_set_text_wrap(wrap_);
    format_set_align(wrap_, LXW_ALIGN_VERTICAL_TOP);
    header_ = workbook_add_format(book_);
    format_set_bold(header_);
    format_set_text_wrap(header_);
    format_set_align(header_, LXW_ALIGN_CENTER);
    // Horizontal and vertical alignment are separate settings, so this call adds to the one before
    // it instead of replacing it.
    format_set_align(header_, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(header_, LXW_BORDER_THIN);
  }
  // Does nothing after Close, which clears `book_`. During unwinding the result of the close is
  // dropped, so the first failure stays the one that is reported.
  ~TXlsxBook() {
    if (book_ != nullptr) workbook_close(book_);  // only after a failure: frees and leaves a temporary file
  }
  TXlsxBook(const TXlsxBook&) = delete;
  TXlsxBook& operator=(const TXlsxBook&) = delete;

  lxw_worksheet* Sheet() { return sheet_; }
  lxw_format* Bold() { return bold_; }
  lxw_format* Number() { return number_; }
  lxw_format* TextAmount() { return text_amount_; }
  lxw_format* Wrap() { return wrap_; }
  lxw_format* Header() { return header_; }

  // A number where the sheet holds it exactly, otherwise its text.
  void WriteAmount(lxw_row_t row, lxw_col_t column, TCurrency amount) {
    if (const std::optional<double> number = ExactXlsxNumber(amount)) {
      Check(worksheet_write_number(sheet_, row, column, *number, number_));
    } else {
      Check(worksheet_write_string(sheet_, row, column, AmountText(amount).c_str(), text_amount_));
    }
  }

  // Every library call that can fail goes through here, so a failure ends the export as an
  // EExportError. The message carries the system's reason when FileFailureReason has words for it
  // and a general phrase otherwise; the library's own text is passed as the detail.
  void Check(lxw_error error) {
    if (error == LXW_NO_ERROR) return;
    // The library reports a failed write of its archive as its own code
    // ("Zip generic error ZIP_ERRNO"); the system's number it leaves behind
    // tells the person why (a full disk).
    const int os_error = errno;
    std::string reason = FileFailureReason(os_error);
    if (reason.empty()) reason = "грешка при запис на работната книга";
    throw EExportError("Файлът „" + shown_ + "“ не може да бъде записан: " + reason + ".", lxw_strerror(error));
  }
  void Close() {
    lxw_workbook* book = book_;
    // workbook_close frees the workbook even when it fails. The member is cleared first so that
    // the destructor does not close it a second time when Check throws.
    book_ = nullptr;
    // Cleared so that Check does not report a number left by some earlier call.
    errno = 0;
    Check(workbook_close(book));
  }

 private:
  lxw_workbook* book_;
  const std::string shown_;  // the target's path, for messages
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* bold_ = nullptr;
  lxw_format* number_ = nullptr;
  lxw_format* text_amount_ = nullptr;  // an amount no number holds, right-aligned
  lxw_format* wrap_ = nullptr;
  lxw_format* header_ = nullptr;
};

// Lays the blocks out downwards from row 0: a paragraph takes one row, and a table takes its own
// rows plus an empty one after it.
void WriteBlocks(TXlsxBook& book, const TFilledReport& report) {
  lxw_worksheet* sheet = book.Sheet();
  lxw_row_t row = 0;
  for (const TReportBlock& block : report.blocks) {
    if (block.kind == TReportBlock::TKind::kText) {
      book.Check(worksheet_write_string(sheet, row++, 0, block.text.c_str(), block.bold ? book.Bold() : nullptr));
      continue;
    }
    for (const auto& cells : block.rows) {
      lxw_col_t column = 0;
      for (const TReportCell& cell : cells) {
        const std::optional<double> number = cell.number ? ExactXlsxNumber(*cell.number) : std::nullopt;
        // An amount's format wins over bold, so a bold cell with an amount is written without
        // bold.
        lxw_format* format = number ? book.Number() : cell.number ? book.TextAmount() : cell.bold ? book.Bold() : nullptr;
        // The library refuses to merge a single cell, hence the test. A merge takes only a string,
        // so a spanned amount is written as its text. Colspan 3 at column 2 merges columns 2 to 4.
        if (cell.colspan > 1) {
          book.Check(worksheet_merge_range(sheet, row, column, row, static_cast<lxw_col_t>(column + cell.colspan - 1),
                                           cell.text.c_str(), format));
        } else if (number) {
          book.Check(worksheet_write_number(sheet, row, column, *number, format));
        } else if (!cell.text.empty()) {
          book.Check(worksheet_write_string(sheet, row, column, cell.text.c_str(), format));
        }
        // Advances for empty cells too, so the cells after them keep their columns.
        column = static_cast<lxw_col_t>(column + cell.colspan);
      }
      ++row;
    }
    ++row;
  }
}

// ---- The reconciliation workbook ----

struct TSheetLine {
  // The paragraph, account and distribution on one line share only their position in their lists;
  // nothing else ties them together. An empty text or optional leaves its cell unwritten.
  std::string paragraph;
  std::optional<TCurrency> paragraph_amount;
  std::string account;
  std::optional<TCurrency> account_value;
  std::string distribution;
};

// Rows and columns count from 0 here: rows 3 and 4 are the sheet's 4 and 5, and column 1 is B.
void WriteHeader(TXlsxBook& book) {
  lxw_worksheet* sheet = book.Sheet();
  book.Check(worksheet_set_column(sheet, 1, 1, kNumberColumnWidth, nullptr));
  book.Check(worksheet_set_column(sheet, 2, 6, kTextColumnWidth, nullptr));
  book.Check(worksheet_set_column(sheet, 7, 7, kNoteColumnWidth, nullptr));
  // The number goes into the merged cell itself: merging keeps only the
  // range's first cell, so a text written into B5 alone would be lost.
  book.Check(worksheet_merge_range(sheet, 3, 1, 4, 1, "№", book.Header()));
  // The order must match the columns WriteReconciliationWorkbook fills, 2 to 7. The fifth label
  // lands in column 6, under the heading written above it in row 3.
  const char* row5[] = {"Параграф по ЕБК", "Сума по КО", "Сметка от СБП",
                        "Сума по сметка",  "Сметка",     "Причина за неразпределената разлика"};
  for (int index = 0; index < 6; ++index) {
    book.Check(worksheet_write_string(sheet, 4, static_cast<lxw_col_t>(2 + index), row5[index], book.Header()));
  }
  book.Check(worksheet_write_string(sheet, 3, 6, "Разпределена сума", book.Header()));
}

// A value column as the screen shows it ("ОБ Дебит" for "OBDT"); a code
// the program does not know stays as it is.
std::string ShownColumn(std::string_view code) {
  const auto column = ParseStoredName<TBAlanceCols>(code);
  return column ? std::string(StoredCaption(*column)) : AnsiToUtf8(code);
}

// Packs the row's children into lines with one counter for each kind, whatever order the kinds
// come in. Two paragraphs, three accounts and one distribution give three lines: all three kinds
// on the first, a paragraph and an account on the second, an account alone on the third.
std::vector<TSheetLine> LinesOf(const TXmlNode& row) {
  std::vector<TSheetLine> lines;
  std::size_t paragraphs = 0;
  std::size_t accounts = 0;
  std::size_t distributions = 0;
  // The reference holds only until the next call, because a resize may move the lines; each branch
  // below finishes with it first.
  auto line = [&](std::size_t& index) -> TSheetLine& {
    if (index >= lines.size()) lines.resize(index + 1);
    return lines[index++];
  };
  for (std::size_t index = 0; index < row.ChildCount(); ++index) {
    const TXmlNode& child = row.Child(index);
    if (child.Name() == "paragraf") {
      TSheetLine& target = line(paragraphs);
      target.paragraph = AnsiToUtf8(child.Attribute("shif"));
      target.paragraph_amount = ReportAmount(child.Attribute("value"));
    } else if (child.Name() == "smetka") {
      TSheetLine& target = line(accounts);
      target.account = AnsiToUtf8(child.Attribute("shif")) + " " + ShownColumn(child.Attribute("val_col"));
      target.account_value = ReportAmount(child.Attribute("value"));
    } else if (child.Name() == "razlika") {
      TSheetLine& target = line(distributions);
      target.distribution =
          AnsiToUtf8(child.Attribute("smetka")) + " " + ShownColumn(child.Attribute("val_col")) + ": " +
          AnsiToUtf8(child.Attribute("value"));
    }
  }
  // A row without details still takes one line. Otherwise the caller would not move down, and the
  // next row would overwrite this one's number and note.
  if (lines.empty()) lines.resize(1);
  return lines;
}

std::string NoteText(const TXmlNode& row) {
  const TXmlNode* note = row.FindElement("osn_razlika");
  if (note == nullptr) return {};
  // A note held in a child node, such as CDATA, is read from the first child, otherwise from the
  // element itself.
  return AnsiToUtf8(note->ChildCount() > 0 ? note->Child(0).Text() : note->Text());
}

}  // namespace

void WriteExportFile(const std::string& path, std::string_view bytes) {
  TAtomicFileWriter file(path);
  file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Commit comes last, so the target is replaced only after the whole buffer has been written.
  file.Commit();
}

void WriteReportHtml(const TFilledReport& report, const std::string& path) { WriteExportFile(path, report.html); }

std::string ReportRtf(const TFilledReport& report) {
  std::string out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\\uc1\\fs20\n";
  for (const TReportBlock& block : report.blocks) {
    if (block.kind == TReportBlock::TKind::kText) {
      out += "\\pard\\sa120";
      // 14 pt for the first heading level, 12 pt for the deeper ones.
      if (block.heading > 0) out += "\\fs" + std::to_string(block.heading <= 1 ? 28 : 24);
      if (block.bold) out += "\\b";
      // The space ends the last control word; without it a text starting with "5" would turn
      // \sa120 into \sa1205.
      out += " ";
      AppendRtfText(out, block.text);
      // \pard resets paragraph settings only, so bold and size have to be switched back here or
      // they would run on into the next block.
      if (block.bold) out += "\\b0";
      if (block.heading > 0) out += "\\fs20";
      out += "\\par\n";
      continue;
    }
    const int columns = ColumnCount(block);
    // Whole twips: three columns get 9638 / 3 = 3212 each, and the last edge falls at 9636.
    const int width = kPageWidthTwips / columns;
    for (const auto& cells : block.rows) {
      out += "\\trowd\\trgaph70";
      int edge = 0;
      for (const TReportCell& cell : cells) {
        // \cellx takes the cell's right edge measured from the row's start, not its width, so the
        // widths add up. A spanning cell is simply a wider one.
        edge += width * cell.colspan;
        out +=
            "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
            "\\clbrdrr\\brdrs\\brdrw10\\cellx" +
            std::to_string(edge);
      }
      out += "\n";
      // A second pass, because RTF wants all cell definitions of a row before the first cell's
      // content.
      for (const TReportCell& cell : cells) {
        out += "\\pard\\intbl";
        out += cell.number ? "\\qr" : "\\ql";
        out += cell.bold ? "\\b " : " ";
        AppendRtfText(out, cell.text);
        out += cell.bold ? "\\b0\\cell\n" : "\\cell\n";
      }
      out += "\\row\n";
    }
    // A paragraph outside the table ends it, so that two tables in a row do not run together.
    out += "\\pard\\par\n";
  }
  out += "}\n";
  return out;
}

void WriteReportRtf(const TFilledReport& report, const std::string& path) { WriteExportFile(path, ReportRtf(report)); }

// Follows the same block order as WriteBlocks, but builds the text itself; the styles "b" and "n"
// declared at the top are the ones the cells refer to.
std::string ReportSpreadsheetXml(const TFilledReport& report) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
      "<Styles><Style ss:ID=\"b\"><Font ss:Bold=\"1\"/></Style>"
      "<Style ss:ID=\"n\"><NumberFormat ss:Format=\"#,##0.00\"/></Style></Styles>\n";
  out += "<Worksheet ss:Name=\"";
  out += kExportSheetName;
  out += "\"><Table>\n";
  for (const TReportBlock& block : report.blocks) {
    if (block.kind == TReportBlock::TKind::kText) {
      out += block.bold ? "<Row><Cell ss:StyleID=\"b\">" : "<Row><Cell>";
      out += "<Data ss:Type=\"String\">";
      AppendXmlText(out, block.text);
      out += "</Data></Cell></Row>\n";
      continue;
    }
    for (const auto& cells : block.rows) {
      out += "<Row>";
      for (const TReportCell& cell : cells) {
        out += "<Cell";
        // MergeAcross counts the additional cells, so colspan 3 is written as 2.
        if (cell.colspan > 1) out += " ss:MergeAcross=\"" + std::to_string(cell.colspan - 1) + "\"";
        if (cell.number)
          out += " ss:StyleID=\"n\"";
        else if (cell.bold)
          out += " ss:StyleID=\"b\"";
        out += ">";
        // ExactDouble is enough here, without the %.16G test of the xlsx path, because
        // ShortestText writes all the digits the double needs.
        const std::optional<double> number = cell.number ? ExactDouble(*cell.number) : std::nullopt;
        if (number) {
          out += "<Data ss:Type=\"Number\">" + ShortestText(*number) + "</Data>";
        } else {
          out += "<Data ss:Type=\"String\">";
          // Also the way for an amount no double holds: it keeps the text the report shows.
          AppendXmlText(out, cell.text);
          out += "</Data>";
        }
        out += "</Cell>";
      }
      out += "</Row>\n";
    }
    out += "<Row/>\n";
  }
  out += "</Table></Worksheet>\n</Workbook>\n";
  return out;
}

void WriteReportSpreadsheetXml(const TFilledReport& report, const std::string& path) {
  WriteExportFile(path, ReportSpreadsheetXml(report));
}

void WriteReportXlsx(const TFilledReport& report, const std::string& path) {
  ThroughTemporaryFile(path, [&](const std::string& temporary) {
    // The book lives inside the callback, so it is closed before the temporary file is renamed or
    // removed.
    TXlsxBook book(temporary, path);
    WriteBlocks(book, report);
    // Needed although the destructor also closes: only Close reports a failed write, and without
    // it an incomplete file would be renamed into place.
    book.Close();
  });
}

void WriteReconciliationWorkbook(const TXmlDocument& document, const std::string& path) {
  ThroughTemporaryFile(path, [&](const std::string& temporary) {
    TXlsxBook book(temporary, path);
    WriteHeader(book);
    lxw_worksheet* sheet = book.Sheet();
    // Row 6 of the sheet, the first one below the two header rows.
    lxw_row_t at = 5;
    // A document without a root or without "rows" gives a workbook with the header alone.
    const TXmlNode* rows = document.HasRoot() ? document.Root().FindElement("rows") : nullptr;
    for (std::size_t index = 0; rows != nullptr && index < rows->ChildCount(); ++index) {
      const TXmlNode& row = rows->Child(index);
      const std::vector<TSheetLine> lines = LinesOf(row);
      // Number and note are written once, before the loop moves `at`, so they stand on the row's
      // first line.
      book.Check(worksheet_write_string(sheet, at, 1, AnsiToUtf8(row.Attribute("number")).c_str(), nullptr));
      const std::string note = NoteText(row);
      if (!note.empty()) book.Check(worksheet_write_string(sheet, at, 7, note.c_str(), book.Wrap()));
      for (const TSheetLine& line : lines) {
        if (!line.paragraph.empty()) book.Check(worksheet_write_string(sheet, at, 2, line.paragraph.c_str(), nullptr));
        if (line.paragraph_amount) book.WriteAmount(at, 3, *line.paragraph_amount);
        if (!line.account.empty()) book.Check(worksheet_write_string(sheet, at, 4, line.account.c_str(), nullptr));
        if (line.account_value) book.WriteAmount(at, 5, *line.account_value);
        if (!line.distribution.empty())
          book.Check(worksheet_write_string(sheet, at, 6, line.distribution.c_str(), nullptr));
        ++at;
      }
    }
    book.Close();
  });
}

std::string ExportWorkbook(TDataContext& context, TReportPort& port, const std::string& folder) {
  // Returns an empty path before anything is created on disk.
  if (!context.DatabaseOpen() || !context.CurrentProfile() || context.CurrentPeriod() == nullptr) return {};
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  BuildReportDocument(context, Now(), document);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The name is reserved by the empty file made here, which the workbook
  // then replaces.
  const std::string path = MakeTempFileName(IncludeTrailingPathDelimiter(folder), "otc", ".xlsx");
  try {
    WriteReconciliationWorkbook(document, path);
  } catch (...) {
    // Removes the reserved empty file; the half-written temporary one has already been removed by
    // ThroughTemporaryFile.
    std::remove(path.c_str());
    throw;
  }
  // Outside the try block, so a failure to open the document leaves the finished workbook in
  // place.
  port.OpenDocument(path);
  return path;
}
