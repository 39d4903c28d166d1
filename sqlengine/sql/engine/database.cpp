/*
 * Connects a database component to a local session handle, which it either owns or borrows from
 * another component, and keeps the list of data sets using it. Open joins and activates the named
 * session, then finds or builds the handle and counts a reference. Close works in the opposite
 * direction: data sets first, then borrowers, then the handle. A non-null handle_ marks the
 * connection as present, while own_handle_ is filled only in the owner. Changing name or session
 * goes through a check for duplicate names, and the event methods forward to handlers that are
 * assigned.
 */
#include "sqlengine/sql/engine/database.h"

#include <algorithm>

#include "platform/io/scope_guard.h"
#include "sqlengine/sql/engine/component_errors.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/engine/local_session.h"
#include "sqlengine/sql/engine/session.h"
#include "sqlengine/sql/engine/session_list.h"
#include "sqlengine/storage/base/typed_arrays.h"

TTesselDatabase::TTesselDatabase(TTesselSession* session, std::string component_name)
    : name_(std::move(component_name)) {
  lock_.SetOwner(this, "TTesselDatabase");
  session_ = session != nullptr ? session : &TTesselEngine::Get().DefaultSession();
  session_name_ = session_->SessionName();
  session_->AddDatabase(*this);
  // A generated name serves until SetDatabaseName gives another; it is assigned directly, without
  // the duplicate check.
  database_name_ = AppendRandomNumber(kDefaultNamePrefix);
}

TTesselDatabase::~TTesselDatabase() {
  destroying_ = true;
  try {
    Close();
  } catch (...) {
    // A component that goes disconnects quietly.
  }
  if (session_ != nullptr) session_->RemoveDatabase(*this);
}

// ---- Connecting ------------------------------------------------------------------------------

void TTesselDatabase::Open() {
  // An existing connection is reused and the call only adds a reference, so three calls connect
  // once and leave a count of 3.
  if (handle_ == nullptr) {
    if (database_name_.empty() && !temporary_) ComponentError(tessel_error::kMsgDatabaseNameMissing, name_);
    AttachToSession(true);
    if (!handle_shared_ || !AcquireSharedHandle()) {
      // Held while the handle is built and connected, up to the end of this block. The borrowed
      // path needs none of these steps, because its handle is set up by its owner.
      TTesselSessionLock lock(*session_, true);
      OpenConnection();
      if (handle_ == nullptr) ComponentError(tessel_error::kMsgDatabaseOpenError, name_);
      handle_->SetReadOnly(read_only_);
      handle_->SetExclusive(exclusive_);
      // If connecting fails, the new handle is freed and handle_ becomes null again, so the next
      // Open starts afresh.
      TScopeGuard free_handle([this] { FreeHandle(); });
      handle_->SetConnected(true);
      free_handle.Dismiss();
      // Read back after connecting, so the property shows the mode the handle ended up with and
      // not just the one requested.
      read_only_ = handle_->ReadOnly();
    }
  }
  TTesselLockGuard guard(lock_, true);
  ++ref_count_;
}

// Disconnects whatever the reference count is: after three Opens one Close is enough, and the
// count goes to 0. Callers that only want to give up their own reference use ReleaseReference.
void TTesselDatabase::Close() {
  if (handle_ == nullptr) return;
  CloseDataSets();
  if (handle_borrowed_) {
    // A borrower only forgets the pointer; the connection belongs to another component and stays
    // open.
    handle_borrowed_ = false;
  } else {
    // Components that borrowed this connection cannot keep it.
    if (session_ != nullptr) {
      // Works on a copy of the list. Borrowers must close before FreeHandle, or their handle_
      // would point to a destroyed object.
      const std::vector<TTesselDatabase*> others = session_->Databases();
      for (TTesselDatabase* other : others) {
        if (other != this && other->handle_borrowed_ && other->handle_ == handle_) other->Close();
      }
    }
    FreeHandle();
  }
  handle_ = nullptr;
  TTesselLockGuard guard(lock_, true);
  ref_count_ = 0;
}

void TTesselDatabase::SetConnected(bool connected) {
  if (connected == Connected()) return;
  if (connected) {
    Open();
  } else {
    Close();
  }
}

bool TTesselDatabase::AcquireSharedHandle() {
  TTesselLocalSession* shared = session_->FindSharedDatabaseData(database_name_);
  if (shared == nullptr) return false;
  handle_ = shared;
  handle_borrowed_ = true;
  return true;
}

