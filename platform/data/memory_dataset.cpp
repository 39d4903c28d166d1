// Rows in memory; see memory_dataset.h.
#include "platform/data/memory_dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/io/memory_stream.h"
#include "platform/text/native_date_time.h"

namespace {

// Bytes a native value takes in the record image, without the not-null byte before it. Strings get
// room for a terminator: size 10 takes 11 bytes as ftString and 22 as ftWideString. BLOB types
// take 0 because their values live in TRow::blobs. The widths must agree with the types RowValue
// loads.
int NativeSize(const TFieldDef& def) {
  switch (def.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      return def.Size() + 1;
    case TFieldType::ftWideString:
      return (def.Size() + 1) * 2;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
      return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
      return 4;
    case TFieldType::ftTimeStamp:
      return 16;
    case TFieldType::ftBytes:
      return def.Size();
    case TFieldType::ftVarBytes:
      return def.Size() + 2;
    default:
      return IsBlobFieldType(def.DataType()) ? 0 : 8;
  }
}

// Goes through memcpy because values in the image follow a one-byte flag and so are often not
// aligned for T.
template <typename T>
T Load(const std::byte* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

}  // namespace

// A BLOB value of the current record, read into memory; a stream that
// changed it hands the value back to the data set when destroyed.
class TMemoryBlobStream : public TMemoryStream {
 public:
  TMemoryBlobStream(TMemoryDataSet& dataset, TField& field, TBlobStreamMode mode,
                    const std::optional<std::string>& value)
      : dataset_(dataset), field_(field), mode_(mode) {
    if (mode == TBlobStreamMode::bmWrite) {
      modified_ = true;  // opening for writing empties the value
      return;
    }
    if (value) {
      // Calls the base Write so that loading the old value does not count as a change; the seek
      // then lets the caller read from the start.
      TMemoryStream::Write(value->data(), static_cast<int64_t>(value->size()));
      Seek(0, TSeekOrigin::soBeginning);
    }
  }

  ~TMemoryBlobStream() override {
    // A changed value reaches the data set only here, so the stream must be destroyed before the
    // record is posted and before the data set itself goes.
    if (mode_ == TBlobStreamMode::bmRead || !modified_) return;
    try {
      std::optional<std::string> value;
      // An empty value is kept as null: opening with bmWrite and writing nothing clears the field.
      if (Size() > 0) value = std::string(Memory(), static_cast<size_t>(Size()));
      dataset_.pending_blobs_[field_.FieldNo()] = value;
      std::byte* record = dataset_.ActiveBuffer();
      if (record != nullptr) {
        // The not-null byte of the edited record must follow the pending value, since GetFieldData
        // tells null from that byte alone.
        record[dataset_.layout_[static_cast<size_t>(field_.FieldNo() - 1)].offset] =
            value ? std::byte{1} : std::byte{0};
      }
      dataset_.DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field_));
    } catch (...) {
      // A destructor must not throw; a failing change handler loses only
      // its own notification.
    }
  }

  int64_t Write(const void* buffer, int64_t count) override {
    if (mode_ == TBlobStreamMode::bmRead) return 0;
    int64_t written = TMemoryStream::Write(buffer, count);
    if (written > 0) modified_ = true;
    return written;
  }

  void SetSize(int64_t size) override {
    TMemoryStream::SetSize(size);
    if (mode_ != TBlobStreamMode::bmRead) modified_ = true;
  }

 private:
  TMemoryDataSet& dataset_;
  TField& field_;
  TBlobStreamMode mode_;
  bool modified_ = false;
};

TMemoryDataSet::~TMemoryDataSet() {
  try {
    Close();
  } catch (...) {
    // Closing runs the caller's handlers; nothing can be reported here.
  }
}

void TMemoryDataSet::EmptyTable() {
  if (Active()) CheckBrowseMode();
  rows_.clear();
  cursor_ = -1;
  if (Active()) First();
}

void TMemoryDataSet::AppendRecord(const std::vector<TVariant>& values) {
  Append();
  for (size_t i = 0; i < values.size(); ++i) Fields()[static_cast<int>(i)].SetValue(values[i]);
  Post();
}

// Lays the fields out one after another in definition order and adds up the record size. An
// ftInteger followed by an ftString of size 10 gives offsets 0 and 5, sizes 4 and 11, and a record
// of 17 bytes.
void TMemoryDataSet::InternalOpen() {
  layout_.clear();
  record_size_ = 0;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    TLayout layout;
    layout.offset = record_size_;
    layout.size = NativeSize(FieldDefs()[i]);
    record_size_ += 1 + layout.size;
    layout_.push_back(layout);
  }
  // Rows kept since an earlier opening are brought to the new size; added bytes are zero, so
  // fields defined after the old ones read as null.
  for (TRow& row : rows_) row.data.resize(static_cast<size_t>(record_size_));
  SetBookmarkSize(sizeof(uint32_t));
  cursor_ = -1;
  open_ = true;
}

