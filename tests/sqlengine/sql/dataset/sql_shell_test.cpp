// The sql-shell tool end to end: SQL scripts (sql_shell/*.sql) run over
// DBF tables the test writes, their output compared with the expected text
// beside them (*.out). A script's first lines give the tool's arguments
// ("-- args: ...", where {dir} is the folder of the tables) and its exit
// status ("-- exit: N"). Then the tool's own edges: usage and input errors.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/io/file_access.h"
#include "platform/io/temp_files.h"
#include "tests/support/dbf_bytes.h"

namespace {

struct TShellResult {
  int exit_code = -1;
  std::string out;
};

class SqlShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Paragraph sums of a budget export; ob_pvalue is N(9,0).
    DbfBytes dbf;
    dbf.LanguageId(0xC9).Field("SHIF", 'C', 10).Field("PGROUP", 'C', 4).Field("OB_PVALUE", 'N', 9)
        .Record({"101", "g1", "999999999"})
        .Record({"101", "g1", "999999999"})
        .Record({"101", "g1", "999999999"})
        .Record({"101", "g2", "5"})
        .Record({"102", "g1", "7"});
    dbf.WriteTo(folder_.Path() + "dbf.dbf");
    // Trial-balance lines; "Сметка" in Windows-1251, one line without account.
    DbfBytes tb;
    tb.LanguageId(0xC9).Field("SMETKA", 'C', 10).Field("NSDT", 'N', 12, 2).Field("KSKT", 'N', 12, 2)
        .Record({"602", "1.10", "2"})
        .Record({"\xD1\xEC\xE5\xF2\xEA\xE0", "0.20", "0"})
        .Record({"", "10", "0"})
        .Record({"602", "2.20", "4"})
        .Record({"101", "1", "1.5"});
    tb.WriteTo(folder_.Path() + "tb.dbf");
    DbfBytes par;
    par.LanguageId(0xC9).Field("SHIF", 'C', 5).Field("TYPE", 'C', 5).Field("VAL", 'N', 5)
        .Record({" 101", "A ", "1"})
        .Record({"101", "B", "2"})
        .Record({"101 ", "", "3"})
        .Record({"102", "B", "4"});
    par.WriteTo(folder_.Path() + "par.dbf");
  }

  TShellResult Run(const std::string& arguments, const std::string& input_file = {}) {
    const std::string tool = std::string(MIROL_TOOLS_DIR) + "/sql-shell";
    EXPECT_TRUE(FileExists(tool)) << "build the sql-shell tool first: " << tool;
    std::string command = "'" + tool + "' " + arguments + " 2>/dev/null";
    if (!input_file.empty()) command += " <'" + input_file + "'";
    TShellResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.out.append(buffer, got);
    const int status = ::pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

  // Runs the text as the tool's standard input.
  TShellResult RunText(const std::string& arguments, const std::string& text) {
    const std::string input = folder_.Path() + "input.sql";
    WriteFileBytes(input, text);
    return Run(arguments, input);
  }

  std::string Dir() const { return folder_.Path(); }

  TTempFolder folder_{PrivateTempFolder()};
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// The value after "-- <key>: " on a line of the script's head.
std::string HeaderValue(const std::string& script, const std::string& key) {
  const std::string marker = "-- " + key + ": ";
  const std::size_t start = script.find(marker);
  if (start == std::string::npos) return {};
  std::size_t end = script.find('\n', start);
  if (end != std::string::npos && end > start && script[end - 1] == '\r') --end;
  return script.substr(start + marker.size(), end - start - marker.size());
}

TEST_F(SqlShellTest, ScriptsGiveTheirExpectedOutput) {
  const std::filesystem::path scripts = std::filesystem::path(MIROL_SOURCE_DIR) / "tests/sqlengine/sql/dataset/sql_shell";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scripts)) {
    if (entry.path().extension() != ".sql") continue;
    ++count;
    const std::string script = ReadFileBytes(entry.path().string());
    std::filesystem::path expected_path = entry.path();
    expected_path.replace_extension(".out");
    const std::string arguments = Replace(HeaderValue(script, "args"), "{dir}", Dir());
    const TShellResult result = Run(arguments + " '" + entry.path().string() + "'");
    // Writing the expected files afresh is for a person who then reads them.
    if (std::getenv("MIROL_UPDATE_SQL_SHELL_OUTPUT") != nullptr) WriteFileBytes(expected_path.string(), result.out);
    EXPECT_EQ(result.out, ReadFileBytes(expected_path.string())) << entry.path().filename();
    EXPECT_EQ(std::to_string(result.exit_code), HeaderValue(script, "exit")) << entry.path().filename();
  }
  EXPECT_GT(count, 0) << "no scripts in " << scripts;
}

// The script --export prints, run through the tool again, rebuilds the
// table: the same rows come back, BLOBs and Cyrillic text included.
TEST_F(SqlShellTest, AnExportedScriptRebuildsTheTable) {
  const std::string setup =
      "create table t (id autoinc(integer, initialvalue -10, increment -1), name varchar(10) not null,"
      " amount currency, day datetime, note memo, data blob, primary key pk_t (id));\n"
      "create index by_day on t (day desc);\n"
      "insert into t (name, amount, day, note, data) values ('O''Brien', -12.25,"
      " TODATE('29.02.2024 13:14:15', 'dd.mm.yyyy hh24:nn:ss'), '\xD0\xA1\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB0',"
      " TOBLOB('AAEC/w==', MIME64));\n"
      "insert into t (name) values ('second');\n";
  const std::string select = "select * from t;\n";
  const TShellResult exported = RunText("--export t", setup);
  ASSERT_EQ(exported.exit_code, 0) << exported.out;
  const TShellResult original = RunText("--header", setup + select);
  const TShellResult rebuilt = RunText("--header", exported.out + select);
  EXPECT_EQ(rebuilt.exit_code, 0) << exported.out;
  EXPECT_EQ(rebuilt.out, original.out) << exported.out;
  EXPECT_NE(original.out.find("\\x0001" "02ff"), std::string::npos) << original.out;
}

