// Import of opened data sets (DBF tables above all) into engine tables, and
// the record copy with its log, progress, abort and auto-increment counters.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "dbf/table/dbf_table.h"
#include "platform/data/memory_dataset.h"
#include "platform/io/file_access.h"
#include "platform/io/temp_files.h"
#include "platform/text/codepage.h"
#include "platform/text/native_date_time.h"
#include "sqlengine/sql/dataset/table.h"
#include "tests/sqlengine/sql/dataset/support/dataset_fixture.h"
#include "tests/support/dbf_bytes.h"

namespace {

// What the dbf-dump tool prints for a data set, written again here over
// any data set so that an imported table can be compared with the tool's
// output for the DBF it came from.
std::string EscapedText(const std::string& text) {
  // The backslash is escaped along with the control characters, so a text can't be mistaken for an
  // escape: a field holding the two characters \N comes out as \\N, while a null field is written
  // by DumpDataSet as a bare \N.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

// Gives one field's value as unescaped UTF-8 text, chosen by the field's type. The caller must
// test for null first, since nothing here tells a null from a zero or an empty text. Integer types
// of all widths go through the 64-bit accessor, and types not named in the switch, memos among
// them, are read as strings.
std::string ValueText(TField& field) {
  switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
      return std::to_string(field.AsLargeInt());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
      // Fixed notation avoids exponents but can grow long: the largest double needs 309 digits and
      // a sign, and 5e-324 needs 326 characters, so 400 is enough. Without a precision argument
      // to_chars writes the shortest digits that read back to the same value, so 12.50 becomes
      // 12.5 and 1000 has no decimal point.
      char text[400];
      const auto result = std::to_chars(text, text + sizeof text, field.AsFloat(), std::chars_format::fixed);
      return std::string(text, result.ptr);
    }
    case TFieldType::ftBoolean:
      return field.AsBoolean() ? "T" : "F";
    case TFieldType::ftDate:
      return FormatDateTime("yyyy\"-\"mm\"-\"dd", field.AsDateTime());
    case TFieldType::ftDateTime:
      // The quoted separators are copied literally, so regional date and time separators don't
      // alter the text. Minutes are "nn" because "mm" stands for the month.
      return FormatDateTime("yyyy\"-\"mm\"-\"dd hh\":\"nn\":\"ss", field.AsDateTime());
    default:
      return AnsiToUtf8(field.AsString());
  }
}

// Writes a header line of field names, then one line per record, with tabs between the cells and a
// newline after the last line too. It walks the data set's own cursor from the first record and
// leaves it at the end, so a test that cares about the position must check it before dumping.
std::string DumpDataSet(TDataSet& data_set) {
  std::string out;
  for (int i = 0; i < data_set.Fields().Count(); ++i) {
    if (i > 0) out += '\t';
    out += EscapedText(AnsiToUtf8(data_set.Fields()[i].FieldName()));
  }
  out += '\n';
  for (data_set.First(); !data_set.Eof(); data_set.Next()) {
    for (int i = 0; i < data_set.Fields().Count(); ++i) {
      TField& field = data_set.Fields()[i];
      if (i > 0) out += '\t';
      // A null gets its own mark because an empty cell already stands for an empty string.
      out += field.IsNull() ? "\\N" : EscapedText(ValueText(field));
    }
    out += '\n';
  }
  return out;
}

// A source that reports no records while it yields some.
class TUncountedDataSet : public TMemoryDataSet {
 protected:
  // Only the count is overridden; First, Next and Eof still walk the records appended, so a copy
  // has to rely on Eof and not on this number.
  int GetRecordCount() override { return 0; }
};

// Each test writes its DBF as T.DBF into a folder of its own, opens it read only as the source,
// and imports it into an engine table. ToolDump reads the same file from disk, which gives an
// expected text that doesn't pass through the import.
class TesselTableImportTest : public TDataSetTest {
 protected:
  std::string PathOf(const std::string& name) const { return folder_.Path() + name; }