void TMemoryDataSet::InternalClose() {
  open_ = false;
  pending_blobs_.clear();
}

// Looks for a visible row in the asked direction and copies it out with its id as bookmark.
// Running off an end parks cursor_ just outside the rows: with 3 rows gmNext leaves it at 3, and a
// following gmPrior begins at row 2. gmCurrent does not search, so a hidden row or a cursor
// outside the rows gives grError.
TGetResult TMemoryDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode) {
  int count = static_cast<int>(rows_.size());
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
      for (int i = std::max(cursor_ + 1, 0); i < count; ++i) {
        if (RowVisible(i)) return read(i);
      }
      cursor_ = count;
      return TGetResult::grEOF;
    case TGetMode::gmPrior:
      for (int i = std::min(cursor_, count) - 1; i >= 0; --i) {
        if (RowVisible(i)) return read(i);
      }
      cursor_ = -1;
      return TGetResult::grBOF;
    case TGetMode::gmCurrent:
      if (cursor_ >= 0 && cursor_ < count && RowVisible(cursor_)) {
        return read(cursor_);
      }
      return TGetResult::grError;
  }
  return TGetResult::grError;
}

bool TMemoryDataSet::GetFieldData(const TField& field, const std::byte* record, void* dest) {
  const TLayout& layout = layout_[static_cast<size_t>(field.FieldNo() - 1)];
  if (record[layout.offset] == std::byte{0}) return false;
  if (dest != nullptr && layout.size > 0) {
    int size = std::min(field.DataSize(), layout.size);
    std::memcpy(dest, record + layout.offset + 1, static_cast<size_t>(size));
  }
  return true;
}

void TMemoryDataSet::SetFieldData(const TField& field, std::byte* record, const void* source) {
  const TLayout& layout = layout_[static_cast<size_t>(field.FieldNo() - 1)];
  // Clears the whole slot first, so a shorter value leaves no bytes of the old one behind.
  std::memset(record + layout.offset + 1, 0, static_cast<size_t>(layout.size));
  // A nullopt entry, unlike a missing one, makes InternalPost erase the stored value.
  if (field.IsBlob()) pending_blobs_[field.FieldNo()] = std::nullopt;
  if (source == nullptr) {
    record[layout.offset] = std::byte{0};
    return;
  }
  record[layout.offset] = std::byte{1};
  int size = std::min(field.DataSize(), layout.size);
  std::memcpy(record + layout.offset + 1, source, static_cast<size_t>(size));
}

// Zeroed not-null bytes make every field null. BLOB values pending from another record must go
// too, or they would be posted with this one.
void TMemoryDataSet::InternalInitRecord(TRecordBuffer buffer) {
  std::memset(buffer, 0, static_cast<size_t>(record_size_));
  pending_blobs_.clear();
}

void TMemoryDataSet::InternalGotoBookmark(const std::byte* bookmark) {
  int index = FindRow(Load<uint32_t>(bookmark));
  // An id whose row has been deleted puts the cursor after the last row.
  cursor_ = index >= 0 ? index : static_cast<int>(rows_.size());
}

void TMemoryDataSet::InternalEdit() { pending_blobs_.clear(); }

// Stores the active buffer as a row, then merges the BLOB values written since the edit or insert
// began; fields without a pending entry keep what the row has. A new row goes last for bfEOF,
// first for bfBOF, and otherwise before the row whose id the buffer carries: inserting at index 2
// moves the old row there to 3.
void TMemoryDataSet::InternalPost() {
  const std::byte* buffer = ActiveBuffer();
  int index;
  if (State() == TDataSetState::dsInsert) {
    TRow row;
    // Ids rise with each insert and EmptyTable does not reset them, so until the counter wraps an
    // old bookmark cannot come to name a new row.
    row.id = next_id_++;
    switch (GetBookmarkFlag(buffer)) {
      case TBookmarkFlag::bfEOF:
        index = static_cast<int>(rows_.size());
        break;
      case TBookmarkFlag::bfBOF:
        index = 0;
        break;
      default:
        index = FindRow(BufferRowId(buffer));
        if (index < 0) index = static_cast<int>(rows_.size());
        break;
    }
    rows_.insert(rows_.begin() + index, std::move(row));
  } else {
    index = FindRow(BufferRowId(buffer));
    if (index < 0) DatabaseError(kMsgRecordNotFound, Name());
  }
  TRow& row = rows_[static_cast<size_t>(index)];
  row.data.assign(buffer, buffer + record_size_);
  for (const auto& [field_no, value] : pending_blobs_) {
    if (value) {
      row.blobs[field_no] = *value;
    } else {
      row.blobs.erase(field_no);
    }
  }
  pending_blobs_.clear();
  cursor_ = index;
}

