/*
 * Connects one session to a database in the registry and passes the session's questions and
 * transactions on to it. The database is found by name under the registry's write lock, and
 * database_data_ points at it while the session is connected. Questions that go through Ask also
 * work without a connection, by looking the database up for that one call. Transactions need a
 * connection, and at most one is open at a time; disconnecting rolls it back before the session
 * leaves the database.
 */
#include "sqlengine/sql/engine/local_session.h"

#include <filesystem>
#include <system_error>

#include "platform/io/scope_guard.h"
#include "platform/text/text_case.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/engine/database_registry.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/database/temporary_database.h"
#include "sqlengine/storage/database/transaction.h"

// Keeps a reference to the registry, which must outlive the session: disconnecting in the
// destructor still locks it.
TTesselLocalSession::TTesselLocalSession(TTesselDatabaseRegistry& registry, std::string database_name,
                                         std::string database_file_name)
    : registry_(registry) {
  SetDatabaseName(std::move(database_name));
  SetDatabaseFileName(std::move(database_file_name));
}

TTesselLocalSession::~TTesselLocalSession() {
  try {
    SetConnected(false);
  } catch (...) {
    // A session that goes disconnects quietly.
  }
}

// With the memory or temporary name the file name is ignored; with another name it is the file
// name, not DatabaseName, that must equal the registered name. The registered name is compared
// without regard to case.
bool TTesselLocalSession::MatchesDatabase(const TTesselDatabaseData& database) const {
  if (DatabaseName() == TTesselMemoryDatabaseData::kName) {
    return AnsiSameText(database.Name(), TTesselMemoryDatabaseData::kName);
  }
  if (DatabaseName() == TTesselTemporaryDatabaseData::kName) {
    return AnsiSameText(database.Name(), TTesselTemporaryDatabaseData::kName);
  }
  return AnsiSameText(database.Name(), DatabaseFileName());
}

TTesselDatabaseData* TTesselLocalSession::FindRegisteredDatabase() {
  return registry_.Find([this](const TTesselDatabaseData& database) { return MatchesDatabase(database); });
}

// The guard ends on return, so a caller that goes on using the reference holds the registry lock
// itself, as Ask and SetConnected do; the lock is re-entrant. No match raises 20903.
TTesselDatabaseData& TTesselLocalSession::GetDatabaseData() {
  TTesselLockGuard guard(registry_.Lock(), true);
  TTesselDatabaseData* database = FindRegisteredDatabase();
  if (database == nullptr) throw ETesselException(kDatabaseNotFound20903, {DatabaseName()});
  return *database;
}

// Runs `ask` on the connected database, or on the one found by name, with the registry
// write-locked until the answer is back. The return type is deduced from the body, so this
// definition must stand above the methods that call it.
template <typename TAsk>
auto TTesselLocalSession::Ask(TAsk&& ask) {
  TTesselLockGuard guard(registry_.Lock(), true);
  TTesselDatabaseData& database = database_data_ != nullptr ? *database_data_ : GetDatabaseData();
  return ask(database);
}

void TTesselLocalSession::SetConnected(bool connected) {
  if (connected == GetConnected()) return;
  TTesselLockGuard guard(registry_.Lock(), true);
  if (connected) {
    transaction_.reset();
    TTesselDatabaseData& database = GetDatabaseData();
    // Should RegisterSession throw, the database is closed again and database_data_, set last,
    // stays unset.
    TScopeGuard close([&database] { database.CloseDatabase(); });
    database.RegisterSession(this);
    close.Dismiss();
    database_data_ = &database;
    return;
  }
  TTesselDatabaseData* database = database_data_;
  if (transaction_ != nullptr) {
    // Moved out first, so transaction_ is already null while the rollback runs, and the
    // transaction is destroyed before database_data_ is cleared.
    std::unique_ptr<TTesselTransaction> open = std::move(transaction_);
    try {
      open->Rollback();
    } catch (...) {
      // Disconnecting goes on: the session's work is dropped either way.
    }
  }
  // Cleared before the calls below, so the session no longer points at the database even if one of
  // them throws; the local copy serves them.
  database_data_ = nullptr;
  database->UnregisterSession(this);
  database->CloseDatabase();
}

