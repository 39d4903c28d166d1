// Statement tests: SQL text run through the processor over "MEMORY" tables
// made by the test, with the result cursor read back as text ("NULL" for a
// null), and the error of a failing run as its native code.
#ifndef MIROL_TESTS_SQLENGINE_SQL_STATEMENT_SUPPORT_STATEMENT_FIXTURE_H
#define MIROL_TESTS_SQLENGINE_SQL_STATEMENT_SUPPORT_STATEMENT_FIXTURE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/sql/statement/local_sql_processor.h"
#include "tests/sqlengine/sql/support/engine_fixture.h"

// A row of a test table or of a result: one text per column, nullopt null.
using TTextRow = std::vector<std::optional<std::string>>;

// A parameter of a run: a text, an integer or null.
struct TTestParam {
  std::string name;
  std::optional<std::string> text;
  std::optional<std::int64_t> integer;
};

struct TQueryResult {
  std::vector<std::string> columns;  // display names
  std::vector<TTextRow> rows;
  bool has_cursor = false;
  std::int64_t rows_affected = 0;
};

class TStatementTest : public TEngineTest {
 protected:
  // A memory table of the columns, filled with the rows (each value set
  // from its text in the column's type).
  void MakeTable(const std::string& name, const std::vector<TTestColumn>& columns, const std::vector<TTextRow>& rows,
                 const TTesselIndexDefs& indexes = TTesselIndexDefs());
  // Runs the text; the rows of the last statement's result.
  TQueryResult Run(const std::string& sql, const std::vector<TTestParam>& params = {});
  // Runs the text, which must fail; its native code (0 when it succeeded),
  // the message into `message` when given.
  std::int32_t RunError(const std::string& sql, std::string* message = nullptr,
                        const std::vector<TTestParam>& params = {});
  // The rows of a memory table, in its physical order.
  std::vector<TTextRow> TableRows(const std::string& name);
  bool TableExists(const std::string& name);

  static TQueryResult ReadResult(TTesselCursor* cursor);
};

// A one-column text row.
TTextRow Row(std::initializer_list<std::optional<std::string>> values);

#endif  // MIROL_TESTS_SQLENGINE_SQL_STATEMENT_SUPPORT_STATEMENT_FIXTURE_H