void TMemoryDataSet::InternalCancel() { pending_blobs_.clear(); }

void TMemoryDataSet::InternalDelete() {
  int index = FindRow(BufferRowId(ActiveBuffer()));
  if (index < 0) DatabaseError(kMsgRecordNotFound, Name());
  rows_.erase(rows_.begin() + index);
  // The row after the deleted one has moved into this index; after deleting the last row it equals
  // the row count, which is past the end.
  cursor_ = index;
}

int TMemoryDataSet::GetRecordCount() {
  CheckActive();
  int count = 0;
  for (int row_idx = 0; row_idx < RowCount(); ++row_idx) {
    if (RowVisible(row_idx)) ++count;
  }
  return count;
}

// Counts visible rows up to the one whose id the buffer carries. With rows 0 and 2 visible and row
// 1 hidden, row 2 has number 2.
int TMemoryDataSet::GetRecNo() {
  if (State() == TDataSetState::dsInsert) return -1;
  const std::byte* buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) return -1;
  uint32_t id = BufferRowId(buffer);
  int number = 0;
  for (int row_idx = 0; row_idx < RowCount(); ++row_idx) {
    if (!RowVisible(row_idx)) continue;
    ++number;
    if (rows_[static_cast<size_t>(row_idx)].id == id) return number;
  }
  return -1;
}

void TMemoryDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  int number = 0;
  for (int row_idx = 0; row_idx < RowCount(); ++row_idx) {
    // The short circuit skips hidden rows before number is raised. A value below 1 or above the
    // visible count matches nothing, so the data set stays on its record.
    if (!RowVisible(row_idx) || ++number != value) continue;
    DoBeforeScroll();
    cursor_ = row_idx;
    Resync({TResyncModeItem::rmExact, TResyncModeItem::rmCenter});
    DoAfterScroll();
    return;
  }
}

std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  if (!field.IsBlob() || field.FieldNo() <= 0) return TDataSet::CreateBlobStream(field, mode);
  if (mode != TBlobStreamMode::bmRead && State() != TDataSetState::dsEdit &&
      State() != TDataSetState::dsInsert) {
    DatabaseError(TDatabaseErrorKind::kNotEditing, {}, Name());
  }
  return std::make_unique<TMemoryBlobStream>(*this, field, mode, BlobValue(field));
}

std::optional<std::string> TMemoryDataSet::BlobValue(const TField& field) {
  bool editing = State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert;
  if (editing) {
    auto pending = pending_blobs_.find(field.FieldNo());
    if (pending != pending_blobs_.end()) return pending->second;
    // The buffer of a new record may carry the id of a neighbouring row, whose BLOB must not show
    // through.
    if (State() == TDataSetState::dsInsert) return std::nullopt;
  }
  const std::byte* buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) return std::nullopt;
  int index = FindRow(BufferRowId(buffer));
  if (index < 0) return std::nullopt;
  const auto& blobs = rows_[static_cast<size_t>(index)].blobs;
  auto value = blobs.find(field.FieldNo());
  if (value == blobs.end()) return std::nullopt;
  return value->second;
}

TVariant TMemoryDataSet::RowValue(int row_index, int def_index) const {
  const TLayout& layout = layout_[static_cast<size_t>(def_index)];
  const std::byte* data = rows_[static_cast<size_t>(row_index)].data.data() + layout.offset;
  if (data[0] == std::byte{0}) return TVariant::Null();
  ++data;
  switch (FieldDefs()[def_index].DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: {
      const char* text = reinterpret_cast<const char*>(data);
      return TVariant(std::string(text, strnlen(text, static_cast<size_t>(layout.size))));
    }
    case TFieldType::ftSmallint: return TVariant(static_cast<int32_t>(Load<int16_t>(data)));
    case TFieldType::ftWord: return TVariant(static_cast<int32_t>(Load<uint16_t>(data)));
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      return TVariant(Load<int32_t>(data));
    case TFieldType::ftLargeint: return TVariant(Load<int64_t>(data));
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return TVariant(Load<double>(data));
    case TFieldType::ftBCD: return TVariant(TCurrency::FromRaw(Load<int64_t>(data)));
    case TFieldType::ftBoolean: return TVariant(Load<int16_t>(data) != 0);
    case TFieldType::ftDate: return TVariant::FromDateTime(NativeDateToDateTime(Load<int32_t>(data)));
    default: return TVariant::Null();
  }
}

// A linear walk: bookmark jumps, posted edits, deletions and reads of stored BLOBs each cost time
// in proportion to the row count.
int TMemoryDataSet::FindRow(uint32_t id) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

uint32_t TMemoryDataSet::BufferRowId(const std::byte* buffer) const {
  std::byte data[sizeof(uint32_t)];
  GetBookmarkData(buffer, data);
  return Load<uint32_t>(data);
}
