/*
 * Builds small tables of integer columns in a memory database and checks what foreign keys do when
 * tables are created, rows are written or deleted, and keys or tables are added, renamed and
 * dropped. TKeyedTables owns the database, a session and one cursor for each table name, and the
 * tests work through its helpers with a table name and a row. A row travels through the cursor's
 * record buffer: Fill writes it, GetRecord loads the next one and Read decodes it. Except for a
 * self reference, a referenced table has to be made before the table whose key names it. Refusals
 * are matched by error code and message through RaisesTessel.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/table/memory_table_data.h"
#include "sqlengine/storage/base/error_table.h"
#include "tests/sqlengine/storage/support/table_cursor.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"
#include "tests/sqlengine/storage/support/test_session.h"

namespace {

using M = TTesselGetRecordMode;
using R = TTesselGetRecordResult;
using TRow = std::vector<std::optional<std::int32_t>>;

// The tests fill this with positional braces, so the member order matters: {"FK_C", "P", {"P_ID"},
// kTesselActionCascade} sets the delete action and leaves the update action and the match type at
// their defaults.
struct TKey {
  std::string name;
  std::string table;
  // Columns of the referencing table. Their number has to equal that of the referenced table's
  // primary key columns, otherwise the definition is refused with 11443.
  std::vector<std::string> columns;
  std::uint8_t on_delete = kTesselActionNoAction;
  std::uint8_t on_update = kTesselActionNoAction;
  // Decides how null key columns are treated; MatchTypesDecideWhichRowsAreChecked tells the values
  // 0, 1 and 2 apart.
  std::uint8_t match = 0;
};

// Memory tables of integer columns with primary keys and foreign keys, each
// with a cursor of its own, and the storage's cursor factory over them.
class TKeyedTables {
 public:
  TKeyedTables() : factory_(database_) { session_.SetDatabase(&database_); }

  // `defaults`: column -> default value.
  TTesselTableData& Make(const std::string& name, const std::vector<std::string>& columns,
                         const std::vector<std::string>& primary, const std::vector<TKey>& keys,
                         const std::map<std::string, std::int32_t>& defaults = {}) {
    TTesselFieldDefs fields;
    for (const std::string& column : columns) {
      TTesselFieldDef& field = fields.AddFieldDef();
      field.SetName(column);
      field.SetFieldType(TTesselFieldType::aftInteger, 0);
      // A column without an entry keeps no default from here. Table D in the set default test
      // needs one, since the action writes that value into its P_ID.
      if (defaults.count(column) > 0) field.DefaultValue().SetAsInteger(defaults.at(column));
    }
    TTesselIndexDefs indexes;
    TTesselConstraintDefs constraints;
    // An empty `primary` leaves the table without an index and without a key constraint, which the
    // "no primary key" case depends on.
    if (!primary.empty()) {
      TTesselIndexDef& index = indexes.AddIndexDef();
      index.SetName("PK_" + name);
      index.SetPrimary(true);
      index.SetUnique(true);
      index.SetColumnCount(static_cast<std::int32_t>(primary.size()));
      for (std::size_t i = 0; i < primary.size(); ++i) index.GetColumn(static_cast<std::int32_t>(i)).FieldName = primary[i];
      auto& constraint = constraints.AddPrimaryKey();
      constraint.SetName("PK_" + name);
      // The constraint points to its index by name, so both carry the same string. For table P
      // that is PK_P, the name later passed to DeleteConstraint and expected in the duplicate
      // message.
      constraint.SetTargetName("PK_" + name);
      for (const std::string& column : primary) constraint.Columns().push_back({column, -1});
    }
    for (const TKey& key : keys) {
      auto& constraint = constraints.AddForeignKey();
      constraint.SetName(key.name);
      constraint.SetTableName(key.table);
      constraint.SetOnDelete(key.on_delete);
      constraint.SetOnUpdate(key.on_update);
      constraint.SetMatchType(key.match);
      for (const std::string& column : key.columns) constraint.Columns().push_back({column, -1});
    }
    // The cursor comes before the table because CreateTableData and CreateTable both take it. It
    // moves into cursors_ only after the table has been created.
    auto cursor = std::make_unique<TTableCursor>(database_, &session_);
    cursor->SetTableName(name);
    // A data set that creates a table holds the definitions it creates.
    cursor->FieldDefs().Assign(fields);
    cursor->IndexDefs().Assign(indexes);
    TTesselTableData* table = database_.CreateTableData(*cursor);
    try {
      table->CreateTable(*cursor, fields, constraints, indexes);
    } catch (...) {
      // A refused definition must leave no table behind: the definitions test asks
      // TableExists("CHILD") afterwards. The error then goes on to the caller, and the cursor dies
      // with this call.
      database_.RemoveTable(table);
      throw;
    }
    // Done before the cursor is handed out, since Read takes the number of columns from its
    // FieldDefs.
    cursor->InitFieldDefs();
    // Making a second table under the same name would destroy the first one's cursor here, and
    // with it any reference a test got from Cursor.
    cursors_[name] = std::move(cursor);
    return *table;
  }

  // The key is the name given to Make, so a table renamed later is still reached under its first
  // name. A name that was never made throws std::out_of_range.
  TTableCursor& Cursor(const std::string& table) { return *cursors_.at(table); }

  // Writes values by position from column 0 and touches only as many columns as `row` has, so
  // callers pass full rows. Nothing reaches the table until InsertRecord or UpdateRecord runs.
  void Fill(const std::string& table, const TRow& row) {
    TTableCursor& cursor = Cursor(table);
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::int32_t field_no = static_cast<std::int32_t>(i);
      if (row[i].has_value()) {
        const std::int32_t value = *row[i];
        cursor.SetFieldData(field_no, &value, cursor.RecordBuffer());
      } else {
        // A null pointer in place of the value's address makes the column null, which keeps null
        // apart from 0.
        cursor.SetFieldData(field_no, nullptr, cursor.RecordBuffer());
      }
    }
  }
  // Checks the row's constraints as a post does, then stores it.
  void Insert(const std::string& table, const TRow& row) {
    TTableCursor& cursor = Cursor(table);
    Fill(table, row);
    // The check raises on a violation, so a refused row never gets to InsertRecord. The row is
    // new, hence the empty record ID, the flag set to true and no old buffer; Update passes the
    // opposite of each.
    cursor.Table().CheckConstraints(cursor, 0, false, TTesselRecordID{}, true, nullptr, cursor.RecordBuffer());
    // gtest's ASSERT macros return from the function they stand in, so this helper has to return
    // void. A failure here ends the helper but not the calling test.
    ASSERT_TRUE(cursor.Table().InsertRecord(cursor));
  }
  // Decodes whatever row the cursor's buffer holds and does not move the cursor. A false result
  // from GetFieldData becomes nullopt.
  TRow Read(const std::string& table) {
    TTableCursor& cursor = Cursor(table);
    TRow row;
    for (std::int32_t i = 0; i < cursor.FieldDefs().GetCount(); ++i) {
      std::int32_t value = 0;
      row.push_back(cursor.GetFieldData(i, &value, cursor.RecordBuffer()) ? std::optional<std::int32_t>(value)
                                                                            : std::nullopt);
    }
    return row;
  }
  std::vector<TRow> Rows(const std::string& table) {
    TTableCursor& cursor = Cursor(table);
    // Stepping from before the first row until GetRecord stops returning grOK gives an empty
    // vector for an empty table. The table's cursor is moved by this, so a position set by Find is
    // lost.
    cursor.SetToBegin();
    std::vector<TRow> rows;
    while (cursor.Table().GetRecord(cursor, M::grmNext) == R::grOK) rows.push_back(Read(table));
    return rows;
  }
  // Moves the cursor to the first row whose first column is `first`.
  void Find(const std::string& table, std::int32_t first) {
    TTableCursor& cursor = Cursor(table);
    cursor.SetToBegin();
    while (cursor.Table().GetRecord(cursor, M::grmNext) == R::grOK) {
      // Read gives an optional, and a null first column compares unequal to every number, so such
      // a row is passed over.
      if (Read(table)[0] == first) return;
    }
    FAIL() << "no row " << first << " in " << table;
  }
  // Makes no constraint check of its own, unlike Insert and Update: the referential actions and
  // refusals seen in the tests come out of DeleteRecord.
  bool Delete(const std::string& table, std::int32_t first) {
    Find(table, first);
    return Cursor(table).Table().DeleteRecord(Cursor(table));
  }
  // Changes the row whose first column is `first` to `row`, as a post does.
  bool Update(const std::string& table, std::int32_t first, const TRow& row) {
    Find(table, first);
    TTableCursor& cursor = Cursor(table);
    // Fill overwrites the record buffer in place, so the row as it was is copied out first. `old`
    // owns that copy until this method returns.
    TTesselMemoryPtr old = cursor.AllocRecordBuffer();
    std::memcpy(old.get(), cursor.RecordBuffer(), static_cast<std::size_t>(cursor.RecordBufferSize()));
    // UpdateRecord gets nothing but the cursor, so the old row has to be attached to it for the
    // old and the new key to be compared.
    cursor.SetOldRecordBuffer(old.get());
    Fill(table, row);
    // Runs before the write, as in Insert, but with the stored row's ID and old image, so the
    // check can tell the row being changed from the other rows.
    cursor.Table().CheckConstraints(cursor, 0, false, cursor.CurrentRecordID(), false, old.get(), cursor.RecordBuffer());
    const bool done = cursor.Table().UpdateRecord(cursor);
    // Detached while `old` still owns the memory, which is freed on return.
    cursor.SetOldRecordBuffer(nullptr);
    return done;
  }

  TTesselMemoryDatabaseData& Database() { return database_; }

 private:
  // Members are destroyed in reverse order of declaration: the cursors go first, then the factory
  // and the session, and the database they work on goes last. The constructor relies on the same
  // order when it hands database_ to factory_.
  TTesselMemoryDatabaseData database_;
  TTestSession session_;
  TTestCursorFactory factory_;
  std::map<std::string, std::unique_ptr<TTableCursor>> cursors_;
};

TEST(ForeignKeysTest, DefinitionsAreCheckedAgainstTheReferencedTable) {
  struct TCase {
    const char* name;
    std::vector<std::string> parent_primary;
    TKey key;
    std::int32_t code;
    const char* text;
  };
  // Each case breaks one condition and meets the ones before it. For "width", a parent key of two
  // columns (ID, X) stands against the single column P. For "missing column" the widths agree, one
  // against one, and the refusal comes from Q, which CHILD does not have.
  const std::vector<TCase> cases{
      {"missing table", {"ID"}, {"FK", "NOWHERE", {"P"}}, 11435,
       "Invalid foreign key 'FK' definition in table 'CHILD' - referenced table 'NOWHERE' does not exist"},
      {"no primary key", {}, {"FK", "PARENT", {"P"}}, 11442,
       "Invalid foreign key 'FK' definition in table 'CHILD' - referenced table 'PARENT' has no primary key"},
      {"width", {"ID", "X"}, {"FK", "PARENT", {"P"}}, 11443,
       "Invalid foreign key 'FK' definition in table 'CHILD' - referenced table 'PARENT' has primary key that does "
       "not correspond foreign key by number of fields"},
      {"missing column", {"ID"}, {"FK", "PARENT", {"Q"}}, 11419, "Field 'Q' not found"},
  };
  for (const TCase& test_case : cases) {
    // New tables for each case, because PARENT is made again with another primary key.
    TKeyedTables tables;
    tables.Make("PARENT", {"ID", "X"}, test_case.parent_primary, {});
    EXPECT_TRUE(RaisesTessel([&] { tables.Make("CHILD", {"C", "P"}, {"C"}, {test_case.key}); }, test_case.code,
                             test_case.text))
        << test_case.name;
    // The failed Make must also have taken back the table it had begun.
    EXPECT_FALSE(tables.Database().TableExists("CHILD")) << test_case.name;
  }
}

TEST(ForeignKeysTest, MatchTypesDecideWhichRowsAreChecked) {
  // Parent key (A, B); the child's key columns (X, Y) under each match type.
  struct TCase {
    std::uint8_t match;
    TRow child;
    bool accepted;
  };
  // The only parent row is (1, 1). Match 0 refuses (9, 9) but lets (null, 9) pass, as one null is
  // enough to skip the check. Match 1 refuses (null, 1) for mixing null with a value. Match 2
  // looks at the columns that are not null: (1, null) passes because a parent has 1 in A, while
  // (5, null) finds none. A key of nulls alone passes under each type.
  const std::vector<TCase> cases{
      {0, {1, 1, 1}, true},           {0, {2, 9, 9}, false},          {0, {3, std::nullopt, 9}, true},
      {0, {4, std::nullopt, std::nullopt}, true},
      {1, {5, 1, 1}, true},           {1, {6, std::nullopt, 1}, false}, {1, {7, std::nullopt, std::nullopt}, true},
      {2, {8, 1, std::nullopt}, true}, {2, {9, 5, std::nullopt}, false}, {2, {10, std::nullopt, std::nullopt}, true},
  };
  for (const TCase& test_case : cases) {
    TKeyedTables tables;
    tables.Make("P", {"A", "B"}, {"A", "B"}, {});
    tables.Insert("P", {1, 1});
    // The two action members are given only to reach `match`, the last member of TKey.
    tables.Make("C", {"ID", "X", "Y"}, {"ID"}, {{"FK_C", "P", {"X", "Y"}, kTesselActionNoAction, 0, test_case.match}});
    if (test_case.accepted) {
      tables.Insert("C", test_case.child);
      // The match type is converted to int because a std::uint8_t would be printed as a character.
      EXPECT_EQ(tables.Rows("C").size(), 1u) << int{test_case.match} << " row " << *test_case.child[0];
    } else {
      EXPECT_TRUE(RaisesTessel([&] { tables.Insert("C", test_case.child); }, 11420,
                               "Constraint foreign key 'FK_C' violated in table 'C'"))
          << int{test_case.match} << " row " << *test_case.child[0];
      // The refusal comes from the check ahead of the write, so the table is still empty.
      EXPECT_TRUE(tables.Rows("C").empty());
    }
  }
}

TEST(ForeignKeysTest, CascadesRunThroughThreeTables) {
  TKeyedTables tables;
  tables.Make("A", {"ID"}, {"ID"}, {});
  // B is both referencing and referenced, which makes it the link that a change to A has to pass
  // through to reach C.
  tables.Make("B", {"ID", "A_ID"}, {"ID"}, {{"FK_B", "A", {"A_ID"}, kTesselActionCascade, kTesselActionCascade}});
  tables.Make("C", {"ID", "B_ID"}, {"ID"}, {{"FK_C", "B", {"B_ID"}, kTesselActionCascade, kTesselActionCascade}});
  for (int a = 1; a <= 2; ++a) tables.Insert("A", {a});
  tables.Insert("B", {10, 1});
  tables.Insert("B", {11, 1});
  tables.Insert("B", {20, 2});
  tables.Insert("C", {100, 10});
  tables.Insert("C", {101, 11});
  tables.Insert("C", {200, 20});
  // Removing A 1 takes B 10 and 11, and their removal takes C 100 and 101. The branch A 2, B 20, C
  // 200 shares no key with them and has to survive.
  ASSERT_TRUE(tables.Delete("A", 1));
  EXPECT_EQ(tables.Rows("A"), (std::vector<TRow>{{2}}));
  EXPECT_EQ(tables.Rows("B"), (std::vector<TRow>{{20, 2}}));
  EXPECT_EQ(tables.Rows("C"), (std::vector<TRow>{{200, 20}}));
  // A changed key follows down the chain.
  ASSERT_TRUE(tables.Update("B", 20, {21, 2}));
  // B's primary key went from 20 to 21 while its A_ID stayed 2, so FK_B still holds and only FK_C
  // had something to carry on.
  EXPECT_EQ(tables.Rows("C"), (std::vector<TRow>{{200, 21}}));
}

TEST(ForeignKeysTest, ASelfReferenceCascadesThroughItsOwnRows) {
  TKeyedTables tables;
  // The key names the table that is just being created, so the definition check has to find EMP
  // while its creation is still under way.
  tables.Make("EMP", {"ID", "BOSS"}, {"ID"}, {{"FK_BOSS", "EMP", {"BOSS"}, kTesselActionCascade, kTesselActionNoAction}});
  // Each row refers to one stored earlier or to none, as Insert checks at once. The result is a
  // chain 1, 2, 3 and a separate row 4.
  tables.Insert("EMP", {1, std::nullopt});
  tables.Insert("EMP", {2, 1});
  tables.Insert("EMP", {3, 2});
  tables.Insert("EMP", {4, std::nullopt});
  EXPECT_TRUE(RaisesTessel([&] { tables.Insert("EMP", {5, 9}); }, 11420,
                           "Constraint foreign key 'FK_BOSS' violated in table 'EMP'"));
  // Deleting 1 removes 2, and removing 2 removes 3, so the cascade deletes from the same table it
  // is working on. Row 4 has no boss and stays.
  ASSERT_TRUE(tables.Delete("EMP", 1));
  EXPECT_EQ(tables.Rows("EMP"), (std::vector<TRow>{{4, std::nullopt}}));
}

TEST(ForeignKeysTest, SetNullAndSetDefaultRewriteTheReferencingRows) {
  TKeyedTables tables;
  tables.Make("P", {"ID"}, {"ID"}, {});
  tables.Make("N", {"ID", "P_ID"}, {"ID"}, {{"FK_N", "P", {"P_ID"}, kTesselActionSetNull, kTesselActionSetNull}});
  tables.Make("D", {"ID", "P_ID"}, {"ID"}, {{"FK_D", "P", {"P_ID"}, kTesselActionSetDefault, kTesselActionSetDefault}},
              {{"P_ID", 0}});
  // Parent 0 has to exist, because 0 is the default that the action writes into D and the
  // rewritten row refers to it.
  tables.Insert("P", {0});
  tables.Insert("P", {1});
  tables.Insert("P", {2});
  tables.Insert("N", {10, 1});
  tables.Insert("N", {11, 2});
  tables.Insert("D", {20, 1});
  tables.Insert("D", {21, 2});
  // N 10 and D 20 refer to the deleted parent and are kept: one gets null, the other 0. The rows
  // that refer to parent 2 are not touched.
  ASSERT_TRUE(tables.Delete("P", 1));
  EXPECT_EQ(tables.Rows("N"), (std::vector<TRow>{{10, std::nullopt}, {11, 2}}));
  EXPECT_EQ(tables.Rows("D"), (std::vector<TRow>{{20, 0}, {21, 2}}));
  // The key moves from 2 to 3, yet no referencing row follows it to 3: the update action gives N
  // 11 null and D 21 the default 0.
  ASSERT_TRUE(tables.Update("P", 2, {3}));
  EXPECT_EQ(tables.Rows("N"), (std::vector<TRow>{{10, std::nullopt}, {11, std::nullopt}}));
  EXPECT_EQ(tables.Rows("D"), (std::vector<TRow>{{20, 0}, {21, 0}}));
}

TEST(ForeignKeysTest, AKeyWithoutAnActionRefusesAndChangesNothing) {
  TKeyedTables tables;
  tables.Make("P", {"ID"}, {"ID"}, {});
  tables.Make("C", {"ID", "P_ID"}, {"ID"}, {{"FK_C", "P", {"P_ID"}, kTesselActionNone, kTesselActionNone}});
  tables.Insert("P", {1});
  tables.Insert("P", {2});
  tables.Insert("C", {10, 1});
  // C 10 still refers to P 1, so the refusal is raised inside DeleteRecord, after Find has placed
  // the cursor.
  EXPECT_TRUE(RaisesTessel([&] { tables.Delete("P", 1); }, 11455,
                           "Cannot delete record(s) in table 'P' - constraint foreign key 'FK_C' in table 'C' violated"));
  // The key 5 is free in P, so the reference from C 10 is all that stands in the way.
  EXPECT_TRUE(RaisesTessel([&] { tables.Update("P", 1, {5}); }, 11454,
                           "Cannot update record(s) in table 'P' - constraint foreign key 'FK_C' in table 'C' violated"));
  // Both tables are compared in full, as neither refusal may leave a partial change.
  EXPECT_EQ(tables.Rows("P"), (std::vector<TRow>{{1}, {2}}));
  EXPECT_EQ(tables.Rows("C"), (std::vector<TRow>{{10, 1}}));
  // A row nobody references goes.
  EXPECT_TRUE(tables.Delete("P", 2));
  // Emptying a referenced table with delete actions is refused.
  EXPECT_TRUE(RaisesTessel([&] { tables.Cursor("P").Table().EmptyTable(&tables.Cursor("P")); }, 11494,
                           "Cannot empty table 'P' - foreign key(s) with delete action referencing this table exists"));
}

// Runs one statement twice. The runs differ only in whether C holds a row that refers to P 1, and
// that decides whether the first row's change is undone.
TEST(ForeignKeysTest, AStatementRefusedPartWayKeepsItsRowsOnlyOnceAnActionChangedOthers) {
  TKeyedTables tables;
  tables.Make("P", {"ID"}, {"ID"}, {});
  tables.Make("R", {"ID", "P_ID"}, {"ID"}, {{"FK_R", "P", {"P_ID"}, kTesselActionNone, kTesselActionNone}});
  tables.Make("C", {"ID", "P_ID"}, {"ID"}, {{"FK_C", "P", {"P_ID"}, kTesselActionCascade, kTesselActionCascade}});
  for (int id = 1; id <= 4; ++id) tables.Insert("P", {id});
  tables.Insert("R", {20, 4});
  TTesselArrayOfTTesselVariant values;
  // Every row is to get the key 7. P 1 can take it, and P 2 then collides with it.
  values.emplace_back(TTesselDataType::bdtInteger).SetAsInteger(7);
  const std::vector<std::string> names{"ID"};
  // Column names and values pair up by position. The lambda holds references, so `names` and
  // `values` have to outlive both runs.
  auto update_all = [&] { tables.Cursor("P").Table().UpdateAllRecords(tables.Cursor("P"), names, false, values); };
  // The first row's key moves without touching a referencing row, the
  // second is refused: the first row gets its key back.
  EXPECT_TRUE(RaisesTessel(update_all, 30319, "Primary Key constraint 'PK_P' violated. Duplicate found."));
  EXPECT_EQ(tables.Rows("P"), (std::vector<TRow>{{1}, {2}, {3}, {4}}));
  // Once a cascade has moved referencing rows, the rows written before the
  // refusal stay, so every reference still finds its row.
  tables.Insert("C", {10, 1});
  EXPECT_TRUE(RaisesTessel(update_all, 30319, "Primary Key constraint 'PK_P' violated. Duplicate found."));
  // P 1 became 7 and the cascade turned C 10 into (10, 7) before P 2 was refused. Going back to 1
  // would leave C 10 without a parent.
  EXPECT_EQ(tables.Rows("P"), (std::vector<TRow>{{7}, {2}, {3}, {4}}));
  EXPECT_EQ(tables.Rows("C"), (std::vector<TRow>{{10, 7}}));
  // The statement stops at the second row, so P 4 and the row that refers to it are never reached.
  EXPECT_EQ(tables.Rows("R"), (std::vector<TRow>{{20, 4}}));
}

TEST(ForeignKeysTest, KeysAddedLaterCheckTheRowsAndDropWithTheirCompanion) {
  TKeyedTables tables;
  TTesselTableData& parent = tables.Make("P", {"ID"}, {"ID"}, {});
  TTesselTableData& child = tables.Make("C", {"ID", "P_ID"}, {"ID"}, {});
  tables.Insert("P", {1});
  tables.Insert("C", {10, 1});
  // Accepted because C has no foreign key yet. Parent 2 is missing, which makes the first attempt
  // to add the key fail.
  tables.Insert("C", {11, 2});
  TTesselConstraintDefForeignKey key;
  key.SetName("FK_LATE");
  key.SetTableName("P");
  key.SetOnDelete(kTesselActionCascade);
  key.Columns().push_back({"P_ID", -1});
  // Row 11 refers to a parent that does not exist.
  EXPECT_TRUE(RaisesTessel([&] { child.AddForeignKey(tables.Cursor("C"), key); }, 11586,
                           "Constraint foreign key 'FK_LATE' violated in table 'C'"));
  // A refused key leaves nothing on either side, neither the constraint in C nor an action in P.
  EXPECT_LT(child.ConstraintDefs().IndexOfName("FK_LATE"), 0);
  EXPECT_FALSE(parent.ConstraintDefs().HasForeignKeyActions());
  // Gives row 11 its parent, so the very same definition is accepted now.
  tables.Insert("P", {2});
  child.AddForeignKey(tables.Cursor("C"), key);
  ASSERT_GE(child.ConstraintDefs().IndexOfName("FK_LATE"), 0);
  // The referenced table keeps a companion of the key, named after it with _Action added. It has
  // to appear and disappear together with the key in C.
  EXPECT_GE(parent.ConstraintDefs().IndexOfName("FK_LATE_Action"), 0);
  EXPECT_TRUE(RaisesTessel([&] { child.AddForeignKey(tables.Cursor("C"), key); }, 11588,
                           "Cannot create foreign key 'FK_LATE' in table 'C' - constraint with such name already exists"));
  // The referenced primary key cannot go while the key refers to it.
  EXPECT_TRUE(RaisesTessel([&] { parent.DeleteConstraint(&tables.Cursor("P"), "PK_P", false, false); }, 11483,
                           "Cannot delete constraint primary key 'PK_P' in table 'P' - foreign key(s) referencing "
                           "this table exists"));
  EXPECT_TRUE(RaisesTessel([&] { parent.DeleteTable(nullptr, false, false); }, 11481,
                           "Cannot delete table 'P' - foreign key constraint(s) violated"));
  EXPECT_TRUE(RaisesTessel([&] { child.RenameField(nullptr, "P_ID", "PARENT"); }, 11488,
                           "Cannot rename field 'P_ID' in table 'C' - foreign key 'FK_LATE' includes this field"));
  // Dropping the key drops its action in the other table.
  child.DeleteConstraint(&tables.Cursor("C"), "FK_LATE", false, false);
  EXPECT_LT(child.ConstraintDefs().IndexOfName("FK_LATE"), 0);
  EXPECT_FALSE(parent.ConstraintDefs().HasForeignKeyActions());
  // With the cascade gone, deleting P 1 leaves both rows of C in place, including C 10, which
  // referred to it.
  ASSERT_TRUE(tables.Delete("P", 1));
  EXPECT_EQ(tables.Rows("C").size(), 2u);
}

TEST(ForeignKeysTest, RenamingATableRenamesItInTheKeysOfOthers) {
  TKeyedTables tables;
  TTesselTableData& parent = tables.Make("P", {"ID"}, {"ID"}, {});
  TTesselTableData& child = tables.Make("C", {"ID", "P_ID"}, {"ID"}, {{"FK_C", "P", {"P_ID"}, kTesselActionCascade}});
  tables.Make("Q", {"ID"}, {"ID"}, {});
  // Table Q is in the way of the name q, so table names are compared without regard to case.
  EXPECT_TRUE(RaisesTessel([&] { parent.RenameTable(&tables.Cursor("P"), "q"); }, 11491,
                           "Cannot rename table 'P' to 'q' - table with such name already exists"));
  parent.RenameTable(&tables.Cursor("P"), "PARENT");
  EXPECT_EQ(parent.Name(), "PARENT");
  // The key belongs to C, but its table name has to follow the rename of P, or it would point to a
  // table that no longer exists.
  const TTesselConstraintDef& key = child.ConstraintDefs().GetItem(child.ConstraintDefs().IndexOfName("FK_C"));
  EXPECT_EQ(key.TableName(), "PARENT");
  // The key still works under the new name.
  tables.Cursor("P").SetTableName("PARENT");
  // The helpers still look up the cursor under "P", though the table behind it is now PARENT.
  tables.Insert("P", {1});
  tables.Insert("C", {10, 1});
  EXPECT_TRUE(RaisesTessel([&] { tables.Insert("C", {11, 5}); }, 11420,
                           "Constraint foreign key 'FK_C' violated in table 'C'"));
}

TEST(ForeignKeysTest, DeletingAReferencingTableTakesItsActionsFromTheOthers) {
  TKeyedTables tables;
  TTesselTableData& parent = tables.Make("P", {"ID"}, {"ID"}, {});
  TTesselTableData& child = tables.Make("C", {"ID", "P_ID"}, {"ID"}, {{"FK_C", "P", {"P_ID"}, kTesselActionCascade}});
  tables.Insert("P", {1});
  tables.Insert("C", {10, 1});
  // C is the referencing side and nothing refers to it, yet with false as the second argument its
  // own foreign key is enough for a refusal.
  EXPECT_TRUE(RaisesTessel([&] { child.DeleteTable(tables.Cursor("C").Session(), false, false); }, 11481,
                           "Cannot delete table 'C' - foreign key constraint(s) violated"));
  // The second argument is now true, and the table goes even though C 10 refers to P 1.
  child.DeleteTable(tables.Cursor("C").Session(), true, false);
  EXPECT_FALSE(tables.Database().TableExists("C"));
  // Had the cascade stayed in P, deleting P 1 would have to act on a table that is gone.
  EXPECT_FALSE(parent.ConstraintDefs().HasForeignKeyActions());
  // The parent no longer refers anywhere: its rows and the table itself go.
  ASSERT_TRUE(tables.Delete("P", 1));
  // Here false is enough, since no foreign key involves P any more.
  parent.DeleteTable(tables.Cursor("P").Session(), false, false);
  EXPECT_EQ(tables.Database().TableCount(), 0);
}

}  // namespace