  // Writes the bytes to disk and opens them, with every option set before Open. With
  // `use_float_fields` false, numeric fields without decimals arrive as integer fields; with true
  // they are floats. The table is held in `dbf_`, so a second call in the same test destroys the
  // table that the first one returned.
  TDbfTable& OpenDbf(const DbfBytes& bytes, bool use_float_fields = true) {
    bytes.WriteTo(PathOf("T.DBF"));
    dbf_ = std::make_unique<TDbfTable>();
    dbf_->SetReadOnly(true);
    dbf_->SetUseFloatFields(use_float_fields);
    dbf_->SetFilePath(folder_.Path());
    dbf_->SetTableName("T.DBF");
    dbf_->Open();
    return *dbf_;
  }

  // Runs the tool through the shell and collects its standard output; error output is dropped. If
  // the tool can't be run the result is an empty string, which shows up as a mismatch, because
  // DumpDataSet gives at least a header line.
  std::string ToolDump() {
    const std::string tool = std::string(MIROL_TOOLS_DIR) + "/dbf-dump";
    EXPECT_TRUE(FileExists(tool)) << "build the dbf-dump tool first: " << tool;
    // The single quotes keep a path with spaces together as one shell argument.
    const std::string command = "'" + tool + "' '" + PathOf("T.DBF") + "' 2>/dev/null";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    // fread may return fewer bytes than asked for, so exactly `got` bytes are appended and the
    // buffer needs no terminating zero.
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
    return out;
  }

  // Imports `source` into a new table "dbf" and opens it.
  TTesselTable& Imported(TDataSet& source, std::string* log = nullptr) {
    // The import leaves the new table closed, hence the Open afterwards. The log is printed if the
    // import fails, whether it is the caller's or the local one.
    TTesselTable& table = NewTable("dbf");
    std::string own_log;
    EXPECT_TRUE(table.ImportTableWithLog(source, log != nullptr ? *log : own_log))
        << (log != nullptr ? *log : own_log);
    table.Open();
    return table;
  }

  // Members are destroyed in reverse order, so the DBF table goes before the folder object that
  // holds its file. Keep `dbf_` declared after `folder_`.
  TTempFolder folder_{PrivateTempFolder()};
  std::unique_ptr<TDbfTable> dbf_;
};

// The records cover the cases where reader and tool could differ: numbers padded with blanks,
// negative numbers, a leap day, a tab inside a text, blank cells in all fields but NAME, a record
// marked as deleted, and memo numbers padded with blanks or with zeros.
DbfBytes ExportFixture() {
  DbfBytes bytes(0x83);
  bytes.Field("NAME", 'C', 12)
      .Field("AMOUNT", 'N', 12, 2)
      .Field("COUNT", 'N', 9, 0)
      .Field("SMALL", 'N', 4, 0)
      .Field("DAY", 'D', 8)
      .Field("OK", 'L', 1)
      .Field("NOTE", 'M', 10)
      .Record({"first", "      12.50", " 123456789", "  -7", "20240229", "T", "         1"})
      .Record({"tab\there", "", "", "", "", " ", ""})
      .Record({"gone", "1", "1", "1", "20240101", "F", ""}, true)
      .Record({"last", "    -0.05", "-12345678", "9999", "19991231", "F", "0000000002"});
  return bytes;
}

}  // namespace

