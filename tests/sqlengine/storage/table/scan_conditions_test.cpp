/*
 * These tests cover how comparisons in an expression become index conditions and how they get
 * back. An expression goes into a condition array, extraction moves the comparisons an index can
 * answer into conditions of their own with a key buffer, and a list of lifted comparisons
 * remembers what to return to which expression. The search runs between extraction and restoring,
 * so the expression is incomplete during that time. The single-case tests pin down what is lifted,
 * the operator it gets and the errors raised. The last test checks on random data that index
 * ranges and the remaining expression together accept the same records as the whole condition.
 */
#include "sqlengine/storage/table/scan_conditions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/value/value_compare.h"
#include "tests/sqlengine/storage/support/fake_expression.h"
#include "tests/sqlengine/storage/support/test_cursor.h"

namespace {

using F = TTesselFieldType;
using D = TTesselDataType;
using Op = TTesselComparisonOperator;

// Turns an engine exception into its message, so a test can check text and native error code in
// one comparison. Other exception types pass through and fail the test that made the call.
template <typename TCall>
std::string ErrorOf(TCall call) {
  try {
    call();
  } catch (const ETesselException& error) {
    return error.what();
  }
  return "";
}

TTesselVariant Int(std::int32_t value) {
  TTesselVariant v;
  v.SetAsInteger(value);
  return v;
}

TTesselVariant Text(const std::string& text) {
  TTesselVariant v(D::bdtVarchar);
  v.SetAsString(text);
  return v;
}

TEST(ScanConditionsTest, ConditionsNeedAnIndexOrAnExpression) {
  TTesselScanSearchConditionArray conditions;
  TTesselScanSearchCondition condition;
  EXPECT_FALSE(condition.IsValid());
  // The refused condition is not stored: the next Add lands at item 0, and the count at the end is
  // 2.
  EXPECT_EQ(ErrorOf([&] { conditions.Add(condition); }),
            "Invalid scan condition - indexID = -1, count = 0 - Native error: 10388");
  condition.IndexID = 4;
  condition.SearchOperator = kTesselSearchEqual;
  conditions.Add(condition);
  condition.IndexID = 9;  // the array keeps its own copy
  EXPECT_EQ(conditions.Item(0).IndexID, 4);
  TTestCursor cursor({{"A", F::aftInteger}});
  TFakeExpression expression(&cursor, nullptr);
  // An expression without a root is accepted too. The array keeps the pointer itself, so the
  // expression stays the caller's and must outlive its use through the array.
  conditions.AddExpression(&expression);
  EXPECT_EQ(conditions.Item(1).SearchOperator, kTesselSearchNone);
  EXPECT_EQ(conditions.Item(1).IndexID, -1);
  EXPECT_EQ(conditions.Item(1).Expression, &expression);
  EXPECT_EQ(conditions.Count(), 2);
}

// Valid item numbers run from 0 to the count less one. With two items both -1 and 2 are refused,
// and the second message still reports two items, so a refused Delete removes nothing. Equal
// conditions may be added more than once.
TEST(ScanConditionsTest, DeleteChecksTheIndex) {
  TTesselScanSearchConditionArray conditions;
  TTesselScanSearchCondition condition;
  condition.IndexID = 1;
  conditions.Add(condition);
  conditions.Add(condition);
  EXPECT_EQ(ErrorOf([&] { conditions.Delete(-1); }),
            "Invalid item number - ItemNo = -1, ItemCount = 2 - Native error: 10413");
  EXPECT_EQ(ErrorOf([&] { conditions.Delete(2); }),
            "Invalid item number - ItemNo = 2, ItemCount = 2 - Native error: 10413");
  conditions.Delete(0);
  EXPECT_EQ(conditions.Count(), 1);
}

// Gives each test a cursor with fields A, B and S, numbered 0, 1 and 2, and an empty set of index
// definitions. S takes at most 5 characters, which the test of overlong constants depends on.
class LiftingTest : public ::testing::Test {
 protected:
  LiftingTest() : cursor_({{"A", F::aftInteger}, {"B", F::aftInteger}, {"S", F::aftVarchar, 5}}) {}

