// TTesselExprNodeField: a column reference. It binds to a cursor by name
// (FieldDefs first, then the projected fields) and reads the column from
// the record buffer it is pointed at: a set null bit gives null without
// reading the record, any other value is borrowed from the buffer.
//
// The cursor must outlive the node's binding; the record buffer must stay
// valid while the node evaluates it. Under a relational operator the
// binder resolves the name once, while the statement is planned, and
// leaves here the link of the operator the expression belongs to
// (SetLink); the operator binds the node to the cursor that link leads to
// without asking the name again.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_FIELD_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_FIELD_H

#include <cstdint>
#include <string>
#include <vector>

#include "sqlengine/sql/expression/expr_node.h"

class TTesselExprNodeField final : public TTesselExprNode {
 public:
  // With a cursor the node binds at once (30115 when it has no such column).
  TTesselExprNodeField(TTesselCursor* cursor, std::string table_name, std::string field_name);

  // 30202 without a cursor, 30115 for an unknown column.
  void BindToCursor(TTesselCursor* cursor) override;
  // Binds to field `field_no` of the cursor's full field list: a column the
  // relational operators resolved, which the cursor may hold under another
  // name (a join's "X_1"). The node reads the cursor's record buffer.
  void BindToField(TTesselCursor* cursor, std::int32_t field_no);
  void SetRecordBuffer(std::uint8_t* record_buffer) override { record_buffer_ = record_buffer; }
  // 30196 while unbound; 11300 with a record buffer but no cursor.
  TTesselVariant& Evaluate() override;
  // 30284 while unbound.
  TTesselFieldType GetFieldType() override;
  std::int32_t GetSize() override { return size_; }
  std::string ToString() const override;
  using TTesselExprNode::AsField;
  TTesselExprNodeField* AsField() override { return this; }

  // The link of the operator the expression is bound to that the name
  // means; -1 while the binder found none (the node is then bound by its
  // name to the operator's cursor).
  void SetLink(std::int32_t link_no) { link_no_ = link_no; }
  std::int32_t Link() const { return link_no_; }

  TTesselCursor* Cursor() const { return cursor_; }
  const std::string& TableName() const { return table_name_; }
  const std::string& FieldName() const { return field_name_; }
  std::int32_t FieldNo() const { return field_no_; }
  TTesselDataType DataType() const { return data_type_; }
  std::uint8_t* RecordBuffer() const { return record_buffer_; }

 private:
  TTesselCursor* cursor_ = nullptr;        // bound cursor; not owned
  std::uint8_t* record_buffer_ = nullptr;  // the row read; not owned
  std::string table_name_;                 // written before "."; may be empty
  std::string field_name_;                 // as written
  std::int32_t field_no_ = -1;             // in the cursor's FieldDefs; -1 unbound
  TTesselFieldType field_type_ = kNoFieldType;
  TTesselDataType data_type_ = TTesselDataType::bdtNone;
  std::int32_t size_ = 0;
  std::int32_t link_no_ = -1;              // see SetLink
};

// The column nodes of the tree under `node`, each node before its
// children: the columns an expression reads, for the planner that names
// them and the operators that bind them. A const tree gives const nodes.
template <typename TNode, typename TField>
void CollectFieldNodes(TNode& node, std::vector<TField*>& fields) {
  if (TField* field = node.AsField()) fields.push_back(field);
  for (std::int32_t child = 0; child < node.ChildCount(); ++child) CollectFieldNodes(node.Child(child), fields);
}

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_FIELD_H
