// Table file: version bytes, header checks, the record count from the file
// length, stored field forms in both directions, production-index flags,
// dBase 7 field properties, header stamps and the record operations.
#include "dbf/file/dbf_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "dbf/base/dbf_error.h"
#include "platform/io/file_access.h"
#include "platform/text/format_settings.h"
#include "platform/io/temp_files.h"
#include "platform/text/text_format.h"
#include "tests/support/dbf_bytes.h"

namespace {

// Milliseconds in a day, 24 * 60 * 60 * 1000. The tests build an expected time stamp as a day
// number times this plus the milliseconds since midnight, so noon adds 43,200,000.
constexpr double kMSecsPerDay = 86400000.0;

// Turns a calendar date into the day number that date fields deliver, where 1 January of year 1 is
// day 1. EncodeDate counts from 693594 days later, so its day 0 comes out as 693594, the same
// number the date tests expect for text that holds no date.
int32_t DayNumber(int year, int month, int day) {
  return static_cast<int32_t>(EncodeDate(year, month, day)) + 693594;
}

// Fixture for the table tests. GoogleTest builds a new fixture object for each test, so no table
// file is shared between tests, while within one test Open reuses the name t.dbf.
class DbfFileTest : public ::testing::Test {
 protected:
  // The name is appended to the folder path as it stands, with no separator put in between, so the
  // path must bring its own.
  std::string PathOf(const std::string& name) const { return folder_.Path() + name; }

  // Writes the bytes over t.dbf, sets the mode and the float option, then opens the table. The
  // settings come first because Open already works by them: the mode decides whether the header
  // may be corrected, the option which type a number field gets. An error from Open passes to the
  // caller. A returned object need not be open, since a header or record size of 0 ends the open
  // without an error.
  std::unique_ptr<TDbfFile> Open(const DbfBytes& bytes, TFileAccessMode mode = TFileAccessMode::amReadOnly,
                                 bool use_float_fields = true) {
    bytes.WriteTo(PathOf("t.dbf"));
    auto file = std::make_unique<TDbfFile>(PathOf("t.dbf"));
    file->SetMode(mode);
    file->SetUseFloatFields(use_float_fields);
    file->Open();
    return file;
  }

  // The message Open raises for bytes, "" when it opens.
  std::string OpenError(const DbfBytes& bytes, TFileAccessMode mode = TFileAccessMode::amReadOnly) {
    // The table object lives only for the one statement, so the file is closed again before the
    // test looks at its bytes. Only EDbfError becomes a text; an exception of an unrelated type
    // goes through and fails the test. An open that ends silently also gives the empty text, so a
    // test of that case has to ask SilentEnd instead.
    try {
      Open(bytes, mode);
    } catch (const EDbfError& error) {
      return error.what();
    }
    return "";
  }

  // A member of the base fixture, so it is destroyed after the test body's own table objects and
  // after the members of derived fixtures. Keep that order, since those objects may still hold
  // files open inside the folder.
  TTempFolder folder_{PrivateTempFolder()};
};

// ---- Versions and headers ---------------------------------------------------

TEST_F(DbfFileTest, VersionBytesChooseTheFormat) {
  struct Case {
    uint8_t version;
    uint8_t language;
    bool valid;
    TDbfFormatVersion format;
  };
  // The low three bits sort most of these: 3 gives dBase III or IV (0x83, 0x8B, 0xFB), 4 gives
  // dBase 7 (0x8C, 0xF4). Among the bytes with 3, the language byte decides, 0x00 for dBase III
  // and 0x26 for dBase IV. 0x30 and 0xF5 are matched as whole bytes, which is why their neighbours
  // 0x31 and 0xF6 are refused. Refused rows leave the format empty because it is not compared.
  const Case cases[] = {
      {0x03, 0x00, true, TDbfFormatVersion::fvDBase3},  {0x83, 0x00, true, TDbfFormatVersion::fvDBase3},
      {0x03, 0x26, true, TDbfFormatVersion::fvDBase4},  {0x83, 0x26, true, TDbfFormatVersion::fvDBase4},
      {0x8B, 0x26, true, TDbfFormatVersion::fvDBase4},  {0xFB, 0x00, true, TDbfFormatVersion::fvDBase3},
      {0x04, 0x00, true, TDbfFormatVersion::fvDBase7},  {0x8C, 0x00, true, TDbfFormatVersion::fvDBase7},
      {0x30, 0x00, true, TDbfFormatVersion::fvVisualFoxPro}, {0xF5, 0x00, true, TDbfFormatVersion::fvFoxPro},
      // The low-three-bit tests come first: 0xF4 is a dBase 7 byte.
      {0xF4, 0x00, true, TDbfFormatVersion::fvDBase7},
      {0x02, 0x00, false, {}}, {0xF2, 0x00, false, {}}, {0x00, 0x00, false, {}}, {0xFF, 0x00, false, {}},
      {0x31, 0x00, false, {}}, {0xF6, 0x00, false, {}},
  };
  for (const Case& c : cases) {
    DbfBytes bytes(c.version);
    bytes.LanguageId(c.language).Field("NAME", 'C', 5).Record({"abc"});
    // A refused version has no table to ask, so the row ends here. The cast to int in the message
    // matters, because a uint8_t would be streamed as a character and not as a hex number.
    if (!c.valid) {
      EXPECT_EQ(OpenError(bytes), "Invalid DBF file.") << std::hex << int(c.version);
      continue;
    }
    auto file = Open(bytes);
    EXPECT_EQ(file->Version(), c.format) << std::hex << int(c.version);
    EXPECT_EQ(file->RecordCount(), 1);
    EXPECT_EQ(file->FieldDefs()[0].FieldName(), "NAME");
  }
}

// Each row breaks one thing in an otherwise readable header and names the exact message. The texts
// are compared whole, so a change of wording, of the order of checks or of a number in them shows
// up here.
TEST_F(DbfFileTest, MalformedHeadersAreRefusedWithTheirMessages) {
  struct Case {
    const char* what;
    DbfBytes bytes;
    // A std::string and not a literal, because several messages contain the path of the test's own
    // folder, known only at run time.
    std::string message;
  };
  std::vector<Case> cases;
  // The base part of a header is 32 bytes up to dBase IV and 68 bytes in dBase 7, so the two rows
  // use 20 and 60, each below its own limit. The value 60 would pass the smaller limit, which
  // shows that the version is taken into account.
  cases.push_back({"header below base", DbfBytes().Field("A", 'C', 3).HeaderSize(20).Record({"x"}),
                   "Invalid DBF file: header size 20 is below 32 bytes."});
  cases.push_back({"dBase 7 header below base", DbfBytes(0x04).Field("A", 'C', 3).HeaderSize(60),
                   "Invalid DBF file: header size 60 is below 68 bytes."});
  cases.push_back({"no fields", DbfBytes().Record({}), "Invalid field count: 0 (must be between 1 and 4095)."});
  cases.push_back({"empty name", DbfBytes().Field("", 'C', 3).Record({"x"}), "Invalid DBF file."});
  cases.push_back({"unknown type", DbfBytes().Field("A", 'X', 3).Record({"x"}), "Invalid DBF file."});
  // The field takes 10 bytes and the deletion flag 1, so the record needs 11 while the header says
  // 5.
  cases.push_back({"fields wider than records", DbfBytes().Field("A", 'C', 10).RecordSize(5),
                   "Invalid DBF file \"" + PathOf("t.dbf") +
                       "\": its record size 5 disagrees with its fields, which need 11 bytes with the deletion flag."});
  // Binary types have one width each, and a wrong one is refused at the open: reading an integer
  // of 2 bytes or a double of 4 would take in bytes of the next field. The tables need no records
  // for this, as the descriptors alone decide.
  cases.push_back({"short integer", DbfBytes(0x04).Field("I", 'I', 2),
                   "Invalid DBF file \"" + PathOf("t.dbf") + "\": field 'I' of type 'I' has size 2."});
  cases.push_back({"short double", DbfBytes(0x04).Field("D", 'O', 4),
                   "Invalid DBF file \"" + PathOf("t.dbf") + "\": field 'D' of type 'O' has size 4."});
  cases.push_back({"four-byte memo pointer", DbfBytes(0x83).Field("M", 'M', 4),
                   "Invalid DBF file \"" + PathOf("t.dbf") + "\": field 'M' of type 'M' has size 4."});
  // In a FoxPro table the type letter alone is enough for a refusal: this integer has the width of
  // 4 that a dBase 7 integer has, and is still not accepted. The message names the field and the
  // letter, so the user can tell which column stands in the way.
  cases.push_back({"FoxPro integer", DbfBytes(0x30).Field("ID", 'I', 4),
                   "Unsupported field type 'I' for field 'ID' in a FoxPro table."});
  cases.push_back({"FoxPro memo", DbfBytes(0xF5).Field("NOTE", 'M', 10),
                   "Unsupported field type 'M' for field 'NOTE' in a FoxPro table."});
  cases.push_back({"Visual FoxPro null flags", DbfBytes(0x30).Field("A", 'C', 2).Field("_NULLFLAGS", '0', 1),
                   "Unsupported field type '0' for field '_NULLFLAGS' in a FoxPro table."});
  cases.push_back({"Visual FoxPro currency", DbfBytes(0x30).Field("AMT", 'Y', 8),
                   "Unsupported field type 'Y' for field 'AMT' in a FoxPro table."});
  // A type byte that is no visible letter once truncated or split the message.
  cases.push_back({"FoxPro type byte 0x00", DbfBytes(0x30).Field("A", '\0', 1),
                   "Unsupported field type '0x00' for field 'A' in a FoxPro table."});
  cases.push_back({"FoxPro type byte 0x0A", DbfBytes(0x30).Field("A", '\n', 1),
                   "Unsupported field type '0x0A' for field 'A' in a FoxPro table."});
  for (Case& c : cases) EXPECT_EQ(OpenError(c.bytes), c.message) << c.what;
}

// A field of width 0 holds nothing: a character field once failed later
// with "Size mismatch", and a number field read as empty gave every account
// a closing balance of 0 without a word. Each type is refused naming the
// file and the field, with the width in the error's arguments.
TEST_F(DbfFileTest, AFieldOfWidthZeroIsRefusedWhateverItsType) {
  // The second field has width 0 while the first is sound, so the refusal has to point at the
  // right descriptor. The loop covers character, number, float, logical, date and time stamp
  // fields, since the check must not depend on how a type is read later.
  for (const char type : {'C', 'N', 'F', 'L', 'D', 'T'}) {
    SCOPED_TRACE(std::string(1, type));
    DbfBytes bytes;
    bytes.Field("SM", 'C', 4).Field("KSKT", type, 0).Record({"6000", ""});
    bytes.WriteTo(PathOf("t.dbf"));
    TDbfFile file(PathOf("t.dbf"));
    file.SetMode(TFileAccessMode::amReadOnly);
    try {
      file.Open();
      ADD_FAILURE() << "opened";
    } catch (const EDbfError& error) {
      EXPECT_EQ(error.what(), "Invalid DBF file \"" + PathOf("t.dbf") + "\": field 'KSKT' of type '" +
                                  std::string(1, type) + "' has size 0.");
      // The kind and the arguments are checked apart from the text, because a caller can act on
      // them or word the message anew without parsing it. The order is path, field name, type
      // letter and width, all as strings.
      EXPECT_EQ(error.DbfKind(), TDbfErrorKind::kFieldSize);
      EXPECT_EQ(error.Args(), (std::vector<std::string>{PathOf("t.dbf"), "KSKT", std::string(1, type), "0"}));
    }
  }
  // The width on either side of the refusal.
  DbfBytes one;
  // Width 1 is the smallest that is accepted, so the limit lies exactly between 0 and 1.
  one.Field("SM", 'C', 4).Field("KSKT", 'N', 1).Record({"6000", "7"});
  EXPECT_EQ(Open(one)->RecordCount(), 1);
}

// A header that ends after its base part describes no field: sound bytes,
// nothing to read. It is told as such, not as damage.
TEST_F(DbfFileTest, ATableWithoutFieldsIsToldSo) {
  DbfBytes bytes;
  bytes.Record({});
  bytes.WriteTo(PathOf("t.dbf"));
  TDbfFile file(PathOf("t.dbf"));
  file.SetMode(TFileAccessMode::amReadOnly);
  try {
    file.Open();
    ADD_FAILURE() << "opened";
  } catch (const EDbfError& error) {
    // The kind must differ from the one for damage, so that a caller can say there is nothing to
    // read. The path is the only argument, as there is no field to name.
    EXPECT_EQ(error.DbfKind(), TDbfErrorKind::kNoFields) << error.what();
    EXPECT_EQ(error.Args(), std::vector<std::string>{PathOf("t.dbf")});
  }
}

// A header size that disagrees with the descriptors was read as it stood:
// a table of 3,007 fields (its 16-bit header size wraps to 30,721) read its
// records from inside the descriptors, and a header size 32 bytes short
// read every record shifted, the name of one field becoming the account. A
// record size other than the fields' read every record but the first
// shifted. Each is refused naming the file, read-only or not, and the
// file is left as it was.
TEST_F(DbfFileTest, HeaderAndRecordSizesThatDisagreeWithTheDescriptorsAreRefused) {
  const std::string file = "Invalid DBF file \"" + PathOf("t.dbf") + "\": ";
  struct Case {
    const char* what;
    DbfBytes bytes;
    std::string message;
  };
  std::vector<Case> cases;
  DbfBytes wide;
  // The header needs 32 + 3007 * 32 + 1 = 96,257 bytes, more than 16 bits can hold. The cast below
  // keeps 96,257 - 65,536 = 30,721, the value a writer would store without checking.
  for (int i = 0; i < 3007; ++i) wide.Field("F" + std::to_string(i), 'C', 1);
  wide.Record({}).Record({});
  ASSERT_EQ(wide.HeaderLength(), 96257);
  wide.HeaderSize(static_cast<uint16_t>(96257));
  // From 30,721 bytes the base part takes 32, and the other 30,689 hold 959 whole descriptors with
  // one byte over. That byte is the start of the next descriptor and not 0x0D, which is how the
  // cut is recognised.
  cases.push_back({"a header size that wrapped", wide,
                   file + "its header size 30721 ends inside the field descriptors (after 959 of them, "
                          "without their terminator 0x0D)."});
  DbfBytes balance;
  // Four fields give a header of 32 + 4 * 32 + 1 = 161 bytes and a record of 1 + 4 + 10 + 20 + 20
  // = 55. The cases below are copies of this table with one size changed: 161 - 32 = 129 for the
  // header, 55 + 1 = 56 and 55 - 20 = 35 for the record.
  balance.Field("SM", 'C', 4).Field("NAME", 'C', 10).Field("NSD1", 'N', 20, 2).Field("KSK1", 'N', 20, 2);
  balance.Record({"6010", "Name", "1.00", "2.00"}).Record({"6020", "Name", "3.00", "4.00"});
  DbfBytes short_header = balance;
  short_header.HeaderSize(static_cast<uint16_t>(balance.HeaderLength() - 32));
  cases.push_back({"a header size 32 bytes short", short_header,
                   file + "its header size 129 ends inside the field descriptors (after 3 of them, "
                          "without their terminator 0x0D)."});
  DbfBytes long_record = balance;
  long_record.RecordSize(static_cast<uint16_t>(balance.RecordLength() + 1));
  cases.push_back({"a record size one byte long", long_record,
                   file + "its record size 56 disagrees with its fields, which need 55 bytes with the deletion "
                          "flag."});
  DbfBytes short_record = balance;
  short_record.RecordSize(static_cast<uint16_t>(balance.RecordLength() - 20));
  cases.push_back({"a record size a field short", short_record,
                   file + "its record size 35 disagrees with its fields, which need 55 bytes with the deletion "
                          "flag."});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both modes are tried because a read-write open may write to the header. The bytes are
    // compared after the refusal, so the checks have to come before the first write.
    for (TFileAccessMode mode : {TFileAccessMode::amReadOnly, TFileAccessMode::amOpenShared}) {
      EXPECT_EQ(OpenError(c.bytes, mode), c.message);
      EXPECT_EQ(ReadFileBytes(PathOf("t.dbf")), c.bytes.Build());
    }
  }
}

