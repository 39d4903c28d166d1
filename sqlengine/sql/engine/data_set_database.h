// TTesselDataSetDatabase: the session side of a data set. It keeps which
// session (empty: the default one) and which database (default "MEMORY")
// the data set names, and holds that database component from the moment
// the data set has a first reason to (one of 16 flags: open, prepared, an
// ExecSQL running, a table or index operation, a provider transaction)
// until the last reason ends, with the data set in the component's list
// meanwhile.
//
// Getting the database: the session named SessionName (20002 when none)
// opens the component of DatabaseName; when it gives none the flag is
// refused with 11245 "Cannot open database '%s'", followed by what made
// opening fail when something did.
//
// Errors besides: "Cannot perform this operation on an open database"
// (EDatabaseError) when DatabaseName changes while the component is held.
//
// Thread safety: used by the data set's thread.
#ifndef MIROL_SQLENGINE_SQL_DATA_SET_DATABASE_H
#define MIROL_SQLENGINE_SQL_DATA_SET_DATABASE_H

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

class TTesselDatabase;
class TTesselDatabaseUser;

class TTesselDataSetDatabase {
 public:
  static constexpr std::size_t kFlagCount = 16;
  static constexpr char kMemoryDatabaseName[] = "MEMORY";

  // `user` is the data set; it must outlive this object.
  explicit TTesselDataSetDatabase(TTesselDatabaseUser& user, std::string component_name = {});
  TTesselDataSetDatabase(const TTesselDataSetDatabase&) = delete;
  TTesselDataSetDatabase& operator=(const TTesselDataSetDatabase&) = delete;
  // Releases a database still held.
  ~TTesselDataSetDatabase();

  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(std::string_view name) { session_name_.assign(name); }
  const std::string& DatabaseName() const { return database_name_; }
  // Also sets InMemory: the name is "MEMORY" without regard to case.
  void SetDatabaseName(std::string_view name);
  bool InMemory() const { return in_memory_; }
  // True also names the database "MEMORY".
  void SetInMemory(bool in_memory);

  // The held component, or null.
  TTesselDatabase* Database() const { return database_; }
  bool DatabaseFlag(std::size_t flag) const { return flags_.test(flag); }
  // Setting a first flag takes the database; clearing the last releases it.
  void SetDatabaseFlag(std::size_t flag, bool value);

 private:
  void AcquireDatabase();
  void ReleaseDatabase() noexcept;

  TTesselDatabaseUser& user_;
  std::string name_;  // the data set's component name, for errors
  std::string session_name_;
  std::string database_name_ = kMemoryDatabaseName;
  bool in_memory_ = true;
  TTesselDatabase* database_ = nullptr;  // held while flags_ is not empty
  std::bitset<kFlagCount> flags_;
};

#endif  // MIROL_SQLENGINE_SQL_DATA_SET_DATABASE_H
