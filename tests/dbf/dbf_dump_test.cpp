// The dbf-dump tool: prints every kind of fixture as the data set reads it,
// with its escapes, nulls, numbers, dates and memos, and reports errors on
// standard error with exit code 1.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/io/file_access.h"
#include "platform/io/temp_files.h"
#include "tests/support/dbf_bytes.h"

namespace {

// The outcome of one run. An exit_code of -1 means that the command could not be started or did
// not exit normally.
struct DumpResult {
  int exit_code;
  std::string out;
  std::string err;
};

class DbfDumpTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return folder_.Path() + name; }

  // Runs the tool through the shell. The arguments go in unquoted, so callers quote their own
  // paths and may add a redirection, as the test with /dev/full does.
  DumpResult Run(const std::string& arguments) {
    const std::string tool = std::string(MIROL_TOOLS_DIR) + "/dbf-dump";
    EXPECT_TRUE(FileExists(tool)) << "build the dbf-dump tool first: " << tool;
    // popen hands back standard output alone, so standard error goes to a file in the test folder
    // and is read afterwards.
    const std::string err_file = PathOf("stderr.txt");
    const std::string command = "'" + tool + "' " + arguments + " 2>'" + err_file + "'";
    DumpResult result{-1, "", ""};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.out.append(buffer, got);
    // pclose waits for the command to end, so the error file is complete before it is read. The
    // exit status may be taken from the result just when WIFEXITED holds.
    const int status = ::pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadFileBytes(err_file);
    return result;
  }

  // Each call overwrites the same T.DBF, so one test can dump several tables in turn. A memo table
  // finds its T.DBT beside it, which the test must write beforehand.
  DumpResult Dump(const DbfBytes& bytes, const std::string& options = "") {
    bytes.WriteTo(PathOf("T.DBF"));
    return Run(options + " '" + PathOf("T.DBF") + "'");
  }

  TTempFolder folder_{PrivateTempFolder()};
};

TEST_F(DbfDumpTest, PrintsNamesThenVisibleRecordsWithEscapesAndNulls) {
  DbfBytes bytes;
  // Each row covers a rule: the empty number and date and the blank logical value become \N, the
  // deleted row is left out, and tab, backslash, CR and LF are written as two-character escapes so
  // that a record stays on one line.
  bytes.Field("NAME", 'C', 12).Field("AMOUNT", 'N', 10, 2).Field("OK", 'L', 1).Field("DAY", 'D', 8)
      .Record({"plain", "     12.50", "T", "20240131"})
      .Record({"tab\there", "", "F", ""})
      .Record({"gone", "1", "T", "20240101"}, true)
      .Record({"back\\sl\r\n", "  -0.05", " ", "20240229"});
  const DumpResult result = Dump(bytes);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "NAME\tAMOUNT\tOK\tDAY\n"
            "plain\t12.5\tT\t2024-01-31\n"
            "tab\\there\t\\N\tF\t\\N\n"
            "back\\\\sl\\r\\n\t-0.05\t\\N\t2024-02-29\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(DbfDumpTest, DeletedOptionPrintsDeletedRecordsToo) {
  DbfBytes bytes;
  bytes.Field("NAME", 'C', 5).Record({"a"}).Record({"b"}, true).Record({"c"});
  EXPECT_EQ(Dump(bytes).out, "NAME\na\nc\n");
  // Deleted records appear in file order between the others, with nothing in the output to tell
  // them apart.
  EXPECT_EQ(Dump(bytes, "--deleted").out, "NAME\na\nb\nc\n");
}

TEST_F(DbfDumpTest, CyrillicTextOfADosTableComesOutAsUtf8) {
  // "Сума" in code page 866, in a dBase IV table naming driver 0x26.
  DbfBytes bytes;
  // The four stored bytes become eight in UTF-8, two per letter, and the unused rest of the
  // six-byte field is not printed.
  bytes.LanguageId(0x26).Field("NAME", 'C', 6).Record({"\x91\xE3\xAC\xA0"});
  EXPECT_EQ(Dump(bytes).out, "NAME\n\xD0\xA1\xD1\x83\xD0\xBC\xD0\xB0\n");
}

