// TTesselDatabase: the database component through which data sets reach an
// engine database. It names the database, belongs to a session component,
// holds the engine session (a TTesselLocalSession) while connected, counts
// the references data sets hold, and carries the record and SQL events.
//
// States: disconnected -> Open (connects when needed, one more reference)
// -> connected, RefCount counting -> Close (also on destruction, and when
// the session drops the last reference of a component that does not keep
// its connection) -> disconnected, every data set holding it closed.
//
// A connection may be shared: a component with HandleShared opens on the
// connection of a connected component of the same name that shares it
// (borrowed). Closing the owner of a connection first closes the
// components that borrowed it, so no component keeps a connection that has
// gone.
//
// The component model is that of a program without forms: a component
// belongs to the session it is given (the default session when none), the
// component name is a plain text, and no form streaming or design state
// exists; the events are std::function members.
//
// Errors: the class library's database errors (EDatabaseError) "Database
// name missing", "Database open error", "Cannot perform this operation on
// an open database", each naming the component; 20002 from the session
// list; the engine session's errors when connecting.
//
// Thread safety: RefCount changes only under Lock (write); connecting runs
// under the session's LockSession; the rest is used by one thread.
#ifndef MIROL_SQLENGINE_SQL_DATABASE_H
#define MIROL_SQLENGINE_SQL_DATABASE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/storage/base/read_write_thread_sync.h"
#include "sqlengine/storage/value/variant.h"

class TTesselDataSet;
class TTesselLocalSession;
class TTesselQuery;
class TTesselSession;

// What a database component knows of a data set that holds it.
class TTesselDatabaseUser {
 public:
  virtual ~TTesselDatabaseUser() = default;
  // Closes the data set, which releases the database (RemoveDataSet).
  virtual void CloseDataSet() = 0;
};

using TTesselBeforeInsertRecord =
    std::function<void(TTesselDataSet* sender, const std::string& table_name, TTesselArrayOfTTesselVariant& values,
                       bool& abort)>;
using TTesselAfterInsertRecord =
    std::function<void(TTesselDataSet* sender, const std::string& table_name, TTesselArrayOfTTesselVariant& values)>;
using TTesselBeforeUpdateRecord =
    std::function<void(TTesselDataSet* sender, const std::string& table_name, TTesselArrayOfTTesselVariant& old_values,
                       TTesselArrayOfTTesselVariant& new_values, bool& abort)>;
using TTesselAfterUpdateRecord =
    std::function<void(TTesselDataSet* sender, const std::string& table_name, TTesselArrayOfTTesselVariant& old_values,
                       TTesselArrayOfTTesselVariant& new_values)>;
using TTesselBeforeDeleteRecord = TTesselBeforeInsertRecord;
using TTesselAfterDeleteRecord = TTesselAfterInsertRecord;
using TTesselBeforeExecuteSQL = std::function<void(TTesselQuery* sender, bool& abort)>;
using TTesselAfterExecuteSQL = std::function<void(TTesselQuery* sender)>;

class TTesselDatabase {
 public:
  static constexpr char kDefaultNamePrefix[] = "TesselTableDB_";

  // Joins `session`, or the default session when none; DatabaseName is
  // "TesselTableDB_" and a random number.
  explicit TTesselDatabase(TTesselSession* session = nullptr, std::string component_name = {});
  TTesselDatabase(const TTesselDatabase&) = delete;
  TTesselDatabase& operator=(const TTesselDatabase&) = delete;
  // Closes and leaves the session.
  ~TTesselDatabase();

  void Open();
  void Close();
  bool Connected() const { return handle_ != nullptr; }
  void SetConnected(bool connected);

