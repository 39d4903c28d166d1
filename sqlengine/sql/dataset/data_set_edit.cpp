// TTesselDataSet: inserting, editing, posting, cancelling and deleting rows,
// the bulk changes of the SQL layer and the database component's record
// events around every change.
//
// The value arrays (OldValues, NewValues) are filled only when the held
// database component has a handler that receives them, and are null again
// after the operation, whatever happened.
#include <cstring>

#include "platform/data/db_error.h"
#include "platform/io/scope_guard.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/common/last_result.h"
#include "sqlengine/sql/dataset/data_set.h"
#include "sqlengine/storage/base/exception.h"

namespace {

// Runs `clear` when the scope ends, also on an exception.
template <typename TClear>
class TClearOnExit {
 public:
  // The callable is kept by value. The lambdas passed in this file capture by reference, so the
  // guard has to be declared after the locals they use; it is then destroyed first.
  explicit TClearOnExit(TClear clear) : clear_(std::move(clear)) {}
  // A copy would run the clearing a second time, at the end of its own scope.
  TClearOnExit(const TClearOnExit&) = delete;
  TClearOnExit& operator=(const TClearOnExit&) = delete;
  // A destructor is noexcept by default, so an exception leaving clear_ would end the program;
  // what is passed in has to be unable to throw.
  ~TClearOnExit() { clear_(); }

 private:
  TClear clear_;
};

}  // namespace

// ---- Record events -----------------------------------------------------------------------------

bool TTesselDataSet::HasBeforeInsertRecord() const { return Database() != nullptr && Database()->BeforeInsertRecord; }
// True implies that a database component is held. The Do... methods below dereference Database()
// without a test of their own, so callers ask the matching Has... method first.
bool TTesselDataSet::HasAfterInsertRecord() const { return Database() != nullptr && Database()->AfterInsertRecord; }
bool TTesselDataSet::HasBeforeUpdateRecord() const { return Database() != nullptr && Database()->BeforeUpdateRecord; }
bool TTesselDataSet::HasAfterUpdateRecord() const { return Database() != nullptr && Database()->AfterUpdateRecord; }
bool TTesselDataSet::HasBeforeDeleteRecord() const { return Database() != nullptr && Database()->BeforeDeleteRecord; }
bool TTesselDataSet::HasAfterDeleteRecord() const { return Database() != nullptr && Database()->AfterDeleteRecord; }
bool TTesselDataSet::HasBeforeExecuteSQL() const { return Database() != nullptr && Database()->BeforeExecuteSQL; }
bool TTesselDataSet::HasAfterExecuteSQL() const { return Database() != nullptr && Database()->AfterExecuteSQL; }

std::string TTesselDataSet::EventTableName() const {
  return cursor_ != nullptr ? cursor_->TableName() : std::string(tessel_error::kMsgUnknownTable);
}

// The abort flag starts as false, so a handler that leaves it alone lets the insert go on. The
// result is inverted: true means proceed, false means the handler refused.
bool TTesselDataSet::DoBeforeInsertRecord() {
  bool abort = false;
  Database()->DoBeforeInsertRecord(event_sender_, EventTableName(), new_values_, abort);
  return !abort;
}

void TTesselDataSet::DoAfterInsertRecord() {
  Database()->DoAfterInsertRecord(event_sender_, EventTableName(), new_values_);
}

// Needs both arrays: InternalEdit filled the old values when the edit began, InternalPost fills
// the new ones just before this call.
bool TTesselDataSet::DoBeforeUpdateRecord() {
  bool abort = false;
  Database()->DoBeforeUpdateRecord(event_sender_, EventTableName(), old_values_, new_values_, abort);
  return !abort;
}

void TTesselDataSet::DoAfterUpdateRecord() {
  Database()->DoAfterUpdateRecord(event_sender_, EventTableName(), old_values_, new_values_);
}

// A delete has no new values, so only the old array goes out; InternalDelete loads it first.
bool TTesselDataSet::DoBeforeDeleteRecord() {
  bool abort = false;
  Database()->DoBeforeDeleteRecord(event_sender_, EventTableName(), old_values_, abort);
  return !abort;
}

void TTesselDataSet::DoAfterDeleteRecord() {
  Database()->DoAfterDeleteRecord(event_sender_, EventTableName(), old_values_);
}

// ---- Value arrays ----------------------------------------------------------------------------------

