/*
 * Runs a memory table through its whole life and compares what it returns with a model, a
 * brute-force result or a fixed list. Definitions are set on a fixture first, and Create turns
 * them into a table. Rows then travel through the cursor's record buffer into the slot store and
 * the indexes, and Scan reads them back in record order or along one index. The cursor is shared
 * state: an index, filter, range or borrowed buffer stays set until a test clears it. The BLOB
 * registry and the memory limit reach beyond one fixture, so tests measure against a starting
 * value and restore what they change.
 */
#include "sqlengine/storage/table/memory_table_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/stream/blob_registry.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/table/scan_conditions.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "tests/sqlengine/storage/support/fake_expression.h"
#include "tests/sqlengine/storage/support/memory_table_fixture.h"
#include "tests/sqlengine/storage/support/table_cursor.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"
#include "tests/sqlengine/storage/support/test_cursor.h"
#include "tests/sqlengine/storage/support/test_session.h"

namespace {

using M = TTesselGetRecordMode;
using R = TTesselGetRecordResult;

// Nulls first, then by value: the order of an ascending index.
bool KeyLess(const TRow& a, const TRow& b, const std::vector<std::size_t>& columns) {
  // The first column that differs decides, so (null, 3) comes before (0, 1) whatever the second
  // column holds. Equal columns, two nulls included, pass the decision on to the next one.
  for (std::size_t column : columns) {
    const auto& x = a[column];
    const auto& y = b[column];
    if (x == y) continue;
    // Two nulls were equal above, so from here on at most one side is null.
    if (!x.has_value()) return true;
    if (!y.has_value()) return false;
    return *x < *y;
  }
  // Equal keys must not count as less in either direction, or std::stable_sort would lack the
  // strict ordering it requires.
  return false;
}

// Reduces rows to the columns of one index. Rows that share a key may follow each other in any
// order along the index, so comparing whole rows would fail without a fault in the index.
std::vector<std::vector<std::optional<std::int32_t>>> Keys(const std::vector<TRow>& rows,
                                                           const std::vector<std::size_t>& columns) {
  std::vector<std::vector<std::optional<std::int32_t>>> keys;
  for (const TRow& row : rows) {
    std::vector<std::optional<std::int32_t>> key;
    for (std::size_t column : columns) key.push_back(row[column]);
    keys.push_back(key);
  }
  return keys;
}

TEST(MemoryTableDataTest, IndexesFollowRandomInsertsUpdatesAndDeletes) {
  TMemoryTableFixture fixture(3, 16);
  fixture.AddIndex("BY_A", {"A"});
  fixture.AddIndex("BY_BC", {"B", "C"});
  TTesselMemoryTableData& table = fixture.Create();
  std::mt19937 random(9);
  std::map<std::int32_t, TRow> model;  // slot -> row
  // One value in eight is null and the rest come from 50 numbers, so null keys and repeated keys
  // turn up often in both indexes.
  auto value = [&]() -> std::optional<std::int32_t> {
    if (random() % 8 == 0) return std::nullopt;
    return static_cast<std::int32_t>(random() % 50);
  };
  for (int step = 0; step < 1500; ++step) {
    // Of ten outcomes, 0 to 4 insert, 5 to 7 update and 8 or 9 delete, so the table grows while
    // rows keep changing. An empty model forces an insert, since there is no row to pick.
    const unsigned action = random() % 10;
    if (model.empty() || action < 5) {
      const TRow row{value(), value(), value()};
      model[fixture.Insert(row).PageNo] = row;
    } else {
      auto it = model.begin();
      std::advance(it, static_cast<long>(random() % model.size()));
      const TTesselRecordID id{it->first, 0};
      if (action < 8) {
        const TRow row{value(), value(), value()};
        ASSERT_TRUE(fixture.Update(id, row));
        it->second = row;
      } else {
        ASSERT_TRUE(fixture.Delete(id));
        model.erase(it);
      }
    }
    // A full comparison scans the table three times, so it runs on every hundredth step: 99, 199
    // and so on up to the final step 1499.
    if (step % 100 != 99) continue;
    std::vector<TRow> expected;
    // The model is keyed by slot, so walking it gives the rows in record order.
    for (const auto& [slot, row] : model) expected.push_back(row);
    ASSERT_EQ(fixture.Scan(), expected) << "record order at step " << step;
    for (const auto& [name, columns] : std::vector<std::pair<std::string, std::vector<std::size_t>>>{
             {"BY_A", {0}}, {"BY_BC", {1, 2}}}) {
      std::vector<TRow> sorted = expected;
      std::stable_sort(sorted.begin(), sorted.end(),
                       [&](const TRow& a, const TRow& b) { return KeyLess(a, b, columns); });
      ASSERT_EQ(Keys(fixture.Scan(fixture.IndexID(name)), columns), Keys(sorted, columns))
          << name << " at step " << step;
    }
    ASSERT_EQ(table.GetRecordCount(), static_cast<std::int64_t>(model.size()));
  }
}

// The values 0 to 40 fill slots 0 to 4, and deleting slots 1 and 3 leaves 0, 2 and 4. The value 50
// goes to slot 5, so record numbers 1 to 4 stand for slots 0, 2, 4 and 5.
TEST(MemoryTableDataTest, RecordNumbersFollowTheUsedSlotsAfterDeletes) {
  TMemoryTableFixture fixture(1);
  TTesselMemoryTableData& table = fixture.Create();
  std::vector<TTesselRecordID> ids;
  for (std::int32_t i = 0; i < 5; ++i) ids.push_back(fixture.Insert({i * 10}));
  ASSERT_TRUE(fixture.Delete(ids[1]));
  ASSERT_TRUE(fixture.Delete(ids[3]));
  const TTesselRecordID fresh = fixture.Insert({50});
  EXPECT_EQ(fresh.PageNo, 5);  // free slots below the last are not reused
  TTestCursor& cursor = fixture.Cursor();
  const std::vector<std::pair<std::int64_t, std::int32_t>> rec_no_to_value{{1, 0}, {2, 20}, {3, 40}, {4, 50}};
  for (const auto& [rec_no, expected] : rec_no_to_value) {
    // SetRecNo just positions the cursor. The current read then brings the row into the buffer,
    // and GetRecNo maps the position back to the number it came from.
    table.SetRecNo(cursor, rec_no);
    ASSERT_EQ(table.GetRecord(cursor, M::grmCurrent), R::grOK);
    EXPECT_EQ(fixture.Current(), TRow{expected}) << rec_no;
    EXPECT_EQ(table.GetRecNo(cursor), rec_no);
  }
  // Beyond either end the cursor stays where it was.
  cursor.SetCurrentRecordID(TTesselRecordID{2, 0});
  // Four rows are left, so 0 and 5 lie just outside the valid numbers 1 to 4.
  table.RecNoToRecordID(cursor, 0);
  EXPECT_EQ(cursor.CurrentRecordID().PageNo, 2);
  table.RecNoToRecordID(cursor, 5);
  EXPECT_EQ(cursor.CurrentRecordID().PageNo, 2);
}

// Deleting the first of two rows puts the cursor on the one that follows. Deleting the remaining
// row leaves no neighbour on either side, and the cursor reports the beginning instead of a row.
TEST(MemoryTableDataTest, DeletingMovesTheCursorToTheNextOrPriorRow) {
  TMemoryTableFixture fixture(1);
  TTesselMemoryTableData& table = fixture.Create();
  const TTesselRecordID first = fixture.Insert({1});
  const TTesselRecordID second = fixture.Insert({2});
  TTestCursor& cursor = fixture.Cursor();
  ASSERT_TRUE(fixture.Delete(first));
  EXPECT_EQ(cursor.CurrentRecordID().PageNo, second.PageNo);
  EXPECT_FALSE(cursor.AtBegin());
  ASSERT_TRUE(fixture.Delete(second));
  EXPECT_TRUE(cursor.AtBegin());
  EXPECT_EQ(table.GetRecordCount(), 0);
}

TEST(MemoryTableDataTest, UpdatingARowDeletedMeanwhileWritesNothing) {
  // An update of a row another cursor had deleted wrote into the free slot
  // and added index entries for a row that no longer existed.
  TMemoryTableFixture fixture(1);
  fixture.AddIndex("BY_A", {"A"});
  TTesselMemoryTableData& table = fixture.Create();
  const TTesselRecordID first = fixture.Insert({1});
  fixture.Insert({2});
  ASSERT_TRUE(fixture.Delete(first));
  // The id still names slot 0, which is free by now. Both the update and the second delete must
  // notice this, and the index must go on listing the row with 2 alone.
  EXPECT_FALSE(fixture.Update(first, {7}));
  EXPECT_EQ(table.GetRecordCount(), 1);
  EXPECT_EQ(fixture.Scan(fixture.IndexID("BY_A")), (std::vector<TRow>{{2}}));
  EXPECT_FALSE(fixture.Delete(first));
}

TEST(MemoryTableDataTest, CreationRefusesBadDefinitions) {
  struct TCase {
    const char* name;
    std::function<void(TMemoryTableFixture&)> setup;
    std::int32_t code;
    const char* text;
  };
  // Each setup breaks one rule of an otherwise valid two-column definition. Names that differ only
  // in case count as equal, and the message quotes the one defined first, as in 'A' for the pair A
  // and a.
  const std::vector<TCase> cases{
      {"duplicate field",
       [](TMemoryTableFixture& f) { f.Fields().GetItem(1).SetName("a"); }, 11430,
       "Cannot create table 'T'. Duplicate field name 'A'"},
      {"unnamed field", [](TMemoryTableFixture& f) { f.Fields().GetItem(0).SetName(""); }, 11432,
       "Cannot create table 'T'. Unnamed fields are not allowed"},
      {"unnamed index", [](TMemoryTableFixture& f) { f.AddIndex("", {"A"}); }, 11433,
       "Cannot create table 'T'. Unnamed indexes are not allowed"},
      {"index without fields", [](TMemoryTableFixture& f) { f.AddIndex("I", {}); }, 11434,
       "Cannot create table 'T'. No fields defined in index 'I'"},
      {"duplicate index",
       [](TMemoryTableFixture& f) {
         f.AddIndex("I", {"A"});
         f.AddIndex("i", {"B"});
       },
       11428, "Cannot create table 'T'. Duplicate index name 'I'"},
      {"two primary indexes",
       [](TMemoryTableFixture& f) {
         f.AddIndex("I", {"A"}).SetPrimary(true);
         f.AddIndex("J", {"B"}).SetPrimary(true);
       },
       11427, "Cannot create table 'T'. Error in indexes definition - multiple primary indexes are not allowed"},
      {"duplicate constraint",
       [](TMemoryTableFixture& f) {
         f.Constraints().AddNotNull().SetName("N");
         f.Constraints().AddNotNull().SetName("n");
         f.Constraints().GetItem(0).SetTargetName("A");
         f.Constraints().GetItem(1).SetTargetName("B");
       },
       11431, "Cannot create table 'T'. Duplicate constraint name 'N'"},
      {"no fields", [](TMemoryTableFixture& f) { f.Fields().Clear(); }, 10025,
       "Error creating table - no fields were specified"},
  };
  for (const TCase& test_case : cases) {
    // A fresh fixture per case keeps the broken definition of one from reaching the next.
    TMemoryTableFixture fixture(2);
    test_case.setup(fixture);
    EXPECT_TRUE(RaisesTessel([&] { fixture.Create(); }, test_case.code, test_case.text)) << test_case.name;
  }
}

// Of several repeated names the one reported is the one that came first,
// not the first found again, in narrow and in wide tables alike.
TEST(MemoryTableDataTest, TheRepeatedFieldNameReportedIsTheFirstToCome) {
  struct TCase {
    std::int32_t columns;
    std::vector<std::pair<std::int32_t, std::string>> names;  // column, name
    std::string reported;
  };
  // In X, Y, y, x the first repeat met from the left is y, but X came before Y, so X is reported.
  // The cases with 16 and 17 columns hold the same names, with the last one moved by one column.
  const std::vector<TCase> cases{
      {4, {{0, "X"}, {1, "Y"}, {2, "y"}, {3, "x"}}, "X"},
      {4, {{0, "p"}, {1, "Q"}, {2, "q"}, {3, "R"}}, "Q"},
      {16, {{3, "X"}, {5, "Y"}, {9, "y"}, {15, "x"}}, "X"},
      {17, {{3, "X"}, {5, "Y"}, {9, "y"}, {16, "x"}}, "X"},
      {26, {{5, "X"}, {10, "Y"}, {20, "y"}, {25, "x"}}, "X"},
      {26, {{0, "N0"}, {24, "Z"}, {25, "n0"}}, "N0"},
  };
  for (const TCase& test_case : cases) {
    TMemoryTableFixture fixture(test_case.columns);
    for (std::int32_t column = 0; column < test_case.columns; ++column) {
      // Gives every column a unique name first, so the repeats placed next are the only ones in
      // the table.
      fixture.Fields().GetItem(column).SetName("F" + std::to_string(column));
    }
    for (const auto& [column, name] : test_case.names) fixture.Fields().GetItem(column).SetName(name);
    const std::string text = "Cannot create table 'T'. Duplicate field name '" + test_case.reported + "'";
    EXPECT_TRUE(RaisesTessel([&] { fixture.Create(); }, 11430, text)) << test_case.columns;
  }
}

// A:PRIMARY KEY, B:UNIQUE, C NOT NULL, D CHECK between 0 and 100.
class TConstrainedTable : public TMemoryTableFixture {
 public:
  // A key constraint names its index as the target, while NOT NULL and CHECK name the column. The
  // definitions have to be complete before Create, which reads them.
  TConstrainedTable() : TMemoryTableFixture(4) {
    AddIndex("PK_T", {"A"}).SetPrimary(true);
    AddIndex("UQ_B", {"B"}).SetUnique(true);
    auto& primary = Constraints().AddPrimaryKey();
    primary.SetName("PK_T");
    primary.SetTargetName("PK_T");
    primary.Columns().push_back({"A", -1});
    auto& unique = Constraints().AddUnique();
    unique.SetName("UQ_B");
    unique.SetTargetName("UQ_B");
    unique.Columns().push_back({"B", -1});
    auto& not_null = Constraints().AddNotNull();
    not_null.SetName("NN_C");
    not_null.SetTargetName("C");
    auto& check = Constraints().AddCheck();
    check.SetName("CK_D");
    check.SetTargetName("D");
    check.MinValue().SetAsInteger(0);
    check.MaxValue().SetAsInteger(100);
    Create();
  }
};

TEST(MemoryTableDataTest, ConstraintRefusalsKeepTheTableAsItWas) {
  TConstrainedTable fixture;
  // Zero here and 100 in the next row sit exactly on the limits of the CHECK on D, which are both
  // allowed. The null in D of the third row passes the CHECK as well.
  fixture.Insert({1, 10, 0, 0});
  const TTesselRecordID second = fixture.Insert({2, std::nullopt, 0, 100});
  // A UNIQUE index takes any number of null keys.
  fixture.Insert({3, std::nullopt, 0, std::nullopt});
  struct TCase {
    TRow row;
    std::int32_t code;
    const char* text;
  };
  // Each row violates one constraint and satisfies the others, so the error code shows which check
  // refused it. The -1 and 101 lie one step outside the limits of D.
  const std::vector<TCase> cases{
      {{std::nullopt, 11, 0, 0}, 30330, "Constraint 'PK_T' violated. Value in field 'A' cannot be null"},
      {{1, 11, 0, 0}, 30319, "Primary Key constraint 'PK_T' violated. Duplicate found."},
      {{4, 10, 0, 0}, 30320, "Constraint unique 'UQ_B' violated. Duplicate found."},
      {{4, 11, std::nullopt, 0}, 30026, "Constraint 'NN_C' violated. Value in field 'C' cannot be null"},
      {{4, 11, 0, -1}, 30029, "Constraint 'CK_D' violated. Value in field 'D' cannot be lower then '0'"},
      {{4, 11, 0, 101}, 30030, "Constraint 'CK_D' violated. Value in field 'D' cannot be greater then '100'"},
  };
  // Record order and primary key order are both kept, because a refusal could leave the row alone
  // and still disturb an index entry.
  const std::vector<TRow> before = fixture.Scan();
  const std::vector<TRow> before_primary = fixture.Scan(fixture.IndexID("PK_T"));
  for (const TCase& test_case : cases) {
    EXPECT_TRUE(RaisesTessel([&] { fixture.Insert(test_case.row); }, test_case.code, test_case.text))
        << "insert " << test_case.code;
    // The same values as an update of the second row (its own key is no
    // duplicate of itself).
    TRow changed = test_case.row;
    // The duplicate key now comes from the third row instead of the first. Rows with key 4 get the
    // second row's own key 2, so the constraint they are meant to violate is still the one that
    // answers.
    if (test_case.code == 30319) changed[0] = 3;
    if (changed[0] == 4) changed[0] = 2;
    EXPECT_TRUE(RaisesTessel([&] { fixture.Update(second, changed); }, test_case.code, test_case.text))
        << "update " << test_case.code;
    EXPECT_EQ(fixture.Scan(), before);
    EXPECT_EQ(fixture.Scan(fixture.IndexID("PK_T")), before_primary);
  }
  // After all the refusals a valid change of the same row has to pass, which shows that no check
  // was left with a stale key.
  EXPECT_TRUE(fixture.Update(second, {2, 20, 5, 50}));
  EXPECT_EQ(fixture.Table().GetRecordCount(), 3);
}

TEST(MemoryTableDataTest, UpdateAllRecordsRefusedPartWayChangesNoRow) {
  // The rows written before the refused one used to keep their new values.
  TConstrainedTable fixture;
  TTesselMemoryTableData& table = fixture.Table();
  // B holds 10, 20, 30 and 40, so writing one constant to the column collides as soon as a second
  // row receives it.
  for (std::int32_t i = 1; i <= 4; ++i) fixture.Insert({i, 10 * i, 0, i});
  // The statement lends the cursor a buffer for each row's old form; the
  // caller's own comes back, also from a refused statement.
  TTestCursor& cursor = fixture.Cursor();
  std::uint8_t* const record = cursor.RecordBuffer();
  // A buffer with a recognizable address stands in for the caller's own, so the test can tell
  // whether the cursor got back exactly that pointer.
  TTesselMemoryPtr caller_old = TesselGetMem(cursor.RecordBufferSize());
  cursor.SetOldRecordBuffer(caller_old.get());
  const std::int32_t session = fixture.Session().SessionID();
  const std::vector<TRow> rows = fixture.Scan();
  const std::vector<TRow> by_primary = fixture.Scan(fixture.IndexID("PK_T"));
  const std::vector<TRow> by_unique = fixture.Scan(fixture.IndexID("UQ_B"));
  struct TCase {
    std::vector<std::string> names;
    std::vector<std::int32_t> values;
    std::int32_t code;
    std::string text;
  };
  // Each statement passes its first row and is refused on the second.
  const std::vector<TCase> cases{
      {{"B"}, {7}, 30320, "Constraint unique 'UQ_B' violated. Duplicate found."},
      {{"D", "A"}, {50, 9}, 30319, "Primary Key constraint 'PK_T' violated. Duplicate found."},
  };
  for (const TCase& test_case : cases) {
    TTesselArrayOfTTesselVariant values;
    for (const std::int32_t value : test_case.values) values.emplace_back(TTesselDataType::bdtInteger).SetAsInteger(value);
    EXPECT_TRUE(RaisesTessel([&] { table.UpdateAllRecords(fixture.Cursor(), test_case.names, false, values); },
                             test_case.code, test_case.text));
    // Checks the store, both indexes and both cursor buffers, since undoing a statement has to
    // restore them together.
    EXPECT_EQ(fixture.Scan(), rows) << test_case.code;
    EXPECT_EQ(fixture.Scan(fixture.IndexID("PK_T")), by_primary) << test_case.code;
    EXPECT_EQ(fixture.Scan(fixture.IndexID("UQ_B")), by_unique) << test_case.code;
    EXPECT_EQ(cursor.OldRecordBuffer(), caller_old.get()) << test_case.code;
    EXPECT_EQ(cursor.RecordBuffer(), record) << test_case.code;
    // The index pages the refused rows changed are given back at once.
    const TTesselPageList* changed = table.GetPageManager().DirtyList(session);
    EXPECT_TRUE(changed == nullptr || changed->Empty()) << test_case.code;
  }
  // The keys written back are found again: the old key is taken, the
  // refused one free.
  EXPECT_TRUE(RaisesTessel([&] { fixture.Insert({5, 10, 0, 0}); }, 30320, "Constraint unique 'UQ_B'"));
  // The key 7 was in the index for a moment during the refused statement, so this insert fails if
  // its entry was left behind.
  fixture.Insert({5, 7, 0, 0});
  TTesselArrayOfTTesselVariant fits;
  fits.emplace_back(TTesselDataType::bdtInteger).SetAsInteger(60);
  // D is in no index and 60 lies inside the CHECK, so this statement passes for every row,
  // including the one with key 5.
  table.UpdateAllRecords(fixture.Cursor(), std::vector<std::string>{"D"}, false, fits);
  EXPECT_EQ(cursor.OldRecordBuffer(), caller_old.get());
  for (const TRow& row : fixture.Scan()) EXPECT_EQ(row[3], 60);
  // The buffer is declared after the fixture and freed before it, so the cursor must let go of the
  // pointer first.
  cursor.SetOldRecordBuffer(nullptr);
}

TEST(MemoryTableDataTest, SequencesNumberCycleAndOverflow) {
  TMemoryTableFixture fixture({{"ID", TTesselFieldType::aftAutoIncInteger}, {"N", TTesselFieldType::aftAutoIncInteger}},
                              1000);
  // Both columns count 1, 2, 3 from a start of 0. They differ in cycling alone, so the same fourth
  // draw separates refusal from starting over.
  for (std::int32_t field_no : {0, 1}) {
    TTesselFieldDef& field = fixture.Fields().GetItem(field_no);
    field.SetAutoincInitialValue(0);
    field.SetAutoincIncrement(1);
    field.SetAutoincMinValue(1);
    field.SetAutoincMaxValue(3);
    field.SetAutoincCycled(field_no == 1);
  }
  TTesselMemoryTableData& table = fixture.Create();
  TTesselSequenceDefs& sequences = table.SequenceManager()->SequenceDefs();
  ASSERT_EQ(sequences.GetCount(), 2);
  // The name of a sequence is built from the table name and the column name.
  EXPECT_EQ(sequences.GetItem(0).Name(), "$S_Autoinc$T$ID");
  EXPECT_EQ(sequences.GetItem(1).Name(), "$S_Autoinc$T$N");
  TTestCursor& cursor = fixture.Cursor();
  std::vector<TRow> drawn;
  for (int i = 0; i < 3; ++i) {
    // The buffer is cleared before each draw, so the numbers read back come from this call and not
    // from the row before.
    cursor.InitRecord(cursor.RecordBuffer(), false);
    table.ApplyDefaultValues(cursor, cursor.RecordBuffer(), true);
    drawn.push_back(fixture.Current());
  }
  EXPECT_EQ(drawn, (std::vector<TRow>{{1, 1}, {2, 2}, {3, 3}}));
  // The last value is remembered per session, so the question needs the session that drew the
  // numbers.
  EXPECT_EQ(table.GetLastAutoIncValue(0, &fixture.Session()), 3);
  // The first column does not cycle: its fourth value is refused.
  EXPECT_TRUE(RaisesTessel([&] { table.ApplyDefaultValues(cursor, cursor.RecordBuffer(), true); }, 30009,
                           "Sequence '$S_Autoinc$T$ID' overflow"));
  // The refusal changes nothing: the saved last value stays the last one
  // handed out, and the next draw is refused the same way.
  EXPECT_EQ(sequences.GetItem(0).LastValue(), 3);
  EXPECT_TRUE(RaisesTessel([&] { table.ApplyDefaultValues(cursor, cursor.RecordBuffer(), true); }, 30009,
                           "Sequence '$S_Autoinc$T$ID' overflow"));
  EXPECT_EQ(sequences.GetItem(0).LastValue(), 3);
  // Drawn alone, the cycled one starts again at its lowest value.
  EXPECT_EQ(table.SequenceManager()->GetNextValue(&fixture.Session(), table.FieldDefs().GetItem(1).SequenceID()), 1);
  // Sets the first sequence back to 1. The call with false must not draw, so the next value is 2
  // and not 3.
  table.SetLastAutoIncValue(0, nullptr, 1);
  table.ApplyDefaultValues(cursor, cursor.RecordBuffer(), false);
  EXPECT_EQ(table.SequenceManager()->GetNextValue(nullptr, table.FieldDefs().GetItem(0).SequenceID()), 2);
  EXPECT_TRUE(RaisesTessel([&] { table.GetLastAutoIncValue(2, &fixture.Session()); }, 30335, "Field #2 not found"));
  EXPECT_TRUE(RaisesTessel([&] { table.SetLastAutoIncValue(-1, nullptr, 0); }, 10575, "Field #-1 not found"));
  // This session has drawn no number, and it must not be given the value that belongs to another
  // session.
  TTestSession other(0);
  EXPECT_TRUE(RaisesTessel([&] { table.GetLastAutoIncValue(0, &other); }, 30012,
                           "No SequenceLastValue in session for sequence '$S_Autoinc$T$ID'"));
}

// The brute-force meaning of one comparison: a null on either side never
// matches.
bool ComparisonHolds(std::optional<std::int32_t> value, TTesselComparisonOperator op,
                     std::optional<std::int32_t> constant) {
  // This holds for every operator, kNotEqual too: null compared as unequal to 5 is no match,
  // although the two differ.
  if (!value.has_value() || !constant.has_value()) return false;
  switch (op) {
    case TTesselComparisonOperator::kEqual: return *value == *constant;
    case TTesselComparisonOperator::kNotEqual: return *value != *constant;
    case TTesselComparisonOperator::kLess: return *value < *constant;
    case TTesselComparisonOperator::kGreater: return *value > *constant;
    case TTesselComparisonOperator::kLessOrEqual: return *value <= *constant;
    case TTesselComparisonOperator::kGreaterOrEqual: return *value >= *constant;
    default: return false;
  }
}

// One condition in plain form, used twice: to build the expression node for the table and to
// compute the expected answer. An empty constant stands for null.
struct TComparison {
  std::size_t column;
  TTesselComparisonOperator op;
  std::optional<std::int32_t> constant;
};

TEST(MemoryTableDataTest, SearchRecordsFindsWhatABruteForceFilterFinds) {
  TMemoryTableFixture fixture(3);
  fixture.AddIndex("BY_A", {"A"});
  fixture.AddIndex("BY_BC", {"B", "C"});
  // The descending index lets the searches run against the ascending order of values as well.
  fixture.AddIndex("BY_C_DESC", {"C"}).GetColumn(0).Descending = true;
  TTesselMemoryTableData& table = fixture.Create();
  std::mt19937 random(91);
  auto value = [&](int range) -> std::optional<std::int32_t> {
    if (random() % 6 == 0) return std::nullopt;
    return static_cast<std::int32_t>(random() % static_cast<unsigned>(range));
  };
  std::map<std::int32_t, TRow> model;
  std::vector<TTesselRecordID> ids;
  for (int i = 0; i < 200; ++i) {
    const TRow row{value(12), value(6), value(8)};
    ids.push_back(fixture.Insert(row));
    model[ids.back().PageNo] = row;
  }
  // Deletes up to 40 rows. The same id can be picked twice, and the erase count makes sure a slot
  // is deleted once.
  for (int i = 0; i < 40; ++i) {
    const std::int32_t slot = ids[random() % ids.size()].PageNo;
    if (model.erase(slot) > 0) fixture.Delete(TTesselRecordID{slot, 0});
  }
  TTestCursor& cursor = fixture.Cursor();
  const std::vector<std::string> names{"A", "B", "C"};
  const std::vector<std::string> cursor_indexes{"", "BY_A", "BY_BC", "BY_C_DESC"};
  // The rounds take turns through record order and the three indexes, so each serves as the
  // cursor's order in 75 of the 300 rounds.
  for (int round = 0; round < 300; ++round) {
    std::vector<TComparison> comparisons;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i) {
      const std::size_t column = random() % 3;
      const auto op = static_cast<TTesselComparisonOperator>(random() % 6);
      // About a quarter of the constants are null: one in ten directly, and one in six of the
      // others from value(). B holds at most 5 and C at most 7, so constants up to 11 also test
      // conditions beyond the stored values.
      comparisons.push_back({column, op, random() % 10 == 0 ? std::nullopt : value(12)});
    }
    std::vector<std::unique_ptr<TTesselExprNode>> nodes;
    for (const TComparison& comparison : comparisons) {
      // A variant that gets no value stays null, which is how an empty constant reaches the
      // expression.
      TTesselVariant constant(TTesselDataType::bdtInteger);
      if (comparison.constant.has_value()) constant.SetAsInteger(*comparison.constant);
      nodes.push_back(Comparison(names[comparison.column], comparison.op, std::move(constant)));
    }
    TFakeExpression expression(&cursor, AndOf(std::move(nodes)));
    const std::string& index_name = cursor_indexes[static_cast<std::size_t>(round) % cursor_indexes.size()];
    cursor.SetIndexID(index_name.empty() ? -1 : fixture.IndexID(index_name));
    // The bitmap collects the ids of the matching rows in the order the search meets them, so
    // order is compared as well as content.
    TTesselRecordBitmap bitmap(&table);
    bitmap.SetActive(true);
    table.SearchRecords(cursor, &expression, TTesselTableData::TSearchUse::kCollect, &bitmap, nullptr, true, true,
                        nullptr);
    // The expected rows in the cursor's order: record order, or the index's
    // order, taken from a scan along it.
    const std::vector<TRow> order = fixture.Scan(cursor.IndexID());
    std::vector<TRow> expected;
    for (const TRow& row : order) {
      const bool holds = std::all_of(comparisons.begin(), comparisons.end(), [&](const TComparison& c) {
        return ComparisonHolds(row[c.column], c.op, c.constant);
      });
      if (holds) expected.push_back(row);
    }
    std::vector<TRow> found;
    // A slot that is no longer in the model makes at() throw, so a deleted row in the result
    // cannot pass unnoticed.
    for (const TTesselRecordID& id : bitmap.Items()) found.push_back(model.at(id.PageNo));
    ASSERT_EQ(found, expected) << "round " << round << " along '" << index_name << "'";
    // Locate stops at the first of them in the cursor's order.
    cursor.SetIndexID(index_name.empty() ? -1 : fixture.IndexID(index_name));
    cursor.SetToBegin();
    ASSERT_EQ(table.Locate(cursor, &expression), !expected.empty()) << "round " << round;
    if (!expected.empty()) {
      ASSERT_EQ(fixture.Current(), expected.front()) << "round " << round;
    }
    cursor.SetIndexID(-1);
  }
}

