// The visible rows of a restricted cursor: filling, order, look-ups,
// movement and growth settings, with a model-based random test.
#include "sqlengine/storage/base/record_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/error_table.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

// Supplies what the bitmap asks of its table: the row count, which sets the growth steps, and two
// switches that choose how record IDs are compared. With the defaults the page number is compared
// first and then the item number.
class FakeTable : public TTesselRecordBitmapTable {
 public:
  explicit FakeTable(std::int64_t rows = 0, bool page_no_only = false, bool as_number = false)
      : rows_(rows), page_no_only_(page_no_only), as_number_(as_number) {}
  std::int64_t GetRecordCount() override { return rows_; }
  bool ComparePageNoOnly() const override { return page_no_only_; }
  bool CompareAsNumber() const override { return as_number_; }

 private:
  std::int64_t rows_;
  bool page_no_only_;
  bool as_number_;
};

TTesselRecordID Id(std::int32_t page_no, std::int16_t item = 0) { return {page_no, item}; }

TEST(RecordBitmapTest, MissingTableIsRefused) {
  EXPECT_TRUE(RaisesTessel([] { TTesselRecordBitmap bitmap(nullptr); }, kNilPointer10425,
                           "Nil pointer occured"));
}

// Adding in ascending order keeps the sorted state. One row below its predecessor ends it for
// good, and only emptying the list brings it back.
TEST(RecordBitmapTest, AscendingRowsKeepTheListSortedUntilOneComesOutOfOrder) {
  FakeTable table;
  TTesselRecordBitmap bitmap(&table);
  for (std::int32_t i = 0; i < 20; ++i) bitmap.Add(Id(i * 2));
  EXPECT_TRUE(bitmap.Sorted());
  EXPECT_TRUE(bitmap.Contains(Id(26)));
  EXPECT_FALSE(bitmap.Contains(Id(27)));
  // Row numbers start at 1. The even IDs from 0 put 26 at index 13, hence 14.
  EXPECT_EQ(bitmap.GetRecNo(Id(26)), 14);
  // The row is appended and not moved to its sorted place, so it becomes number 21 behind the
  // first twenty.
  bitmap.Add(Id(5));
  EXPECT_FALSE(bitmap.Sorted());
  bitmap.Add(Id(100));
  EXPECT_FALSE(bitmap.Sorted()) << "once out of order, the list stays unsorted";
  EXPECT_TRUE(bitmap.Contains(Id(5)));
  EXPECT_EQ(bitmap.GetRecNo(Id(5)), 21);
  EXPECT_EQ(bitmap.GetRecNo(Id(100)), 22);
  // Deactivating also empties the list, and an empty list counts as sorted again.
  bitmap.SetActive(false);
  EXPECT_EQ(bitmap.GetCount(), 0);
  EXPECT_TRUE(bitmap.Sorted());
}

TEST(RecordBitmapTest, DuplicateAddWhileSortedIsRefused) {
  FakeTable table;
  TTesselRecordBitmap bitmap(&table);
  bitmap.Add(Id(3, 1));
  bitmap.Add(Id(5, 2));
  // In a sorted list a repeat shows up as a row equal to the last one. The check is made before
  // anything is stored, so the count stays at 2.
  EXPECT_TRUE(RaisesTessel([&] { bitmap.Add(Id(5, 2)); }, kDuplicateRecordId11328,
                           "Error adding record to record map - duplicate record ID = 5 2"));
  EXPECT_EQ(bitmap.GetCount(), 2);
}

