// Reads killed many times on one database file. A run of kills leaves a dead
// transaction behind each, and may leave pointer pages that mark a data page
// as swept while it still holds a dead transaction's lines; the engine's
// sweep over such marks once turned a 4,000-line trial balance into 4,522 to
// 13,225 lines (accounts twice) or 3,853 (lines lost). Here a child program
// is started on one file again and again, reads two inputs in turn (one
// account fewer and other amounts in the second, so the figures tell them
// apart) and is killed at a random point: in its start-up, its start-up
// check, a read or the walk after it. After every start the file must hold
// a completed read; at the end the program starts once more, the file is
// swept by hand, and the trial balance must still be the last completed
// read's, with no error in the engine's full validation.
//
// CI runs a sample. A longer run by hand:
//   MIROL_MANY_KILLS=100 MIROL_MANY_KILLS_ACCOUNTS=4000 tests_app --gtest_filter='ReadManyKills*'
// (MIROL_MANY_KILLS_SEED picks the random points; the sizes of the file are
// printed).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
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

constexpr const char* kChildVariable = "MIROL_TEST_MANY_KILLS_CHILD";
// The amounts in cents, as whole numbers.
constexpr const char* kFiguresSql =
    "select count(*), coalesce(cast(sum(kskt) * 100 as bigint), 0) from tbalance";

long long MicrosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

std::string Figures(const std::vector<std::string>& row) { return row.at(0) + " lines, KSKT " + row.at(1) + " cents"; }

// What a read of the exports WriteBalanceExports writes stores, computed
// from the amounts it writes.
std::string ExpectedFigures(int accounts, int variant) {
  long long cents = 0;
  for (int a = 0; a < accounts; ++a) cents += ((a + variant) % 997 + 1) * 100LL + 50;
  return std::to_string(accounts) + " lines, KSKT " + std::to_string(cents) + " cents";
}

// The child: the program started on the file named by the variable, the
// rows set up on its first start, then reads of the two inputs in turn
// from the read numbered in the variable, until it is killed. It says what
// the file held after the start and what every read stored.
class TManyKillsChild : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* child_setup = std::getenv(kChildVariable);
    if (child_setup == nullptr) return;
    const auto start = std::chrono::steady_clock::now();
    std::istringstream fields(child_setup);
    std::string database, settings, first_input, second_input, first_read;
    std::getline(fields, database, '\t');
    std::getline(fields, settings, '\t');
    std::getline(fields, first_input, '\t');
    std::getline(fields, second_input, '\t');
    std::getline(fields, first_read, '\t');
    TRunningProgram program(database, settings);
    if (program.Outcome() != TStartupOutcome::kReady) {
      std::printf("failed %s\n", program.Port().Messages().empty() ? "" : program.Port().Messages()[0].text.c_str());
      std::fflush(stdout);
      _exit(2);
    }
    if (program.Row("select count(*) from \"ROWS\"").at(0) == "0") SetUpBalanceExportRows(program.Module());
    std::printf("state %s\nready %lld\n", Figures(program.Row(kFiguresSql)).c_str(), MicrosecondsSince(start));
    std::fflush(stdout);
    for (long long read = std::atoll(first_read.c_str());; ++read) {
      const std::string& input = read % 2 == 0 ? first_input : second_input;
      program.Module().SetParagraphInputPath(input);
      program.Module().SetBalanceInputPath(input);
      const auto read_start = std::chrono::steady_clock::now();
      ReadData(program.Module(), program.Ui());
      if (!program.Port().Messages().empty()) {
        std::printf("failed %s\n", program.Port().Messages().back().text.c_str());
        std::fflush(stdout);
        _exit(2);
      }
      std::printf("done %lld %lld %s\n", read, MicrosecondsSince(read_start), Figures(program.Row(kFiguresSql)).c_str());
      std::fflush(stdout);
    }
  }
};

const auto* const kChild = ::testing::AddGlobalTestEnvironment(new TManyKillsChild);

int EnvironmentNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0 ? std::atoi(value) : fallback;
}

std::string TrialBalance(const std::string& database) {
  TDbProbe probe(database);
  const auto rows = probe.Query(kFiguresSql);
  return Figures(rows.at(0));
}

// What one child said before it was killed.
struct TChildOutput {
  std::string state;                   // the figures after its start; empty when killed before
  long long ready_us = -1;             // its start-up's time
  std::vector<long long> reads;        // the reads it completed, by number
  std::vector<std::string> figures;    // what each stored
  std::vector<long long> read_us;      // and its time
  std::string failure;
};

void ParseLine(const std::string& text, TChildOutput& output) {
  if (text.rfind("state ", 0) == 0) output.state = text.substr(6);
  if (text.rfind("ready ", 0) == 0) output.ready_us = std::atoll(text.c_str() + 6);
  if (text.rfind("failed", 0) == 0) output.failure = text;
  if (text.rfind("done ", 0) == 0) {
    std::istringstream words(text.substr(5));
    long long read = 0, took = 0;
    words >> read >> took;
    std::string figures;
    std::getline(words >> std::ws, figures);
    output.reads.push_back(read);
    output.read_us.push_back(took);
    output.figures.push_back(figures);
  }
}

