// Expressions handed to storage: the record search gives the same rows
// through an index as a brute-force filter, every expression is whole again
// after each search, Locate and the key conditions of foreign keys.
#include "sqlengine/sql/expression/expression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/data/variant.h"
#include "sqlengine/storage/schema/constraint_defs.h"
#include "tests/sqlengine/sql/support/tessel_error.h"
#include "tests/sqlengine/storage/support/memory_table_fixture.h"

namespace {

using TValue = std::optional<std::int32_t>;

// One random comparison, kept in the form "column op constant" with column as an index into A, B,
// C. The flag constant_first changes only the text that Text writes, so Holds can judge both
// spellings alike.
struct TComparison {
  std::size_t column;
  std::string op;
  TValue constant;
  bool constant_first;
};

// The dialect's meaning of "column op constant": a null operand makes "<>"
// true and every other comparison false.
bool Holds(TValue value, const std::string& op, TValue constant) {
  // Two nulls are no exception: null "<>" null holds, while null "=" null and null "<=" null do
  // not.
  if (!value.has_value() || !constant.has_value()) return op == "<>";
  const std::int32_t a = *value;
  const std::int32_t b = *constant;
  if (op == "=") return a == b;
  if (op == "<>") return a != b;
  if (op == "<") return a < b;
  if (op == ">") return a > b;
  if (op == "<=") return a <= b;
  // Whatever is left is taken as ">=", so op must be one of the six operators the test draws from.
  return a >= b;
}

// Swaps the sides of a comparison, which is not the same as negating it: "<" turns into ">", not
// ">=", and the symmetric "=" and "<>" stay as they are.
std::string Mirrored(const std::string& op) {
  if (op == "<") return ">";
  if (op == ">") return "<";
  if (op == "<=") return ">=";
  if (op == ">=") return "<=";
  return op;
}

// Writes the comparison as filter text. Column 1, "<", 5 becomes "B < 5", or with constant_first
// "5 > B", which means the same; an empty constant is written as NULL.
std::string Text(const TComparison& c) {
  static const char* const kNames[] = {"A", "B", "C"};
  const std::string constant = c.constant.has_value() ? std::to_string(*c.constant) : "NULL";
  if (c.constant_first) return constant + " " + Mirrored(c.op) + " " + kNames[c.column];
  return std::string(kNames[c.column]) + " " + c.op + " " + constant;
}

// Checks each random filter three ways against a model in memory: the rows collected by
// SearchRecords, the first row found by Locate, and the text of the expression after both. The
// seed is fixed, so the draws repeat from run to run.
TEST(ExpressionStorageTest, IndexSearchesFindWhatABruteForceFilterFinds) {
  TMemoryTableFixture fixture(3);
  fixture.AddIndex("BY_A", {"A"});
  fixture.AddIndex("BY_BC", {"B", "C"});
  fixture.AddIndex("BY_C_DESC", {"C"}).GetColumn(0).Descending = true;
  TTesselMemoryTableData& table = fixture.Create();
  std::mt19937 random(20);
  // Gives null in about one case of six, otherwise a number from 0 to range - 1. The small ranges
  // make duplicates common among 200 rows, so equal index keys get tested too.
  auto value = [&](int range) -> TValue {
    if (random() % 6 == 0) return std::nullopt;
    return static_cast<std::int32_t>(random() % static_cast<unsigned>(range));
  };
  std::map<std::int32_t, TRow> model;
  for (int i = 0; i < 200; ++i) {
    const TRow row{value(12), value(6), value(8)};
    // Keyed by page number, because the search returns record ids and these must be turned back
    // into rows for the comparison.
    model[fixture.Insert(row).PageNo] = row;
  }
  TTestCursor& cursor = fixture.Cursor();
  const char* const kOperators[] = {"=", "<>", "<", ">", "<=", ">="};
  const std::vector<std::string> cursor_indexes{"", "BY_A", "BY_BC", "BY_C_DESC"};
  for (int round = 0; round < 300; ++round) {
    std::vector<TComparison> comparisons;
    const int count = 1 + static_cast<int>(random() % 3);
    std::string text;
    for (int i = 0; i < count; ++i) {
      // A tenth of the constants are null outright and value adds a sixth of the rest, 0.1 + 0.9 /
      // 6 = 0.25 in all. Constants go up to 11 for every column, though B holds at most 5 and C at
      // most 7, so searches beyond the stored values occur as well.
      comparisons.push_back({random() % 3, kOperators[random() % 6], random() % 10 == 0 ? std::nullopt : value(12),
                             random() % 3 == 0});
      text += (i > 0 ? " AND " : "") + Text(comparisons.back());
    }
    TTesselExpression expression;
    expression.ParseFilter(&cursor, text, false, false);
    // Kept as the reference for the checks after the search and after Locate.
    const std::string tree = expression.ToString();
    // Rounds take turns through the four entries, so round 5 uses BY_A. The empty name stands for
    // index id -1, no index.
    const std::string& index_name = cursor_indexes[static_cast<std::size_t>(round) % cursor_indexes.size()];
    cursor.SetIndexID(index_name.empty() ? -1 : fixture.IndexID(index_name));
    TTesselRecordBitmap bitmap(&table);
    bitmap.SetActive(true);
    table.SearchRecords(cursor, &expression, TTesselTableData::TSearchUse::kCollect, &bitmap, nullptr, true, true,
                        nullptr);
    // Comparing the text is stricter than comparing the set of conditions: a condition that was
    // taken out and added back at another place would show up here.
    ASSERT_EQ(expression.ToString(), tree) << text;
    // The expected rows are filtered from a scan along the cursor's index, so they carry its order
    // as well as its content.
    const std::vector<TRow> order = fixture.Scan(cursor.IndexID());
    std::vector<TRow> expected;
    for (const TRow& row : order) {
      const bool holds = std::all_of(comparisons.begin(), comparisons.end(),
                                     [&](const TComparison& c) { return Holds(row[c.column], c.op, c.constant); });
      if (holds) expected.push_back(row);
    }
    std::vector<TRow> found;
    // Using at instead of [] makes an id that was not inserted throw, rather than quietly add an
    // empty row to the model.
    for (const TTesselRecordID& id : bitmap.Items()) found.push_back(model.at(id.PageNo));
    // The vectors are compared element by element, so a right set of rows in the wrong order fails
    // too.
    ASSERT_EQ(found, expected) << text << " along '" << index_name << "'";
    cursor.SetIndexID(index_name.empty() ? -1 : fixture.IndexID(index_name));
    cursor.SetToBegin();
    // Locate starts at the beginning of the same index order, so it must succeed exactly when the
    // filter keeps a row, and must stop on the first of them.
    ASSERT_EQ(table.Locate(cursor, &expression), !expected.empty()) << text;
    // Calling front on an empty vector is undefined, hence the guard.
    if (!expected.empty()) {
      ASSERT_EQ(fixture.Current(), expected.front()) << text;
    }
    ASSERT_EQ(expression.ToString(), tree) << text;
    cursor.SetIndexID(-1);
  }
}

TEST(ExpressionStorageTest, ReportsIndexCandidatesAndGivesThemUpAndBack) {
  TMemoryTableFixture fixture(3);
  TTesselExpression expression;
  // Five conditions, three candidates: "B = C" has no constant side and the OR group is not a
  // single comparison, so neither is reported.
  expression.ParseFilter(&fixture.Cursor(), "A = 5 AND 2 < B AND A <> 1 AND B = C AND (C = 1 OR C = 2)", false,
                         false);
  std::vector<TTesselIndexableComparison> candidates;
  expression.GetIndexCandidates(candidates);
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[0].FieldName, "A");
  EXPECT_EQ(candidates[0].Operator, TTesselComparisonOperator::kEqual);
  EXPECT_EQ(candidates[1].FieldName, "B");
  EXPECT_EQ(candidates[1].Operator, TTesselComparisonOperator::kGreater);  // mirrored: B > 2
  EXPECT_EQ(candidates[1].Constant->GetAsInteger(), 2);
  EXPECT_EQ(candidates[1].FieldCursor, &fixture.Cursor());
  // This is "A <> 1"; inequality is reported as a candidate too, and the caller has to look at
  // Operator to tell it apart.
  EXPECT_EQ(candidates[2].Operator, TTesselComparisonOperator::kNotEqual);
  const std::string whole = expression.ToString();
  expression.TakeOutCondition(candidates[1].Comparison);
  EXPECT_EQ(expression.ToString(), "((A = 5) AND (A <> 1) AND (B = C) AND ((C = 1) OR (C = 2)))");
  // The comparison is no longer among the conditions after the first removal, so taking it out
  // twice is an error and not a silent no-op.
  EXPECT_TESSEL_ERROR(expression.TakeOutCondition(candidates[1].Comparison), 20059, "Invalid index No (IndexOf)");
  // The comparison returns at the end of the AND list, not at its old place, and in its written
  // form "2 < B"; the mirroring showed only in the candidate.
  expression.AddCondition(candidates[1].Comparison);
  EXPECT_EQ(expression.ToString(), "((A = 5) AND (A <> 1) AND (B = C) AND ((C = 1) OR (C = 2)) AND (2 < B))");

