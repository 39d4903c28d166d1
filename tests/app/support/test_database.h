// Test databases: fresh files made from the starting schema in a temporary
// folder, a private engine lock folder per test process, a connection of the
// test's own to look into a file, and a second process that holds a file
// open the way another running instance of the program would.
#ifndef MIROL_TESTS_APP_SUPPORT_TEST_DATABASE_H
#define MIROL_TESTS_APP_SUPPORT_TEST_DATABASE_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/io/temp_files.h"

// Points FIREBIRD_LOCK at a folder of this process before the engine starts,
// so test processes running in parallel never share lock files.
void UsePrivateFirebirdLock();

// A database file as the installer shipped it (not upgraded), in a folder
// removed with the object.
class TTestDatabase {
 public:
  TTestDatabase();
  const std::string& Path() const { return path_; }
  const std::string& Folder() const { return folder_.Path(); }

 private:
  TTempFolder folder_;
  std::string path_;
};

class TFbDatabase;
class TFbTransaction;

// A connection of the test's own. Every call runs in its own transaction
// and commits; values come back as text, NULL as "<null>", WIN1251 text
// converted to UTF-8, and blanks at the end of CHAR values dropped.
class TDbProbe {
 public:
  explicit TDbProbe(const std::string& path);
  ~TDbProbe();

  std::vector<std::vector<std::string>> Query(const std::string& sql);
  // The first column of the first row; "<none>" when there is no row.
  std::string Scalar(const std::string& sql);
  // Runs a statement sent as it is (UTF-8 text converted to WIN1251); a
  // statement the server refuses is rolled back and its failure raised.
  void Execute(const std::string& sql);

 private:
  std::unique_ptr<TFbDatabase> database_;
  std::unique_ptr<TFbTransaction> transaction_;
};

// Another process that has the database open until the object goes.
class TDatabaseHolder {
 public:
  explicit TDatabaseHolder(const std::string& path);
  ~TDatabaseHolder();

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;  // closing it lets the child end
};

#endif  // MIROL_TESTS_APP_SUPPORT_TEST_DATABASE_H