void TTesselDatabase::OpenConnection() {
  // Drops any earlier handle first. Without local_database_ no handle is created and handle_ stays
  // null, which callers must test for.
  handle_ = nullptr;
  own_handle_.reset();
  if (local_database_) {
    own_handle_ = std::make_unique<TTesselLocalSession>(session_->List().Registry(), database_name_,
                                                        database_file_name_);
    handle_ = own_handle_.get();
  }
  handle_borrowed_ = false;
}

void TTesselDatabase::FreeHandle() {
  if (own_handle_ != nullptr) {
    // Ownership moves to a local variable before disconnecting, so the members no longer refer to
    // the object and it is destroyed even when SetConnected throws. With a borrowed handle
    // own_handle_ is null and nothing happens.
    std::unique_ptr<TTesselLocalSession> freed = std::move(own_handle_);
    if (handle_ == freed.get()) handle_ = nullptr;
    if (freed->GetConnected()) freed->SetConnected(false);
  }
}

void TTesselDatabase::CloseDataSets() {
  // Goes from the back and reads the list again on each pass, because closing a data set may
  // remove it through RemoveDataSet. The check on the last entry keeps the loop from closing the
  // same one forever.
  while (!data_sets_.empty()) {
    TTesselDatabaseUser* last = data_sets_.back();
    last->CloseDataSet();
    // A data set that did not leave on closing leaves now.
    if (!data_sets_.empty() && data_sets_.back() == last) data_sets_.pop_back();
  }
}

void TTesselDatabase::RemoveDataSet(TTesselDatabaseUser& data_set) {
  // A data set that is not in the list is ignored, so removal may be asked for twice.
  const auto it = std::find(data_sets_.begin(), data_sets_.end(), &data_set);
  if (it != data_sets_.end()) data_sets_.erase(it);
}

// ---- Properties -----------------------------------------------------------------------------------

void TTesselDatabase::CheckNotConnected() const {
  if (Connected()) ComponentError(tessel_error::kMsgDatabaseOpen, name_);
}

void TTesselDatabase::SetDatabaseName(std::string_view name) {
  if (name == database_name_) return;
  CheckNotConnected();
  CheckDuplicateName(name);
  database_name_.assign(name);
}

void TTesselDatabase::SetDatabaseFileName(std::string_view name) {
  if (name == database_file_name_) return;
  // A new file name closes the connection instead of being refused, unlike a new database name.
  Close();
  database_file_name_.assign(name);
}

void TTesselDatabase::SetSessionName(std::string_view name) {
  // Tested before the comparison, so even setting the same name raises the error while connected.
  CheckNotConnected();
  if (name == session_name_) return;
  session_name_.assign(name);
  // Without activation an unknown session name is accepted: the component stays in its present
  // session, and Open resolves the name later.
  if (!destroying_) AttachToSession(false);
}

void TTesselDatabase::SetKeepConnection(bool keep) {
  if (keep == keep_connection_) return;
  keep_connection_ = keep;
  // Turning the option off closes at once only if no reference is left; otherwise the connection
  // stays.
  if (!keep && ref_count_ == 0) Close();
}

// Two components may have the same name only if both share their handle. Otherwise a temporary one
// with no references is freed to make room, while a permanent one, or a temporary one with a count
// of 1 or more, makes the call fail.
void TTesselDatabase::CheckDuplicateName(std::string_view name) {
  if (name.empty() || session_ == nullptr) return;
  TTesselDatabase* other = session_->FindDatabase(name);
  if (other == nullptr || other == this || (other->handle_shared_ && handle_shared_)) return;
  if (!other->temporary_ || other->ref_count_ != 0) ComponentError(tessel_error::kMsgDatabaseOpen, name_);
  session_->FreeTemporaryDatabase(*other);
}

void TTesselDatabase::AttachToSession(bool activate) {
  TTesselSessionList& list = session_ != nullptr ? session_->List() : TTesselEngine::Get().Sessions();
  TTesselSession* found = activate ? &list.GetSession(session_name_) : list.FindSession(session_name_);
  if (found != nullptr && found != session_) {
    if (session_ != nullptr) session_->RemoveDatabase(*this);
    session_ = found;
    session_->AddDatabase(*this);
    // The move is already done when the name is checked. On a clash the component stays in the new
    // session with its name cleared, and the error goes on to the caller.
    TScopeGuard unnamed([this] { database_name_.clear(); });
    CheckDuplicateName(database_name_);
    unnamed.Dismiss();
  }
  if (activate && session_ != nullptr) session_->SetActive(true);
}

void TTesselDatabase::LeaveSession() {
  try {
    Close();
  } catch (...) {
    // The session goes whatever its components answer.
  }
  if (session_ == nullptr) return;
  TTesselSession* leaving = session_;
  // Fetched before the component leaves, while the session's list is still at hand. If the default
  // session itself is the one going, the component ends up with no session.
  TTesselSession* default_session = leaving->List().DefaultSession();
  leaving->RemoveDatabase(*this);
  session_ = nullptr;
  session_name_.clear();
  if (default_session != nullptr && default_session != leaving) {
    session_ = default_session;
    session_->AddDatabase(*this);
  }
}

