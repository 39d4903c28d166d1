// The DBF data set: where tables are found, what opening and closing do to
// the file, the record walk with deleted records, field types, code-page
// translation, editing with record locks and share modes, memos through
// BLOB streams, bookmarks and record numbers.
#include "dbf/table/dbf_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ctime>
#include <functional>

#include "dbf/base/dbf_error.h"
#include "dbf/file/dbf_file.h"
#include "dbf/base/dbf_globals.h"
#include "dbf/expr/dbf_parser.h"
#include "platform/data/binary_fields.h"
#include "platform/io/file_access.h"
#include "platform/text/format_settings.h"
#include "platform/io/program_paths.h"
#include "platform/io/stream.h"
#include "platform/io/temp_files.h"
#include "platform/text/text_format.h"
#include "tests/support/dbf_bytes.h"
#include "tests/dbf/support/file_size_limit.h"

namespace {

// Sets the code pages the reader takes for the system's, and restores them.
class ScopedCodePages {
 public:
  // The three current values are saved before the first setter runs; saving later would make the
  // destructor restore the test's own pages. The default page is set to the OEM page, so only the
  // ANSI and OEM pages vary between tests.
  ScopedCodePages(int ansi, int oem) {
    TDbfGlobals& globals = DbfGlobals();
    saved_ = {globals.AnsiCodePage(), globals.OemCodePage(), globals.DefaultCodePage()};
    globals.SetAnsiCodePage(ansi);
    globals.SetOemCodePage(oem);
    globals.SetDefaultCodePage(oem);
  }
  // Runs also when an assertion or exception leaves the scope early, so the process-wide code
  // pages do not leak into the next test.
  ~ScopedCodePages() {
    TDbfGlobals& globals = DbfGlobals();
    globals.SetAnsiCodePage(saved_[0]);
    globals.SetOemCodePage(saved_[1]);
    globals.SetDefaultCodePage(saved_[2]);
  }

 private:
  // Held in the order ANSI, OEM, default. The constructor fills it and the destructor reads it by
  // position, so a change to one needs the same change to the other.
  std::array<int, 3> saved_;
};

// The test framework builds a new fixture for each test, so tests can reuse the name T.DBF without
// seeing one another's files.
class DbfTableTest : public ::testing::Test {
 protected:
  // Several tests rely on the comma: stored text such as "12,50" must read as a number, and
  // AsString must give "-1,25". The setting is global and is not put back afterwards.
  void SetUp() override { FormatSettings().decimal_separator = ','; }

  // Plain concatenation: it relies on the folder's path ending with a delimiter.
  std::string PathOf(const std::string& name) const { return folder_.Path() + name; }

  // Writes bytes as name and points table at it (defaults otherwise).
  void Prepare(TDbfTable& table, const DbfBytes& bytes, const std::string& name = "T.DBF") {
    // The file is replaced on disk before the table is pointed at it. The table has to be closed
    // here, because both setters below raise on an open one.
    bytes.WriteTo(PathOf(name));
    table.SetFilePath(folder_.Path());
    table.SetTableName(name);
  }

  // Every value of field `name`, walking with Next.
  static std::vector<std::string> Walk(TDbfTable& table, const std::string& name) {
    // The walk obeys the table's current filter, index and show-deleted setting, and leaves the
    // cursor at the end of the table. Values come through AsString, so a fraction shows the
    // system's decimal separator.
    std::vector<std::string> values;
    TField& field = table.FieldByName(name);
    for (table.First(); !table.Eof(); table.Next()) values.push_back(field.AsString());
    return values;
  }

