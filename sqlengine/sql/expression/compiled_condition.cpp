// The flat form of field-and-constant conditions (rules in compiled_condition.h).
#include "sqlengine/sql/expression/compiled_condition.h"

#include <cstring>
#include <string_view>

#include "sqlengine/sql/expression/expr_node_boolean.h"
#include "sqlengine/sql/expression/expr_node_comparison.h"
#include "sqlengine/sql/expression/expr_node_const.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/expression/expr_node_sub_query.h"
#include "sqlengine/storage/base/text_utils.h"
#include "sqlengine/storage/base/unaligned.h"
#include "sqlengine/storage/table/cursor.h"

namespace {

using D = TTesselDataType;
namespace op = tessel_op;

// Doubles hold every integer of up to 53 bits exactly.
constexpr std::int64_t kExactInDouble = std::int64_t{1} << 53;

}  // namespace

// `order` is the sign of field against constant: negative when the field is smaller, 0 when equal,
// positive when larger. Swapped operands are already turned round by Compile, so this order is
// fixed.
bool TTesselCompiledCondition::Holds(TCompare compare, int order) {
  switch (compare) {
    case TCompare::kEqual: return order == 0;
    case TCompare::kNotEqual: return order != 0;
    case TCompare::kLess: return order < 0;
    case TCompare::kGreater: return order > 0;
    case TCompare::kLessOrEqual: return order <= 0;
    case TCompare::kGreaterOrEqual: return order >= 0;
  }
  return false;
}

// Turns the condition into a list of checks that must hold together, or returns null as soon as
// one part has no flat form; a partial result is never returned. Offsets and null bits are taken
// from the field definitions now, so the records given to Evaluate later must have that same
// layout.
std::unique_ptr<TTesselCompiledCondition> TTesselCompiledCondition::Compile(TTesselExprNode& root) {
  std::vector<TTesselExprNode*> comparisons;
  // Just the children of a top-level AND are split. Another root, an OR for instance, is taken as
  // a single node and must itself pass the tests below.
  if (root.Operator() == op::kAnd && root.AsBoolean() != nullptr) {
    for (std::int32_t i = 0; i < root.ChildCount(); ++i) comparisons.push_back(&root.Child(i));
  } else {
    comparisons.push_back(&root);
  }
  auto compiled = std::unique_ptr<TTesselCompiledCondition>(new TTesselCompiledCondition());
  for (TTesselExprNode* node : comparisons) {
    if (node->AsSubQuery() != nullptr) {
      TCheck check;
      if (!CompileIn(*node, check)) return nullptr;
      compiled->checks_.push_back(std::move(check));
      continue;
    }
    if ((node->Operator() == op::kLike || node->Operator() == op::kNotLike) &&
        node->AsBoolean() != nullptr) {
      TCheck check;
      if (!CompileLike(*node, check)) return nullptr;
      compiled->checks_.push_back(std::move(check));
      continue;
    }
    auto* comparison = node->AsComparison();
    // Check answers null operands with plain true or false, which matches a comparison only when
    // it has DistinctNulls set. Partial comparison has no counterpart among the checks.
    if (comparison == nullptr || !comparison->DistinctNulls() || comparison->PartialCompare()) return nullptr;
    auto* field = comparison->Child(0).AsField();
    auto* constant = comparison->Child(1).AsConst();
    bool mirrored = false;
    // Tries the operands the other way round, so "5 < f" is accepted as well as "f > 5". Two
    // fields or two constants fail both attempts and are refused below.
    if (field == nullptr || constant == nullptr) {
      field = comparison->Child(1).AsField();
      constant = comparison->Child(0).AsConst();
      mirrored = true;
    }
    if (field == nullptr || constant == nullptr || field->Cursor() == nullptr || field->FieldNo() < 0) return nullptr;
    TCheck check;
    // A constant on the left reverses the direction of the ordering operators: "5 < f" is stored
    // as kGreater, meaning f > 5. Equality and inequality read the same both ways.
    switch (comparison->Operator()) {
      case op::kEqual: check.compare = TCompare::kEqual; break;
      case op::kNotEqual: check.compare = TCompare::kNotEqual; break;
      case op::kLess: check.compare = mirrored ? TCompare::kGreater : TCompare::kLess; break;
      case op::kGreater: check.compare = mirrored ? TCompare::kLess : TCompare::kGreater; break;
      case op::kLessOrEqual: check.compare = mirrored ? TCompare::kGreaterOrEqual : TCompare::kLessOrEqual; break;
      default: check.compare = mirrored ? TCompare::kLessOrEqual : TCompare::kGreaterOrEqual; break;
    }
    const TTesselVariant& value = constant->Value();
    // Settled here because the result no longer depends on the record, and the type tests below
    // need a real value.
    if (value.IsNull()) {
      // A null constant: "<>" holds for every row, the others for none.
      check.kind = TKind::kConstant;
      check.constant_result = check.compare == TCompare::kNotEqual;
      compiled->checks_.push_back(std::move(check));
      continue;
    }
    const TTesselFieldDef& def = field->Cursor()->FieldDefs().GetItem(field->FieldNo());
    // Null flags are one bit per field, lowest bit first: field 10 has byte 1 and mask 4 (1 << 2).
    // A set bit means null.
    check.null_byte = field->FieldNo() / 8;
    check.null_mask = static_cast<std::uint8_t>(1u << (field->FieldNo() % 8));
    check.offset = def.DataOffset();
    const D type = def.DataType();
    if (IsIntegerDataType(type)) {
      // An integer field is compared as a 64-bit integer, so a constant such as 2.5 is refused
      // rather than cut to 2.
      if (!IsIntegerDataType(value.DataType())) return nullptr;
      check.integer = value.GetAsLargeInt();
      switch (type) {
        case D::bdtShortInt: check.kind = TKind::kInt8; break;
        case D::bdtByte: check.kind = TKind::kUInt8; break;
        case D::bdtSmallInt: check.kind = TKind::kInt16; break;
        case D::bdtWord: check.kind = TKind::kUInt16; break;
        case D::bdtInteger: check.kind = TKind::kInt32; break;
        case D::bdtCardinal: check.kind = TKind::kUInt32; break;
        // Integer types not named above are read as eight bytes.
        default: check.kind = TKind::kInt64; break;
      }
    } else if (type == D::bdtDouble) {
      // An integer constant is converted only strictly between -2^53 and 2^53, where the
      // conversion is exact. 9007199254740993 (2^53 + 1) would become 9007199254740992 and match
      // the wrong rows.
      if (value.DataType() == D::bdtDouble) {
        check.number = value.GetAsDouble();
      } else if (IsIntegerDataType(value.DataType()) && value.GetAsLargeInt() < kExactInDouble &&
                 value.GetAsLargeInt() > -kExactInDouble) {
        check.number = static_cast<double>(value.GetAsLargeInt());
      } else {
        return nullptr;
      }
      check.kind = TKind::kDouble;
    } else if ((type == D::bdtChar || type == D::bdtVarchar) && !comparison->CaseInsensitive() &&
               (check.compare == TCompare::kEqual || check.compare == TCompare::kNotEqual) &&
               (value.DataType() == D::bdtChar || value.DataType() == D::bdtVarchar)) {
      // Text is compared byte by byte, which can decide case-sensitive equality but not an order,
      // so just = and <> get here.
      check.kind = TKind::kText;
      check.text = value.GetAsString();
      // The stored width limits the search for the terminator in Check.
      check.size = def.DataSize();
    } else {
      // One comparison that does not fit gives up the whole condition, including the checks
      // already built.
      return nullptr;
    }
    compiled->checks_.push_back(std::move(check));
  }
  return compiled;
}

