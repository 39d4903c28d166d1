/*
 * Checks the life of a database connection: preparing the environment, creating a file, opening,
 * closing and reopening it, and the errors when that cannot work. The fixture's tests share one
 * kind of setup, a test database held open by db_, and add connections of their own beside it.
 * Tests that change the environment or need a second engine run their body in a child process and
 * report through its exit code, and for the locked file through its error output too. Failed opens
 * are followed by a check that the object is not left connected.
 */
#include "platform/firebird/fb_database.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tests/platform/support/fb_test_database.h"

namespace {

// Runs in a fresh process (the threadsafe death-test style re-executes the
// test binary), so the engine of this process never sees the changes.
TEST(FbEnvironmentTest, DefaultLockFolderIsMadeOnlyWhenNoneIsSet) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child can hand back only its exit code, so the results are put into booleans before the
  // folders are removed. The process id in the folder name keeps parallel runs apart.
  EXPECT_EXIT(
      {
        const std::string runtime = "/tmp/mirol-fb-env-" + std::to_string(getpid());
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("FIREBIRD_LOCK");
        FbPrepareEnvironment();
        const char* lock = getenv("FIREBIRD_LOCK");
        struct stat info {};
        const bool made = lock != nullptr && std::string(lock) == runtime + "/mirol-firebird" &&
                          stat(lock, &info) == 0 && S_ISDIR(info.st_mode);
        const bool root = getenv("FIREBIRD") != nullptr;
        rmdir((runtime + "/mirol-firebird").c_str());
        rmdir(runtime.c_str());
        std::exit(made && root ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // With both variables set beforehand, FbPrepareEnvironment must leave the caller's values as
  // they are. The rmdir clears the lock folder if the call made one and simply fails if it did
  // not.
  EXPECT_EXIT(
      {
        setenv("FIREBIRD_LOCK", "/tmp/mirol-fb-env-caller", 1);
        setenv("FIREBIRD", "/caller/root", 1);
        FbPrepareEnvironment();
        const bool kept = std::string(getenv("FIREBIRD_LOCK")) == "/tmp/mirol-fb-env-caller" &&
                          std::string(getenv("FIREBIRD")) == "/caller/root";
        rmdir("/tmp/mirol-fb-env-caller");
        std::exit(kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

class FbDatabaseTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so a database closed in one test does
  // not affect the next.
  TFbTestDatabase db_;
};

TEST_F(FbDatabaseTest, ReopensAfterCloseAndStatementsPrepareAgain) {
  TFbTransaction transaction(db_.Database());
  TFbStatement query(transaction);
  query.SetSQL("select count(*) from rdb$database");
  transaction.StartTransaction();
  query.ExecQuery();
  EXPECT_TRUE(query.Prepared());
  // Closing reaches the objects that hang on the connection: the transaction ends and the
  // statement loses its prepared form but keeps its SQL text. After reopening, a new transaction
  // must be started before ExecQuery can prepare that text again.
  db_.Database().Close();  // rolls the open transaction back
  EXPECT_FALSE(db_.Database().Connected());
  EXPECT_FALSE(transaction.InTransaction());
  EXPECT_FALSE(query.Prepared());
  db_.Database().Open();
  transaction.StartTransaction();
  query.ExecQuery();
  EXPECT_EQ(query.Field(0).AsInteger(), 1);
}

TEST_F(FbDatabaseTest, CreatedDatabaseUsesWin1251AndThePageSize) {
  TFbTransaction transaction(db_.Database());
  transaction.StartTransaction();
  TFbStatement query(transaction);
  // Both system tables hold a single row, so the join gives exactly one. The character set name is
  // stored padded with blanks, hence the trim.
  query.SetSQL("select trim(rdb$character_set_name), mon$page_size, mon$sql_dialect "
               "from rdb$database, mon$database");
  query.ExecQuery();
  EXPECT_EQ(query.Field(0).AsString(), "WIN1251");
  EXPECT_EQ(query.Field(1).AsInteger(), TFbDatabase::kDefaultPageSize);
  EXPECT_EQ(query.Field(2).AsInteger(), 3);
}

TEST_F(FbDatabaseTest, CreatingOverAnExistingFileFailsAndLeavesItAlone) {
  TFbDatabase second;
  second.SetDatabaseName(db_.Path());
  EXPECT_THROW(second.CreateDatabase(), EFbError);
  EXPECT_FALSE(second.Connected());
  EXPECT_TRUE(db_.Database().Connected());
}

TEST_F(FbDatabaseTest, MissingOrBrokenFileRaises) {
  TFbDatabase database;
  EXPECT_THROW(database.Open(), EFbError);  // no name
  database.SetDatabaseName(db_.Folder() + "/missing.mldb");
  try {
    database.Open();
    FAIL();
  } catch (const EFbError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.mldb"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(database.Connected());
  const std::string broken = db_.Folder() + "/broken.mldb";
  {
    FILE* file = fopen(broken.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The file exists and has 16384 bytes to read, but they are no database header, so this
    // failure differs from that of the missing file above.
    const std::string junk(16384, 'j');
    fwrite(junk.data(), 1, junk.size(), file);
    fclose(file);
  }
  database.SetDatabaseName(broken);
  EXPECT_THROW(database.Open(), EFbError);
  EXPECT_FALSE(database.Connected());
}

TEST_F(FbDatabaseTest, FileLockedByAnotherEngineInstanceCannotBeOpened) {
  // Another process's engine holds an exclusive lock on the whole file; a
  // lock taken on a descriptor of our own stands in for it.
  const std::string path = db_.Folder() + "/held.mldb";
  {
    // The inner block destroys the creator, and its hold on the file must be gone by then: flock
    // below does not wait and would fail at once.
    TFbDatabase creator;
    creator.SetDatabaseName(path);
    creator.CreateDatabase();
  }
  // A flock lock belongs to the open file description, so one taken here conflicts with the
  // engine's own descriptor even within the same process.
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  TFbDatabase database;
  database.SetDatabaseName(path);
  try {
    database.Open();
    FAIL() << "held file opened";
  } catch (const EFbError& e) {
    EXPECT_NE(std::string(e.what()).find("I/O error during \"lock\" operation for file"),
              std::string::npos)
        << e.what();
    EXPECT_EQ(e.SQLCode(), -902);
  }
  EXPECT_FALSE(database.Connected());
  flock(fd, LOCK_UN);
  close(fd);
  // The same object is opened again once the lock is released, so a failed Open must leave it fit
  // for another try.
  database.Open();
  EXPECT_TRUE(database.Connected());
}


// Another instance of the program holds the database: a second process
// cannot attach it. The child re-executes this test binary and finds the
// path of the file this process holds in the environment.
TEST(FbDatabaseProcessTest, FileOpenInAnotherProcessCannotBeOpened) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr char kHeldPath[] = "MIROL_FB_TEST_HELD_PATH";
  std::unique_ptr<TFbTestDatabase> held;
  // The child runs this test from its start, but finds the variable set and so makes no database
  // of its own. In the parent, held must live until EXPECT_EXIT is done, or the file would no
  // longer be in use.
  if (getenv(kHeldPath) == nullptr) {
    held = std::make_unique<TFbTestDatabase>();
    setenv(kHeldPath, held->Path().c_str(), 1);
  }
  // Exit code 0 means the expected error, 1 an EFbError with another SQL code, and 2 that the file
  // could be opened. The message goes to stderr, where the pattern is matched.
  EXPECT_EXIT(
      {
        TFbDatabase other;
        other.SetDatabaseName(getenv(kHeldPath));
        try {
          other.Open();
        } catch (const EFbError& e) {
          std::fprintf(stderr, "%s\n", e.what());
          std::exit(e.SQLCode() == -902 ? 0 : 1);
        }
        std::exit(2);
      },
      ::testing::ExitedWithCode(0),
      "I/O error during \"lock\" operation for file \".*test.mldb\"\n"
      "Database already opened with engine instance, incompatible with current");
  // Without this a repeated run in the same process would take the child's path: it would make no
  // database and hold no file.
  unsetenv(kHeldPath);
}

}  // namespace