TEST(RecordBitmapTest, InsertPlacesRowsAndRefusesAMissingAnchor) {
  FakeTable table;
  TTesselRecordBitmap bitmap(&table);
  for (std::int32_t i : {10, 20, 30}) bitmap.Add(Id(i));
  // The third argument appends at the end; if it is false, the fourth puts the row first; if both
  // are false, the row goes directly behind the anchor. The anchor is not looked up in the first
  // two forms, so the absent Id(0) is accepted there.
  bitmap.Insert(Id(40), Id(0), true, true);
  bitmap.Insert(Id(5), Id(0), false, true);
  bitmap.Insert(Id(25), Id(20), false, false);
  // An insertion gives up the sorted state even though the rows happen to be in ascending order
  // afterwards.
  EXPECT_FALSE(bitmap.Sorted());
  const std::vector<TTesselRecordID> expected = {Id(5), Id(10), Id(20), Id(25), Id(30), Id(40)};
  EXPECT_EQ(bitmap.Items(), expected);
  EXPECT_TRUE(RaisesTessel([&] { bitmap.Insert(Id(8), Id(7, 1), false, false); },
                           kRecordDoesNotExist11332, "Record does not exist, ID = 7, 1"));
  EXPECT_EQ(bitmap.Items(), expected);
}

TEST(RecordBitmapTest, RemoveDropsTheRowAndRefusesAnAbsentOne) {
  FakeTable table;
  TTesselRecordBitmap bitmap(&table);
  // Fills the list in descending order from 100 to 86, so the look-ups below cannot depend on
  // sorted rows.
  for (std::int32_t i = 0; i < 15; ++i) bitmap.Insert(Id(100 - i), Id(0), true, false);
  bitmap.Remove(Id(93));
  EXPECT_FALSE(bitmap.Contains(Id(93)));
  // 93 was the eighth row and 92 the ninth; after the removal 92 moves up to number 8.
  EXPECT_EQ(bitmap.GetRecNo(Id(92)), 8);
  EXPECT_EQ(bitmap.GetCount(), 14);
  EXPECT_TRUE(RaisesTessel([&] { bitmap.Remove(Id(93)); }, kRecordDoesNotExist11327,
                           "Record does not exist, ID = 93, 0"));
}

TEST(RecordBitmapTest, RecordNumbersOutsideTheListAreRefused) {
  FakeTable table;
  TTesselRecordBitmap bitmap(&table);
  for (std::int32_t i : {4, 8, 12}) bitmap.Add(Id(i));
  TTesselRecordID id;
  bitmap.GetRecordID(3, id);
  EXPECT_EQ(id, Id(12));
  // Callers count from 1 but the message shows the index counted from 0, so number 0 is reported
  // as -1 and number 4 as 3.
  EXPECT_TRUE(RaisesTessel([&] { bitmap.GetRecordID(0, id); }, kInvalidItemNumber11326,
                           "Invalid item number - ItemNo = -1, ItemCount = 3"));
  EXPECT_TRUE(RaisesTessel([&] { bitmap.GetRecordID(4, id); }, kInvalidItemNumber11326,
                           "Invalid item number - ItemNo = 3, ItemCount = 3"));
  // Asking for the number of an absent row is not an error, unlike asking for a number outside the
  // list.
  EXPECT_EQ(bitmap.GetRecNo(Id(5)), -1);
}

TEST(RecordBitmapTest, GrowthStepsFollowTheTableSize) {
  struct TCase {
    std::int64_t rows;
    std::int64_t first;
    std::int64_t largest;
  };
  // The first step is a thousandth of the rows but at least 10, and the largest step is a tenth:
  // 50,000 rows give 50 and 5000. When the tenth comes to 0, as for 9 rows, the largest step is
  // 1000.
  for (const TCase& c : {TCase{50000, 50, 5000}, TCase{500, 10, 50}, TCase{0, 10, 1000},
                         TCase{9, 10, 1000}, TCase{100000, 100, 10000}}) {
    FakeTable table(c.rows);
    TTesselRecordBitmap bitmap(&table);
    bitmap.SetGrowth();
    EXPECT_EQ(bitmap.FirstGrowthStep(), c.first) << c.rows;
    EXPECT_EQ(bitmap.LargestGrowthStep(), c.largest) << c.rows;
  }
  // A tenth of this row count is INT32_MAX + 1, the first value beyond the 32-bit range, so the
  // calculation raises instead of wrapping.
  FakeTable huge(std::int64_t{INT32_MAX} * 10 + 10);
  TTesselRecordBitmap bitmap(&huge);
  EXPECT_THROW(bitmap.SetGrowth(), EArithmeticError);
}

