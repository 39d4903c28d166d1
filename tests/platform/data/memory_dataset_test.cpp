// The in-memory data set as the application's in-memory tables use it: texts
// cut to their field's width, calculated fields, required fields, memo
// values, rows kept over closing and dropped by emptying.
#include "platform/data/memory_dataset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/currency.h"

namespace {

// A row table as a saved report's preview fills it: ROW_ID (required),
// ROW_NAME text 5 (Windows-1251), R_VALUE decimal, SM_VAL_KOL text 4, ROW_OSN_RAZLIKA memo
// and the calculated CALC_R_VALUE.
class MemoryDataSetTest : public ::testing::Test {
 protected:
  // Each stored column is set up twice, once as a definition and once as a field object, and the
  // type and width of the two must agree. CALC_R_VALUE gets only a field object, because it is
  // computed and has no stored column. All of this happens before Open, so the open set works with
  // these fields and not with ones made from the definitions.
  void SetUp() override {
    ds_.FieldDefs().Add("ROW_ID", TFieldType::ftInteger, 0, true);
    ds_.FieldDefs().Add("ROW_NAME", TFieldType::ftString, 5);
    ds_.FieldDefs().Add("R_VALUE", TFieldType::ftBCD, 2);
    ds_.FieldDefs().Add("SM_VAL_KOL", TFieldType::ftString, 4);
    ds_.FieldDefs().Add("ROW_OSN_RAZLIKA", TFieldType::ftMemo);
    ds_.CreateField("ROW_ID", TFieldType::ftInteger).SetRequired(true);
    ds_.CreateField("ROW_NAME", TFieldType::ftString, 5);
    ds_.CreateField("R_VALUE", TFieldType::ftBCD, 2);
    ds_.CreateField("SM_VAL_KOL", TFieldType::ftString, 4);
    ds_.CreateField("ROW_OSN_RAZLIKA", TFieldType::ftMemo);
    ds_.CreateField("CALC_R_VALUE", TFieldType::ftFloat, 0, TFieldKind::fkCalculated);
    // The sign depends on SM_VAL_KOL: an amount of 12.5 gives 12.5 when the text is exactly
    // "OBDT", and -12.5 for any other text.
    ds_.OnCalcFields = [](TDataSet& dataset) {
      const double value = dataset.FieldByName("R_VALUE").AsFloat();
      const bool debit = dataset.FieldByName("SM_VAL_KOL").AsString() == "OBDT";
      dataset.FieldByName("CALC_R_VALUE").SetAsFloat(debit ? value : -value);
    };
    ds_.Open();
  }

  // The walk moves the cursor and leaves it at the end of the data, so a caller that reads a field
  // afterwards has to position the set again first.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (ds_.First(); !ds_.Eof(); ds_.Next()) names.push_back(ds_.FieldByName("ROW_NAME").AsString());
    return names;
  }

  TMemoryDataSet ds_;
};

TEST_F(MemoryDataSetTest, TextsAreCutToTheirFieldsWidthAndCalculatedFieldsFollowTheRecord) {
  // The values are matched to the fields by position. The name is six single-byte characters for a
  // field of width 5, so the last one is dropped. The raw amount counts ten-thousandths: 125000 /
  // 10000 = 12.5.
  ds_.AppendRecord({1, "\xCF\xF0\xE8\xF5\xEE\xE4", TCurrency::FromRaw(125000), "OBDT"});
  ds_.AppendRecord({2, "abcdefgh", TCurrency::FromRaw(125000), "OBKT"});
  ds_.First();
  EXPECT_EQ(ds_.FieldByName("ROW_NAME").AsString(), "\xCF\xF0\xE8\xF5\xEE");  // "Прихо"
  EXPECT_DOUBLE_EQ(ds_.FieldByName("CALC_R_VALUE").AsFloat(), 12.5);
  ds_.Next();
  EXPECT_EQ(ds_.FieldByName("ROW_NAME").AsString(), "abcde");
  EXPECT_DOUBLE_EQ(ds_.FieldByName("CALC_R_VALUE").AsFloat(), -12.5);
  // The appended records stop before the memo column, and a field that was given no value stays
  // null.
  EXPECT_TRUE(ds_.FieldByName("ROW_OSN_RAZLIKA").IsNull());
  EXPECT_EQ(ds_.RecordCount(), 2);
  EXPECT_EQ(ds_.RecNo(), 2);
}

