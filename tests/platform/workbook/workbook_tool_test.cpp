// The wb-cells tool: one line per address, an empty line for an empty cell,
// and on any failure a message on standard error, nothing on standard
// output and exit status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs the wb-cells program through the shell and checks what its caller sees: standard output,
// standard error and the exit status. Each test gets its own temporary folder, which holds the
// captured error text and any workbook the test writes, and which is removed afterwards. Run
// builds the command line, reads the output and returns all three results as a TRun.
const std::string kFixtures = std::string(MIROL_SOURCE_DIR) + "/tests/platform/fixtures/";

// Inside single quotes the shell expands nothing, so an address such as $B$2 arrives whole. A
// quote in the text closes the string, adds an escaped quote and opens it again: a'b becomes
// 'a'\''b'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char ch : text) {
    if (ch == '\'') {
      quoted += "'\\''";
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

struct TRun {
  int status = -1;
  std::string out;
  std::string err;
};

class WorkbookToolTest : public ::testing::Test {
 protected:
  WorkbookToolTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "workbook_tool_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // mkdtemp writes the final name over the X's of pattern, so the path is taken after the call.
    folder_ = pattern;
  }
  ~WorkbookToolTest() override {
    // With an error code remove_all reports a failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  TRun Run(const std::vector<std::string>& args) const {
    const std::string err_file = (folder_ / "stderr.txt").string();
    std::string command = Quoted(std::string(MIROL_TOOLS_DIR) + "/wb-cells");
    for (const std::string& arg : args) command += " " + Quoted(arg);
    // The pipe carries standard output only, so standard error goes to a file.
    command += " 2>" + Quoted(err_file);
    TRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen failed");
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    // pclose waits for the command to end, so the error file is complete when it is read below. A
    // command that did not exit normally gives -1.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(err_file);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return run;
  }

  std::filesystem::path folder_;
};

TEST_F(WorkbookToolTest, PrintsEachCellOnItsOwnLine) {
  const TRun run = Run({kFixtures + "biff8.xls", "ОБОРОТНА", "A1", "C4", "B5", "D5", "A7", "$B$2", "e9"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Сметка\n\nОбщо\n#DIV/0!\n01.01.2024\n1234,56\n1E15\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(WorkbookToolTest, ReadsXlsxWorkbooksToo) {
  const std::string path = (folder_ / "b3.xlsx").string();
  lxw_workbook* writer = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(writer, "Отчет");
  // The library counts rows and columns from 0, so 22 and 5 are cell F23.
  worksheet_write_number(sheet, 22, 5, -12.5, nullptr);
  worksheet_write_string(sheet, 22, 6, "-", nullptr);
  ASSERT_EQ(workbook_close(writer), LXW_NO_ERROR);
  const TRun run = Run({path, "отчет", "F23", "G23", "H23"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "-12,5\n-\n\n");
}

TEST_F(WorkbookToolTest, FailuresGoToStandardErrorWithStatusOne) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{kFixtures + "biff8.xls", "Няма", "A1"}, "wb-cells: no sheet named \"Няма\"\n"},
      {{kFixtures + "biff8.xls", "Оборотна", "A1", "A0"}, "wb-cells: 'A0' не е валиден адрес на клетка\n"},
      {{kFixtures + "biff8.xls", "Оборотна", "IW1"}, "wb-cells: 'IW1' не е валиден адрес на клетка\n"},
      {{kFixtures + "encrypted.xls", "Sheet1", "A1"}, "wb-cells: The workbook is encrypted\n"},
      {{kFixtures + "missing.xls", "Sheet1", "A1"},
       "wb-cells: Cannot read the workbook \"" + kFixtures + "missing.xls\": No such file or directory\n"},
      {{kFixtures + "biff8.xls", "Оборотна"}, "usage: wb-cells FILE SHEET ADDRESS...\n"},
  };
  for (const auto& c : cases) {
    const TRun run = Run(c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    // In the A0 case the valid A1 comes first, and still nothing may be printed: the tool has to
    // read all addresses before it writes.
    EXPECT_EQ(run.out, "") << c.err;
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
