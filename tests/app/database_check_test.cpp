// The start-up check of the database file. The fixtures are program
// databases on which reads were killed many times; as they are, they hold
// the last completed read (4,000 lines, KSKT 560 060,00; the probe drops a
// fraction's trailing zeros), and a sweep
// without a validation first turned them into 6,697 and 5,305 lines: the
// engine skipped pages whose pointer pages marked them swept after the
// crash, then took the dead transactions' lines on them as committed.
#include "app/schema/database_check.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_service.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/temp_files.h"
#include "tests/app/support/database_admin.h"
#include "tests/app/support/program_start.h"
#include "tests/app/support/self_child.h"
#include "tests/app/support/started_module.h"
#include "tests/app/support/test_database.h"

namespace {

constexpr const char* kDyingVariable = "MIROL_TEST_DYING_WRITER";

// The child: attaches the named file, deletes the trial-balance lines and
// stores others in a transaction it never ends, then is killed.
struct TDyingWriter {
  TDyingWriter() {
    const char* path = std::getenv(kDyingVariable);
    if (path == nullptr) return;
    TFbDatabase database;
    database.SetDatabaseName(path);
    database.Open();
    TFbTransaction transaction(database);
    transaction.StartTransaction();
    transaction.ExecuteImmediate("delete from tbalance");
    transaction.ExecuteImmediate(
        "insert into tbalance (profile_id, period_id, smetka, kskt) "
        "select first 1 profile_id, (select first 1 period_id from period), '9999', 1 from profile");
    raise(SIGKILL);
  }
} dying_writer;

void KillWhileWriting(const std::string& path) {
  TSelfChild child;
  ASSERT_EQ(SpawnSelf(kDyingVariable, path, child), TSpawnFailure::kNone);
  close(child.to);
  close(child.from);
  int status = 0;
  waitpid(child.pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was to be killed";
}


std::string TrialBalance(const std::string& path) {
  TDbProbe probe(path);
  const auto rows = probe.Query("select count(*), sum(kskt) from tbalance");
  return rows.at(0).at(0) + " lines, KSKT " + rows.at(0).at(1);
}

std::int64_t SweepIntervalOf(const std::string& path) {
  TFbDatabase database;
  database.SetDatabaseName(path);
  database.Open();
  return database.SweepInterval();
}

class DatabaseCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { UsePrivateFirebirdLock(); }

  std::string Fixture(const std::string& name) {
    const std::string copy = files_.Path() + name;
    GunzipFile(std::string(MIROL_SOURCE_DIR) + "/tests/app/fixtures/crash_sweep/" + name + ".mldb.gz", copy);
    return copy;
  }

  TTempFolder files_{""};
};

TEST_F(DatabaseCheckTest, AFileKilledManyTimesKeepsTheLastCompletedReadOnceTheProgramHasStarted) {
  struct Case {
    const char* file;
    const char* swept_unrepaired;  // what a sweep without the program made of it
  };
  for (const Case& c : {Case{"after_14_kills", "6697 lines, KSKT 984491,24"},
                        Case{"after_16_kills", "5305 lines, KSKT 677771,87"}}) {
    SCOPED_TRACE(c.file);
    const std::string control = Fixture(std::string(c.file));
    const std::string opened = files_.Path() + c.file + "_opened.mldb";
    std::filesystem::copy_file(control, opened);
    EXPECT_EQ(TrialBalance(control), "4000 lines, KSKT 560060");
    // The fault as it was: swept without the repair.
    EXPECT_EQ(SweepByHand(control), "");
    EXPECT_EQ(TrialBalance(control), c.swept_unrepaired);

    const TProgramRun run = StartAndCloseProgram(opened);
    EXPECT_EQ(run.outcome, TStartupOutcome::kReady);
    EXPECT_TRUE(run.messages.empty()) << run.messages.front().text;
    EXPECT_EQ(SweepIntervalOf(opened), 0);
    EXPECT_EQ(SweepByHand(opened), "");
    EXPECT_EQ(TrialBalance(opened), "4000 lines, KSKT 560060");
  }
}

TEST_F(DatabaseCheckTest, OnlyAStartAfterAnUncleanEndValidatesAndSweeps) {
  TStartedModule m;
  m.Exec("insert into tbalance (profile_id, period_id, smetka, kskt) values (" + std::to_string(m.ProfileId()) +
         ", " + std::to_string(m.PeriodId()) + ", '1000', 12.5)");
  m.Module().Shutdown();
  m.Module().Database().Close();
  const std::string path = m.DatabasePath();
  // A file made by the program never sweeps by itself.
  EXPECT_EQ(SweepIntervalOf(path), 0);

  // Closed cleanly, twice: nothing to repair.
  for (int start = 0; start < 2; ++start) {
    TFbDatabase database;
    database.SetDatabaseName(path);
    database.Open();
    const TDatabaseCheckResult result = CheckDatabaseAtStartup(database);
    EXPECT_FALSE(result.unclean_end) << "oldest interesting " << result.counters.oldest_interesting
                                     << ", oldest active " << result.counters.oldest_active;
    EXPECT_TRUE(database.Connected());
    EXPECT_EQ(StartAndCloseProgram(path).outcome, TStartupOutcome::kReady);
  }

  KillWhileWriting(path);
  {
    TFbDatabase database;
    database.SetDatabaseName(path);
    database.Open();
    const TDatabaseCheckResult result = CheckDatabaseAtStartup(database);
    EXPECT_TRUE(result.unclean_end) << "oldest interesting " << result.counters.oldest_interesting
                                    << ", oldest active " << result.counters.oldest_active << ", next "
                                    << result.counters.next;
    EXPECT_EQ(result.validation.Errors(), 0) << result.validation.text;
    EXPECT_TRUE(database.Connected());
    // The sweep moved the oldest interesting transaction past the dead one.
    const TDatabaseCheckResult again = CheckDatabaseAtStartup(database);
    EXPECT_FALSE(again.unclean_end) << "oldest interesting " << again.counters.oldest_interesting
                                    << ", oldest active " << again.counters.oldest_active << ", next "
                                    << again.counters.next;
  }
  EXPECT_EQ(TrialBalance(path), "1 lines, KSKT 12,5");
}

TEST_F(DatabaseCheckTest, AnOlderFileGetsTheAutomaticSweepSwitchedOff) {
  const TTestDatabase db;
  FbSetSweepInterval(db.Path(), 20000);
  ASSERT_EQ(SweepIntervalOf(db.Path()), 20000);
  TFbDatabase database;
  database.SetDatabaseName(db.Path());
  database.Open();
  CheckDatabaseAtStartup(database);
  EXPECT_EQ(database.SweepInterval(), 0);
}

TEST_F(DatabaseCheckTest, TheValidationNeedsTheFileToItself) {
  const TTestDatabase db;
  EXPECT_EQ(FbValidateDatabase(db.Path()).counts.size(), 0u);
  TFbDatabase database;
  database.SetDatabaseName(db.Path());
  database.Open();
  EXPECT_THROW(FbValidateDatabase(db.Path()), EFbError);
  database.Close();
  const TFbValidationReport report = FbValidateDatabase(db.Path());
  EXPECT_EQ(report.Errors() + report.Warnings(), 0) << report.text;
}

}  // namespace