  // Outlives the tables of a test: those are locals of the test body, and the fixture is destroyed
  // only after that body has returned.
  TTempFolder folder_{PrivateTempFolder()};
};

// ---- Where the table is ---------------------------------------------------

TEST_F(DbfTableTest, FilePathGetsATrailingDelimiterAndResolvesBelowTheProgram) {
  // FilePath keeps the path relative, as it was given, and only FilePathFull puts the program's
  // folder in front. An empty path stays empty rather than becoming a lone delimiter, which would
  // mean the root.
  TDbfTable table;
  table.SetFilePath("/srv/data");
  EXPECT_EQ(table.FilePath(), "/srv/data/");
  EXPECT_EQ(table.FilePathFull(), "/srv/data/");
  table.SetFilePath("exports/2024");
  EXPECT_EQ(table.FilePath(), "exports/2024/");
  EXPECT_EQ(table.FilePathFull(), ProgramFolder() + "exports/2024/");
  table.SetFilePath("");
  EXPECT_EQ(table.FilePath(), "");
  EXPECT_EQ(table.FilePathFull(), ProgramFolder());
}

// A folder in the name is split off and replaces FilePath. A bare name given later has no folder
// to split, so the earlier path stays in force.
TEST_F(DbfTableTest, TableNameWithAFolderSetsFilePath) {
  TDbfTable table;
  table.SetTableName("/mnt/x/OBRTMF.DBF");
  EXPECT_EQ(table.FilePath(), "/mnt/x/");
  EXPECT_EQ(table.TableName(), "OBRTMF.DBF");
  EXPECT_EQ(table.FullFileName(), "/mnt/x/OBRTMF.DBF");
  table.SetTableName("oborotna.DBF");
  EXPECT_EQ(table.FilePath(), "/mnt/x/");
  EXPECT_EQ(table.TableName(), "oborotna.DBF");
}

// The file on disk is OTCHET.DBF while the table asks for otchet.DBF. On a case-sensitive file
// system an exact lookup would miss it, so opening has to search the folder without regard to
// case.
TEST_F(DbfTableTest, TableIsFoundWhenItsNameDiffersInCase) {
  TDbfTable table;
  Prepare(table, DbfBytes().Field("SM", 'C', 4).Record({"101"}), "OTCHET.DBF");
  table.SetTableName("otchet.DBF");
  table.Open();
  EXPECT_EQ(table.FieldByName("SM").AsString(), "101");
}

// The message must carry the full path that was tried, not the bare table name. A failed open also
// has to leave the table inactive.
TEST_F(DbfTableTest, MissingTableRaisesFileNotFound) {
  TDbfTable table;
  table.SetFilePath(folder_.Path());
  table.SetTableName("NONE.DBF");
  try {
    table.Open();
    ADD_FAILURE();
  } catch (const EDbfError& error) {
    EXPECT_EQ(std::string(error.what()), "Open: file not found: \"" + PathOf("NONE.DBF") + "\".");
  }
  EXPECT_FALSE(table.Active());
}

// Each of these setters would change which file is open, or how, under a live table, so they raise
// EDatabaseError instead of taking effect late. Reading a property such as Version stays possible.
TEST_F(DbfTableTest, PropertiesThatNeedAClosedTableRefuseAnOpenOne) {
  TDbfTable table;
  Prepare(table, DbfBytes().Field("A", 'C', 1).Record({"x"}));
  table.Open();
  EXPECT_THROW(table.SetFilePath("/tmp"), EDatabaseError);
  EXPECT_THROW(table.SetTableName("X.DBF"), EDatabaseError);
  EXPECT_THROW(table.SetReadOnly(true), EDatabaseError);
  EXPECT_EQ(table.Version(), "6.20");
}

// ---- Opening, walking, closing ----------------------------------------------

TEST_F(DbfTableTest, RecordCountCountsSlotsAndTheWalkSkipsDeletedRecords) {
  // Five slots, of which the second and fourth are deleted: RecordCount gives 5 while the default
  // walk visits three. Code that sizes a loop by RecordCount would therefore overrun the visible
  // records.
  DbfBytes bytes;
  bytes.Field("NAME", 'C', 5);
  bytes.Record({"a"}).Record({"b"}, true).Record({"c"}).Record({"d"}, true).Record({"e"});
  TDbfTable table;
  Prepare(table, bytes);
  table.Open();
  EXPECT_EQ(table.RecordCount(), 5);
  EXPECT_EQ(Walk(table, "NAME"), (std::vector<std::string>{"a", "c", "e"}));
  // The setting is changed while the table is open and takes effect on the next walk, without
  // reopening.
  table.SetShowDeleted(true);
  EXPECT_EQ(Walk(table, "NAME"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  table.SetShowDeleted(false);
  std::vector<std::string> backwards;
  // Bof turns true only when Prior finds nothing before the current record, not on arriving at the
  // first one. That is why "a" is still collected before the loop ends.
  for (table.Last(); !table.Bof(); table.Prior()) backwards.push_back(table.FieldByName("NAME").AsString());
  EXPECT_EQ(backwards, (std::vector<std::string>{"e", "c", "a"}));
}

// IsEmpty and Eof speak of visible records, RecordCount of slots in the file. With both records
// deleted the first two are true and the count is still 2.
TEST_F(DbfTableTest, TableOfOnlyDeletedRecordsIsEmpty) {
  TDbfTable table;
  Prepare(table, DbfBytes().Field("NAME", 'C', 5).Record({"a"}, true).Record({"b"}, true));
  table.Open();
  EXPECT_TRUE(table.Eof());
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_EQ(table.RecordCount(), 2);
}

// With no record at hand the cursor is at both ends at once. Fields still exist and can be read:
// they are null and give empty text instead of raising.
TEST_F(DbfTableTest, EmptyTableIsAtEndOfFileAtOnce) {
  TDbfTable table;
  Prepare(table, DbfBytes().Field("NAME", 'C', 5).Trailer("\x1A"));
  table.Open();
  EXPECT_TRUE(table.Active());
  EXPECT_TRUE(table.Eof());
  EXPECT_TRUE(table.Bof());
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_TRUE(table.FieldByName("NAME").IsNull());
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "");
}

// EAbort is the silent exception, meant to stop an operation without a message to the user.
// Callers that catch only EDbfError will not see this failure. The file must come through it byte
// for byte.
TEST_F(DbfTableTest, HeaderSizeZeroEndsTheOpenSilently) {
  TDbfTable table;
  DbfBytes bytes;
  bytes.Field("NAME", 'C', 5).Record({"a"}).HeaderSize(0);
  Prepare(table, bytes);
  EXPECT_THROW(table.Open(), EAbort);
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(ReadFileBytes(PathOf("T.DBF")), bytes.Build());
}

TEST_F(DbfTableTest, DamagedTableRaisesAndStaysClosed) {
  TDbfTable table;
  // 'Q' is a field type the reader does not know, which is enough to reject the whole table at
  // open, before a record is read.
  Prepare(table, DbfBytes().Field("NAME", 'Q', 5).Record({"a"}));
  try {
    table.Open();
    ADD_FAILURE();
  } catch (const EDbfError& error) {
    EXPECT_STREQ(error.what(), "Invalid DBF file.");
  }
  EXPECT_FALSE(table.Active());
  // The file is not held open after the failure.
  EXPECT_NO_THROW(TFileHandle::Open(PathOf("T.DBF"), TFileAccess::faReadWrite, TFileShare::fsExclusive));
}

// A table opened for writing got today's date written into its header when
// it closed, also when nothing in it had changed: a file nobody changed
// keeps its bytes. A change stamps the date and the end-of-file mark.
TEST_F(DbfTableTest, ClosingStampsTheHeaderOnlyWhenTheOpenChangedTheTable) {
  // The header gets an old, fixed date so that a stamp with today's date would show up as changed
  // bytes in the comparison below.
  DbfBytes bytes;
  bytes.Field("NAME", 'C', 3).Record({"a"}).Record({"b"}).Date(90, 5, 6);
  enum class TUse { kReadOnly, kUntouched, kEdited };
  // The same walk is done three ways: read-only, read-write without a change, and read-write with
  // one edit. Only the last may alter the file.
  for (TUse use : {TUse::kReadOnly, TUse::kUntouched, TUse::kEdited}) {
    SCOPED_TRACE(static_cast<int>(use));
    TDbfTable table;
    Prepare(table, bytes);
    table.SetReadOnly(use == TUse::kReadOnly);
    table.Open();
    while (!table.Eof()) table.Next();
    if (use == TUse::kEdited) {
      // The walk above ended past the last record, so the cursor has to be brought back before
      // there is a record to edit.
      table.First();
      table.Edit();
      table.FieldByName("NAME").SetAsString("z");
      table.Post();
    }
    table.Close();
    const std::string after = ReadFileBytes(PathOf("T.DBF"));
    // The whole file is compared with the bytes first written, so a new date, a new record count
    // or an added end mark would each fail here.
    if (use != TUse::kEdited) {
      EXPECT_EQ(after, bytes.Build());
      continue;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Byte 1 holds the year counted from 1900, just as tm_year does: 124 for 2024. The month below
    // needs one added, because tm_mon counts from 0.
    EXPECT_EQ(static_cast<uint8_t>(after[1]), local.tm_year);
    EXPECT_EQ(static_cast<uint8_t>(after[2]), local.tm_mon + 1);
    EXPECT_EQ(static_cast<uint8_t>(after[3]), local.tm_mday);
    // The expected file is built without a date and compared from byte 4 on, which skips the
    // version byte and the three date bytes checked above. The builder writes no end mark unless
    // told to, so it is added by hand.
    DbfBytes edited;
    edited.Field("NAME", 'C', 3).Record({"z"}).Record({"b"});
    EXPECT_EQ(after.substr(4), edited.Build().substr(4) + "\x1A");
  }
}

// The same with a memo file and a production index beside the table: a
// read-write open that reads every record in tag order and closes leaves
// all three files as they were.
TEST_F(DbfTableTest, AnUntouchedTableWithMemoAndIndexKeepsEveryFileByte) {
  DbfBytes bytes(0x83);
  bytes.LanguageId(0x26).IndexFlag(1).Field("NAME", 'C', 6).Field("NOTE", 'M', 10).Date(99, 12, 31);
  // The records lie in the opposite order to their keys: "pear" is record 1 and "apple" record 2.
  // A walk that ignored the index would give "pear" first and fail.
  bytes.Record({"pear", "         1"}).Record({"apple", ""});
  bytes.WriteTo(PathOf("T.DBF"));
  DbtBytes(512, 2).Text3(1, "a note").WriteTo(PathOf("T.DBT"));
  MdxBytes(0x26).Tag("BYNAME", "NAME", 6, {{"apple", 2}, {"pear", 1}}).WriteTo(PathOf("T.MDX"));
  // Snapshots are read back from disk before the open, in the order table, memo, index, and
  // compared in that order at the end.
  const std::string before[] = {ReadFileBytes(PathOf("T.DBF")), ReadFileBytes(PathOf("T.DBT")),
                                ReadFileBytes(PathOf("T.MDX"))};
  TDbfTable table;
  table.SetFilePath(folder_.Path());
  table.SetTableName("T.DBF");
  table.Open();
  table.SetIndexName("BYNAME");
  EXPECT_EQ(Walk(table, "NAME"), (std::vector<std::string>{"apple", "pear"}));
  // In tag order the last record is "pear", physical record 1, the one whose memo reference points
  // to block 1. Reading it makes the memo file take part in the test.
  table.Last();
  EXPECT_EQ(table.FieldByName("NOTE").AsString(), "a note");
  table.Close();
  EXPECT_EQ(ReadFileBytes(PathOf("T.DBF")), before[0]);
  EXPECT_EQ(ReadFileBytes(PathOf("T.DBT")), before[1]);
  EXPECT_EQ(ReadFileBytes(PathOf("T.MDX")), before[2]);
}

TEST_F(DbfTableTest, ReadOnlyOpenOfADisagreeingHeaderLeavesTheFileUnchanged) {
  DbfBytes bytes;
  // Fewer records than the file holds: a read-only open reads them all (a
  // header declaring more than the file holds is refused).
  bytes.Field("NAME", 'C', 3).Field("AMT", 'N', 10, 2).HeaderCount(5).IndexFlag(1);
  // Seven records are written under a header that declares five, and the one with i equal to 3 is
  // deleted.
  for (int i = 0; i < 7; ++i) bytes.Record({"r" + std::to_string(i), "1.5"}, i == 3);
  bytes.Trailer("\x1A\x1A\x1A");
  TDbfTable table;
  Prepare(table, bytes);
  table.SetReadOnly(true);
  table.Open();
  // The count comes from what the file holds, not from the header's 5.
  EXPECT_EQ(table.RecordCount(), 7);
  double sum = 0;
  for (; !table.Eof(); table.Next()) sum += table.FieldByName("AMT").AsFloat();
  // Six visible records of 1.5 each make 9.0. Stopping at the header's five slots would give 6.0,
  // as one of those is deleted.
  EXPECT_DOUBLE_EQ(sum, 9.0);
  EXPECT_FALSE(table.CanModify());
  table.Close();
  // Neither the wrong count, the surplus end marks nor the index flag without an index file may be
  // corrected on disk by a read-only open.
  EXPECT_EQ(ReadFileBytes(PathOf("T.DBF")), bytes.Build());
}

TEST_F(DbfTableTest, DuplicateFieldNamesGetNumbers) {
  TDbfTable table;
  // Names clash without regard to case or type: "amount" and the character field both collide with
  // the first AMOUNT and become AMOUNT2 and AMOUNT3.
  Prepare(table, DbfBytes().Field("AMOUNT", 'N', 5).Field("amount", 'N', 5).Field("AMOUNT", 'C', 2)
                     .Record({"1", "2", "x"}));
  table.Open();
  ASSERT_EQ(table.Fields().Count(), 3);
  EXPECT_EQ(table.Fields()[0].FieldName(), "AMOUNT");
  EXPECT_EQ(table.Fields()[1].FieldName(), "AMOUNT2");
  EXPECT_EQ(table.Fields()[2].FieldName(), "AMOUNT3");
  // Reading through the new names shows that each one still leads to its own column, not to the
  // first column of that name.
  EXPECT_EQ(table.FieldByName("AMOUNT2").AsFloat(), 2);
  EXPECT_EQ(table.FieldByName("AMOUNT3").AsString(), "x");
}

TEST_F(DbfTableTest, FieldTypesFollowUseFloatFields) {
  DbfBytes bytes;
  bytes.Field("SMALL", 'N', 4).Field("MID", 'N', 5).Field("WIDE", 'N', 12).Field("DEC", 'N', 8, 2)
      .Record({"  12", "12345", "123456789012", "   -1.25"});
  struct Case {
    bool use_float;
    TFieldType small, mid, wide, dec;
  };
  // Four digits fit a 16-bit integer, five may not, and twelve exceed 32 bits (123456789012
  // against 2147483647). The flag decides only the two wider whole-number fields: SMALL is a small
  // integer and DEC, which has decimals, a float in both rows.
  const Case cases[] = {
      {true, TFieldType::ftSmallint, TFieldType::ftFloat, TFieldType::ftFloat, TFieldType::ftFloat},
      {false, TFieldType::ftSmallint, TFieldType::ftInteger, TFieldType::ftLargeint, TFieldType::ftFloat},
  };
  for (const Case& c : cases) {
    TDbfTable table;
    Prepare(table, bytes);
    table.SetUseFloatFields(c.use_float);
    table.Open();
    EXPECT_EQ(table.FieldByName("SMALL").DataType(), c.small);
    EXPECT_EQ(table.FieldByName("MID").DataType(), c.mid);
    EXPECT_EQ(table.FieldByName("WIDE").DataType(), c.wide);
    EXPECT_EQ(table.FieldByName("DEC").DataType(), c.dec);
    // Holds in both rows: a double represents whole numbers up to 2 to the 53rd exactly, so twelve
    // digits survive even when WIDE is a float field.
    EXPECT_EQ(table.FieldByName("WIDE").AsLargeInt(), 123456789012);
    EXPECT_DOUBLE_EQ(table.FieldByName("DEC").AsFloat(), -1.25);
    EXPECT_EQ(table.FieldByName("SMALL").AsInteger(), 12);
  }
}

// Number fields of many widths and places: the first too near the record's
// start to be read from a word, then fields read from an 8-byte word (one
// whose word takes in the digits of the field before it), a 16-byte word,
// and none; in the common shape, blank, and in shapes only the
// character-wise reader takes.
TEST_F(DbfTableTest, NumbersReadAlikeWhateverTheirWidthPlaceAndShape) {
  // With the deletion mark at byte 0, A takes bytes 1 to 4, B 5 to 9 and C 10 to 17. Eight bytes
  // ending with A would start before the record; ending with B they are bytes 2 to 9, which
  // include three of A's. E is 12 wide and F 20, wider than a 16-byte word.
  DbfBytes bytes;
  bytes.Field("A", 'N', 4, 1).Field("B", 'N', 5).Field("C", 'N', 8, 2).Field("G", 'N', 6)
      .Field("H", 'N', 3, 1).Field("E", 'N', 12, 3).Field("F", 'N', 20, 5)
      .Record({"-1.5", "   42", " -123.45", "123456", "2.5", "  -98765.432", "     123456789.12345"})
      .Record({})
      .Record({"1.5 ", "+7   ", "  12,5  ", "  -007", "abc", "         1e3", "            -0.00001"});
  TDbfTable table;
  Prepare(table, bytes);
  table.SetReadOnly(true);
  // "abc" reads as 0 here, as index keys read it; by default it is refused.
  table.SetNonNumbersAsZero(true);
  table.Open();
  const char* names[] = {"A", "B", "C", "G", "H", "E", "F"};
  // With default settings even B and G, which have no decimals, are float fields, because they are
  // wider than four digits. So the float reader serves the whole list.
  for (const char* name : names) EXPECT_EQ(table.FieldByName(name).DataType(), TFieldType::ftFloat) << name;
  // Reads the seven fields of the current record in the order of names, so one comparison covers a
  // record.
  auto values = [&] {
    std::vector<double> read;
    for (const char* name : names) read.push_back(table.FieldByName(name).AsFloat());
    return read;
  };
  // The vectors are compared for exact equality, so a faster way of reading must give the very
  // double the literal gives, not one close to it.
  EXPECT_EQ(values(), (std::vector<double>{-1.5, 42, -123.45, 123456, 2.5, -98765.432, 123456789.12345}));
  table.Next();
  for (const char* name : names) EXPECT_TRUE(table.FieldByName(name).IsNull()) << name;
  // A blank number reads as 0 through AsFloat, so only IsNull, checked above, tells it from a
  // stored zero.
  EXPECT_EQ(values(), (std::vector<double>{0, 0, 0, 0, 0, 0, 0}));
  table.Next();
  // The field holding "abc" is not null either: with the setting on, it counts as a value of 0,
  // unlike a blank field.
  for (const char* name : names) EXPECT_FALSE(table.FieldByName(name).IsNull()) << name;
  // The shapes are a trailing blank, a plus sign, a decimal comma, leading zeros after a minus,
  // letters, an exponent and a small negative fraction.
  EXPECT_EQ(values(), (std::vector<double>{1.5, 7, 12.5, -7, 0, 1000, -0.00001}));
}

// A number field whose text is no number read as 0 and passed for one: an
// amount of "***************" (dBase's mark for a value too wide for its
// field) or "1 000.50" vanished from every sum. Reading it is refused,
// naming the file, the record, the field and the text, whatever reads it:
// a float field, an integer field, the null test, the text.
TEST_F(DbfTableTest, ANumberFieldWhoseTextIsNoNumberIsRefusedNamingWhereItStands) {
  // The stored texts fill their fields, 15 and 4 bytes wide. The shown texts lose the outer blanks
  // and give a NUL as \x00. Strings holding NULs are built with an explicit length, since a plain
  // literal would end at the first one.
  const struct {
    const char* what;
    std::string stored;        // the whole field, as it lies in the record
    std::string shown;         // the text the error gives
    std::string small;         // the same for a four-byte (small integer) field
    std::string small_shown;
  } cases[] = {
      {"asterisks of a value too wide", "***************", "***************", "****", "****"},
      {"a thousands space", "       1 000.50", "1 000.50", "1 00", "1 00"},
      {"a letter among the digits", "       12a45.00", "12a45.00", "12a4", "12a4"},
      {"NULs after the digits", std::string("     12.50\0\0\0\0\0", 15), "12.50\\x00\\x00\\x00\\x00\\x00",
       std::string("12\0\0", 4), "12\\x00\\x00"},
      {"two points", "          1.2.3", "1.2.3", "12.5", "12.5"},
      {"a minus alone", "              -", "-", "   -", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DbfBytes bytes;
    // KIND is four wide, which makes it a small integer even though float fields are the default.
    // AMOUNT and GROUP are read as floats, one with decimals and one without.
    bytes.Field("ACCOUNT", 'C', 4).Field("AMOUNT", 'N', 15, 2).Field("GROUP", 'N', 15, 0).Field("KIND", 'N', 4);
    bytes.Record({"6000", "          10.50", "              1", "   1"});
    // The damage sits in the second of three records, between a good one and a blank one, so the
    // record number in the error has to be right and reading must go on past it.
    bytes.Record({"6010", c.stored, c.stored, c.small});
    bytes.Record({"6020", "", "", ""});
    TDbfTable table;
    Prepare(table, bytes);
    table.SetReadOnly(true);
    // Opening succeeds: the texts are judged when a field is read, not beforehand. Record 1 can be
    // used even though record 2 is damaged.
    table.Open();
    EXPECT_EQ(table.FieldByName("AMOUNT").AsFloat(), 10.5);
    table.Next();
    const std::string place = "File \"" + PathOf("T.DBF") + "\", record 2, field ";
    // Runs one read and demands the complete error: kind, message and arguments. Args holds the
    // file, record number, field and text as separate strings, so a caller need not take the
    // message apart.
    const auto refused = [&](const char* field, const std::function<void()>& read, const std::string& text) {
      SCOPED_TRACE(field);
      try {
        read();
        ADD_FAILURE() << "read as a number";
      } catch (const EDbfError& error) {
        EXPECT_EQ(error.DbfKind(), TDbfErrorKind::kNotANumber);
        EXPECT_EQ(error.what(), place + field + ": \"" + text + "\" is not a number.");
        EXPECT_EQ(error.Args(), (std::vector<std::string>{PathOf("T.DBF"), "2", field, text}));
      }
    };
    TField& amount = table.FieldByName("AMOUNT");
    refused("AMOUNT", [&] { (void)amount.AsFloat(); }, c.shown);
    // Even the null test raises. Answering "not null" would present the field as holding a number,
    // and answering "null" would hide the damage.
    refused("AMOUNT", [&] { (void)amount.IsNull(); }, c.shown);
    refused("AMOUNT", [&] { (void)amount.AsString(); }, c.shown);
    std::string text;
    // NumberText raises here as well. Its false result is kept for a blank field, as the third
    // record shows below.
    refused("AMOUNT", [&] { table.NumberText(amount, text); }, c.shown);
    refused("GROUP", [&] { (void)table.FieldByName("GROUP").AsFloat(); }, c.shown);
    ASSERT_EQ(table.FieldByName("KIND").DataType(), TFieldType::ftSmallint);
    refused("KIND", [&] { (void)table.FieldByName("KIND").AsInteger(); }, c.small_shown);
    // The refusal belongs to the field, not to the record: the account beside the damaged amount
    // can still be read.
    EXPECT_EQ(table.FieldByName("ACCOUNT").AsString(), "6010");
    // A blank field is no value, not a refusal.
    table.Next();
    EXPECT_TRUE(amount.IsNull());
    EXPECT_FALSE(table.NumberText(amount, text));
    table.Close();

    // Asked for, the reader keeps reading such text as 0.
    table.SetNonNumbersAsZero(true);
    table.Open();
    // Back to record 2, the damaged one, this time with the setting on.
    table.Next();
    TField& zero = table.FieldByName("AMOUNT");
    EXPECT_FALSE(zero.IsNull());
    EXPECT_EQ(zero.AsFloat(), 0);
    EXPECT_EQ(table.FieldByName("GROUP").AsFloat(), 0);
    EXPECT_EQ(table.FieldByName("KIND").AsInteger(), 0);
    // NumberText agrees with AsFloat here: it gives "0", not the unreadable text that is stored.
    ASSERT_TRUE(table.NumberText(zero, text));
    EXPECT_EQ(text, "0");
    table.Close();
  }
}

// The exact text of a number, for a caller that converts it without a
// double: as stored, blanks dropped, the system's separator made a point.
TEST_F(DbfTableTest, NumberTextGivesTheStoredNumberWithAPoint) {
  DbfBytes bytes;
  bytes.Field("AMOUNT", 'N', 20, 2).Field("NAME", 'C', 4);
  // The first case has sixteen digits. Doubles of that size lie 1/64 apart, and the nearest to
  // 99999999999999.99 is 99999999999999.984375, so going through a double would change the amount.
  // Signs and exponents are passed on as stored.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"   99999999999999.99", "99999999999999.99"},
      {"               -0.05", "-0.05"},
      {"               12,50", "12.50"},
      {"                  +7", "+7"},
      {"                 1e3", "1e3"},
      {"12.5                ", "12.5"},
  };
  for (const auto& [stored, text] : cases) bytes.Record({stored, "x"});
  TDbfTable table;
  Prepare(table, bytes);
  table.SetReadOnly(true);
  table.Open();
  std::string text;
  // The table is stepped together with the list. This relies on the records having been written in
  // the order of the cases.
  for (const auto& [stored, expected] : cases) {
    ASSERT_TRUE(table.NumberText(table.FieldByName("AMOUNT"), text)) << stored;
    EXPECT_EQ(text, expected);
    table.Next();
  }
  // Asking for the number text of a character field is a mistake of the caller, so it raises
  // instead of returning false as a blank number does.
  EXPECT_THROW(table.NumberText(table.FieldByName("NAME"), text), EDatabaseError);
}

// A number field of width 0 holds no digits: read as null, it gave every
// account an amount of 0 without a word. The table is refused naming the
// file and the field, and nothing is read from it.
TEST_F(DbfTableTest, ANumberFieldOfNoWidthIsRefused) {
  TDbfTable table;
  // The field without width stands between two sound ones. Opening has to fail as a whole rather
  // than leave out Z and offer A and B.
  Prepare(table, DbfBytes().Field("A", 'C', 10).Field("Z", 'N', 0, 2).Field("B", 'N', 4)
                     .Record({"abcdefghij", "", "  12"}));
  table.SetReadOnly(true);
  try {
    table.Open();
    ADD_FAILURE() << "opened";
  } catch (const EDbfError& error) {
    EXPECT_EQ(error.DbfKind(), TDbfErrorKind::kFieldSize) << error.what();
    // Only part of the message is checked: the field's name, its type and the size found.
    EXPECT_NE(std::string(error.what()).find("field 'Z' of type 'N' has size 0"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(table.Active());
}

TEST_F(DbfTableTest, DatesLogicalsAndNullsReachTheFields) {
  TDbfTable table;
  // Record 1 has a value in D and L and a blank N; record 2 has a blank D, a lower-case "f" and a
  // number with a decimal comma. Each field thus shows both its states.
  Prepare(table, DbfBytes().Field("D", 'D', 8).Field("L", 'L', 1).Field("N", 'N', 6, 2)
                     .Record({"20240131", "T", ""}).Record({"        ", "f", "  1,50"}));
  table.Open();
  EXPECT_DOUBLE_EQ(table.FieldByName("D").AsDateTime(), EncodeDate(2024, 1, 31));
  EXPECT_TRUE(table.FieldByName("L").AsBoolean());
  EXPECT_TRUE(table.FieldByName("N").IsNull());
  table.Next();
  EXPECT_TRUE(table.FieldByName("D").IsNull());
  EXPECT_FALSE(table.FieldByName("L").AsBoolean());
  EXPECT_DOUBLE_EQ(table.FieldByName("N").AsFloat(), 1.5);
}

// A date field that holds no date read as a date (30 December 1899, or
// 0001-01-01 through a dump) and a logical field's stray byte as false: a
// wrong value reported as a value. Each is refused naming the file, the
// record and the field, as a number field's text that is no number; a
// blank or all-zero one is no value.
TEST_F(DbfTableTest, ADateOrLogicalFieldThatHoldsNoneIsRefusedNamingWhereItStands) {
  // The index in field selects both the value to damage and, through names below, the field to
  // read.
  const struct {
    const char* what;
    int field;                // 0 D, 1 T, 2 L, 3 @
    std::string stored;
    std::string shown;
    TDbfErrorKind kind;
    const char* says;
  } cases[] = {
      {"month 13", 0, "20241301", "20241301", TDbfErrorKind::kNotADate, "is not a date."},
      {"a partial date", 0, "202401  ", "202401", TDbfErrorKind::kNotADate, "is not a date."},
      {"letters", 0, "2024xx15", "2024xx15", TDbfErrorKind::kNotADate, "is not a date."},
      {"NULs", 0, std::string(8, '\0'), "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00", TDbfErrorKind::kNotADate,
       "is not a date."},
      {"hour 24", 1, "20240115240000", "20240115240000", TDbfErrorKind::kNotADate, "is not a date."},
      {"a date without its time", 1, "20240115      ", "20240115", TDbfErrorKind::kNotADate, "is not a date."},
      {"a stray logical byte", 2, "X", "X", TDbfErrorKind::kNotALogical, "is not a logical value."},
  };
  const char* names[] = {"D", "T", "L"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from three valid values and replaces one, so each record 2 has a single damaged field
    // and the error cannot come from another.
    std::vector<std::string> damaged = {"20240131", "20240131103000", "T"};
    damaged[static_cast<size_t>(c.field)] = c.stored;
    TDbfTable table;
    Prepare(table, DbfBytes().Field("SM", 'C', 4).Field("D", 'D', 8).Field("T", 'T', 14).Field("L", 'L', 1)
                       .Record({"6000", "20240131", "20240131103000", "F"})
                       .Record({"6010", damaged[0], damaged[1], damaged[2]})
                       .Record({"6020", "", "", ""}));
    table.SetReadOnly(true);
    table.Open();
    table.Next();
    TField& field = table.FieldByName(names[c.field]);
    try {
      (void)field.AsString();
      ADD_FAILURE() << "read as a value";
    } catch (const EDbfError& error) {
      EXPECT_EQ(error.DbfKind(), c.kind);
      EXPECT_EQ(error.what(), "File \"" + PathOf("T.DBF") + "\", record 2, field " + names[c.field] + ": \"" +
                                  c.shown + "\" " + c.says);
      EXPECT_EQ(error.Args(), (std::vector<std::string>{PathOf("T.DBF"), "2", names[c.field], c.shown}));
    }
    // As with numbers, the damage in one field leaves the rest of the record readable.
    EXPECT_EQ(table.FieldByName("SM").AsString(), "6010");
    table.Next();
    // The same field object now reads the blank third record: it is null, and the earlier refusal
    // has left nothing behind in it.
    EXPECT_TRUE(field.IsNull());
  }
  // A binary time stamp that holds no date (a NaN) is refused too, shown as
  // its bytes.
  TDbfTable table;
  // The eight bytes are stored with the highest first, so the error shows them in the order of the
  // literal: 7F, F8 and six zeros.
  Prepare(table, DbfBytes(0x04).Field("STAMP", '@', 8).Record({U64Be(0x7FF8000000000000ull)}));
  table.SetReadOnly(true);
  table.Open();
  try {
    (void)table.FieldByName("STAMP").AsDateTime();
    ADD_FAILURE() << "read as a value";
  } catch (const EDbfError& error) {
    EXPECT_EQ(error.DbfKind(), TDbfErrorKind::kNotADate);
    // The last argument is the offending text. These bytes are not readable text, so each is
    // written out in hexadecimal.
    EXPECT_EQ(error.Args().back(), "\\x7F\\xF8\\x00\\x00\\x00\\x00\\x00\\x00");
  }
}

TEST_F(DbfTableTest, LockFieldIsHiddenAndAutoIncrementReadOnly) {
  TDbfTable table;
  // The ID is stored with its highest byte first and its top bit inverted, so 80 00 00 01 reads as
  // 1. The explicit length of 4 keeps the zero bytes in the string.
  Prepare(table, DbfBytes(0x04).Field("ID", '+', 4).Field("_DBASELOCK", 'C', 16).Field("A", 'C', 1)
                     .Record({std::string("\x80\x00\x00\x01", 4), "", "x"}));
  table.Open();
  // Three columns lie in the record but two fields are offered. The lock column still takes its 16
  // bytes, so A must be read from behind it.
  EXPECT_EQ(table.Fields().Count(), 2);
  EXPECT_EQ(table.FindField("_DBASELOCK"), nullptr);
  EXPECT_TRUE(table.FieldByName("ID").ReadOnly());
  EXPECT_EQ(table.FieldByName("ID").AsInteger(), 1);
  EXPECT_EQ(table.TableLevel(), 7);
}

TEST_F(DbfTableTest, FilterTextsSelectRecords) {
  TDbfTable table;
  Prepare(table, DbfBytes().Field("A", 'C', 1).Field("N", 'N', 3).Record({"x", "1"}).Record({"y", "2"})
                     .Record({"x", "3"}));
  // Set while the table is closed. The text selects nothing by itself: SetFiltered switches it on,
  // and here both take effect at the open.
  table.SetFilter("A = 'x' AND N > 1");
  table.SetFiltered(true);
  table.Open();
  EXPECT_EQ(Walk(table, "N"), (std::vector<std::string>{"3"}));
  // A new text on an open table replaces the old one at once, and the next walk uses it.
  table.SetFilter("A = 'Y'");  // text comparisons ignore case
  EXPECT_EQ(Walk(table, "N"), (std::vector<std::string>{"2"}));
  table.SetFiltered(false);
  EXPECT_EQ(Walk(table, "N"), (std::vector<std::string>{"1", "2", "3"}));
  // A text that does not compile is refused and the filter stays.
  EXPECT_THROW(table.SetFilter("B = 'x'"), EDbfError);
  // An unknown field name gives EDbfError, while a text the parser cannot accept gives
  // EParserException. A caller showing filter errors to a user has to catch both.
  EXPECT_THROW(table.SetFilter("A ="), EParserException);
  EXPECT_THROW(table.SetFilter("A"), EParserException);  // not a yes or no
  EXPECT_EQ(table.Filter(), "A = 'Y'");
  table.Close();
  // A stored text that does not compile fails the open.
  table.SetFilter("NOPE = 1");
  EXPECT_THROW(table.Open(), EDbfError);
  EXPECT_FALSE(table.Active());
}

TEST_F(DbfTableTest, FilterRecordEventStillFilters) {
  TDbfTable table;
  Prepare(table, DbfBytes().Field("A", 'C', 1).Record({"x"}).Record({"y"}).Record({"x"}));
  // While the handler runs, the data set's fields show the record being judged, not the one the
  // caller last stood on.
  table.SetOnFilterRecord([](TDataSet& dataset, bool& accept) {
    accept = dataset.FieldByName("A").AsString() == "x";
  });
  table.SetFiltered(true);
  table.Open();
  EXPECT_EQ(Walk(table, "A"), (std::vector<std::string>{"x", "x"}));
}

TEST_F(DbfTableTest, InitFieldDefsOfAClosedTableReadsTheHeaderOnly) {
  TDbfTable table;
  Prepare(table, DbfBytes().Field("SM", 'C', 7).Field("NSD1", 'N', 15, 2).Record({"6010", "1"}).HeaderCount(3)
                     .Record({"6020", "2"}).Record({"6030", "3"}));
  // Fills FieldDefs from the file without opening the table, so a caller can look at the structure
  // first. No record is read and the table stays inactive.
  table.InitFieldDefs();
  EXPECT_FALSE(table.Active());
  ASSERT_EQ(table.FieldDefs().Count(), 2);
  EXPECT_EQ(table.FieldDefs()[0].Name(), "SM");
  EXPECT_EQ(table.FieldDefs()[0].Size(), 7);
  EXPECT_EQ(table.FieldDefs()[1].DataType(), TFieldType::ftFloat);
}

// ---- Code pages -------------------------------------------------------------

TEST_F(DbfTableTest, TranslationModeFollowsTheTableCodePage) {
  struct Case {
    int ansi;
    uint8_t driver;
    TDbfTranslationMode mode;
    bool can_modify;
  };
  // The mode depends on the table's page against the system's, not on the driver byte alone: 0xC9
  // is tmAnsi when the system page is 1251 and tmCodePage when it is 1252, and 0x57 goes the other
  // way round. The tmNone rows are the ones that cannot be modified.
  const Case cases[] = {
      {1251, 0x00, TDbfTranslationMode::tmOem, true},      {1251, 0x26, TDbfTranslationMode::tmOem, true},
      {1251, 0xC9, TDbfTranslationMode::tmAnsi, true},     {1251, 0x57, TDbfTranslationMode::tmCodePage, true},
      {1251, 0xC8, TDbfTranslationMode::tmCodePage, true}, {1252, 0xC9, TDbfTranslationMode::tmCodePage, true},
      {1251, 0x1E, TDbfTranslationMode::tmOem, true},
      {1252, 0x57, TDbfTranslationMode::tmAnsi, true},     {1251, 0x8E, TDbfTranslationMode::tmNone, false},
      {1251, 0x69, TDbfTranslationMode::tmNone, false},    {1251, 0x13, TDbfTranslationMode::tmCodePage, true},
  };
  for (const Case& c : cases) {
    // Declared before the table so that it is destroyed after it: the table lives and closes under
    // the pages it was opened with.
    ScopedCodePages pages(c.ansi, 866);
    TDbfTable table;
    Prepare(table, DbfBytes().LanguageId(c.driver).Field("A", 'C', 2).Record({"ab"}));
    table.Open();
    EXPECT_EQ(table.TranslationMode(), c.mode) << std::hex << int(c.driver);
    EXPECT_EQ(table.CanModify(), c.can_modify) << std::hex << int(c.driver);
  }
}

TEST_F(DbfTableTest, Cyrillic866TextReadsAs1251) {
  ScopedCodePages pages(1251, 866);
  // "Сума" in 866 is 91 E3 AC A0; in 1251 D1 F3 EC E0. OEM E0 (small er) is ANSI F0.
  TDbfTable table;
  Prepare(table, DbfBytes().LanguageId(0x26).Field("NAME", 'C', 6).Record({"\x91\xE3\xAC\xA0\xE0"}));
  table.Open();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "\xD1\xF3\xEC\xE0\xF0");
  // An array rather than a literal, because Translate is given the same buffer as source and
  // destination and writes into it. The last argument is false from table to system text and true
  // for the way back; the result is the length.
  char text[] = "\xE0";
  EXPECT_EQ(table.Translate(text, text, false), 1);
  EXPECT_EQ(text[0], '\xF0');
  EXPECT_EQ(table.Translate(text, text, true), 1);
  EXPECT_EQ(text[0], '\xE0');
}

// A table written by a Windows program names its page with driver 0xC9; it
// was once read as OEM text, so "амбулаторно" came out as "рьсєырЄюЁэю".
TEST_F(DbfTableTest, WindowsCyrillicTableReadsAndWritesItsTextUnchanged) {
  ScopedCodePages pages(1251, 866);
  const std::string word = "\xE0\xEC\xE1\xF3\xEB\xE0\xF2\xEE\xF0\xED\xEE";  // "амбулаторно" in 1251
  TDbfTable table;
  Prepare(table, DbfBytes().LanguageId(0xC9).Field("NAME", 'C', 12).Record({word}));
  table.Open();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), word);
  // The way back is checked too: text that reads unchanged could still be turned into OEM bytes
  // when it is written.
  table.Edit();
  table.FieldByName("NAME").SetAsString("\xD1\xF3\xEC\xE0");  // "Сума"
  table.Post();
  table.Close();
  // Offset 66 is the 32-byte header, one 32-byte field descriptor, the byte that ends the
  // descriptors and the record's deletion mark.
  EXPECT_EQ(ReadFileBytes(PathOf("T.DBF")).substr(66, 4), "\xD1\xF3\xEC\xE0");
}

TEST_F(DbfTableTest, UntranslatableCodePageLeavesTextUnchangedAndAsksTheHandler) {
  ScopedCodePages pages(1251, 866);
  for (TDbfLanguageAction answer : {TDbfLanguageAction::laEditOnly, TDbfLanguageAction::laForceANSI,
                                    TDbfLanguageAction::laForceOEM}) {
    TDbfTable table;
    Prepare(table, DbfBytes().LanguageId(0x8E).Field("NAME", 'C', 3).Record({"\xE0\x80"}));
    int asked = 0;
    // The handler receives the proposed action by reference and may replace it. It must be asked
    // once per open, with laEditOnly as the proposal.
    table.OnLanguageWarning = [&](TDbfTable&, TDbfLanguageAction& action) {
      ++asked;
      EXPECT_EQ(action, TDbfLanguageAction::laEditOnly);
      action = answer;
    };
    table.Open();
    EXPECT_EQ(asked, 1);
    const std::string value = table.FieldByName("NAME").AsString();
    // Forced to OEM, the bytes go through page 866: E0 becomes F0 and 80 becomes C0. The other two
    // answers leave them as stored.
    if (answer == TDbfLanguageAction::laForceOEM) {
      EXPECT_EQ(value, "\xF0\xC0");
    } else {
      EXPECT_EQ(value, "\xE0\x80");
    }
    // laEditOnly leaves the table unmodifiable; either forced page gives writing back, since the
    // text then has a defined way to the file.
    EXPECT_EQ(table.CanModify(), answer != TDbfLanguageAction::laEditOnly);
  }
}

TEST_F(DbfTableTest, OnTranslateReplacesTheBuiltInTranslation) {
  TDbfTable table;
  Prepare(table, DbfBytes().Field("NAME", 'C', 4).Record({"abc"}));
  table.OnTranslate = [](TDbfTable&, const char* source, char* dest, bool to_oem) {
    std::string text(source);
    // Shifting letters by one makes each direction visible. Blanks would shift as well, so reading
    // "bcd" and not "bcd!" shows that the padding is removed before the handler is called.
    for (char& c : text) c = to_oem ? static_cast<char>(c - 1) : static_cast<char>(c + 1);
    std::strcpy(dest, text.c_str());
    // The handler may return -1 instead of a length; the full text still arrives in both
    // directions.
    return -1;
  };
  table.Open();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "bcd");
  table.Edit();
  table.FieldByName("NAME").SetAsString("xyz");
  table.Post();
  table.Close();
  // The deletion mark, the shifted text and one blank. The blank is added after translation,
  // otherwise it would have been shifted too.
  EXPECT_EQ(ReadFileBytes(PathOf("T.DBF")).substr(65, 5), " wxy ");
}

// ---- Editing ----------------------------------------------------------------

// Field reads chosen once per open: a translation handler assigned while
// open takes over at once and a cleared one gives the table back; a
// persistent string field shorter than its column keeps its own size; a
// field read in a filter handler, while editing and after reopening reads
// the record at hand.
TEST_F(DbfTableTest, FieldReadsFollowHandlersSizesStatesAndReopening) {
  ScopedCodePages pages(1251, 866);
  TDbfTable table;
  Prepare(table, DbfBytes().LanguageId(0x26).Field("NAME", 'C', 6).Field("AMOUNT", 'N', 8, 2)
                     .Record({"\x91\xE3\xAC\xA0\xE0", "   -1.25"}).Record({"abc", "    2.50"})
                     .Record({"abcd", "    3.75"}));
  // Fields created before the open are persistent: the references taken below stay good through
  // Close and the second Open. NAME gets size 4 over a column of 6, so the five letters of record
  // 1 are cut to four.
  table.CreateField("NAME", TFieldType::ftString, 4);
  table.CreateField("AMOUNT", TFieldType::ftFloat);
  TField& name = table.FieldByName("NAME");
  TField& amount = table.FieldByName("AMOUNT");
  table.Open();
  EXPECT_EQ(name.AsString(), "\xD1\xF3\xEC\xE0");
  EXPECT_EQ(amount.AsFloat(), -1.25);
  // Assigned while the table is open. The way a field is read was chosen at the open, so it has to
  // be chosen again here.
  table.OnTranslate = [](TDbfTable&, const char* source, char* dest, bool) {
    std::string text(source);
    for (char& c : text) c = static_cast<char>(c + 1);
    std::strcpy(dest, text.c_str());
    return -1;
  };
  table.Next();
  EXPECT_EQ(name.AsString(), "bcd");
  table.OnTranslate = nullptr;
  // No move in between: the same record reads differently as soon as the handler is gone, so
  // translated text must not be kept from the earlier read.
  EXPECT_EQ(name.AsString(), "abc");
  table.Edit();
  name.SetAsString("xy");
  amount.SetAsFloat(9.5);
  // While editing, a field gives the value just set, before anything is posted. Cancel brings back
  // the stored values.
  EXPECT_EQ(name.AsString(), "xy");
  EXPECT_EQ(amount.AsFloat(), 9.5);
  table.Cancel();
  EXPECT_EQ(name.AsString(), "abc");
  EXPECT_EQ(amount.AsFloat(), 2.5);

  std::vector<std::string> seen;
  table.SetOnFilterRecord([&](TDataSet&, bool& accept) {
    seen.push_back(name.AsString());
    accept = amount.AsFloat() > 0;
  });
  table.SetFiltered(true);
  // Switching the filter on may already have called the handler, so the list is emptied to record
  // only the calls of the walk below.
  seen.clear();
  EXPECT_EQ(Walk(table, "NAME"), (std::vector<std::string>{"abc", "abcd"}));
  // Record 1 is judged and rejected for its negative amount, the other two pass. Each is judged
  // once, and the handler sees the text of the record at hand.
  EXPECT_EQ(seen, (std::vector<std::string>{"\xD1\xF3\xEC\xE0", "abc", "abcd"}));
  table.Close();
  table.SetFiltered(false);
  table.Open();
  // Filtering was switched off while the table was closed, so the rejected record is back although
  // the handler is still assigned.
  EXPECT_EQ(Walk(table, "AMOUNT"), (std::vector<std::string>{"-1,25", "2,5", "3,75"}));
  EXPECT_EQ(Walk(table, "NAME"), (std::vector<std::string>{"\xD1\xF3\xEC\xE0", "abc", "abcd"}));
}

TEST_F(DbfTableTest, EditedValuesAreWrittenInTheTableCodePage) {
  ScopedCodePages pages(1251, 866);
  DbfBytes bytes;
  bytes.Field("NAME", 'C', 4).Field("AMT", 'N', 8, 2).Record({"old", "1.00"}).Record({"two", "2.00"});
  TDbfTable table;
  Prepare(table, bytes);
  table.Open();
  table.Edit();
  table.FieldByName("NAME").SetAsString("\xD1\xF3\xEC\xE0");  // "Сума" in 1251
  table.FieldByName("AMT").SetAsFloat(-12.5);
  table.Post();
  // Read back after the post but before closing: the text must come out in the system page again,
  // not as the bytes just written.
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "\xD1\xF3\xEC\xE0");
  table.Close();
  const std::string after = ReadFileBytes(PathOf("T.DBF"));
  const size_t first = static_cast<size_t>(bytes.HeaderLength());
  // Thirteen bytes: the deletion mark, four letters in page 866 and eight for the number. The
  // number is right-aligned and written with a point, although the system's separator is a comma.
  EXPECT_EQ(after.substr(first, 13), " \x91\xE3\xAC\xA0  -12.50");
  // The neighbouring record must keep its bytes, which would show a write that is too long or
  // misplaced.
  EXPECT_EQ(after.substr(first + 13, 13), bytes.Build().substr(first + 13, 13));
}

TEST_F(DbfTableTest, AppendAddsARecordAndDeleteMarksOne) {
  DbfBytes bytes;
  bytes.Field("NAME", 'C', 4).Record({"a"}).Record({"b"});
  TDbfTable table;
  Prepare(table, bytes);
  table.Open();
  table.Append();
  table.FieldByName("NAME").SetAsString("c");
  table.Post();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "c");
  // After the post the cursor stands on the new record, which took the next slot behind the two
  // existing ones.
  EXPECT_EQ(table.PhysicalRecNo(), 3);
  EXPECT_EQ(table.RecordCount(), 3);
  table.First();
  table.Next();
  table.Delete();
  // Deleting leaves the cursor on the next visible record. A loop that deletes must therefore not
  // call Next after Delete, or it skips a record.
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "c");
  EXPECT_EQ(Walk(table, "NAME"), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(table.RecordCount(), 3);
  table.Close();
  const std::string after = ReadFileBytes(PathOf("T.DBF"));
  const size_t first = static_cast<size_t>(bytes.HeaderLength());
  // Three records of five bytes. The deleted one keeps its text and only gets an asterisk as its
  // mark, which is why the count stays 3. The end mark follows the last record.
  EXPECT_EQ(after.substr(first), " a   *b    c   \x1A");
  // Bytes 4 to 7 of the header hold the number of records, lowest byte first. It has to include
  // the appended one.
  EXPECT_EQ(ReadU32Le(reinterpret_cast<const uint8_t*>(after.data()) + 4), 3u);
}