  // Defines an index on a single column. The object ID given here is what a lifted condition
  // carries as its IndexID, so the tests use different IDs to tell indexes apart.
  TTesselIndexDef& AddIndex(const std::string& name, std::int32_t id, const std::string& column,
                            bool descending = false, bool case_insensitive = false) {
    TTesselIndexDef& index = indexes_.AddIndexDef();
    index.SetName(name);
    index.SetObjectID(id);
    index.SetColumnCount(1);
    index.GetColumn(0) = {column, descending, case_insensitive};
    return index;
  }

  // The key value of an index condition, read from its key buffer.
  std::int32_t KeyInt(const TTesselScanSearchCondition& condition, std::int32_t field_no) {
    std::int32_t value = 0;
    // A key buffer has the layout of a record, so the value lies at the field's own data offset.
    // Copying the 4 bytes avoids reading an integer through a pointer that may not be aligned, and
    // is right for integer fields only.
    std::memcpy(&value, condition.KeyBuffer + cursor_.FieldDefs().GetItem(field_no).DataOffset(), 4);
    return value;
  }

  TTestCursor cursor_;
  TTesselIndexDefs indexes_;
};

TEST_F(LiftingTest, AComparisonOnAnIndexedFieldBecomesAnIndexCondition) {
  // The index spells its column in lower case while the field is B, so the lifting below also
  // shows that the names are matched without regard to case.
  AddIndex("IB", 11, "b");
  std::vector<std::unique_ptr<TTesselExprNode>> children;
  children.push_back(Comparison("A", Op::kEqual, Int(5)));
  children.push_back(Comparison("B", Op::kGreater, Int(2)));
  TFakeExpression expression(&cursor_, AndOf(std::move(children)));
  TTesselScanSearchConditionArray conditions;
  conditions.AddExpression(&expression);
  {
    TTesselLiftedConditions lifted;
    conditions.ExtractIndexConditions(indexes_, lifted);
    // Item 0 is still the expression. The lifted condition is appended behind it, so both have to
    // hold for a record: A = 5 is evaluated, B > 2 is answered by index 11.
    ASSERT_EQ(conditions.Count(), 2);
    const TTesselScanSearchCondition& index_condition = conditions.Item(1);
    EXPECT_EQ(index_condition.IndexID, 11);
    EXPECT_EQ(index_condition.SearchOperator, kTesselSearchGreater);
    EXPECT_EQ(index_condition.KeyFieldCount, 1);
    EXPECT_EQ(index_condition.Expression, nullptr);
    EXPECT_EQ(KeyInt(index_condition, 1), 2);
    // The bits at the start of the buffer mark null fields by field number. The bit of field 1 has
    // to be clear, or the key would stand for null instead of 2.
    EXPECT_FALSE(GetBit(1, index_condition.KeyBuffer));
    ASSERT_EQ(expression.Conditions().size(), 1u);
    EXPECT_EQ(expression.Conditions()[0]->field, "A");
    EXPECT_EQ(lifted.Count(), 1);
    conditions.RestoreConditions(lifted);
    EXPECT_EQ(lifted.Count(), 0);
  }
  // The list has gone out of scope by now. It was emptied by the explicit restore, so its
  // destruction adds nothing and the count is 2, not 3.
  ASSERT_EQ(expression.Conditions().size(), 2u) << "after the search the expression holds both again";
}

// Each case has one property that keeps it from being lifted, with indexes on A and S present, so
// a wrongly lifted case points to the rule that broke.
TEST_F(LiftingTest, OtherComparisonsStayInTheExpression) {
  AddIndex("IA", 10, "A");
  AddIndex("IS", 12, "S", false, true);
  struct TCase {
    const char* name;
    std::unique_ptr<TTesselExprNode> node;
  };
  auto not_equal = Comparison("A", Op::kNotEqual, Int(1));
  auto two_fields = Comparison("A", Op::kEqual, TTesselVariant());
  two_fields->second_field = "B";
  auto null_constant = Comparison("A", Op::kEqual, TTesselVariant(D::bdtInteger));
  // Index IS ignores case and this comparison does not. A walk of the index for "x" would also
  // find "X", which the comparison rejects.
  auto case_sensitive = Comparison("S", Op::kEqual, Text("x"));
  auto partial = Comparison("A", Op::kEqual, Int(1));
  partial->partial = true;
  auto unindexed = Comparison("B", Op::kEqual, Int(1));
  auto wider_constant = Comparison("A", Op::kLess, TTesselVariant());
  // This is 1099511627776, too large for the 4 bytes of A. Cut to fit, the key would give a
  // different range, although every integer in A is below the constant.
  wider_constant->constant.SetAsLargeInt(1LL << 40);
  // Compared as text, "9" comes after "10", while an integer index puts 9 before 10. The index
  // order therefore cannot answer this comparison.
  auto text_against_integer = Comparison("A", Op::kLess, Text("10"));
  auto currency_against_integer = Comparison("A", Op::kLess, TTesselVariant());
  // As an integer key 2.5 would have to become 2 or 3. With 2, the range A < 2 would lose the
  // record where A is 2.
  currency_against_integer->constant.SetAsCurrency(2.5);
  auto overlong = Comparison("S", Op::kLess, Text("abcdefg"));
  // This matches the case rule of index IS, so only the length is left to keep the comparison out.
  // Cut to 5 characters, the key "abcde" would exclude a record holding "abcde", which does sort
  // before "abcdefg".
  overlong->case_insensitive = true;
  auto integer_on_text = Comparison("S", Op::kEqual, TTesselVariant());
  integer_on_text->case_insensitive = true;
  integer_on_text->constant.SetAsInteger(1);  // fits, converts: lifted below
  TCase cases[] = {
      {"<> never uses an index", std::move(not_equal)},
      {"two fields", std::move(two_fields)},
      {"a null constant", std::move(null_constant)},
      {"another case rule", std::move(case_sensitive)},
      {"a partial key", std::move(partial)},
      {"no index on the field", std::move(unindexed)},
      {"a constant wider than the field", std::move(wider_constant)},
      {"a comparison made as text", std::move(text_against_integer)},
      {"a comparison made as currency", std::move(currency_against_integer)},
      {"a text longer than the field", std::move(overlong)},
  };
  for (TCase& c : cases) {
    TFakeExpression expression(&cursor_, std::move(c.node));
    TTesselScanSearchConditionArray conditions;
    conditions.AddExpression(&expression);
    TTesselLiftedConditions lifted;
    conditions.ExtractIndexConditions(indexes_, lifted);
    // The one condition counted here is the expression added above, so nothing was appended for an
    // index.
    EXPECT_EQ(conditions.Count(), 1) << c.name;
    EXPECT_EQ(lifted.Count(), 0) << c.name;
    EXPECT_FALSE(expression.IsEmpty()) << c.name;
  }
  TFakeExpression converted(&cursor_, std::move(integer_on_text));
  TTesselScanSearchConditionArray conditions;
  TTesselLiftedConditions lifted;
  // The expression is not added to the array this time, so the array starts empty and the one
  // condition counted afterwards is the lifted one.
  ExtractIndexConditions(converted, indexes_, conditions, lifted);
  EXPECT_EQ(conditions.Count(), 1) << "an integer constant compares with text as text";
  EXPECT_TRUE(converted.IsEmpty());
}

// Search operators refer to index order. In a descending index larger values come first, so A > 10
// means the entries before key 10 and becomes a search for less. Equality stays as it is.
TEST_F(LiftingTest, DescendingColumnsTurnTheOperator) {
  AddIndex("IA", 10, "A", true);
  struct TCase {
    Op op;
    bool constant_on_left;
    std::uint8_t search_operator;
  };
  // The last case turns twice: 10 < A is first mirrored to A > 10, then the descending column
  // turns greater back into less. Leaving out either step would search the wrong side of the key.
  const TCase cases[] = {
      {Op::kGreater, false, kTesselSearchLess},
      {Op::kLess, false, kTesselSearchGreater},
      {Op::kGreaterOrEqual, false, kTesselSearchLessOrEqual},
      {Op::kLessOrEqual, false, kTesselSearchGreaterOrEqual},
      {Op::kEqual, false, kTesselSearchEqual},
      {Op::kLess, true, kTesselSearchLess},  // 10 < A is A > 10
  };
  for (const TCase& c : cases) {
    auto node = Comparison("A", c.op, Int(10));
    node->constant_on_left = c.constant_on_left;
    TFakeExpression expression(&cursor_, std::move(node));
    TTesselScanSearchConditionArray conditions;
    TTesselLiftedConditions lifted;
    ExtractIndexConditions(expression, indexes_, conditions, lifted);
    ASSERT_EQ(conditions.Count(), 1);
    EXPECT_EQ(conditions.Item(0).SearchOperator, c.search_operator) << static_cast<int>(c.op);
    EXPECT_TRUE(expression.IsEmpty());
  }
}

TEST_F(LiftingTest, AscendingColumnsMirrorAConstantOnTheLeft) {
  AddIndex("IA", 10, "A");
  auto left = Comparison("A", Op::kLess, Int(5));
  left->constant_on_left = true;  // 5 < A
  TFakeExpression first(&cursor_, std::move(left));
  TFakeExpression second(&cursor_, Comparison("A", Op::kGreater, Int(5)));
  TTesselScanSearchConditionArray conditions;
  // One list can collect from several expressions because it records the expression with each
  // comparison. Declared after both, it is destroyed before them and can still put their
  // comparisons back.
  TTesselLiftedConditions lifted;
  ExtractIndexConditions(first, indexes_, conditions, lifted);
  ExtractIndexConditions(second, indexes_, conditions, lifted);
  ASSERT_EQ(conditions.Count(), 2);
  EXPECT_EQ(conditions.Item(0).SearchOperator, kTesselSearchGreater);
  EXPECT_EQ(conditions.Item(1).SearchOperator, kTesselSearchGreater);
}

TEST_F(LiftingTest, RestoringEveryLiftedComparisonKeepsTheirMeaning) {
  // Both children of an AND list lifted leave the expression empty; put
  // back into it, the second used to become a child of the first
  // comparison instead of joining it in an AND.
  AddIndex("IA", 10, "A");
  AddIndex("IB", 11, "B");
  std::vector<std::unique_ptr<TTesselExprNode>> children;
  children.push_back(Comparison("A", Op::kEqual, Int(1)));
  children.push_back(Comparison("B", Op::kEqual, Int(2)));
  TFakeExpression expression(&cursor_, AndOf(std::move(children)));
  TTesselScanSearchConditionArray conditions;
  conditions.AddExpression(&expression);
  TTesselLiftedConditions lifted;
  conditions.ExtractIndexConditions(indexes_, lifted);
  EXPECT_TRUE(expression.IsEmpty());
  // The emptied expression keeps its place in the array, so the count is that one plus two index
  // conditions.
  EXPECT_EQ(conditions.Count(), 3);
  lifted.Restore();
  ASSERT_NE(expression.Root(), nullptr);
  EXPECT_TRUE(expression.Root()->is_and);
  ASSERT_EQ(expression.Conditions().size(), 2u);
  EXPECT_TRUE(expression.Conditions()[0]->children.empty());
  // The record has A = 1 and B = 3. The first comparison holds and the second does not, so a
  // result of true would mean that B = 2 was lost on the way back.
  TTesselVariant a = Int(1);
  TTesselVariant b = Int(3);
  cursor_.SetFieldValue(a, 0, nullptr, true);
  cursor_.SetFieldValue(b, 1, nullptr, true);
  expression.SetRecordBuffer(cursor_.Record());
  EXPECT_FALSE(expression.EvaluateAsBoolean()) << "B = 2 still counts";
}

TEST_F(LiftingTest, TheListPutsComparisonsBackWhenTheSearchFails) {
  AddIndex("IA", 10, "A");
  // The expression is declared outside the try block because it has to be alive when unwinding
  // destroys the list, whose destructor puts the comparison back.
  TFakeExpression expression(&cursor_, Comparison("A", Op::kEqual, Int(1)));
  try {
    TTesselScanSearchConditionArray conditions;
    TTesselLiftedConditions lifted;
    ExtractIndexConditions(expression, indexes_, conditions, lifted);
    EXPECT_TRUE(expression.IsEmpty());
    throw std::runtime_error("the search failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(expression.IsEmpty());
}

// An entry consists of a buffer, a comparison and its expression, and the list takes over the
// buffer and the released comparison. The first entry lacks its buffer, yet both comparisons
// return before error 20062 is raised, and the list ends empty.
TEST_F(LiftingTest, IncompleteRestoreEntriesAreReportedAfterTheOthersAreBack) {
  TFakeExpression expression(&cursor_, nullptr);
  TTesselLiftedConditions lifted;
  lifted.Add(nullptr, Comparison("A", Op::kEqual, Int(1)).release(), &expression);
  lifted.Add(TesselAllocMem(8), Comparison("B", Op::kEqual, Int(2)).release(), &expression);
  EXPECT_EQ(ErrorOf([&] { lifted.Restore(); }), "Pointer is nil - Native error: 20062");
  EXPECT_EQ(expression.Conditions().size(), 2u);
  EXPECT_EQ(lifted.Count(), 0);
  TTesselLiftedConditions no_expression;
  // Comparison and expression are both missing here, and the error reported is the one for the
  // expression, 20060. Error 20061 appears below, where the comparison alone is missing.
  no_expression.Add(TesselAllocMem(8), nullptr, nullptr);
  EXPECT_EQ(ErrorOf([&] { no_expression.Restore(); }), "Pointer is nil - Native error: 20060");
  TTesselLiftedConditions no_comparison;
  no_comparison.Add(TesselAllocMem(8), nullptr, &expression);
  EXPECT_EQ(ErrorOf([&] { no_comparison.Restore(); }), "Pointer is nil - Native error: 20061");
}

TEST_F(LiftingTest, AnUnboundFieldOrAMissingConstantIsAnError) {
  AddIndex("IA", 10, "A");
  // An expression that reports its candidates without a cursor or constant.
  class TBrokenExpression : public TFakeExpression {
   public:
    TBrokenExpression(TTesselCursor* cursor, bool drop_cursor)
        : TFakeExpression(cursor, Comparison("A", Op::kEqual, Int(1))), drop_cursor_(drop_cursor) {}
    void GetIndexCandidates(std::vector<TTesselIndexableComparison>& candidates) override {
      // The base class fills in correct candidates first, then one pointer is cleared in each. The
      // comparison held by the expression itself is not changed.
      TFakeExpression::GetIndexCandidates(candidates);
      for (TTesselIndexableComparison& candidate : candidates) {
        if (drop_cursor_) {
          candidate.FieldCursor = nullptr;
        } else {
          candidate.Constant = nullptr;
        }
      }
    }

   private:
    bool drop_cursor_;
  };
  for (bool drop_cursor : {true, false}) {
    TBrokenExpression expression(&cursor_, drop_cursor);
    TTesselScanSearchConditionArray conditions;
    TTesselLiftedConditions lifted;
    EXPECT_EQ(ErrorOf([&] { ExtractIndexConditions(expression, indexes_, conditions, lifted); }),
              drop_cursor ? "Pointer is nil - Native error: 20054" : "Pointer is nil - Native error: 20055");
    // The list is still alive at this point, so its destructor cannot have put the comparison
    // back: the error left it in the expression.
    EXPECT_FALSE(expression.IsEmpty());
  }
}

// Whether a record lies in an index condition's key range as an index walk
// would find it: the key field is not null and orders against the key as
// the search operator says (in index order).
bool InIndexRange(TTestCursor& cursor, const TTesselScanSearchCondition& condition,
                  const TTesselIndexDef& index, const std::uint8_t* record) {
  const std::int32_t field_no = cursor.FieldDefs().IndexOfName(index.GetColumn(0).FieldName);
  const TTesselFieldDef& field = cursor.FieldDefs().GetItem(field_no);
  // Nulls are sorted out before the comparison, which is why the record's side is passed below as
  // not null.
  if (GetBit(field_no, record)) return false;
  int order = CompareKeyValues(record + field.DataOffset(), condition.KeyBuffer + field.DataOffset(),
                               field.DataType(), field.DataType(), false, GetBit(field_no, condition.KeyBuffer),
                               -1, index.GetColumn(0).CaseInsensitive, kTesselDefaultLocale,
                               field.DataSize(), field.DataSize());
  // Descending order is the reverse of value order. For key 10 a record with 12 compares as
  // greater, is turned to less, and so matches the turned operator that A > 10 was lifted with.
  if (index.GetColumn(0).Descending) order = -order;
  switch (condition.SearchOperator) {
    case kTesselSearchEqual: return order == 0;
    case kTesselSearchLess: return order < 0;
    case kTesselSearchGreater: return order > 0;
    case kTesselSearchLessOrEqual: return order <= 0;
    case kTesselSearchGreaterOrEqual: return order >= 0;
    // A condition without a search operator finds no record, so it shows up as a difference
    // wherever the whole condition accepts one.
    default: return false;
  }
}

// Each round builds a random condition, notes its answer for 40 records, lifts what the indexes
// can take and asks the parts again. The answers must agree then, and once more after restoring.
TEST(LiftingPropertyTest, RecordsFoundThroughIndexesAreTheRecordsTheConditionAccepts) {
  TTestCursor cursor({{"I", F::aftInteger}, {"S", F::aftVarchar, 3}, {"C", F::aftCurrency}});
  TTesselIndexDefs indexes;
  const struct {
    const char* column;
    bool descending;
    bool case_insensitive;
  } index_specs[] = {{"I", false, false}, {"S", true, true}, {"C", true, false}};
  std::int32_t id = 1;
  for (const auto& def : index_specs) {
    TTesselIndexDef& index = indexes.AddIndexDef();
    index.SetObjectID(id++);
    index.SetColumnCount(1);
    index.GetColumn(0) = {def.column, def.descending, def.case_insensitive};
  }
  // The fixed seed lets a failure be repeated: the round and record numbers in its message lead to
  // the same data on the next run of the same build.
  std::mt19937 random(2024);
  const Op ops[] = {Op::kEqual, Op::kLess, Op::kGreater, Op::kLessOrEqual, Op::kGreaterOrEqual, Op::kNotEqual};
  const auto random_constant = [&](int column) {
    TTesselVariant constant;
    // The kind is drawn without regard to the column, so mismatched pairs such as text against an
    // integer field come up. Of six kinds one is null, one text, one currency, one large integer
    // and two plain integer.
    const int kind = static_cast<int>(random() % 6);
    if (kind == 0) return TTesselVariant(D::bdtInteger);  // null
    if (kind == 1) {
      // One to four characters are made while S holds three, so some constants are too long for a
      // key.
      constant.SetAsString(std::string(1 + random() % 4, static_cast<char>('a' + random() % 3)));
    } else if (kind == 2) {
      // Gives -2 to 2 in steps of a half: a draw of 5 becomes 0.5. The halves have no integer
      // equal.
      constant.SetAsCurrency(static_cast<double>(random() % 9) / 2 - 2);
    } else if (kind == 3) {
      constant.SetAsLargeInt(static_cast<std::int64_t>(random() % 9) - 4);
    } else {
      constant.SetAsInteger(static_cast<std::int32_t>(random() % 9) - 4);
    }
    static_cast<void>(column);
    return constant;
  };
  // The order follows the field numbers of the cursor.
  const char* columns[] = {"I", "S", "C"};
  int lifted_total = 0;
  int kept_total = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::unique_ptr<TTesselExprNode>> children;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i) {
      const int column = static_cast<int>(random() % 3);
      auto node = Comparison(columns[column], ops[random() % 6], random_constant(column));
      node->constant_on_left = random() % 2 == 0;
      node->case_insensitive = random() % 2 == 0;
      children.push_back(std::move(node));
    }
    // A single comparison becomes the root itself, two or three are joined in an AND, so lifting
    // is tried on both shapes.
    TFakeExpression expression(&cursor, count == 1 ? std::move(children[0]) : AndOf(std::move(children)));
    // The answers of the whole condition, on records with every mix of nulls.
    std::vector<TTesselMemoryPtr> records;
    std::vector<bool> expected;
    for (int r = 0; r < 40; ++r) {
      TTesselMemoryPtr record = cursor.AllocRecordBuffer();
      cursor.InitRecord(record.get(), false);
      TTesselVariant value;
      // Each field is left unset in about one record of four, which gives the nulls.
      if (random() % 4 != 0) {
        value.Clear(D::bdtNone);
        value.SetAsInteger(static_cast<std::int32_t>(random() % 9) - 4);
        cursor.SetFieldValue(value, 0, record.get(), true);
      }
      if (random() % 4 != 0) {
        value.Clear(D::bdtNone);
        // Letters of both cases make the case rule matter, as the index on S ignores case and the
        // comparisons do so only at random.
        value.SetAsString(std::string(1 + random() % 3, static_cast<char>("aAbB"[random() % 4])));
        cursor.SetFieldValue(value, 1, record.get(), true);
      }
      if (random() % 4 != 0) {
        value.Clear(D::bdtNone);
        value.SetAsCurrency(static_cast<double>(random() % 9) / 2 - 2);
        cursor.SetFieldValue(value, 2, record.get(), true);
      }
      expression.SetRecordBuffer(record.get());
      // The answer has to be taken before extraction, because lifting removes comparisons from
      // this same expression.
      expected.push_back(expression.EvaluateAsBoolean());
      records.push_back(std::move(record));
    }
    TTesselScanSearchConditionArray conditions;
    conditions.AddExpression(&expression);
    TTesselLiftedConditions lifted;
    conditions.ExtractIndexConditions(indexes, lifted);
    lifted_total += lifted.Count();
    kept_total += static_cast<int>(expression.Conditions().size());
    for (std::size_t r = 0; r < records.size(); ++r) {
      bool accepted = true;
      for (std::int32_t c = 0; c < conditions.Count(); ++c) {
        const TTesselScanSearchCondition& condition = conditions.Item(c);
        if (condition.Expression != nullptr) {
          // An expression emptied by lifting has nothing left to ask. Its part is covered by the
          // index conditions, so it must not reject the record.
          if (condition.Expression->IsEmpty()) continue;
          condition.Expression->SetRecordBuffer(records[r].get());
          accepted = accepted && condition.Expression->EvaluateAsBoolean();
        } else {
          const TTesselIndexDef* index = nullptr;
          for (std::int32_t i = 0; i < indexes.GetCount(); ++i) {
            if (indexes.GetIndexDef(i).ObjectID() == condition.IndexID) index = &indexes.GetIndexDef(i);
          }
          ASSERT_NE(index, nullptr);
          accepted = accepted && InIndexRange(cursor, condition, *index, records[r].get());
        }
      }
      // Equality catches errors in both directions: a range too wide accepts a record the
      // condition rejects, and one too narrow loses a record it accepts.
      ASSERT_EQ(accepted, expected[r]) << "round " << round << " record " << r;
    }
    // The list is restored by hand so that the whole condition can be evaluated again within the
    // round.
    lifted.Restore();
    for (std::size_t r = 0; r < records.size(); ++r) {
      expression.SetRecordBuffer(records[r].get());
      ASSERT_EQ(expression.EvaluateAsBoolean(), expected[r]) << "restored, round " << round;
    }
  }
  // Both roads were taken many times.
  EXPECT_GT(lifted_total, 100);
  EXPECT_GT(kept_total, 100);
}

}  // namespace
