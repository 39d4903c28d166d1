// Tests of the engine's SQL half: a fixture that starts the engine for each
// test, supplies equality expressions for the storage's foreign-key paths
// (the expression layer is not part of these tests), and afterwards drops
// every table left in "MEMORY" before it shuts the engine down.
#ifndef MIROL_TESTS_SQLENGINE_SQL_SUPPORT_ENGINE_FIXTURE_H
#define MIROL_TESTS_SQLENGINE_SQL_SUPPORT_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/cursor/local_cursor_factory.h"
#include "sqlengine/sql/engine/database.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/engine/local_session.h"
#include "sqlengine/storage/value/field_types.h"

// The engine's own factory, registered for the test's life: the storage's
// foreign-key checks and cascades run on the expression layer's conditions.
class TTestCursorFactory : public TTesselLocalCursorFactory {
 public:
  TTestCursorFactory() : previous_(TesselCursorFactory()) { SetTesselCursorFactory(this); }
  ~TTestCursorFactory() override { SetTesselCursorFactory(previous_); }

 private:
  TTesselCursorFactory* previous_;
};

struct TTestColumn {
  TTestColumn(std::string column_name, TTesselFieldType column_type = TTesselFieldType::aftInteger,
              std::int32_t column_size = 0, std::optional<std::int32_t> column_default = std::nullopt)
      : name(std::move(column_name)), type(column_type), size(column_size), default_value(column_default) {}

  std::string name;
  TTesselFieldType type;
  std::int32_t size;
  std::optional<std::int32_t> default_value;  // of an integer column
};

// One integer row; nullopt is null.
using TIntRow = std::vector<std::optional<std::int32_t>>;

class TEngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A connected engine session on "MEMORY" or "TEMP".
  TTesselLocalSession& Session(const std::string& database = "MEMORY");
  // A cursor in the session on the table, with the flags of its database.
  std::unique_ptr<TTesselLocalCursor> NewCursor(const std::string& table, const std::string& database = "MEMORY");
  static std::unique_ptr<TTesselFieldDefs> Fields(const std::vector<TTestColumn>& columns);
  // Opens `cursor` on a memory table made from the columns (and indexes),
  // with a record buffer of its own.
  void OpenNew(TTesselLocalCursor& cursor, const std::vector<TTestColumn>& columns,
               const TTesselIndexDefs& indexes = TTesselIndexDefs(),
               const TTesselConstraintDefs& constraints = TTesselConstraintDefs());
  // Opens an existing table and gives the cursor a record buffer.
  void OpenExisting(TTesselLocalCursor& cursor);
  // Fills the integer fields of the cursor's buffer and posts a new row.
  void Append(TTesselLocalCursor& cursor, const TIntRow& row);
  // The integer fields of the buffer.
  static TIntRow Read(const TTesselLocalCursor& cursor);
  // Every row in the cursor's order, from the start.
  static std::vector<TIntRow> Rows(TTesselLocalCursor& cursor);
  static std::unique_ptr<TTesselIndexDefs> PrimaryIndex(const std::string& name, const std::vector<std::string>& columns);

  TTesselEngine& Engine() { return TTesselEngine::Get(); }

 private:
  std::vector<std::unique_ptr<TTesselLocalSession>> sessions_;
  std::vector<TTesselMemoryPtr> buffers_;
  std::unique_ptr<TTestCursorFactory> factory_;
};

#endif  // MIROL_TESTS_SQLENGINE_SQL_SUPPORT_ENGINE_FIXTURE_H