TEST_F(DbfTableTest, IntegerTooWideForItsFieldFailsThePost) {
  TDbfTable table;
  Prepare(table, DbfBytes().Field("N", 'N', 3).Record({"1"}));
  table.SetUseFloatFields(false);
  table.Open();
  table.Edit();
  // 1234 needs four digits in a field of three. The assignment itself raises, so the record buffer
  // does not take a cut-off number, and Cancel returns to the stored 1.
  EXPECT_THROW(table.FieldByName("N").SetAsInteger(1234), EDbfError);
  table.Cancel();
  EXPECT_EQ(table.FieldByName("N").AsInteger(), 1);
}

TEST_F(DbfTableTest, WritesThatFailAreReportedAndTheTableStaysReadable) {
  DbfBytes bytes;
  bytes.Field("NAME", 'C', 4).Record({"a"}).Record({"b"});
  TDbfTable table;
  Prepare(table, bytes);
  const std::string before = ReadFileBytes(PathOf("T.DBF"));
  table.Open();
  table.Append();
  table.FieldByName("NAME").SetAsString("c");
  {
    // The limit equals the current size, so the file cannot grow by the new record. It is lifted
    // at the end of the block, before Cancel and Close, so that these run without it.
    ScopedFileSizeLimit limit(before.size());
    EXPECT_THROW(table.Post(), EStreamError);
  }
  // The failed post leaves the table in the middle of the insert, so the new record has to be
  // given up explicitly.
  table.Cancel();
  table.Close();
  table.Open();
  EXPECT_EQ(Walk(table, "NAME"), (std::vector<std::string>{"a", "b"}));
  // Reopened from disk, the table must still have two records: a count raised before the failed
  // write would show up here.
  EXPECT_EQ(table.RecordCount(), 2);
  table.Close();

  // A memo that cannot be written fails the post and leaves the old text.
  DbfBytes memo_table(0x83);
  memo_table.Field("NOTE", 'M', 10).Record({"         1"});
  DbtBytes(512, 2).Text3(1, "old").WriteTo(PathOf("M.DBT"));
  TDbfTable memos;
  Prepare(memos, memo_table, "M.DBF");
  memos.Open();
  memos.Edit();
  // Two thousand characters do not fit the 512-byte block of the old memo, so the memo file would
  // have to grow, which the limit below prevents.
  memos.FieldByName("NOTE").SetAsString(std::string(2000, 'n'));
  {
    ScopedFileSizeLimit limit(ReadFileBytes(PathOf("M.DBT")).size());
    EXPECT_THROW(memos.Post(), EStreamError);
  }
  memos.Cancel();
  memos.Close();
  memos.Open();
  // Reading the old text shows that the record still refers to its old memo and that the block was
  // not overwritten.
  EXPECT_EQ(memos.FieldByName("NOTE").AsString(), "old");
}

