/*
 * Keeps a data set's rows in memory as flat byte records, each field being a null flag byte
 * followed by its value. InternalOpen works out the offsets that the field and record methods
 * depend on, so it must run first. GetRecord copies a row into a buffer along with the row's id as
 * bookmark; posting, deleting and numbering find the row again by that id, since positions shift
 * when rows come and go.
 */
#include "grid_memory_dataset.h"

#include <algorithm>
#include <cstring>

namespace {

int NativeSize(const TFieldDef& def) {
  switch (def.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      // One byte beyond the declared size, so a string of 10 takes 11. Types not listed here get 8
      // bytes, and anything longer would be cut when stored.
      return def.Size() + 1;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
      return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
      return 4;
    default:
      return 8;
  }
}

}  // namespace

TGridMemoryDataSet::~TGridMemoryDataSet() {
  // A destructor must not let an exception out, or the program terminates, so an error while
  // closing is dropped.
  try {
    Close();
  } catch (...) {
  }
}

// Values go to the fields by position, so there must be no more values than fields. Fields without
// a value keep the zeroed flag of a new record and read as null.
void TGridMemoryDataSet::AppendRecord(const std::vector<TVariant>& values) {
  Append();
  for (size_t i = 0; i < values.size(); ++i) Fields()[static_cast<int>(i)].SetValue(values[i]);
  Post();
}

void TGridMemoryDataSet::InternalOpen() {
  layout_.clear();
  record_size_ = 0;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    TLayout layout;
    layout.offset = record_size_;
    layout.size = NativeSize(FieldDefs()[i]);
    // An integer followed by a string of 10 gives offsets 0 and 5 and a record of 5 + 12 = 17
    // bytes.
    record_size_ += 1 + layout.size;
    layout_.push_back(layout);
  }
  // Rows outlive closing. Bytes added here are zero, so fields appended to the definitions read as
  // null, but existing bytes are not moved to a changed layout.
  for (TRow& row : rows_) row.data.resize(static_cast<size_t>(record_size_));
  SetBookmarkSize(sizeof(uint32_t));
  cursor_ = -1;
  open_ = true;
}

bool TGridMemoryDataSet::Visible(int index) { return index >= 0 && index < RowCount(); }

TGetResult TGridMemoryDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode) {
  ++get_record_calls;
  int count = RowCount();
  auto read = [&](int index) {
    cursor_ = index;
    const TRow& row = rows_[static_cast<size_t>(index)];
    std::memcpy(buffer, row.data.data(), static_cast<size_t>(record_size_));
    SetBookmarkData(buffer, reinterpret_cast<const std::byte*>(&row.id));
    SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
    return TGetResult::grOK;
  };
  switch (mode) {
    case TGetMode::gmNext:
      // At the end the cursor parks on count, and at the beginning on -1, so turning round reads
      // the last or the first row again.
      if (cursor_ + 1 < count) return read(std::max(cursor_ + 1, 0));
      cursor_ = count;
      return TGetResult::grEOF;
    case TGetMode::gmPrior:
      // The cursor may lie beyond the end after rows were removed: at 4 with 3 rows left, this
      // reads row 2.
      if (std::min(cursor_, count) - 1 >= 0) return read(std::min(cursor_, count) - 1);
      cursor_ = -1;
      return TGetResult::grBOF;
    case TGetMode::gmCurrent:
      if (Visible(cursor_)) return read(cursor_);
      return TGetResult::grError;
  }
  return TGetResult::grError;
}

bool TGridMemoryDataSet::GetFieldData(const TField& field, const std::byte* record, void* dest) {
  const TLayout& layout = layout_[static_cast<size_t>(field.FieldNo() - 1)];
  // Field numbers start at 1. A zero flag means null and leaves dest untouched; a null dest only
  // asks whether there is a value.
  if (record[layout.offset] == std::byte{0}) return false;
  if (dest != nullptr) {
    int size = std::min(field.DataSize(), layout.size);
    std::memcpy(dest, record + layout.offset + 1, static_cast<size_t>(size));
  }
  return true;
}

