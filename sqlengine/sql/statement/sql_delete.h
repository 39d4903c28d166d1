// TTesselSQLDelete: DELETE followed by what a SELECT accepts after its
// select list (FROM references [WHERE ...] [GROUP BY ...] [HAVING ...]
// [ORDER BY ...]).
//
// Parse rewrites the statement's own tokens so that its SELECT reads
// "SELECT * FROM ..." (one token added at the front, the first two
// overwritten); the SELECT leaves the first token it did not take current,
// and the processor refuses it. Execute runs that SELECT for a live result,
// which must be the table itself (else "Cannot delete record in temporary
// mode" before anything is deleted), then:
//   - without delete handlers on the query's database component: every row
//     of the result goes in one storage call; RowsAffected is their count;
//   - with them: row by row under the table's intention-to-write lock, each
//     row's Before handler (which may block it) and After handler naming the
//     query.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_SQL_DELETE_H
#define MIROL_SQLENGINE_SQL_STATEMENT_SQL_DELETE_H

#include <memory>

#include "sqlengine/sql/statement/sql_command.h"

class TTesselLocalCursor;
class TTesselSQLSelect;

class TTesselSQLDelete : public TTesselSQLCommand {
 public:
  ~TTesselSQLDelete() override;

  void Parse() override;
  void Execute(bool top_level, bool request_live, bool& read_only) override;

 private:
  friend class TTesselSQLCommand;
  TTesselSQLDelete(TTesselLexer& lexer, const TTesselStatementContext& context);

  void DeleteWithEvents(TTesselLocalCursor& cursor);

  std::unique_ptr<TTesselSQLSelect> select_;  // the row source; freed after Execute
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_SQL_DELETE_H