TEST_F(DbfTableTest, RecordLockedByAnotherDataSet) {
  TDbfTable first;
  TDbfTable second;
  Prepare(first, DbfBytes().Field("NAME", 'C', 4).Record({"a"}).Record({"b"}));
  second.SetFilePath(folder_.Path());
  second.SetTableName("T.DBF");
  first.Open();
  second.Open();
  // Edit takes the record's lock, not Post. Both data sets live in one process, so the lock has to
  // hold between two tables of the same program.
  first.Edit();
  try {
    second.Edit();
    ADD_FAILURE();
  } catch (const EDbfError& error) {
    EXPECT_STREQ(error.what(), "Record locked.");
  }
  // The refused Edit must leave the second table browsing, with no half-begun edit that would need
  // a Cancel.
  EXPECT_EQ(second.State(), TDataSetState::dsBrowse);
  second.Next();
  second.Edit();  // another record is free
  second.Cancel();
  // Cancel gives the lock up as well, so the second table can now edit the same record.
  first.Cancel();
  second.First();
  second.Edit();
  second.FieldByName("NAME").SetAsString("z");
  second.Post();
  // The first table still stands on the record as it read it earlier; Refresh makes it read the
  // other table's change.
  first.Refresh();
  EXPECT_EQ(first.FieldByName("NAME").AsString(), "z");
}

