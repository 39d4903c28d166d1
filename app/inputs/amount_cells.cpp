// Amount cells; see amount_cells.h.
#include "app/inputs/amount_cells.h"

#include "app/data/parse_amount.h"
#include "app/inputs/read_data_error.h"
#include "app/inputs/reader_common.h"
#include "platform/workbook/workbook_sheet.h"

namespace {

// The length of the blank at the start of `text`: a space, a tab, or the
// no-break spaces U+00A0 and U+202F in UTF-8; 0 for none.
std::size_t BlankAt(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  if (text[pos] == ' ' || text[pos] == '\t') return 1;
  if (text.substr(pos, 2) == "\xC2\xA0") return 2;
  if (text.substr(pos, 3) == "\xE2\x80\xAF") return 3;
  return 0;
}

// The length of the blank that ends at `end` (exclusive), 0 for none.
std::size_t BlankBefore(std::string_view text, std::size_t end) {
  if (end >= 1 && (text[end - 1] == ' ' || text[end - 1] == '\t')) return 1;
  if (end >= 2 && text.substr(end - 2, 2) == "\xC2\xA0") return 2;
  if (end >= 3 && text.substr(end - 3, 3) == "\xE2\x80\xAF") return 3;
  return 0;
}

std::string_view TrimAmountBlanks(std::string_view text) {
  std::size_t begin = 0;
  while (std::size_t length = BlankAt(text, begin)) begin += length;
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t length = BlankBefore(text, end);
    if (length == 0) break;
    end -= length;
  }
  return text.substr(begin, end - begin);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text without the blanks that split its whole part into groups of
// three ("12 166,18" gives "12166,18"); false when a blank stands anywhere
// else, or a group is not of three digits.
bool DropGroupBlanks(std::string_view text, std::string& plain) {
  plain.clear();
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) plain += text[pos++];
  std::size_t group = 0;  // digits of the current group
  bool grouped = false;
  for (; pos < text.size(); ++pos) {
    if (IsDigit(text[pos])) {
      plain += text[pos];
      ++group;
      continue;
    }
    const std::size_t blank = BlankAt(text, pos);
    if (blank == 0) break;
    // A blank closes a group: the first of one to three digits, the others
    // of three.
    if (group == 0 || group > 3 || (grouped && group != 3)) return false;
    grouped = true;
    group = 0;
    pos += blank - 1;
  }
  if (grouped && group != 3) return false;
  // The rest (the decimal part, an exponent) must hold no blank.
  for (std::size_t rest = pos; rest < text.size(); ++rest) {
    if (BlankAt(text, rest) != 0) return false;
  }
  plain.append(text.substr(pos));
  return true;
}

}  // namespace

TAmountRead ReadAmountText(std::string_view text, TCurrency& value) {
  value = TCurrency();
  const std::string_view trimmed = TrimAmountBlanks(text);
  if (trimmed.empty()) return TAmountRead::kAmount;
  std::string plain;
  if (!DropGroupBlanks(trimmed, plain)) return TAmountRead::kNotAnAmount;
  for (char& c : plain) {
    if (c == ',') c = '.';
  }
  if (!IsNumberText(plain)) return TAmountRead::kNotAnAmount;
  // Read exactly: a double would lose the cents of the largest amounts.
  return TCurrency::TryParse(plain, value, '.') ? TAmountRead::kAmount : TAmountRead::kOutOfRange;
}

TAmountRead ReadAmountCell(const TWorkbookCell& cell, TCurrency& value) {
  value = TCurrency();
  switch (cell.kind) {
    case TCellKind::kEmpty:
      return TAmountRead::kAmount;
    case TCellKind::kNumber:
      if (cell.is_date) return TAmountRead::kNotAnAmount;
      return TCurrency::TryFromDouble(cell.number, value) ? TAmountRead::kAmount : TAmountRead::kOutOfRange;
    case TCellKind::kText:
      return ReadAmountText(cell.text, value);
    case TCellKind::kBoolean:
    case TCellKind::kError:
      break;
  }
  return TAmountRead::kNotAnAmount;
}

TCurrency AmountOfCell(const TWorksheet& sheet, const std::string& address, const std::string& file_name) {
  const TWorkbookCell cell = sheet.Cell(address);
  TCurrency value;
  const TAmountRead read = ReadAmountCell(cell, value);
  if (read == TAmountRead::kAmount) return value;
  const std::string where = "файл „" + file_name + "“, лист „" + sheet.Name() + "“, клетка " + address + ".";
  if (read == TAmountRead::kOutOfRange) throw EReadDataError(kAmountOutOfRangeMessage + where);
  throw EReadDataError(kNotAnAmountMessage + ("„" + cell.Text() + "“, ") + where);
}
