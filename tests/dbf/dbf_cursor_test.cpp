// Physical cursor: steps over the record slots, the ends, and records
// another program appends while the cursor stands at the end.
#include "dbf/table/dbf_cursor.h"

#include <gtest/gtest.h>

#include "dbf/file/dbf_file.h"
#include "platform/io/temp_files.h"
#include "tests/support/dbf_bytes.h"

namespace {

class DbfCursorTest : public ::testing::Test {
 protected:
  // Writes a table with one two-character field holding "0", "1" and so on, then opens it shared
  // so that a second TDbfFile can open the same path. The mode is set before Open.
  void OpenTable(int records) {
    DbfBytes bytes;
    bytes.Field("A", 'C', 2);
    for (int i = 0; i < records; ++i) bytes.Record({std::to_string(i)});
    bytes.WriteTo(Path());
    file_ = std::make_unique<TDbfFile>(Path());
    file_->SetMode(TFileAccessMode::amOpenShared);
    file_->Open();
  }

  std::string Path() const { return folder_.Path() + "c.dbf"; }

  // Declared before file_, so it is destroyed after it: the table object is gone before its folder
  // is.
  TTempFolder folder_{PrivateTempFolder()};
  std::unique_ptr<TDbfFile> file_;
};

// The position runs from 0, before the first record, to count + 1, after the last one: 0 to 4 for
// three records. A step that fails still moves onto the end position, and repeating it does not go
// further.
TEST_F(DbfCursorTest, StepsForwardAndBackOverThreeRecords) {
  OpenTable(3);
  TDbfCursor cursor(*file_);
  cursor.MoveFirst();
  EXPECT_EQ(cursor.SequenceCount(), 3);
  for (int64_t expected = 1; expected <= 3; ++expected) {
    EXPECT_TRUE(cursor.MoveNext());
    EXPECT_EQ(cursor.RecordNumber(), expected);
  }
  EXPECT_FALSE(cursor.MoveNext());
  EXPECT_EQ(cursor.RecordNumber(), 4);
  EXPECT_FALSE(cursor.MoveNext());
  EXPECT_EQ(cursor.RecordNumber(), 4);
  for (int64_t expected = 3; expected >= 1; --expected) {
    EXPECT_TRUE(cursor.MovePrior());
    EXPECT_EQ(cursor.SequenceNumber(), expected);
  }
  EXPECT_FALSE(cursor.MovePrior());
  EXPECT_EQ(cursor.RecordNumber(), 0);
  EXPECT_FALSE(cursor.MovePrior());
  EXPECT_EQ(cursor.RecordNumber(), 0);
}

TEST_F(DbfCursorTest, PositionsBeyondTheEndComeBackToTheEnd) {
  OpenTable(3);
  TDbfCursor cursor(*file_);
  // Setting a position does not limit it; the next step does. From 10 the failed MoveNext lands on
  // 4, and from -5 the failed MovePrior lands on 0.
  cursor.SetRecordNumber(10);
  EXPECT_FALSE(cursor.MoveNext());
  EXPECT_EQ(cursor.RecordNumber(), 4);
  cursor.SetRecordNumber(-5);
  EXPECT_FALSE(cursor.MovePrior());
  EXPECT_EQ(cursor.RecordNumber(), 0);
  // MoveLast stands behind the last record, not on it, so a MovePrior is needed to reach record 3.
  cursor.MoveLast();
  EXPECT_EQ(cursor.RecordNumber(), 4);
  EXPECT_TRUE(cursor.GoToBookmark(2));
  EXPECT_EQ(cursor.CurrentBookmark(), 2);
}

TEST_F(DbfCursorTest, EmptyTableHasNoStepAtAll) {
  OpenTable(0);
  TDbfCursor cursor(*file_);
  cursor.MoveLast();
  // With no records MoveLast reports 0 instead of count + 1; the failed MoveNext then moves to 1,
  // the end position of an empty table.
  EXPECT_EQ(cursor.RecordNumber(), 0);
  EXPECT_FALSE(cursor.MoveNext());
  EXPECT_EQ(cursor.RecordNumber(), 1);
  cursor.MoveFirst();
  EXPECT_FALSE(cursor.MovePrior());
}

TEST_F(DbfCursorTest, RecordsAppendedByAnotherProgramAreFoundAtTheEnd) {
  OpenTable(2);
  TDbfCursor cursor(*file_);
  cursor.MoveFirst();
  ASSERT_TRUE(cursor.MoveNext());
  ASSERT_TRUE(cursor.MoveNext());
  // The cursor must have met the end at two records before the other writer appends, so that a
  // count remembered from then would show as a failure below.
  ASSERT_FALSE(cursor.MoveNext());
  ASSERT_TRUE(cursor.MovePrior());
  ASSERT_EQ(cursor.RecordNumber(), 2);
  {
    TDbfFile other(Path());
    other.SetMode(TFileAccessMode::amOpenShared);
    other.Open();
    // The first byte is the deletion flag, blank for a live record, and the other two fill field
    // A.
    std::vector<uint8_t> record = {' ', 'z', 'z'};
    other.Insert(record.data());
  }
  // The same cursor must notice the new record 3 without being reopened or moved to the start.
  EXPECT_TRUE(cursor.MoveNext());
  EXPECT_EQ(cursor.RecordNumber(), 3);
  EXPECT_FALSE(cursor.MoveNext());
}

}  // namespace
