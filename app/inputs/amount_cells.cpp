// Amount cells; see amount_cells.h.
#include "app/inputs/amount_cells.h"

#include "app/data/parse_amount.h"
#include "app/inputs/read_data_error.h"
#include "app/inputs/reader_common.h"
#include "platform/workbook/workbook_sheet.h"

// Maps the parser's answers one to one. The switch has no default, so a compiler that warns about
// unhandled enumerators can point here when TAmountText grows, and the return after it covers the
// remaining path.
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

// Of the three kinds that share the general wording, ReadAmountValue gives kNotAnAmount only for
// text: an empty value reads as 0, and a number is either an amount or out of range.
const char* NotAnAmountWhy(TInputValueKind kind) {
  switch (kind) {
    case TInputValueKind::kDate:
      return "е дата или час, а не сума";
    case TInputValueKind::kBoolean:
      return "е логическа стойност, а не сума";
    case TInputValueKind::kError:
      return "е стойност за грешка, а не сума";
    case TInputValueKind::kEmpty:
    case TInputValueKind::kNumber:
    case TInputValueKind::kText:
      break;
  }
  return "не е сума";
}

TInputValue InputValueOfCell(const TWorkbookCell& cell) {
  TInputValue input;
  switch (cell.kind) {
    case TCellKind::kEmpty:
      break;
    case TCellKind::kNumber:
      // A date cell arrives as a number as well, so only this flag keeps its serial from being
      // read as a sum.
      input.kind = cell.is_date ? TInputValueKind::kDate : TInputValueKind::kNumber;
      input.number = cell.number;
      break;
    case TCellKind::kText:
      input.kind = TInputValueKind::kText;
      input.text = cell.text;
      break;
    case TCellKind::kBoolean:
      input.kind = TInputValueKind::kBoolean;
      break;
    case TCellKind::kError:
      input.kind = TInputValueKind::kError;
      break;
  }
  return input;
}

TAmountRead ReadAmountCell(const TWorkbookCell& cell, TCurrency& value) {
  return ReadAmountValue(InputValueOfCell(cell), value);
}

TCurrency AmountOfCell(const TWorksheet& sheet, const std::string& address, const std::string& file_name) {
  // Kept in a local, because the input value made from it refers to its text and the message below
  // needs the cell again.
  const TWorkbookCell cell = sheet.Cell(address);
  TCurrency value;
  const TAmountRead read = ReadAmountCell(cell, value);
  if (read == TAmountRead::kAmount) return value;
  const std::string where = "файл „" + file_name + "“, лист „" + sheet.Name() + "“, клетка " + address + ".";
  if (read == TAmountRead::kOutOfRange) throw EReadDataError(kAmountOutOfRangeMessage + where);
  // The parentheses are needed: without them two character pointers would be added, which does not
  // compile.
  throw EReadDataError(kNotAnAmountMessage + ("„" + ShownValue(cell.Text()) + "“, ") + where);
}