// Starts a child and kills it `kill_after_us` after its start, or, with
// `after_ready`, that long after its start-up said it was ready and it
// completed `reads_first` reads.
TChildOutput RunAndKill(const std::string& child_setup, bool after_ready, std::size_t reads_first, long long kill_after_us) {
  TChildOutput output;
  TSelfChild child;
  if (SpawnSelf(kChildVariable, child_setup, child) != TSpawnFailure::kNone) {
    output.failure = "cannot start the child";
    return output;
  }
  FILE* from = fdopen(child.from, "r");
  char line[4096];
  const auto read_line = [&]() -> bool {
    if (std::fgets(line, sizeof line, from) == nullptr) return false;
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    ParseLine(text, output);
    return true;
  };
  if (after_ready) {
    while ((output.ready_us < 0 || output.reads.size() < reads_first) && output.failure.empty() && read_line()) {
    }
  }
  std::this_thread::sleep_for(std::chrono::microseconds(kill_after_us));
  kill(child.pid, SIGKILL);
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.to);
  while (read_line()) {
  }
  std::fclose(from);
  return output;
}

TEST(ReadManyKillsTest, ReadsKilledManyTimesOnOneFileKeepTheLastCompletedReadThroughASweep) {
  UsePrivateFirebirdLock();
  const int kills = EnvironmentNumber("MIROL_MANY_KILLS", 8);
  const int accounts = EnvironmentNumber("MIROL_MANY_KILLS_ACCOUNTS", 300);
  const unsigned seed = static_cast<unsigned>(EnvironmentNumber("MIROL_MANY_KILLS_SEED", 60));
  std::mt19937 random(seed);

  const TTestDatabase db;
  const std::string database = db.Path();
  // A killed process loses nothing the system has been given, so the file
  // need not wait for the disk at every page; only a power cut would tell.
  ASSERT_EQ(RunCommand("gfix -write async -user SYSDBA '" + database + "'"), "");
  const TTempFolder files("");
  const std::string settings = files.Path() + "settings/";
  const std::string first_input = files.Path() + "first/";
  const std::string second_input = files.Path() + "second/";
  std::filesystem::create_directories(settings);
  WriteBalanceExports(first_input, accounts, 0);
  WriteBalanceExports(second_input, accounts - 1, 1);

  // Figures of the last completed read, and of each input.
  std::string completed = ExpectedFigures(0, 0);
  const std::array<std::string, 2> of_input = {ExpectedFigures(accounts, 0), ExpectedFigures(accounts - 1, 1)};
  long long next_read = 0;
  long long start_us = 0, read_us = 0;  // as the children tell
  int completed_reads = 0, starts_seen = 0;
  for (int kill_number = 0; kill_number < kills; ++kill_number) {
    const std::string child_setup = database + "\t" + settings + "\t" + first_input + "\t" + second_input + "\t" +
                             std::to_string(next_read);
    // One kill in four anywhere in the start-up (its check included), the
    // others anywhere in the first two and a half reads after it.
    const bool in_start_up = start_us > 0 && read_us > 0 && random() % 4 == 0;
    std::uniform_int_distribution<long long> when(0, in_start_up ? start_us : std::max(5 * read_us / 2, 100'000LL));
    // Until a read's time is known, the first child completes one.
    const TChildOutput output = RunAndKill(child_setup, !in_start_up, read_us > 0 ? 0 : 1, when(random));
    SCOPED_TRACE("kill " + std::to_string(kill_number + 1));
    ASSERT_EQ(output.failure, "");
    if (!output.state.empty()) {
      ++starts_seen;
      // A read killed after its commit completed all the same.
      const std::string& in_progress = of_input[next_read % 2];
      ASSERT_TRUE(output.state == completed || output.state == in_progress)
          << "after the start " << output.state << ", the last completed read " << completed;
      // The child reads the same input again.
      completed = output.state;
    }
    if (output.ready_us > 0) start_us = output.ready_us;
    for (std::size_t i = 0; i < output.reads.size(); ++i) {
      ASSERT_EQ(output.reads[i], next_read);
      EXPECT_EQ(output.figures[i], of_input[next_read % 2]);
      completed = output.figures[i];
      read_us = output.read_us[i];
      ++next_read;
      ++completed_reads;
    }
  }

  const TProgramRun run = StartAndCloseProgram(database);
  ASSERT_EQ(run.outcome, TStartupOutcome::kReady);
  const std::string started = TrialBalance(database);
  EXPECT_TRUE(started == completed || started == of_input[next_read % 2])
      << "after the start " << started << ", the last completed read " << completed;
  EXPECT_EQ(SweepByHand(database), "");
  EXPECT_EQ(TrialBalance(database), started);
  EXPECT_EQ(ValidationErrors(database), "");

  // The same reads without a kill, in one session of the program: the
  // space a killed read took and never linked, and the versions of dead
  // transactions, must be freed (the validation and the sweep of the
  // start-up check) and used again, or the file grows with every kill.
  const std::int64_t killed_size = DatabaseFileSize(database);
  std::int64_t whole_size = 0;
  {
    TStartedModule m;
    SetUpBalanceExportRows(m.Module());
    for (int read = 0; read < std::max(completed_reads, 2); ++read) {
      const std::string& input = read % 2 == 0 ? first_input : second_input;
      m.Module().SetParagraphInputPath(input);
      m.Module().SetBalanceInputPath(input);
      ReadData(m.Module(), m.Ui());
    }
    whole_size = DatabaseFileSize(m.DatabasePath());
  }
  EXPECT_LE(killed_size, whole_size * 3 / 2) << "after the kills " << killed_size << " bytes, the same reads "
                                             << whole_size;
  std::printf("%d kills (seed %u), %d starts that got through, %d reads completed, %d accounts; "
              "file %.2f MB, the same reads without kills %.2f MB\n",
              kills, seed, starts_seen, completed_reads, accounts, static_cast<double>(killed_size) / (1024.0 * 1024.0),
              static_cast<double>(whole_size) / (1024.0 * 1024.0));
}

}  // namespace