  const std::string& DatabaseName() const { return database_name_; }
  void SetDatabaseName(std::string_view name);
  const std::string& DatabaseFileName() const { return database_file_name_; }
  void SetDatabaseFileName(std::string_view name);
  // The session's name; an empty name is the default session.
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(std::string_view name);
  bool KeepConnection() const { return keep_connection_; }
  void SetKeepConnection(bool keep);
  bool HandleShared() const { return handle_shared_; }
  void SetHandleShared(bool shared) { handle_shared_ = shared; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive) { exclusive_ = exclusive; }
  bool LocalDatabase() const { return local_database_; }
  void SetLocalDatabase(bool local) { local_database_ = local; }
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool temporary) { temporary_ = temporary; }
  bool HandleBorrowed() const { return handle_borrowed_; }
  const std::string& Name() const { return name_; }

  // The engine session while connected, else null.
  TTesselLocalSession* Handle() const { return handle_; }
  TTesselSession* Session() const { return session_; }
  std::int32_t RefCount() const { return ref_count_; }

  // Whether the database has the table; a component that cannot connect
  // answers false. The connection state is as before afterwards.
  bool TableExists(std::string_view name);
  // Whether the engine has the database.
  bool DatabaseExists();

  void LockDatabase(bool write);
  void UnlockDatabase();
  // One reference less (none below 0); the count left. REQUIRES: Lock held.
  std::int32_t ReleaseReference();
  // Finds the session named SessionName and joins it; with `activate` an
  // unknown name raises 20002 and the session is made active.
  void AttachToSession(bool activate);
  // Closes and leaves the session for the default one (or none when the
  // session going is the default one).
  void LeaveSession();

  // ---- Data sets holding the database ------------------------------------------------
  void AddDataSet(TTesselDatabaseUser& data_set) { data_sets_.push_back(&data_set); }
  void RemoveDataSet(TTesselDatabaseUser& data_set);
  std::int32_t DataSetCount() const { return static_cast<std::int32_t>(data_sets_.size()); }
  TTesselDatabaseUser& DataSet(std::int32_t index) const { return *data_sets_[static_cast<std::size_t>(index)]; }

  // ---- Events ---------------------------------------------------------------------------
  TTesselBeforeInsertRecord BeforeInsertRecord;
  TTesselAfterInsertRecord AfterInsertRecord;
  TTesselBeforeUpdateRecord BeforeUpdateRecord;
  TTesselAfterUpdateRecord AfterUpdateRecord;
  TTesselBeforeDeleteRecord BeforeDeleteRecord;
  TTesselAfterDeleteRecord AfterDeleteRecord;
  TTesselBeforeExecuteSQL BeforeExecuteSQL;
  TTesselAfterExecuteSQL AfterExecuteSQL;

  // A Before raiser clears `abort` and calls its handler when one is set.
  void DoBeforeInsertRecord(TTesselDataSet* sender, const std::string& table_name,
                            TTesselArrayOfTTesselVariant& values, bool& abort);
  void DoAfterInsertRecord(TTesselDataSet* sender, const std::string& table_name,
                           TTesselArrayOfTTesselVariant& values);
  void DoBeforeUpdateRecord(TTesselDataSet* sender, const std::string& table_name,
                            TTesselArrayOfTTesselVariant& old_values, TTesselArrayOfTTesselVariant& new_values,
                            bool& abort);
  void DoAfterUpdateRecord(TTesselDataSet* sender, const std::string& table_name,
                           TTesselArrayOfTTesselVariant& old_values, TTesselArrayOfTTesselVariant& new_values);
  void DoBeforeDeleteRecord(TTesselDataSet* sender, const std::string& table_name,
                            TTesselArrayOfTTesselVariant& values, bool& abort);
  void DoAfterDeleteRecord(TTesselDataSet* sender, const std::string& table_name,
                           TTesselArrayOfTTesselVariant& values);
  void DoBeforeExecuteSQL(TTesselQuery* sender, bool& abort);
  void DoAfterExecuteSQL(TTesselQuery* sender);

 private:
  void CheckNotConnected() const;
  void CheckDuplicateName(std::string_view name);
  bool AcquireSharedHandle();
  void OpenConnection();
  void FreeHandle();
  void CloseDataSets();
  void SetSession(TTesselSession* session);

  std::string name_;  // component name
  std::vector<TTesselDatabaseUser*> data_sets_;  // holding the database; not owned
  bool keep_connection_ = true;
  bool temporary_ = false;        // made by a session for a data set
  bool handle_borrowed_ = false;  // handle_ belongs to another component
  bool handle_shared_ = false;
  bool read_only_ = false;
  std::int32_t ref_count_ = 0;    // guarded by lock_
  TTesselLocalSession* handle_ = nullptr;            // own_handle_, or another component's
  std::unique_ptr<TTesselLocalSession> own_handle_;  // a connection of this component
  TTesselSession* session_ = nullptr;                // joined; not owned
  std::string session_name_;
  std::string database_name_;
  std::string database_file_name_;
  bool exclusive_ = false;
  bool local_database_ = true;
  bool destroying_ = false;
  TTesselReadWriteThreadSyncByCriticalSections lock_;
};

#endif  // MIROL_SQLENGINE_SQL_DATABASE_H
