// TTesselSelectSyntax: one SELECT as its grammar reads it (select_parser.h),
// before any name in it is bound to a table: the clauses in the order
// written, each as the text gave it.
//
// Ownership: the syntax owns its expressions and table references; the
// statement that runs it takes them over.
#ifndef MIROL_SQLENGINE_SQL_PARSER_SELECT_SYNTAX_H
#define MIROL_SQLENGINE_SQL_PARSER_SELECT_SYNTAX_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sqlengine/sql/expression/expression.h"
#include "sqlengine/sql/operator/select_list_item.h"
#include "sqlengine/sql/parser/table_reference.h"

// One key of ORDER BY.
struct TTesselSortKey {
  std::string TableName;       // qualifier before "."; may be empty
  std::string FieldName;       // empty for a column number
  std::int32_t ColumnNo = -1;  // the 1-based result column of a number key, else -1
  bool Descending = false;
  bool NoCase = false;
};

struct TTesselSelectSyntax {
  bool Distinct = false;
  std::int32_t TopCount = -1;  // -1: no TOP
  std::int32_t TopFirst = -1;  // -1: not given
  bool SelectAll = false;      // the list is "*"
  std::vector<TTesselSelectListItem> SelectList;
  // INTO: whether written, where (the INTO keyword's line and column), the
  // MEMORY keyword, and the table with the database written before ".".
  bool IntoGiven = false;
  std::int32_t IntoLine = 0;
  std::int32_t IntoColumn = 0;
  bool IntoMemory = false;
  std::string IntoTable;
  std::string IntoDatabase;
  std::vector<std::unique_ptr<TTesselTableReference>> TableReferences;
  std::unique_ptr<TTesselExpression> WhereCondition;
  std::vector<std::pair<std::string, std::string>> GroupColumns;  // qualifier (may be empty), column
  std::unique_ptr<TTesselExpression> HavingCondition;
  std::vector<TTesselSortKey> SortKeys;
  std::string OrderIndexName;  // ORDER BY INDEX
};

#endif  // MIROL_SQLENGINE_SQL_PARSER_SELECT_SYNTAX_H