// ---- Questions ------------------------------------------------------------------------------------

bool TTesselDatabase::TableExists(std::string_view name) {
  // Connects only if needed and restores the earlier state afterwards. A failed Open counts as no
  // table, but an error from the lookup itself is passed on.
  if (name.empty()) return false;
  const bool was_connected = Connected();
  if (!was_connected) {
    try {
      Open();
    } catch (const std::exception&) {
      return false;
    }
  }
  bool exists = false;
  {
    // A close that fails after a good answer still reaches the caller.
    TScopeGuard close([&] {
      if (!was_connected) Close();
    });
    exists = handle_->TableExists(name);
    close.Dismiss();
  }
  if (!was_connected) Close();
  return exists;
}

// Asks about the file without connecting: a handle is built just for the question and freed again,
// also when the question throws. With no handle to ask, the answer is false.
bool TTesselDatabase::DatabaseExists() {
  if (handle_ != nullptr) return handle_->DatabaseFileExists();
  OpenConnection();
  if (handle_ == nullptr) return false;
  bool exists = false;
  {
    TScopeGuard free_handle([this] { FreeHandle(); });
    exists = handle_->DatabaseFileExists();
    free_handle.Dismiss();
  }
  FreeHandle();
  return exists;
}

// ---- Locking and references -------------------------------------------------------------------------

void TTesselDatabase::LockDatabase(bool write) {
  // Each call needs its own UnlockDatabase, which ends read and write access alike.
  if (write) {
    lock_.BeginWrite();
  } else {
    lock_.BeginRead();
  }
}

void TTesselDatabase::UnlockDatabase() { lock_.EndAccess(); }

std::int32_t TTesselDatabase::ReleaseReference() {
  // The count stops at 0, so a surplus release does no harm to it. Reaching 0 does not disconnect
  // here; the caller gets the count to decide with.
  if (ref_count_ > 0) --ref_count_;
  return ref_count_;
}

// ---- Events ------------------------------------------------------------------------------------------

void TTesselDatabase::DoBeforeInsertRecord(TTesselDataSet* sender, const std::string& table_name,
                                           TTesselArrayOfTTesselVariant& values, bool& abort) {
  // Reset before the handler test, so a true left in the caller's variable cannot stop the
  // operation when no handler is assigned. The other methods with an abort argument do the same.
  abort = false;
  if (BeforeInsertRecord) BeforeInsertRecord(sender, table_name, values, abort);
}

void TTesselDatabase::DoAfterInsertRecord(TTesselDataSet* sender, const std::string& table_name,
                                          TTesselArrayOfTTesselVariant& values) {
  if (AfterInsertRecord) AfterInsertRecord(sender, table_name, values);
}

void TTesselDatabase::DoBeforeUpdateRecord(TTesselDataSet* sender, const std::string& table_name,
                                           TTesselArrayOfTTesselVariant& old_values,
                                           TTesselArrayOfTTesselVariant& new_values, bool& abort) {
  abort = false;
  if (BeforeUpdateRecord) BeforeUpdateRecord(sender, table_name, old_values, new_values, abort);
}

void TTesselDatabase::DoAfterUpdateRecord(TTesselDataSet* sender, const std::string& table_name,
                                          TTesselArrayOfTTesselVariant& old_values,
                                          TTesselArrayOfTTesselVariant& new_values) {
  if (AfterUpdateRecord) AfterUpdateRecord(sender, table_name, old_values, new_values);
}

void TTesselDatabase::DoBeforeDeleteRecord(TTesselDataSet* sender, const std::string& table_name,
                                           TTesselArrayOfTTesselVariant& values, bool& abort) {
  abort = false;
  if (BeforeDeleteRecord) BeforeDeleteRecord(sender, table_name, values, abort);
}

void TTesselDatabase::DoAfterDeleteRecord(TTesselDataSet* sender, const std::string& table_name,
                                          TTesselArrayOfTTesselVariant& values) {
  if (AfterDeleteRecord) AfterDeleteRecord(sender, table_name, values);
}

void TTesselDatabase::DoBeforeExecuteSQL(TTesselQuery* sender, bool& abort) {
  abort = false;
  if (BeforeExecuteSQL) BeforeExecuteSQL(sender, abort);
}

void TTesselDatabase::DoAfterExecuteSQL(TTesselQuery* sender) {
  if (AfterExecuteSQL) AfterExecuteSQL(sender);
}
