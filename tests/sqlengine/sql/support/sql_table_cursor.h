// A cursor over a table of a database, standing in for the local cursor
// until it lands: it opens the table named by its TableName (registering
// with it), takes the table's definitions and record layout, and forwards
// the row operations storage asks of a private cursor. Its factory hands
// storage such cursors and the SQL half's real expressions.
#ifndef MIROL_TESTS_SQLENGINE_SQL_SUPPORT_SQL_TABLE_CURSOR_H
#define MIROL_TESTS_SQLENGINE_SQL_SUPPORT_SQL_TABLE_CURSOR_H

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sqlengine/storage/database/database_objects.h"
#include "sqlengine/storage/interface/expression_interface.h"
#include "sqlengine/storage/table/table_data.h"
#include "tests/sqlengine/storage/support/test_cursor.h"

class TSqlTableCursor : public TTestCursor {
 public:
  // The database must outlive the cursor.
  TSqlTableCursor(TTesselDatabaseData& database, TTesselBaseSession* session);
  ~TSqlTableCursor() override;

  // The table of the cursor's name; throws when none.
  TTesselTableData& Table() const;
  void InitFieldDefs() override;
  void OpenTable(const TTesselFieldDefs&, const TTesselIndexDefs&, const TTesselConstraintDefs&) override;
  void CloseTable() override;
  void SetSearchCondition(TTesselBaseExpression* condition) override;
  std::int64_t GetRecordCount() override;
  TTesselGetRecordResult GetRecord(TTesselGetRecordMode mode) override;
  void DeleteAllRecords() override;
  void UpdateAllRecords(std::span<const std::string> field_names, const TTesselArrayOfTTesselVariant& values,
                        bool skip_foreign_keys) override;

 private:
  TTesselDatabaseData& database_;
  TTesselTableData* opened_ = nullptr;  // registered with, while open
  TTesselMemoryPtr own_record_;
};

// Registers itself as storage's factory for its lifetime.
class TSqlCursorFactory : public TTesselCursorFactory {
 public:
  // The database must outlive the factory.
  explicit TSqlCursorFactory(TTesselDatabaseData& database);
  ~TSqlCursorFactory() override;

  std::unique_ptr<TTesselCursor> CreateLocalCursor(TTesselBaseSession* session) override;
  std::unique_ptr<TTesselBaseExpression> CreateExpression() override;

 private:
  TTesselDatabaseData& database_;
  TTesselCursorFactory* previous_;
};

#endif  // MIROL_TESTS_SQLENGINE_SQL_SUPPORT_SQL_TABLE_CURSOR_H