  // A root comparison leaves the expression empty and comes back as the root.
  TTesselExpression single;
  single.ParseFilter(&fixture.Cursor(), "A >= 3", false, false);
  // Emptied first, so that the size check below counts only the candidates of this expression.
  candidates.clear();
  single.GetIndexCandidates(candidates);
  ASSERT_EQ(candidates.size(), 1u);
  single.TakeOutCondition(candidates[0].Comparison);
  EXPECT_TRUE(single.IsEmpty());
  single.AddCondition(candidates[0].Comparison);
  EXPECT_EQ(single.ToString(), "(A >= 3)");
  EXPECT_TRUE(whole.size() > 0);
}

// A table (ID integer, NAME varchar 8) with a cursor.
class TNameTable {
 public:
  TNameTable() : fixture_({{"ID", TTesselFieldType::aftInteger}, {"NAME", TTesselFieldType::aftVarchar, 8}}, 1000) {}

  TMemoryTableFixture& Fixture() { return fixture_; }
  // Fills the cursor's record field by field and inserts it. For a null name the variant is passed
  // on without a value, which stores a null NAME. The ASSERT leaves only this helper; the calling
  // test goes on, though marked as failed.
  void Insert(std::int32_t id, const char* name) {
    TTestCursor& cursor = fixture_.Cursor();
    TTesselVariant value(TTesselDataType::bdtInteger);
    value.SetAsInteger(id);
    cursor.SetFieldValue(value, 0, nullptr, true);
    TTesselVariant text(TTesselDataType::bdtVarchar);
    if (name != nullptr) text.SetAsString(name);
    cursor.SetFieldValue(text, 1, nullptr, true);
    ASSERT_TRUE(fixture_.Table().InsertRecord(cursor));
  }
  // Reads column 0 from the cursor's record buffer, so it tells something useful only after a call
  // such as Locate has placed the cursor.
  std::int32_t CurrentID() {
    std::int32_t id = 0;
    fixture_.Cursor().GetFieldData(0, &id, fixture_.Cursor().RecordBuffer());
    return id;
  }
  // The IDs a filter keeps, in record order.
  std::vector<std::int32_t> Filtered(const std::string& filter, bool partial, bool case_insensitive) {
    TTesselExpression expression;
    expression.ParseFilter(&fixture_.Cursor(), filter, partial, case_insensitive);
    TTesselRecordBitmap bitmap(&fixture_.Table());
    bitmap.SetActive(true);
    fixture_.Cursor().SetToBegin();
    fixture_.Table().SearchRecords(fixture_.Cursor(), &expression, TTesselTableData::TSearchUse::kCollect, &bitmap,
                                   nullptr, true, true, nullptr);
    std::vector<std::int32_t> ids;
    // The numbers collected are the page numbers of the record ids; the callers look only at how
    // many there are.
    for (const TTesselRecordID& id : bitmap.Items()) ids.push_back(id.PageNo);
    return ids;
  }

