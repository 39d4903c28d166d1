// TTesselSession: a session component. It groups database components
// (TTesselDatabase) under a name; a data set names a session and a
// database, and its session finds or makes the database component for it
// (OpenDatabase) and releases it again (CloseDatabase).
//
// States: inactive (no engine handle) or active. A session becomes active
// when Active is set or at its first database look-up (MakeCurrent); the
// default session first of all. Deactivating frees the database components
// the session made (temporary ones) and closes the others.
//
// The component model is that of a program without forms: sessions are
// made and freed through the session list, the component name is a plain
// text, and nothing here scans an owner, reads a form or knows a design
// state.
//
// Errors: the class library's database errors (EDatabaseError):
// "Cannot perform this operation on an active session", "Session name
// missing", "Cannot modify SessionName while AutoSessionName is enabled",
// "Duplicate session name '%s'".
//
// Thread safety: SessionLock (the list's) serialises activation, automatic
// naming and database look-up; the rest is used by one thread at a time.
#ifndef MIROL_SQLENGINE_SQL_SESSION_H
#define MIROL_SQLENGINE_SQL_SESSION_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/sql/engine/engine.h"

class TTesselDatabase;
class TTesselLocalSession;
class TTesselSessionList;

class TTesselSession {
 public:
  // Made by the session list (AddSession); the first session of the list
  // uses the shared engine handle.
  TTesselSession(TTesselSessionList& list, std::string component_name, bool uses_shared_handle);
  TTesselSession(const TTesselSession&) = delete;
  TTesselSession& operator=(const TTesselSession&) = delete;
  ~TTesselSession();

  bool Active() const { return handle_ != nullptr; }
  void SetActive(bool active);
  // Raises "Cannot perform this operation on an active session".
  void CheckInactive() const;

  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(std::string_view name);
  bool AutoSessionName() const { return auto_session_name_; }
  void SetAutoSessionName(bool automatic);
  // The component name; an automatic session name follows it.
  const std::string& Name() const { return name_; }
  void SetName(std::string name);
  bool KeepConnections() const { return keep_connections_; }
  void SetKeepConnections(bool keep) { keep_connections_ = keep; }
  bool UsesSharedHandle() const { return uses_shared_handle_; }
  std::function<void(TTesselSession&)> OnStartup;

  // ---- Database components ---------------------------------------------------------
  // The database component calls these as it joins or leaves the session.
  void AddDatabase(TTesselDatabase& database);
  void RemoveDatabase(TTesselDatabase& database);
  const std::vector<TTesselDatabase*>& Databases() const { return databases_; }
  // The first component of that DatabaseName (without regard to case); a
  // component without a name matches only when it is temporary.
  TTesselDatabase* FindDatabase(std::string_view name) const;
  // A connected component of that name, made (temporary) when there is
  // none; it holds one more reference. Null when it cannot be opened: then
  // `failure`, when given, receives what made opening fail.
  TTesselDatabase* OpenDatabase(std::string_view name, std::string* failure = nullptr);
  // Releases one reference; a component nobody holds and that does not keep
  // its connection is freed (temporary) or closed.
  void CloseDatabase(TTesselDatabase& database);
  // Frees a temporary component the session made (nothing for another).
  void FreeTemporaryDatabase(TTesselDatabase& database);
  // The connection of a connected component of that name that shares it
  // (HandleShared), or null.
  TTesselLocalSession* FindSharedDatabaseData(std::string_view name) const;

  // ---- Locking -------------------------------------------------------------------------
  void LockSession(bool write);
  void UnlockSession();
  // Makes this session's handle current, activating the session first.
  void MakeCurrent();
  TTesselSessionList& List() { return list_; }

 private:
  void StartSession(bool activate);
  void MakeAutoSessionName();
  TTesselSessionList& list_;
  std::string name_;                       // component name
  std::string session_name_;
  bool uses_shared_handle_;                // the default session
  bool auto_session_name_ = false;
  bool naming_ = false;                    // the session names itself
  bool keep_connections_ = true;           // given to every temporary component
  std::int32_t auto_number_ = -1;          // taken for the automatic name
  std::int32_t lock_depth_ = 0;            // of LockSession
  TTesselSessionComponentManager* handle_ = nullptr;  // while active
  std::unique_ptr<TTesselSessionComponentManager> own_handle_;  // of a session without the shared one
  std::vector<TTesselDatabase*> databases_;                        // joined, not owned
  std::vector<std::unique_ptr<TTesselDatabase>> temporary_databases_;  // made by the session
};

// Holds a session's lock for a scope: LockSession at construction,
// UnlockSession when the scope ends by return or by an exception.
class [[nodiscard]] TTesselSessionLock {
 public:
  TTesselSessionLock(TTesselSession& session, bool write) : session_(session) { session_.LockSession(write); }
  TTesselSessionLock(const TTesselSessionLock&) = delete;
  TTesselSessionLock& operator=(const TTesselSessionLock&) = delete;
  ~TTesselSessionLock() { session_.UnlockSession(); }

 private:
  TTesselSession& session_;
};

#endif  // MIROL_SQLENGINE_SQL_SESSION_H