TEST_F(TesselTableImportTest, ImportedDbfGivesTheRowsDbfDumpPrints) {
  // The memo file shares the DBF's base name and must be on disk before OpenDbf opens the table.
  // The first memo holds a line break, which the dump has to escape; the second is longer than 512
  // bytes.
  DbtBytes(512, 3).Text3(1, "first\nline").Text3(2, std::string(700, 'x')).WriteTo(PathOf("T.DBT"));
  DbfBytes bytes = ExportFixture();
  TDbfTable& dbf = OpenDbf(bytes, false);
  TTesselTable& table = Imported(dbf);
  EXPECT_EQ(DumpDataSet(table), ToolDump());
  EXPECT_EQ(table.RecordCount(), 3);  // the deleted record stays out
  // N(9,0) becomes a 32-bit integer column, N(4,0) a 16-bit one.
  EXPECT_EQ(table.FieldByName("COUNT").DataType(), TFieldType::ftInteger);
  EXPECT_EQ(table.AdvFieldDefs().FindByName("COUNT")->FieldType, TTesselFieldType::aftInteger);
  EXPECT_EQ(table.FieldByName("SMALL").DataType(), TFieldType::ftSmallint);
  EXPECT_EQ(table.FieldByName("NOTE").DataType(), TFieldType::ftMemo);
  EXPECT_EQ(table.FieldByName("AMOUNT").DataType(), TFieldType::ftFloat);
  // The source stays where it was and unchanged.
  EXPECT_TRUE(dbf.Active());
}

TEST_F(TesselTableImportTest, FloatFieldsAndCodePageTranslatedTextArriveAsTheReaderGivesThem) {
  // "Сума" in code page 866, in a dBase IV table naming driver 0x26.
  DbfBytes bytes;
  bytes.LanguageId(0x26).Field("NAME", 'C', 6).Field("SUM", 'N', 10, 0)
      .Record({"\x91\xE3\xAC\xA0", "      1000"})
      .Record({"abc", "        -1"});
  TDbfTable& dbf = OpenDbf(bytes);
  TTesselTable& table = Imported(dbf);
  EXPECT_EQ(DumpDataSet(table), ToolDump());
  // The literal checks the result apart from the tool, so the two can't be wrong in the same way
  // unnoticed. Each of the four Cyrillic letters takes two bytes in UTF-8, and the blanks around
  // the numbers are gone.
  EXPECT_EQ(DumpDataSet(table), "NAME\tSUM\n\xD0\xA1\xD1\x83\xD0\xBC\xD0\xB0\t1000\nabc\t-1\n");
  // N(10,0) has no decimals, yet it is a float here because OpenDbf was called with float fields
  // left on.
  EXPECT_EQ(table.FieldByName("SUM").DataType(), TFieldType::ftFloat);
}

TEST_F(TesselTableImportTest, ImportReplacesAnExistingTableAndAnEmptySourceReportsOnlyStartAndEnd) {
  TTesselTable& old = NewParTable("dbf");
  old.Open();
  // The old table has three columns and a row, so a leftover of either its structure or its
  // contents would show in the checks at the end.
  old.AppendRecord({TVariant("1"), TVariant("x"), TVariant(1.0)});
  old.Close();
  DbfBytes bytes;
  bytes.Field("CODE", 'C', 4);
  TDbfTable& dbf = OpenDbf(bytes);
  TTesselTable& table = NewTable("dbf");
  std::vector<double> reports;
  table.OnProgress = [&](TTesselTable&, double progress, TTesselTableOperation operation, bool&) {
    EXPECT_EQ(operation, TTesselTableOperation::tbopImport);
    reports.push_back(progress);
  };
  EXPECT_TRUE(table.ImportTable(dbf));
  // With no records to copy there is no percentage in between, only the report before the copy and
  // the one after it.
  EXPECT_EQ(reports, (std::vector<double>{0, 100}));
  EXPECT_FALSE(table.Active());
  table.Open();
  EXPECT_EQ(table.RecordCount(), 0);
  ASSERT_EQ(table.Fields().Count(), 1);
  EXPECT_EQ(table.Fields()[0].FieldName(), "CODE");
}

