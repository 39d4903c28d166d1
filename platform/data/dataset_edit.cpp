// Editing operations of TDataSet: Edit, Insert, Append, Post, Cancel,
// Delete and leaving edit mode.
#include <algorithm>
#include <cstring>

#include "platform/data/dataset.h"

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(TDatabaseErrorKind::kDataSetReadOnly, {}, name_);
}

// Repeats the operation until it succeeds or the handler gives up. The action starts as daFail, so
// a handler that leaves it alone gets the original exception rethrown. daAbort goes to Abort(),
// and another answer runs the operation again, with no limit on attempts. Exceptions other than
// EDatabaseError bypass the handler.
void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& handler) {
  for (;;) {
    try {
      (this->*operation)();
      return;
    } catch (const EDatabaseError& error) {
      if (!handler) throw;
      TDataAction action = TDataAction::daFail;
      handler(*this, error, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) Abort();
    }
  }
}

void TDataSet::InternalEdit() { DatabaseError(TDatabaseErrorKind::kDataSetReadOnly, {}, name_); }
void TDataSet::InternalPost() { DatabaseError(TDatabaseErrorKind::kDataSetReadOnly, {}, name_); }
void TDataSet::InternalDelete() { DatabaseError(TDatabaseErrorKind::kDataSetReadOnly, {}, name_); }

void TDataSet::DoOnNewRecord() {
  if (OnNewRecord) OnNewRecord(*this);
}

// Stops at the first empty required field. Read-only, calculated and lookup fields are passed
// over, since the user cannot fill them in.
void TDataSet::CheckRequiredFields() {
  for (const auto& field : fields_.items_) {
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == TFieldKind::fkData &&
        field->IsNull()) {
      DatabaseError(TDatabaseErrorKind::kFieldRequired, {field->DisplayName()}, name_);
    }
  }
}

void TDataSet::UpdateRecord() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert &&
      state_ != TDataSetState::dsSetKey) {
    DatabaseError(TDatabaseErrorKind::kNotEditing, {}, name_);
  }
  DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode);
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      UpdateRecord();
      // Tested after UpdateRecord because its event may still write fields. A record nobody
      // changed is cancelled, so an untouched insert vanishes instead of being stored.
      if (modified_) {
        Post();
      } else {
        Cancel();
      }
      break;
    case TDataSetState::dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::Edit() {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  CheckActive();
  // With no record to edit, editing turns into inserting, and the insert events run instead of the
  // edit ones.
  if (record_count_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  if (BeforeEdit) BeforeEdit(*this);
  UpdateCursorPos();
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  // Kept for dsOldValue, which reads this copy while editing. It must be taken before a field can
  // be written.
  std::memcpy(old_buffer_, ActiveBuffer(), static_cast<size_t>(BufferSize()));
  GetCalcFields(ActiveBuffer());
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  if (AfterEdit) AfterEdit(*this);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  if (BeforeInsert) BeforeInsert(*this);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(TDataSetState::dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // The new record is dropped; the data set shows what it showed before.
    try {
      // A failure during this cleanup is swallowed, so that the caller receives the exception from
      // OnNewRecord.
      UpdateCursorPos();
      InternalCancel();
    } catch (...) {
    }
    SetState(TDataSetState::dsBrowse);
    Resync({});
    throw;
  }
  // Cleared after OnNewRecord, so defaults set there do not count as changes by the user.
  modified_ = false;
  DataEvent(TDataEvent::deDataSetChange);
  if (AfterInsert) AfterInsert(*this);
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  bool had_record = record_count_ > 0;
  // Read before the rotation, which puts another buffer at the active position. The new record
  // borrows this bookmark to mark where it is inserted.
  if (had_record) GetBookmarkData(ActiveBuffer(), bookmark_scratch_.data());
  // Open a gap at the active position: the spare buffer moves there and the
  // records from there on move down (the last one drops out of a full window).
  std::rotate(buffers_.begin() + active_record_, buffers_.begin() + record_count_,
              buffers_.begin() + record_count_ + 1);
  // With three records A B C, spare S and active_record_ 1, the order is now A S B C. The count
  // becomes 4, or stays 3 if the window holds only three, leaving C in the spare place.
  TRecordBuffer buffer = buffers_[static_cast<size_t>(active_record_)];
  InitRecord(buffer);
  if (had_record) {
    SetBookmarkData(buffer, bookmark_scratch_.data());
  } else {
    SetBookmarkFlag(buffer, TBookmarkFlag::bfBOF);
  }
  if (record_count_ < buffer_count_) ++record_count_;
  CursorPosChanged();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfEOF);
  record_count_ = 1;
  bof_ = false;
  // The new record starts alone in the window; the records before it are fetched next, which makes
  // it the last one.
  GetPriorRecords();
  active_record_ = record_count_ - 1;
  CursorPosChanged();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Post() {
  UpdateRecord();
  if (state_ == TDataSetState::dsSetKey) {
    SetState(TDataSetState::dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    return;
  }
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (BeforePost) BeforePost(*this);
  // Runs after BeforePost, so that handler can still fill in required fields.
  CheckRequiredFields();
  UpdateCursorPos();
  // An exception here leaves the state at edit or insert, so the values can be corrected and
  // posted again.
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  SetState(TDataSetState::dsBrowse);
  Resync({});
  if (AfterPost) AfterPost(*this);
}

void TDataSet::Cancel() {
  if (state_ == TDataSetState::dsSetKey) {
    SetState(TDataSetState::dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    return;
  }
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (BeforeCancel) BeforeCancel(*this);
  // Remembered because SetState overwrites it. Only dropping an inserted record moves to another
  // record, so only then do the scroll events run.
  bool inserting = state_ == TDataSetState::dsInsert;
  if (inserting) DoBeforeScroll();
  try {
    UpdateCursorPos();
    InternalCancel();
  } catch (...) {
    // Even a failed cancel ends in browse state with the window reread; AfterCancel is then
    // skipped.
    SetState(TDataSetState::dsBrowse);
    CursorPosChanged();
    Resync({});
    throw;
  }
  SetState(TDataSetState::dsBrowse);
  Resync({});
  if (AfterCancel) AfterCancel(*this);
  if (inserting) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // A record still being inserted is not stored yet, so deleting it means cancelling, without the
  // delete events. In dsEdit the stored record is deleted.
  if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey) {
    Cancel();
    return;
  }
  if (record_count_ == 0) DatabaseError(TDatabaseErrorKind::kDataSetEmpty, {}, name_);
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (BeforeDelete) BeforeDelete(*this);
  DoBeforeScroll();
  UpdateCursorPos();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  Resync({});
  if (AfterDelete) AfterDelete(*this);
  DoAfterScroll();
}