TEST(MemoryTableDataTest, BlobBlocksBelongToOneOwnerAndAreFreedOnce) {
  // The registry may hold blocks from elsewhere, so every count below is taken relative to this
  // one.
  const std::int64_t base = TesselBlobRegistry().Count();
  {
    TBlobTable fixture;
    TTesselMemoryTableData& table = fixture.Table();
    const TTesselRecordID first = fixture.InsertWith(1, "first");
    const TTesselRecordID second = fixture.InsertWith(2, "second");
    EXPECT_EQ(TesselBlobRegistry().Count(), base + 2);
    // A new value replaces the stored one when the row is written.
    fixture.ReadRow(first);
    // Until the update is stored, the old block still belongs to the table and the new one to the
    // buffer. That makes three blocks for two rows, and the update brings it back to two.
    fixture.WriteValue("replaced");
    EXPECT_EQ(TesselBlobRegistry().Count(), base + 3);
    ASSERT_TRUE(table.UpdateRecord(fixture.Cursor()));
    EXPECT_EQ(TesselBlobRegistry().Count(), base + 2);
    fixture.ReadRow(first);
    EXPECT_EQ(fixture.ReadValue(), "replaced");
    // Nulling the value frees it with the update.
    fixture.WriteValue("");
    ASSERT_TRUE(table.UpdateRecord(fixture.Cursor()));
    EXPECT_EQ(TesselBlobRegistry().Count(), base + 1);
    fixture.ReadRow(first);
    EXPECT_EQ(fixture.ReadValue(), std::nullopt);
    // An update of another column keeps the stored value.
    fixture.ReadRow(second);
    const std::int32_t id = 20;
    // The buffer refers to the stored block without having written it. The update must leave that
    // block alone and not take it for a replaced value.
    fixture.Cursor().SetFieldData(0, &id, fixture.Cursor().RecordBuffer());
    ASSERT_TRUE(table.UpdateRecord(fixture.Cursor()));
    fixture.ReadRow(second);
    EXPECT_EQ(fixture.ReadValue(), "second");
    // A cancelled edit frees only what the buffer wrote.
    fixture.WriteValue("cancelled");
    EXPECT_EQ(TesselBlobRegistry().Count(), base + 2);
    // Frees the block written for "cancelled" and not the one the stored row owns, so the count
    // drops by one and the row still reads "second".
    table.FreeRecordBlobs(fixture.Cursor().RecordBuffer());
    EXPECT_EQ(TesselBlobRegistry().Count(), base + 1);
    fixture.ReadRow(second);
    EXPECT_EQ(fixture.ReadValue(), "second");
    // The first row's value was nulled earlier, so the second row owns the last block, and
    // deleting it returns the count to the start.
    ASSERT_TRUE(fixture.Delete(second));
    EXPECT_EQ(TesselBlobRegistry().Count(), base);
    // Emptying, deleting every row and dropping the table free the rest.
    for (int i = 0; i < 3; ++i) fixture.InsertWith(i, std::string(100, static_cast<char>('a' + i)));
    table.EmptyTable(&fixture.Cursor());
    EXPECT_EQ(TesselBlobRegistry().Count(), base);
    EXPECT_EQ(table.GetRecordCount(), 0);
    // New rows after each clearing show that the table remains usable and that the next way of
    // clearing has blocks to free.
    for (int i = 0; i < 3; ++i) fixture.InsertWith(i, "again");
    table.DeleteAllRecords(fixture.Cursor());
    EXPECT_EQ(TesselBlobRegistry().Count(), base);
    fixture.InsertWith(9, "left");
    table.DeleteTable(&fixture.Session(), false, false);
    EXPECT_EQ(TesselBlobRegistry().Count(), base);
    EXPECT_FALSE(fixture.Database().TableExists("T"));
  }
  // The fixture is gone here. A block freed twice or kept by the table would show up as a
  // difference from the start.
  EXPECT_EQ(TesselBlobRegistry().Count(), base);
}

