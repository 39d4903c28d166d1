// A fresh database file for one test: created in a temporary folder of its
// own, attached, with a transaction object ready (not started), and removed
// with its folder at the end. The first use in a process points FIREBIRD_LOCK
// at a private lock folder, so test processes run in parallel.
#ifndef MIROL_TESTS_PLATFORM_SUPPORT_FB_TEST_DATABASE_H
#define MIROL_TESTS_PLATFORM_SUPPORT_FB_TEST_DATABASE_H

#include <memory>
#include <string>

#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_transaction.h"

// Points FIREBIRD_LOCK at a folder of this process (once per process).
void UseTestLockFolder();

class TFbTestDatabase {
 public:
  TFbTestDatabase();
  ~TFbTestDatabase();
  TFbTestDatabase(const TFbTestDatabase&) = delete;
  TFbTestDatabase& operator=(const TFbTestDatabase&) = delete;

  TFbDatabase& Database() { return *database_; }
  TFbTransaction& Transaction() { return *transaction_; }
  const std::string& Folder() const { return folder_; }
  const std::string& Path() const { return path_; }

  // Runs statements one by one in a transaction of their own and commits,
  // for setting up tables; the test's transaction is left as it was.
  void Execute(std::initializer_list<const char*> statements);

 private:
  std::string folder_;
  std::string path_;
  std::unique_ptr<TFbDatabase> database_;
  std::unique_ptr<TFbTransaction> transaction_;
};

#endif  // MIROL_TESTS_PLATFORM_SUPPORT_FB_TEST_DATABASE_H