// The refused Post must leave the set in insert state, since the test then fills ROW_ID and posts
// the same record again. A row count of 1 at the end shows that the failed attempt stored nothing.
TEST_F(MemoryDataSetTest, ARequiredFieldLeftNullIsRefusedAndTheInsertStays) {
  EXPECT_TRUE(ds_.FieldByName("ROW_ID").Required());
  ds_.Append();
  ds_.FieldByName("ROW_NAME").SetAsString("x");
  try {
    ds_.Post();
    // ADD_FAILURE records the failure without leaving the test, so the state checks below still
    // run.
    ADD_FAILURE() << "a null required field was posted";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Field 'ROW_ID' must have a value");
  }
  EXPECT_EQ(ds_.State(), TDataSetState::dsInsert);
  ds_.FieldByName("ROW_ID").SetAsInteger(7);
  ds_.Post();
  EXPECT_EQ(ds_.RowCount(), 1);
}

TEST(MemoryDataSetDefaultFieldsTest, FieldsMadeFromRequiredDefinitionsAreRequired) {
  TMemoryDataSet ds;
  ds.FieldDefs().Add("SHIF", TFieldType::ftString, 20, true);
  ds.FieldDefs().Add("NAME", TFieldType::ftString, 100);
  // No field objects were created here, so Open makes them from the definitions and has to carry
  // the required flag over.
  ds.Open();
  EXPECT_TRUE(ds.FieldByName("SHIF").Required());
  EXPECT_FALSE(ds.FieldByName("NAME").Required());
  ds.Append();
  EXPECT_THROW(ds.Post(), EDatabaseError);
  // This relies on the insert still being open after the refused Post. The 25 characters are cut
  // to the defined width of 20.
  ds.FieldByName("SHIF").SetAsString(std::string(25, 's'));
  ds.Post();
  EXPECT_EQ(ds.FieldByName("SHIF").AsString(), std::string(20, 's'));
}

TEST_F(MemoryDataSetTest, RowsAndMemoValuesStayOverClosingUntilTheTableIsEmptied) {
  ds_.AppendRecord({1, "a"});
  ds_.Append();
  ds_.FieldByName("ROW_ID").SetAsInteger(2);
  ds_.FieldByName("ROW_NAME").SetAsString("b");
  // A memo has no width, so all 3000 characters must come back, unlike the text fields, which are
  // cut.
  ds_.FieldByName("ROW_OSN_RAZLIKA").SetAsString(std::string(3000, 'n'));
  ds_.Post();
  ds_.Close();
  // RowCount is read while the set is closed, so it has to count the stored rows without needing
  // an open cursor.
  EXPECT_EQ(ds_.RowCount(), 2);
  ds_.Open();
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
  ds_.Last();
  EXPECT_EQ(ds_.FieldByName("ROW_OSN_RAZLIKA").AsString(), std::string(3000, 'n'));

  // A pending edit is stored first, as before any move; then nothing is left.
  ds_.Edit();
  ds_.FieldByName("ROW_NAME").SetAsString("c");
  // EmptyTable is called in the middle of an edit and must end in browse state with the set still
  // open, which the AppendRecord below depends on.
  ds_.EmptyTable();
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(ds_.IsEmpty());
  EXPECT_TRUE(ds_.Eof());
  EXPECT_EQ(ds_.RecordCount(), 0);
  EXPECT_EQ(ds_.RowCount(), 0);
  ds_.AppendRecord({3, "d"});
  EXPECT_EQ(Names(), std::vector<std::string>{"d"});
  ds_.Close();
  // Emptying must work on a closed set too; the row "d" is still stored at this point.
  ds_.EmptyTable();
  EXPECT_EQ(ds_.RowCount(), 0);
}

TEST_F(MemoryDataSetTest, AReadOnlyTableRefusesChanges) {
  ds_.AppendRecord({1, "a"});
  // The switch comes after the first row is added, because Append is refused from here on.
  ds_.SetReadOnly(true);
  EXPECT_FALSE(ds_.CanModify());
  EXPECT_THROW(ds_.Edit(), EDatabaseError);
  EXPECT_THROW(ds_.Append(), EDatabaseError);
  EXPECT_EQ(ds_.RowCount(), 1);
}

}  // namespace