TEST_F(DbfTableTest, ShareModesBetweenDataSets) {
  struct Case {
    bool first_exclusive;
    bool first_read_only;
    bool second_exclusive;
    bool second_read_only;
    bool second_opens;
  };
  // In these rows the second open fails only when both sides want to write and one of them is
  // exclusive. As soon as either side is read-only, both can be open together.
  const Case cases[] = {
      {false, false, false, false, true}, {true, false, false, false, false}, {true, false, false, true, true},
      {false, false, true, false, false}, {false, true, true, false, true},  {false, true, false, true, true},
  };
  for (const Case& c : cases) {
    TDbfTable first;
    TDbfTable second;
    Prepare(first, DbfBytes().Field("NAME", 'C', 4).Record({"a"}));
    second.SetFilePath(folder_.Path());
    second.SetTableName("T.DBF");
    first.SetExclusive(c.first_exclusive);
    first.SetReadOnly(c.first_read_only);
    second.SetExclusive(c.second_exclusive);
    second.SetReadOnly(c.second_read_only);
    first.Open();
    if (c.second_opens) {
      EXPECT_NO_THROW(second.Open());
    } else {
      // A sharing conflict comes as EFOpenError, so callers that treat a busy table specially have
      // to catch that type.
      EXPECT_THROW(second.Open(), EFOpenError);
    }
  }
}

