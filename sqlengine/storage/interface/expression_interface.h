// What the storage needs of the SQL half, declared here and implemented
// there: the expression tree of a filter, a search condition or a key
// condition (TTesselBaseExpression), and the factory through which the
// storage makes private cursors and expressions of its own
// (TTesselCursorFactory). Nothing here includes the SQL half.
//
// An expression's tree belongs to the SQL half; the storage sees its nodes
// only as opaque TTesselExprNode pointers. The storage evaluates an
// expression on a record buffer, asks it for the comparisons an index might
// serve (GetIndexCandidates), takes such comparisons out for the length of a
// search and puts them back (TakeOutCondition, AddCondition), and has it
// build the key conditions of foreign keys.
//
// Thread safety: an expression is used by one thread at a time; the factory
// is set once at engine start-up, before any other thread runs.
#ifndef MIROL_SQLENGINE_STORAGE_EXPRESSION_INTERFACE_H
#define MIROL_SQLENGINE_STORAGE_EXPRESSION_INTERFACE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/storage/value/data_types.h"

class TTesselBaseSession;
class TTesselConstraintDefForeignKeyAction;
class TTesselCursor;
class TTesselExprNode;  // a node of the SQL half's expression tree
class TTesselIndexDef;
class TTesselVariant;

// The comparison operators a comparison node reports.
enum class TTesselComparisonOperator : std::uint8_t {
  kEqual,
  kLess,
  kGreater,
  kLessOrEqual,
  kGreaterOrEqual,
  kNotEqual,
  kOther,  // anything no index serves
};

// One comparison of an expression's root (or of its root AND list) between
// a field and a constant, as the expression reports it for index use. The
// pointers live as long as the comparison stays in its tree.
struct TTesselIndexableComparison {
  TTesselExprNode* Comparison = nullptr;  // the node, to take out and put back
  std::string FieldName;                  // the column the field node names
  TTesselDataType FieldDataType = TTesselDataType::bdtNone;
  TTesselCursor* FieldCursor = nullptr;   // the cursor the field node reads; null: unbound
  const TTesselVariant* Constant = nullptr;  // the constant operand; null: none
  // Read as "field operator constant": when the constant stands on the left
  // the operator is already mirrored (">" and "<", ">=" and "<=" exchanged).
  TTesselComparisonOperator Operator = TTesselComparisonOperator::kOther;
  bool CaseInsensitive = false;  // texts compared without regard to case
  bool PartialCompare = false;   // a partial key, as Locate makes it
};

class TTesselBaseExpression {
 public:
  TTesselBaseExpression() = default;
  TTesselBaseExpression(const TTesselBaseExpression&) = delete;
  TTesselBaseExpression& operator=(const TTesselBaseExpression&) = delete;
  virtual ~TTesselBaseExpression() = default;

  virtual bool IsEmpty() const = 0;
  // Binds the expression's field nodes to a record buffer of their cursor.
  virtual void SetRecordBuffer(std::uint8_t* record_buffer) = 0;
  // The truth value on the bound record; an empty expression raises 30110
  // "Value is Null".
  virtual bool EvaluateAsBoolean() = 0;
  // Takes the comparison back into the tree: without a root it becomes the
  // root; with a root AND list it is appended to the list; with any other
  // root a new AND node joins the old root and the comparison (appending a
  // child to a comparison would change what it means).
  virtual void AddCondition(TTesselExprNode* comparison) = 0;
  // Appends the comparisons between one field and one constant, of any
  // operator, that the root is or that the root AND list holds directly.
  virtual void GetIndexCandidates(std::vector<TTesselIndexableComparison>& candidates) = 0;
  // Takes a comparison out of the tree without freeing it: the root becomes
  // none when it is the comparison; otherwise it leaves the root AND list,
  // which is freed when it becomes empty. A comparison in neither place
  // raises 20059 "Invalid index No (IndexOf)".
  virtual void TakeOutCondition(TTesselExprNode* comparison) = 0;
  // True when an "=" comparison between a text field and a non-null
  // constant longer than the field's Size is part of the condition, so no
  // record can match.
  virtual bool HasOverlongStringConstant() const = 0;
  // The condition "referenced key = the source row's foreign-key values",
  // over `cursor`; null values are left out.
  virtual void BuildPrimaryKeyCondition(TTesselCursor& cursor, TTesselCursor& source,
                                        const TTesselIndexDef& index,
                                        const TTesselConstraintDefForeignKeyAction& constraint) = 0;
  // The condition "referencing columns = the source row's key values", over
  // `cursor`.
  virtual void BuildForeignKeyCondition(TTesselCursor& cursor, TTesselCursor& source,
                                        const TTesselIndexDef& index,
                                        const TTesselConstraintDefForeignKeyAction& constraint) = 0;
};

// Makes the SQL half's private cursors and expressions for the storage.
class TTesselCursorFactory {
 public:
  virtual ~TTesselCursorFactory() = default;

  // A local cursor in the session, not yet open.
  virtual std::unique_ptr<TTesselCursor> CreateLocalCursor(TTesselBaseSession* session) = 0;
  // An empty expression.
  virtual std::unique_ptr<TTesselBaseExpression> CreateExpression() = 0;
};

// The factory the SQL half registers at start-up (it must live as long as
// the engine); null before that.
void SetTesselCursorFactory(TTesselCursorFactory* factory);
TTesselCursorFactory* TesselCursorFactory();

#endif  // MIROL_SQLENGINE_STORAGE_EXPRESSION_INTERFACE_H
