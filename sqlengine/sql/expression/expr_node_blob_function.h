// TTesselExprNodeBLOBFunction: TOBLOB('text', HEX | MIME64), a BLOB
// constant decoded once when the node is built (11344 when the text does
// not decode).
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_BLOB_FUNCTION_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_BLOB_FUNCTION_H

#include <string>

#include "sqlengine/sql/expression/expr_node.h"

class TTesselExprNodeBLOBFunction : public TTesselExprNode {
 public:
  static constexpr std::int32_t kMime64 = 0;
  static constexpr std::int32_t kHex = 1;

  TTesselExprNodeBLOBFunction(const std::string& text, std::int32_t format);

  TTesselVariant& Evaluate() override { return value_; }
  TTesselFieldType GetFieldType() override { return TTesselFieldType::aftBlob; }
  std::int32_t GetSize() override { return 0; }
  std::string ToString() const override { return "TOBLOB(" + std::to_string(value_.DataSize()) + " bytes)"; }
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_BLOB_FUNCTION_H
