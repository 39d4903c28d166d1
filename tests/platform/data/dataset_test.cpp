// The data-set framework through the in-memory test data set: states,
// navigation and the end-of-data rules, bookmarks, editing with its events,
// silent aborts, required fields and error handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "tests/platform/support/memory_dataset.h"

namespace {

// A data set with an integer ID and a NAME of 10 characters, rows 1..count
// named "n1".."n<count>".
class DataSetTest : public ::testing::Test {
 protected:
  // No fields are created by hand: Open makes them from the definitions. Call it once per test,
  // before anything that needs records. Build(0) gives an open data set without rows.
  void Build(int count) {
    ds_.FieldDefs().Add("ID", TFieldType::ftInteger);
    ds_.FieldDefs().Add("NAME", TFieldType::ftString, 10);
    ds_.Open();
    for (int i = 1; i <= count; ++i) {
      ds_.Append();
      ds_.FieldByName("ID").SetAsInteger(i);
      ds_.FieldByName("NAME").SetAsString("n" + std::to_string(i));
      ds_.Post();
    }
    ds_.First();
  }

  int CurrentId() { return ds_.FieldByName("ID").AsInteger(); }

  // Moves the cursor: afterwards the last record is current and Eof is set.
  std::vector<int> AllIds() {
    std::vector<int> ids;
    for (ds_.First(); !ds_.Eof(); ds_.Next()) ids.push_back(CurrentId());
    return ids;
  }

  TTestMemoryDataSet ds_;
};

TEST_F(DataSetTest, ClosedDataSetRefusesNavigationWithTheClassLibraryText) {
  // A definition exists but Open is never called, so the errors below come from the closed state
  // and not from missing columns.
  ds_.FieldDefs().Add("ID", TFieldType::ftInteger);
  EXPECT_FALSE(ds_.Active());
  EXPECT_EQ(ds_.State(), TDataSetState::dsInactive);
  try {
    ds_.Next();
    FAIL() << "Next on a closed data set must raise";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Cannot perform this operation on a closed dataset");
  }
  EXPECT_THROW(ds_.Edit(), EDatabaseError);
  EXPECT_THROW(ds_.First(), EDatabaseError);
}

TEST_F(DataSetTest, ErrorsRaisedForANamedDataSetCarryItsName) {
  // The name is put before the message with a colon and a blank. An unnamed data set raises the
  // bare text, as the previous test expects.
  ds_.SetName("ibdsRows");
  try {
    ds_.Last();
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "ibdsRows: Cannot perform this operation on a closed dataset");
  }
}

TEST_F(DataSetTest, EmptyDataSetHasBofAndEofAtOnce) {
  Build(0);
  EXPECT_TRUE(ds_.Bof());
  EXPECT_TRUE(ds_.Eof());
  EXPECT_TRUE(ds_.IsEmpty());
  EXPECT_EQ(ds_.RecordCount(), 0);
  EXPECT_EQ(ds_.MoveBy(1), 0);
  ds_.Last();
  EXPECT_TRUE(ds_.Bof() && ds_.Eof());
  // With no record to read from, fields give null and empty text and raise no error.
  EXPECT_TRUE(ds_.FieldByName("ID").IsNull());
  EXPECT_EQ(ds_.FieldByName("NAME").AsString(), "");
}

TEST_F(DataSetTest, FailedNextKeepsTheLastRecordAndSetsEof) {
  Build(3);
  EXPECT_TRUE(ds_.Bof());
  EXPECT_FALSE(ds_.Eof());
  // Eof reports a failed move, not arrival at the last record. From 1, two calls reach record 3
  // with Eof still false, and the third call fails and sets it. Loops of the form "until Eof"
  // depend on this, or they would skip the last record.
  ds_.Next();
  EXPECT_FALSE(ds_.Bof());
  ds_.Next();
  EXPECT_EQ(CurrentId(), 3);
  EXPECT_FALSE(ds_.Eof());
  ds_.Next();
  EXPECT_TRUE(ds_.Eof());
  EXPECT_EQ(CurrentId(), 3);
  ds_.Next();
  EXPECT_TRUE(ds_.Eof());
  EXPECT_EQ(CurrentId(), 3);
  // Prior clears Eof and moves from the last record to 2. The failed Next calls left no extra
  // position to step back over.
  ds_.Prior();
  EXPECT_FALSE(ds_.Eof());
  EXPECT_EQ(CurrentId(), 2);
}

TEST_F(DataSetTest, PriorAtTheStartKeepsTheFirstRecordAndSetsBof) {
  Build(3);
  ds_.Next();
  // Bof follows the same rule in reverse: arriving at record 1 leaves it false, and the next
  // Prior, which cannot move, sets it.
  ds_.Prior();
  EXPECT_EQ(CurrentId(), 1);
  EXPECT_FALSE(ds_.Bof());
  ds_.Prior();
  EXPECT_TRUE(ds_.Bof());
  EXPECT_EQ(CurrentId(), 1);
}

