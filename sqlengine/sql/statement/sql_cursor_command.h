// TTesselSQLCursorCommand: the base of the statements that return rows.
// Execute builds the statement's operator tree, runs it (into the INTO
// table when one is named) and exposes the root's result cursor.
//
// Execute, in order: the previous tree is freed and a new one built; the
// tree's tables are opened for shared reading (BeginRead); an INTO target
// is refused when its table exists already (30247: replacing it would lose
// its rows), else named as the tree's result table; the tree runs; the
// result's read-only state is settled; the reading ends (EndRead, also
// when a step failed; the tree then stays with the command).
//
// The result cursor belongs to the tree and is valid after Execute until
// the command is freed or executed again. Thread safety: one thread.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_SQL_CURSOR_COMMAND_H
#define MIROL_SQLENGINE_SQL_STATEMENT_SQL_CURSOR_COMMAND_H

#include <memory>
#include <string>

#include "sqlengine/sql/statement/sql_command.h"

class TTesselAO;

class TTesselSQLCursorCommand : public TTesselSQLCommand {
 public:
  ~TTesselSQLCursorCommand() override;

  void Execute(bool top_level, bool request_live, bool& read_only) override;
  TTesselCursor* GetResultCursor() override;

  // Hooks of the statements; a SELECT's first does nothing, its second
  // frees what the statement kept for its run.
  virtual void Prepare() = 0;
  virtual void Release() = 0;
  // A new operator tree for one execution; the caller owns it.
  virtual std::unique_ptr<TTesselAO> BuildOperatorTree() = 0;

  TTesselAO* OperatorTree() const { return operator_tree_.get(); }
  const std::string& IntoTableName() const { return into_table_name_; }
  const std::string& IntoDatabaseName() const { return into_database_name_; }
  bool RequestLive() const { return request_live_; }
  void SetRequestLive(bool live) { request_live_ = live; }

 protected:
  TTesselSQLCursorCommand(TTesselLexer& lexer, const TTesselStatementContext& context);

  void SetIntoTarget(std::string table_name, std::string database_name) {
    into_table_name_ = std::move(table_name);
    into_database_name_ = std::move(database_name);
  }
  // The database the INTO table goes to: the one written, else MEMORY when
  // written or when the query works in memory, else the query's.
  std::string IntoDatabase() const;
  bool IntoInMemory() const;

 private:
  // 30247 when the INTO table exists already.
  void CheckIntoTableFree();

  std::unique_ptr<TTesselAO> operator_tree_;  // of the last Execute
  std::string into_database_name_;            // written before "." in INTO
  std::string into_table_name_;               // empty without INTO
  bool request_live_ = false;                 // the query's, replaced by Execute's argument
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_SQL_CURSOR_COMMAND_H
