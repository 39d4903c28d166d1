// Amount cells; see amount_cells.h.
#include "app/inputs/amount_cells.h"

#include "app/data/parse_amount.h"
#include "app/inputs/read_data_error.h"
#include "app/inputs/reader_common.h"
#include "platform/workbook/workbook_sheet.h"

namespace {

// The length of the blank at `pos` of `text`: a space, a tab, or the
// no-break spaces U+00A0 and U+202F in UTF-8; 0 for none. Blanks around an
// amount are dropped; between its digit groups only a space or a no-break
// space stands (app/data/parse_amount.h).
std::size_t BlankAt(std::string_view text, std::size_t pos) {
  if (pos < text.size() && text[pos] == '\t') return 1;
  return GroupSeparatorAt(text, pos, ' ');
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

}  // namespace

TAmountRead ReadAmountText(std::string_view text, TCurrency& value) {
  value = TCurrency();
  const std::string_view trimmed = TrimAmountBlanks(text);
  if (trimmed.empty()) return TAmountRead::kAmount;
  std::string plain;
  if (!DropGroupSeparators(trimmed, ' ', plain)) return TAmountRead::kNotAnAmount;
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