TEST_F(DbfDumpTest, CyrillicTextOfAWindowsTableComesOutAsUtf8) {
  // "Сума" in code page 1251, in a table naming driver 0xC9 (Windows-1251).
  DbfBytes bytes;
  // The expected output equals that of the DOS table although the stored bytes differ, so the
  // language id has to choose the code page.
  bytes.LanguageId(0xC9).Field("NAME", 'C', 6).Record({"\xD1\xF3\xEC\xE0"});
  EXPECT_EQ(Dump(bytes).out, "NAME\n\xD0\xA1\xD1\x83\xD0\xBC\xD0\xB0\n");
}

TEST_F(DbfDumpTest, NumbersHaveAPointAndNoExponent) {
  DbfBytes bytes;
  // Twenty digits exceed the int64_t range, which ends near 9.2e18, and a default floating-point
  // print would turn 0.0000000001 into 1e-10. Both have to come out as plain digits.
  bytes.Field("BIG", 'N', 20, 0).Field("SMALL", 'N', 12, 10).Field("INT", 'N', 4)
      .Record({"10000000000000000000", "0.0000000001", "-999"});
  EXPECT_EQ(Dump(bytes).out, "BIG\tSMALL\tINT\n10000000000000000000\t0.0000000001\t-999\n");
}

// 2024-01-15 12:00 in milliseconds, 0001-01-01 being day 1 (day 738900).
constexpr double kNoonOf15January2024 = 738900.0 * 86400000.0 + 43200000.0;

TEST_F(DbfDumpTest, BinaryFieldsOfDBase7Tables) {
  DbfBytes bytes(0x04);
  // The integer is big-endian with its sign bit inverted, so 80 00 00 2A is 42. Eight or four zero
  // bytes mean null in these types. The literals with zero bytes need an explicit length, or the
  // string would stop at the first zero.
  bytes.Field("ID", 'I', 4).Field("WHEN", '@', 8).Field("VALUE", 'O', 8)
      .Record({std::string("\x80\x00\x00\x2A", 4), DoubleBe(kNoonOf15January2024), U64Be(0)})
      .Record({std::string(4, '\0'), std::string(8, '\0'), U64Be(~0xC004000000000000ull)});
  // The second value is the sortable form of -2.5 (all bits of -2.5 inverted).
  const DumpResult result = Dump(bytes);
  EXPECT_EQ(result.out, "ID\tWHEN\tVALUE\n42\t2024-01-15 12:00:00\t\\N\n\\N\t\\N\t-2.5\n") << result.err;
}

TEST_F(DbfDumpTest, MemosArePrintedInFull) {
  // At 704 bytes this memo runs past one 512-byte block, so reading a single block would cut it
  // short.
  const std::string long_memo = std::string(700, 'x') + "\tend";
  DbtBytes(512, 4).Text3(1, "first\nline").Text3(2, long_memo).WriteTo(PathOf("T.DBT"));
  DbfBytes bytes(0x83);
  // The block number may be padded with blanks or with zeros, as in "         1" and "0000000002";
  // an empty reference is a null memo.
  bytes.Field("ID", 'N', 2).Field("NOTE", 'M', 10)
      .Record({" 1", "         1"}).Record({" 2", ""}).Record({" 3", "0000000002"});
  const DumpResult result = Dump(bytes);
  EXPECT_EQ(result.out, "ID\tNOTE\n1\tfirst\\nline\n2\t\\N\n3\t" + std::string(700, 'x') + "\\tend\n")
      << result.err;
}

