// TTesselStatementSubQueryRunner: runs the statement of a sub-query node of
// an expression (scalar, IN, EXISTS) as a query of its own, in the
// statement's context: its parameters are the outer query's, by name, and
// table references without a database go to the outer query's database.
// Its text is parsed by the same rules as any query (tokens left after its
// grammar are refused).
//
// The context is borrowed and must outlive the runner.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_SUB_QUERY_RUNNER_H
#define MIROL_SQLENGINE_SQL_STATEMENT_SUB_QUERY_RUNNER_H

#include <string>

#include "sqlengine/sql/expression/expr_node_sub_query.h"
#include "sqlengine/sql/statement/sql_command.h"

class TTesselExpression;

// One more level of sub-queries inside one another for its lifetime (of
// this thread): each runs or builds a whole statement on the stack of the
// one around it, so more than kMaxLevels raise 30070 "Sub-queries nested too
// deeply" instead of running out of stack.
class TTesselSubQueryNesting {
 public:
  static constexpr std::int32_t kMaxLevels = 64;
  TTesselSubQueryNesting();
  TTesselSubQueryNesting(const TTesselSubQueryNesting&) = delete;
  TTesselSubQueryNesting& operator=(const TTesselSubQueryNesting&) = delete;
  ~TTesselSubQueryNesting();
};

class TTesselStatementSubQueryRunner : public TTesselSubQueryRunner {
 public:
  explicit TTesselStatementSubQueryRunner(const TTesselStatementContext& context) : context_(context) {}

  void Run(const std::string& text, const std::function<bool(const TTesselVariant&)>& row) override;
  // Gives every sub-query node of the expression this runner.
  void Attach(TTesselExpression* expression);

 private:
  const TTesselStatementContext& context_;
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_SUB_QUERY_RUNNER_H