TEST_F(DbfTableTest, CreateTableWritesAHeaderThatOpensAgain) {
  TDbfTable table;
  table.SetFilePath(folder_.Path());
  table.SetTableName("NEW.DBF");
  table.FieldDefs().Add("NAME", TFieldType::ftString, 10);
  table.FieldDefs().Add("AMOUNT", TFieldType::ftFloat);
  table.FieldDefs().Add("DAY", TFieldType::ftDate);
  table.FieldDefs().Add("NOTE", TFieldType::ftMemo);
  // The definitions are turned into files, but the table itself stays closed and needs a separate
  // Open.
  table.CreateTable();
  ASSERT_TRUE(FileExists(PathOf("NEW.DBF")));
  // The memo field makes CreateTable write a second file. Its extension is lower case even though
  // the table's own is upper case.
  ASSERT_TRUE(FileExists(PathOf("NEW.dbt")));
  table.Open();
  EXPECT_EQ(table.RecordCount(), 0);
  table.Append();
  table.FieldByName("NAME").SetAsString("first");
  table.FieldByName("AMOUNT").SetAsFloat(1234.5);
  table.FieldByName("DAY").SetAsDateTime(EncodeDate(2024, 3, 1));
  table.FieldByName("NOTE").SetAsString("a memo");
  table.Post();
  table.Close();
  // Reopened so that the values below come from the files and not from the buffers of the append.
  table.Open();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "first");
  EXPECT_DOUBLE_EQ(table.FieldByName("AMOUNT").AsFloat(), 1234.5);
  EXPECT_DOUBLE_EQ(table.FieldByName("DAY").AsDateTime(), EncodeDate(2024, 3, 1));
  EXPECT_EQ(table.FieldByName("NOTE").AsString(), "a memo");
}