void TTesselLocalSession::CreateDatabase() {
  TTesselLockGuard guard(registry_.Lock(), true);
  if (FindRegisteredDatabase() != nullptr) throw ETesselException(kDatabaseAlreadyOpen20092);
  // No disk databases: nothing can be made from a file name.
  throw ETesselException(kDatabaseNotFound20903, {DatabaseName()});
}

void TTesselLocalSession::DatabaseMaintenance() {
  if (database_data_ == nullptr) throw ETesselException(kNilPointer11235);
  database_data_->DatabaseMaintenance();
}

double TTesselLocalSession::GetDatabaseFloatValue() {
  return Ask([this](TTesselDatabaseData& database) { return database.GetFloatValue(this); });
}

std::int32_t TTesselLocalSession::GetDatabaseIntValueA() {
  return Ask([this](TTesselDatabaseData& database) { return database.GetIntValueA(this); });
}

std::int32_t TTesselLocalSession::GetDatabaseIntValueB() {
  return Ask([this](TTesselDatabaseData& database) { return database.GetIntValueB(this); });
}

bool TTesselLocalSession::CheckDatabaseA() {
  return Ask([this](TTesselDatabaseData& database) { return database.CheckA(this); });
}

bool TTesselLocalSession::CheckDatabaseB() {
  return Ask([this](TTesselDatabaseData& database) { return database.CheckB(this); });
}

bool TTesselLocalSession::CheckDatabaseC() {
  return Ask([this](TTesselDatabaseData& database) { return database.CheckC(this); });
}

bool TTesselLocalSession::CheckDatabaseD() {
  return Ask([this](TTesselDatabaseData& database) { return database.CheckD(this); });
}

// Asks the file system, not the registry. With the error_code overload a failed query gives false
// instead of an exception, and a directory gives false too.
bool TTesselLocalSession::DatabaseFileExists() {
  std::error_code error;
  return !DatabaseFileName().empty() && std::filesystem::is_regular_file(DatabaseFileName(), error);
}

void TTesselLocalSession::ForEachTable(std::vector<std::string>& names) {
  Ask([&names](TTesselDatabaseData& database) { database.GetTableNames(names); });
}

// False means the database lacks the table; when no database matches, Ask raises 20903 instead.
bool TTesselLocalSession::TableExists(std::string_view name) {
  return Ask([name](TTesselDatabaseData& database) { return database.TableExists(name); });
}

void TTesselLocalSession::DatabaseTextOperation(std::string_view first, std::string_view second) {
  Ask([&](TTesselDatabaseData& database) { database.TextOperation(this, first, second); });
}

void TTesselLocalSession::DatabaseOperation() {
  Ask([this](TTesselDatabaseData& database) { database.Operation(this); });
}

void TTesselLocalSession::StartTransaction() {
  TTesselLockGuard guard(registry_.Lock(), true);
  if (database_data_ == nullptr) throw ETesselException(kNilPointer10813);
  if (transaction_ != nullptr) {
    throw ETesselException(kTransactionAlreadyStarted10814, {database_data_->Name()});
  }
  if (database_data_->Name() == TTesselMemoryDatabaseData::kName ||
      database_data_->Name() == TTesselTemporaryDatabaseData::kName) {
    throw ETesselException(kTransactionDiskOnly10831);
  }
  transaction_ = std::make_unique<TTesselTransaction>(*this, *database_data_);
}

void TTesselLocalSession::Commit(bool flush) {
  if (database_data_ == nullptr) throw ETesselException(kNilPointer10815);
  if (transaction_ == nullptr) {
    throw ETesselException(kTransactionNotStarted10816, {database_data_->Name()});
  }
  // Taken out of the session before committing: if Commit throws, the transaction is destroyed on
  // the way out and the session has none open. A second Commit then raises 10816, and
  // StartTransaction can begin a new one. Rollback works the same way.
  std::unique_ptr<TTesselTransaction> open = std::move(transaction_);
  open->Commit(flush);
}

void TTesselLocalSession::Rollback() {
  if (database_data_ == nullptr) throw ETesselException(kNilPointer10817);
  if (transaction_ == nullptr) {
    throw ETesselException(kTransactionNotStarted10818, {database_data_->Name()});
  }
  std::unique_ptr<TTesselTransaction> open = std::move(transaction_);
  open->Rollback();
}

// Does nothing without a connection; unlike Ask, it does not look the database up by name.
void TTesselLocalSession::ReleaseSessionData() {
  if (database_data_ != nullptr) database_data_->ReleaseSessionData(SessionID());
}
