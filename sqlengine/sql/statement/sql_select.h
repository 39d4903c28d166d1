// TTesselSQLSelect: one SELECT, its clauses read by the grammar
// (parser/select_parser.h, which documents it), their select-list aliases
// resolved, and turned into a tree of relational operators for each
// execution.
//
// The tree: a table operator per reference (a sub-query in FROM is parsed
// from its rebuilt text as a query of its own, whose tree serves as the
// table); WHERE pushed down to it (the
// table's cursor searches with it, through an index where one serves); a
// grouping operator for GROUP BY or an aggregate in the list; TOP; the
// projection with DISTINCT; HAVING as a filter on the top operator (also
// without GROUP BY, where it filters the result rows); ORDER BY. A
// condition part no operator can evaluate raises 30144. Every name of the
// clauses is resolved by the binder (planner/binder.h) as the tree is
// built, and the operators get what it resolved.
//
// Each execution builds its tree from the parsed clauses and hands their
// expressions to the operators, so a parsed statement runs once (the
// processor parses each text afresh for every run).
//
// Thread safety: one thread at a time.
#ifndef MIROL_SQLENGINE_SQL_STATEMENT_SQL_SELECT_H
#define MIROL_SQLENGINE_SQL_STATEMENT_SQL_SELECT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/operator/fields.h"
#include "sqlengine/sql/operator/select_list_item.h"
#include "sqlengine/sql/parser/select_parser.h"
#include "sqlengine/sql/statement/sql_cursor_command.h"
#include "sqlengine/sql/statement/sub_query_runner.h"
#include "sqlengine/sql/parser/table_reference.h"

class TTesselSQLSelect : public TTesselSQLCursorCommand {
 public:
  ~TTesselSQLSelect() override;

  void Parse() override;
  void Prepare() override {}
  void Release() override {}
  std::unique_ptr<TTesselAO> BuildOperatorTree() override;

  // The INTO target as written (the union takes it over) and where INTO
  // stands (line and column; 0 without INTO).
  bool IntoMemory() const { return InMemory(); }
  bool IntoGiven() const { return into_given_; }
  std::int32_t IntoLine() const { return into_line_; }
  std::int32_t IntoColumn() const { return into_column_; }

  // ---- The parsed clauses -------------------------------------------------------------
  bool Distinct() const { return distinct_; }
  std::int32_t TopCount() const { return top_count_; }
  std::int32_t TopFirst() const { return top_first_; }
  bool SelectAll() const { return select_all_; }
  const std::vector<TTesselSelectListItem>& SelectList() const { return select_list_; }
  const std::vector<std::unique_ptr<TTesselTableReference>>& TableReferences() const { return table_references_; }
  const TTesselExpression* WhereCondition() const { return where_condition_.get(); }
  const TTesselFields& GroupFields() const { return group_fields_; }
  const TTesselExpression* HavingCondition() const { return having_condition_.get(); }
  const std::vector<TTesselSortKey>& SortKeys() const { return sort_keys_; }
  const std::string& OrderIndexName() const { return order_index_name_; }
  bool HasOrderBy() const { return !sort_keys_.empty() || !order_index_name_.empty(); }
  // The ORDER BY orders the set operation this SELECT ends (the query
  // applies it there); the SELECT keeps it only to choose its TOP rows.
  void SetOrdersItsQuery() { orders_its_query_ = true; }

 private:
  friend class TTesselSQLCommand;
  TTesselSQLSelect(TTesselLexer& lexer, const TTesselStatementContext& context);

  // The clauses as the grammar read them, taken over.
  void TakeClauses(TTesselSelectSyntax syntax);

  // The sub-query nodes of every expression run through sub_query_runner_.
  void AttachSubQueries();
  // ON conditions of the joins below `reference` name select-list aliases.
  void ResolveJoinAliases(TTesselTableReference& reference);

  // ---- Building ----------------------------------------------------------------------------------
  // The FROM list as a chain of joins, in the order JoinOrder gives.
  std::unique_ptr<TTesselAO> BuildFromTree();
  // The order in which the operators of the FROM list are joined, as the
  // planner chooses it (join_order.h); the FROM order where "*" could not
  // list the columns in it otherwise.
  std::vector<std::size_t> JoinOrder(const std::vector<std::unique_ptr<TTesselAO>>& inputs) const;
  // "*" as one "qualifier.*" item per table of FROM, in the FROM order;
  // false when a table has no qualifier that names it alone.
  bool StarItemsInFromOrder(std::vector<TTesselSelectListItem>& items) const;
  // The operator of one reference: a table, a sub-query or a join node.
  // `where_keys` tells whether WHERE equalities may become keys of the joins
  // in it: not where an outer join above fills the reference with nulls.
  std::unique_ptr<TTesselAO> BuildReference(TTesselTableReference& reference, bool where_keys);
  // A join node: its key pairs from USING, ON (or the ON conditions of its
  // sides) and, for inner and cross joins that no outer join nulls, WHERE;
  // the rest of ON filters an inner join and is an outer join's match
  // condition.
  std::unique_ptr<TTesselAO> BuildJoin(TTesselTableReference& reference, bool where_keys);
  // Whatever of the ON conditions below `reference` no join took.
  void PlaceLeftoverOn(TTesselTableReference& reference, TTesselAO& tree);
  // A sub-query in FROM: its own query's tree under a table operator.
  std::unique_ptr<TTesselAO> BuildSubQuery(const TTesselTableReference& reference);
  // ORDER BY bound to the tree's links (planner/order_keys.h).
  void ApplyOrderBy(TTesselAO& tree);

  bool distinct_ = false;
  std::int32_t top_count_ = -1;  // -1: no TOP
  std::int32_t top_first_ = -1;  // -1: not given
  bool select_all_ = false;      // the list is "*"
  std::vector<TTesselSelectListItem> select_list_;
  std::vector<std::unique_ptr<TTesselTableReference>> table_references_;
  std::unique_ptr<TTesselExpression> where_condition_;
  TTesselFields group_fields_;
  std::unique_ptr<TTesselExpression> having_condition_;
  std::vector<TTesselSortKey> sort_keys_;
  std::string order_index_name_;  // ORDER BY INDEX; kept, no effect on the order
  bool orders_its_query_ = false;  // see SetOrdersItsQuery
  bool into_given_ = false;
  std::int32_t into_line_ = 0;  // of the INTO keyword
  std::int32_t into_column_ = 0;
  bool join_order_changed_ = false;  // BuildFromTree joined FROM out of its order
  // The sub-queries of FROM with their lexers, kept while the statement
  // lives, as the statement keeps its own clauses.
  struct TSubQuery {
    std::unique_ptr<TTesselLexer> lexer;
    std::unique_ptr<TTesselSQLCursorCommand> query;
  };
  std::vector<TSubQuery> sub_queries_;
  // Runs the sub-queries of the statement's expressions.
  TTesselStatementSubQueryRunner sub_query_runner_{Context()};
};

#endif  // MIROL_SQLENGINE_SQL_STATEMENT_SQL_SELECT_H