TEST_F(DbfDumpTest, DBase4MemosAndFoxProTablesAreRead) {
  // The 600 bytes again exceed one 512-byte block, this time in the dBase IV memo layout.
  DbtBytes(512, 3).Text4(1, std::string(600, 'm')).WriteTo(PathOf("T.DBT"));
  DbfBytes dbase4(0x8B);
  dbase4.LanguageId(0x57).Field("NOTE", 'M', 10).Record({"         1"});
  EXPECT_EQ(Dump(dbase4).out, "NOTE\n" + std::string(600, 'm') + "\n");
  for (uint8_t version : {uint8_t{0x30}, uint8_t{0xF5}}) {
    DbfBytes fox(version);
    // The 263 extra bytes enlarge the header, so records have to be found by the header size and
    // not directly behind the field descriptors.
    fox.Field("CODE", 'C', 3).Field("SUM", 'N', 6, 1).IndexFlag(0x01).HeaderExtra(std::string(263, '\0'))
        .Record({"A1", "  12.5"});
    EXPECT_EQ(Dump(fox).out, "CODE\tSUM\nA1\t12.5\n") << std::hex << int(version);
  }
}

TEST_F(DbfDumpTest, DumpLeavesTheFileUnchanged) {
  DbfBytes bytes;
  // The header claims 12 records while one is stored. A reader that corrected the count on opening
  // or closing would change the bytes compared below; whether the dump itself succeeds is not
  // checked here.
  bytes.Field("NAME", 'C', 5).Record({"a"}).HeaderCount(12);
  Dump(bytes);
  EXPECT_EQ(ReadFileBytes(PathOf("T.DBF")), bytes.Build());
}

TEST_F(DbfDumpTest, ErrorsGoToStandardErrorWithExitCodeOne) {
  // Type 'X' is no known field type, so the table is refused before the line of names is printed.
  const DumpResult damaged = Dump(DbfBytes().Field("NAME", 'X', 5).Record({"a"}));
  EXPECT_EQ(damaged.exit_code, 1);
  EXPECT_EQ(damaged.out, "");
  EXPECT_EQ(damaged.err, "Invalid DBF file.\n");
  const DumpResult missing = Run("'" + PathOf("NONE.DBF") + "'");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "Open: file not found: \"" + PathOf("NONE.DBF") + "\".\n");
  const DumpResult no_path = Run("");
  EXPECT_EQ(no_path.exit_code, 1);
  // The wording for a missing argument is left open; there just has to be some.
  EXPECT_NE(no_path.err, "");
  DbtBytes(512, 2).Text3(1, "ok").WriteTo(PathOf("T.DBT"));
  const DumpResult bad_memo = Dump(DbfBytes(0x83).Field("NOTE", 'M', 10).Record({"        77"}));
  EXPECT_EQ(bad_memo.exit_code, 1);
  // The names are already out when the first record's memo fails, because the reference to block
  // 77 is followed while printing.
  EXPECT_EQ(bad_memo.out, "NOTE\n");
  EXPECT_EQ(bad_memo.err, "Invalid memo block 77 in memo file \"" + PathOf("T.DBT") + "\".\n");
}

// Output that could not be written is a failed run, said on standard error:
// both what stays in the buffer until the end and what overflows it early.
TEST_F(DbfDumpTest, OutputThatCannotBeWrittenFailsWithAMessage) {
  // One record makes a few bytes that stay buffered until the final flush. Ten thousand lines of
  // about 12 bytes make some 120 KB, so a write fails while records are still being printed.
  for (int records : {1, 10'000}) {
    DbfBytes bytes;
    bytes.Field("ACCOUNT", 'C', 10).Field("AMOUNT", 'N', 12, 2);
    for (int i = 0; i < records; ++i) bytes.Record({std::to_string(6000 + i), "      123.45"});
    bytes.WriteTo(PathOf("T.DBF"));
    // On Linux each write to /dev/full fails with "no space left". The redirection takes
    // precedence over the pipe, so result.out has nothing to check.
    const DumpResult result = Run("'" + PathOf("T.DBF") + "' >/dev/full");
    EXPECT_EQ(result.exit_code, 1) << records;
    EXPECT_EQ(result.err, "dbf-dump: cannot write output: No space left on device\n") << records;
  }
}

// An export cut short (its header declares five records, the last lost 60
// bytes) printed four lines without a word.
TEST_F(DbfDumpTest, AFileShorterThanItsHeaderDeclaresIsRefused) {
  DbfBytes bytes;
  bytes.Field("ACCOUNT", 'C', 10).Field("NOTE", 'C', 80);
  for (int i = 0; i < 5; ++i) bytes.Record({std::to_string(6000 + i), "note"});
  std::string stored = bytes.Build();
  // A record takes 1 + 10 + 80 = 91 bytes, so the cut leaves 31 bytes of the fifth one. The four
  // whole records must not be printed either.
  stored.resize(stored.size() - 60);
  WriteFileBytes(PathOf("T.DBF"), stored);
  const DumpResult result = Run("'" + PathOf("T.DBF") + "'");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "File \"" + PathOf("T.DBF") + "\" is shorter than its header declares: 5 records of 91 bytes need " +
                            std::to_string(bytes.HeaderLength() + 5 * 91) + " bytes, the file has " +
                            std::to_string(stored.size()) + ".\n");
}

