// A read killed at its end. The read commits for good and then walks the
// tables it replaced, which makes the server collect the old versions of
// their lines; a kill there stops the collection between the removal of a
// line's index entries and of the line itself. The test kills a child
// program at points of the read's end, starts the program on the file
// (whose start-up check repairs and sweeps after an unclean end) and checks
// the file the way the server's own validation does: no error. Then it reads
// every table through each of its indexes and by a full scan: they must
// agree, the read's lines must be whole, and after a sweep the validation
// must still find no error. A kill while
// the server extends a table can leave pages it had taken and not yet
// linked; the validation counts them as warnings (orphan pages, a pointer
// page's fill bits): they hold space, never a line, so they are allowed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/inputs/read_data.h"
#include "platform/io/temp_files.h"
#include "tests/app/support/balance_export_profile.h"
#include "tests/app/support/database_admin.h"
#include "tests/app/support/program_start.h"
#include "tests/app/support/self_child.h"
#include "tests/app/support/started_module.h"
#include "tests/app/support/test_database.h"

namespace {

constexpr const char* kChildVariable = "MIROL_TEST_READ_CHILD";
constexpr int kAccounts = 400;

// The child: a started program with one read done, then a second read on
// the parent's word, after which it waits to be killed. Run from a global
// environment, so every static of the program is made before it starts.
class TReadChild : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv(kChildVariable) == nullptr) return;
    TStartedModule m;
    SetUpBalanceExportProfile(m, kAccounts);
    const auto start = std::chrono::steady_clock::now();
    ReadData(m.Module(), m.Ui());
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::printf("db %s\ntemp %s\nread %lld\nready\n", m.DatabasePath().c_str(), PrivateTempFolder().c_str(),
                static_cast<long long>(took.count()));
    std::fflush(stdout);
    char go = 0;
    if (read(STDIN_FILENO, &go, 1) != 1) _exit(3);
    ReadData(m.Module(), m.Ui());
    std::printf("done\n");
    std::fflush(stdout);
    while (read(STDIN_FILENO, &go, 1) > 0) {
    }
    _exit(0);
  }
};

const auto* const kChild = ::testing::AddGlobalTestEnvironment(new TReadChild);

struct TChild {
  pid_t pid = -1;
  int to = -1;
  FILE* from = nullptr;
  std::string database;
  std::string temp;
  long long read_us = 0;
};

bool StartChild(TChild& child) {
  TSelfChild spawned;
  if (SpawnSelf(kChildVariable, "1", spawned) != TSpawnFailure::kNone) return false;
  child.pid = spawned.pid;
  child.to = spawned.to;
  child.from = fdopen(spawned.from, "r");
  char line[4096];
  while (std::fgets(line, sizeof line, child.from) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text == "ready") return true;
    if (text.rfind("db ", 0) == 0) child.database = text.substr(3);
    if (text.rfind("temp ", 0) == 0) child.temp = text.substr(5);
    if (text.rfind("read ", 0) == 0) child.read_us = std::atoll(text.c_str() + 5);
  }
  return false;
}

void KillChild(TChild& child) {
  if (child.pid > 0) {
    kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
  }
  if (child.to >= 0) close(child.to);
  if (child.from != nullptr) std::fclose(child.from);
}

struct TIndex {
  std::string table;
  std::string name;
  std::vector<std::string> fields;
  bool descending = false;
};

std::vector<TIndex> Indexes(TDbProbe& probe) {
  std::vector<TIndex> indexes;
  const auto rows = probe.Query(
      "select trim(i.rdb$relation_name), trim(i.rdb$index_name), coalesce(i.rdb$index_type, 0), "
      "trim(s.rdb$field_name) from rdb$indices i join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
      "where i.rdb$expression_blr is null and coalesce(i.rdb$index_inactive, 0) = 0 "
      "order by i.rdb$relation_name, i.rdb$index_name, s.rdb$field_position");
  for (const auto& row : rows) {
    if (indexes.empty() || indexes.back().name != row[1]) indexes.push_back({row[0], row[1], {}, row[2] == "1"});
    indexes.back().fields.push_back(row[3]);
  }
  return indexes;
}

// The records an index reaches, walked in its order, beside those a full
// scan reaches; each as its record key.
std::vector<std::string> Keys(TDbProbe& probe, const std::string& sql) {
  std::vector<std::string> keys;
  for (const auto& row : probe.Query(sql)) keys.push_back(row[0]);
  std::sort(keys.begin(), keys.end());
  return keys;
}

void ExpectIndexesAgreeWithScans(const std::string& database) {
  TDbProbe probe(database);
  for (const TIndex& index : Indexes(probe)) {
    std::string order;
    for (const std::string& field : index.fields) {
      order += (order.empty() ? "" : ", ") + ("\"" + field + "\"") + (index.descending ? " desc" : "");
    }
    const std::string key = "select rdb$db_key from \"" + index.table + "\"";
    const auto by_index =
        Keys(probe, key + " plan (\"" + index.table + "\" order \"" + index.name + "\") order by " + order);
    const auto by_scan = Keys(probe, key + " plan (\"" + index.table + "\" natural)");
    EXPECT_EQ(by_index, by_scan) << index.table << " through " << index.name;
  }
}

TEST(ReadKillTest, AKillAtTheReadsEndLeavesNoValidationErrorOnceTheProgramHasStarted) {
  UsePrivateFirebirdLock();
  // From just before the read's commit to well into the walk after it. A
  // kill in the walk stopped the engine's collection of the replaced lines
  // between their index entries and the lines themselves: the validation
  // said "Index N is corrupt {missing entries for record R}" until a later
  // scan finished the collection. The program's start-up check sweeps after
  // an unclean end, which finishes it before anyone looks.
  for (const double at : {0.80, 0.90, 0.95, 1.00, 1.05, 1.10, 1.25, 1.50}) {
    TChild child;
    ASSERT_TRUE(StartChild(child)) << "the child did not start";
    ASSERT_EQ(write(child.to, "g", 1), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(child.read_us * at)));
    KillChild(child);
    SCOPED_TRACE("killed at " + std::to_string(at) + " of a read's time");
    const TProgramRun run = StartAndCloseProgram(child.database);
    EXPECT_EQ(run.outcome, TStartupOutcome::kReady);
    const std::string started = ValidationErrors(child.database);
    EXPECT_EQ(started, "");
    ExpectIndexesAgreeWithScans(child.database);
    {
      TDbProbe probe(child.database);
      // The old lines or the new, never a part of them.
      EXPECT_EQ(probe.Scalar("select count(*) from tbalance"), std::to_string(kAccounts));
    }
    EXPECT_EQ(SweepByHand(child.database), "");
    EXPECT_EQ(ValidationErrors(child.database), "");
    std::error_code ignored;
    std::filesystem::remove_all(child.temp, ignored);
  }
}

}  // namespace