// Room in the header after the descriptors is no damage: Visual FoxPro
// keeps a 263-byte backlink there, other writers padding, and a header
// may end right after its last descriptor without a terminator.
TEST_F(DbfFileTest, RoomAfterTheDescriptorsIsRead) {
  struct Case {
    const char* what;
    DbfBytes bytes;
  };
  // The tables share their fields and record and differ only in what lies between the last
  // descriptor and the first record. The runs of NUL are built with an explicit length, since a
  // plain literal would end at its first NUL. The dBase 7 row has 16 zero bytes, which read as a
  // property block that lists no properties.
  const Case cases[] = {
      {"Visual FoxPro backlink", DbfBytes(0x30).Field("A", 'C', 3).Field("B", 'N', 5, 1)
                                     .HeaderExtra(std::string(263, '\0')).Record({"abc", "  1.5"})},
      {"padding after the terminator", DbfBytes().Field("A", 'C', 3).Field("B", 'N', 5, 1)
                                           .HeaderExtra(std::string("\0", 1)).Record({"abc", "  1.5"})},
      {"dBase 7 with room for properties", DbfBytes(0x04).Field("A", 'C', 3).Field("B", 'N', 5, 1)
                                               .HeaderExtra(std::string(16, '\0')).Record({"abc", "  1.5"})},
      {"no terminator", DbfBytes().Field("A", 'C', 3).Field("B", 'N', 5, 1).NoTerminator().Record({"abc", "  1.5"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = Open(c.bytes);
    ASSERT_EQ(file->FieldDefs().Count(), 2);
    // The buffer is sized from the table and not from the test's own sum. A record is 1 + 3 + 5 =
    // 9 bytes here, and ReadRecord fills a whole record including the deletion flag. Reading both
    // fields proves that the records start at the header size and not right behind the terminator.
    std::vector<uint8_t> record(static_cast<size_t>(file->RecordSize()));
    ASSERT_TRUE(file->ReadRecord(1, record.data()));
    char text[8] = {};
    ASSERT_TRUE(file->GetFieldData(0, TFieldType::ftString, text, sizeof(text), record.data()));
    EXPECT_STREQ(text, "abc");
    double value = 0;
    ASSERT_TRUE(file->GetFieldData(1, TFieldType::ftFloat, &value, sizeof(value), record.data()));
    EXPECT_EQ(value, 1.5);
  }
}

// A header size one byte off read every record shifted and passed: one
// byte short (the terminator 0x0D at the header size) printed 6010 / Alpha
// as 601 / 0Alpha, one byte long with the end mark 0x1A counted right. The
// sweep goes over every kind of header, each header size one and two bytes
// either way, the record size and the record count one either way, with and
// without the end mark, read-only and read-write: the sound table reads
// right, each slip of the header is refused naming the file and leaves it as
// it was, and a count one off reads the records the file holds.
TEST_F(DbfFileTest, AHeaderOneByteOffIsRefusedInEveryKindOfHeader) {
  struct Kind {
    const char* what;
    DbfBytes bytes;
  };
  // One row for each layout: with a 32-byte or a 68-byte base part, with a language byte, with a
  // backlink and with one byte of padding. The padded row matters because there a header size one
  // byte short still lies behind the terminator, so a look at the terminator alone would not
  // reveal the slip.
  std::vector<Kind> kinds = {
      {"dBase III", DbfBytes(0x03)},
      {"dBase IV", DbfBytes(0x03).LanguageId(0x57)},
      {"dBase 7", DbfBytes(0x04)},
      {"FoxPro", DbfBytes(0xF5)},
      {"Visual FoxPro", DbfBytes(0x30).HeaderExtra(std::string(263, '\0'))},
      {"dBase III with a padding NUL", DbfBytes(0x03).HeaderExtra(std::string(1, '\0'))},
  };
  // Stores the bytes, opens them and returns each record as "account / name", so a shift by one
  // byte shows in the text. It uses EXPECT_TRUE because the ASSERT macros return without a value
  // and cannot stand in a function that returns a vector. An error from Open is left to the
  // caller, where it fails the test.
  const auto read_records = [&](const std::string& stored, TFileAccessMode mode) {
    WriteFileBytes(PathOf("t.dbf"), stored);
    TDbfFile file(PathOf("t.dbf"));
    file.SetMode(mode);
    file.Open();
    std::vector<std::string> read;
    std::vector<uint8_t> record(static_cast<size_t>(file.RecordSize()));
    for (int64_t record_no = 1; record_no <= file.RecordCount(); ++record_no) {
      EXPECT_TRUE(file.ReadRecord(record_no, record.data()));
      char account[8] = {}, name[8] = {};
      file.GetFieldData(0, TFieldType::ftString, account, sizeof(account), record.data());
      file.GetFieldData(1, TFieldType::ftString, name, sizeof(name), record.data());
      read.push_back(std::string(account) + " / " + name);
    }
    return read;
  };
  const std::vector<std::string> expected = {"6010 / Alpha", "6020 / Beta"};
  for (Kind& kind : kinds) {
    // The fields and records are added to the element itself, once per kind. The loops below work
    // on copies, so nothing is added twice.
    kind.bytes.Field("SM", 'C', 4).Field("NAME", 'C', 5).Record({"6010", "Alpha"}).Record({"6020", "Beta"});
    for (const std::string trailer : {"", "\x1A"}) {
      // A fresh copy, so that the trailer of one round does not carry over into the next. The end
      // mark matters here: it adds the one byte that lets the file length fit a header size that
      // is one too large.
      DbfBytes sound = kind.bytes;
      sound.Trailer(trailer);
      const std::string stored = sound.Build();
      const int header_size = sound.HeaderLength();
      const int record_size = sound.RecordLength();
      for (TFileAccessMode mode : {TFileAccessMode::amReadOnly, TFileAccessMode::amOpenShared}) {
        SCOPED_TRACE(std::string(kind.what) + (trailer.empty() ? "" : ", end mark") +
                     (mode == TFileAccessMode::amReadOnly ? ", read-only" : ", read-write"));
        EXPECT_EQ(read_records(stored, mode), expected);
        // Bytes 8-9 hold the header size, 10-11 the record size, 4-7 the count.
        struct Slip {
          const char* what;
          int offset;
          std::string value;
        };
        // Each slip replaces two bytes and leaves the file length alone. A record is 1 + 4 + 5 =
        // 10 bytes, so the slips of the record size store 9 and 11 and those of the header size
        // move the start of the records by one or two bytes.
        const Slip slips[] = {
            {"header size - 2", 8, U16Le(static_cast<uint16_t>(header_size - 2))},
            {"header size - 1", 8, U16Le(static_cast<uint16_t>(header_size - 1))},
            {"header size + 1", 8, U16Le(static_cast<uint16_t>(header_size + 1))},
            {"header size + 2", 8, U16Le(static_cast<uint16_t>(header_size + 2))},
            {"record size - 1", 10, U16Le(static_cast<uint16_t>(record_size - 1))},
            {"record size + 1", 10, U16Le(static_cast<uint16_t>(record_size + 1))},
        };
        for (const Slip& slip : slips) {
          SCOPED_TRACE(slip.what);
          // Each slip starts again from the sound bytes, so the faults do not add up and each is
          // judged alone.
          std::string damaged = stored;
          damaged.replace(static_cast<size_t>(slip.offset), slip.value.size(), slip.value);
          WriteFileBytes(PathOf("t.dbf"), damaged);
          TDbfFile file(PathOf("t.dbf"));
          file.SetMode(mode);
          try {
            file.Open();
            ADD_FAILURE() << "opened with " << file.RecordCount() << " records";
          } catch (const EDbfError& error) {
            // Only the kind, the path and the arguments are compared, not the wording, because the
            // check that notices a slip first differs with the kind of header and the direction of
            // the slip.
            EXPECT_EQ(error.DbfKind(), TDbfErrorKind::kDamaged) << error.what();
            EXPECT_NE(std::string(error.what()).find(PathOf("t.dbf")), std::string::npos) << error.what();
            // The sizes as the damaged header gives them, and the length.
            const auto u16_at = [&damaged](size_t offset) {
              return std::to_string(ReadU16Le(reinterpret_cast<const uint8_t*>(damaged.data()) + offset));
            };
            EXPECT_EQ(error.Args(),
                      (std::vector<std::string>{PathOf("t.dbf"), u16_at(8), u16_at(10), std::to_string(damaged.size())}));
          }
          EXPECT_EQ(ReadFileBytes(PathOf("t.dbf")), damaged);
        }
        // The table holds two records, so these counts are one too low and one too high. A wrong
        // count does not move any record, which is why it is not treated like a wrong size.
        for (const uint32_t declared : {1u, 3u}) {
          SCOPED_TRACE("record count " + std::to_string(declared));
          std::string miscounted = stored;
          miscounted.replace(4, 4, U32Le(declared));
          // A header that declares 3 records over a file with 2 looks like a file that was cut
          // short. A read-only open cannot correct the count and refuses it. A read-write open
          // corrects it, and a count that is too low is read in either mode.
          if (declared > 2 && mode == TFileAccessMode::amReadOnly) {
            WriteFileBytes(PathOf("t.dbf"), miscounted);
            TDbfFile file(PathOf("t.dbf"));
            file.SetMode(mode);
            EXPECT_THROW(file.Open(), EDbfError);
            continue;
          }
          EXPECT_EQ(read_records(miscounted, mode), expected);
        }
      }
    }
  }
}

// The issue's own bytes: one field pair, the header size one byte short of
// the terminator, and one byte long over a table with its end mark.
TEST_F(DbfFileTest, AHeaderOneByteOffNamesWhereTheRecordsStart) {
  DbfBytes sound;
  sound.Field("SM", 'C', 4).Field("NAME", 'C', 5).Record({"6010", "Alpha"}).Trailer("\x1A");
  std::string stored = sound.Build();
  ASSERT_EQ(sound.HeaderLength(), 97);
  // Offset 96 holds the terminator, the last byte of the 97-byte header, and the deletion flag of
  // the first record follows at 97. The space also ends the hex escape in the literal; without it
  // the digits of 6010 would be taken as part of the escape.
  ASSERT_EQ(stored.substr(96, 6), "\x0D 6010");
  const std::string file = "Invalid DBF file \"" + PathOf("t.dbf") + "\": ";
  // With 96 as the header size the first record would begin with the terminator, where a deletion
  // flag belongs. That byte is what the message reports.
  stored.replace(8, 2, U16Le(96));
  WriteFileBytes(PathOf("t.dbf"), stored);
  TDbfFile short_header(PathOf("t.dbf"));
  short_header.SetMode(TFileAccessMode::amReadOnly);
  try {
    short_header.Open();
    ADD_FAILURE();
  } catch (const EDbfError& error) {
    EXPECT_EQ(error.what(), file + "its first record does not start at its header size 96 (the byte there is "
                                   "0x0D, not a deletion flag).");
  }
  // The file is 97 + 10 + 1 = 108 bytes long. From offset 98 there are exactly 10 bytes left, one
  // full record made of nine shifted bytes and the end mark, so the record count alone looks
  // right. The message therefore tells from which offset the records really fit.
  stored.replace(8, 2, U16Le(98));
  WriteFileBytes(PathOf("t.dbf"), stored);
  TDbfFile long_header(PathOf("t.dbf"));
  long_header.SetMode(TFileAccessMode::amReadOnly);
  try {
    long_header.Open();
    ADD_FAILURE();
  } catch (const EDbfError& error) {
    EXPECT_EQ(error.what(), file + "its header size 98 claims bytes of the first record (its 1 records fit the "
                                   "file from offset 97).");
  }
}

// Some writers end the descriptors with a NUL instead of 0x0D. Where the
// header size, the descriptors and the record size agree it is read; where
// they do not, it is still refused.
TEST_F(DbfFileTest, ADescriptorTerminatorOfNulIsReadWhereTheSizesAgree) {
  struct Case {
    const char* what;
    DbfBytes bytes;
    bool opens;
  };
  // NoTerminator leaves out the 0x0D, and the first NUL of the extra bytes takes its place. The
  // Visual FoxPro row needs 264 bytes, one for the terminator and 263 for the backlink. With only
  // the one NUL the backlink is missing, and with two NULs in a dBase III header one byte is left
  // unexplained; both are refused.
  const Case cases[] = {
      {"dBase III", DbfBytes(0x03).NoTerminator().HeaderExtra(std::string(1, '\0')), true},
      {"dBase IV", DbfBytes(0x03).LanguageId(0x57).NoTerminator().HeaderExtra(std::string(1, '\0')), true},
      {"dBase 7", DbfBytes(0x04).NoTerminator().HeaderExtra(std::string(1, '\0')), true},
      {"Visual FoxPro", DbfBytes(0x30).NoTerminator().HeaderExtra(std::string(264, '\0')), true},
      {"a second NUL the header counts", DbfBytes(0x03).NoTerminator().HeaderExtra(std::string(2, '\0')), false},
      {"Visual FoxPro without its backlink", DbfBytes(0x30).NoTerminator().HeaderExtra(std::string(1, '\0')),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows are constant, so the fields and the record go into a copy.
    DbfBytes bytes = c.bytes;
    bytes.Field("SM", 'C', 4).Field("AMOUNT", 'N', 10, 2).Record({"6010", "   1000.25"}).Trailer("\x1A");
    if (!c.opens) {
      EXPECT_NE(OpenError(bytes), "");
      continue;
    }
    auto file = Open(bytes);
    ASSERT_EQ(file->FieldDefs().Count(), 2);
    ASSERT_EQ(file->RecordCount(), 1);
    std::vector<uint8_t> record(static_cast<size_t>(file->RecordSize()));
    ASSERT_TRUE(file->ReadRecord(1, record.data()));
    double value = 0;
    ASSERT_TRUE(file->GetFieldData(1, TFieldType::ftFloat, &value, sizeof(value), record.data()));
    EXPECT_EQ(value, 1000.25);
  }
  // The record size must agree too.
  DbfBytes wrong_record;
  // The field and the deletion flag need 1 + 4 = 5 bytes, but the header says 6. A NUL terminator
  // is accepted only when the sizes bear it out, so this must not open even though the header size
  // is right.
  wrong_record.NoTerminator().HeaderExtra(std::string(1, '\0')).Field("SM", 'C', 4).RecordSize(6).Record({"6010"});
  EXPECT_NE(OpenError(wrong_record), "");
}

TEST_F(DbfFileTest, DescriptorsRunningPastTheFileEndAreRefused) {
  // The built header is 32 + 2 * 32 + 1 = 97 bytes and says so in its size. Cutting the file to 50
  // bytes leaves the base part and 18 bytes of descriptor space, so the size still looks sound and
  // only the read itself comes up short.
  std::string bytes = DbfBytes().Field("A", 'C', 3).Field("B", 'C', 3).Build();
  bytes.resize(50);  // cut inside the second descriptor
  WriteFileBytes(PathOf("cut.dbf"), bytes);
  TDbfFile file(PathOf("cut.dbf"));
  file.SetMode(TFileAccessMode::amReadOnly);
  try {
    file.Open();
    ADD_FAILURE();
  } catch (const EDbfError& error) {
    EXPECT_STREQ(error.what(), "Invalid DBF file: the field descriptors run past the end of the file.");
  }
  // The object outlives the failed open and must be left closed, so that its owner can drop it or
  // ask about it.
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(DbfFileTest, TerminatorMissingAtTheFileEndIsRefused) {
  // The header promises a terminator byte that the file does not hold.
  std::string bytes = DbfBytes().Field("A", 'C', 3).Build();
  // The header is 32 + 32 + 1 = 65 bytes, so 64 removes just the terminator. The header size still
  // says 65, which sets this apart from a header that ends right after its last descriptor and
  // counts no terminator: that one opens.
  bytes.resize(64);
  WriteFileBytes(PathOf("cut.dbf"), bytes);
  TDbfFile file(PathOf("cut.dbf"));
  file.SetMode(TFileAccessMode::amReadOnly);
  EXPECT_THROW(file.Open(), EDbfError);
}

TEST_F(DbfFileTest, AFileTooShortForAHeaderIsRefused) {
  // Lengths of 0, 3 and 31 bytes, the last being one byte less than the smallest base part. The
  // first byte is a valid version in the latter two, so it is the length that has to be checked
  // before the fields of the header are used.
  for (const std::string& bytes : {std::string(), std::string("\x03\x7C\x01"), std::string(31, '\x03')}) {
    WriteFileBytes(PathOf("tiny.dbf"), bytes);
    TDbfFile file(PathOf("tiny.dbf"));
    file.SetMode(TFileAccessMode::amReadOnly);
    EXPECT_THROW(file.Open(), EDbfError) << bytes.size();
  }
}

TEST_F(DbfFileTest, HeaderOrRecordSizeZeroEndsTheOpenSilentlyAndWritesNothing) {
  for (bool header : {true, false}) {
    DbfBytes bytes;
    // The count of 7 is wrong on purpose, as the table holds one record. A read-write open would
    // normally correct it, so unchanged bytes at the end prove that the open stopped before it
    // wrote anything.
    bytes.Field("A", 'C', 3).Record({"abc"}).HeaderCount(7);
    if (header) {
      bytes.HeaderSize(0);
    } else {
      bytes.RecordSize(0);
    }
    const std::string before = bytes.Build();
    // Open returns normally here: a size of 0 is no error but an end without a message. A caller
    // has to look at IsOpen or SilentEnd before it uses the table.
    auto file = Open(bytes, TFileAccessMode::amOpenShared);
    EXPECT_TRUE(file->SilentEnd());
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(ReadFileBytes(PathOf("t.dbf")), before);
  }
}

TEST_F(DbfFileTest, RefusedFileIsLeftUnchangedEvenInReadWriteMode) {
  DbfBytes bytes;
  // The field type is unknown and the count of 9 disagrees with the one record. If the count were
  // corrected before the descriptors are checked, the refused file would come back changed.
  bytes.Field("A", 'X', 3).Record({"abc"}).HeaderCount(9);
  const std::string before = bytes.Build();
  EXPECT_EQ(OpenError(bytes, TFileAccessMode::amOpenShared), "Invalid DBF file.");
  EXPECT_EQ(ReadFileBytes(PathOf("t.dbf")), before);
}

TEST_F(DbfFileTest, DescriptorsStopAtTheTerminator) {
  // The header claims room for three descriptors; the terminator follows
  // the first.
  DbfBytes bytes;
  // The 64 bytes after the terminator have the size of two descriptors and are letters, not NULs,
  // so reading past the terminator would try to make fields of them. The header size still counts
  // them, because the records start behind them.
  bytes.Field("A", 'C', 3).HeaderExtra(std::string(64, 'Z')).Record({"abc"});
  auto file = Open(bytes);
  EXPECT_EQ(file->FieldDefs().Count(), 1);
  EXPECT_EQ(file->HeaderSize(), 32 + 32 + 1 + 64);
}

TEST_F(DbfFileTest, DescriptorsWithoutTerminatorEndAtTheHeaderSize) {
  DbfBytes bytes;
  bytes.Field("A", 'C', 3).Field("B", 'C', 2).NoTerminator().Record({"abc", "de"});
  auto file = Open(bytes);
  ASSERT_EQ(file->FieldDefs().Count(), 2);
  // The deletion flag takes byte 0 and the first field bytes 1 to 3, so the second starts at 4.
  EXPECT_EQ(file->FieldDefs()[1].Offset(), 4);
}

TEST_F(DbfFileTest, RecordCountComesFromTheFileLength) {
  struct Case {
    int records;
    std::string trailer;
    int64_t count;
  };
  // The header declares 99 records in every row, so the count cannot come from there. A record is
  // 9 bytes, and the 7 bytes of "partial" are too few for another one: 27 + 7 = 34 bytes behind
  // the header make three records and a rest.
  const Case cases[] = {{0, "", 0}, {0, "\x1A", 0}, {3, "", 3}, {3, "\x1A", 3}, {3, "partial", 3}};
  for (const Case& c : cases) {
    DbfBytes bytes;
    bytes.Field("NAME", 'C', 8).HeaderCount(99);
    for (int i = 0; i < c.records; ++i) bytes.Record({"r" + std::to_string(i)});
    bytes.Trailer(c.trailer);
    // A read-write open, which corrects the header's count.
    EXPECT_EQ(Open(bytes, TFileAccessMode::amOpenShared)->RecordCount(), c.count)
        << c.records << " + " << c.trailer.size();
  }
}

// A read-only open cannot correct the header: reading what is there would
// pass a cut-short export (its last record lost) for a complete one.
TEST_F(DbfFileTest, AFileShorterThanItsHeaderDeclaresIsRefusedInReadOnlyMode) {
  struct Case {
    const char* what;
    uint32_t declared;
    int records;
    int cut;                        // bytes cut off the end
    std::optional<uint16_t> header_size;
  };
  // The first row loses 60 bytes of its last record of 1 + 10 + 80 = 91 bytes, so four whole
  // records are left of five. The next two declare counts far beyond the file, the larger one
  // above the range of a signed 32-bit number. The last declares no records and falls short by its
  // header size alone.
  const Case cases[] = {
      {"last record cut", 5, 5, 60, std::nullopt},
      {"1e8 declared", 100'000'000, 2, 0, std::nullopt},
      {"4e9 declared", 4'000'000'000u, 2, 0, std::nullopt},
      {"header past the end", 0, 0, 3800, 4000},
  };
  for (const Case& c : cases) {
    DbfBytes bytes;
    bytes.Field("ACCOUNT", 'C', 10).Field("NOTE", 'C', 80).HeaderCount(c.declared);
    if (c.header_size) bytes.HeaderSize(*c.header_size);
    for (int i = 0; i < c.records; ++i) bytes.Record({std::to_string(6000 + i), "note"});
    std::string stored = bytes.Build();
    stored.resize(stored.size() - static_cast<size_t>(c.cut));
    WriteFileBytes(PathOf("t.dbf"), stored);
    // The sum is done in 64 bits. 4,000,000,000 records of 91 bytes need 364,000,000,000 bytes,
    // which would wrap in 32 bits and could make a short file look long enough.
    const uint64_t header = static_cast<uint64_t>(bytes.HeaderLength());
    const std::string expected = "File \"" + PathOf("t.dbf") + "\" is shorter than its header declares: " +
                                 std::to_string(c.declared) + " records of " + std::to_string(bytes.RecordLength()) +
                                 " bytes need " + std::to_string(header + uint64_t{c.declared} * bytes.RecordLength()) +
                                 " bytes, the file has " + std::to_string(stored.size()) + ".";
    TDbfFile file(PathOf("t.dbf"));
    file.SetMode(TFileAccessMode::amReadOnly);
    try {
      file.Open();
      ADD_FAILURE() << c.what << ": opened with " << file.RecordCount() << " records";
    } catch (const EDbfError& error) {
      EXPECT_EQ(error.what(), expected) << c.what;
    }
    EXPECT_FALSE(file.IsOpen()) << c.what;
    EXPECT_EQ(ReadFileBytes(PathOf("t.dbf")), stored) << c.what;
  }
}

TEST_F(DbfFileTest, AFileLongerThanItsHeaderDeclaresIsReadWholeInReadOnlyMode) {
  DbfBytes bytes;
  // The header declares two records and the file holds three. Nothing that was declared is
  // missing, so the length decides and the third record is read, although a read-only open cannot
  // correct the count.
  bytes.Field("NAME", 'C', 4).HeaderCount(2);
  for (int i = 0; i < 3; ++i) bytes.Record({"r"});
  bytes.Trailer("\x1A");
  EXPECT_EQ(Open(bytes)->RecordCount(), 3);
}

TEST_F(DbfFileTest, MoreRecordsThanADataSetCanNumberAreRefused) {
  // A sparse file of 2^31 two-byte records costs no disk space.
  const std::string path = PathOf("huge.dbf");
  // One character and the deletion flag make the smallest possible record, 2 bytes, which keeps
  // the file as small as it can be for the count that is needed.
  DbfBytes bytes;
  bytes.Field("A", 'C', 1).Record({"x"});
  bytes.WriteTo(path);
  {
    TFileHandle file = TFileHandle::Open(path, TFileAccess::faReadWrite, TFileShare::fsExclusive);
    // 2^31 records are one more than the limit of 2,147,483,647. The shift is done on an int64_t
    // because it would overflow an int. The block around it closes the exclusive handle before the
    // table opens the same file.
    file.SetSize(bytes.HeaderLength() + (int64_t{1} << 31) * 2);
  }
  TDbfFile file(path);
  file.SetMode(TFileAccessMode::amReadOnly);
  try {
    file.Open();
    ADD_FAILURE();
  } catch (const EDbfError& error) {
    EXPECT_STREQ(error.what(), "Invalid DBF file: more than 2147483647 records.");
  }
}

TEST_F(DbfFileTest, DisagreeingCountIsCorrectedAndStampedInReadWriteMode) {
  DbfBytes bytes;
  // Count and date are both wrong in the header, so the test can see that a read-write open writes
  // both. The date is bytes 1 to 3 and the count bytes 4 to 7.
  bytes.Field("NAME", 'C', 4).HeaderCount(10).Date(99, 1, 1);
  for (int i = 0; i < 12; ++i) bytes.Record({"r" + std::to_string(i)});
  bytes.Trailer("xy");  // a partial record is not counted
  auto file = Open(bytes, TFileAccessMode::amOpenShared);
  EXPECT_EQ(file->RecordCount(), 12);
  const std::string after = ReadFileBytes(PathOf("t.dbf"));
  EXPECT_EQ(ReadU32Le(reinterpret_cast<const uint8_t*>(after.data()) + 4), 12u);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The year is stored as years since 1900, which is what tm_year holds, so 2024 is the byte 124.
  // The month in the header counts from 1 and tm_mon from 0, hence the added 1.
  EXPECT_EQ(static_cast<uint8_t>(after[1]), local.tm_year);
  EXPECT_EQ(static_cast<uint8_t>(after[2]), local.tm_mon + 1);
  EXPECT_EQ(static_cast<uint8_t>(after[3]), local.tm_mday);
  // The first byte after the twelfth record. With a 65-byte header and records of 5 bytes this is
  // offset 125, where the stray "xy" began. The end mark replaces the 'x', and the file keeps its
  // length of 127 bytes.
  const size_t end = static_cast<size_t>(bytes.HeaderLength() + 12 * bytes.RecordLength());
  EXPECT_EQ(after[end], '\x1A');
  EXPECT_EQ(after.size(), bytes.Build().size());
}

TEST_F(DbfFileTest, DisagreeingCountIsLeftAloneInReadOnlyMode) {
  DbfBytes bytes;
  bytes.Field("NAME", 'C', 4).HeaderCount(10);
  for (int i = 0; i < 12; ++i) bytes.Record({"r"});
  auto file = Open(bytes);
  EXPECT_EQ(file->RecordCount(), 12);
  // Even an explicit request to stamp the header must leave a file opened read-only alone, and so
  // must the close that follows.
  file->StampHeader();
  file->Close();
  EXPECT_EQ(ReadFileBytes(PathOf("t.dbf")), bytes.Build());
}

TEST_F(DbfFileTest, FieldsGetOffsetsFromTheDescriptorSizesAndUpperCaseNames) {
  DbfBytes bytes;
  bytes.Field("sm", 'c', 7).Field("Nsd1", 'N', 15, 2).Field("flag", 'L', 1);
  auto file = Open(bytes);
  const TDbfFieldDefs& defs = file->FieldDefs();
  EXPECT_EQ(defs[0].FieldName(), "SM");
  EXPECT_EQ(defs[0].NativeFieldType(), 'C');
  // Offsets count from the start of the record, where the deletion flag takes byte 0. Each one is
  // the last offset plus the last width: 1, then 1 + 7 = 8, then 8 + 15 = 23.
  EXPECT_EQ(defs[0].Offset(), 1);
  EXPECT_EQ(defs[1].Offset(), 8);
  EXPECT_EQ(defs[2].Offset(), 23);
  EXPECT_EQ(defs[1].Precision(), 2);
}

// ---- Stored field forms on reading ------------------------------------------

struct ReadCase {
  // One stored text and what reading it must give. is_null and refused are separate answers: a
  // blank field is null and not refused, while a field with text that is no value of its type is
  // present, refused, and still delivers a fallback value in number. The member refused stands
  // last with a default so that most rows can leave it out.
  const char* what;
  char type;
  int size;
  int decimals;
  std::string stored;
  TFieldType data_type;
  bool is_null;
  double number;      // integers and floats
  std::string text;   // strings
  bool refused = false;  // the value is no value of its type (a data set refuses it)
};

class DbfFieldReadTest : public DbfFileTest {
 protected:
  // Reads the only field of a one-record table as `data_type`.
  void Check(const ReadCase& c, TDbfFormatVersion expected_version = TDbfFormatVersion::fvDBase3) {
    // The binary types, integer, autoincrement, double and time stamp, are read from a dBase 7
    // table, the others from a dBase III one. A type that only dBase 7 has would otherwise be
    // turned away before its value is read.
    DbfBytes bytes(c.type == 'I' || c.type == '+' || c.type == 'O' || c.type == '@' ? 0x04 : 0x03);
    bytes.Field("F", c.type, c.size, c.decimals).Record({c.stored});
    auto file = Open(bytes);
    std::vector<uint8_t> record(static_cast<size_t>(file->RecordSize()));
    ASSERT_TRUE(file->ReadRecord(1, record.data())) << c.what;
    // Wide enough for the longest character field of 254 bytes and aligned for a double. It starts
    // as zeros so that no leftover bytes can pass for a result.
    alignas(8) uint8_t value[300] = {};
    bool refused = false;
    const bool present = file->GetFieldData(0, c.data_type, value, sizeof(value), record.data(), &refused);
    EXPECT_EQ(!present, c.is_null) << c.what;
    EXPECT_EQ(refused, c.refused) << c.what;
    // Without a buffer the call only tells whether the field holds a value. That answer must agree
    // with the one of a real read, since callers ask this way before they fetch.
    EXPECT_EQ(file->GetFieldData(0, c.data_type, nullptr, 0, record.data()), present) << c.what;
    if (!present) return;
    // The data type decides how many bytes were written to the buffer and how to read them: 2 for
    // small integers and flags, 4 for integers and dates, 8 for large integers, floats and time
    // stamps. The values are copied out with memcpy, which needs no cast of the byte buffer to
    // another type.
    switch (c.data_type) {
      case TFieldType::ftString:
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(value)), c.text) << c.what;
        break;
      case TFieldType::ftFloat: {
        double number;
        std::memcpy(&number, value, 8);
        EXPECT_DOUBLE_EQ(number, c.number) << c.what;
        break;
      }
      case TFieldType::ftSmallint: {
        int16_t number;
        std::memcpy(&number, value, 2);
        EXPECT_EQ(number, c.number) << c.what;
        break;
      }
      case TFieldType::ftInteger:
      case TFieldType::ftAutoInc:
      case TFieldType::ftDate: {
        int32_t number;
        std::memcpy(&number, value, 4);
        EXPECT_EQ(number, c.number) << c.what;
        break;
      }
      case TFieldType::ftLargeint: {
        int64_t number;
        std::memcpy(&number, value, 8);
        EXPECT_EQ(number, c.number) << c.what;
        break;
      }
      case TFieldType::ftBoolean: {
        int16_t flag;
        std::memcpy(&flag, value, 2);
        EXPECT_EQ(flag != 0, c.number != 0) << c.what;
        break;
      }
      case TFieldType::ftDateTime: {
        double msecs;
        std::memcpy(&msecs, value, 8);
        EXPECT_DOUBLE_EQ(msecs, c.number) << c.what;
        break;
      }
      default: FAIL() << c.what;
    }
  }
};

TEST_F(DbfFieldReadTest, TextFields) {
  // Only trailing spaces are padding. Leading ones belong to the text, and a field of spaces alone
  // is null and not an empty string. Bytes above 0x7F come back as stored, because no code page
  // conversion takes place at this level.
  const ReadCase cases[] = {
      {"trailing spaces dropped", 'C', 6, 0, "ab", TFieldType::ftString, false, 0, "ab"},
      {"leading spaces kept", 'C', 6, 0, "  ab", TFieldType::ftString, false, 0, "  ab"},
      {"all spaces is null", 'C', 6, 0, "", TFieldType::ftString, true, 0, ""},
      {"full width", 'C', 4, 0, "abcd", TFieldType::ftString, false, 0, "abcd"},
      {"lower-case type", 'c', 4, 0, "ab", TFieldType::ftString, false, 0, "ab"},
      {"Cyrillic bytes kept", 'C', 4, 0, "\xE0\xE1", TFieldType::ftString, false, 0, "\xE0\xE1"},
  };
  for (const ReadCase& c : cases) Check(c);
}

TEST_F(DbfFieldReadTest, NumericFieldsWithThePointSeparator) {
  // The separator is a setting shared by the whole process, and another test sets it to a comma.
  // It is set here first so that the order of the tests does not decide how "12,5" is read.
  FormatSettings().decimal_separator = '.';
  // Text that is no number delivers 0 and is refused, whereas a blank field is null. A point may
  // stand first or last as long as there is a digit, and an exponent is read, but "inf" is not.
  // The long rows have more digits than a double holds exactly and must still give the nearest
  // value. The N fields of width 4 without decimals are read as small integers, where "12.5" is
  // refused.
  const ReadCase cases[] = {
      {"right aligned", 'N', 8, 2, "   12.50", TFieldType::ftFloat, false, 12.5, ""},
      {"space then number", 'N', 8, 2, " 12.50", TFieldType::ftFloat, false, 12.5, ""},
      {"negative", 'N', 8, 2, "   -0.50", TFieldType::ftFloat, false, -0.5, ""},
      {"plus sign", 'N', 8, 2, "      +7", TFieldType::ftFloat, false, 7, ""},
      {"exponent", 'N', 8, 2, "     1e3", TFieldType::ftFloat, false, 1000, ""},
      {"blank is null", 'N', 8, 2, "", TFieldType::ftFloat, true, 0, ""},
      {"not a number", 'N', 8, 2, "   abc", TFieldType::ftFloat, false, 0, "", true},
      {"asterisks", 'N', 8, 2, "********", TFieldType::ftFloat, false, 0, "", true},
      {"two points", 'N', 8, 2, "  1.2.3", TFieldType::ftFloat, false, 0, "", true},
      {"comma on a point system", 'N', 8, 2, "    12,5", TFieldType::ftFloat, false, 0, "", true},
      {"inf is no number", 'N', 8, 2, "     inf", TFieldType::ftFloat, false, 0, "", true},
      {"point first", 'N', 8, 2, "     -.5", TFieldType::ftFloat, false, -0.5, ""},
      {"point last", 'N', 8, 2, "      5.", TFieldType::ftFloat, false, 5, ""},
      {"point alone", 'N', 8, 2, "       .", TFieldType::ftFloat, false, 0, "", true},
      {"minus alone", 'N', 8, 2, "       -", TFieldType::ftFloat, false, 0, "", true},
      {"sixteen digits", 'N', 20, 2, "  1234567890123.4567", TFieldType::ftFloat, false, 1234567890123.4567, ""},
      {"fifteen digits", 'N', 20, 4, "    12345678901.2345", TFieldType::ftFloat, false, 12345678901.2345, ""},
      {"sixteen decimals", 'N', 20, 16, "0.1234567890123456", TFieldType::ftFloat, false, 0.1234567890123456, ""},
      {"small integer", 'N', 4, 0, " 123", TFieldType::ftSmallint, false, 123, ""},
      {"small integer negative", 'N', 4, 0, "-123", TFieldType::ftSmallint, false, -123, ""},
      {"small integer not a number", 'N', 4, 0, "12.5", TFieldType::ftSmallint, false, 0, "", true},
      {"float type F", 'F', 10, 3, "    -1.125", TFieldType::ftFloat, false, -1.125, ""},
      {"field wider than 20", 'N', 25, 0, "     1234567890123456789", TFieldType::ftFloat, false,
       1234567890123456789.0, ""},
  };
  for (const ReadCase& c : cases) Check(c);
}

TEST_F(DbfFileTest, DecimalTextsReadBitForBitAsFromChars) {
  // Short decimals take a fast path; it must round exactly as the standard
  // conversion does, whatever the digits.
  DbfBytes bytes;
  bytes.Field("N", 'N', 20, 6);
  std::vector<std::string> texts;
  // A fixed starting value makes the pseudo-random sequence the same on every run, so a failing
  // text can be found again.
  uint64_t state = 88172645463325252ull;
  for (int i = 0; i < 5000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const int digits = 1 + static_cast<int>(state % 17);
    const int decimals = static_cast<int>((state >> 8) % static_cast<uint64_t>(digits + 1));
    // Cuts 1 to 17 digits out of a number that is padded with 17 more digits, so the cut is always
    // long enough. The point then goes in front of the last decimals: "12345" with 2 decimals
    // becomes "123.45", and with 5 it becomes ".12345". With a sign and a point the text has at
    // most 19 characters and fits the field of 20.
    std::string text = (std::to_string(state >> 5) + "31415926535897932").substr(0, static_cast<size_t>(digits));
    if (decimals > 0) text.insert(text.size() - static_cast<size_t>(decimals), ".");
    if (state & 1) text.insert(0, "-");
    texts.push_back(text);
    bytes.Record({std::string(20 - text.size(), ' ') + text});
  }
  auto file = Open(bytes);
  std::vector<uint8_t> record(static_cast<size_t>(file->RecordSize()));
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(file->ReadRecord(static_cast<int64_t>(i + 1), record.data()));
    double value = 0;
    ASSERT_TRUE(file->GetFieldData(0, TFieldType::ftFloat, &value, sizeof(value), record.data()));
    double expected = 0;
    std::from_chars(texts[i].data(), texts[i].data() + texts[i].size(), expected);
    // The bits are compared and not the values, because == would let 0.0 pass for -0.0 and a
    // tolerance would hide an error in the last place.
    EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected)) << texts[i];
  }
}

TEST_F(DbfFieldReadTest, NumericFieldsWithTheCommaSeparator) {
  FormatSettings().decimal_separator = ',';
  // With a comma as the separator a point is still accepted, so files written by other programs
  // stay readable. Only one separator may occur in a number: "1.2,5" is not taken as digits
  // grouped by a point but refused.
  const ReadCase cases[] = {
      {"point", 'N', 8, 2, "   12.50", TFieldType::ftFloat, false, 12.5, ""},
      {"comma", 'N', 8, 2, "    12,5", TFieldType::ftFloat, false, 12.5, ""},
      {"point and comma", 'N', 8, 2, "  1.2,5", TFieldType::ftFloat, false, 0, "", true},
      {"two commas", 'N', 8, 2, "  1,2,5", TFieldType::ftFloat, false, 0, "", true},
  };
  for (const ReadCase& c : cases) Check(c);
}

TEST_F(DbfFieldReadTest, IntegerFieldsWhenFloatFieldsAreOff) {
  const struct {
    int size;
    std::string stored;
    TFieldType type;
    // With float fields off, the width of a number field without decimals decides its type. Nine
    // characters fit a 32-bit integer, as 999,999,999 is below 2,147,483,647. Ten may not, so from
    // there on the field is a 64-bit integer.
    double value;
  } cases[] = {
      {5, "  123", TFieldType::ftInteger, 123},
      {9, "-12345678", TFieldType::ftInteger, -12345678},
      {10, "1234567890", TFieldType::ftLargeint, 1234567890},
      {12, "-00000000042", TFieldType::ftLargeint, -42},
  };
  for (const auto& c : cases) {
    DbfBytes bytes;
    bytes.Field("F", 'N', c.size).Record({c.stored});
    auto file = Open(bytes, TFileAccessMode::amReadOnly, false);
    EXPECT_EQ(file->FieldDefs()[0].FieldType(), c.type) << c.stored;
    std::vector<uint8_t> record(static_cast<size_t>(file->RecordSize()));
    ASSERT_TRUE(file->ReadRecord(1, record.data()));
    int64_t value = 0;
    ASSERT_TRUE(file->GetFieldData(0, c.type, &value, sizeof(value), record.data()));
    // A 32-bit read fills only the first four bytes of the zeroed 64-bit variable. The cast takes
    // these and extends the sign, without which -12345678 would compare as a large positive number
    // on a little-endian machine.
    if (c.type == TFieldType::ftInteger) value = static_cast<int32_t>(value);
    EXPECT_EQ(value, c.value) << c.stored;
  }
}

TEST_F(DbfFieldReadTest, LogicalFields) {
  // A question mark counts as false and is not refused, a space is null, and each other byte
  // outside T, F, Y and N in either case is refused with false as its fallback.
  const ReadCase cases[] = {
      {"T", 'L', 1, 0, "T", TFieldType::ftBoolean, false, 1, ""},
      {"t", 'L', 1, 0, "t", TFieldType::ftBoolean, false, 1, ""},
      {"F", 'L', 1, 0, "F", TFieldType::ftBoolean, false, 0, ""},
      // dBase writers store Y/N as well as T/F: a 'Y' once read as false.
      {"Y is true", 'L', 1, 0, "Y", TFieldType::ftBoolean, false, 1, ""},
      {"y is true", 'L', 1, 0, "y", TFieldType::ftBoolean, false, 1, ""},
      {"N is false", 'L', 1, 0, "N", TFieldType::ftBoolean, false, 0, ""},
      {"n is false", 'L', 1, 0, "n", TFieldType::ftBoolean, false, 0, ""},
      {"? is false", 'L', 1, 0, "?", TFieldType::ftBoolean, false, 0, ""},
      {"blank is null", 'L', 1, 0, " ", TFieldType::ftBoolean, true, 0, ""},
      // Any other byte once read as false without a word.
      {"X is no logical value", 'L', 1, 0, "X", TFieldType::ftBoolean, false, 0, "", true},
      {"1 is no logical value", 'L', 1, 0, "1", TFieldType::ftBoolean, false, 0, "", true},
      {"NUL is no logical value", 'L', 1, 0, std::string(1, '\0'), TFieldType::ftBoolean, false, 0, "", true},
  };
  for (const ReadCase& c : cases) Check(c);
}

TEST_F(DbfFieldReadTest, DateFields) {
  // The day number that stands for EncodeDate's day 0. It is the fallback for text from which no
  // date can be made.
  const double zero = 693594;
  // Eight spaces and eight zeros both mean null and are not refused. In refused rows a missing or
  // unreadable month or day counts as 1, so "202401" gives 1 January 2024 and "2024xx15" gives 15
  // January. If the result is still no date, as with month 13 or 29 February 2023, the value is
  // the fallback day.
  const ReadCase cases[] = {
      {"plain", 'D', 8, 0, "20240115", TFieldType::ftDate, false, double(DayNumber(2024, 1, 15)), ""},
      {"leap day", 'D', 8, 0, "20240229", TFieldType::ftDate, false, double(DayNumber(2024, 2, 29)), ""},
      {"year 1", 'D', 8, 0, "00010101", TFieldType::ftDate, false, 1, ""},
      {"year 9999", 'D', 8, 0, "99991231", TFieldType::ftDate, false, double(DayNumber(9999, 12, 31)), ""},
      {"blank is null", 'D', 8, 0, "", TFieldType::ftDate, true, 0, ""},
      // Text that holds no date keeps the lenient value index keys and
      // filters see, and is told as refused: it once read as a date.
      {"no leap day", 'D', 8, 0, "20230229", TFieldType::ftDate, false, zero, "", true},
      {"month 13", 'D', 8, 0, "20241301", TFieldType::ftDate, false, zero, "", true},
      {"day 0", 'D', 8, 0, "20240100", TFieldType::ftDate, false, zero, "", true},
      {"zeros are null", 'D', 8, 0, "00000000", TFieldType::ftDate, true, 0, ""},
      {"two-digit year read from the first digit", 'D', 8, 0, "  240115", TFieldType::ftDate, false, zero, "", true},
      {"missing day is 1", 'D', 8, 0, "202401", TFieldType::ftDate, false, double(DayNumber(2024, 1, 1)), "", true},
      {"letters are 1", 'D', 8, 0, "2024xx15", TFieldType::ftDate, false, double(DayNumber(2024, 1, 15)), "", true},
      {"a sign", 'D', 8, 0, "-0240115", TFieldType::ftDate, false, zero, "", true},
      {"a NUL", 'D', 8, 0, std::string("2024011\0", 8), TFieldType::ftDate, false, double(DayNumber(2024, 1, 1)), "",
       true},
  };
  for (const ReadCase& c : cases) Check(c);
}

TEST_F(DbfFieldReadTest, TimeStampTextFields) {
  const double day = DayNumber(2024, 1, 15) * kMSecsPerDay;
  // 10:30:05 is 37,805 seconds and adds 37,805,000 ms to the day. A bad date or a bad time spoils
  // the whole value, which then becomes the fallback day at midnight. Missing time parts count as
  // 1 like missing date parts, so a bare date reads as 01:01:01, that is 3,661,000 ms, and is
  // refused.
  const ReadCase cases[] = {
      {"plain", 'T', 14, 0, "20240115103005", TFieldType::ftDateTime, false, day + (10 * 3600 + 30 * 60 + 5) * 1000.0, ""},
      {"midnight", 'T', 14, 0, "20240115000000", TFieldType::ftDateTime, false, day, ""},
      {"blank is null", 'T', 14, 0, "", TFieldType::ftDateTime, true, 0, ""},
      {"zeros are null", 'T', 14, 0, "00000000000000", TFieldType::ftDateTime, true, 0, ""},
      {"hour 25", 'T', 14, 0, "20240115253005", TFieldType::ftDateTime, false, 693594 * kMSecsPerDay, "", true},
      {"second 60", 'T', 14, 0, "20240115235960", TFieldType::ftDateTime, false, 693594 * kMSecsPerDay, "", true},
      {"bad date, good time", 'T', 14, 0, "20241315000000", TFieldType::ftDateTime, false, 693594 * kMSecsPerDay, "",
       true},
      {"missing time parts are 1", 'T', 14, 0, "20240115", TFieldType::ftDateTime, false, day + 3661000.0, "", true},
  };
  for (const ReadCase& c : cases) Check(c);
}

TEST_F(DbfFieldReadTest, BinaryIntegerFields) {
  // These integers are stored with the highest byte first and the sign bit inverted, so that
  // stored bytes sort like the numbers: 5 is 80 00 00 05 and -1 is 7F FF FF FF. Four zero bytes
  // mean null. By this rule they would also be -2147483648, so the lowest value that can be stored
  // is -2147483647.
  const ReadCase cases[] = {
      {"5", 'I', 4, 0, std::string("\x80\x00\x00\x05", 4), TFieldType::ftInteger, false, 5, ""},
      {"null", 'I', 4, 0, std::string(4, '\0'), TFieldType::ftInteger, true, 0, ""},
      {"-1", 'I', 4, 0, std::string("\x7F\xFF\xFF\xFF", 4), TFieldType::ftInteger, false, -1, ""},
      {"max", 'I', 4, 0, std::string("\xFF\xFF\xFF\xFF", 4), TFieldType::ftInteger, false, 2147483647, ""},
      {"near min", 'I', 4, 0, std::string("\x00\x00\x00\x01", 4), TFieldType::ftInteger, false, -2147483647, ""},
      {"autoincrement", '+', 4, 0, std::string("\x80\x00\x01\x00", 4), TFieldType::ftAutoInc, false, 256, ""},
  };
  for (const ReadCase& c : cases) Check(c);
}

TEST_F(DbfFieldReadTest, BinaryDoubleFields) {
  // Builds the stored form of a double, whose bytes sort like the numbers. A value from zero up
  // gets its sign bit set by the negation, and a negative one has all its bits inverted. Zero
  // becomes 0x80 followed by zero bytes, so it stays apart from null, which is eight zero bytes.
  const auto sortable = [](double v) {
    const uint64_t bits = v >= 0 ? std::bit_cast<uint64_t>(-v) : ~std::bit_cast<uint64_t>(v);
    return U64Be(bits);
  };
  const ReadCase cases[] = {
      {"positive", 'O', 8, 0, sortable(2.5), TFieldType::ftFloat, false, 2.5, ""},
      {"negative", 'O', 8, 0, sortable(-1234.75), TFieldType::ftFloat, false, -1234.75, ""},
      {"zero is a value", 'O', 8, 0, sortable(0.0), TFieldType::ftFloat, false, 0.0, ""},
      {"null", 'O', 8, 0, std::string(8, '\0'), TFieldType::ftFloat, true, 0, ""},
  };
  for (const ReadCase& c : cases) Check(c);
  // A NaN or an infinity is no number: it once went on into sums. Stored as
  // the sortable form reads them: a NaN, +infinity, -infinity.
  for (const uint64_t stored : {0xFFF8000000000000ull, 0xFFF0000000000000ull, 0x000FFFFFFFFFFFFFull}) {
    DbfBytes bytes(0x04);
    bytes.Field("F", 'O', 8).Record({U64Be(stored)});
    auto file = Open(bytes);
    std::vector<uint8_t> record(static_cast<size_t>(file->RecordSize()));
    ASSERT_TRUE(file->ReadRecord(1, record.data()));
    double value = 0;
    bool refused = false;
    file->GetFieldData(0, TFieldType::ftFloat, &value, sizeof(value), record.data(), &refused);
    EXPECT_TRUE(refused) << stored;
  }
}

TEST_F(DbfFieldReadTest, TimeStampBinaryFieldsByHandling) {
  // Noon of the same day in the two units a time stamp may be stored in: milliseconds as day
  // number times 86,400,000 plus 43,200,000, and days with the half day as 0.5. The handling tells
  // which one the file uses, and the value delivered is in milliseconds either way. The bytes do
  // not tell the units apart, so the handling has to be set before the read.
  const double msecs = DayNumber(2024, 1, 15) * kMSecsPerDay + 43200000.0;
  const TDateTime date_time = EncodeDate(2024, 1, 15) + 0.5;
  for (TDateTimeHandling handling : {TDateTimeHandling::dtBDETimeStamp, TDateTimeHandling::dtDateTime}) {
    const double stored = handling == TDateTimeHandling::dtBDETimeStamp ? msecs : date_time;
    DbfBytes bytes(0x04);
    bytes.Field("F", '@', 8).Record({DoubleBe(stored)}).Record({std::string(8, '\0')});
    bytes.WriteTo(PathOf("ts.dbf"));
    TDbfFile file(PathOf("ts.dbf"));
    file.SetMode(TFileAccessMode::amReadOnly);
    file.SetDateTimeHandling(handling);
    file.Open();
    std::vector<uint8_t> record(static_cast<size_t>(file.RecordSize()));
    ASSERT_TRUE(file.ReadRecord(1, record.data()));
    double value = 0;
    ASSERT_TRUE(file.GetFieldData(0, TFieldType::ftDateTime, &value, 8, record.data()));
    EXPECT_DOUBLE_EQ(value, msecs);
    // The second record has eight zero bytes, which is null in both units.
    ASSERT_TRUE(file.ReadRecord(2, record.data()));
    EXPECT_FALSE(file.GetFieldData(0, TFieldType::ftDateTime, &value, 8, record.data()));
  }
}

// A damaged dBase 7 time stamp (NaN, an infinity, a huge value, a date past
// 9999) once overflowed the date conversion or printed as a wrapped date.
TEST_F(DbfFieldReadTest, TimeStampOutsideTheYearsOneTo9999ReadsAsNull) {
  // 3,652,059 is the day number of 31 December 9999, so this is the first day that is out of
  // range. When the same stored values are read as days instead, they lie even further out, and
  // one list serves both handlings.
  const double past_9999 = (3652059.0 + 1) * kMSecsPerDay;
  const double stored_values[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, past_9999};
  for (TDateTimeHandling handling : {TDateTimeHandling::dtBDETimeStamp, TDateTimeHandling::dtDateTime}) {
    DbfBytes bytes(0x04);
    bytes.Field("F", '@', 8);
    for (double stored : stored_values) bytes.Record({DoubleBe(stored)});
    // A sound value closes the table, to show that the range check lets real dates through: day
    // 1000 in milliseconds, or 2.0 in days, which is 1 January 1900.
    bytes.Record({DoubleBe(handling == TDateTimeHandling::dtBDETimeStamp ? 1000.0 * kMSecsPerDay : 2.0)});
    bytes.WriteTo(PathOf("ts.dbf"));
    TDbfFile file(PathOf("ts.dbf"));
    file.SetMode(TFileAccessMode::amReadOnly);
    file.SetDateTimeHandling(handling);
    file.Open();
    std::vector<uint8_t> record(static_cast<size_t>(file.RecordSize()));
    for (int record_no = 1; record_no <= static_cast<int>(std::size(stored_values)); ++record_no) {
      ASSERT_TRUE(file.ReadRecord(record_no, record.data()));
      double value = 0;
      EXPECT_FALSE(file.GetFieldData(0, TFieldType::ftDateTime, &value, 8, record.data())) << record_no;
      int32_t day = 0;
      EXPECT_FALSE(file.GetFieldData(0, TFieldType::ftDate, &day, 4, record.data())) << record_no;
      // Null to index keys and filters; no date to whoever asks.
      bool refused = false;
      // Unlike a bad date text, which delivers a fallback value, a time stamp out of range gives
      // no value at all. The flag is then the only thing that tells it from a field that is really
      // empty.
      EXPECT_FALSE(file.GetFieldData(0, TFieldType::ftDateTime, &value, 8, record.data(), &refused));
      EXPECT_TRUE(refused) << record_no;
    }
    ASSERT_TRUE(file.ReadRecord(static_cast<int>(std::size(stored_values)) + 1, record.data()));
    double value = 0;
    EXPECT_TRUE(file.GetFieldData(0, TFieldType::ftDateTime, &value, 8, record.data()));
  }
}

// ---- Stored field forms on writing ------------------------------------------

class DbfFieldWriteTest : public DbfFileTest {
 protected:
  // The stored bytes of value written into the only field of a table.
  template <typename T>
  std::string Write(char type, int size, int decimals, TFieldType data_type, const T* value,
                    uint8_t version = 0x03) {
    DbfBytes bytes(version);
    bytes.Field("F", type, size, decimals);
    // The table of the previous call is still open on the same path in exclusive mode, so it has
    // to go before Open writes and opens t.dbf again. The assignment alone would destroy it too
    // late, after the new Open has run.
    file_.reset();
    file_ = Open(bytes, TFileAccessMode::amOpenExclusive);
    // Filled with '#' and not with spaces, so that a byte SetFieldData fails to write shows up in
    // the result. The stored field starts at byte 1, behind the deletion flag.
    std::vector<uint8_t> record(static_cast<size_t>(file_->RecordSize()), '#');
    file_->SetFieldData(0, data_type, value, record.data());
    return std::string(reinterpret_cast<const char*>(record.data()) + 1, static_cast<size_t>(size));
  }

  // Holds the table of the latest Write, which stays open until the next call or the end of the
  // test.
  std::unique_ptr<TDbfFile> file_;
};

TEST_F(DbfFieldWriteTest, NumbersTextsAndFlags) {
  const int32_t answer = 42;
  const int32_t negative = -42;
  const int64_t large = 1234567890123;
  const double price = 12.5;
  const double minus = -0.125;
  const int16_t yes = -1;
  const int16_t no = 0;
  // Integers are padded with zeros, with the sign in front of them, while floats are padded with
  // spaces and carry exactly the decimals of the field. With no decimals 12.5 is stored as 12. A
  // flag is true for any value but 0, so -1 gives T.
  EXPECT_EQ(Write('N', 10, 0, TFieldType::ftInteger, &answer), "0000000042");
  EXPECT_EQ(Write('N', 5, 0, TFieldType::ftInteger, &negative), "-0042");
  EXPECT_EQ(Write('N', 15, 0, TFieldType::ftLargeint, &large), "001234567890123");
  EXPECT_EQ(Write('N', 8, 2, TFieldType::ftFloat, &price), "   12.50");
  EXPECT_EQ(Write('N', 8, 3, TFieldType::ftFloat, &minus), "  -0.125");
  EXPECT_EQ(Write('N', 4, 0, TFieldType::ftFloat, &price), "  12");
  EXPECT_EQ(Write('L', 1, 0, TFieldType::ftBoolean, &yes), "T");
  EXPECT_EQ(Write('L', 1, 0, TFieldType::ftBoolean, &no), "F");
  EXPECT_EQ(Write('C', 5, 0, TFieldType::ftString, "abc"), "abc  ");
  // A text that is too long is cut to the width without an error, in contrast to a number. A null
  // pointer fills the field with spaces, which reads back as null. These calls name the type
  // because it cannot be deduced from nullptr.
  EXPECT_EQ(Write('C', 3, 0, TFieldType::ftString, "abcdef"), "abc");
  EXPECT_EQ(Write<char>('C', 3, 0, TFieldType::ftString, nullptr), "   ");
  EXPECT_EQ(Write<double>('N', 6, 2, TFieldType::ftFloat, nullptr), "      ");
}

TEST_F(DbfFieldWriteTest, NumbersTooWideForTheFieldAreRefused) {
  // The width counts the sign, the point and the decimals: -12345 needs 6 characters, and 123456.5
  // with two decimals needs 9 in a field of 8. Cutting a digit off would store another amount, so
  // such a value is refused. A NaN has no digits to store and is refused as well.
  const int32_t wide = 123456;
  const int32_t negative = -12345;
  const double price = 123456.5;
  const double not_a_number = std::nan("");
  try {
    Write('N', 5, 0, TFieldType::ftInteger, &wide);
    ADD_FAILURE();
  } catch (const EDbfError& error) {
    EXPECT_STREQ(error.what(), "Value 123456 does not fit in field 'F' of width 5.");
  }
  EXPECT_THROW(Write('N', 5, 0, TFieldType::ftInteger, &negative), EDbfError);
  EXPECT_THROW(Write('N', 8, 2, TFieldType::ftFloat, &price), EDbfError);
  EXPECT_THROW(Write('N', 8, 2, TFieldType::ftFloat, &not_a_number), EDbfError);
}

TEST_F(DbfFieldWriteTest, DatesAndTimeStamps) {
  // A leap day, and a time just before midnight on the last day of a year, where an error of one
  // unit would change nearly every digit of the stored text.
  const int32_t day = DayNumber(2024, 2, 29);
  const double msecs = DayNumber(1999, 12, 31) * kMSecsPerDay + (23 * 3600 + 59 * 60 + 58) * 1000.0;
  EXPECT_EQ(Write('D', 8, 0, TFieldType::ftDate, &day), "20240229");
  EXPECT_EQ(Write('T', 14, 0, TFieldType::ftDateTime, &msecs), "19991231235958");
}

TEST_F(DbfFieldWriteTest, BinaryFields) {
  const int32_t five = 5;
  const int32_t minus_one = -1;
  const double value = -1234.75;
  const double msecs = DayNumber(2024, 1, 15) * kMSecsPerDay;
  EXPECT_EQ(Write('I', 4, 0, TFieldType::ftInteger, &five, 0x04), std::string("\x80\x00\x00\x05", 4));
  EXPECT_EQ(Write('I', 4, 0, TFieldType::ftInteger, &minus_one, 0x04), std::string("\x7F\xFF\xFF\xFF", 4));
  EXPECT_EQ(Write<int32_t>('I', 4, 0, TFieldType::ftInteger, nullptr, 0x04), std::string(4, '\0'));
  // The double goes out in the sortable form, here with all bits inverted as it is negative. The
  // time stamp below is stored as a plain double without that change, so the two 8-byte types must
  // not share their conversion.
  EXPECT_EQ(Write('O', 8, 0, TFieldType::ftFloat, &value, 0x04), U64Be(~std::bit_cast<uint64_t>(value)));
  EXPECT_EQ(Write('@', 8, 0, TFieldType::ftDateTime, &msecs, 0x04), DoubleBe(msecs));
}

TEST_F(DbfFieldWriteTest, WrittenValuesReadBack) {
  DbfBytes bytes(0x04);
  bytes.Field("N", 'N', 12, 3).Field("O", 'O', 8).Field("D", 'D', 8).Field("C", 'C', 6).Field("I", 'I', 4);
  auto file = Open(bytes, TFileAccessMode::amOpenExclusive);
  std::vector<uint8_t> record(static_cast<size_t>(file->RecordSize()));
  // Brings the whole record into a defined state first, since SetFieldData changes only the bytes
  // of its own field.
  file->InitRecord(record.data());
  // The same numbers go through the decimal text field and the binary one. Three decimals are
  // enough for each of them, so the text must give back the same value.
  const double numbers[] = {-99999.999, 0.001, 3.0};
  for (double number : numbers) {
    file->SetFieldData(0, TFieldType::ftFloat, &number, record.data());
    file->SetFieldData(1, TFieldType::ftFloat, &number, record.data());
    double back = 0;
    ASSERT_TRUE(file->GetFieldData(0, TFieldType::ftFloat, &back, 8, record.data()));
    EXPECT_DOUBLE_EQ(back, number);
    ASSERT_TRUE(file->GetFieldData(1, TFieldType::ftFloat, &back, 8, record.data()));
    EXPECT_DOUBLE_EQ(back, number);
  }
  const int32_t day = DayNumber(1, 1, 1);
  file->SetFieldData(2, TFieldType::ftDate, &day, record.data());
  int32_t day_back = 0;
  ASSERT_TRUE(file->GetFieldData(2, TFieldType::ftDate, &day_back, 4, record.data()));
  EXPECT_EQ(day_back, 1);
  // The smallest integer that can be stored. One less would become four zero bytes and read back
  // as null.
  const int32_t integer = INT32_MIN + 1;
  file->SetFieldData(4, TFieldType::ftInteger, &integer, record.data());
  int32_t integer_back = 0;
  ASSERT_TRUE(file->GetFieldData(4, TFieldType::ftInteger, &integer_back, 4, record.data()));
  EXPECT_EQ(integer_back, integer);
}

TEST_F(DbfFileTest, InitRecordFillsSpacesZerosAndDefaults) {
  // dBase 7 property structure after the terminator: one default value.
  const std::string head = U16Le(1) + U16Le(16) + std::string(12, '\0');
  // A property entry has 15 bytes. Bytes 2-3 hold the number of the field, counted from 1, byte 4
  // the kind, 11-12 the place of the data and 13-14 its length. The place counts from the start of
  // the property block: 16 bytes of head and 15 of this entry put the data at 31.
  std::string property(15, '\0');
  property.replace(2, 2, U16Le(1));      // field 1
  property[4] = 4;                       // default value
  property.replace(11, 2, U16Le(31));    // data at p + 31
  property.replace(13, 2, U16Le(3));
  DbfBytes bytes(0x04);
  bytes.Field("C", 'C', 3).Field("I", 'I', 4).HeaderExtra(head + property + "abc");
  auto file = Open(bytes);
  ASSERT_TRUE(file->FieldDefs()[0].HasDefault());
  // Filled with 'x' so that each byte InitRecord leaves untouched would show. Expected are a space
  // as the deletion flag, the default text for the character field and four zero bytes, the null
  // of the binary integer.
  std::vector<uint8_t> record(static_cast<size_t>(file->RecordSize()), 'x');
  file->InitRecord(record.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()), record.size()),
            std::string(" abc\0\0\0\0", 8));
}

