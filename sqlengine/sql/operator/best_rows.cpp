// The best rows of an ordered TOP; see best_rows.h.
#include "sqlengine/sql/operator/best_rows.h"

#include <algorithm>
#include <cmath>

#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/unaligned.h"
#include "sqlengine/storage/btree/btree_index.h"
#include "sqlengine/storage/table/index_manager.h"
#include "sqlengine/storage/table/table_data.h"

namespace {

// Two non-null values of a key column, ordered as the index orders them:
// the plain numbers here in their own type, the rest by the index's own
// comparison.
inline int CompareKeyValue(const TTesselBTreeKeyRef::TColumn& column, const std::uint8_t* a, const std::uint8_t* b,
                           std::int32_t size) {
  switch (column.DataType) {
    case TTesselDataType::bdtDouble:
    case TTesselDataType::bdtCurrency: {
      const double x = LoadUnaligned<double>(a);
      const double y = LoadUnaligned<double>(b);
      // Every not-a-number alike, after all numbers.
      if (std::isnan(x) || std::isnan(y)) return static_cast<int>(std::isnan(x)) - static_cast<int>(std::isnan(y));
      return CompareOrder(x, y);
    }
    case TTesselDataType::bdtInteger:
    case TTesselDataType::bdtDate:
    case TTesselDataType::bdtTime: return CompareOrder(LoadUnaligned<std::int32_t>(a), LoadUnaligned<std::int32_t>(b));
    case TTesselDataType::bdtLargeInt: return CompareOrder(LoadUnaligned<std::int64_t>(a), LoadUnaligned<std::int64_t>(b));
    case TTesselDataType::bdtSmallInt: return CompareOrder(LoadUnaligned<std::int16_t>(a), LoadUnaligned<std::int16_t>(b));
    default: return column.CompareValues(a, b, size, column.CaseInsensitive);
  }
}


}  // namespace

TTesselBestRows::TTesselBestRows(TTesselLocalCursor& cursor, std::int64_t keep)
    : key_ref_(
          dynamic_cast<TTesselBTreeIndex&>(cursor.TableData()->IndexManager()->GetIndex(cursor.IndexID())).KeyRef()),
      record_size_(static_cast<std::size_t>(cursor.RecordBufferSize())),
      keep_(static_cast<std::size_t>(keep)) {
  key_columns_.assign(static_cast<std::size_t>(cursor.FieldDefs().GetCount()), false);
  for (std::int32_t key = 0; key < key_ref_.GetColumnCount(); ++key) {
    const std::int32_t column = key_ref_.Column(key).FieldNo;
    if (column >= 0 && column < cursor.FieldDefs().GetCount()) key_columns_[static_cast<std::size_t>(column)] = true;
  }
  key_sources_.resize(static_cast<std::size_t>(key_ref_.GetColumnCount()));
  candidate_key_.resize(static_cast<std::size_t>(key_ref_.KeySize()));
}

bool TTesselBestRows::ReadKeyFrom(std::int32_t key, const TTesselCursor& cursor, std::int32_t field_no) {
  if (field_no < 0 || field_no >= cursor.FieldDefs().GetCount()) return false;
  const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(key);
  const TTesselFieldDef& field = cursor.FieldDefs().GetItem(field_no);
  // The same type and size: the bytes are those the result column would
  // hold, so the index's own comparison applies to them.
  if (field.DataType() != column.DataType || field.DataSize() != column.Width - 1) return false;
  std::int32_t compare_size = column.Width - 1;
  // A text is written to the result up to its terminator and cut before
  // the field's last character place; read in place it is cut there too.
  const TTesselDataType type = field.DataType();
  if (type == TTesselDataType::bdtChar || type == TTesselDataType::bdtVarchar) compare_size -= 1;
  if (IsWideStringDataType(type)) compare_size -= 2;
  key_sources_[static_cast<std::size_t>(key)] = TKeySource{&cursor, field_no, field.DataOffset(), compare_size};
  key_read_in_place_ = std::all_of(key_sources_.begin(), key_sources_.end(),
                                   [](const TKeySource& source) { return source.Cursor != nullptr; });
  return true;
}