TEST_F(TesselTableImportTest, ValueTheEngineRefusesIsLoggedAndTheOtherRecordsArrive) {
  TTesselTable& source = NewTable("Src");
  source.FieldDefs().Add("Id", TFieldType::ftInteger);
  source.FieldDefs().Add("Name", TFieldType::ftString, 8);
  source.Open();
  source.AppendRecord({TVariant(1), TVariant("a")});
  // Only Id is given, so Name stays null in this row.
  source.AppendRecord({TVariant(2)});
  source.AppendRecord({TVariant(3), TVariant("c")});
  // The new table takes the source's engine definitions, here with a NOT
  // NULL the second row breaks.
  source.AdvFieldDefs().FindByName("Name")->Required = true;
  TTesselTable& table = NewTable("dbf");
  // ImportTableWithLog adds to the text it is given, so this line must survive at the front.
  // CopyDataSetRecords, tested below, starts the log afresh instead.
  std::string log = "kept\r\n";
  EXPECT_FALSE(table.ImportTableWithLog(source, log));
  const std::string start =
      "kept\r\nError importing table. Cannot copy data due to error: "
      "Error copying table. Record #2 was not imported due to error: ";
  // rfind from position 0 tests for a prefix. The engine's own message follows it and is not
  // compared.
  EXPECT_EQ(log.rfind(start, 0), 0u) << log;
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
  table.Open();
  EXPECT_EQ(table.RecordCount(), 2);
  table.Last();
  // Record 3 being last shows that the copy went on after the refused record 2.
  EXPECT_EQ(table.FieldByName("Id").AsInteger(), 3);
}

TEST_F(TesselTableImportTest, RefusedRecordIsLoggedAndTheFollowingOnesAreCopied) {
  TMemoryDataSet source;
  source.FieldDefs().Add("Id", TFieldType::ftInteger);
  source.Open();
  // The second 2 breaks the primary key. It is the third record of the source, hence "Record #3"
  // in the log, and 1, 2 and 3 are left in the destination.
  for (int id : {1, 2, 2, 3}) source.AppendRecord({TVariant(id)});
  TTesselTable& dest = NewTable("Keys");
  dest.FieldDefs().Add("Id", TFieldType::ftInteger);
  dest.IndexDefs().Add("PK", "Id", TIndexOptions{TIndexOption::ixPrimary});
  dest.CreateTable();
  dest.Open();
  std::string log = "not cleared?";
  CopyDataSetRecords(source, dest, false, TTesselTableOperation::tbopCopy, log);
  EXPECT_EQ(log.rfind("Error copying table. Record #3 was not imported due to error: ", 0), 0u) << log;
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  EXPECT_EQ(dest.RecordCount(), 3);
}

TEST_F(TesselTableImportTest, AbortAtTheFirstReportCopiesNothing) {
  TMemoryDataSet source;
  source.FieldDefs().Add("Id", TFieldType::ftInteger);
  source.Open();
  for (int id = 1; id <= 10; ++id) source.AppendRecord({TVariant(id)});
  TTesselTable& table = NewTable("dbf");
  std::vector<double> reports;
  table.OnProgress = [&](TTesselTable&, double progress, TTesselTableOperation, bool& abort) {
    reports.push_back(progress);
    abort = true;
  };
  std::string log;
  EXPECT_FALSE(table.ImportTableWithLog(source, log));
  EXPECT_EQ(log, "Error importing table. Cannot copy data due to error: Operation aborted\r\n");
  // The abort comes with the report of 0, before any record is read, and no closing 100 follows.
  // An abort during the copy, as in the next test, does report 100.
  EXPECT_EQ(reports, (std::vector<double>{0}));
  table.OnProgress = nullptr;
  table.Open();
  EXPECT_EQ(table.RecordCount(), 0);
}