void TTesselDataSet::CreateFieldValues() {
  // Emptying first makes resize build fresh elements instead of keeping values from an earlier
  // use. Element i stands for projected field i, the numbering LoadFieldValues reads with.
  FreeFieldValues();
  const auto count = static_cast<std::size_t>(adv_field_defs_.Count());
  old_values_.resize(count);
  new_values_.resize(count);
}

void TTesselDataSet::FreeFieldValues() {
  old_values_.clear();
  new_values_.clear();
}

void TTesselDataSet::LoadFieldValues(TTesselArrayOfTTesselVariant& values) {
  // Reset before reading, so that a field written later, for instance by a Before handler, sets
  // the flag again and tells the posting code that the array is out of date.
  values_modified_ = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The last argument selects the projected field list, not the cursor's full one, so the index
    // matches the position in the array.
    GetFieldValue(values[i], static_cast<std::int32_t>(i), true, false);
  }
}

void TTesselDataSet::ClearFieldValues(TTesselArrayOfTTesselVariant& values) {
  // Nulls the elements but keeps the array's length. LoadFieldValues loops over that length, so an
  // emptied array would stay empty at the next change.
  for (TTesselVariant& value : values) value.Clear(TTesselDataType::bdtNone);
}

void TTesselDataSet::RaiseLastError(std::string_view fallback) const {
  const std::string& text = cursor_->LastError();
  DatabaseError(text.empty() ? fallback : std::string_view(text));
}

// ---- Insert, edit, cancel ----------------------------------------------------------------------------

void TTesselDataSet::InternalInsert() {
  // Returns without an error; for a read-only data set the refusal comes from InternalPost or
  // InternalAddRecord.
  if (read_only_) return;
  if (cursor_ != nullptr) cursor_->Insert();
}

void TTesselDataSet::InternalEdit() {
  if (read_only_) return;
  TTesselCursor& cursor = CheckedCursor(kNilPointer10065);
  TRecordBuffer active = ActiveBuffer();
  if (active == nullptr) throw ETesselException(kNilPointer10067);
  // The cursor works on whichever buffer it was last given, so it must be pointed at the active
  // record before Edit.
  cursor.SetRecordBuffer(CursorBuffer(active));
  try {
    cursor.Edit();
  } catch (const std::exception& error) {
    DatabaseError(std::string(tessel_error::kMsgErrorEditing) + error.what());
  }
  if (cursor.LastResult() == 0) {
    const auto size = static_cast<std::size_t>(cursor.RecordSize());
    // The copy is taken once the cursor has accepted the edit and before fields are changed.
    // InternalPost hands it to the cursor as the old record. It covers the cursor's record image
    // only, not the framework's areas behind it.
    edit_buffer_ = std::make_unique<std::uint8_t[]>(size);
    std::memcpy(edit_buffer_.get(), active, size);
    // Loaded when either handler exists, since both receive the old values, and loaded now because
    // the active buffer will hold the edited values by the time of the post.
    if (HasBeforeUpdateRecord() || HasAfterUpdateRecord()) LoadFieldValues(old_values_);
  } else if (cursor.LastResult() == kResultEditOnResult) {
    DatabaseError(tessel_error::kMsgUpdateTemporaryMode);
  }
}

void TTesselDataSet::InternalCancel() {
  if (State() == TDataSetState::dsEdit && (HasBeforeUpdateRecord() || HasAfterUpdateRecord())) {
    ClearFieldValues(old_values_);
  }
  TTesselCursor& cursor = CheckedCursor(kNilPointer10066);
  const bool inserting = State() == TDataSetState::dsInsert;
  edit_buffer_.reset();
  TRecordBuffer active = ActiveBuffer();
  // Without an active record the cursor is given null, so it does not keep the address of an
  // earlier buffer.
  cursor.SetRecordBuffer(active != nullptr ? CursorBuffer(active) : nullptr);
  cursor.Cancel(inserting);
}

// ---- Post ------------------------------------------------------------------------------------------------