 private:
  TMemoryTableFixture fixture_;
};

// Runs the same filters with and without a case-insensitive index on NAME; the counts must not
// depend on whether the index exists.
TEST(ExpressionStorageTest, FilterTextsWithPartialAndCaseInsensitiveOptions) {
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "with index" : "without index");
    TNameTable names;
    if (indexed) names.Fixture().AddIndex("BY_NAME", {"NAME"}).GetColumn(0).CaseInsensitive = true;
    names.Fixture().Create();
    names.Insert(1, "Smith");
    names.Insert(2, "smithy");
    names.Insert(3, "Jones");
    names.Insert(4, nullptr);
    // With both options on, the trailing star matches any ending and case is ignored, so "Smith"
    // and "smithy" both count.
    const std::vector<std::int32_t> all_smiths = names.Filtered("NAME = 'smi*'", true, true);
    EXPECT_EQ(all_smiths.size(), 2u);
    EXPECT_EQ(names.Filtered("NAME = 'Smi*'", true, false).size(), 1u);
    // Without the partial option the whole text must match: "Smith" does when case is ignored,
    // "smithy" is one letter too long.
    EXPECT_EQ(names.Filtered("NAME = 'smith'", false, true).size(), 1u);
    EXPECT_EQ(names.Filtered("NAME = 'smith'", false, false).size(), 0u);
    EXPECT_EQ(names.Filtered("NAME <> 'Jones'", false, false).size(), 3u);  // the null row too
    // A constant longer than the column can match nothing.
    EXPECT_EQ(names.Filtered("NAME = 'Smithsonian'", false, false).size(), 0u);
  }
}

