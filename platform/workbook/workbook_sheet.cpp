// The compact cell map of one worksheet.
#include "platform/workbook/workbook_sheet.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/text/codepage.h"
#include "platform/text/text_format.h"
#include "platform/workbook/workbook_error.h"

namespace {

// Gathers a sheet's cells in the order a reader delivers them and turns them into a sorted array
// with one entry per address, which lookups search by halving. The builder only appends; texts go
// to a list of their own and cells refer to them by index. The TWorksheet constructor takes both
// lists over, sorts, keeps the last cell of each address and then removes cells hidden by merged
// areas. That order matters, because every step after the sort, and Cell and LastRow later, rely
// on cells ordered by row and then column.
constexpr int kMaxColumnLetters = 3;
constexpr int kMaxRowDigits = 7;

// The format settings hold 8-bit ANSI text; a separator outside ASCII must
// reach the caller as UTF-8 like every other cell text.
std::string SettingsTextToUtf8(std::string text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass for
  // ASCII.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  return ascii ? text : AnsiToUtf8(text);
}

struct TErrorValue {
  std::uint8_t code;
  const char* text;
};

constexpr TErrorValue kErrorValues[] = {
    {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
    {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"},    {0x2B, "#GETTING_DATA"},
};
constexpr std::uint8_t kNotAvailable = 0x2A;

bool IsAsciiLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

std::string ErrorValueText(std::uint8_t code) {
  for (const TErrorValue& value : kErrorValues) {
    if (value.code == code) return value.text;
  }
  // An unknown code reads as "#N/A". The call goes one level deep only, because that code is in
  // the table.
  return ErrorValueText(kNotAvailable);
}

bool ErrorValueCode(std::string_view text, std::uint8_t& code) {
  // The match is exact, case included, and `code` is left untouched when nothing matches.
  for (const TErrorValue& value : kErrorValues) {
    if (text == value.text) {
      code = value.code;
      return true;
    }
  }
  return false;
}

std::string TWorkbookCell::Text() const {
  switch (kind) {
    case TCellKind::kEmpty: return {};
    case TCellKind::kNumber: return SettingsTextToUtf8(is_date ? DateTimeToStr(number) : FloatToStr(number));
    case TCellKind::kText:
    case TCellKind::kError: return text;
    case TCellKind::kBoolean: return number != 0 ? "True" : "False";
  }
  return {};
}

// Writes `row` and `column` only on success. The limits of a particular sheet are left to the
// caller, as this knows only the syntax.
bool ParseCellAddress(std::string_view address, int& row, int& column) {
  std::size_t pos = 0;
  if (pos < address.size() && address[pos] == '$') ++pos;
  int letters = 0;
  int parsed_column = 0;
  while (pos < address.size() && IsAsciiLetter(address[pos])) {
    if (++letters > kMaxColumnLetters) return false;
    // Clearing bit 0x20 makes an ASCII letter upper case: 'c' (0x63) becomes 'C' (0x43).
    const char upper = static_cast<char>(address[pos] & ~0x20);
    // Letters are digits from 1 to 26 with no zero, so "AB" gives 1, then 1 * 26 + 2 = 28. Three
    // letters reach 18278 at most, so the int cannot overflow.
    parsed_column = parsed_column * 26 + (upper - 'A' + 1);
    ++pos;
  }
  if (letters == 0) return false;
  if (pos < address.size() && address[pos] == '$') ++pos;
  int digits = 0;
  int parsed_row = 0;
  while (pos < address.size() && IsDigit(address[pos])) {
    // Seven digits stay below ten million, well within an int. Leading zeros count towards the
    // limit.
    if (++digits > kMaxRowDigits) return false;
    parsed_row = parsed_row * 10 + (address[pos] - '0');
    ++pos;
  }
  // Anything left over refuses the address, so "A1:B2" fails at the colon; "A0" fails because rows
  // start at 1.
  if (digits == 0 || pos != address.size() || parsed_row < 1) return false;
  row = parsed_row;
  column = parsed_column;
  return true;
}

void TWorksheetBuilder::Add(std::uint32_t row, std::uint32_t column, TCellKind kind, double number,
                            bool is_date, std::uint32_t text) {
  cells_.push_back(TStoredCell{row, column, number, text, kind, is_date});
}

void TWorksheetBuilder::AddNumber(std::uint32_t row, std::uint32_t column, double value, bool is_date) {
  // The text index 0 is only a filler here: Cell looks at it for text and error cells alone.
  Add(row, column, TCellKind::kNumber, value, is_date, 0);
}

void TWorksheetBuilder::AddText(std::uint32_t row, std::uint32_t column, std::string text) {
  texts_.push_back(std::move(text));
  // The index is that of the text just appended, so the append has to come first.
  Add(row, column, TCellKind::kText, 0, false, static_cast<std::uint32_t>(texts_.size() - 1));
}

void TWorksheetBuilder::AddBoolean(std::uint32_t row, std::uint32_t column, bool value) {
  Add(row, column, TCellKind::kBoolean, value ? 1 : 0, false, 0);
}

void TWorksheetBuilder::AddError(std::uint32_t row, std::uint32_t column, std::uint8_t code, std::string text) {
  texts_.push_back(std::move(text));
  // An error cell keeps its code in the number field and its wording in the text list.
  Add(row, column, TCellKind::kError, code, false, static_cast<std::uint32_t>(texts_.size() - 1));
}

void TWorksheetBuilder::AddMerge(std::uint32_t first_row, std::uint32_t first_column, std::uint32_t last_row,
                                 std::uint32_t last_column) {
  // Corners may come in either order. The sweep in DropMergedAwayCells needs first <= last, or an
  // area could be taken away before it was counted.
  if (first_row > last_row) std::swap(first_row, last_row);
  if (first_column > last_column) std::swap(first_column, last_column);
  merges_.push_back(TMerge{first_row, first_column, last_row, last_column});
}

namespace {

using TCellKey = std::pair<std::uint32_t, std::uint32_t>;

template <typename Cell>
TCellKey KeyOf(const Cell& cell) {
  return {cell.row, cell.column};
}

}  // namespace

// Only the cells and texts are moved out of the builder; its merged areas stay there until the
// body passes them on.
TWorksheet::TWorksheet(std::string name, TWorksheetBuilder&& cells, int max_rows, int max_columns)
    : name_(std::move(name)), max_rows_(max_rows), max_columns_(max_columns),
      cells_(std::move(cells.cells_)), texts_(std::move(cells.texts_)) {
  SortKeepingReadingOrder();
  std::vector<TStoredCell> unique;
  unique.reserve(cells_.size());
  for (const TStoredCell& cell : cells_) {
    // Sorting has made cells of one address neighbours, so comparing with the last kept one is
    // enough. If A1 is given as 5 and later as 7, the 7 replaces the 5.
    if (!unique.empty() && KeyOf(unique.back()) == KeyOf(cell)) {
      unique.back() = cell;
    } else {
      unique.push_back(cell);
    }
  }
  cells_ = std::move(unique);
  DropMergedAwayCells(cells.merges_);
  // Done after the merges, so hidden cells do not widen the sheet. It takes a full pass because
  // the cells are ordered by row first.
  for (const TStoredCell& cell : cells_) last_column_ = std::max(last_column_, static_cast<int>(cell.column));
}

void TWorksheet::SortKeepingReadingOrder() {
  // Compares addresses only, so repeated addresses still count as sorted; they are then in reading
  // order already.
  const auto by_key = [](const TStoredCell& a, const TStoredCell& b) { return KeyOf(a) < KeyOf(b); };
  // Writers store cells row by row, so most sheets are in order already.
  if (std::is_sorted(cells_.begin(), cells_.end(), by_key)) return;
  // Cells of one address stay in reading order, so the last one written is
  // the one kept; the reading position breaks ties.
  std::vector<std::uint32_t> order(cells_.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
    return std::pair(KeyOf(cells_[a]), a) < std::pair(KeyOf(cells_[b]), b);
  });
  std::vector<TStoredCell> sorted;
  sorted.reserve(cells_.size());
  for (const std::uint32_t index : order) sorted.push_back(cells_[index]);
  cells_ = std::move(sorted);
}

void TWorksheet::DropMergedAwayCells(const std::vector<TWorksheetBuilder::TMerge>& merges) {
  if (merges.empty() || cells_.empty()) return;
  // A file may list any number of merged areas, overlapping or repeated, so
  // walking each area's cells would cost areas times cells. One sweep down
  // the rows keeps, per column that holds a cell, the number of areas that
  // cover it in the current row.
  std::vector<std::uint32_t> columns;
  columns.reserve(cells_.size());
  for (const TStoredCell& cell : cells_) columns.push_back(cell.column);
  std::sort(columns.begin(), columns.end());
  // Columns become dense positions: cells in columns 2, 5 and 900 give positions 0, 1 and 2, so
  // the tree grows with the columns in use and not with the grid.
  columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
  // Counts per column position, as a Fenwick tree of differences: adding to
  // a range of columns and reading one column each take a logarithmic time.
  std::vector<int> tree(columns.size() + 1, 0);
  const auto add_at = [&tree](std::size_t position, int delta) {
    // i & (~i + 1) is the lowest set bit of i, for example 2 for 6. Tree slots count from 1, since
    // at 0 that bit is 0 and the loop would never advance.
    for (std::size_t i = position + 1; i < tree.size(); i += i & (~i + 1)) tree[i] += delta;
  };
  const auto add_area = [&](const TWorksheetBuilder::TMerge& merge, int delta) {
    const auto first = std::lower_bound(columns.begin(), columns.end(), merge.first_column);
    const auto last = std::upper_bound(columns.begin(), columns.end(), merge.last_column);
    // The area lies wholly between, left or right of the columns in use, so there is nothing to
    // count.
    if (first >= last) return;
    add_at(static_cast<std::size_t>(first - columns.begin()), delta);
    // Takes the count back just past the area. With columns 2, 5 and 900, an area over columns 3
    // to 10 adds 1 at position 1 and -1 at position 2, so only column 5 is covered. When the area
    // reaches the last column in use, this position is past the tree and add_at does nothing.
    add_at(static_cast<std::size_t>(last - columns.begin()), -delta);
  };
  const auto covering = [&](std::uint32_t column) {
    const std::size_t position =
        static_cast<std::size_t>(std::lower_bound(columns.begin(), columns.end(), column) - columns.begin());
    int sum = 0;
    // The sum of the differences up to this position is the number of areas now covering the
    // column.
    for (std::size_t i = position + 1; i > 0; i -= i & (~i + 1)) sum += tree[i];
    return sum;
  };

  std::vector<const TWorksheetBuilder::TMerge*> by_first;
  by_first.reserve(merges.size());
  for (const TWorksheetBuilder::TMerge& merge : merges) by_first.push_back(&merge);
  std::vector<const TWorksheetBuilder::TMerge*> by_last = by_first;
  std::sort(by_first.begin(), by_first.end(), [](const auto* a, const auto* b) { return a->first_row < b->first_row; });
  std::sort(by_last.begin(), by_last.end(), [](const auto* a, const auto* b) { return a->last_row < b->last_row; });
  // An area's top left cell keeps its value, unless another area covers it.
  std::vector<TCellKey> anchors;
  anchors.reserve(merges.size());
  for (const TWorksheetBuilder::TMerge& merge : merges) anchors.emplace_back(merge.first_row, merge.first_column);
  // Repeated corners are kept on purpose: an area listed twice covers its corner twice and must
  // also be found here twice.
  std::sort(anchors.begin(), anchors.end());

  std::size_t started = 0;
  std::size_t ended = 0;
  bool dropped = false;
  // Both positions only move forward, which is right only because the cells come in ascending
  // rows.
  for (TStoredCell& cell : cells_) {
    // Every area that ends above this row began above it too, so it was
    // counted before it is taken away.
    for (; started < by_first.size() && by_first[started]->first_row <= cell.row; ++started) add_area(*by_first[started], 1);
    // The comparison is strict, so an area still counts on its own last row.
    for (; ended < by_last.size() && by_last[ended]->last_row < cell.row; ++ended) add_area(*by_last[ended], -1);
    const int covered = covering(cell.column);
    if (covered == 0) continue;
    const auto own = std::equal_range(anchors.begin(), anchors.end(), KeyOf(cell));
    // A cell survives when every area over it starts at it. With A1:B2 merged, A1 has one cover
    // and one anchor and stays, while B2 has one cover and no anchor and goes.
    if (covered > own.second - own.first) {
      // Cells are only marked here and erased together after the loop, which keeps their order for
      // the binary search.
      cell.kind = TCellKind::kEmpty;
      dropped = true;
    }
  }
  if (!dropped) return;
  std::erase_if(cells_, [](const TStoredCell& cell) { return cell.kind == TCellKind::kEmpty; });
}

int TWorksheet::LastRow() const { return cells_.empty() ? 0 : static_cast<int>(cells_.back().row); }

TWorkbookCell TWorksheet::Cell(int row, int column) const {
  // Checked before the casts below, where a negative number would turn into a huge unsigned one.
  if (row < 1 || row > max_rows_ || column < 1 || column > max_columns_) {
    throw EWorkbookError(TWorkbookErrorKind::kBadAddress, "Ред " + std::to_string(row) + ", колона " + std::to_string(column) +
                         " е извън листа");
  }
  const TCellKey key{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column)};
  const auto it = std::lower_bound(cells_.begin(), cells_.end(), key,
                                   [](const TStoredCell& cell, const TCellKey& k) { return KeyOf(cell) < k; });
  TWorkbookCell cell;
  // lower_bound gives the first cell not before the key, which may be a later address. An address
  // without a stored cell is no error and returns the untouched default cell.
  if (it == cells_.end() || KeyOf(*it) != key) return cell;
  cell.kind = it->kind;
  cell.is_date = it->is_date;
  cell.number = it->number;
  if (it->kind == TCellKind::kText || it->kind == TCellKind::kError) cell.text = texts_[it->text];
  return cell;
}

TWorkbookCell TWorksheet::Cell(std::string_view address) const {
  int row = 0;
  int column = 0;
  // The limits are tested here as well, so that the message quotes the address as the caller wrote
  // it and not as row and column numbers.
  if (!ParseCellAddress(address, row, column) || row > max_rows_ || column > max_columns_) {
    throw EWorkbookError(TWorkbookErrorKind::kBadAddress, "'" + std::string(address) + "' не е валиден адрес на клетка");
  }
  return Cell(row, column);
}
