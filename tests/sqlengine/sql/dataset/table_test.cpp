// The table component as the application uses it: tables opened by their
// field definitions, rows appended and read back, navigation, bookmarks and
// record numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/data/db_error.h"
#include "platform/text/native_date_time.h"
#include "sqlengine/sql/dataset/table.h"
#include "tests/sqlengine/sql/dataset/support/dataset_fixture.h"
#include "tests/sqlengine/sql/support/tessel_error.h"

namespace {

class TesselTableTest : public TDataSetTest {};

// Needs an open table with the Par fields and leaves the new row current.
void AppendPar(TTesselTable& table, const std::string& shif, const std::string& type, double value) {
  table.Append();
  table.FieldByName("Shif").SetAsString(shif);
  table.FieldByName("Type").SetAsString(type);
  table.FieldByName("Val").SetAsFloat(value);
  table.Post();
}

// Reads one field of all rows as text, in the table's current order. The cursor ends up past the
// last row, so callers go back to First before looking at a single row.
std::vector<std::string> Column(TTesselTable& table, const std::string& field) {
  std::vector<std::string> values;
  table.First();
  while (!table.Eof()) {
    values.push_back(table.FieldByName(field).AsString());
    table.Next();
  }
  return values;
}

}  // namespace

TEST_F(TesselTableTest, NewComponentHasGeneratedNameAndDefaultGrowth) {
  TTesselTable table;
  EXPECT_EQ(table.TableName().rfind("Table", 0), 0u);
  EXPECT_GT(table.TableName().size(), 5u);
  EXPECT_EQ(table.MemoryTableAllocBy(), 1000);
  EXPECT_EQ(table.DatabaseName(), "MEMORY");
  // The trailing space is part of the string.
  EXPECT_EQ(TTesselDataSet::CurrentVersion(), "3.50 ");
}

TEST_F(TesselTableTest, ParTableIsCreatedWhenMissingAndKeepsRowsAcrossCloseAndOpen) {
  TTesselTable& par = NewParTable();
  // Building the component only sets up its definitions; the table itself comes into being with
  // Open.
  EXPECT_FALSE(MemoryTableExists("Par"));
  par.Open();
  EXPECT_TRUE(MemoryTableExists("Par"));
  EXPECT_TRUE(par.IsEmpty());
  ASSERT_EQ(par.Fields().Count(), 3);
  EXPECT_EQ(par.FieldByName("Shif").DataType(), TFieldType::ftString);
  EXPECT_EQ(par.FieldByName("Shif").Size(), 20);
  EXPECT_EQ(par.FieldByName("Val").DataType(), TFieldType::ftCurrency);
  AppendPar(par, "101", "A", 12.3456);
  AppendPar(par, "102", "B", 7);
  // Closing releases the component's hold only. The in-memory table and its rows stay in the
  // engine, which is what the second component relies on.
  par.Close();
  EXPECT_TRUE(MemoryTableExists("Par"));

  // Another component with the same definitions opens the rows kept.
  TTesselTable& again = NewParTable();
  again.Open();
  EXPECT_EQ(again.RecordCount(), 2);
  EXPECT_EQ(Column(again, "Shif"), (std::vector<std::string>{"101", "102"}));
  again.First();
  // A currency value keeps four decimals, so 12.3456 comes back unchanged and can be compared for
  // equality.
  EXPECT_EQ(again.FieldByName("Val").AsFloat(), 12.3456);
}

TEST_F(TesselTableTest, TBTableHasSevenColumnsAndSevenByteBookmarks) {
  TTesselTable& tb = NewTBTable();
  tb.Open();
  ASSERT_EQ(tb.Fields().Count(), 7);
  tb.Append();
  tb.FieldByName("smetka").SetAsString("6011");
  tb.FieldByName("ob_d").SetAsFloat(100.25);
  tb.Post();
  const TBookmark bookmark = tb.GetBookmark();
  EXPECT_EQ(bookmark.size(), 7u);
  EXPECT_EQ(tb.FieldByName("smetka").AsString(), "6011");
  // A field that was not set is stored as null, not as zero.
  EXPECT_TRUE(tb.FieldByName("nach_d").IsNull());
  EXPECT_EQ(tb.FieldByName("ob_d").AsFloat(), 100.25);
}

