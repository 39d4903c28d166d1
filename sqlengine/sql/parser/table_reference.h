// TTesselTableReference: one table reference of a FROM clause as parsed: a
// stored table, a sub-query in parentheses (its rebuilt text), or a join
// node over two references. Joins nest to the left: a JOIN b ON .. JOIN c
// ON .. and a CROSS JOIN b JOIN c ON .. are both ((a join b) join c). Only a
// join still owed its ON or USING takes a join on its right, whose ON comes
// first: a JOIN b JOIN c ON x ON y is (a join (b join c on x) on y).
//
// Ownership: a join node owns its two sides, its USING list and its ON
// condition; the parameters a sub-query runs with are the statement's
// (borrowed, they outlive the statement's run).
#ifndef MIROL_SQLENGINE_SQL_PARSER_TABLE_REFERENCE_H
#define MIROL_SQLENGINE_SQL_PARSER_TABLE_REFERENCE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/lexer/sql_params.h"

enum class TTesselTableReferenceKind : std::uint8_t { kTable = 0, kJoin = 1, kSubQuery = 2 };

enum class TTesselJoinKind : std::uint8_t { kCross = 0, kInner = 1, kLeft = 2, kRight = 3, kFull = 4 };

class TTesselTableReference {
 public:
  TTesselTableReference() = default;
  TTesselTableReference(const TTesselTableReference&) = delete;
  TTesselTableReference& operator=(const TTesselTableReference&) = delete;

  // Turns this reference into a join node: its present content moves into a
  // new reference that becomes Left, and `right` becomes Right.
  void AddJoin(std::unique_ptr<TTesselTableReference> right, TTesselJoinKind join_kind,
               std::unique_ptr<TTesselExpression> on_condition, std::vector<std::string> using_columns,
               bool natural);
  // The name a message shows for the reference: its alias, table name or
  // "(sub-query)"; a join node's two sides joined by " JOIN ".
  std::string DescribeForMessage() const;

  TTesselTableReferenceKind Kind = TTesselTableReferenceKind::kTable;
  std::string SessionName;   // the query's session
  std::string DatabaseName;  // written before ".", else the query's
  std::string TableName;
  std::string SubQueryText;  // the rebuilt text of a sub-query
  const TTesselSQLParams* Params = nullptr;  // a sub-query's parameters; borrowed
  std::string Alias;         // correlation name; empty without one
  std::string Password;      // the text after PASSWORD; kept, never used
  bool InMemory = false;     // MEMORY written, or the query works in memory
  bool Natural = false;      // NATURAL join
  TTesselJoinKind JoinKind = TTesselJoinKind::kCross;
  std::unique_ptr<TTesselTableReference> Left;   // a join node's sides
  std::unique_ptr<TTesselTableReference> Right;
  std::vector<std::string> UsingColumns;         // USING columns
  std::unique_ptr<TTesselExpression> OnCondition;  // ON; may be null
};

#endif  // MIROL_SQLENGINE_SQL_PARSER_TABLE_REFERENCE_H
