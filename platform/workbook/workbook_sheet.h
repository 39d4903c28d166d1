// One worksheet of a workbook read by platform/workbook/workbook.h: its cells as a
// compact sorted map, read once, looked up by A1 address or by row and
// column.
//
// A cell's text is what the spreadsheet application's `Value` gives once the
// class library's variant-to-text conversion has made text of it:
// - a number: FloatToStr (15 significant digits, no trailing zeros, the
//   decimal separator of the format settings at the time of the call);
// - a number shown by a date or time format: a date, DateTimeToStr, so
//   "dd.mm.yyyy" (with the time after it when there is one);
// - a formula: its cached result, by the same rules;
// - a Boolean: "True" or "False";
// - an error value: its text, such as "#DIV/0!" or "#N/A";
// - an empty cell, and a cell that a merged area covers (all but its top
//   left cell): the empty text.
// Texts are UTF-8; the application converts them to its 8-bit code page at
// its edge.
//
// Thread safety: a TWorksheet is read-only once built; its methods may be
// called from several threads as long as the format settings do not change.
#ifndef MIROL_PLATFORM_WORKBOOK_SHEET_H
#define MIROL_PLATFORM_WORKBOOK_SHEET_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TCellKind : std::uint8_t {
  kEmpty,
  kNumber,   // number holds the value (a TDateTime when is_date)
  kText,     // text holds it
  kBoolean,  // number is 1 or 0
  kError,    // text is the error's text ("#N/A"), number its code
};

// One cell's value, intentionally copyable.
struct TWorkbookCell {
  TCellKind kind = TCellKind::kEmpty;
  bool is_date = false;  // a number shown by a date or time format
  double number = 0;     // see TCellKind
  std::string text;      // text of a text or error cell, UTF-8

  // The cell as text, by the rules at the top of this file.
  std::string Text() const;
};

// The text of an error value by its code in ".xls" files (0x07 "#DIV/0!",
// 0x2A "#N/A", ...); an unknown code reads as "#N/A".
std::string ErrorValueText(std::uint8_t code);
// The code of an error value's text; false for a text that names none.
bool ErrorValueCode(std::string_view text, std::uint8_t& code);

// Reads an A1 address: one to three column letters (either case) and a row
// number from 1, each optionally preceded by "$"; nothing else. Returns
// false for any other text; row and column are 1-based.
bool ParseCellAddress(std::string_view address, int& row, int& column);

// Collects a sheet's cells while a reader parses it. A cell added twice
// keeps its last value.
class TWorksheetBuilder {
 public:
  // Rows and columns are 1-based.
  void AddNumber(std::uint32_t row, std::uint32_t column, double value, bool is_date);
  void AddText(std::uint32_t row, std::uint32_t column, std::string text);
  void AddBoolean(std::uint32_t row, std::uint32_t column, bool value);
  void AddError(std::uint32_t row, std::uint32_t column, std::uint8_t code, std::string text);
  // A merged area, corners inclusive in any order.
  void AddMerge(std::uint32_t first_row, std::uint32_t first_column, std::uint32_t last_row,
                std::uint32_t last_column);

 private:
  friend class TWorksheet;

  struct TStoredCell {
    std::uint32_t row;     // 1-based; cells sort by row, then column
    std::uint32_t column;  // 1-based
    double number;         // number, Boolean 1/0, error code
    std::uint32_t text;    // index into texts_ for text and error cells
    TCellKind kind;
    bool is_date;
  };
  struct TMerge {
    std::uint32_t first_row, first_column, last_row, last_column;
  };

  void Add(std::uint32_t row, std::uint32_t column, TCellKind kind, double number, bool is_date,
           std::uint32_t text);

  std::vector<TStoredCell> cells_;  // in reading order until TWorksheet sorts them
  std::vector<std::string> texts_;
  std::vector<TMerge> merges_;
};

class TWorksheet {
 public:
  // Sorts the builder's cells and empties the cells that merged areas cover.
  // A sheet has max_rows rows and max_columns columns: the grid of its file
  // format, beyond which no address is valid.
  TWorksheet(std::string name, TWorksheetBuilder&& cells, int max_rows, int max_columns);

  TWorksheet(const TWorksheet&) = delete;
  TWorksheet& operator=(const TWorksheet&) = delete;

  const std::string& Name() const { return name_; }
  int MaxRows() const { return max_rows_; }
  int MaxColumns() const { return max_columns_; }
  // The largest row and column that hold a value; 0 for an empty sheet.
  int LastRow() const;
  int LastColumn() const { return last_column_; }

  // The cell at 1-based row and column; an empty cell where nothing is
  // stored. Raises EWorkbookError for a position outside the grid.
  TWorkbookCell Cell(int row, int column) const;
  // The cell at an A1 address; raises EWorkbookError "'<address>' не е
  // валиден адрес на клетка" for a text that names no cell of the grid: the
  // text reaches the person when a profile names a wrong address.
  TWorkbookCell Cell(std::string_view address) const;
  std::string CellText(std::string_view address) const { return Cell(address).Text(); }
  std::string CellText(int row, int column) const { return Cell(row, column).Text(); }

 private:
  using TStoredCell = TWorksheetBuilder::TStoredCell;

  void SortKeepingReadingOrder();
  void DropMergedAwayCells(const std::vector<TWorksheetBuilder::TMerge>& merges);

  const std::string name_;
  const int max_rows_;
  const int max_columns_;
  int last_column_ = 0;
  std::vector<TStoredCell> cells_;  // sorted by row, then column; unique
  std::vector<std::string> texts_;
};

#endif  // MIROL_PLATFORM_WORKBOOK_SHEET_H