void TTesselDataSet::InternalPost() {
  if (!Active()) throw ETesselException(kNotOpened10029);
  const bool inserting = State() == TDataSetState::dsInsert;
  if (!inserting && State() != TDataSetState::dsEdit) throw ETesselException(kNotEditing10030);
  if (read_only_) throw ETesselException(kReadOnly10032);
  TTesselCursor& cursor = CheckedCursor(kNilPointer10048);
  cursor.SetRecordBuffer(CursorBuffer(ActiveBuffer()));
  // The cursor only borrows this pointer; edit_buffer_ keeps ownership. It is taken back after
  // Post, whether Post returns or throws, and before the buffer is freed below.
  if (!inserting) cursor.SetOldRecordBuffer(edit_buffer_.get());

  const bool insert_handlers = HasBeforeInsertRecord() || HasAfterInsertRecord();
  const bool update_handlers = HasBeforeUpdateRecord() || HasAfterUpdateRecord();
  TClearOnExit clear([&]() {
    if (inserting && insert_handlers) ClearFieldValues(new_values_);
    if (!inserting && update_handlers) {
      ClearFieldValues(old_values_);
      ClearFieldValues(new_values_);
    }
  });
  // Has to precede the Before handlers, which receive this array. It is also loaded when only an
  // After handler is set, since that one is given the same array.
  if ((inserting && insert_handlers) || (!inserting && update_handlers)) LoadFieldValues(new_values_);
  if (inserting && HasBeforeInsertRecord() && !DoBeforeInsertRecord()) {
    DatabaseError(tessel_error::kMsgInsertBlockedByEvent, Name());
  }
  if (!inserting && HasBeforeUpdateRecord() && !DoBeforeUpdateRecord()) {
    DatabaseError(tessel_error::kMsgUpdateBlockedByEvent, Name());
  }
  try {
    // Failure arrives in two ways: an exception, rewrapped below as a database error, or a
    // non-zero LastResult, checked after the old buffer is taken back.
    cursor.Post(inserting);
  } catch (const std::exception& error) {
    cursor.SetOldRecordBuffer(nullptr);
    DatabaseError(std::string(inserting ? tessel_error::kMsgErrorInserting : tessel_error::kMsgErrorUpdatingRecord) +
                  error.what());
  }
  cursor.SetOldRecordBuffer(nullptr);
  if (cursor.LastResult() != 0) {
    RaiseLastError(inserting ? tessel_error::kMsgErrorAddingRecord : tessel_error::kMsgErrorUpdatingRecord);
  }
  // Reached only after success. A refused post keeps the copy, so the user can correct the record
  // and post again against the same original.
  if (!inserting) edit_buffer_.reset();
  record_posted_ = true;
  if (inserting && HasAfterInsertRecord()) {
    // The array still holds what was loaded before the Before handler ran. If a field was written
    // since, it is read again so that the After handler sees the changed value.
    if (values_modified_) LoadFieldValues(new_values_);
    DoAfterInsertRecord();
  } else if (!inserting && HasAfterUpdateRecord()) {
    if (values_modified_) LoadFieldValues(new_values_);
    DoAfterUpdateRecord();
  }
}

void TTesselDataSet::AddRecordWithValues(const std::vector<TVariant>& values, bool append) {
  if (append) {
    Append();
  } else {
    Insert();
  }
  {
    // Cancels the new record if a value, BeforePost, the required-field check or the storing
    // throws. Unlike a refused InternalPost, a failure here does not leave the data set in its
    // insert state.
    TScopeGuard cancel([&] { Cancel(); });
    // Stops at the shorter of the two lists: with 5 values and 3 fields, values 4 and 5 are
    // ignored; with 2 values, the third field is not touched. An empty value also skips its field.
    for (std::size_t i = 0; i < values.size() && static_cast<int>(i) < Fields().Count(); ++i) {
      if (!values[i].IsEmpty()) Fields()[static_cast<int>(i)].SetValue(values[i]);
    }
    // This path stores through InternalAddRecord and not InternalPost, so the framework's events,
    // the required-field check and the return to browse state are carried out here by hand.
    if (BeforePost) BeforePost(*this);
    CheckRequiredFields();
    InternalAddRecord(ActiveBuffer(), append);
    cancel.Dismiss();
  }
  // The guard has been dismissed and the row is stored, so an exception from here on, such as one
  // from AfterPost, no longer cancels anything.
  SetState(TDataSetState::dsBrowse);
  Resync({});
  if (AfterPost) AfterPost(*this);
}

void TTesselDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  if (!Active()) throw ETesselException(kNotOpened10075);
  if (State() != TDataSetState::dsInsert) throw ETesselException(kNotEditing10076);
  if (read_only_) throw ETesselException(kReadOnly10077);
  TTesselCursor& cursor = CheckedCursor(kNilPointer10078);
  cursor.SetRecordBuffer(CursorBuffer(buffer));
  const bool insert_handlers = HasBeforeInsertRecord() || HasAfterInsertRecord();
  TClearOnExit clear([&]() {
    if (insert_handlers) ClearFieldValues(new_values_);
  });
  if (insert_handlers) LoadFieldValues(new_values_);
  if (HasBeforeInsertRecord() && !DoBeforeInsertRecord()) DatabaseError(tessel_error::kMsgInsertBlockedByEvent, Name());
  // The argument is fixed to inserting because the state check above admits nothing but dsInsert.
  cursor.Post(true);
  // Every refusal is an error: a constraint violation stored nothing, and
  // reporting success for it would lose the row without a word.
  if (cursor.LastResult() != 0) RaiseLastError(tessel_error::kMsgErrorAddingRecord);
  record_posted_ = true;
  if (HasAfterInsertRecord()) {
    if (values_modified_) LoadFieldValues(new_values_);
    DoAfterInsertRecord();
  }
}

// ---- Delete ----------------------------------------------------------------------------------------------

void TTesselDataSet::InternalDelete() {
  if (!Active()) throw ETesselException(kNotOpened10068);
  if (read_only_) throw ETesselException(kReadOnly10069);
  TTesselCursor& cursor = CheckedCursor(kNilPointer10070);
  if (ActiveBuffer() == nullptr) throw ETesselException(kNilPointer10071);
  if (State() == TDataSetState::dsEdit) {
    // Pending edits are dropped first and the cursor is brought back to the row. This must come
    // before the old values are loaded, because InternalCancel clears that array when update
    // handlers are set.
    Cancel();
    UpdateCursorPos();
  }
  const bool handlers = HasBeforeDeleteRecord() || HasAfterDeleteRecord();
  TClearOnExit clear([&]() {
    if (handlers) ClearFieldValues(old_values_);
  });
  if (handlers) LoadFieldValues(old_values_);
  if (HasBeforeDeleteRecord() && !DoBeforeDeleteRecord()) DatabaseError(tessel_error::kMsgDeleteBlockedByEvent, Name());
  // Fetched again after the Before handler has run, so Delete works on the active buffer as it is
  // at that moment.
  cursor.SetRecordBuffer(CursorBuffer(ActiveBuffer()));
  try {
    cursor.Delete();
  } catch (const std::exception& error) {
    DatabaseError(std::string(tessel_error::kMsgErrorDeletingRecord) + error.what());
  }
  switch (cursor.LastResult()) {
    case 0:
      // Tells the next read that the cursor already stands where it should start; set before the
      // After handler, so it holds even if that handler throws.
      cursor_positioned_ = true;
      if (HasAfterDeleteRecord()) DoAfterDeleteRecord();
      break;
    case kResultDeleteOnResult:
      // DatabaseError throws, so this case and those after it need no break and do not run into
      // the next.
      DatabaseError(tessel_error::kMsgDeleteTemporaryMode);
    case kResultDeleteFailed:
      DatabaseError(std::string(tessel_error::kMsgErrorDeletingRecord) + cursor.LastError());
    case kResultModifiedByOther:
      DatabaseError(tessel_error::kMsgDeleteModified);
    case kResultDeletedByOther:
      DatabaseError(tessel_error::kMsgDeleteDeleted);
    default: break;
  }
}

// ---- Bulk changes ------------------------------------------------------------------------------------------

void TTesselDataSet::DeleteAllRecords() {
  // The checks come before First, so a refused call does not move the data set.
  if (!Active()) throw ETesselException(kNotOpened11304);
  if (read_only_) throw ETesselException(kReadOnly11305);
  TTesselCursor& cursor = CheckedCursor(kNilPointer11306);
  First();
  TRecordBuffer active = ActiveBuffer();
  // After First there may be no active record, as in an empty data set; the cursor then gets null
  // instead of a buffer address.
  cursor.SetRecordBuffer(active != nullptr ? CursorBuffer(active) : nullptr);
  cursor.DeleteAllRecords();
}

void TTesselDataSet::UpdateAllRecords(std::span<const std::string> field_names,
                                      const TTesselArrayOfTTesselVariant& values) {
  if (!Active()) throw ETesselException(kNotOpened11463);
  if (read_only_) throw ETesselException(kReadOnly11464);
  TTesselCursor& cursor = CheckedCursor(kNilPointer11465);
  // As in DeleteAllRecords, the data set goes to its first row so that the cursor is handed the
  // buffer active after the move, not the one from before.
  First();
  TRecordBuffer active = ActiveBuffer();
  cursor.SetRecordBuffer(active != nullptr ? CursorBuffer(active) : nullptr);
  cursor.UpdateAllRecords(field_names, values, false);
}