TEST_F(DbfFileTest, DBase7PropertiesMarkRequiredFieldsAndLimits) {
  const std::string head = U16Le(3) + U16Le(16) + std::string(12, '\0');
  // Builds an entry like the one above. The kinds used here are 1 for a required field, 2 for a
  // minimum and 3 for a maximum.
  auto property = [](int field, int kind, int offset, int length) {
    std::string bytes(15, '\0');
    bytes.replace(2, 2, U16Le(static_cast<uint16_t>(field)));
    bytes[4] = static_cast<char>(kind);
    bytes.replace(11, 2, U16Le(static_cast<uint16_t>(offset)));
    bytes.replace(13, 2, U16Le(static_cast<uint16_t>(length)));
    return bytes;
  };
  DbfBytes bytes(0x04);
  // The head and three entries take 16 + 3 * 15 = 61 bytes, so the shared data "  10" begins at
  // 61. The third entry names field 9 in a table of two fields. It is passed over and the table
  // still opens, with no maximum set on the first field.
  bytes.Field("A", 'N', 4).Field("B", 'C', 2)
      .HeaderExtra(head + property(2, 1, 0, 0) + property(1, 2, 61, 4) + property(9, 3, 61, 4) + "  10");
  auto file = Open(bytes);
  EXPECT_FALSE(file->FieldDefs()[0].Required());
  EXPECT_TRUE(file->FieldDefs()[1].Required());
  EXPECT_TRUE(file->FieldDefs()[0].HasMin());
  EXPECT_FALSE(file->FieldDefs()[0].HasMax());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->FieldDefs()[0].MinBuf()), 4), "  10");
}