// A number field whose text is no number was printed as 0 and the run
// ended well. The records before it are printed; the run fails naming the
// file, the record, the field and the text.
TEST_F(DbfDumpTest, ANumberThatIsNoNumberEndsTheRunNamingItsRecordAndField) {
  // The shown text drops the blanks around the value and writes zero bytes as \x00, so that the
  // message stays readable. The case with zeros is built with its length, 15, to keep them.
  const struct {
    std::string stored;
    std::string shown;
  } cases[] = {
      {"***************", "***************"},
      {"       1 000.50", "1 000.50"},
      {"       12a45.00", "12a45.00"},
      {std::string("     12.50\0\0\0\0\0", 15), "12.50\\x00\\x00\\x00\\x00\\x00"},
      {"          1.2.3", "1.2.3"},
      {"              -", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    DbfBytes bytes;
    bytes.Field("SM", 'C', 4).Field("NSD1", 'N', 15, 2)
        .Record({"6000", "          10.50"}).Record({"6010", c.stored}).Record({"6020", "           1.00"});
    const DumpResult result = Dump(bytes);
    EXPECT_EQ(result.exit_code, 1);
    // The output stops within the line of the failing record: its first field is already written
    // when the second one fails, and record 6020 does not follow.
    EXPECT_EQ(result.out, "SM\tNSD1\n6000\t10.5\n6010\t");
    EXPECT_EQ(result.err, "File \"" + PathOf("T.DBF") + "\", record 2, field NSD1: \"" + c.shown +
                              "\" is not a number.\n");
  }
  // A comma as the decimal mark is a number.
  DbfBytes comma;
  comma.Field("SM", 'C', 4).Field("NSD1", 'N', 15, 2).Record({"6000", "          10,50"});
  const DumpResult result = Dump(comma);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "SM\tNSD1\n6000\t10.5\n");
}

// Header and record sizes that disagree with the descriptors printed shifted
// records (a header 32 bytes short made a field's name the account) and the
// run ended well.
TEST_F(DbfDumpTest, HeaderSizesThatDisagreeWithTheDescriptorsAreRefused) {
  DbfBytes balance;
  balance.Field("SM", 'C', 4).Field("NAME", 'C', 10).Field("K1", 'N', 20, 2)
      .Record({"6010", "Name", "1.00"}).Record({"6020", "Name", "3.00"});
  DbfBytes short_header = balance;
  // Three descriptors need 32 + 3 * 32 + 1 = 129 bytes. Less 32 that is 97, which has room for two
  // descriptors but then meets the third where the terminator should be.
  short_header.HeaderSize(static_cast<uint16_t>(balance.HeaderLength() - 32));
  DbfBytes wide;
  for (int i = 0; i < 3007; ++i) wide.Field("F" + std::to_string(i), 'C', 1);
  // The real header length, 32 + 3007 * 32 + 1 = 96257, does not fit 16 bits and is stored as
  // 96257 - 65536 = 30721. That covers 959 descriptors.
  wide.Record({}).HeaderSize(static_cast<uint16_t>(wide.HeaderLength()));
  DbfBytes long_record = balance;
  // The fields need 1 + 4 + 10 + 20 = 35 bytes with the deletion flag, so the stored size becomes
  // 67.
  long_record.RecordSize(static_cast<uint16_t>(balance.RecordLength() + 32));
  const std::string file = "Invalid DBF file \"" + PathOf("T.DBF") + "\": ";
  const std::pair<DbfBytes, std::string> cases[] = {
      {short_header, file + "its header size 97 ends inside the field descriptors (after 2 of them, without their "
                            "terminator 0x0D).\n"},
      {wide, file + "its header size 30721 ends inside the field descriptors (after 959 of them, without their "
                    "terminator 0x0D).\n"},
      {long_record, file + "its record size 67 disagrees with its fields, which need 35 bytes with the deletion "
                           "flag.\n"},
  };
  for (const auto& [bytes, message] : cases) {
    const DumpResult result = Dump(bytes);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message);
    // A refused table must be left as it was, byte for byte.
    EXPECT_EQ(ReadFileBytes(PathOf("T.DBF")), bytes.Build());
  }
}

