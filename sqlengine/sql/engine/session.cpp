/*
 * Runs the life of a session: activation obtains an engine handle, database look-ups go through
 * it, and deactivation closes the joined components and gives the handle up. OpenDatabase and
 * CloseDatabase work as a pair around a component's reference count. A non-null handle_ is what
 * makes a session active. LockSession guards look-up with the list's shared lock and activates the
 * session on the way, so a caller need not call SetActive first.
 */
#include "sqlengine/sql/engine/session.h"

#include <algorithm>

#include "platform/io/scope_guard.h"
#include "sqlengine/sql/engine/component_errors.h"
#include "platform/text/text_case.h"
#include "sqlengine/sql/engine/database.h"
#include "sqlengine/sql/engine/session_list.h"

TTesselSession::TTesselSession(TTesselSessionList& list, std::string component_name, bool uses_shared_handle)
    : list_(list), name_(std::move(component_name)), uses_shared_handle_(uses_shared_handle) {}

TTesselSession::~TTesselSession() {
  try {
    // Closing a component may throw, and an exception must not leave a destructor.
    SetActive(false);
  } catch (...) {
    // A session that goes deactivates quietly.
  }
  // Both tests matter: SetAutoSessionName(false) releases the number but leaves auto_number_ as it
  // was, and by now another session may hold it.
  if (auto_number_ >= 0 && auto_session_name_) list_.ReleaseAutoNumber(auto_number_);
  // Components the caller made outlive the session: they leave it closed,
  // for the default session, or for none when this is the default session.
  while (!databases_.empty()) databases_.back()->LeaveSession();
  // Deactivation normally empties this already; what is left after one that threw is destroyed
  // here, once the loop above has detached it.
  temporary_databases_.clear();
}

void TTesselSession::SetActive(bool active) {
  if (active != Active()) StartSession(active);
}

void TTesselSession::CheckInactive() const {
  if (Active()) ComponentError(tessel_error::kMsgSessionActive, name_);
}

void TTesselSession::StartSession(bool activate) {
  // The lock has to be re-entrant, since activating the default session below comes back into
  // StartSession on the same thread.
  TTesselLockGuard guard(list_.SessionLock(), true);
  TTesselEngine& engine = TTesselEngine::Get();
  if (activate) {
    // Runs before the name test and while handle_ is still null, so the handler can still set
    // SessionName.
    if (OnStartup) OnStartup(*this);
    if (session_name_.empty()) ComponentError(tessel_error::kMsgSessionNameMissing, name_);
    TTesselSession* default_session = list_.DefaultSession();
    // The default session goes first. If its activation raises, this session has taken no handle
    // yet and stays inactive.
    if (default_session != nullptr && default_session != this) default_session->SetActive(true);
    if (uses_shared_handle_) {
      engine.InitEngine();
      handle_ = engine.GetEngineHandle();
    } else {
      own_handle_ = std::make_unique<TTesselSessionComponentManager>();
      handle_ = own_handle_.get();
    }
    return;
  }
  // Components are closed with this session's handle current, whichever session was used last.
  engine.SetCurrentEngineHandle(handle_);
  // Closing one component may remove others, so the index is checked against the present size.
  // With three joined, if closing number 3 removes two, left = 2 is skipped and left = 1 still
  // reaches the remaining one.
  for (std::size_t left = databases_.size(); left > 0; --left) {
    if (left > databases_.size()) continue;
    TTesselDatabase& database = *databases_[left - 1];
    if (database.Temporary()) {
      FreeTemporaryDatabase(database);
    } else {
      database.Close();
    }
  }
  if (uses_shared_handle_) {
    engine.DoneEngine();
  } else {
    own_handle_.reset();
    TTesselSession* default_session = list_.DefaultSession();
    // The engine's current handle may still be the one just freed, so it is handed to the default
    // session's, or cleared when there is none.
    engine.SetCurrentEngineHandle(default_session != nullptr ? default_session->handle_ : nullptr);
  }
  // Cleared last, so Active() stays true while the components close.
  handle_ = nullptr;
}

void TTesselSession::SetSessionName(std::string_view name) {
  if (auto_session_name_ && !naming_) ComponentError(tessel_error::kMsgAutoSessionName, name_);
  CheckInactive();
  // An empty name skips the search because FindSession would answer it with the default session,
  // which is no duplicate.
  if (!name.empty()) {
    TTesselSession* other = list_.FindSession(name);
    if (other != nullptr && other != this) {
      ComponentError(tessel_error::kMsgDuplicateSessionName, name_, {name});
    }
  }
  session_name_.assign(name);
}

void TTesselSession::SetAutoSessionName(bool automatic) {
  // Setting the same value again must not take a second number.
  if (automatic == auto_session_name_) return;
  if (automatic) {
    CheckInactive();
    auto_number_ = list_.TakeAutoNumber();
    auto_session_name_ = true;
    MakeAutoSessionName();
    return;
  }
  if (auto_number_ >= 0) list_.ReleaseAutoNumber(auto_number_);
  auto_session_name_ = false;
}