TEST_F(DbfFileTest, DBase7PropertiesOutsideTheHeaderAreRefused) {
  const std::string head = U16Le(1) + U16Le(16) + std::string(12, '\0');
  std::string far_data(15, '\0');
  far_data.replace(2, 2, U16Le(1));
  far_data[4] = 4;
  // The block is 16 + 15 + 3 = 34 bytes long, and the entry points to offset 400. The place has to
  // be checked before the data is copied.
  far_data.replace(11, 2, U16Le(400));
  far_data.replace(13, 2, U16Le(3));
  EXPECT_EQ(OpenError(DbfBytes(0x04).Field("C", 'C', 3).HeaderExtra(head + far_data + "abc")),
            "Invalid DBF file: the field properties lie outside the header.");
  // Here the count is wrong: 900 entries would take 13,500 bytes, but only one is present. The
  // list itself must fit the header, not just the data its entries point to.
  const std::string many = U16Le(900) + U16Le(16) + std::string(12, '\0');
  EXPECT_EQ(OpenError(DbfBytes(0x04).Field("C", 'C', 3).HeaderExtra(many + std::string(15, '\0'))),
            "Invalid DBF file: the field properties lie outside the header.");
}

// ---- Language drivers and production indexes -------------------------------

TEST_F(DbfFileTest, TableCodePageFromTheDriverByteOrName) {
  // Older tables name their language driver by a byte, dBase 7 tables by a text in the header. A
  // result of 0 means that no code page is known from the driver, and it must not be taken for a
  // page number. The last name contains 868 but still gives 0, so digits in a name are not enough.
  EXPECT_EQ(Open(DbfBytes().LanguageId(0x26).Field("A", 'C', 1))->TableCodePage(), 866);
  EXPECT_EQ(Open(DbfBytes().LanguageId(0x00).Field("A", 'C', 1))->TableCodePage(), 0);
  EXPECT_EQ(Open(DbfBytes().LanguageId(0xC9).Field("A", 'C', 1))->TableCodePage(), 1251);
  EXPECT_EQ(Open(DbfBytes().LanguageId(0x1E).Field("A", 'C', 1))->TableCodePage(), 0);
  EXPECT_EQ(Open(DbfBytes().LanguageId(0x8E).Field("A", 'C', 1))->TableCodePage(), 868);
  EXPECT_EQ(Open(DbfBytes(0x04).LanguageName("DBWINUS0").Field("A", 'C', 1))->TableCodePage(), 1252);
  EXPECT_EQ(Open(DbfBytes(0x04).LanguageName("DB866RU0").Field("A", 'C', 1))->TableCodePage(), 866);
  EXPECT_EQ(Open(DbfBytes(0x04).LanguageName("BGDB868").Field("A", 'C', 1))->TableCodePage(), 0);
}

