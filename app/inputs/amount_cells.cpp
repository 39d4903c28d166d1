// Amount cells; see amount_cells.h.
#include "app/inputs/amount_cells.h"

#include "app/data/parse_amount.h"
#include "app/inputs/read_data_error.h"
#include "app/inputs/reader_common.h"
#include "platform/workbook/workbook_sheet.h"

TAmountRead ReadAmountText(std::string_view text, TCurrency& value) {
  switch (AmountFromText(text, value)) {
    case TAmountText::kAmount:
      return TAmountRead::kAmount;
    case TAmountText::kNotAnAmount:
      return TAmountRead::kNotAnAmount;
    case TAmountText::kOutOfRange:
      break;
  }
  return TAmountRead::kOutOfRange;
}

TAmountRead ReadAmountCell(const TWorkbookCell& cell, TCurrency& value) {
  value = TCurrency();
  switch (cell.kind) {
    case TCellKind::kEmpty:
      return TAmountRead::kAmount;
    case TCellKind::kNumber:
      if (cell.is_date) return TAmountRead::kNotAnAmount;
      if (!TCurrency::TryFromDouble(cell.number, value) || !InAmountRange(value)) {
        value = TCurrency();
        return TAmountRead::kOutOfRange;
      }
      return TAmountRead::kAmount;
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
