#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/variant.h"
#include "sqlengine/sql/cursor/local_cursor.h"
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
    for (std::int32_t id : {4, 1, 6, 2, 5, 3}) Append(*cursor_, {id, (id + 1) / 2});
    cursor_->SetIndexName("BY_ID");
    key_ = cursor_->AllocKeyBuffer();
    end_key_ = cursor_->AllocKeyBuffer();
  }
  void TearDown() override {
    key_.reset();
    end_key_.reset();
    cursor_.reset();
    TEngineTest::TearDown();
  }
  void SetKey(std::uint8_t* key, std::int32_t id) {
    cursor_->InitKeyBuffer(key);
    cursor_->SetFieldData(0, &id, key);
  }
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
  ASSERT_EQ(cursor_->GetRecord(M::grmCurrent), R::grOK);
  EXPECT_EQ(Read(*cursor_), (TIntRow{4, 2}));
  ASSERT_EQ(cursor_->GetRecord(M::grmNext), R::grOK);
  EXPECT_EQ(Read(*cursor_)[0], 5);

  const TTesselRecordID before = cursor_->CurrentRecordID();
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
  EXPECT_TRUE(cursor_->IsFiltered());
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{3, 4}));
  // Cancelling the filter leaves a pushed-down condition in force.
  cursor_->CancelFilter();
  EXPECT_EQ(cursor_->GetRecordCount(), 2);
  cursor_->SetSearchCondition(nullptr);
  cursor_->CancelFilter();
  EXPECT_EQ(cursor_->GetRecordCount(), 6);
}

TEST_F(LocalCursorSearchTest, FiltersAndLocateSayTheyAreNotAvailable) {
  EXPECT_TRUE(RaisesTessel([&] { cursor_->SetFilter("GRP = 2", false, true); }, 20901,
                           "Cannot set filter 'GRP = 2' - expressions are not available"));
  EXPECT_FALSE(cursor_->IsFiltered());
  EXPECT_TRUE(RaisesTessel([&] { cursor_->Locate("ID", TVariant(std::int32_t{3}), false, false); }, 20902,
                           "Cannot locate on 'ID' - expressions are not available"));
  EXPECT_EQ(cursor_->GetRecordCount(), 6);
}

TEST_F(LocalCursorSearchTest, ProjectionChoosesAndRenamesFields) {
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
  for (const TCase& test : {TCase{"ID;GRP", "A", 10321, "Error - different lists length. L1 = 2, L2 = 1"},
                            TCase{"", "", 10322, "No fields were specified while setting projection"},
                            TCase{"ID;NOPE", ";", 10323, "Cannot find field NOPE"}}) {
    EXPECT_TRUE(RaisesTessel([&] { cursor_->SetProjection(test.fields, test.displays); }, test.code, test.text));
  }
  // The failed name leaves the fields named before it.
  ASSERT_EQ(cursor_->ProjectedFieldDefs().GetCount(), 1);
  EXPECT_EQ(cursor_->ProjectedFieldDefs().GetItem(0).Name(), "ID");
}

}  // namespace