void TTesselSession::SetName(std::string name) {
  name_ = std::move(name);
  if (auto_session_name_) MakeAutoSessionName();
}

// Builds the name from the component name and the number plus one: "Data" with number 0 gives
// "Data_1". naming_ lets SetSessionName accept the change although automatic naming is on; the
// guard clears it even when SetSessionName raises. The session must be inactive.
void TTesselSession::MakeAutoSessionName() {
  naming_ = true;
  TScopeGuard named([this] { naming_ = false; });
  SetSessionName(name_ + "_" + std::to_string(auto_number_ + 1));
}

// ---- Database components ----------------------------------------------------------------

void TTesselSession::AddDatabase(TTesselDatabase& database) { databases_.push_back(&database); }

void TTesselSession::RemoveDatabase(TTesselDatabase& database) {
  const auto it = std::find(databases_.begin(), databases_.end(), &database);
  if (it != databases_.end()) databases_.erase(it);
}

TTesselDatabase* TTesselSession::FindDatabase(std::string_view name) const {
  for (TTesselDatabase* database : databases_) {
    if (database->DatabaseName().empty() && !database->Temporary()) continue;
    if (AnsiSameText(database->DatabaseName(), name)) return database;
  }
  return nullptr;
}

void TTesselSession::FreeTemporaryDatabase(TTesselDatabase& database) {
  const auto it = std::find_if(temporary_databases_.begin(), temporary_databases_.end(),
                               [&](const std::unique_ptr<TTesselDatabase>& held) { return held.get() == &database; });
  if (it == temporary_databases_.end()) return;
  // Taken out of the vector before it is destroyed, so the list is already consistent if the
  // destructor calls back into the session. The caller's reference is dead afterwards.
  std::unique_ptr<TTesselDatabase> freed = std::move(*it);
  temporary_databases_.erase(it);
  freed.reset();
}

TTesselDatabase* TTesselSession::OpenDatabase(std::string_view name, std::string* failure) {
  TTesselDatabase* database = nullptr;
  {
    // Taking the lock also activates the session and makes its handle current. The lock is
    // released again before the component is opened.
    TTesselSessionLock lock(*this, false);
    database = FindDatabase(name);
  }
  bool made = false;
  if (database == nullptr) {
    temporary_databases_.push_back(std::make_unique<TTesselDatabase>(this));
    database = temporary_databases_.back().get();
    made = true;
    database->SetTemporary(true);
    database->SetDatabaseName(name);
    database->SetKeepConnection(keep_connections_);
  }
  // A local database without a file name is opened without asking whether it exists. When neither
  // test holds, `failure` is left untouched.
  if ((database->LocalDatabase() && database->DatabaseFileName().empty()) || database->DatabaseExists()) {
    try {
      database->Open();
      return database;
    } catch (const std::exception& error) {
      if (failure != nullptr) *failure = error.what();
    }
  }
  // A component that was found rather than made stays joined after a failed open.
  if (made) FreeTemporaryDatabase(*database);
  return nullptr;
}

void TTesselSession::CloseDatabase(TTesselDatabase& database) {
  std::int32_t references = 0;
  {
    // The scope ends before the component may be freed, because the unlock guard still refers to
    // it.
    database.LockDatabase(true);
    TScopeGuard unlock([&database] { database.UnlockDatabase(); });
    references = database.ReleaseReference();
  }
  // With keep_connections_ at its default of true, a temporary component stays connected at zero
  // references until the session deactivates.
  if (references != 0 || database.KeepConnection()) return;
  if (database.Temporary()) {
    FreeTemporaryDatabase(database);
  } else {
    database.Close();
  }
}

TTesselLocalSession* TTesselSession::FindSharedDatabaseData(std::string_view name) const {
  for (TTesselDatabase* database : databases_) {
    if (database->Connected() && database->HandleShared() && AnsiSameText(database->DatabaseName(), name)) {
      return database->Handle();
    }
  }
  return nullptr;
}

// ---- Locking ------------------------------------------------------------------------------

void TTesselSession::LockSession(bool write) {
  // The list's lock is taken at the outermost call and nested calls just count: after two
  // LockSession calls, the second UnlockSession releases it.
  if (lock_depth_ > 0) {
    ++lock_depth_;
    return;
  }
  TTesselReadWriteThreadSyncByCriticalSections& lock = list_.SessionLock();
  if (write) {
    lock.BeginWrite();
  } else {
    lock.BeginRead();
  }
  // Counted before MakeCurrent, which can raise while activating: the guard's UnlockSession needs
  // a depth of 1 to release the lock.
  ++lock_depth_;
  TScopeGuard unlock([this] { UnlockSession(); });
  MakeCurrent();
  unlock.Dismiss();
}

void TTesselSession::UnlockSession() {
  if (lock_depth_ <= 0) return;
  if (--lock_depth_ == 0) list_.SessionLock().EndAccess();
}

void TTesselSession::MakeCurrent() {
  if (handle_ == nullptr) SetActive(true);
  TTesselEngine::Get().SetCurrentEngineHandle(handle_);
}