TEST_F(DataSetTest, LastSetsEofAndWalkingBackwardsReachesBof) {
  Build(3);
  ds_.Last();
  EXPECT_TRUE(ds_.Eof());
  EXPECT_FALSE(ds_.Bof());
  EXPECT_EQ(CurrentId(), 3);
  std::vector<int> ids;
  // Record 1 is collected because Bof is still false on arrival there. The Prior after it fails,
  // sets Bof and ends the loop.
  for (; !ds_.Bof(); ds_.Prior()) ids.push_back(CurrentId());
  EXPECT_EQ(ids, (std::vector<int>{3, 2, 1}));
}

TEST_F(DataSetTest, MoveByReturnsTheDistanceActuallyMoved) {
  Build(5);
  struct Case {
    int start;     // record to start from (by Next from First)
    int distance;
    int moved;
    int end_id;
    bool eof;
    bool bof;
  };
  // Moving 4 from record 1 lands exactly on record 5 with Eof false. Asking for 10 also moves 4,
  // but the failed fifth step sets Eof. Negative distances return negative counts and set Bof in
  // the same way.
  const Case cases[] = {
      {1, 2, 2, 3, false, false}, {1, 4, 4, 5, false, false}, {1, 10, 4, 5, true, false},
      {5, -2, -2, 3, false, false}, {5, -10, -4, 1, false, true}, {3, 0, 0, 3, false, false},
  };
  for (const Case& c : cases) {
    ds_.First();
    // First plus a relative move gives each case its start without flags left over from the case
    // before.
    ds_.MoveBy(c.start - 1);
    EXPECT_EQ(ds_.MoveBy(c.distance), c.moved) << c.start << " by " << c.distance;
    EXPECT_EQ(CurrentId(), c.end_id) << c.start << " by " << c.distance;
    EXPECT_EQ(ds_.Eof(), c.eof) << c.start << " by " << c.distance;
    EXPECT_EQ(ds_.Bof(), c.bof) << c.start << " by " << c.distance;
  }
}

TEST_F(DataSetTest, RecordCountAndRecNoFollowTheRecords) {
  Build(4);
  EXPECT_EQ(ds_.RecordCount(), 4);
  // Record numbers start at 1, so the last of four records has number 4.
  EXPECT_EQ(ds_.RecNo(), 1);
  ds_.Last();
  EXPECT_EQ(ds_.RecNo(), 4);
  ds_.SetRecNo(2);
  EXPECT_EQ(CurrentId(), 2);
  EXPECT_EQ(AllIds(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(DataSetTest, BookmarksReturnToTheirRecord) {
  Build(5);
  // Two steps from record 1 lead to record 3.
  ds_.MoveBy(2);
  TBookmark third = ds_.GetBookmark();
  ASSERT_FALSE(third.empty());
  ds_.Last();
  TBookmark fifth = ds_.GetBookmark();
  EXPECT_TRUE(ds_.BookmarkValid(third));
  EXPECT_EQ(CurrentId(), 5);  // BookmarkValid leaves the current record alone
  ds_.GotoBookmark(third);
  EXPECT_EQ(CurrentId(), 3);
  ds_.Next();
  EXPECT_EQ(CurrentId(), 4);
  // The result is read by its sign alone: negative when the first bookmark's record comes earlier.
  EXPECT_LT(ds_.CompareBookmarks(third, fifth), 0);
  EXPECT_GT(ds_.CompareBookmarks(fifth, third), 0);
  EXPECT_EQ(ds_.CompareBookmarks(third, third), 0);
}

TEST_F(DataSetTest, AbsentBookmarksOrderAfterPresentOnes) {
  Build(1);
  TBookmark present = ds_.GetBookmark();
  // Empty braces stand for an absent bookmark. Two absent ones are equal, and an absent one orders
  // behind any present one.
  EXPECT_EQ(ds_.CompareBookmarks({}, {}), 0);
  EXPECT_GT(ds_.CompareBookmarks({}, present), 0);
  EXPECT_LT(ds_.CompareBookmarks(present, {}), 0);
  EXPECT_FALSE(ds_.BookmarkValid({}));
}

TEST_F(DataSetTest, BookmarkOfADeletedRecordIsInvalidAndGotoRaises) {
  Build(3);
  ds_.Next();
  TBookmark second = ds_.GetBookmark();
  // Delete makes the following record current. The old bookmark must not quietly lead to that
  // neighbour, so checking it gives false and going to it raises.
  ds_.Delete();
  EXPECT_FALSE(ds_.BookmarkValid(second));
  EXPECT_EQ(CurrentId(), 3);
  try {
    ds_.GotoBookmark(second);
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Record not found");
  }
}

TEST_F(DataSetTest, NoBookmarkWhileInsertingOrEmpty) {
  Build(0);
  EXPECT_TRUE(ds_.GetBookmark().empty());
  // A record being inserted has no stored place to return to, so its bookmark is empty as well.
  ds_.Insert();
  EXPECT_TRUE(ds_.GetBookmark().empty());
  ds_.Cancel();
}

}  // namespace
