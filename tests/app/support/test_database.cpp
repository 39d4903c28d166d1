/*
 * Makes database files for tests and opens them from this process or from a second one. Each test
 * file is a copy of a template built on first use. Both ends of the holder are here:
 * TDatabaseHolder starts this program again with kHoldVariable set, and in that child the static
 * holder_mode object opens the file, reports on its output and waits for its input to end.
 */
#include "tests/app/support/test_database.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/schema/database_file.h"
#include "platform/text/codepage.h"
#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tests/app/support/self_child.h"

namespace {

constexpr const char* kHoldVariable = "MIROL_TEST_HOLD_DATABASE";

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The shipped database is built once per process and copied for each test.
const std::string& TemplateDatabase() {
  // The lock folder is set before the engine creates the file. If creation throws, the static
  // stays uninitialised and the next call tries again.
  static const std::string path = [] {
    UsePrivateFirebirdLock();
    const std::string file = PrivateTempFolder() + "template.mldb";
    CreateDatabaseFile(file);
    return file;
  }();
  return path;
}

// When the test program is started as a holder, it opens the database named
// by the variable, says "ready" and keeps it open until its input closes;
// it never runs a test.
struct THolderMode {
  // Runs while statics are initialised, before main, which is how the child gets here ahead of the
  // tests; without the variable it returns at once.
  THolderMode() {
    const char* path = std::getenv(kHoldVariable);
    if (path == nullptr) return;
    TFbDatabase database;
    database.SetDatabaseName(path);
    database.Open();
    const char ready[] = "ready\n";
    if (write(STDOUT_FILENO, ready, sizeof ready - 1) < 0) _exit(2);
    char buffer[16];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    database.Close();
    _exit(0);
  }
} holder_mode;

}  // namespace

void UsePrivateFirebirdLock() {
  static const bool done = [] {
    const std::string folder = PrivateTempFolder() + "firebird-lock";
    std::filesystem::create_directories(folder);
    setenv("FIREBIRD_LOCK", folder.c_str(), 1);
    return true;
  }();
  (void)done;
}

// path_ is built from folder_, so folder_ has to stay declared before it in the class.
TTestDatabase::TTestDatabase() : folder_(""), path_(folder_.Path() + "test.mldb") {
  std::filesystem::copy_file(TemplateDatabase(), path_);
}

TDbProbe::TDbProbe(const std::string& path)
    : database_(std::make_unique<TFbDatabase>()),
      transaction_(std::make_unique<TFbTransaction>(*database_)) {
  UsePrivateFirebirdLock();
  database_->SetDatabaseName(path);
  database_->Open();
}

// Defined here, where the two engine types are complete. transaction_ is declared last and so is
// destroyed before the database it refers to.
TDbProbe::~TDbProbe() = default;

std::vector<std::vector<std::string>> TDbProbe::Query(const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  transaction_->StartTransaction();
  {
    // The inner block destroys the statement before the commit below.
    TFbStatement statement(*transaction_);
    statement.SetParamCheck(false);
    statement.SetSQL(Utf8ToAnsi(sql));
    statement.ExecQuery();
    for (; !statement.Eof(); statement.Next()) {
      std::vector<std::string> row;
      for (const TFbValue& value : statement.Row()) {
        row.push_back(value.IsNull() ? "<null>" : TrimRight(AnsiToUtf8(value.AsString())));
      }
      rows.push_back(std::move(row));
    }
  }
  transaction_->Commit();
  return rows;
}

std::string TDbProbe::Scalar(const std::string& sql) {
  const auto rows = Query(sql);
  if (rows.empty() || rows[0].empty()) return "<none>";
  return rows[0][0];
}

void TDbProbe::Execute(const std::string& sql) {
  transaction_->StartTransaction();
  try {
    transaction_->ExecuteImmediate(Utf8ToAnsi(sql));
  } catch (...) {
    transaction_->Rollback();
    throw;
  }
  transaction_->Commit();
}

TDatabaseHolder::TDatabaseHolder(const std::string& path) {
  TSelfChild child;
  const TSpawnFailure failure = SpawnSelf(kHoldVariable, path, child);
  if (failure == TSpawnFailure::kPipe) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  if (failure == TSpawnFailure::kSpawn) {
    ADD_FAILURE() << "cannot start the holder process";
    return;
  }
  pid_ = child.pid;
  to_child_ = child.to;
  const int from_child = child.from;
  char ready[6] = {};
  size_t got = 0;
  // A pipe may deliver the six bytes in pieces. If the child dies first, read returns 0 and the
  // short text fails the check below instead of hanging the test.
  while (got < sizeof ready) {
    const ssize_t n = read(from_child, ready + got, sizeof ready - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(from_child);
  EXPECT_EQ(std::string(ready, got), "ready\n") << "the holder did not open the database";
}

TDatabaseHolder::~TDatabaseHolder() {
  // Closed before the wait: the child ends when its input does, so waiting first would block for
  // good.
  if (to_child_ >= 0) close(to_child_);
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}
