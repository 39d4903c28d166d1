// TTesselExprNodeSystem: LASTAUTOINC(table, column), the last value the
// column's auto-increment counter handed out in this session, as a 64-bit
// integer. The table is opened once, when the node is built, and stays
// open until the node goes.
//
// Opening a table is the data sets' business, a layer above this one: they
// register the opener (SetTesselLastAutoincOpener) before any expression
// can name the function. Without an opener the node cannot be built
// (20931 "Nil pointer occured").
//
// Errors: 30337 "Field '%s' not found" (the opener raises it for a column
// the table lacks), 20931.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_SYSTEM_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_SYSTEM_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sqlengine/sql/expression/expr_node.h"

// One open table and one of its auto-increment columns.
class TTesselLastAutoincSource {
 public:
  virtual ~TTesselLastAutoincSource() = default;
  virtual TTesselFieldType FieldType() const = 0;
  virtual std::int64_t LastValue() = 0;
};

// Where the table is: the database and session of the expression's owner,
// "MEMORY" when `in_memory`.
struct TTesselLastAutoincPlace {
  std::string DatabaseName;
  std::string SessionName;
  bool InMemory = true;
};

using TTesselLastAutoincOpener = std::unique_ptr<TTesselLastAutoincSource> (*)(
    const TTesselLastAutoincPlace& place, std::string_view table_name, std::string_view column_name);

void SetTesselLastAutoincOpener(TTesselLastAutoincOpener opener);

class TTesselExprNodeSystem : public TTesselExprNode {
 public:
  TTesselExprNodeSystem(const TTesselLastAutoincPlace& place, std::string table_name, std::string column_name);

  TTesselVariant& Evaluate() override;
  TTesselFieldType GetFieldType() override { return field_type_; }
  std::string ToString() const override;

 private:
  std::string table_name_;
  std::string column_name_;
  std::unique_ptr<TTesselLastAutoincSource> source_;  // the open table
  TTesselFieldType field_type_ = kNoFieldType;
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_SYSTEM_H