TEST_F(DbfTableTest, FailedCreateLeavesNoFile) {
  TDbfTable table;
  table.SetFilePath(folder_.Path());
  table.SetTableName("BAD.DBF");
  table.FieldDefs().Add("WHEN", TFieldType::ftDateTime);
  // The definition is refused with EDbfError. The name must stay free on disk, so that a corrected
  // attempt does not meet a broken leftover.
  EXPECT_THROW(table.CreateTable(), EDbfError);
  EXPECT_FALSE(FileExists(PathOf("BAD.DBF")));
}

TEST_F(DbfTableTest, AutoCreateMakesAMissingTable) {
  TDbfTable table;
  table.SetFilePath(folder_.Path());
  table.SetTableName("AUTO.DBF");
  // With this mode a missing file is no error: Open creates it from FieldDefs, so the definitions
  // have to be in place first.
  table.SetOpenMode(TDbfOpenMode::omAutoCreate);
  table.FieldDefs().Add("NAME", TFieldType::ftString, 5);
  table.Open();
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_EQ(table.FieldByName("NAME").Size(), 5);
}

// ---- Memos ------------------------------------------------------------------

TEST_F(DbfTableTest, MemosAreReadTranslatedAndWrittenAtPost) {
  ScopedCodePages pages(1251, 866);
  DbfBytes bytes(0x83);
  // Three forms of a memo reference: padded with blanks, blank for no memo, and padded with zeros.
  // The last has to be read as 2 just like a blank-padded number.
  bytes.Field("ID", 'N', 3).Field("NOTE", 'M', 10)
      .Record({"  1", "         1"}).Record({"  2", ""}).Record({"  3", "0000000002"});
  DbtBytes memo(512, 3);
  // The first text is stored in the table's page, so its last byte must be translated on reading.
  // The second is longer than a 512-byte block and runs on into the next one.
  memo.Text3(1, "first \xE0").Text3(2, std::string(600, 'm'));
  memo.WriteTo(PathOf("T.DBT"));
  TDbfTable table;
  Prepare(table, bytes);
  table.Open();
  TField& note = table.FieldByName("NOTE");
  EXPECT_EQ(note.DataType(), TFieldType::ftMemo);
  EXPECT_EQ(note.AsString(), "first \xF0");
  EXPECT_FALSE(note.IsNull());
  table.Next();
  EXPECT_TRUE(note.IsNull());
  EXPECT_EQ(note.AsString(), "");
  table.Next();
  EXPECT_EQ(note.AsString(), std::string(600, 'm'));
  table.First();
  table.Edit();
  note.SetAsString("changed \xF0");
  // An edited memo is held until Post, and reading the field meanwhile gives the new text. Cancel
  // just drops it.
  EXPECT_EQ(note.AsString(), "changed \xF0");
  table.Cancel();
  EXPECT_EQ(note.AsString(), "first \xF0");
  table.Edit();
  note.SetAsString("changed \xF0");
  table.Post();
  table.Next();
  table.Edit();
  // This record had no memo, so the post has to find a place in the memo file and write the new
  // reference into the record.
  note.SetAsString("new memo");
  table.Post();
  table.Close();
  table.Open();
  EXPECT_EQ(table.FieldByName("NOTE").AsString(), "changed \xF0");
  table.Next();
  EXPECT_EQ(table.FieldByName("NOTE").AsString(), "new memo");
  table.Next();
  // The long memo of record 3 was not edited. Finding it whole shows that the new memo was not
  // placed over it.
  EXPECT_EQ(table.FieldByName("NOTE").AsString(), std::string(600, 'm'));
  const std::string memo_bytes = ReadFileBytes(PathOf("T.DBT"));
  // Block 1 starts at byte 512, and the changed text, being short enough, went back there. It is
  // nine bytes in page 866, two end marks and then blank filling.
  EXPECT_EQ(memo_bytes.substr(512, 12), "changed \xE0\x1A\x1A ");
}