TEST_F(TesselTableTest, AppendedValuesOfEveryKindReadBackExactly) {
  TTesselTable& table = NewTable("Kinds");
  table.FieldDefs().Add("Amount", TFieldType::ftCurrency);
  table.FieldDefs().Add("Day", TFieldType::ftDate);
  table.FieldDefs().Add("Moment", TFieldType::ftTime);
  table.FieldDefs().Add("Stamp", TFieldType::ftDateTime);
  table.FieldDefs().Add("Big", TFieldType::ftLargeint);
  table.FieldDefs().Add("Small", TFieldType::ftSmallint);
  table.FieldDefs().Add("Flag", TFieldType::ftBoolean);
  table.FieldDefs().Add("Wide", TFieldType::ftWideString, 10);
  table.FieldDefs().Add("Text", TFieldType::ftString, 5);
  table.CreateTable();
  table.Open();
  table.Append();
  const TDateTime day = EncodeDate(2024, 2, 29);
  const TDateTime moment = EncodeTime(13, 45, 30, 250);
  table.FieldByName("Amount").SetAsFloat(12.3456);
  table.FieldByName("Day").SetAsDateTime(day);
  table.FieldByName("Moment").SetAsDateTime(moment);
  table.FieldByName("Stamp").SetAsDateTime(day + moment);
  // Too large for 32 bits, so a narrower step on the way in or out would show. The next value,
  // -32768, is the lowest a 16-bit field can hold.
  table.FieldByName("Big").SetAsLargeInt(-9000000000123LL);
  table.FieldByName("Small").SetAsInteger(-32768);
  table.FieldByName("Flag").SetAsBoolean(true);
  table.FieldByName("Wide").SetAsString("abc");
  // Text longer than the field is cut without an error: of these 16 characters the first five,
  // "longe", are kept.
  table.FieldByName("Text").SetAsString("longer than five");
  table.Post();
  // Closing and reopening makes the checks read the stored record and not the buffer it was
  // entered in. The table has one row, which is current after Open.
  table.Close();
  table.Open();

  EXPECT_EQ(table.FieldByName("Amount").AsFloat(), 12.3456);
  int year = 0, month = 0, dd = 0;
  DecodeDate(table.FieldByName("Day").AsDateTime(), year, month, dd);
  // The date's parts are packed into one number: 2024 * 10000 + 2 * 100 + 29 = 20240229.
  EXPECT_EQ(year * 10000 + month * 100 + dd, 20240229);
  // Native time counts milliseconds since midnight. The 30 seconds and 250 milliseconds make
  // 30250, and the whole is 49530250.
  EXPECT_EQ(DateTimeToNativeTime(table.FieldByName("Moment").AsDateTime()), 13 * 3600000 + 45 * 60000 + 30250);
  // Day plus time is a floating-point sum, so both sides are compared in whole milliseconds.
  EXPECT_EQ(DateTimeToMSecs(table.FieldByName("Stamp").AsDateTime()), DateTimeToMSecs(day + moment));
  EXPECT_EQ(table.FieldByName("Big").AsLargeInt(), -9000000000123LL);
  EXPECT_EQ(table.FieldByName("Small").AsInteger(), -32768);
  EXPECT_TRUE(table.FieldByName("Flag").AsBoolean());
  EXPECT_EQ(table.FieldByName("Wide").AsString(), "abc");
  EXPECT_EQ(table.FieldByName("Text").AsString(), "longe");
}

TEST_F(TesselTableTest, SingleColumnReadsBackTheNearestSingle) {
  TTesselTable& table = NewTable("Singles");
  TTesselAdvFieldDef& single = table.AdvFieldDefs().Add();
  single.Name = "S";
  single.FieldType = TTesselFieldType::aftSingle;
  TTesselAdvFieldDef& byte = table.AdvFieldDefs().Add();
  byte.Name = "B";
  byte.FieldType = TTesselFieldType::aftByte;
  table.CreateTable();
  table.Open();
  EXPECT_EQ(table.FieldByName("S").DataType(), TFieldType::ftFloat);
  // The engine's byte column appears as a word field. The value 200 used below would turn negative
  // if the byte were taken as signed.
  EXPECT_EQ(table.FieldByName("B").DataType(), TFieldType::ftWord);
  table.Append();
  table.FieldByName("S").SetAsFloat(0.1);
  table.FieldByName("B").SetAsInteger(200);
  table.Post();
  table.Close();
  table.Open();
  // 0.1 has no exact single form. The stored value is the nearest single, and widening it to
  // double gives about 0.1000000015, not the 0.1 that was set.
  EXPECT_EQ(table.FieldByName("S").AsFloat(), static_cast<double>(0.1f));
  EXPECT_NEAR(table.FieldByName("S").AsFloat(), 0.100000001490116, 1e-15);
  EXPECT_EQ(table.FieldByName("B").AsInteger(), 200);
}

TEST_F(TesselTableTest, NavigationRecordNumbersAndCounts) {
  TTesselTable& par = NewParTable();
  par.Open();
  EXPECT_EQ(par.RecNo(), -1);  // empty
  for (int i = 1; i <= 5; ++i) AppendPar(par, std::to_string(i), "T", i);
  EXPECT_EQ(par.RecordCount(), 5);
  par.First();
  EXPECT_TRUE(par.Bof());
  EXPECT_EQ(par.RecNo(), 1);
  // From record 1, three steps forward lead to record 4.
  par.MoveBy(3);
  EXPECT_EQ(par.RecNo(), 4);
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "4");
  par.Last();
  EXPECT_TRUE(par.Eof());
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "5");
  // At the end Next has nowhere to go: Eof stays set and the last row remains current.
  par.Next();
  EXPECT_TRUE(par.Eof());
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "5");
  par.SetRecNo(2);
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "2");
  par.Insert();
  // The row being inserted is not stored yet and has no record number, so RecNo gives -1 as it
  // does for an empty table. Cancel drops the row.
  EXPECT_EQ(par.RecNo(), -1);
  par.Cancel();
  // Record numbers start at 1, so 0 is refused.
  EXPECT_TESSEL_ERROR(par.SetRecNo(0), 11622, "Invalid value = 0 for SetRecNo");
}