TEST_F(TesselTableImportTest, AbortLaterKeepsTheCopiedRecordsAndStillReportsTheEnd) {
  TMemoryDataSet source;
  source.FieldDefs().Add("Id", TFieldType::ftInteger);
  source.Open();
  for (int id = 1; id <= 200; ++id) source.AppendRecord({TVariant(id)});
  // The cursor is put on the last record so that its return there can be told from staying on the
  // first.
  source.Last();
  TTesselTable& table = NewTable("dbf");
  std::vector<double> reports;
  table.OnProgress = [&](TTesselTable&, double progress, TTesselTableOperation, bool& abort) {
    reports.push_back(progress);
    // The handler sets the flag anew at each call, so it is false again at the final report of
    // 100. The import must remember the earlier abort to return false.
    abort = progress >= 10 && progress < 100;
  };
  std::string log;
  EXPECT_FALSE(table.ImportTableWithLog(source, log));
  EXPECT_EQ(log, "Error importing table. Cannot copy data due to error: \r\nOperation aborted\r\n");
  // Every whole percent once: the percentage counts the record about to be
  // read, so 1 .. 10 come after records 1, 3, ... 19.
  ASSERT_EQ(reports.size(), 12u);
  EXPECT_EQ(reports.front(), 0);
  EXPECT_EQ(reports[1], 1);
  EXPECT_EQ(reports.back(), 100);
  table.OnProgress = nullptr;
  table.Open();
  // Each record is half a percent. After record 19 the next one is the 20th, 20 of 200 is 10
  // percent, and the handler aborts there, so 19 records have been stored.
  EXPECT_EQ(table.RecordCount(), 19);
  // The source is back on the record it stood on.
  EXPECT_EQ(source.FieldByName("Id").AsInteger(), 200);
}

// Regression: a source that reports no records while it yields some made
// the percentage a division by zero.
TEST_F(TesselTableImportTest, UncountedSourceIsCopiedWithoutIntermediateReports) {
  TUncountedDataSet source;
  source.FieldDefs().Add("Id", TFieldType::ftInteger);
  source.Open();
  for (int id = 1; id <= 3; ++id) source.AppendRecord({TVariant(id)});
  TTesselTable& table = NewTable("dbf");
  std::vector<double> reports;
  table.OnProgress = [&](TTesselTable&, double progress, TTesselTableOperation, bool&) {
    reports.push_back(progress);
  };
  EXPECT_TRUE(table.ImportTable(source));
  EXPECT_EQ(reports, (std::vector<double>{0, 100}));
  table.OnProgress = nullptr;
  table.Open();
  EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(TesselTableImportTest, AutoIncrementCountersContinueAfterTheCopiedValues) {
  for (const std::int64_t increment : {std::int64_t{1}, std::int64_t{-1}}) {
    TTesselTable& source = NewTable("Src");
    TTesselAdvFieldDef& id = source.AdvFieldDefs().Add();
    id.Name = "Id";
    id.FieldType = TTesselFieldType::aftAutoIncInteger;
    id.AutoincIncrement = increment;
    TTesselAdvFieldDef& name = source.AdvFieldDefs().Add();
    name.Name = "Name";
    name.FieldType = TTesselFieldType::aftVarchar;
    name.Size = 10;
    source.CreateTable();
    source.Open();
    // The values are out of order on purpose. A counter that followed the last value copied would
    // go on with 8 or 6; taking the extreme gives 9 + 1 = 10 when counting up and 5 - 1 = 4 when
    // counting down.
    for (int value : {5, 9, 7}) source.AppendRecord({TVariant(value), TVariant("n")});
    TTesselTable& table = NewTable("Copy");
    EXPECT_TRUE(table.ImportTable(source));
    table.Open();
    EXPECT_EQ(table.RecordCount(), 3);
    // The next row continues after the highest (lowest) value copied.
    table.AppendRecord({TVariant(), TVariant("new")});
    EXPECT_EQ(table.FieldByName("Id").AsInteger(), increment > 0 ? 10 : 4) << increment;
    // Both tables are closed first because an open table refuses to be deleted. They are deleted
    // because the second round uses the same names.
    table.Close();
    source.Close();
    source.DeleteTable();
    table.DeleteTable();
  }
}
