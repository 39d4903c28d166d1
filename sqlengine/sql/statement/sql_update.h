// TTesselSQLUpdate: UPDATE [MEMORY] table [PASSWORD 'text'] SET column "="
// value {"," column "=" value} [WHERE condition].
//
// Parse reads the SET list, then rewrites the statement's own tokens into
// "SELECT * FROM [MEMORY] table [WHERE ...]" for its SELECT, which finds
// the rows. Execute runs that SELECT for a live result, which must be the
// table itself ("Cannot update record in temporary mode" otherwise, before
// any row changes), checks every SET column (11590), and under the table's
// intention-to-write lock changes the rows in one storage call:
//   - constants and no BLOB column, no update handlers: the values once;
//   - otherwise the values are evaluated on each row as the storage reads
//     it, with the Before handler (which may block the row) per row and the
//     After handlers once every row is written.
// Either way the statement is all or nothing: a row refused part-way (a
// constraint, a value that does not fit, a handler's block) takes back the
// rows written before it. The rows are collected before the first is
// written, so a change of the key of the index the search walks never
// visits a row twice. RowsAffected is the number of rows changed. A BLOB or
// memo column takes its value as INSERT writes one; set from another BLOB
// field it gets that field's data exactly.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_SQL_UPDATE_H
#define MIROL_SQLENGINE_SQL_STATEMENT_SQL_UPDATE_H

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/statement/sql_command.h"
#include "sqlengine/sql/statement/sub_query_runner.h"

class TTesselLocalCursor;
class TTesselSQLSelect;

class TTesselSQLUpdate : public TTesselSQLCommand {
 public:
  ~TTesselSQLUpdate() override;

  void Parse() override;
  void Execute(bool top_level, bool request_live, bool& read_only) override;

  const std::string& TableName() const { return table_name_; }
  const std::vector<std::string>& ColumnNames() const { return column_names_; }

 private:
  friend class TTesselSQLCommand;
  TTesselSQLUpdate(TTesselLexer& lexer, const TTesselStatementContext& context);

  void ParseSetList();
  // The tokens become SELECT * FROM [MEMORY] table [WHERE ...].
  void RewriteAsSelect();
  void UpdateRows(TTesselLocalCursor& cursor);

  std::string table_name_;
  std::string password_;  // read, not used
  std::vector<std::string> column_names_;
  std::vector<std::unique_ptr<TTesselExpression>> values_;  // the i-th for the i-th column
  std::unique_ptr<TTesselSQLSelect> select_;                // the row source; freed after Execute
  // The sub-query nodes of the SET values run through it.
  TTesselStatementSubQueryRunner sub_query_runner_{Context()};
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_SQL_UPDATE_H