TEST_F(DbfFileTest, MissingProductionIndexDropsTheLinkUnlessTheHandlerRefuses) {
  DbfBytes bytes;
  // The flag in the header promises an index file, but none was written.
  bytes.IndexFlag(1).Field("A", 'C', 1).Record({"x"});
  auto file = Open(bytes);
  EXPECT_FALSE(file->HasProductionIndex());
  file->Close();
  // In read-only mode the link is dropped for the open table only. The flag on disk stays set, so
  // the index is found again once its file is back.
  EXPECT_EQ(ReadFileBytes(PathOf("t.dbf")), bytes.Build());

  bytes.WriteTo(PathOf("t.dbf"));
  TDbfFile refused(PathOf("t.dbf"));
  refused.SetMode(TFileAccessMode::amOpenShared);
  bool asked = false;
  // The handler gets its answer by reference, preset to true for dropping the link. By setting it
  // to false it asks for the link to be kept, and the open then ends silently: no exception, but
  // also no open table.
  refused.SetOnIndexMissing([&](bool& delete_link) {
    asked = true;
    EXPECT_TRUE(delete_link);
    delete_link = false;
  });
  refused.Open();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(refused.SilentEnd());
  EXPECT_FALSE(refused.IsOpen());
}

TEST_F(DbfFileTest, ExistingProductionIndexOpensWithTheTable) {
  // An index file with no tags yet: the table opens with it as its
  // production index, naming no index.
  WriteFileBytes(PathOf("T.MDX"), std::string(2048, '\0'));
  DbfBytes bytes;
  bytes.IndexFlag(1).Field("A", 'C', 1);
  auto file = Open(bytes);
  ASSERT_NE(file->ProductionIndex(), nullptr);
  // An index without tags is still opened and owned by the table, so a caller must not conclude
  // from an empty list of names that there is no production index.
  EXPECT_TRUE(file->IndexNames().empty());
}

