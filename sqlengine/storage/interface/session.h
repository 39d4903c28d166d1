// TTesselBaseSession: one caller's connection to one database, with the
// session's values of named sequences. The local session of the SQL half is
// its implementation; the storage reaches sessions only through this class.
//
// A session is created unconnected with SessionID -1; the database it
// registers with gives it its number ("MEMORY" gives every session 0). An
// implementation disconnects (SetConnected(false)) in its own destructor:
// the base cannot call its implementation while it is being destroyed.
//
// Errors (ETesselException): 10888, 10889, 10890 "Error - operation is not
// supported" from the base CreateDatabase, DeleteDatabase, RenameDatabase.
//
// Thread safety: a session is used by one thread at a time.
#ifndef MIROL_SQLENGINE_STORAGE_SESSION_H
#define MIROL_SQLENGINE_STORAGE_SESSION_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An object a session keeps by name.
class TTesselSessionNamedObject {
 public:
  explicit TTesselSessionNamedObject(std::string name) : name_(std::move(name)) {}
  TTesselSessionNamedObject(const TTesselSessionNamedObject&) = delete;
  TTesselSessionNamedObject& operator=(const TTesselSessionNamedObject&) = delete;
  virtual ~TTesselSessionNamedObject() = default;

  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// The session's current value of a named sequence.
class TTesselSessionNamedObjectSequenceValue : public TTesselSessionNamedObject {
 public:
  explicit TTesselSessionNamedObjectSequenceValue(std::string name, std::int64_t value = 0)
      : TTesselSessionNamedObject(std::move(name)), value_(value) {}

  std::int64_t Value() const { return value_; }
  void SetValue(std::int64_t value) { value_ = value; }

 private:
  std::int64_t value_;
};

class TTesselBaseSession {
 public:
  TTesselBaseSession() = default;
  TTesselBaseSession(const TTesselBaseSession&) = delete;
  TTesselBaseSession& operator=(const TTesselBaseSession&) = delete;
  virtual ~TTesselBaseSession() = default;

  // ---- Virtual operations --------------------------------------------------------
  virtual bool GetConnected() = 0;
  virtual void SetConnected(bool connected) = 0;
  virtual void CreateDatabase();                           // base: 10888
  virtual void DeleteDatabase();                           // base: 10889
  virtual void RenameDatabase(std::string_view new_name);  // base: 10890
  virtual void DatabaseMaintenance() = 0;
  virtual double GetDatabaseFloatValue() = 0;
  virtual std::int32_t GetDatabaseIntValueA() = 0;
  virtual std::int32_t GetDatabaseIntValueB() = 0;
  virtual bool CheckDatabaseA() = 0;
  virtual bool CheckDatabaseB() = 0;
  virtual bool CheckDatabaseC() = 0;
  virtual bool DatabaseFileExists() = 0;
  // Appends the name of every table of the database.
  virtual void ForEachTable(std::vector<std::string>& names) = 0;
  virtual bool TableExists(std::string_view name) = 0;
  virtual void DatabaseTextOperation(std::string_view first, std::string_view second) = 0;
  virtual void DatabaseOperation() = 0;
  virtual bool CheckDatabaseD() = 0;
  virtual bool InTransaction() = 0;
  virtual void StartTransaction() = 0;
  virtual void Commit(bool flush) = 0;
  virtual void Rollback() = 0;
  virtual void SessionHookA(std::int32_t /*first*/, std::int32_t /*second*/) {}
  virtual void SessionHookB() {}
  virtual void ReleaseSessionData() {}

  // ---- Named sequence values -------------------------------------------------------
  // The value kept under the name, compared with regard to case; null when
  // none is kept.
  TTesselSessionNamedObjectSequenceValue* FindSequenceValue(std::string_view name) const;
  // Updates the value kept under the name, or keeps a new one.
  void SetSequenceValue(std::string_view name, std::int64_t value);
  // From now on the values are kept in `keeper` (null: in this session
  // again), which must stay alive meanwhile: the sessions a query makes for
  // its statements keep the values of the session the query works in, where
  // the caller's LASTAUTOINC reads them.
  void KeepSequenceValuesIn(TTesselBaseSession* keeper) { keeper_ = keeper != this ? keeper : nullptr; }

  const std::string& DatabaseName() const { return database_name_; }
  void SetDatabaseName(std::string name) { database_name_ = std::move(name); }
  const std::string& DatabaseFileName() const { return database_file_name_; }
  void SetDatabaseFileName(std::string name) { database_file_name_ = std::move(name); }
  std::int32_t SessionID() const { return session_id_; }
  void SetSessionID(std::int32_t id) { session_id_ = id; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive) { exclusive_ = exclusive; }

 private:
  std::vector<std::unique_ptr<TTesselSessionNamedObject>> named_objects_;  // sequence values
  TTesselBaseSession* keeper_ = nullptr;  // not owned; where the sequence values go when set
  std::string database_name_;       // "MEMORY", "TEMP" or a disk database's name
  std::string database_file_name_;
  std::int32_t session_id_ = -1;    // set by the database the session registers with
  bool read_only_ = false;          // set by the database component before connecting
  bool exclusive_ = false;          // the same
};

#endif  // MIROL_SQLENGINE_STORAGE_SESSION_H