void TGridMemoryDataSet::SetFieldData(const TField& field, std::byte* record, const void* source) {
  const TLayout& layout = layout_[static_cast<size_t>(field.FieldNo() - 1)];
  // Cleared first, so a shorter or null value leaves no bytes of the old one behind.
  std::memset(record + layout.offset + 1, 0, static_cast<size_t>(layout.size));
  if (source == nullptr) {
    record[layout.offset] = std::byte{0};
    return;
  }
  record[layout.offset] = std::byte{1};
  int size = std::min(field.DataSize(), layout.size);
  std::memcpy(record + layout.offset + 1, source, static_cast<size_t>(size));
}

void TGridMemoryDataSet::InternalInitRecord(TRecordBuffer buffer) {
  std::memset(buffer, 0, static_cast<size_t>(record_size_));
}

void TGridMemoryDataSet::InternalGotoBookmark(const std::byte* bookmark) {
  uint32_t id;
  std::memcpy(&id, bookmark, sizeof id);
  int index = FindRow(id);
  // A bookmark whose row is gone puts the cursor past the last row.
  cursor_ = index >= 0 ? index : RowCount();
}

void TGridMemoryDataSet::InternalPost() {
  if (!fail_next_post_.empty()) {
    std::string message = std::move(fail_next_post_);
    // Cleared before the error is raised, so only this one post fails and a retry goes through.
    fail_next_post_.clear();
    DatabaseError(message, Name());
  }
  const std::byte* buffer = ActiveBuffer();
  int index;
  if (State() == TDataSetState::dsInsert) {
    TRow row;
    row.id = next_id_++;
    switch (GetBookmarkFlag(buffer)) {
      case TBookmarkFlag::bfEOF:
        index = RowCount();
        break;
      case TBookmarkFlag::bfBOF:
        index = 0;
        break;
      default:
        // The new row goes before the one whose id the buffer carries, or to the end if that row
        // no longer exists.
        index = FindRow(BufferRowId(buffer));
        if (index < 0) index = RowCount();
        break;
    }
    rows_.insert(rows_.begin() + index, std::move(row));
  } else {
    index = FindRow(BufferRowId(buffer));
    if (index < 0) DatabaseError(kMsgRecordNotFound, Name());
  }
  rows_[static_cast<size_t>(index)].data.assign(buffer, buffer + record_size_);
  cursor_ = index;
}

void TGridMemoryDataSet::InternalDelete() {
  int index = FindRow(BufferRowId(ActiveBuffer()));
  if (index < 0) DatabaseError(kMsgRecordNotFound, Name());
  rows_.erase(rows_.begin() + index);
  // The row after the deleted one has moved into its place; after deleting the last row the cursor
  // equals the row count.
  cursor_ = index;
}

int TGridMemoryDataSet::GetRecordCount() {
  CheckActive();
  return RowCount();
}

int TGridMemoryDataSet::GetRecNo() {
  if (State() == TDataSetState::dsInsert) return -1;
  const std::byte* buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) return -1;
  int index = FindRow(BufferRowId(buffer));
  return index < 0 ? -1 : index + 1;
}

void TGridMemoryDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  // A number out of range is ignored before any scroll event is raised.
  if (value < 1 || value > RowCount()) return;
  DoBeforeScroll();
  cursor_ = value - 1;
  Resync({TResyncModeItem::rmExact, TResyncModeItem::rmCenter});
  DoAfterScroll();
}

int TGridMemoryDataSet::FindRow(uint32_t id) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

uint32_t TGridMemoryDataSet::BufferRowId(const std::byte* buffer) const {
  std::byte data[sizeof(uint32_t)];
  GetBookmarkData(buffer, data);
  uint32_t id;
  std::memcpy(&id, data, sizeof id);
  return id;
}