TEST_F(DbfFileTest, DamagedProductionIndexFailsAReadWriteOpenOnly) {
  // One tag whose header lies far beyond the file.
  std::string mdx(2048, '\0');
  mdx[28] = 1;
  // The two bytes are the page number of the tag's header, low byte first: 0x2328 is 9000. The
  // file has only 2048 bytes, so that page cannot exist.
  mdx[512 + 32] = 0x28;
  mdx[512 + 33] = 0x23;
  WriteFileBytes(PathOf("T.MDX"), mdx);
  DbfBytes bytes;
  bytes.IndexFlag(1).Field("A", 'C', 1);
  EXPECT_EQ(OpenError(bytes, TFileAccessMode::amOpenShared),
            "Index file \"" + PathOf("T.MDX") + "\" is damaged: page 9000 lies outside the file.");
  // A read-only open of the same files goes through without the index, as the records can be read
  // without it. A read-write open has to fail, because changed records would have to be entered in
  // the index too.
  auto file = Open(bytes);
  EXPECT_EQ(file->ProductionIndex(), nullptr);
}

TEST_F(DbfFileTest, FoxProFlagsByteAndVersionStayAsTheyWere) {
  for (uint8_t version : {uint8_t{0x30}, uint8_t{0xF5}}) {
    DbfBytes bytes(version);
    // The count of 5 over one record makes the open correct the header, and StampHeader writes it
    // once more. Neither write may rebuild byte 28 from the index state or replace the version
    // byte, as FoxPro keeps its own flags there.
    bytes.IndexFlag(0x03).Field("A", 'C', 2).Record({"ab"}).HeaderCount(5);
    auto file = Open(bytes, TFileAccessMode::amOpenShared);
    file->StampHeader();
    file->Close();
    const std::string after = ReadFileBytes(PathOf("t.dbf"));
    EXPECT_EQ(static_cast<uint8_t>(after[0]), version);
    EXPECT_EQ(after[28], 0x03);
  }
}

