// Programs found in PATH and run to their end: which PATH entries count, the
// exit status, the kept start of the error stream, and a program that
// cannot be started.
#include "app/util/program_runner.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/io/temp_files.h"

namespace {

// A PATH of the test's own for one scope.
class TPathScope {
 public:
  // PATH belongs to the whole process, so the old value is copied into saved_ before setenv
  // replaces it; the pointer getenv returned must not be used after that. Scopes have to end in
  // reverse order of their start.
  explicit TPathScope(const std::string& path) {
    if (const char* saved = std::getenv("PATH")) saved_ = saved;
    setenv("PATH", path.c_str(), 1);
  }
  ~TPathScope() {
    // A PATH that was unset is removed again, because an empty PATH is a different state from
    // none.
    if (saved_) {
      setenv("PATH", saved_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// The temporary stream closes at the end of its statement, so the script is complete on disk
// before chmod and before a test runs it. Writing to an existing path replaces the old content.
void WriteScript(const std::string& path, const std::string& body, mode_t mode = 0755) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), mode);
}

TEST(ProgramRunnerTest, FindsProgramsOnlyInAbsoluteExecutableEntriesOfPath) {
  TTempFolder bin("");
  TTempFolder other("");
  WriteScript(bin.Path() + "tool", "exit 0");
  WriteScript(other.Path() + "tool", "exit 0");
  WriteScript(bin.Path() + "plain", "exit 0", 0644);
  struct Case {
    const char* what;
    std::string path;
    std::string name;
    std::string expected;
  };
  // Path() ends in a slash. Dropping it here gives entries without one, while other.Path() keeps
  // its own, so both spellings must yield a single slash before the program name.
  const std::string bin_dir = bin.Path().substr(0, bin.Path().size() - 1);
  const Case cases[] = {
      {"first entry wins", bin_dir + ":" + other.Path(), "tool", bin.Path() + "tool"},
      {"later entry", "/nonexistent:" + other.Path(), "tool", other.Path() + "tool"},
      {"not executable", bin_dir, "plain", ""},
      {"no such program", bin_dir, "missing", ""},
      {"a name with a folder is no program name", bin_dir, "../tool", ""},
      {"relative and empty entries are skipped", ":.:tool-dir", "tool", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TPathScope scope(c.path);
    EXPECT_EQ(FindProgramInPath(c.name), c.expected);
  }
}

TEST(ProgramRunnerTest, GivesTheExitStatusAndTheStartOfTheErrorStream) {
  TTempFolder bin("");
  const std::string script = bin.Path() + "tool with blank";
  // The arguments must arrive as given: "one two" stays one argument and $HOME is not expanded.
  // Standard output stays out of error_output.
  WriteScript(script, "echo \"args:$1|$2\" >&2\necho to-output\nexit 3");
  const TProgramResult result = RunProgram(script, {"one two", "$HOME"});
  EXPECT_EQ(result.start_error, 0);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.error_output, "args:one two|$HOME\n");
  EXPECT_FALSE(result.Succeeded());

  WriteScript(script, "exit 0");
  EXPECT_TRUE(RunProgram(script, {}).Succeeded());
}

TEST(ProgramRunnerTest, KeepsOnlyTheStartOfALongErrorStreamAndStillWaitsForTheEnd) {
  TTempFolder bin("");
  const std::string script = bin.Path() + "noisy";
  // Far more than a pipe holds: the runner must keep reading.
  WriteScript(script, "i=0\nwhile [ $i -lt 4000 ]; do echo 0123456789abcdef0123456789abcdef >&2; "
                      "i=$((i+1)); done\nexit 5");
  // The script writes 4000 lines of 33 bytes, 132000 in all, and reaches "exit 5" only after the
  // last one.
  const TProgramResult result = RunProgram(script, {});
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_EQ(result.error_output.size(), kMaxErrorOutput);
}

TEST(ProgramRunnerTest, ReportsAProgramThatCannotBeStarted) {
  TTempFolder bin("");
  WriteScript(bin.Path() + "plain", "exit 0", 0644);
  // start_error carries the errno value of the failed start; 0 means the program ran.
  EXPECT_EQ(RunProgram(bin.Path() + "missing", {}).start_error, ENOENT);
  EXPECT_EQ(RunProgram(bin.Path() + "plain", {}).start_error, EACCES);
  EXPECT_FALSE(RunProgram(bin.Path() + "missing", {}).Succeeded());
}

}  // namespace
