/*
 * Builds and tears down a throwaway Firebird database: the lock folder is set first, then come the
 * folder, the file and a transaction object, which the destructor releases in reverse.
 */
#include "tests/platform/support/fb_test_database.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace {

std::string MakeTempFolder(const char* prefix) {
  // mkdtemp overwrites the six X's in this buffer, so pattern holds the finished path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  return pattern;
}

// Removes the process's lock folder when the process ends.
struct LockFolder {
  std::string path;
  ~LockFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

void UseTestLockFolder() {
  static LockFolder folder;
  if (!folder.path.empty()) return;
  folder.path = MakeTempFolder("mirol-fb-lock-");
  setenv("FIREBIRD_LOCK", folder.path.c_str(), 1);
}

TFbTestDatabase::TFbTestDatabase() {
  UseTestLockFolder();
  folder_ = MakeTempFolder("mirol-fb-test-");
  path_ = folder_ + "/test.mldb";
  database_ = std::make_unique<TFbDatabase>();
  database_->SetDatabaseName(path_);
  database_->CreateDatabase();
  transaction_ = std::make_unique<TFbTransaction>(*database_);
}

TFbTestDatabase::~TFbTestDatabase() {
  // The transaction was built on the database, so it goes first; the folder follows once both
  // objects are gone.
  transaction_.reset();
  database_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void TFbTestDatabase::Execute(std::initializer_list<const char*> statements) {
  TFbTransaction setup(*database_);
  for (const char* sql : statements) {
    setup.StartTransaction();
    setup.ExecuteImmediate(sql);
    setup.Commit();
  }
}