TEST(MemoryTableDataTest, BlobValuesRoundTripUnderEachCompression) {
  std::string value;
  // The text repeats after 97 numbers and runs over several thousand bytes, which gives a
  // compressor something to shorten.
  for (int i = 0; i < 3000; ++i) value += std::to_string(i % 97) + ";";
  for (std::uint8_t algorithm : {0, 1, 2, 3}) {
    TBlobTable fixture(algorithm);
    const TTesselRecordID id = fixture.InsertWith(1, value);
    // A second, very short value is stored before the first is read, so the read has to fetch the
    // row again and pick the right block.
    fixture.InsertWith(2, "x");
    fixture.ReadRow(id);
    EXPECT_EQ(fixture.ReadValue(), value) << int{algorithm};
  }
}

TEST(MemoryTableDataTest, AForcedDeleteWithOpenCursorsFreesTheTableAtTheLastCursor) {
  const std::int64_t base = TesselBlobRegistry().Count();
  TBlobTable fixture;
  fixture.InsertWith(1, "kept until the last cursor goes");
  TTesselMemoryTableData& table = fixture.Table();
  TTableCursor first(fixture.Database(), &fixture.Session());
  TTableCursor second(fixture.Database(), &fixture.Session());
  // Both cursors open the same table of the database, so it has two users when the delete comes.
  for (TTableCursor* cursor : {&first, &second}) {
    cursor->SetTableName("T");
    cursor->OpenTable({}, {}, {});
  }
  // Without force an open table is refused and stays listed. The third argument turns the refusal
  // into a delayed delete.
  EXPECT_TRUE(RaisesTessel([&] { table.DeleteTable(&fixture.Session(), false, false); }, 20017,
                           "Cannot delete table 'T'. Table is open by another dataset"));
  EXPECT_TRUE(fixture.Database().TableExists("T"));
  table.DeleteTable(&fixture.Session(), false, true);
  // Gone from the database at once; the open cursors still reach it.
  EXPECT_FALSE(fixture.Database().TableExists("T"));
  EXPECT_TRUE(table.Detached());
  EXPECT_EQ(table.GetRecordCount(), 1);
  // The BLOB count shows when the data really goes: the first close leaves the row's block in
  // place because the second cursor still uses the table, and the second close frees it.
  first.CloseTable();
  EXPECT_EQ(TesselBlobRegistry().Count(), base + 1);
  second.CloseTable();
  EXPECT_EQ(TesselBlobRegistry().Count(), base);
}