TEST(RecordBitmapTest, RecordIDOrderFollowsTheTableSettings) {
  struct TCase {
    bool page_no_only;
    bool as_number;
    TTesselRecordID a;
    TTesselRecordID b;
    int order;
  };
  // With page numbers only, the item is ignored and the comparison is signed. As a number, the
  // item outranks the page, and a page of -1 sorts above 1 because it is read as unsigned. By
  // default the page is compared signed and comes first, but an item of -1 still sorts above 1.
  const TCase cases[] = {
      {true, false, Id(1, 9), Id(1, 2), 0},   {true, false, Id(-1, 0), Id(1, 0), -1},
      {false, true, Id(9, 1), Id(2, 2), -1},  {false, true, Id(-1, 1), Id(1, 1), 1},
      {false, false, Id(1, 9), Id(2, 0), -1}, {false, false, Id(2, -1), Id(2, 1), 1},
      {false, false, Id(-5, 0), Id(3, 0), -1},
  };
  for (const TCase& c : cases) {
    FakeTable table(0, c.page_no_only, c.as_number);
    TTesselRecordBitmap bitmap(&table);
    EXPECT_EQ(bitmap.CompareRecordIDs(c.a, c.b), c.order)
        << c.page_no_only << c.as_number << " " << c.a.PageNo << "," << c.a.PageItemNo;
  }
}

TEST(RecordBitmapTest, GetRecordMovesWithinTheList) {
  using enum TTesselGetRecordMode;
  using enum TTesselGetRecordResult;
  struct TCase {
    const char* name;
    bool at_begin;
    bool at_end;
    TTesselGetRecordMode mode;
    TTesselRecordID from;
    TTesselGetRecordResult result;
    TTesselRecordID delivered;
  };
  // A move that delivers nothing leaves the record ID as it was, so the expected ID in those rows
  // equals the starting one.
  const TCase cases[] = {
      {"next from the beginning", true, false, grmNext, Id(0), grOK, Id(7)},
      {"prior from the beginning", true, false, grmPrior, Id(0), grBOF, Id(0)},
      {"current at the beginning", true, false, grmCurrent, Id(0), grError, Id(0)},
      {"prior from the end", false, true, grmPrior, Id(0), grOK, Id(3)},
      {"next from the end", false, true, grmNext, Id(0), grEOF, Id(0)},
      {"current at the end", false, true, grmCurrent, Id(0), grError, Id(0)},
      {"current row", false, false, grmCurrent, Id(5), grOK, Id(5)},
      {"next row", false, false, grmNext, Id(5), grOK, Id(3)},
      {"prior row", false, false, grmPrior, Id(5), grOK, Id(7)},
      {"next after the last", false, false, grmNext, Id(3), grEOF, Id(3)},
      {"prior before the first", false, false, grmPrior, Id(7), grBOF, Id(7)},
      {"row not in the list", false, false, grmNext, Id(6), grError, Id(6)},
  };
  FakeTable table;
  TTesselRecordBitmap bitmap(&table);
  bitmap.SetActive(true);
  // The descending order separates list order from ID order: the row after 5 is 3, not 7.
  for (std::int32_t i : {7, 5, 3}) bitmap.Add(Id(i));
  for (const TCase& c : cases) {
    TTesselReadRecordRequest request;
    request.AtBegin = c.at_begin;
    request.AtEnd = c.at_end;
    request.Mode = c.mode;
    request.RecordID = c.from;
    bitmap.GetRecord(request);
    EXPECT_EQ(request.Result, c.result) << c.name;
    EXPECT_EQ(request.RecordID, c.delivered) << c.name;
  }
}

// Being inactive and being empty are told apart: the first is an error, while the second is a
// normal end of rows. The same request serves for both calls and still stands at the beginning for
// the second.
TEST(RecordBitmapTest, InactiveOrEmptyBitmapDeliversNothing) {
  FakeTable table;
  TTesselRecordBitmap bitmap(&table);
  TTesselReadRecordRequest request;
  request.AtBegin = true;
  request.Mode = TTesselGetRecordMode::grmNext;
  bitmap.GetRecord(request);
  EXPECT_EQ(request.Result, TTesselGetRecordResult::grError);
  bitmap.SetActive(true);
  bitmap.GetRecord(request);
  EXPECT_EQ(request.Result, TTesselGetRecordResult::grEOF);
}

