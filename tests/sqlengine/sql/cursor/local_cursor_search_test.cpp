/*
 * Checks how a local cursor finds, restricts and presents rows: key searches, ranges, conditions,
 * filter texts, Locate, visiting and projections. The fixture fills one small table, selects its
 * index and allocates two key buffers, which tests load through SetKey and hand to SetKeyBuffer or
 * SetRange. Several tests run a list of cases against that same cursor and lift each restriction
 * before the next case, so a filter or range left behind would show in the following row counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/data/variant.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/record_id.h"
#include "tests/sqlengine/sql/support/engine_fixture.h"
#include "tests/sqlengine/sql/support/test_expression.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

using M = TTesselGetRecordMode;
using R = TTesselGetRecordResult;

// A table (ID, GRP) with rows 1..6 in groups 1, 1, 2, 2, 3, 3, indexed on
// ID, inserted out of order.
class LocalCursorSearchTest : public TEngineTest {
 protected:
  void SetUp() override {
    TEngineTest::SetUp();
    cursor_ = NewCursor("T");
    auto indexes = PrimaryIndex("BY_ID", {"ID"});
    OpenNew(*cursor_, {{"ID"}, {"GRP"}}, *indexes);
    // The group is (id + 1) / 2 in integer division: 3 gives 2, 4 gives 5 / 2 = 2 and 5 gives 3.
    // Because the insertion order is scrambled, ascending IDs in a result come from the index.
    for (std::int32_t id : {4, 1, 6, 2, 5, 3}) Append(*cursor_, {id, (id + 1) / 2});
    cursor_->SetIndexName("BY_ID");
    key_ = cursor_->AllocKeyBuffer();
    end_key_ = cursor_->AllocKeyBuffer();
  }
  void TearDown() override {
    // The key buffers came from the cursor, so they are released before it.
    key_.reset();
    end_key_.reset();
    cursor_.reset();
    TEngineTest::TearDown();
  }
  void SetKey(std::uint8_t* key, std::int32_t id) {
    // The tests load the same two buffers again and again, so each key starts from a freshly
    // initialised one.
    cursor_->InitKeyBuffer(key);
    cursor_->SetFieldData(0, &id, key);
  }
  // Collects the IDs in the order the cursor gives its rows. The first column is dereferenced
  // unchecked, so ID has to be the first projected field and must not be null.
  std::vector<std::int32_t> Ids() {
    std::vector<std::int32_t> ids;
    for (const TIntRow& row : Rows(*cursor_)) ids.push_back(*row[0]);
    return ids;
  }

  std::unique_ptr<TTesselLocalCursor> cursor_;
  TTesselMemoryPtr key_;
  TTesselMemoryPtr end_key_;
};

TEST_F(LocalCursorSearchTest, GotoKeyFindsByTheCurrentIndexOrKeepsThePosition) {
  SetKey(key_.get(), 4);
  cursor_->SetKeyBuffer(key_.get());
  cursor_->SetKeyFieldCount(1);
  ASSERT_TRUE(cursor_->GotoKey(1));
  // GotoKey only moves the cursor; this read brings the row into the buffer. The grmNext further
  // down continues from there, which is why it arrives at 5.
  ASSERT_EQ(cursor_->GetRecord(M::grmCurrent), R::grOK);
  EXPECT_EQ(Read(*cursor_), (TIntRow{4, 2}));
  ASSERT_EQ(cursor_->GetRecord(M::grmNext), R::grOK);
  EXPECT_EQ(Read(*cursor_)[0], 5);

  const TTesselRecordID before = cursor_->CurrentRecordID();
  // The highest key is 6, so the search for 9 fails and the position has to stay on row 5.
  SetKey(key_.get(), 9);
  EXPECT_FALSE(cursor_->GotoKey(1));
  EXPECT_EQ(cursor_->CurrentRecordID(), before);
  // ">=" finds the first key not below.
  SetKey(key_.get(), 0);
  ASSERT_TRUE(cursor_->GotoKey(5));
  ASSERT_EQ(cursor_->GetRecord(M::grmCurrent), R::grOK);
  EXPECT_EQ(Read(*cursor_)[0], 1);
}

TEST_F(LocalCursorSearchTest, RangesBoundTheRowsTheCursorSees) {
  struct TCase {
    const char* what;
    // A bound without a value is passed to SetRange as a null key buffer, which leaves that side
    // open.
    std::optional<std::int32_t> start;
    std::optional<std::int32_t> end;
    bool start_exclusive;
    bool end_exclusive;
    std::vector<std::int32_t> ids;
  };
  const std::vector<TCase> cases = {
      {"from a start to the end", 3, std::nullopt, false, false, {3, 4, 5, 6}},
      {"start excluded", 3, std::nullopt, true, false, {4, 5, 6}},
      {"up to an end", std::nullopt, 2, false, false, {1, 2}},
      {"both bounds, end excluded", 2, 5, false, true, {2, 3, 4}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.what);
    if (test.start) SetKey(key_.get(), *test.start);
    if (test.end) SetKey(end_key_.get(), *test.end);
    // The flag for the end comes before the flag for the start, the reverse of their order in
    // TCase. Swapped, the case that excludes start 3 would still show row 3.
    cursor_->SetRange(test.start ? key_.get() : nullptr, test.end ? end_key_.get() : nullptr, test.end_exclusive,
                      test.start_exclusive, 1, 1);
    EXPECT_TRUE(cursor_->IsRangeSet());
    EXPECT_EQ(Ids(), test.ids);
    EXPECT_EQ(cursor_->GetRecordCount(), static_cast<std::int64_t>(test.ids.size()));
    cursor_->CancelRange();
    EXPECT_EQ(cursor_->GetRecordCount(), 6);
  }
}

TEST_F(LocalCursorSearchTest, ASearchConditionRestrictsAndKeepsTheFilter) {
  // A condition GRP = 2, made the way foreign keys make theirs: from a
  // source row holding the value.
  auto source = NewCursor("SRC");
  OpenNew(*source, {{"GRP"}});
  Append(*source, {2});
  TTesselIndexDef key_index;
  key_index.SetColumnCount(1);
  key_index.GetColumn(0).FieldName = "GRP";
  TTesselConstraintDefForeignKeyAction key;
  key.Columns().push_back({"GRP", -1});
  TTestEqualityExpression condition;
  condition.BuildForeignKeyCondition(*cursor_, *source, key_index, key);

  cursor_->SetSearchCondition(&condition);
  cursor_->ResetFilteredRecords();
  // The cursor counts as filtered although no filter text was set.
  EXPECT_TRUE(cursor_->IsFiltered());
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{3, 4}));
  // Cancelling the filter leaves a pushed-down condition in force.
  cursor_->CancelFilter();
  EXPECT_EQ(cursor_->GetRecordCount(), 2);
  // The cursor was given the address of a local object and lives on until TearDown, so the pointer
  // is taken back before the test ends. The CancelFilter that follows then brings back all six
  // rows.
  cursor_->SetSearchCondition(nullptr);
  cursor_->CancelFilter();
  EXPECT_EQ(cursor_->GetRecordCount(), 6);
}

TEST_F(LocalCursorSearchTest, AFilterShowsOnlyTheMatchingRows) {
  struct TCase {
    const char* text;
    std::vector<std::int32_t> ids;
  };
  // In the third text NOT covers only the bracket: groups other than 2 give 1, 2, 5 and 6, and ID
  // < 5 leaves 1 and 2. Were NOT applied to the whole condition, 5 and 6 would stay as well.
  const std::vector<TCase> cases = {
      {"GRP = 2", {3, 4}},
      {"ID > 4 OR GRP = 1", {1, 2, 5, 6}},
      {"NOT (GRP = 2) AND ID < 5", {1, 2}},
      {"grp IN (1, 3)", {1, 2, 5, 6}},
      {"GRP = 9", {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.text);
    cursor_->SetFilter(test.text, false, true);
    EXPECT_TRUE(cursor_->IsFiltered());
    EXPECT_EQ(Ids(), test.ids);
    EXPECT_EQ(cursor_->GetRecordCount(), static_cast<std::int64_t>(test.ids.size()));
    cursor_->CancelFilter();
    EXPECT_FALSE(cursor_->IsFiltered());
    EXPECT_EQ(cursor_->GetRecordCount(), 6);
  }
  // A new filter replaces the old one rather than narrowing it.
  cursor_->SetFilter("GRP = 1", false, true);
  cursor_->SetFilter("GRP = 3", false, true);
  // Narrowing would leave nothing, since no row is in groups 1 and 3 at once.
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{5, 6}));
}

TEST_F(LocalCursorSearchTest, ABadFilterTextRaisesTheParsersErrorAndLeavesNoFilter) {
  struct TCase {
    const char* text;
    std::int32_t code;
    const char* message;
  };
  // Columns in the messages count from 1. In the third text the opening bracket is column 1, the
  // digit 2 is column 8 and ID starts at column 10.
  const std::vector<TCase> cases = {
      {"", 30119, "Blank SQL command"},
      {"GRP", 30066, "Boolean expression expected, but 'GRP' found at line 1, column 1"},
      {"(GRP = 2 ID) = 1", 30068, "Token ')' expected, but 'ID' found at line 1, column 10"},
      {"NOSUCH = 1", 30115, "Field 'NOSUCH' not found"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.text);
    // Each case begins with a working filter that hides four of the six rows, so a filter that
    // survived the failure would show in the count.
    cursor_->SetFilter("GRP = 2", false, true);
    ASSERT_EQ(cursor_->GetRecordCount(), 2);
    EXPECT_TRUE(RaisesTessel([&] { cursor_->SetFilter(test.text, false, true); }, test.code, test.message));
    // The replaced filter is gone, so the failure cannot leave rows hidden
    // by a condition the caller no longer holds.
    EXPECT_FALSE(cursor_->IsFiltered());
    EXPECT_EQ(cursor_->GetRecordCount(), 6);
  }
}

TEST_F(LocalCursorSearchTest, LocateFindsTheFirstMatchingRowOrKeepsThePosition) {
  struct TCase {
    const char* fields;
    // A single field takes a plain value; several fields, separated by semicolons, take an array
    // with one value for each name in the same order.
    TVariant values;
    bool found;
    std::int32_t id;  // the current row afterwards
  };
  // All the values have to match in one row: the last case fails because row 6 is in group 3,
  // although group 1 and ID 6 both occur.
  const std::vector<TCase> cases = {
      {"GRP", TVariant(std::int32_t{2}), true, 3},
      {"grp;ID", TVariant::Array({TVariant(std::int32_t{3}), TVariant(std::int32_t{6})}), true, 6},
      {"ID", TVariant(std::int32_t{1}), true, 1},
      {"GRP", TVariant(std::int32_t{9}), false, 4},
      {"GRP;ID", TVariant::Array({TVariant(std::int32_t{1}), TVariant(std::int32_t{6})}), false, 4},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.fields);
    // Every case starts on row 4. Finding ID 1 from there shows that the search does not merely
    // run forward from the current row, and the failing cases have to end on 4 again.
    SetKey(key_.get(), 4);
    cursor_->SetKeyBuffer(key_.get());
    cursor_->SetKeyFieldCount(1);
    ASSERT_TRUE(cursor_->GotoKey(1));
    const TTesselRecordID before = cursor_->CurrentRecordID();
    EXPECT_EQ(cursor_->Locate(test.fields, test.values, false, false), test.found);
    ASSERT_EQ(cursor_->GetRecord(M::grmCurrent), R::grOK);
    EXPECT_EQ(Read(*cursor_)[0], test.id);
    if (!test.found) EXPECT_EQ(cursor_->CurrentRecordID(), before);
  }
  // Locate searches only the rows the filter shows.
  cursor_->SetFilter("ID > 3", false, true);
  // Group 2 holds rows 3 and 4. The filter hides 3, so the first match is 4, while both rows of
  // group 1 are hidden and cannot be found at all.
  ASSERT_TRUE(cursor_->Locate("GRP", TVariant(std::int32_t{2}), false, false));
  ASSERT_EQ(cursor_->GetRecord(M::grmCurrent), R::grOK);
  EXPECT_EQ(Read(*cursor_)[0], 4);
  EXPECT_FALSE(cursor_->Locate("GRP", TVariant(std::int32_t{1}), false, false));
}

TEST_F(LocalCursorSearchTest, FilterAndLocateGiveTheSameRowsWithAndWithoutAnIndex) {
  // ID is served by the index BY_ID, GRP by none; a cursor ordered by the
  // index and one in storage order must agree on the rows.
  struct TCase {
    const char* text;
    std::vector<std::int32_t> ids;  // sorted
  };
  const std::vector<TCase> cases = {
      {"ID >= 3 AND ID <= 4", {3, 4}},
      {"ID = 5", {5}},
      {"ID > 2 AND GRP = 3", {5, 6}},
      {"GRP = 2", {3, 4}},
  };
  for (const char* index : {"BY_ID", ""}) {
    SCOPED_TRACE(std::string("index '") + index + "'");
    cursor_->SetIndexName(index);
    for (const TCase& test : cases) {
      SCOPED_TRACE(test.text);
      cursor_->SetFilter(test.text, false, true);
      std::vector<std::int32_t> ids = Ids();
      // Only the set of rows has to agree. Without the index, row 4 may come before row 3, as it
      // was inserted earlier.
      std::sort(ids.begin(), ids.end());
      EXPECT_EQ(ids, test.ids);
      cursor_->CancelFilter();
    }
    ASSERT_TRUE(cursor_->Locate("ID", TVariant(std::int32_t{5}), false, false));
    ASSERT_EQ(cursor_->GetRecord(M::grmCurrent), R::grOK);
    EXPECT_EQ(Read(*cursor_), (TIntRow{5, 3}));
    EXPECT_FALSE(cursor_->Locate("ID", TVariant(std::int32_t{7}), false, false));
  }
}

// Visiting the next rows reads those GetRecord walks to, through the index
// or in record order, within a range or a filter, each with its record ID
// in the buffer, and leaves the cursor past the last.
TEST_F(LocalCursorSearchTest, VisitingGivesTheRowsGetRecordWalks) {
  // Runs one full visit from the beginning and returns the IDs in the order the callback saw them,
  // whatever index, range or filter is in force at the time.
  const auto visited = [&] {
    std::vector<std::int32_t> ids;
    cursor_->SetToBegin();
    cursor_->VisitNextRecords([&] {
      ids.push_back(*Read(*cursor_)[0]);
      // The record ID lies in the record buffer directly behind the DataSize() bytes of field
      // data.
      EXPECT_EQ(ReadRecordID(cursor_->RecordBuffer() + cursor_->DataSize()), cursor_->CurrentRecordID());
    });
    EXPECT_TRUE(cursor_->AtEnd());
    return ids;
  };
  EXPECT_EQ(visited(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
  cursor_->SetIndexName("");
  // Comparing with an ordinary walk avoids writing a storage order into the test.
  EXPECT_EQ(visited(), Ids());
  cursor_->SetIndexName("BY_ID");
  SetKey(key_.get(), 2);
  SetKey(end_key_.get(), 4);
  // The start is exclusive and the end is not, so keys 2 and 4 leave rows 3 and 4.
  cursor_->SetRange(key_.get(), end_key_.get(), false, true, 1, 1);
  EXPECT_EQ(visited(), (std::vector<std::int32_t>{3, 4}));
  cursor_->CancelRange();
  // The second filter matches no row: the callback must not run, yet the cursor still has to
  // finish at the end.
  for (const char* filter : {"ID > 4 OR GRP = 1", "GRP = 9"}) {
    cursor_->SetFilter(filter, false, true);
    EXPECT_EQ(visited(), Ids()) << filter;
    cursor_->CancelFilter();
  }
}

TEST_F(LocalCursorSearchTest, ProjectionChoosesAndRenamesFields) {
  // The display list "X;" has two entries, and the empty second one leaves ID under its own name.
  cursor_->SetProjection("GRP;ID", "X;");
  ASSERT_EQ(cursor_->ProjectedFieldDefs().GetCount(), 2);
  EXPECT_EQ(cursor_->ProjectedFieldDefs().GetItem(0).Name(), "X");
  EXPECT_EQ(cursor_->ProjectedFieldDefs().GetItem(0).TableFieldNo(), 1);
  EXPECT_EQ(cursor_->ProjectedFieldDefs().GetItem(1).Name(), "ID");
  EXPECT_EQ(cursor_->ProjectedFieldDefs().GetItem(1).TableFieldNo(), 0);
  cursor_->SetToBegin();
  ASSERT_EQ(cursor_->GetRecord(M::grmNext), R::grOK);
  EXPECT_EQ(Read(*cursor_), (TIntRow{1, 1}));  // GRP, ID in index order

  struct TCase {
    const char* fields;
    const char* displays;
    std::int32_t code;
    const char* text;
  };
  // The third case passes ";" as two empty display names, so the list lengths agree and the
  // failure comes from looking up NOPE.
  for (const TCase& test : {TCase{"ID;GRP", "A", 10321, "Error - different lists length. L1 = 2, L2 = 1"},
                            TCase{"", "", 10322, "No fields were specified while setting projection"},
                            TCase{"ID;NOPE", ";", 10323, "Cannot find field NOPE"}}) {
    EXPECT_TRUE(RaisesTessel([&] { cursor_->SetProjection(test.fields, test.displays); }, test.code, test.text));
  }
  // The failed name leaves the fields named before it.
  ASSERT_EQ(cursor_->ProjectedFieldDefs().GetCount(), 1);
  EXPECT_EQ(cursor_->ProjectedFieldDefs().GetItem(0).Name(), "ID");
}

// A select list of many names takes another road to the fields (a set of
// the table's names): it must answer as the short list does, in any case
// of letters, and refuse an unknown name at the same place.
TEST_F(LocalCursorSearchTest, AWideProjectionFindsTheFieldsAShortOneFinds) {
  const char* spellings[] = {"GRP", "id", "Grp", "ID", "gRp", "iD"};
  std::string fields;
  std::string displays;
  std::vector<std::int32_t> expected;
  for (int item = 0; item < 40; ++item) {
    // Even items name GRP and odd ones ID, each in three spellings. Fields therefore repeat in the
    // list, and only the display names C0 to C39 are distinct.
    const char* name = spellings[item % 6];
    fields += (item > 0 ? ";" : "") + std::string(name);
    displays += (item > 0 ? ";" : "") + std::string("C") + std::to_string(item);
    cursor_->SetProjection(name, "");  // the short road, one name
    expected.push_back(cursor_->ProjectedFieldDefs().GetItem(0).TableFieldNo());
  }
  cursor_->SetProjection(fields, displays);
  ASSERT_EQ(cursor_->ProjectedFieldDefs().GetCount(), 40);
  for (int item = 0; item < 40; ++item) {
    EXPECT_EQ(cursor_->ProjectedFieldDefs().GetItem(item).TableFieldNo(), expected[static_cast<std::size_t>(item)])
        << item;
    EXPECT_EQ(cursor_->ProjectedFieldDefs().GetItem(item).Name(), "C" + std::to_string(item));
  }
  // The expected numbers came from the cursor itself, so two of them are also held against fixed
  // values: GRP is table field 1 and ID is table field 0.
  EXPECT_EQ(expected[0], 1);
  EXPECT_EQ(expected[1], 0);
  // Two names and two empty display names are added, which keeps both lists at 42 entries.
  EXPECT_TRUE(RaisesTessel([&] { cursor_->SetProjection(fields + ";NOPE;ID", displays + ";;"); }, 10323,
                           "Cannot find field NOPE"));
  // The 40 fields before NOPE stay and the ID behind it is not added, just as the short list kept
  // only the name before the unknown one.
  EXPECT_EQ(cursor_->ProjectedFieldDefs().GetCount(), 40);
}

}  // namespace
