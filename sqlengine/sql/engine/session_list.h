// TTesselSessionList: every session component of the engine, which it owns,
// with the numbers taken by automatic session names and SessionLock, the
// one re-entrant reader/writer lock that serialises session activation,
// automatic naming and database look-up.
//
// The first session added is the default session ("Default", made at
// engine start-up); it uses the shared engine handle. Names compare without
// regard to case: "default" finds "Default".
//
// Errors: 20002 "Invalid session name '%s'" (GetSession).
//
// Thread safety: every add, remove, search and walk holds the list's own
// lock; SessionLock is the sessions' (session.h).
#ifndef MIROL_SQLENGINE_SQL_SESSION_LIST_H
#define MIROL_SQLENGINE_SQL_SESSION_LIST_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/storage/base/read_write_thread_sync.h"

class TTesselDatabaseRegistry;
class TTesselSession;

class TTesselSessionList {
 public:
  // The registry holds the databases the sessions' components connect to
  // and must outlive the list.
  explicit TTesselSessionList(TTesselDatabaseRegistry& registry);
  TTesselSessionList(const TTesselSessionList&) = delete;
  TTesselSessionList& operator=(const TTesselSessionList&) = delete;
  // CloseAll.
  ~TTesselSessionList();

  // A new inactive session without a name; `component_name` is the name
  // automatic session names start from.
  TTesselSession& AddSession(std::string component_name = {});
  // Frees the session.
  void RemoveSession(TTesselSession& session);
  // Frees every session, last first.
  void CloseAll();
  // An empty name gives the default session; otherwise the first session
  // of that name (without regard to case), or null.
  TTesselSession* FindSession(std::string_view name);
  TTesselSession& GetSession(std::string_view name);
  std::int32_t Count();
  TTesselSession* DefaultSession() { return default_session_; }

  // The lowest number no automatic name holds, now taken; and its return.
  std::int32_t TakeAutoNumber();
  void ReleaseAutoNumber(std::int32_t number);

  TTesselReadWriteThreadSyncByCriticalSections& SessionLock() { return session_lock_; }
  TTesselDatabaseRegistry& Registry() { return registry_; }

 private:
  TTesselDatabaseRegistry& registry_;
  std::recursive_mutex mutex_;  // guards sessions_; a session leaving while CloseAll runs takes it again
  std::vector<std::unique_ptr<TTesselSession>> sessions_;
  TTesselSession* default_session_ = nullptr;  // the first added
  std::vector<bool> auto_numbers_;             // taken numbers; guarded by session_lock_
  TTesselReadWriteThreadSyncByCriticalSections session_lock_;
};

#endif  // MIROL_SQLENGINE_SQL_SESSION_LIST_H