TEST(ExpressionStorageTest, LocateConditionsFindNullsAndPrefixes) {
  TNameTable names;
  names.Fixture().Create();
  names.Insert(1, "Smith");
  names.Insert(2, nullptr);
  names.Insert(3, "Jones");
  TTestCursor& cursor = names.Fixture().Cursor();
  TTesselExpression locate;
  // The prefix is given without a star, the partial flag alone asks for it. The field name is
  // matched regardless of case and appears as NAME in the expression.
  locate.BuildLocateCondition(&cursor, "name", true, true, TVariant(std::string("smi")));
  EXPECT_EQ(locate.ToString(), "(NAME = 'smi')");
  cursor.SetToBegin();
  ASSERT_TRUE(names.Fixture().Table().Locate(cursor, &locate));
  EXPECT_EQ(names.CurrentID(), 1);

  // Blanks around the names and the closing semicolon are ignored, leaving two names for the two
  // values. The call replaces the condition built before, so one expression can serve several
  // searches.
  locate.BuildLocateCondition(&cursor, " Id ; Name ;", false, false, TVariant::Array({TVariant(2), TVariant::Null()}));
  EXPECT_EQ(locate.ToString(), "((ID = 2) AND (NAME = NULL))");
  cursor.SetToBegin();
  // The condition reads "NAME = NULL" and still finds record 2: in a locate condition null matches
  // null, unlike in a parsed filter, where "=" with a null operand is false.
  ASSERT_TRUE(names.Fixture().Table().Locate(cursor, &locate));
  EXPECT_EQ(names.CurrentID(), 2);

  EXPECT_TESSEL_ERROR(locate.BuildLocateCondition(&cursor, "ID;NAME", false, false, TVariant(1)), 30112,
                      "Count of FieldNames (2) is not equal to counts of KeyValues (1)");
}

TEST(ExpressionStorageTest, OverlongTextConstantsAreReported) {
  TNameTable names;
  TTesselExpression expression;
  // The column holds 8 characters and the constant has 9, so the equality cannot be met. It is
  // reported even as one part of an AND.
  expression.ParseFilter(&names.Fixture().Cursor(), "ID = 1 AND NAME = '123456789'", false, false);
  EXPECT_TRUE(expression.HasOverlongStringConstant());
  expression.ParseFilter(&names.Fixture().Cursor(), "NAME = '12345678'", false, false);
  EXPECT_FALSE(expression.HasOverlongStringConstant());
  // An overlong constant still has a place in the sort order, so "<" can be true for stored names
  // and is not reported.
  expression.ParseFilter(&names.Fixture().Cursor(), "NAME < '123456789'", false, false);
  EXPECT_FALSE(expression.HasOverlongStringConstant());
}

