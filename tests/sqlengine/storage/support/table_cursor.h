// A cursor over a table of a database, as the SQL half's local cursor serves
// the storage: it opens the table named by its TableName (registering with
// it), takes the table's definitions and record layout, and forwards the
// row operations the storage asks of a private cursor to the table. The
// factory hands such cursors and fake expressions to the storage.
#ifndef MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TABLE_CURSOR_H
#define MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TABLE_CURSOR_H

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sqlengine/storage/database/database_objects.h"
#include "sqlengine/storage/interface/expression_interface.h"
#include "sqlengine/storage/table/table_data.h"
#include "tests/sqlengine/storage/support/test_cursor.h"

class TTableCursor : public TTestCursor {
 public:
  // The database must outlive the cursor.
  TTableCursor(TTesselDatabaseData& database, TTesselBaseSession* session);
  ~TTableCursor() override;

  // The table of the cursor's name, without opening it; throws when none.
  TTesselTableData& Table() const;
  // Takes the table's definitions and layout and a record buffer of that
  // layout (all null).
  void InitFieldDefs() override;

  void OpenTable(const TTesselFieldDefs&, const TTesselIndexDefs&, const TTesselConstraintDefs&) override;
  void CloseTable() override;
  void SetSearchCondition(TTesselBaseExpression* condition) override;
  std::int64_t GetRecordCount() override;
  TTesselGetRecordResult GetRecord(TTesselGetRecordMode mode) override;
  void DeleteAllRecords() override;
  void UpdateAllRecords(std::span<const std::string> field_names, const TTesselArrayOfTTesselVariant& values,
                        bool skip_foreign_keys) override;
  void DropConstraint(std::string_view name, bool force, bool keep_partner) override;

 private:
  TTesselDatabaseData& database_;
  TTesselTableData* opened_ = nullptr;  // registered with, while open
  TTesselMemoryPtr own_record_;
};

// Registers itself as the storage's factory for its lifetime.
class TTestCursorFactory : public TTesselCursorFactory {
 public:
  // The database must outlive the factory.
  explicit TTestCursorFactory(TTesselDatabaseData& database);
  ~TTestCursorFactory() override;

  std::unique_ptr<TTesselCursor> CreateLocalCursor(TTesselBaseSession* session) override;
  std::unique_ptr<TTesselBaseExpression> CreateExpression() override;

 private:
  TTesselDatabaseData& database_;
  TTesselCursorFactory* previous_;
};

#endif  // MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_TABLE_CURSOR_H