// Accepts IN or NOT IN with a single field as its operand. The check keeps a pointer to the
// sub-query node, so the expression tree must outlive the compiled condition.
bool TTesselCompiledCondition::CompileIn(TTesselExprNode& node, TCheck& check) {
  auto* in = node.AsSubQuery();
  if (in == nullptr || in->Kind() != TTesselSubQueryKind::kIn || in->ChildCount() != 1) return false;
  auto* field = in->Child(0).AsField();
  if (field == nullptr || field->Cursor() == nullptr || field->FieldNo() < 0) return false;
  const TTesselFieldDef& def = field->Cursor()->FieldDefs().GetItem(field->FieldNo());
  const D type = def.DataType();
  // The operand's stored bytes go straight to ContainsStored, together with type and width; other
  // field types are left to the uncompiled form.
  if (!IsIntegerDataType(type) && type != D::bdtChar && type != D::bdtVarchar) return false;
  check.kind = TKind::kIn;
  check.null_byte = field->FieldNo() / 8;
  check.null_mask = static_cast<std::uint8_t>(1u << (field->FieldNo() % 8));
  check.offset = def.DataOffset();
  check.size = def.DataSize();
  check.sub_query = in;
  check.data_type = static_cast<std::uint8_t>(type);
  check.negated = in->Negated();
  return true;
}