bool TTesselBestRows::ImprovesInPlace() const {
  if (rows_.size() < keep_) return true;
  if (keep_ == 0) return false;
  const std::uint8_t* const last = KeyOf(0);
  for (std::int32_t key = 0; key < key_ref_.GetColumnCount(); ++key) {
    const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(key);
    const TKeySource& source = key_sources_[static_cast<std::size_t>(key)];
    const std::uint8_t* const record = source.Cursor->RecordBuffer();
    const std::uint8_t* const segment = last + column.KeyOffset;
    // As the index orders keys: a null first, two nulls alike.
    const bool null = (record[source.FieldNo / 8] >> (source.FieldNo % 8) & 1) != 0;
    int order;
    if (null || segment[0] != 0) {
      order = static_cast<int>(segment[0] != 0) - static_cast<int>(null);
    } else {
      order = CompareKeyValue(column, record + source.DataOffset, segment + 1, source.CompareSize);
    }
    if (order != 0) return column.Descending ? order > 0 : order < 0;
  }
  // A tie: the row kept came first and stays.
  return false;
}

bool TTesselBestRows::Improves(const std::uint8_t* record) {
  if (rows_.size() < keep_) return true;
  if (keep_ == 0) return false;
  key_ref_.MakeKey(record, candidate_key_.data());
  return key_ref_.Compare(candidate_key_.data(), KeyOf(0)) < 0;
}

bool TTesselBestRows::Before(std::size_t first, std::size_t second) const {
  const int order = key_ref_.Compare(KeyOf(first), KeyOf(second));
  // Rows of one key keep the order they came in: the earlier one first.
  return order != 0 ? order < 0 : first_seen_[first] < first_seen_[second];
}

void TTesselBestRows::Take(const std::uint8_t* record) {
  if (keep_ == 0) return;
  // Until the heap is full a row joins as its last leaf; then it replaces
  // the top, the last of the rows kept.
  const bool joins = rows_.size() < keep_;
  if (joins) {
    rows_.emplace_back(record_size_ + static_cast<std::size_t>(key_ref_.KeySize()));
    first_seen_.push_back(0);
  }
  const std::size_t row = joins ? rows_.size() - 1 : 0;
  std::uint8_t* const kept = rows_[row].data();
  std::copy(record, record + record_size_, kept);
  key_ref_.MakeKey(kept, kept + record_size_);
  first_seen_[row] = seen_++;
  if (joins) {
    SiftUp(row);
  } else {
    SiftDown(row);
  }
}

void TTesselBestRows::Swap(std::size_t first, std::size_t second) {
  rows_[first].swap(rows_[second]);
  std::swap(first_seen_[first], first_seen_[second]);
}

void TTesselBestRows::SiftUp(std::size_t row) {
  while (row > 0) {
    const std::size_t parent = (row - 1) / 2;
    if (!Before(parent, row)) return;
    Swap(parent, row);
    row = parent;
  }
}

void TTesselBestRows::SiftDown(std::size_t row) {
  for (;;) {
    std::size_t last = row;
    for (const std::size_t child : {2 * row + 1, 2 * row + 2}) {
      if (child < rows_.size() && Before(last, child)) last = child;
    }
    if (last == row) return;
    Swap(row, last);
    row = last;
  }
}

void TTesselBestRows::WriteWindow(TTesselLocalCursor& cursor, std::uint8_t* record, std::int64_t skip) {
  // The window is counted in the order, rows of one key in the order they
  // came; the table's order index then places each row it is given (rows of
  // one key as it finds room for them).
  std::vector<std::size_t> order(rows_.size());
  for (std::size_t row = 0; row < rows_.size(); ++row) order[row] = row;
  std::sort(order.begin(), order.end(), [&](std::size_t first, std::size_t second) { return Before(first, second); });
  for (std::size_t place = 0; place < order.size(); ++place) {
    if (static_cast<std::int64_t>(place) < skip) continue;
    const std::vector<std::uint8_t>& kept = rows_[order[place]];
    std::copy(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(record_size_), record);
    cursor.Insert();
    cursor.Post(true);
    if (cursor.LastResult() < 0) throw ETesselException::WithText(kResultRowRefused20960, cursor.LastError());
  }
}