TEST(RecordBitmapTest, WalkingAnUnsortedListVisitsItInListOrder) {
  FakeTable table;
  TTesselRecordBitmap bitmap(&table);
  bitmap.SetActive(true);
  std::vector<TTesselRecordID> order;
  // 7919 and 5000 share no factor, so each page number from 0 to 4999 occurs once. The sequence
  // starts 0, 2919, 838, which already breaks the order at the third row.
  for (std::int32_t i = 0; i < 5000; ++i) order.push_back(Id((i * 7919) % 5000, 1));
  for (const TTesselRecordID& id : order) bitmap.Add(id);
  EXPECT_FALSE(bitmap.Sorted());
  TTesselReadRecordRequest request;
  request.AtBegin = true;
  request.Mode = TTesselGetRecordMode::grmNext;
  std::vector<TTesselRecordID> walked;
  for (;;) {
    bitmap.GetRecord(request);
    if (request.Result != TTesselGetRecordResult::grOK) break;
    // From here on the next move starts at the record ID that the last call filled in, so the
    // request must no longer claim to be at the beginning.
    request.AtBegin = false;
    walked.push_back(request.RecordID);
  }
  EXPECT_EQ(request.Result, TTesselGetRecordResult::grEOF);
  EXPECT_EQ(walked, order);
}

// Random operations against a vector model; unsorted lists exercise the
// per-RecordID counts.
TEST(RecordBitmapTest, RandomOperationsAgreeWithAModel) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    FakeTable table;
    TTesselRecordBitmap bitmap(&table);
    std::vector<TTesselRecordID> model;
    // There are only 600 different IDs, so over 6000 steps many draws hit a row that is already
    // present.
    auto random_id = [&] { return Id(static_cast<std::int32_t>(random() % 300), random() % 2); };
    for (int step = 0; step < 6000; ++step) {
      const TTesselRecordID id = random_id();
      const auto in_model = std::find(model.begin(), model.end(), id);
      // Of the six values two add, one inserts, one removes and the remaining two look a row up.
      switch (random() % 6) {
        case 0:
        case 1:
          // Once unsorted, the list would take a repeated row, so repeats are skipped to keep the
          // rows unique in both lists.
          if (in_model != model.end()) break;
          try {
            bitmap.Add(id);
            // The model is changed only after Add has returned, so a refused row appears in
            // neither list.
            model.push_back(id);
          } catch (const ETesselException&) {
            ASSERT_TRUE(bitmap.Sorted()) << "only a sorted list refuses a repeat of its last row";
          }
          break;
        case 2:
          // An insertion behind an anchor needs at least one row to serve as the anchor.
          if (model.empty() || in_model != model.end()) break;
          {
            const std::size_t anchor = random() % model.size();
            bitmap.Insert(id, model[anchor], false, false);
            // The added 1 puts the row directly behind the anchor, as the bitmap does when both of
            // its flags are false.
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(anchor) + 1, id);
          }
          break;
        case 3:
          if (in_model == model.end()) {
            EXPECT_THROW(bitmap.Remove(id), ETesselException);
          } else {
            bitmap.Remove(id);
            model.erase(in_model);
          }
          break;
        default: {
          const bool present = in_model != model.end();
          ASSERT_EQ(bitmap.Contains(id), present) << step;
          // The model's index counts from 0 and the row number from 1, hence the added 1.
          ASSERT_EQ(bitmap.GetRecNo(id), present ? in_model - model.begin() + 1 : -1) << step;
        }
      }
      ASSERT_EQ(bitmap.GetCount(), static_cast<std::int64_t>(model.size()));
      // Deactivating empties the bitmap, so it is done only while the model is empty and the two
      // stay equal.
      if (model.empty() && step % 500 == 0) bitmap.SetActive(false);
    }
    // The steps compare only counts and single look-ups; this final check covers the order of all
    // the rows.
    EXPECT_EQ(bitmap.Items(), model);
  }
}

}  // namespace