// Output that could not be written is a failed run, said on standard
// error: a full disk kept 8 KB of 10,000 rows and the tool ended with 0.
TEST_F(SqlShellTest, OutputThatCannotBeWrittenFailsWithAMessage) {
  DbfBytes big;
  big.Field("ACCOUNT", 'C', 10).Field("AMOUNT", 'N', 12, 2);
  for (int i = 0; i < 10'000; ++i) big.Record({std::to_string(100000 + i), "      123.45"});
  big.WriteTo(Dir() + "big.dbf");
  WriteFileBytes(Dir() + "rows.sql", "select * from big;");
  WriteFileBytes(Dir() + "one.sql", "select 1 from dbf;");
  WriteFileBytes(Dir() + "none.sql", "");
  const std::string load = "--load big=" + Dir() + "big.dbf --load dbf=" + Dir() + "dbf.dbf ";
  const char* const cases[] = {"rows.sql", "one.sql", "none.sql --export big", "none.sql --marks"};
  for (const char* arguments : cases) {
    const std::string err = Dir() + "err.txt";
    const std::string command = "'" + std::string(MIROL_TOOLS_DIR) + "/sql-shell' " + load + Dir() + arguments +
                                " >/dev/full 2>'" + err + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << arguments << ": " << status;
    EXPECT_EQ(ReadFileBytes(err), "sql-shell: cannot write output: No space left on device\n") << arguments;
  }
}

// The engine counts an error's line and column from the start of the
// statement; the tool says where it is in the file. A zero byte of a
// literal ended the message where it stood.
TEST_F(SqlShellTest, ErrorPositionsCountInTheFileAndMessagesStayWhole) {
  const struct {
    const char* name;
    std::string script;
    std::string error;
  } cases[] = {
      {"third statement, lines below", "select 1 from dbf;\n-- note\nselect 2 from dbf;\n\nselect shif\nwhere shif = '1';",
       "error 30184: Token 'FROM' expected, but 'where' found at line 6, column 1"},
      {"second statement on the first line", "select 1 from dbf; select shif as from from dbf;",
       "error 30162: Field pseudonym expected, but 'from' found at line 1, column 35"},
      {"CR LF lines", "select 1 from dbf;\r\n\r\nselect shif from dbf order shif;",
       "error 30188: Token 'BY' expected, but 'shif' found at line 3, column 28"},
      {"unterminated text", "select 1 from dbf;\nselect 2 from dbf;\n\n  select 'x from dbf",
       "error 30061: Unterminated string at line 4, column 10"},
      {"zero byte in a literal", std::string("select 1 from dbf;\nselect shif from dbf order 'a\0b' ;", 53),
       "error 30188: Token 'BY' expected, but 'a\\0b' found at line 2, column 28"},
  };
  for (const auto& c : cases) {
    const TShellResult result = RunText("", c.script);
    EXPECT_EQ(result.exit_code, 1) << c.name;
    const std::size_t last_line = result.out.rfind('\n', result.out.size() - 2);
    EXPECT_EQ(result.out.substr(last_line == std::string::npos ? 0 : last_line + 1), c.error + "\n") << c.name;
  }
}

TEST_F(SqlShellTest, UsageAndInputErrorsExitWithTwo) {
  EXPECT_EQ(Run("--bogus").exit_code, 2);
  EXPECT_EQ(Run("--param").exit_code, 2);
  EXPECT_EQ(Run("--load nameonly").exit_code, 2);
  EXPECT_EQ(Run("'" + Dir() + "missing.sql'").exit_code, 2);
  // "☃" has no Windows-1251 form.
  const TShellResult snowman = RunText("", "select '\xE2\x98\x83' from t");
  EXPECT_EQ(snowman.exit_code, 2);
  EXPECT_EQ(snowman.out, "");
}

TEST_F(SqlShellTest, StandardInputAndStop) {
  const std::string text = "select shif from dbf where ob_pvalue = 5;\nselect x from nothing;\nselect 1 from dbf;";
  const std::string load = "--marks --load dbf=" + Dir() + "dbf.dbf ";
  const TShellResult all = RunText(load + "-", text);
  EXPECT_EQ(all.exit_code, 1);
  EXPECT_EQ(all.out,
            "@@ 1\nrows 1\n101\n@@ 2\nerror 11505: Table 'nothing' does not exist\n@@ 3\nrows 1\n1\n1\n1\n1\n1\n"
            "@@ end\n");
  const TShellResult stopped = RunText(load + "--stop", text);
  EXPECT_EQ(stopped.exit_code, 1);
  EXPECT_EQ(stopped.out, "@@ 1\nrows 1\n101\n@@ 2\nerror 11505: Table 'nothing' does not exist\n@@ end\n");
}

}  // namespace
