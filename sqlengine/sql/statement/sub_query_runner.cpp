// Sub-queries of expressions run as queries of their own.
#include "sqlengine/sql/statement/sub_query_runner.h"

#include <memory>

#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/statement/sql_union.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/table/cursor.h"

namespace {

// Runs the text of a sub-query as a complete statement and hands the first column of its result
// rows to a callback, one row at a time. Attach has to come first: it walks an expression tree and
// gives the sub-query nodes the runner they call. Run then parses the text, refuses leftovers,
// executes the query and reads its cursor until the rows end or the callback has enough. This
// counter is shared by the Run calls on one thread, so a sub-query that runs another inside it
// adds to the same depth.
thread_local std::int32_t sub_query_levels = 0;  // TTesselSubQueryNesting objects alive on this thread

// Visits the node before its children and goes down the whole tree, so a sub-query buried in an
// operand is reached too. The nodes get the runner's address, so the runner must stay alive for as
// long as they may be evaluated.
void AttachNodes(TTesselExprNode& node, TTesselSubQueryRunner& runner) {
  if (auto* sub_query = node.AsSubQuery()) sub_query->SetRunner(&runner);
  for (std::int32_t child = 0; child < node.ChildCount(); ++child) AttachNodes(node.Child(child), runner);
}

}  // namespace

void TTesselStatementSubQueryRunner::Attach(TTesselExpression* expression) {
  // A missing expression or one without a root is passed over, so callers can hand in an optional
  // clause unchecked.
  if (expression != nullptr && expression->Root() != nullptr) AttachNodes(*expression->Root(), *this);
}

TTesselSubQueryNesting::TTesselSubQueryNesting() {
  // Tested before the count goes up, because a constructor that throws gets no destructor call to
  // take it down again. With 63 alive the next one passes and makes 64; the one after that throws
  // and the count stays at 64.
  if (sub_query_levels >= kMaxLevels) throw ETesselException(kSubQueriesTooDeep30070);
  ++sub_query_levels;
}

TTesselSubQueryNesting::~TTesselSubQueryNesting() { --sub_query_levels; }

void TTesselStatementSubQueryRunner::Run(const std::string& text,
                                         const std::function<bool(const TTesselVariant&)>& row) {
  // Declared first so that it is destroyed last: the level stays counted through parsing,
  // execution and the row callbacks, and is given back on an early return or an exception as well.
  const TTesselSubQueryNesting nesting;
  TTesselLexer lexer(text, context_.Params);
  if (!lexer.NextStatement()) throw ETesselException(kSubQueryInvalid11656, {text});
  std::unique_ptr<TTesselSQLUnion> query = TTesselSQLCommand::Create<TTesselSQLUnion>(lexer, context_);
  TToken left;
  if (lexer.GetCurrentToken(left)) {
    // The lexer was started on the sub-query's own text, so this line and column count from there,
    // not from the outer statement.
    throw ETesselException(kTokenAfterStatement30941, {left.Text.View(), left.Line, left.Column});
  }
  bool read_only = true;
  query->Execute(true, false, read_only);
  TTesselCursor* cursor = query->GetResultCursor();
  // A query that leaves no cursor looks to the caller like one with no rows: the callback is not
  // called.
  if (cursor == nullptr) return;
  cursor->SetToBegin();
  TTesselVariant value;
  while (cursor->GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
    // Only column 0 is read; further columns are ignored. The same variant is filled again for the
    // next row, so a callback that wants to keep a value must copy it.
    cursor->GetFieldValue(value, 0, false, false);
    // False from the callback ends the reading at once: a test for existence can stop after the
    // first of 1000 rows.
    if (!row(value)) return;
  }
}