// ---- Records, locks, inserts ------------------------------------------------

TEST_F(DbfFileTest, ReadRecordCrossesChunksInBothDirections) {
  DbfBytes bytes;
  bytes.Field("N", 'C', 200);
  const int count = 3000;  // well over one 256 KiB chunk
  // Each record holds its own number and takes 201 bytes, so 256 KiB hold about 1,304 of them and
  // the table spans more than two chunks.
  for (int i = 1; i <= count; ++i) bytes.Record({std::to_string(i)});
  auto file = Open(bytes);
  std::vector<uint8_t> record(static_cast<size_t>(file->RecordSize()));
  // Returns the number stored in record n. It starts behind the deletion flag, and stoi stops at
  // the first padding space, so eight characters are enough for four digits.
  auto value = [&](int64_t n) {
    EXPECT_TRUE(file->ReadRecord(n, record.data()));
    return std::stoi(std::string(reinterpret_cast<const char*>(record.data()) + 1, 8));
  };
  // Jumps to both ends, back again and to neighbours close to where a chunk may end, so that a
  // read has to replace the buffered chunk going forward and going back. The loop below then walks
  // down in steps of 7, from 3000 to 4.
  for (int64_t n : {int64_t{1}, int64_t{1500}, int64_t{3000}, int64_t{1}, int64_t{2999}, int64_t{1310}, int64_t{1311}}) {
    EXPECT_EQ(value(n), n);
  }
  for (int64_t n = count; n >= 1; n -= 7) EXPECT_EQ(value(n), n);
  // Records count from 1. A number outside the table gives false and not an exception, which lets
  // a caller run off either end as a normal way to stop.
  EXPECT_FALSE(file->ReadRecord(count + 1, record.data()));
  EXPECT_FALSE(file->ReadRecord(0, record.data()));
}