// Accepts a text field on the left and a constant pattern on the right. Unlike a comparison, LIKE
// is not tried with its operands swapped, because field and pattern have different roles.
bool TTesselCompiledCondition::CompileLike(TTesselExprNode& node, TCheck& check) {
  if (node.ChildCount() != 2) return false;
  auto* field = node.Child(0).AsField();
  auto* pattern = node.Child(1).AsConst();
  if (field == nullptr || pattern == nullptr || field->Cursor() == nullptr || field->FieldNo() < 0) return false;
  const TTesselFieldDef& def = field->Cursor()->FieldDefs().GetItem(field->FieldNo());
  if (def.DataType() != D::bdtChar && def.DataType() != D::bdtVarchar) return false;
  const TTesselVariant& value = pattern->Value();
  if (value.IsNull()) {
    // Null, and so false, for LIKE and NOT LIKE alike.
    check.kind = TKind::kConstant;
    check.constant_result = false;
    return true;
  }
  // A pattern that is not text is refused, not converted.
  if (value.DataType() != D::bdtChar && value.DataType() != D::bdtVarchar) return false;
  check.kind = TKind::kLike;
  check.text = value.GetAsString();
  check.null_byte = field->FieldNo() / 8;
  check.null_mask = static_cast<std::uint8_t>(1u << (field->FieldNo() % 8));
  check.offset = def.DataOffset();
  check.size = def.DataSize();
  check.negated = node.Operator() == op::kNotLike;
  // Case-insensitive LIKE can be compiled, unlike case-insensitive equality, because the matcher
  // takes the flag.
  check.case_insensitive = node.CaseInsensitive();
  return true;
}

// Tests one check against a raw record. The null bit is looked at before the field's data, and
// what null means depends on the kind: IN and LIKE fail even when negated, while "<>" holds.
bool TTesselCompiledCondition::Check(const TCheck& check, const std::uint8_t* record) const {
  if (check.kind == TKind::kConstant) return check.constant_result;
  if (check.kind == TKind::kIn) {
    // A null operand makes IN and NOT IN null alike.
    if ((record[check.null_byte] & check.null_mask) != 0) return false;
    // Comparing with `negated` inverts the answer for NOT IN: a value found with negated set gives
    // true != true, so false.
    return check.sub_query->ContainsStored(record + check.offset, static_cast<D>(check.data_type), check.size) !=
           check.negated;
  }
  if (check.kind == TKind::kLike) {
    if ((record[check.null_byte] & check.null_mask) != 0) return false;
    const auto* chars = reinterpret_cast<const char*>(record + check.offset);
    // A value that fills the field has no terminator, so the length stops at the field's width:
    // "abc" in a field of 5 gives 3, "abcde" gives 5.
    const std::string_view text(chars, strnlen(chars, static_cast<std::size_t>(check.size)));
    return MatchLikePattern(text, check.text, check.case_insensitive) != check.negated;
  }
  // A null field: "<>" holds, every other comparison fails (two-valued).
  if ((record[check.null_byte] & check.null_mask) != 0) return check.compare == TCompare::kNotEqual;
  const std::uint8_t* data = record + check.offset;
  switch (check.kind) {
    // Fields may lie at odd offsets, hence the unaligned load. Widening to 64 bits before
    // comparing keeps signed and unsigned types right: a byte of 200 is greater than a constant of
    // -1, and a constant of 300 is simply greater than what a byte can hold.
    case TKind::kInt8: return Holds(check.compare, CompareOrder<std::int64_t>(LoadUnaligned<std::int8_t>(data), check.integer));
    case TKind::kUInt8: return Holds(check.compare, CompareOrder<std::int64_t>(LoadUnaligned<std::uint8_t>(data), check.integer));
    case TKind::kInt16: return Holds(check.compare, CompareOrder<std::int64_t>(LoadUnaligned<std::int16_t>(data), check.integer));
    case TKind::kUInt16: return Holds(check.compare, CompareOrder<std::int64_t>(LoadUnaligned<std::uint16_t>(data), check.integer));
    case TKind::kInt32: return Holds(check.compare, CompareOrder<std::int64_t>(LoadUnaligned<std::int32_t>(data), check.integer));
    case TKind::kUInt32: return Holds(check.compare, CompareOrder<std::int64_t>(LoadUnaligned<std::uint32_t>(data), check.integer));
    case TKind::kInt64: return Holds(check.compare, CompareOrder<std::int64_t>(LoadUnaligned<std::int64_t>(data), check.integer));
    case TKind::kDouble: return Holds(check.compare, CompareOrder<double>(LoadUnaligned<double>(data), check.number));
    case TKind::kText: {
      // Bytes after the first zero are leftovers and must not take part; without a zero the value
      // fills the whole field.
      const void* zero = std::memchr(data, 0, static_cast<std::size_t>(check.size));
      const std::size_t length =
          zero == nullptr ? static_cast<std::size_t>(check.size) : static_cast<std::size_t>(
                                                                        static_cast<const std::uint8_t*>(zero) - data);
      // Lengths are compared first, so memcmp never reads past the constant. Trailing spaces
      // count: "ab" and "ab " differ.
      const bool equal = length == check.text.size() && std::memcmp(data, check.text.data(), length) == 0;
      // For "<>" the right side is false, so equal texts give true == false and the check fails.
      return equal == (check.compare == TCompare::kEqual);
    }
    default: return false;
  }
}

// Stops at the first check that fails. With no checks at all the result is true, as for an empty
// AND.
bool TTesselCompiledCondition::Evaluate(const std::uint8_t* record) const {
  for (const TCheck& check : checks_) {
    if (!Check(check, record)) return false;
  }
  return true;
}