// Builds key conditions in both directions, from the referencing row to the referenced table and
// back. Columns are paired by position, P1 with K1 and P2 with K2, and the constants come from the
// current record of the cursor on the other side.
TEST(ExpressionStorageTest, KeyConditionsOfForeignKeys) {
  // Referencing table (P1, P2) whose key points at (K1, K2) of another.
  TTestCursor source({{"P1", TTesselFieldType::aftInteger}, {"P2", TTesselFieldType::aftInteger}});
  TTestCursor target({{"K1", TTesselFieldType::aftInteger}, {"K2", TTesselFieldType::aftInteger}});
  TTesselIndexDef primary;
  primary.SetColumnCount(2);
  primary.GetColumn(0).FieldName = "K1";
  primary.GetColumn(1).FieldName = "K2";
  TTesselConstraintDefForeignKeyAction key;
  // Each key column carries both the name and the object id of the referencing field, taken from
  // the definitions of source.
  key.Columns().push_back({"P1", source.FieldDefs().GetItem(0).ObjectID()});
  key.Columns().push_back({"P2", source.FieldDefs().GetItem(1).ObjectID()});
  TTesselVariant seven(TTesselDataType::bdtInteger);
  seven.SetAsInteger(7);
  source.SetFieldValue(seven, 0, nullptr, true);

  TTesselExpression condition;
  condition.BuildPrimaryKeyCondition(target, source, primary, key);  // P2 is null: left out
  EXPECT_EQ(condition.ToString(), "((K1 = 7))");
  // The condition is evaluated against the record of target, so K1 needs the value 7 there before
  // the check.
  target.SetFieldValue(seven, 0, nullptr, true);
  EXPECT_TRUE(condition.EvaluateAsBoolean());

  // From the referenced side: rows whose P1, P2 equal the key's values; a
  // null key value is left out unless MATCH PARTIAL makes nulls distinct.
  target.SetFieldValue(TTesselVariant(TTesselDataType::bdtInteger), 1, nullptr, true);
  TTesselExpression referencing;
  // Now the columns come from source and the values from target, whose K1 is 7 and K2 null.
  referencing.BuildForeignKeyCondition(source, target, primary, key);
  EXPECT_EQ(referencing.ToString(), "((P1 = 7))");
  EXPECT_TRUE(referencing.EvaluateAsBoolean());
  key.SetMatchType(2);
  referencing.BuildForeignKeyCondition(source, target, primary, key);
  EXPECT_EQ(referencing.ToString(), "((P1 = 7) AND (P2 = NULL))");
  // P2 is null in source as well, yet "P2 = NULL" is false here, so the whole AND fails although
  // P1 matches.
  EXPECT_FALSE(referencing.EvaluateAsBoolean());
}

}  // namespace

namespace {

TEST(ExpressionStorageTest, WideTextConstantsAreNarrowedForAnsiFields) {
  TNameTable names;
  TTesselSQLParams params;
  TTesselSQLParam& wide = params.AddParam();
  wide.SetName("name");
  wide.Clear(TTesselDataType::bdtWideVarchar);
  wide.SetAsWideString(u"Smith");
  // One parameter is used twice, once on each side of "=", so that narrowing is checked for both
  // operand orders.
  TTesselLexer lexer("NAME = :name AND :name = NAME", &params);
  ASSERT_TRUE(lexer.NextStatement());
  TTesselExpression expression;
  // Parse takes only the lexer, so the cursor that resolves NAME has to be set beforehand;
  // ParseFilter takes it as an argument instead.
  expression.SetCursor(&names.Fixture().Cursor());
  expression.Parse(lexer);
  std::vector<TTesselIndexableComparison> candidates;
  expression.GetIndexCandidates(candidates);
  ASSERT_EQ(candidates.size(), 2u);
  for (const TTesselIndexableComparison& candidate : candidates) {
    // NAME is a varchar field, so the wide parameter value must arrive in the candidate as varchar
    // with its text unchanged.
    EXPECT_EQ(candidate.Constant->DataType(), TTesselDataType::bdtVarchar);
    EXPECT_EQ(candidate.Constant->GetAsString(), "Smith");
  }
}

}  // namespace
