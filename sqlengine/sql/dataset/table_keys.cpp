// TTesselTable: key search, ranges and the master link, all through key
// buffers. A key buffer is a record image (DataSize bytes; an untouched
// field is null) and six bytes of the data set's:
//   OFFSET        SIZE  CONTENT
//   DataSize      1     modified: a field was written since it was cleared
//   DataSize + 1  1     exclusive bound (ranges)
//   DataSize + 2  4     key fields in use, 32-bit signed; 0 all of the index
// Buffer roles: 0 the GotoKey key, 1 and 2 the range start and end being
// set, 3 and 4 the range in force (copies of 1 and 2 when last applied),
// 5 unused.
#include <cstring>

#include "platform/data/db_error.h"
#include "platform/io/scope_guard.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/dataset/table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

constexpr std::int32_t kModifiedOffset = 0;
constexpr std::int32_t kExclusiveOffset = 1;
constexpr std::int32_t kFieldCountOffset = 2;
constexpr std::uint8_t kSearchExactKey = 1;

// Reads the count by memcpy because it starts at DataSize + 2, which need not be aligned for a
// 32-bit read: a DataSize of 21 puts it at byte 23. A zero comes back as it is; callers turn it
// into IndexFieldCount.
std::int32_t KeyFieldCount(const std::uint8_t* buffer, std::int32_t data_size) {
  std::int32_t count;
  std::memcpy(&count, buffer + data_size + kFieldCountOffset, sizeof count);
  return count;
}

}  // namespace

// The target buffer is set before the state changes, so field writes made in dsSetKey already have
// their destination. With clear false the buffer keeps its earlier values, and Modified is loaded
// from its own flag byte, so an edit taken up again still counts as modified. PostKeyBuffer stores
// the flag back.
void TTesselTable::PrepareKeyBuffer(int kind, bool clear) {
  if (Cursor() == nullptr) throw ETesselException(kNilPointer10286);
  CheckBrowseMode();
  std::uint8_t* buffer = KeyBuffer(kind);
  SetSetKeyBuffer(buffer);
  if (clear) InitKeyBuffer(buffer);
  SetState(TDataSetState::dsSetKey);
  SetModified(buffer[Cursor()->DataSize() + kModifiedOffset] != 0);
  DataEvent(TDataEvent::deDataSetChange);
}

void TTesselTable::PostKeyBuffer() {
  if (Cursor() == nullptr) throw ETesselException(kNilPointer10288);
  DataEvent(TDataEvent::deCheckBrowseMode);
  // DataSize is the start of the trailing bytes, so the flag survives in the buffer itself after
  // the data set returns to browsing.
  SetKeyBufferPtr()[Cursor()->DataSize() + kModifiedOffset] = Modified() ? 1 : 0;
  SetState(TDataSetState::dsBrowse);
  DataEvent(TDataEvent::deDataSetChange);
}

// In dsSetKey a post ends the key edit and writes no row. UpdateRecord has to come first, because
// PostKeyBuffer leaves the state in which field writes go to the key buffer.
void TTesselTable::Post() {
  if (State() != TDataSetState::dsSetKey) {
    TTesselDataSet::Post();
    return;
  }
  UpdateRecord();
  PostKeyBuffer();
}

void TTesselTable::SetKey() { PrepareKeyBuffer(kLookupKey, true); }
void TTesselTable::SetRangeStart() { PrepareKeyBuffer(kRangeStartEdit, true); }
void TTesselTable::SetRangeEnd() { PrepareKeyBuffer(kRangeEndEdit, true); }

// Searches with the key SetKey prepared. A search that finds nothing returns before Resync and
// DoAfterScroll, although DoBeforeScroll has already run.
bool TTesselTable::GotoKey() {
  TTesselCursor* cursor = Cursor();
  if (cursor == nullptr) throw ETesselException(kNilPointer10290);
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  std::uint8_t* key = KeyBuffer(kLookupKey);
  const std::int32_t count = KeyFieldCount(key, cursor->DataSize());
  cursor->SetKeyBuffer(key);
  // With an index of three fields, a stored count of 2 searches on the first two and a stored 0
  // searches on all three.
  cursor->SetKeyFieldCount(count != 0 ? count : IndexFieldCount());
  if (!cursor->GotoKey(kSearchExactKey)) return false;
  Resync({TResyncModeItem::rmExact, TResyncModeItem::rmCenter});
  DoAfterScroll();
  return true;
}

// Makes the edited range the one in force and tells whether anything changed. It does not move to
// a row or refresh the records; ApplyRange does that on a true result.
bool TTesselTable::SetCursorRange() {
  TTesselCursor* cursor = Cursor();
  if (cursor == nullptr) throw ETesselException(kNilPointer10296);
  const auto size = static_cast<std::size_t>(cursor->KeyBufferSize());
  const std::int32_t data_size = cursor->DataSize();
  std::uint8_t* start_edit = KeyBuffer(kRangeStartEdit);
  std::uint8_t* end_edit = KeyBuffer(kRangeEndEdit);
  std::uint8_t* start = KeyBuffer(kRangeStart);
  std::uint8_t* end = KeyBuffer(kRangeEnd);
  // The comparison takes in the trailing bytes too, so the same values with a different exclusive
  // flag or field count make a new range. Both ends must match for the call to be skipped.
  if (std::memcmp(start_edit, start, size) == 0 && std::memcmp(end_edit, end, size) == 0) return false;
  std::memcpy(start, start_edit, size);
  std::memcpy(end, end_edit, size);
  const std::int32_t start_count = KeyFieldCount(start, data_size);
  const std::int32_t end_count = KeyFieldCount(end, data_size);
  // The cursor keeps the buffers of the range in force, which only change
  // when a range is applied again.
  cursor->SetRange(start, end, end[data_size + kExclusiveOffset] != 0, start[data_size + kExclusiveOffset] != 0,
                   end_count != 0 ? end_count : IndexFieldCount(), start_count != 0 ? start_count : IndexFieldCount());
  return true;
}

