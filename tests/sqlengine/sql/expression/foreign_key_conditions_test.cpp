// Storage's foreign-key checks and actions running on the key conditions
// the SQL half's expressions build.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/table/memory_table_data.h"
#include "tests/sqlengine/sql/support/sql_table_cursor.h"
#include "tests/sqlengine/sql/support/tessel_error.h"
#include "tests/sqlengine/storage/support/test_session.h"

namespace {

using TRow = std::vector<std::optional<std::int32_t>>;

// Memory tables of integer columns, a primary key on the first column and
// at most one foreign key, each with a cursor of its own.
class TKeyedTables {
 public:
  // The factory is handed the database here and the session is pointed at it in the body, so both
  // work on the one database that Make later creates its tables in.
  TKeyedTables() : factory_(database_) { session_.SetDatabase(&database_); }

  // An empty key_table makes a table without a foreign key. Otherwise key_column is this table's
  // own referencing column, and on_delete serves as the action for updates too. The list of
  // columns must not be empty, since its first entry becomes the primary key.
  void Make(const std::string& name, const std::vector<std::string>& columns, const std::string& key_table = {},
            const std::string& key_column = {}, std::uint8_t on_delete = kTesselActionNoAction) {
    TTesselFieldDefs fields;
    for (const std::string& column : columns) fields.AddFieldDef().SetName(column);
    for (std::int32_t i = 0; i < fields.GetCount(); ++i) fields.GetItem(i).SetFieldType(TTesselFieldType::aftInteger, 0);
    TTesselIndexDefs indexes;
    TTesselIndexDef& index = indexes.AddIndexDef();
    // The index and the primary key constraint get the same name, and the constraint's target name
    // below repeats it. For "C" all three read PK_C.
    index.SetName("PK_" + name);
    index.SetPrimary(true);
    index.SetUnique(true);
    index.SetColumnCount(1);
    index.GetColumn(0).FieldName = columns[0];
    TTesselConstraintDefs constraints;
    auto& primary = constraints.AddPrimaryKey();
    primary.SetName("PK_" + name);
    primary.SetTargetName("PK_" + name);
    primary.Columns().push_back({columns[0], -1});
    if (!key_table.empty()) {
      auto& key = constraints.AddForeignKey();
      // The tests' expected messages quote this name: Make("C", ...) gives FK_C.
      key.SetName("FK_" + name);
      key.SetTableName(key_table);
      key.SetOnDelete(on_delete);
      key.SetOnUpdate(on_delete);
      key.Columns().push_back({key_column, -1});
    }
    // The cursor needs its table name and definitions before the database makes the table data
    // from it. It goes into the map last, because the move empties the local pointer.
    auto cursor = std::make_unique<TSqlTableCursor>(database_, &session_);
    cursor->SetTableName(name);
    cursor->FieldDefs().Assign(fields);
    cursor->IndexDefs().Assign(indexes);
    TTesselTableData* table = database_.CreateTableData(*cursor);
    table->CreateTable(*cursor, fields, constraints, indexes);
    cursor->InitFieldDefs();
    cursors_[name] = std::move(cursor);
  }

  TSqlTableCursor& Cursor(const std::string& table) { return *cursors_.at(table); }

  // The constraints are checked in a call of their own before the insert. When the check raises an
  // error, InsertRecord is not reached and the row stays out.
  void Insert(const std::string& table, const TRow& row) {
    TSqlTableCursor& cursor = Cursor(table);
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::int32_t value = row[i].value_or(0);
      // A null field is passed as a null pointer, so the 0 that value_or puts in its place is not
      // stored. Columns beyond the end of a short row are not written here.
      cursor.SetFieldData(static_cast<std::int32_t>(i), row[i].has_value() ? &value : nullptr, cursor.RecordBuffer());
    }
    cursor.Table().CheckConstraints(cursor, 0, false, TTesselRecordID{}, true, nullptr, cursor.RecordBuffer());
    ASSERT_TRUE(cursor.Table().InsertRecord(cursor));
  }
  // Insert, Delete and this scan share one cursor per table, so it has to go back to the beginning
  // before reading. Keys come in scan order, not sorted here.
  std::vector<std::int32_t> Keys(const std::string& table) {
    TSqlTableCursor& cursor = Cursor(table);
    cursor.SetToBegin();
    std::vector<std::int32_t> keys;
    while (cursor.Table().GetRecord(cursor, TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
      std::int32_t key = 0;
      cursor.GetFieldData(0, &key, cursor.RecordBuffer());
      keys.push_back(key);
    }
    return keys;
  }
  // The scan stops with the cursor on the matching record, which is the one DeleteRecord then acts
  // on. A key that is not found gives false, while a refused delete shows up as an error.
  bool Delete(const std::string& table, std::int32_t key) {
    TSqlTableCursor& cursor = Cursor(table);
    cursor.SetToBegin();
    while (cursor.Table().GetRecord(cursor, TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
      std::int32_t value = 0;
      cursor.GetFieldData(0, &value, cursor.RecordBuffer());
      if (value == key) return cursor.Table().DeleteRecord(cursor);
    }
    return false;
  }

 private:
  // Members are destroyed in reverse order, so the cursors go first, while the session and
  // database they were built on still exist. The factory also needs the database constructed
  // before it.
  TTesselMemoryDatabaseData database_;
  TTestSession session_;
  TSqlCursorFactory factory_;
  std::map<std::string, std::unique_ptr<TSqlTableCursor>> cursors_;
};

TEST(ForeignKeyConditionsTest, ReferencesAreCheckedAndCascadeThroughRealConditions) {
  TKeyedTables tables;
  tables.Make("P", {"ID"});
  tables.Make("C", {"ID", "P_ID"}, "P", "P_ID", kTesselActionCascade);
  tables.Insert("P", {1});
  tables.Insert("P", {2});
  tables.Insert("C", {10, 1});
  tables.Insert("C", {11, 1});
  tables.Insert("C", {20, 2});
  tables.Insert("C", {30, std::nullopt});  // a null key references nothing
  // P holds only 1 and 2, so a reference to 3 is refused. The key list at the end, without 40,
  // shows that the row was not kept.
  EXPECT_TESSEL_ERROR(tables.Insert("C", {40, 3}), 11420, "Constraint foreign key 'FK_C' violated in table 'C'");
  // One delete in P also takes rows 10 and 11 out of C, both of which reference 1. Row 20
  // references 2 and row 30 holds null, so they remain.
  ASSERT_TRUE(tables.Delete("P", 1));
  EXPECT_EQ(tables.Keys("P"), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(tables.Keys("C"), (std::vector<std::int32_t>{20, 30}));
}

TEST(ForeignKeyConditionsTest, AReferencedRowWithoutAnActionStays) {
  TKeyedTables tables;
  tables.Make("P", {"ID"});
  tables.Make("C", {"ID", "P_ID"}, "P", "P_ID", kTesselActionNone);
  tables.Insert("P", {1});
  tables.Insert("P", {2});
  tables.Insert("C", {10, 1});
  EXPECT_TESSEL_ERROR(tables.Delete("P", 1), 11455,
                      "Cannot delete record(s) in table 'P' - constraint foreign key 'FK_C' in table 'C' violated");
  // No row of C references 2, so this delete goes through with the same foreign key in place. Key
  // 1 alone is left, which also proves that the refused delete removed nothing.
  EXPECT_TRUE(tables.Delete("P", 2));
  EXPECT_EQ(tables.Keys("P"), (std::vector<std::int32_t>{1}));
}

}  // namespace