// A header size one byte off printed every record shifted, "601 / 0Alpha"
// for "6010 / Alpha", and the run ended well.
TEST_F(DbfDumpTest, AHeaderSizeOneByteOffIsRefused) {
  DbfBytes sound;
  // The true header is 32 + 2 * 32 + 1 = 97 bytes and the record is 10. With the one-byte trailer
  // the file has 108 bytes, so a header size of 98 still leaves 10 for the record and the file
  // length alone does not reveal the error.
  sound.Field("SM", 'C', 4).Field("NAME", 'C', 5).Record({"6010", "Alpha"}).Trailer("\x1A");
  // The table is valid as built, so the refusals below come from the changed header size alone.
  ASSERT_EQ(Dump(sound).out, "SM\tNAME\n6010\tAlpha\n");
  const std::string file = "Invalid DBF file \"" + PathOf("T.DBF") + "\": ";
  const std::pair<int, std::string> cases[] = {
      {96, file + "its first record does not start at its header size 96 (the byte there is 0x0D, not a deletion "
                  "flag).\n"},
      {98, file + "its header size 98 claims bytes of the first record (its 1 records fit the file from offset "
                  "97).\n"},
  };
  for (const auto& [header_size, message] : cases) {
    std::string bytes = sound.Build();
    // The header size is stored at offset 8 as two bytes, low byte first.
    bytes.replace(8, 2, U16Le(static_cast<uint16_t>(header_size)));
    WriteFileBytes(PathOf("T.DBF"), bytes);
    const DumpResult result = Run("'" + PathOf("T.DBF") + "'");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(ReadFileBytes(PathOf("T.DBF")), bytes);
  }
}

// A date field that holds no date printed as a date (0001-01-01, 1899-12-30)
// and the run ended well; a logical field's stray byte printed as false.
// Blanks and zeros stay null.
TEST_F(DbfDumpTest, ADateOrLogicalValueThatIsNoneEndsTheRunNamingItsRecordAndField) {
  // "20241301" has eight digits but a thirteenth month, and "2024-1-1" has the right length but is
  // not all digits. Neither the form nor the length is enough to accept a date.
  const struct {
    char type;
    int size;
    std::string stored;
    std::string message;
  } cases[] = {
      {'D', 8, "20241301", "\"20241301\" is not a date."},
      {'D', 8, "2024-1-1", "\"2024-1-1\" is not a date."},
      {'D', 8, "XXXXXXXX", "\"XXXXXXXX\" is not a date."},
      {'L', 1, "X", "\"X\" is not a logical value."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    DbfBytes bytes;
    bytes.Field("SM", 'C', 4).Field("DAY", c.type, c.size)
        .Record({"6000", ""}).Record({"6010", c.stored});
    const DumpResult result = Dump(bytes);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "SM\tDAY\n6000\t\\N\n6010\t");
    EXPECT_EQ(result.err, "File \"" + PathOf("T.DBF") + "\", record 2, field DAY: " + c.message + "\n");
  }
}

}  // namespace
