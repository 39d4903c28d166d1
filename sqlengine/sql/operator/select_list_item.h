// TTesselSelectListItem: one item of a SELECT list as the statement parsed
// it, and the item type of TTesselFields (GROUP BY lists, join field pairs,
// CORRESPONDING BY lists). A plain column reference keeps only TableName
// and FieldName (FieldName "*" with IsStar for "*" and "qualifier.*"); any
// other item keeps its expression, which the binder hands to the operator it
// projects onto (the item's Expression is empty afterwards).
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_SELECT_LIST_ITEM_H
#define MIROL_SQLENGINE_SQL_OPERATOR_SELECT_LIST_ITEM_H

#include <memory>
#include <string>

#include "sqlengine/sql/expression/expression.h"

struct TTesselSelectListItem {
  std::string TableName;                           // the qualifier written before "."; may be empty
  bool IsStar = false;                             // "*" or "qualifier.*"
  std::string FieldName;                           // the column, "*" with IsStar
  bool IsExpression = false;                       // the item is an expression, not a plain column
  std::unique_ptr<TTesselExpression> Expression;   // of an expression item; owned until projected
  std::string Alias;                               // AS name; empty without one
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_SELECT_LIST_ITEM_H