TEST_F(DbfTableTest, OnTranslateSeesMemosInPiecesOf512Bytes) {
  DbtBytes(512, 4).Text3(1, std::string(1100, 'a')).WriteTo(PathOf("T.DBT"));
  TDbfTable table;
  Prepare(table, DbfBytes(0x83).Field("NOTE", 'M', 10).Record({"         1"}));
  std::vector<size_t> pieces;
  table.OnTranslate = [&](TDbfTable&, const char* source, char* dest, bool to_oem) {
    // The piece arrives as text ended by a NUL, so its length can be measured this way; the
    // handler is not told it separately.
    pieces.push_back(std::strlen(source));
    std::string text(source);
    for (char& c : text) c = to_oem ? 'o' : 'A';
    std::strcpy(dest, text.c_str());
    return static_cast<int>(text.size());
  };
  table.Open();
  EXPECT_EQ(table.FieldByName("NOTE").AsString(), std::string(1100, 'A'));
  // 1100 characters are split into 512, 512 and 76. A handler must not count on seeing a whole
  // memo, or a whole word, in one call.
  EXPECT_EQ(pieces, (std::vector<size_t>{512, 512, 76}));
  table.Edit();
  table.FieldByName("NOTE").SetAsString("xyz");
  table.Post();
  table.Close();
  // The text is translated on its way out, but the two end marks are not, so they are added after
  // the handler has run.
  EXPECT_EQ(ReadFileBytes(PathOf("T.DBT")).substr(512, 5), "ooo\x1A\x1A");
}

TEST_F(DbfTableTest, MissingMemoFileIsReported) {
  TDbfTable table;
  Prepare(table, DbfBytes(0x83).Field("NOTE", 'M', 10).Record({"1"}));
  // The table has a memo field but no T.DBT was written. This already fails at the open, not at
  // the first read of a memo.
  EXPECT_THROW(table.Open(), EDbfError);
  EXPECT_FALSE(table.Active());
}

TEST_F(DbfTableTest, DamagedMemoReferenceIsReportedWhenRead) {
  TDbfTable table;
  DbtBytes(512, 2).Text3(1, "ok").WriteTo(PathOf("T.DBT"));
  // Block 999 lies far beyond the end of the small memo file written above.
  Prepare(table, DbfBytes(0x83).Field("NOTE", 'M', 10).Record({"       999"}));
  // References are not checked at the open, so one damaged record does not keep the others from
  // being read. The error comes when that memo is asked for.
  table.Open();
  EXPECT_THROW(table.FieldByName("NOTE").AsString(), EDbfError);
}

TEST_F(DbfTableTest, BlobStreamsRefuseWritesOutsideEditing) {
  TDbfTable table;
  DbtBytes(512, 2).Text3(1, "ok").WriteTo(PathOf("T.DBT"));
  Prepare(table, DbfBytes(0x83).Field("NOTE", 'M', 10).Field("A", 'C', 1).Record({"1", "x"}));
  table.Open();
  // The table is browsing. Accepting the text would leave a memo that no Post ever writes.
  EXPECT_THROW(table.FieldByName("NOTE").SetAsString("x"), EDatabaseError);
  // Even for reading, a stream is given only for a BLOB field; A is a character field.
  EXPECT_THROW(table.CreateBlobStream(table.FieldByName("A"), TBlobStreamMode::bmRead), EDatabaseError);
}

// ---- Positions ----------------------------------------------------------------

TEST_F(DbfTableTest, BookmarksAndRecordNumbers) {
  DbfBytes bytes;
  bytes.Field("NAME", 'C', 3);
  // Each name equals its record's number, and record 4 is deleted, so the checks below can tell
  // the physical position from the place among visible records.
  for (int i = 1; i <= 12; ++i) bytes.Record({std::to_string(i)}, i == 4);
  TDbfTable table;
  Prepare(table, bytes);
  table.Open();
  table.Next();
  table.Next();
  const TBookmark third = table.GetBookmark();
  EXPECT_EQ(table.RecNo(), 3);
  table.Next();
  // RecNo is the slot in the file: stepping on from record 3 passes over the deleted one and gives
  // 5, not 4.
  EXPECT_EQ(table.RecNo(), 5);
  const TBookmark fifth = table.GetBookmark();
  EXPECT_LT(table.CompareBookmarks(third, fifth), 0);
  EXPECT_GT(table.CompareBookmarks(fifth, third), 0);
  EXPECT_EQ(table.CompareBookmarks(fifth, fifth), 0);
  // An empty bookmark sorts behind a real one, and two empty ones are equal. The order is thus
  // defined even when one side was never set.
  EXPECT_GT(table.CompareBookmarks({}, third), 0);
  EXPECT_EQ(table.CompareBookmarks({}, {}), 0);
  table.Last();
  table.GotoBookmark(third);
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "3");
  table.SetRecNo(11);
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "11");
  table.SetRecNo(4);  // deleted: the next record
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "5");
  EXPECT_TRUE(table.Locate("NAME", TVariant("9"), {}));
  EXPECT_EQ(table.RecNo(), 9);
  // A deleted record is not found by Locate. After a failed search the cursor stays where it was,
  // on record 9.
  EXPECT_FALSE(table.Locate("NAME", TVariant("4"), {}));
  EXPECT_EQ(table.RecNo(), 9);
}

TEST_F(DbfTableTest, LargeWalkReadsEveryRecordOnce) {
  DbfBytes bytes;
  bytes.Field("N", 'N', 7).Field("T", 'C', 30);
  const int count = 20000;
  double expected = 0;
  for (int i = 1; i <= count; ++i) {
    // Every 97th record is deleted, so the gaps fall at changing places across the 20000 records
    // and not in step with a round buffer size.
    bytes.Record({std::to_string(i), "text " + std::to_string(i)}, i % 97 == 0);
    if (i % 97 != 0) expected += i;
  }
  TDbfTable table;
  Prepare(table, bytes);
  table.SetReadOnly(true);
  table.Open();
  // The fields are looked up once before the loop and must follow the cursor from record to
  // record.
  TField& number = table.FieldByName("N");
  TField& text = table.FieldByName("T");
  double sum = 0;
  int visited = 0;
  for (; !table.Eof(); table.Next()) {
    sum += number.AsFloat();
    // The text repeats the record's number, so this catches two fields that are read from
    // different records, which the sum alone would miss.
    EXPECT_EQ(text.AsString(), "text " + std::to_string(static_cast<int>(number.AsFloat())));
    ++visited;
  }
  // 20000 divided by 97 gives 206 deleted records, leaving 19794 to visit. Together with the sum
  // this shows both a skipped and a repeated record.
  EXPECT_EQ(visited, count - count / 97);
  EXPECT_DOUBLE_EQ(sum, expected);
}

}  // namespace