// Moves to the first row only when the range really changed; applying the same range twice keeps
// the current position.
void TTesselTable::ApplyRange() {
  CheckBrowseMode();
  if (SetCursorRange()) First();
}

void TTesselTable::CancelRange() {
  CheckBrowseMode();
  // The cursor is brought to the active record before the range goes, so that Resync works from
  // that record and not from wherever the cursor last stood.
  UpdateCursorPos();
  if (ResetRange()) Resync({});
}

// Position counts from 0 within the index. The field lookup goes by field number, so an indexed
// column without a field object ends in the error below.
TField& TTesselTable::GetIndexField(int position) {
  if (position < 0 || position >= IndexFieldCount()) DatabaseError(kMsgFieldIndexError, Name());
  const int field_no = IndexFieldNo(position);
  TField* field = Fields().FieldByNumber(field_no);
  if (field == nullptr) {
    // Field numbers start at 1 and the definitions at 0: field number 3 reads FieldDefs()[2]. A
    // number outside the definitions gives an empty name in the message instead of a read out of
    // range.
    const std::string name = field_no >= 1 && field_no <= FieldDefs().Count() ? FieldDefs()[field_no - 1].Name()
                                                                                : std::string();
    DatabaseError(FormatMessage(tessel_error::kMsgCannotAccessIndexField, {name}), Name());
  }
  return *field;
}

void TTesselTable::SetIndexField(int position, const TField& field) { GetIndexField(position).Assign(field); }

// Builds a range with equal ends from the master's current values, so only rows whose leading
// index fields match them fall inside. It fills just the edit buffers; SetCursorRange puts them in
// force. Master field i goes to index field i, so the list may not be longer than the index.
void TTesselTable::SetLinkRanges(const std::vector<TField*>& master_fields) {
  TTesselCursor* cursor = Cursor();
  if (cursor == nullptr) throw ETesselException(kNilPointer10299);
  const std::int32_t data_size = cursor->DataSize();
  std::uint8_t* start = KeyBuffer(kRangeStartEdit);
  std::uint8_t* saved_key_buffer = SetKeyBufferPtr();
  TDataSetState saved_state = SetTempState(TDataSetState::dsSetKey);
  SetSetKeyBuffer(start);
  {
    // Restores the previous key buffer and state on an exception as well; a value that cannot be
    // assigned would otherwise leave the data set in dsSetKey.
    TScopeGuard restore([&] {
      SetSetKeyBuffer(saved_key_buffer);
      RestoreState(saved_state);
    });
    InitKeyBuffer(start);
    // Set by hand, since PostKeyBuffer, which normally stores this flag, is not part of this path.
    start[data_size + kModifiedOffset] = 1;
    for (std::size_t i = 0; i < master_fields.size(); ++i) {
      const TField& master = *master_fields[i];
      TField& index_field = GetIndexField(static_cast<int>(i));
      if (master.DataType() == TFieldType::ftLargeint) {
        if (master.IsNull()) {
          index_field.Clear();
        } else {
          index_field.SetAsLargeInt(master.AsLargeInt());
        }
      } else {
        index_field.Assign(master);
      }
    }
    // Two master fields over a three-field index store 2, which leaves the third index field out
    // of the range.
    const auto count = static_cast<std::int32_t>(master_fields.size());
    std::memcpy(start + data_size + kFieldCountOffset, &count, sizeof count);
  }
  // Copied last, when values, flags and count are complete, so both ends are identical.
  std::memcpy(KeyBuffer(kRangeEndEdit), start, static_cast<std::size_t>(cursor->KeyBufferSize()));
}

// Sets the range on the cursor without leaving an edit or moving to a row, unlike MasterChanged,
// which does both through CheckBrowseMode and ApplyRange.
void TTesselTable::ApplyMasterRange() {
  if (!master_link_->Active() || master_link_->Fields().empty()) return;
  SetLinkRanges(master_link_->Fields());
  SetCursorRange();
}

void TTesselTable::MasterChanged() {
  CheckBrowseMode();
  SetLinkRanges(master_link_->Fields());
  ApplyRange();
}

void TTesselTable::MasterDisabled() { CancelRange(); }

void TTesselTable::SetMasterSource(TDataSource* source) {
  if (source != nullptr && IsLinkedTo(source)) DatabaseError(kMsgCircularDataLink, Name());
  master_link_->SetDataSource(source);
}

// The link fields are filled before the inherited step, so that step already sees the master's
// values and may replace them.
void TTesselTable::DoOnNewRecord() {
  if (master_link_->Active() && !master_link_->Fields().empty()) {
    const std::vector<TField*>& fields = master_link_->Fields();
    for (std::size_t i = 0; i < fields.size(); ++i) SetIndexField(static_cast<int>(i), *fields[i]);
  }
  TTesselDataSet::DoOnNewRecord();
}