TEST(MemoryTableDataTest, AFilteredViewFollowsInsertsUpdatesAndDeletes) {
  TMemoryTableFixture fixture(1);
  TTesselMemoryTableData& table = fixture.Create();
  for (std::int32_t i = 0; i < 10; ++i) fixture.Insert({i});
  TTestCursor& cursor = fixture.Cursor();
  // The callback gets the record to judge as an argument and reads the field from there, not from
  // the cursor's own buffer. A null value does not match.
  cursor.SetFilterCallback([&](const std::uint8_t* record) {
    std::int32_t value = 0;
    return cursor.GetFieldData(0, &value, record) && value % 2 == 0;
  });
  auto values = [&] {
    std::vector<std::int32_t> seen;
    for (const TRow& row : fixture.Scan()) seen.push_back(*row[0]);
    return seen;
  };
  EXPECT_EQ(values(), (std::vector<std::int32_t>{0, 2, 4, 6, 8}));
  // Record numbers count visible rows while a filter is set. The third even value is 4, although
  // its row sits in slot 4 and would be the fifth without the filter.
  table.SetRecNo(cursor, 3);
  ASSERT_EQ(table.GetRecord(cursor, M::grmCurrent), R::grOK);
  EXPECT_EQ(fixture.Current(), TRow{4});
  EXPECT_EQ(table.GetRecNo(cursor), 3);
  // A matching insert joins the view, another does not.
  fixture.Insert({10});
  fixture.Insert({11});
  EXPECT_EQ(table.GetCursorRecordCount(cursor), 6);
  EXPECT_EQ(values(), (std::vector<std::int32_t>{0, 2, 4, 6, 8, 10}));
  // A row changed out of the view leaves it; the cursor goes to the next.
  TTesselRecordID two{2, 0};
  // Slot 2 changes from 2 to 3 and drops out of the view. The next row in the table holds 3 and is
  // hidden too, so the cursor must go on to 4.
  ASSERT_TRUE(fixture.Update(two, {3}));
  EXPECT_EQ(table.GetCursorRecordCount(cursor), 5);
  ASSERT_EQ(table.GetRecord(cursor, M::grmCurrent), R::grOK);
  EXPECT_EQ(fixture.Current(), TRow{4});
  // Deleting the last visible row moves to the previous visible one.
  ASSERT_TRUE(fixture.Delete(TTesselRecordID{10, 0}));
  ASSERT_EQ(table.GetRecord(cursor, M::grmCurrent), R::grOK);
  EXPECT_EQ(fixture.Current(), TRow{8});
  // Deleting every visible row leaves the others.
  table.DeleteAllRecords(cursor);
  EXPECT_TRUE(cursor.AtBegin());
  EXPECT_EQ(table.GetCursorRecordCount(cursor), 0);
  // The hidden rows can be seen again only without the filter. The first 3 in the list below is
  // the row in slot 2 that was changed from 2.
  cursor.SetFilterCallback(nullptr);
  std::vector<std::int32_t> left;
  for (const TRow& row : fixture.Scan()) left.push_back(*row[0]);
  EXPECT_EQ(left, (std::vector<std::int32_t>{1, 3, 3, 5, 7, 9, 11}));
}

