// TTesselExpression: an expression tree and what its users do with it. It
// parses a search condition or a value expression from a lexer's tokens, or
// a whole filter text over a cursor; it evaluates the tree on the record
// its field nodes are pointed at; and, as storage's TTesselBaseExpression,
// it reports the comparisons an index may serve, gives them up and takes
// them back for the length of a search, and builds the key conditions of
// foreign keys and Locate.
//
// Conditions built for storage are "=" comparisons between a field node
// over the expression's cursor and a constant, joined by one AND node when
// there are several; they treat two nulls as alike (DistinctNulls clear).
// The tree services act on the root and, when the root is an AND list, on
// its direct children only.
//
// Ownership: the expression owns its root. The cursor is borrowed and must
// outlive the expression's use of it. A comparison given up by
// TakeOutCondition belongs to the caller until AddCondition takes it back.
// Thread safety: one thread at a time.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPRESSION_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPRESSION_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/sql/expression/compiled_condition.h"
#include "sqlengine/sql/expression/expr_node.h"
#include "sqlengine/sql/lexer/lexer.h"
#include "sqlengine/storage/interface/expression_interface.h"

class TVariant;

class TTesselExpression : public TTesselBaseExpression {
 public:
  TTesselExpression() = default;
  // Takes the node as its root.
  explicit TTesselExpression(std::unique_ptr<TTesselExprNode> root) : root_(std::move(root)) {}
  ~TTesselExpression() override;

  // ---- Parsing --------------------------------------------------------------------
  void Clear();
  // A search condition from the lexer's current token (30118 when none);
  // nested AND lists are flattened, and with a cursor the tree is prepared.
  void Parse(TTesselLexer& lexer);
  // One value expression from the lexer's current token (30136 when none).
  void ParseValue(TTesselLexer& lexer);
  // A token a value expression may read as a column's name (or its table's):
  // plain text that is no operator, or a bracketed or back-quoted name.
  static bool IsColumnNameToken(const TToken& token);
  // A whole filter text over the cursor (30119 for a text without tokens).
  // The filter's options: `partial` lets a text constant ending in "*"
  // compare a prefix; `case_insensitive` compares texts without regard to case.
  void ParseFilter(TTesselCursor* cursor, std::string_view text, bool partial, bool case_insensitive);

  // ---- Evaluation ------------------------------------------------------------------
  bool IsEmpty() const override { return root_ == nullptr; }
  // The root's value (null for an empty expression); a null result reads as
  // Boolean false unless `allow_null`.
  TTesselVariant* Evaluate(bool allow_null);
  // 30110 "Value is Null" for an empty expression; a null result is false.
  bool EvaluateAsBoolean() override;
  void BindToCursor(TTesselCursor* cursor);
  // The field nodes were bound one by one (BindToField): the tree is
  // prepared again and evaluated afresh.
  void FieldsRebound() {
    TreeChanged();
    record_buffer_ = nullptr;
    if (root_ != nullptr) root_->Prepare();
  }
  void SetRecordBuffer(std::uint8_t* record_buffer) override;
  bool HasAggregate() const { return root_ != nullptr && root_->HasAggregate(); }
  bool HasCountStar() const { return root_ != nullptr && root_->HasCountStar(); }
  void ResetAggregates();
  void AccumulateAggregates(std::int32_t row_weight);
  TTesselFieldType GetFieldType() { return root_ == nullptr ? kNoFieldType : root_->GetFieldType(); }
  std::int32_t GetSize() { return root_ == nullptr ? 0 : root_->GetSize(); }
  bool IsCountStar() const { return root_ != nullptr && root_->Operator() == tessel_op::kCountStar; }
  bool IsField() const;
  bool IsConst() const;
  // The root field's table and field name; 30198 when the root is no field.
  void GetFieldNames(std::string& table_name, std::string& field_name) const;

  // ---- Services for storage (TTesselBaseExpression) -------------------------------------
  void AddCondition(TTesselExprNode* comparison) override;
  void GetIndexCandidates(std::vector<TTesselIndexableComparison>& candidates) override;
  void TakeOutCondition(TTesselExprNode* comparison) override;
  bool HasOverlongStringConstant() const override;
  void BuildPrimaryKeyCondition(TTesselCursor& cursor, TTesselCursor& source, const TTesselIndexDef& index,
                                const TTesselConstraintDefForeignKeyAction& constraint) override;
  void BuildForeignKeyCondition(TTesselCursor& cursor, TTesselCursor& source, const TTesselIndexDef& index,
                                const TTesselConstraintDefForeignKeyAction& constraint) override;
  // The condition of a Locate: field i = key value i for the ";"-separated
  // names (one value, or a variant array of as many values; 30112 when the
  // counts differ). Nulls are alike, so a null key finds a null field.
  void BuildLocateCondition(TTesselCursor* cursor, std::string_view field_names, bool partial,
                            bool case_insensitive, const TVariant& key_values);
  // Merges nested AND lists into the root's AND list.
  void FlattenAndList();

  // ---- Settings -------------------------------------------------------------------------
  TTesselExprNode* Root() const { return root_.get(); }
  // Takes the tree out; the expression is empty afterwards.
  std::unique_ptr<TTesselExprNode> TakeRoot() {
    TreeChanged();
    record_buffer_ = nullptr;
    return std::move(root_);
  }
  TTesselCursor* Cursor() const { return cursor_; }
  void SetCursor(TTesselCursor* cursor) { cursor_ = cursor; }
  bool CaseInsensitive() const { return case_insensitive_; }
  void SetCaseInsensitive(bool value) { case_insensitive_ = value; }
  bool PartialCompare() const { return partial_compare_; }
  void SetPartialCompare(bool value) { partial_compare_ = value; }
  bool DistinctNulls() const { return distinct_nulls_; }
  void SetDistinctNulls(bool value) { distinct_nulls_ = value; }
  // The tree in a compact, fully parenthesised form; empty without a root.
  std::string ToString() const { return root_ == nullptr ? std::string() : root_->ToString(); }

 private:
  // Appends "field = value" over cursor_ to the condition being built.
  void AddEquality(const std::string& field_name, const TTesselVariant& value, bool last);
  // The tree changed: its flat form is made again when next needed.
  void TreeChanged() {
    compiled_.reset();
    compile_tried_ = false;
  }

  std::unique_ptr<TTesselExprNode> root_;
  // The flat form of the tree for the record set by SetRecordBuffer, when
  // it has one (compiled_condition.h); rows are then checked without the tree.
  std::unique_ptr<TTesselCompiledCondition> compiled_;
  bool compile_tried_ = false;
  std::uint8_t* record_buffer_ = nullptr;  // set by SetRecordBuffer; not owned
  TTesselCursor* cursor_ = nullptr;  // fields bind to it; not owned
  bool case_insensitive_ = false;    // copied into comparisons and LIKE
  bool partial_compare_ = false;     // filter option: trailing "*" compares a prefix
  bool distinct_nulls_ = true;       // copied into comparisons
};

// An empty expression for storage (the cursor factory's CreateExpression).
std::unique_ptr<TTesselBaseExpression> CreateTesselExpression();

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPRESSION_H