TEST_F(TesselTableTest, BookmarksReturnAndCompareByRecordNumber) {
  TTesselTable& par = NewParTable();
  par.Open();
  for (int i = 1; i <= 4; ++i) AppendPar(par, std::to_string(i), "T", i);
  par.First();
  const TBookmark first = par.GetBookmark();
  par.Next();
  par.Next();
  const TBookmark third = par.GetBookmark();
  par.First();
  par.GotoBookmark(third);
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "3");
  EXPECT_TRUE(par.BookmarkValid(first));

  EXPECT_EQ(par.CompareBookmarks({}, {}), 0);
  // An empty bookmark sorts after a filled one, and two empty ones are equal.
  EXPECT_EQ(par.CompareBookmarks(first, {}), -1);
  EXPECT_EQ(par.CompareBookmarks({}, first), 1);
  // Filled bookmarks compare by record number, here 1 against 3, and the result is -1, 0 or 1.
  EXPECT_EQ(par.CompareBookmarks(first, third), -1);
  EXPECT_EQ(par.CompareBookmarks(third, first), 1);
  EXPECT_EQ(par.CompareBookmarks(third, third), 0);

  // A deleted row counts as record number -1.
  par.GotoBookmark(first);
  // Deleting the current row makes the following one current, so the cursor is then on "2".
  par.Delete();
  EXPECT_FALSE(par.BookmarkValid(first));
  EXPECT_EQ(par.CompareBookmarks(first, third), -1);
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "2");
  EXPECT_EQ(par.RecordCount(), 3);
}

TEST_F(TesselTableTest, EditCancelAndDeleteChangeOnlyWhatTheyShould) {
  TTesselTable& par = NewParTable();
  par.Open();
  for (int i = 1; i <= 3; ++i) AppendPar(par, std::to_string(i), "T", i);
  par.First();
  par.Next();
  par.Edit();
  par.FieldByName("Val").SetAsFloat(99);
  par.Cancel();
  // Row 2 was appended with the value 2, and Cancel brings it back in place of the 99.
  EXPECT_EQ(par.FieldByName("Val").AsFloat(), 2);
  par.Edit();
  par.FieldByName("Val").SetAsFloat(42.5);
  par.Post();
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "2");
  par.Close();
  par.Open();
  // Open puts the cursor on the first row, so one step leads to the edited row 2.
  par.Next();
  EXPECT_EQ(par.FieldByName("Val").AsFloat(), 42.5);
  par.Last();
  par.Delete();
  EXPECT_EQ(Column(par, "Shif"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(TesselTableTest, SettingFieldInBrowseStateIsRefused) {
  TTesselTable& par = NewParTable();
  par.Open();
  AppendPar(par, "1", "T", 1);
  // A field takes a value only after Edit, Insert or Append; in the browse state the row is
  // protected.
  EXPECT_THROW(par.FieldByName("Val").SetAsFloat(5), EDatabaseError);
}

TEST_F(TesselTableTest, ReadOnlyTableRefusesBulkDelete) {
  TTesselTable& par = NewParTable();
  par.Open();
  AppendPar(par, "1", "T", 1);
  par.Close();
  // The mode is changed while the table is closed, in both directions.
  par.SetReadOnly(true);
  par.Open();
  EXPECT_TESSEL_ERROR(par.DeleteAllRecords(), 11305, "Dataset is in read only mode");
  // The refusal comes before any row is removed.
  EXPECT_EQ(par.RecordCount(), 1);
  par.Close();
  par.SetReadOnly(false);
  par.Open();
  par.DeleteAllRecords();
  EXPECT_EQ(par.RecordCount(), 0);
}

TEST_F(TesselTableTest, DateTimeBeyondTheEnginesDayNumberIsRefused) {
  TTesselTable& table = NewTable("Stamps");
  table.FieldDefs().Add("At", TFieldType::ftDateTime);
  table.Open();
  table.Append();
  const double far_msecs = 1e300;
  // SetData hands over the field's raw form, for a date and time a double counting milliseconds,
  // so the huge number reaches the range check without first being converted from a TDateTime.
  EXPECT_TESSEL_ERROR(table.FieldByName("At").SetData(&far_msecs), 20930,
                      "Invalid date and time value for field At");
  // The refused value leaves nothing behind: the field is still null and the row is still being
  // entered until Cancel.
  EXPECT_TRUE(table.FieldByName("At").IsNull());
  table.Cancel();
}
