/*
 * Ties a data set to its database component by a set of flags. The first flag set opens the
 * database through the named session and enters the data set in its list; clearing the last flag
 * takes it out and lets the session close the database. The destructor does the same release for a
 * component still held.
 */
#include "sqlengine/sql/engine/data_set_database.h"

#include "platform/text/text_case.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/engine/component_errors.h"
#include "sqlengine/sql/engine/database.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/engine/session.h"
#include "sqlengine/sql/engine/session_list.h"
#include "sqlengine/storage/base/exception.h"

TTesselDataSetDatabase::TTesselDataSetDatabase(TTesselDatabaseUser& user, std::string component_name)
    : user_(user), name_(std::move(component_name)) {}

TTesselDataSetDatabase::~TTesselDataSetDatabase() {
  if (database_ != nullptr) ReleaseDatabase();
}

void TTesselDataSetDatabase::SetDatabaseName(std::string_view name) {
  if (name == database_name_) return;
  if (database_ != nullptr) ComponentError(tessel_error::kMsgDatabaseOpen, name_);
  database_name_.assign(name);
  in_memory_ = AnsiSameText(database_name_, kMemoryDatabaseName);
}

void TTesselDataSetDatabase::SetInMemory(bool in_memory) {
  in_memory_ = in_memory;
  if (in_memory) database_name_ = kMemoryDatabaseName;
}

void TTesselDataSetDatabase::SetDatabaseFlag(std::size_t flag, bool value) {
  // Setting a flag twice changes nothing, so flags are not counted: one clear undoes any number of
  // sets.
  if (flags_.test(flag) == value) return;
  if (value) {
    // The flag is set only after the database is acquired, so a failed open leaves no flag behind
    // and a later attempt tries again.
    if (flags_.none()) AcquireDatabase();
    flags_.set(flag);
    return;
  }
  flags_.reset(flag);
  if (flags_.none()) ReleaseDatabase();
}

void TTesselDataSetDatabase::AcquireDatabase() {
  TTesselSession& session = TTesselEngine::Get().Sessions().GetSession(session_name_);
  std::string failure;
  TTesselDatabase* database = session.OpenDatabase(database_name_, &failure);
  if (database == nullptr) {
    if (failure.empty()) throw ETesselException(kCannotOpenDatabase11245, {database_name_});
    throw ETesselException(kCannotOpenDatabaseBecause11245, {database_name_, failure});
  }
  database_ = database;
  database_->AddDataSet(user_);
}

void TTesselDataSetDatabase::ReleaseDatabase() noexcept {
  // The members are cleared before the component is called, so this object no longer shows a held
  // database during those calls.
  TTesselDatabase* database = database_;
  database_ = nullptr;
  flags_.reset();
  database->RemoveDataSet(user_);
  try {
    if (database->Session() != nullptr) database->Session()->CloseDatabase(*database);
  } catch (...) {
    // Releasing cannot fail for the data set: the component is closed with
    // its session at the latest.
  }
}
