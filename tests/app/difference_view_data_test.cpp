// The difference areas' lists and texts read from a data set: the accounts
// a difference can go to, in the order of the data set and in UTF-8, with
// the data set left on the line it stood on; and the note's text.
#include "app/reconcile/difference_view_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/currency.h"
#include "platform/data/memory_dataset.h"
#include "platform/data/variant.h"

namespace {

// The lines of ibqTBalance_r as the trial-balance query gives them: key,
// code and name in Windows-1251, and the six amounts.
class DistributionAccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    accounts_.FieldDefs().Add("SM_ID", TFieldType::ftInteger);
    accounts_.FieldDefs().Add("SM_SMETKA", TFieldType::ftString, 10);
    accounts_.FieldDefs().Add("SM_SMETKA_NAME", TFieldType::ftString, 40);
    for (const TStoredEnumValue<TBAlanceCols>& column : StoredEnumValues<TBAlanceCols>()) {
      accounts_.FieldDefs().Add(std::string(column.name), TFieldType::ftInteger);
    }
  }

  TMemoryDataSet accounts_;
};

TEST_F(DistributionAccountsTest, AClosedDataSetGivesNoAccount) {
  EXPECT_TRUE(DistributionAccounts(accounts_).empty());
  EXPECT_FALSE(accounts_.Active());
}

TEST_F(DistributionAccountsTest, EveryLineInUtf8AndTheCurrentLineStays) {
  accounts_.Open();
  // "Доставчици" and "Клиенти" in Windows-1251.
  accounts_.AppendRecord({7, "4011", "\xC4\xEE\xF1\xF2\xE0\xE2\xF7\xE8\xF6\xE8", 1, 2, 3, 4, 5, 6});
  accounts_.AppendRecord({9, "4111", "\xCA\xEB\xE8\xE5\xED\xF2\xE8", TVariant::Null(), 0, 0, 0, 0, 70});
  accounts_.First();
  ASSERT_EQ(accounts_.FieldByName("SM_ID").AsInteger(), 7);

  const std::vector<TDistributionAccount> list = DistributionAccounts(accounts_);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].key, "7");
  EXPECT_EQ(list[0].code, "4011");
  EXPECT_EQ(list[0].name, "Доставчици");
  EXPECT_EQ(list[0].amounts, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(list[1].key, "9");
  EXPECT_EQ(list[1].name, "Клиенти");
  // A null amount shows as nothing.
  EXPECT_EQ(list[1].amounts, (std::vector<std::string>{"", "0", "0", "0", "0", "70"}));
  // The drop-down's own line did not move.
  EXPECT_EQ(accounts_.FieldByName("SM_ID").AsInteger(), 7);
  EXPECT_FALSE(accounts_.ControlsDisabled());
}

TEST(NoteTextTest, TheNoteInUtf8OrNothing) {
  TMemoryDataSet note;
  note.FieldDefs().Add("ROW_OSN_RAZLIKA", TFieldType::ftMemo);
  EXPECT_EQ(NoteText(note), "");  // closed
  note.Open();
  EXPECT_EQ(NoteText(note), "");  // no note for the row
  note.AppendRecord({"\xCF\xF0\xE8\xF7\xE8\xED\xE0"});  // "Причина"
  EXPECT_EQ(NoteText(note), "Причина");
}

}  // namespace
