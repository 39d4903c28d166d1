// Execution of the statements that return rows.
#include "sqlengine/sql/statement/sql_cursor_command.h"

#include "platform/io/scope_guard.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/operator/ao_table.h"
#include "sqlengine/sql/operator/operator_environment.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/interface/session.h"

TTesselSQLCursorCommand::TTesselSQLCursorCommand(TTesselLexer& lexer, const TTesselStatementContext& context)
    : TTesselSQLCommand(lexer, context), request_live_(context.RequestLive) {}

TTesselSQLCursorCommand::~TTesselSQLCursorCommand() = default;

bool TTesselSQLCursorCommand::IntoInMemory() const { return InMemory() || Context().InMemory; }

std::string TTesselSQLCursorCommand::IntoDatabase() const {
  if (IntoInMemory()) return TTesselStatementContext::kMemoryDatabaseName;
  return into_database_name_.empty() ? Context().DatabaseName : into_database_name_;
}

void TTesselSQLCursorCommand::CheckIntoTableFree() {
  TTesselBaseSession& session = Context().Environment->TableSession(IntoDatabase(), IntoInMemory());
  if (session.TableExists(into_table_name_)) {
    throw ETesselException(kCreateTableExists30247, {into_table_name_});
  }
}

void TTesselSQLCursorCommand::Execute(bool top_level, bool request_live, bool& read_only) {
  SetRowsAffected(0);
  request_live_ = request_live;
  operator_tree_.reset();
  operator_tree_ = BuildOperatorTree();
  TTesselAO& tree = *operator_tree_;
  {
    TScopeGuard drop_tree([this] { operator_tree_.reset(); });
    tree.BeginRead();
    drop_tree.Dismiss();
  }
  TScopeGuard end_read([&tree] { tree.EndRead(); });
  if (!into_table_name_.empty()) {
    CheckIntoTableFree();
    // A table operator is never the root with INTO: the SELECT puts a
    // wrapper over it, whose result is the INTO table.
    tree.SetIntoTable(IntoInMemory(), into_table_name_, IntoDatabase());
  }
  tree.Execute(top_level);
  if (top_level) {
    read_only = !(request_live_ && tree.IsTableOperator() && tree.LiveRequested());
    if (tree.ResultCursor() != nullptr) tree.ResultCursor()->SetReadOnly(read_only);
  }
  // The tree opened the result with its columns projected under their
  // display names: a data set over it must take them as they are, not
  // read the table's full list again.
  if (tree.ResultCursor() != nullptr) tree.ResultCursor()->SetFieldDefsPrepared(true);
}

TTesselCursor* TTesselSQLCursorCommand::GetResultCursor() {
  return operator_tree_ == nullptr ? nullptr : operator_tree_->ResultCursor();
}