TEST(MemoryTableDataTest, AFilterThatFailsPartWayLeavesTheCursorAndItsFilterAsTheyWere) {
  // A count and the look-ahead of a delete read the cursor's rows into
  // buffers of their own, and a locate binds its expression to the row it
  // reads. When the filter fails on a row, the cursor must be back on its
  // own buffer and row, its view neither complete nor half made, the
  // comparison the search moved into the index back in the filter, and the
  // located expression bound to the cursor's buffer again.
  TMemoryTableFixture fixture(2);
  fixture.AddIndex("BY_A", {"A"});
  TTesselMemoryTableData& table = fixture.Create();
  for (std::int32_t i = 0; i < 6; ++i) fixture.Insert({i, 10 * i});
  TTestCursor& cursor = fixture.Cursor();
  auto constant = [](std::int32_t value) {
    TTesselVariant variant(TTesselDataType::bdtInteger);
    variant.SetAsInteger(value);
    return variant;
  };
  std::vector<std::unique_ptr<TTesselExprNode>> nodes;
  nodes.push_back(Comparison("A", TTesselComparisonOperator::kGreaterOrEqual, constant(1)));
  nodes.push_back(Comparison("B", TTesselComparisonOperator::kLess, constant(50)));
  auto owned_filter = std::make_unique<TFakeExpression>(&cursor, AndOf(std::move(nodes)));
  // The cursor takes over ownership of the expression, so this reference is how the test still
  // looks into it. It is valid until the filter is cleared at the end.
  const TFakeExpression& filter = *owned_filter;
  cursor.SetFilterExpression(std::move(owned_filter));
  int rows_until_failure = 0;  // 0: the callback passes every row
  // Set to 2, the counter drops to 1 on the first row, which passes, and to 0 on the second, which
  // raises the error. From then on it stays 0 and rows pass again.
  cursor.SetFilterCallback([&](const std::uint8_t*) {
    if (rows_until_failure > 0 && --rows_until_failure == 0) throw ETesselException(kEmptyExpression30110);
    return true;
  });
  TFakeExpression located(&cursor, Comparison("B", TTesselComparisonOperator::kLess, constant(50)));
  std::uint8_t* const own = cursor.RecordBuffer();
  // Binds the expression to the cursor's own buffer before the runs, which is the state a failed
  // locate has to bring back.
  located.SetRecordBuffer(own);
  const TTesselRecordID third{3, 0};
  struct TCase {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<TCase> cases{
      {"count", [&] { table.GetCursorRecordCount(cursor); }},
      {"delete", [&] { table.DeleteRecord(cursor); }},
      {"locate", [&] { table.Locate(cursor, &located); }},
  };
  for (const TCase& test_case : cases) {
    // Puts the cursor on slot 3 and drops the view, so every case has to build it again and
    // thereby calls the filter. The bitmap may not exist before the first run.
    cursor.SetCurrentRecordID(third);
    cursor.SetAtBegin(false);
    cursor.SetAtEnd(false);
    if (cursor.RecordBitmap() != nullptr) cursor.RecordBitmap()->SetActive(false);
    rows_until_failure = 2;
    EXPECT_TRUE(RaisesTessel(test_case.run, 30110, "Value is Null")) << test_case.name;
    rows_until_failure = 0;
    EXPECT_EQ(cursor.RecordBuffer(), own) << test_case.name;
    EXPECT_EQ(cursor.CurrentRecordID(), third) << test_case.name;
    EXPECT_FALSE(cursor.AtBegin() || cursor.AtEnd()) << test_case.name;
    if (cursor.RecordBitmap() != nullptr) {
      EXPECT_FALSE(cursor.RecordBitmap()->Active()) << test_case.name;
      EXPECT_TRUE(cursor.RecordBitmap()->Items().empty()) << test_case.name;
    }
    // The search may take the condition on A out of the filter and answer it through BY_A. Both
    // conditions have to be there again after the error.
    EXPECT_EQ(filter.Conditions().size(), 2u) << test_case.name;
    EXPECT_EQ(table.GetRecordCount(), 6) << test_case.name;
    // Rows 1 to 4 pass the whole filter.
    EXPECT_EQ(table.GetCursorRecordCount(cursor), 4) << test_case.name;
    ASSERT_EQ(table.GetRecord(cursor, M::grmCurrent), R::grOK) << test_case.name;
    EXPECT_EQ(fixture.Current(), (TRow{3, 30})) << test_case.name;
    // The cursor's row has B = 30, which satisfies B < 50. The expression can tell this just if it
    // reads the cursor's buffer and not a released one.
    EXPECT_TRUE(located.EvaluateAsBoolean()) << test_case.name;
  }
  // The callback refers to a counter that goes away before the fixture does, so it has to be
  // removed while the counter still exists.
  cursor.SetFilterCallback(nullptr);
  cursor.SetFilterExpression(nullptr);
}

TEST(MemoryTableDataTest, ARowRefusedForWantOfMemoryLeavesTheStoreItsIndexAndItsBlobAsTheyWere) {
  // A row the store took but its index could not must leave the store
  // again, and the BLOB it would have owned goes back to the buffer that
  // wrote it, so that cancelling the edit frees it.
  const std::int64_t blobs_before = TesselBlobRegistry().Count();
  TTesselMemoryManager& memory = TesselMemoryManager();
  const std::int64_t previous_limit = memory.Limit();
  // The limit applies to the shared memory manager. The guard also restores it when an ASSERT
  // leaves the test early, so later tests are not starved.
  TScopeGuard restore_limit([&] { memory.SetLimit(previous_limit); });
  // Room for a row buffer or two, none for a page of rows or of the index.
  constexpr std::int64_t kSmallRoom = 256;
  constexpr std::int32_t kRows = 600;
  {
    TBlobTable fixture(0, false);
    // The index is added before Create, so every insert has to feed both the store and the index.
    fixture.AddIndex("BY_ID", {"ID"});
    TTesselMemoryTableData& table = fixture.Create();
    TTestCursor& cursor = fixture.Cursor();
    int refused = 0;
    // Each row is first tried with hardly any memory to spare. If that fails, the state is checked
    // and the same row is tried again under the old limit, so all 600 rows are stored in the end.
    for (std::int32_t id = 0; id < kRows; ++id) {
      cursor.InitRecord(cursor.RecordBuffer(), false);
      cursor.SetFieldData(0, &id, cursor.RecordBuffer());
      // The BLOB is written before the limit drops, so it is the insert itself that runs out of
      // memory.
      fixture.WriteValue("value " + std::to_string(id));
      const std::int64_t rows = table.GetRecordCount();
      memory.SetLimit(memory.CurrentUsage() + kSmallRoom);
      bool stored = false;
      try {
        stored = table.InsertRecord(cursor);
      } catch (const ETesselException& error) {
        // Running out of memory is the one error accepted here, and the limit is lifted right
        // after it, before the checks below need memory themselves.
        EXPECT_EQ(error.NativeError(), kMemoryLimitExceeded30004) << id;
      }
      memory.SetLimit(previous_limit);
      if (stored) continue;
      ++refused;
      ASSERT_EQ(table.GetRecordCount(), rows) << id;
      // Had the table kept the block, cancelling the edit would not free it. The retry takes it
      // over from the same buffer without writing the value again.
      ASSERT_TRUE(table.IsBlobOwnedByBuffer(cursor.RecordBuffer(), 1)) << id;
      ASSERT_TRUE(table.InsertRecord(cursor)) << id;
    }
    // Makes sure the tight limit really struck more than once. Without refusals the checks above
    // would never have run.
    EXPECT_GT(refused, 1);
    std::vector<TRow> expected;
    for (std::int32_t id = 0; id < kRows; ++id) expected.push_back({id, std::nullopt});
    std::vector<TRow> along_index;
    // Just the ids are compared, so the value column is blanked. A missing, doubled or leftover
    // index entry would change this list.
    for (TRow row : fixture.Scan(fixture.IndexID("BY_ID"))) along_index.push_back({row[0], std::nullopt});
    EXPECT_EQ(along_index, expected);
    EXPECT_EQ(TesselBlobRegistry().Count(), blobs_before + kRows);
  }
  EXPECT_EQ(TesselBlobRegistry().Count(), blobs_before);
}

TEST(MemoryTableDataTest, RenamingAColumnKeepsItsConstraintsAndRefusesIndexedColumns) {
  TConstrainedTable fixture;
  TTesselMemoryTableData& table = fixture.Table();
  EXPECT_TRUE(RaisesTessel([&] { table.RenameField(nullptr, "A", "Z"); }, 11489,
                           "Cannot rename field 'A' in table 'T' - index 'PK_T' includes this field"));
  EXPECT_TRUE(RaisesTessel([&] { table.RenameField(nullptr, "X", "Z"); }, 30343, "Field 'X' not found"));
  // Names are compared without regard to case, so "d" collides with the existing column D.
  EXPECT_TRUE(RaisesTessel([&] { table.RenameField(nullptr, "C", "d"); }, 30344,
                           "Cannot rename field 'C'. Field 'd' already exists"));
  // C is in no index, so its rename is allowed.
  table.RenameField(nullptr, "C", "NOTE");
  EXPECT_EQ(table.FieldDefs().GetItem(2).Name(), "NOTE");
  // The not-null constraint follows the column under its new name.
  EXPECT_TRUE(RaisesTessel([&] { fixture.Insert({1, 1, std::nullopt, 1}); }, 30026,
                           "Constraint 'NN_C' violated. Value in field 'NOTE' cannot be null"));
}

TEST(MemoryTableDataTest, IndexesMadeAndDroppedLaterBringAndTakeTheirConstraints) {
  TMemoryTableFixture fixture(2);
  TTesselMemoryTableData& table = fixture.Create();
  fixture.Insert({1, 5});
  fixture.Insert({2, 6});
  TTesselIndexDef def;
  def.SetName("UQ_B");
  def.SetUnique(true);
  def.SetColumnCount(1);
  def.GetColumn(0).FieldName = "B";
  // The index is built over rows that already exist, so both must be in it right after this call.
  // The unique constraint it brings carries the name of the index.
  table.CreateIndex(def, fixture.Cursor());
  ASSERT_GE(table.ConstraintDefs().IndexOfName("UQ_B"), 0);
  EXPECT_EQ(fixture.Scan(fixture.IndexID("UQ_B")), (std::vector<TRow>{{1, 5}, {2, 6}}));
  EXPECT_TRUE(RaisesTessel([&] { fixture.Insert({3, 5}); }, 30320, "Constraint unique 'UQ_B' violated. Duplicate found."));
  // The lookup finds the index although the column is given as "b".
  EXPECT_EQ(table.FindIndexForFields(std::vector<std::string>{"b"}, std::vector<std::string>{"ASC"},
                                     std::vector<std::string>{""}),
            "UQ_B");
  table.DeleteIndex(fixture.IndexID("UQ_B"), &fixture.Cursor());
  EXPECT_LT(table.ConstraintDefs().IndexOfName("UQ_B"), 0);
  EXPECT_EQ(table.IndexDefs().GetCount(), 0);
  // The value 5 was refused while the index existed. It is accepted now that the constraint has
  // gone with the index.
  fixture.Insert({3, 5});
  EXPECT_EQ(table.GetRecordCount(), 3);
}

TEST(MemoryTableDataTest, AUniqueIndexIsRefusedOverRowsThatAlreadyShareAKey) {
  TMemoryTableFixture fixture(3);
  fixture.AddIndex("BY_A", {"A"});
  TTesselMemoryTableData& table = fixture.Create();
  // B repeats 5; C repeats only null; (B, C) repeats only keys with a null.
  for (const TRow& row : std::vector<TRow>{{4, 5, std::nullopt}, {3, 6, 7}, {2, 5, std::nullopt}, {1, 7, 8}}) {
    fixture.Insert(row);
  }
  const std::vector<TRow> rows = fixture.Scan();
  const std::vector<TRow> by_a = fixture.Scan(fixture.IndexID("BY_A"));
  // Taken before any attempt, so that pages kept by a half-built index show up as a higher count.
  const std::int32_t pages = table.GetPageManager().GetAllocatedPageCount();
  struct TCase {
    std::string name;
    std::vector<std::string> columns;
    bool primary;
    std::int32_t code;  // 0: built
    std::string text;
  };
  // (B, A) gives (5, 4) and (5, 2), which differ. C alone repeats null, and (B, C) repeats (5,
  // null), and a key with a null in it is not counted as a duplicate. B alone repeats 5 and is
  // refused, with a code that depends on whether the index is primary or unique.
  const std::vector<TCase> cases{
      {"UQ_B", {"B"}, false, 30320, "Constraint unique 'UQ_B' violated. Duplicate found."},
      {"PK_B", {"B"}, true, 30319, "Primary Key constraint 'PK_B' violated. Duplicate found."},
      {"UQ_BA", {"B", "A"}, false, 0, ""},
      {"UQ_C", {"C"}, false, 0, ""},
      {"UQ_BC", {"B", "C"}, false, 0, ""},
  };
  for (const TCase& test_case : cases) {
    TTesselIndexDef def;
    def.SetName(test_case.name);
    def.SetUnique(!test_case.primary);
    def.SetPrimary(test_case.primary);
    def.SetColumnCount(static_cast<std::int32_t>(test_case.columns.size()));
    for (std::size_t i = 0; i < test_case.columns.size(); ++i) {
      def.GetColumn(static_cast<std::int32_t>(i)).FieldName = test_case.columns[i];
    }
    if (test_case.code != 0) {
      EXPECT_TRUE(RaisesTessel([&] { table.CreateIndex(def, fixture.Cursor()); }, test_case.code, test_case.text))
          << test_case.name;
      // Nothing of the refused index stays: no definition, no constraint, no pages.
      EXPECT_EQ(table.IndexDefs().GetCount(), 1) << test_case.name;
      EXPECT_EQ(table.ConstraintDefs().GetCount(), 0) << test_case.name;
      EXPECT_EQ(table.GetPageManager().GetAllocatedPageCount(), pages) << test_case.name;
    } else {
      table.CreateIndex(def, fixture.Cursor());
      EXPECT_EQ(fixture.Scan(fixture.IndexID(test_case.name)).size(), rows.size()) << test_case.name;
      // Dropped again so that the next case finds the same table, index and page count.
      table.DeleteIndex(fixture.IndexID(test_case.name), &fixture.Cursor());
    }
    EXPECT_EQ(fixture.Scan(), rows) << test_case.name;
    EXPECT_EQ(fixture.Scan(fixture.IndexID("BY_A")), by_a) << test_case.name;
  }
  // Once the duplicate is gone the index is built and guards its key.
  ASSERT_TRUE(fixture.Update(TTesselRecordID{2, 0}, {2, 9, std::nullopt}));
  TTesselIndexDef def;
  def.SetName("UQ_B");
  def.SetUnique(true);
  def.SetColumnCount(1);
  def.GetColumn(0).FieldName = "B";
  table.CreateIndex(def, fixture.Cursor());
  EXPECT_TRUE(RaisesTessel([&] { fixture.Insert({5, 9, 1}); }, 30320, "Constraint unique 'UQ_B' violated."));
}

TEST(MemoryTableDataTest, ARangeOnAnIndexLimitsTheViewAndItsSearches) {
  TMemoryTableFixture fixture(2);
  fixture.AddIndex("BY_A", {"A"});
  TTesselMemoryTableData& table = fixture.Create();
  std::mt19937 random(3);
  std::vector<std::int32_t> keys(40);
  // Gives every key from 0 to 19 to two rows. After the shuffle record order says nothing about
  // key order, so the range can be met only along the index.
  for (std::int32_t i = 0; i < 40; ++i) keys[static_cast<std::size_t>(i)] = i / 2;
  std::shuffle(keys.begin(), keys.end(), random);
  for (std::int32_t i = 0; i < 40; ++i) fixture.Insert({keys[static_cast<std::size_t>(i)], i});
  TTestCursor& cursor = fixture.Cursor();
  // The range keys are record buffers filled in column A alone, and the field counts of 1 below
  // limit the comparison to that column. The cursor holds plain pointers to them, so they must
  // outlive their use.
  TTesselMemoryPtr low = cursor.AllocRecordBuffer();
  TTesselMemoryPtr high = cursor.AllocRecordBuffer();
  const std::int32_t from = 5;
  const std::int32_t to = 9;
  cursor.SetFieldData(0, &from, low.get());
  cursor.SetFieldData(0, &to, high.get());
  struct TCase {
    bool start_exclusive;
    bool end_exclusive;
    std::int32_t first;
    std::int32_t last;
  };
  // With limits 5 and 9, leaving out the start drops both rows with 5, and leaving out the end
  // drops both rows with 9. That gives 10, 8 and 8 rows.
  for (const TCase& test_case : std::vector<TCase>{{false, false, 5, 9}, {true, false, 6, 9}, {false, true, 5, 8}}) {
    cursor.SetIndexID(fixture.IndexID("BY_A"));
    cursor.SetRangeStartKey(low.get());
    cursor.SetRangeEndKey(high.get());
    cursor.SetRangeStartFieldCount(1);
    cursor.SetRangeEndFieldCount(1);
    cursor.SetRangeStartExclusive(test_case.start_exclusive);
    cursor.SetRangeEndExclusive(test_case.end_exclusive);
    // A view collected for the previous range would answer with the old rows, so it is dropped
    // whenever the limits change.
    if (cursor.RecordBitmap() != nullptr) cursor.RecordBitmap()->SetActive(false);
    std::vector<std::int32_t> seen;
    cursor.SetToBegin();
    while (table.GetRecord(cursor, M::grmNext) == R::grOK) seen.push_back(*fixture.Current()[0]);
    std::vector<std::int32_t> expected;
    // Inserts every key of the range twice, since two rows share it.
    for (std::int32_t key = test_case.first; key <= test_case.last; ++key) expected.insert(expected.end(), 2, key);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(table.GetCursorRecordCount(cursor), static_cast<std::int64_t>(expected.size()));
    // A search inside the range finds only rows of the range.
    TFakeExpression outside(&cursor, Comparison("A", TTesselComparisonOperator::kEqual, [] {
                              TTesselVariant value(TTesselDataType::bdtInteger);
                              value.SetAsInteger(12);
                              return value;
                            }()));
    cursor.SetToBegin();
    EXPECT_FALSE(table.Locate(cursor, &outside));
    // B is never negative, so every row satisfies this condition. The row found must then be the
    // first one of the range and not the first of the index.
    TFakeExpression inside(&cursor, Comparison("B", TTesselComparisonOperator::kGreaterOrEqual, [] {
                             TTesselVariant value(TTesselDataType::bdtInteger);
                             value.SetAsInteger(0);
                             return value;
                           }()));
    cursor.SetToBegin();
    ASSERT_TRUE(table.Locate(cursor, &inside));
    EXPECT_EQ(fixture.Current()[0], test_case.first);
  }
  // Both key buffers are freed before the fixture, so the cursor has to drop its pointers to them
  // here.
  cursor.SetRangeStartKey(nullptr);
  cursor.SetRangeEndKey(nullptr);
  cursor.SetIndexID(-1);
}

TEST(MemoryTableDataTest, ASequenceNameTakenInTheDatabaseGetsANumber) {
  TMemoryTableFixture fixture({{"ID", TTesselFieldType::aftAutoIncInteger}}, 1000);
  TTesselMemoryTableData& first = fixture.Create();
  // The rename changes the table's name but not that of its sequence, which keeps the old name in
  // use.
  first.RenameTable(nullptr, "OLD");
  // A new table of the old name: its sequence may not take the name the
  // renamed table's sequence still has.
  TTestCursor cursor({{"ID", TTesselFieldType::aftAutoIncInteger}});
  cursor.SetSession(&fixture.Session());
  cursor.SetTableName("T");
  TTesselTableData* second = fixture.Database().CreateTableData(cursor);
  second->CreateTable(cursor, fixture.Fields(), TTesselConstraintDefs(), TTesselIndexDefs());
  const std::string& old_name = first.SequenceManager()->SequenceDefs().GetItem(0).Name();
  const std::string& new_name = second->SequenceManager()->SequenceDefs().GetItem(0).Name();
  EXPECT_EQ(old_name, "$S_Autoinc$T$ID");
  // A result of 0 from rfind means that the name starts with the usual text. Being longer as well
  // shows that something was added to make it unique.
  EXPECT_EQ(new_name.rfind("$S_Autoinc$T$ID", 0), 0u);
  EXPECT_GT(new_name.size(), old_name.size());
}

TEST(MemoryTableDataTest, GotoKeyFindsTheFirstKeyThatHoldsAlongTheIndex) {
  TMemoryTableFixture fixture(2);
  fixture.AddIndex("BY_A", {"A"});
  TTesselMemoryTableData& table = fixture.Create();
  // Inserts the keys from 18 down to 0, so record order runs against the index, and the first
  // match in record order would often be the wrong one.
  for (std::int32_t i = 9; i >= 0; --i) fixture.Insert({i * 2, i});
  TTestCursor& cursor = fixture.Cursor();
  TTesselMemoryPtr key = cursor.AllocKeyBuffer();
  cursor.SetKeyBuffer(key.get());
  cursor.SetKeyFieldCount(1);
  cursor.SetIndexID(fixture.IndexID("BY_A"));
  struct TCase {
    std::uint8_t search_operator;
    std::int32_t key;
    std::optional<std::int32_t> found;  // A of the row found
  };
  // The keys are even, so searching for 5 fails when equality is asked and gives 6 with greater or
  // equal. Strictly greater than 6 gives 8, and nothing reaches 19 because 18 is the largest key.
  for (const TCase& test_case : std::vector<TCase>{{kTesselSearchEqual, 6, 6},
                                                   {kTesselSearchEqual, 5, std::nullopt},
                                                   {kTesselSearchGreaterOrEqual, 5, 6},
                                                   {kTesselSearchGreater, 6, 8},
                                                   {kTesselSearchGreaterOrEqual, 19, std::nullopt}}) {
    cursor.SetFieldData(0, &test_case.key, key.get());
    // Starts from the row in slot 0, so a failed search can be checked for having left the cursor
    // where it was.
    cursor.SetCurrentRecordID(TTesselRecordID{0, 0});
    ASSERT_EQ(table.GotoKey(cursor, test_case.search_operator), test_case.found.has_value()) << test_case.key;
    if (!test_case.found.has_value()) {
      EXPECT_EQ(cursor.CurrentRecordID().PageNo, 0);
      continue;
    }
    ASSERT_EQ(table.GetRecord(cursor, M::grmCurrent), R::grOK);
    EXPECT_EQ(fixture.Current()[0], test_case.found) << test_case.key;
  }
  // The key buffer belongs to this test and is freed before the fixture, so the pointer in the
  // cursor is cleared first.
  cursor.SetKeyBuffer(nullptr);
  cursor.SetIndexID(-1);
}

TEST(MemoryTableDataTest, UpdateAllRecordsWritesEveryRowWithItsIndexEntries) {
  TMemoryTableFixture fixture(2);
  fixture.AddIndex("BY_B", {"B"});
  TTesselMemoryTableData& table = fixture.Create();
  // B runs from 10 down to 6, so the row with A = 3 already holds the 7 that is written to all of
  // them. Its key does not change, while those of the others do.
  for (std::int32_t i = 0; i < 5; ++i) fixture.Insert({i, 10 - i});
  TTesselArrayOfTTesselVariant values;
  values.emplace_back(TTesselDataType::bdtInteger).SetAsInteger(7);
  const std::vector<std::string> names{"B"};
  table.UpdateAllRecords(fixture.Cursor(), names, false, values);
  std::vector<TRow> expected;
  for (std::int32_t i = 0; i < 5; ++i) expected.push_back({i, 7});
  EXPECT_EQ(fixture.Scan(), expected);
  // Five equal keys are allowed because the index is not unique. An old entry left in place would
  // make this more than five.
  EXPECT_EQ(fixture.Scan(fixture.IndexID("BY_B")).size(), 5u);
  const std::vector<std::string> unknown{"Z"};
  EXPECT_TRUE(RaisesTessel([&] { table.UpdateAllRecords(fixture.Cursor(), unknown, false, values); }, 11447,
                           "Cannot find field Z in table T"));
}

}  // namespace