TEST_F(DbfFileTest, LockForEditRefusesARecordLockedByAnotherOpen) {
  DbfBytes bytes;
  bytes.Field("A", 'C', 3).Record({"one"}).Record({"two"});
  bytes.WriteTo(PathOf("l.dbf"));
  TDbfFile first(PathOf("l.dbf"));
  TDbfFile second(PathOf("l.dbf"));
  // Two separate opens of one file stand for two programs. Both need the shared mode, or the
  // second open would not get at the file.
  for (TDbfFile* file : {&first, &second}) {
    file->SetMode(TFileAccessMode::amOpenShared);
    file->Open();
  }
  std::vector<uint8_t> record(4);
  // Locks the record and reads it again in one step, so the edit starts from what is on disk at
  // that moment. The buffer of 4 bytes takes the deletion flag and three characters.
  first.LockForEdit(2, record.data());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record.data()), 4), " two");
  try {
    second.LockForEdit(2, record.data());
    ADD_FAILURE();
  } catch (const EDbfError& error) {
    EXPECT_STREQ(error.what(), "Record locked.");
  }
  // The lock covers a single record, so the other one stays free. UnlockRecord gives it back
  // without writing, which is the way out of an edit that is dropped.
  second.LockForEdit(1, record.data());
  second.UnlockRecord(1);
  record = {' ', 'T', 'W', 'O'};
  // Update writes the record and releases its lock. The second open can therefore lock it at once,
  // and it reads the new text and not one buffered earlier.
  first.Update(2, record.data());
  second.LockForEdit(2, record.data());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record.data()), 4), " TWO");
}

TEST_F(DbfFileTest, LockForEditOfARecordBeyondTheFileFailsAndReleasesTheLock) {
  DbfBytes bytes;
  bytes.Field("A", 'C', 3).Record({"one"});
  auto file = Open(bytes, TFileAccessMode::amOpenShared);
  std::vector<uint8_t> record(4);
  try {
    file->LockForEdit(5, record.data());
    ADD_FAILURE();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Record not found");
  }
  TDbfFile other(PathOf("t.dbf"));
  other.SetMode(TFileAccessMode::amOpenShared);
  other.Open();
  // The first table is still open, so a lock left behind by the failed call would make this one
  // fail. The lock on record 5 is taken before the read finds out that the record does not exist,
  // and so has to be undone on the way out.
  EXPECT_TRUE(other.LockPage(5, false));
}

TEST_F(DbfFileTest, InsertAppendsStampsAndSkipsLockedSlots) {
  DbfBytes bytes;
  bytes.Field("A", 'C', 3).Record({"one"});
  bytes.WriteTo(PathOf("i.dbf"));
  TDbfFile file(PathOf("i.dbf"));
  TDbfFile other(PathOf("i.dbf"));
  for (TDbfFile* f : {&file, &other}) {
    f->SetMode(TFileAccessMode::amOpenShared);
    f->Open();
  }
  ASSERT_TRUE(other.LockPage(2, false));  // another program is inserting at slot 2
  std::vector<uint8_t> record = {' ', 'n', 'e', 'w'};
  // The table has one record, so the next free slot is 2, but another open holds the lock on it.
  // The insert goes on to 3 instead of waiting, and returns the number it used.
  EXPECT_EQ(file.Insert(record.data()), 3);
  const std::string after = ReadFileBytes(PathOf("i.dbf"));
  EXPECT_EQ(ReadU32Le(reinterpret_cast<const uint8_t*>(after.data()) + 4), 3u);
  // Two records of 4 bytes lie before slot 3. The end mark must follow directly behind the new
  // record, and the count in the header includes the slot that was skipped.
  EXPECT_EQ(after.substr(static_cast<size_t>(bytes.HeaderLength() + 2 * 4), 5), " new\x1A");
}

TEST_F(DbfFileTest, InsertAssignsDBase7AutoIncrementValues) {
  DbfBytes bytes(0x04);
  // Byte 40 of a dBase 7 descriptor starts the next value to hand out. It is set to 7 on the ID
  // field, as DescriptorByte comes right after that field in the chain.
  bytes.Field("ID", '+', 4).DescriptorByte(40, 7).Field("A", 'C', 1);
  bytes.WriteTo(PathOf("a.dbf"));
  TDbfFile file(PathOf("a.dbf"));
  file.SetMode(TFileAccessMode::amOpenExclusive);
  file.Open();
  ASSERT_TRUE(file.HasAutoIncField());
  std::vector<uint8_t> record(static_cast<size_t>(file.RecordSize()));
  for (int32_t expected : {7, 8}) {
    // InitRecord leaves the ID empty, and Insert fills it in. The value is read back from the file
    // and not from the caller's buffer, which proves that the number went into the stored record.
    file.InitRecord(record.data());
    const int64_t n = file.Insert(record.data());
    std::vector<uint8_t> back(record.size());
    ASSERT_TRUE(file.ReadRecord(n, back.data()));
    int32_t id = 0;
    ASSERT_TRUE(file.GetFieldData(0, TFieldType::ftAutoInc, &id, 4, back.data()));
    EXPECT_EQ(id, expected);
  }
  file.Close();
  const std::string after = ReadFileBytes(PathOf("a.dbf"));
  // The ID field is the first, so its descriptor starts at 68, right behind the base part of the
  // header. After 7 and 8 were given out the header must hold 9, or the next open would give out a
  // number again.
  EXPECT_EQ(ReadU32Le(reinterpret_cast<const uint8_t*>(after.data()) + 68 + 40), 9u);
}

TEST_F(DbfFileTest, LockFieldIsFilledWhenARecordIsEdited) {
  DbfBytes bytes;
  // The lock field begins with a two-byte counter, here 5. It starts at byte 3 of the record,
  // behind the deletion flag and the two characters of the first field.
  bytes.Field("A", 'C', 2).Field("_DBASELOCK", 'C', 12).Record({"ab", std::string("\x05\x00", 2)});
  bytes.WriteTo(PathOf("k.dbf"));
  TDbfFile file(PathOf("k.dbf"));
  file.SetMode(TFileAccessMode::amOpenShared);
  file.Open();
  ASSERT_TRUE(file.HasLockField());
  std::vector<uint8_t> record(static_cast<size_t>(file.RecordSize()));
  file.LockForEdit(1, record.data());
  // Read while the lock is still held and before Update, since the lock field has to reach the
  // disk with the lock itself for other programs to see it. The 15 bytes are 1 + 2 + 12, the whole
  // record.
  const std::string on_disk = ReadFileBytes(PathOf("k.dbf")).substr(static_cast<size_t>(bytes.HeaderLength()), 15);
  EXPECT_EQ(on_disk.substr(0, 3), " ab");
  EXPECT_EQ(ReadU16Le(reinterpret_cast<const uint8_t*>(on_disk.data()) + 3), 6);  // counter + 1
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Byte 5 of the lock field holds the year in the same form as the header date, as years since
  // 1900.
  EXPECT_EQ(static_cast<uint8_t>(on_disk[3 + 5]), local.tm_year);
  file.Update(1, record.data());
}

TEST_F(DbfFileTest, CreateHeaderWritesAnEmptyTableThatOpensAgain) {
  TDbfFieldDefs defs;
  defs.SetVersion(TDbfFormatVersion::fvDBase4);
  // Fills in one definition through the reference that Add returns. The reference is dropped
  // before the next Add, so it does not matter whether the list moves its elements.
  auto add = [&](const char* name, char type, int size, int decimals) {
    TDbfFieldDef& def = defs.Add();
    def.SetFieldName(name);
    def.SetNativeFieldType(type);
    def.SetSize(size);
    def.SetPrecision(decimals);
  };
  add("name", 'C', 20, 0);
  add("amount", 'N', 12, 2);
  add("day", 'D', 8, 0);
  {
    TDbfFile file(PathOf("new.dbf"));
    file.SetMode(TFileAccessMode::amCreateExclusive);
    // The version is set on the file as well as on the definitions. A file being created has no
    // version byte to read it from.
    file.SetVersion(TDbfFormatVersion::fvDBase4);
    file.Open();
    file.CreateHeader(defs, 512);
    file.Close();
  }
  const std::string bytes = ReadFileBytes(PathOf("new.dbf"));
  // An empty table is a base part of 32 bytes, three descriptors of 32, the terminator and the end
  // mark, 130 bytes in all. The header size of 129 leaves out the end mark, and the record size is
  // 1 + 20 + 12 + 8 = 41.
  ASSERT_EQ(bytes.size(), 32u + 3 * 32 + 1 + 1);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x03);
  EXPECT_EQ(ReadU16Le(reinterpret_cast<const uint8_t*>(bytes.data()) + 8), 129);
  EXPECT_EQ(ReadU16Le(reinterpret_cast<const uint8_t*>(bytes.data()) + 10), 41);
  // The name was given in lower case and is stored in upper case, ended by a NUL.
  EXPECT_EQ(bytes.substr(32, 5), std::string("NAME\0", 5));
  EXPECT_EQ(bytes.back(), '\x1A');
  TDbfFile reopened(PathOf("new.dbf"));
  reopened.SetMode(TFileAccessMode::amReadOnly);
  reopened.Open();
  EXPECT_EQ(reopened.FieldDefs().Count(), 3);
  EXPECT_EQ(reopened.RecordCount(), 0);
}

TEST_F(DbfFileTest, CreateHeaderRefusesMoreFieldsThanAHeaderHolds) {
  // Both sides just outside the allowed range of 1 to 4095. The message is the same one that
  // opening a table without fields gives, so the two ways in share one limit.
  for (int count : {0, 4096}) {
    TDbfFieldDefs defs;
    for (int i = 0; i < count; ++i) {
      TDbfFieldDef& def = defs.Add();
      def.SetFieldName("F" + std::to_string(i));
      def.SetNativeFieldType('C');
      def.SetSize(1);
    }
    TDbfFile file(PathOf("many.dbf"));
    file.SetMode(TFileAccessMode::amCreateExclusive);
    file.Open();
    try {
      file.CreateHeader(defs, 512);
      ADD_FAILURE() << count;
    } catch (const EDbfError& error) {
      EXPECT_EQ(std::string(error.what()),
                "Invalid field count: " + std::to_string(count) + " (must be between 1 and 4095).");
    }
  }
}

TEST_F(DbfFileTest, CreateHeaderRefusesTypesOutsideDBase7) {
  TDbfFieldDefs defs;
  TDbfFieldDef& def = defs.Add();
  def.SetFieldName("stamp");
  // The binary time stamp is a dBase 7 type, while the file is set to dBase IV. The type is
  // refused at creation, so no table is made that could not be opened afterwards. The message
  // shows the name in upper case, as the definition has already changed it.
  def.SetNativeFieldType('@');
  TDbfFile file(PathOf("bad.dbf"));
  file.SetMode(TFileAccessMode::amCreateExclusive);
  file.SetVersion(TDbfFormatVersion::fvDBase4);
  file.Open();
  try {
    file.CreateHeader(defs, 512);
    ADD_FAILURE();
  } catch (const EDbfError& error) {
    EXPECT_STREQ(error.what(), "Invalid field type '@' for field 'STAMP'.");
  }
}

}  // namespace
