// String functions.
#include "sqlengine/sql/expression/expr_node_string_function.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/text/text_case.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/str_utils.h"

namespace {

using namespace tessel_op;
using D = TTesselDataType;

constexpr unsigned kLastBlankCode = 32;  // blank and the control characters

template <typename Text>
Text Trimmed(const Text& text, bool start, bool end) {
  std::size_t first = 0;
  std::size_t last = text.size();
  auto blank = [](auto c) { return static_cast<unsigned>(static_cast<std::make_unsigned_t<decltype(c)>>(c)) <= kLastBlankCode; };
  if (start) {
    while (first < last && blank(text[first])) ++first;
  }
  if (end) {
    while (last > first && blank(text[last - 1])) --last;
  }
  return text.substr(first, last - first);
}

template <typename Text>
Text Sub(const Text& text, std::int32_t start, std::int32_t length) {
  if (length <= 0) return Text();
  const std::int64_t from = start < 1 ? 0 : static_cast<std::int64_t>(start) - 1;
  if (from >= static_cast<std::int64_t>(text.size())) return Text();
  return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(length));
}

bool IsAnsi(D type) { return type == D::bdtChar || type == D::bdtVarchar; }

bool IsMemoDataType(D type) { return type == D::bdtMemo || type == D::bdtWideMemo; }

// A memo joins as the text it holds (two memos do not add up as values):
// ANSI text, or wide text for a wide memo.
void AsString(TTesselVariant& value) {
  if (value.DataType() == D::bdtMemo) value.ConvertTo(D::bdtVarchar);
  if (value.DataType() == D::bdtWideMemo) value.ConvertTo(D::bdtWideVarchar);
}

// A BLOB joins texts as the text its bytes hold, up to a zero byte, as a
// memo does.
void BlobAsText(TTesselVariant& value) {
  if (value.IsNull() || value.DataType() != D::bdtBlob) return;
  const auto* bytes = reinterpret_cast<const char*>(value.Data());
  const std::string text(bytes, strnlen(bytes, static_cast<std::size_t>(value.DataSize())));
  value.Clear(D::bdtVarchar);
  if (!text.empty()) value.SetAsString(text);
}

// Memos, and BLOBs as far as texts are joined to them.
bool IsMemoFieldType(TTesselFieldType type) {
  return type == TTesselFieldType::aftMemo || type == TTesselFieldType::aftFormattedMemo ||
         type == TTesselFieldType::aftWideMemo;
}

bool IsBlobOrMemoFieldType(TTesselFieldType type) {
  return IsMemoFieldType(type) || type == TTesselFieldType::aftBlob || type == TTesselFieldType::aftGraphic;
}

}  // namespace

void TTesselExprNodeStringFunction::LoadText() {
  value_.Assign(Child(0).Evaluate(), true);
  BlobAsText(value_);
  if (!value_.IsText()) value_.ConvertTo(D::bdtVarchar);
}

TTesselVariant& TTesselExprNodeStringFunction::Evaluate() {
  switch (Operator()) {
    case kConcat: Concatenate(); break;
    case kUpper: case kLower: ChangeCase(Operator() == kUpper); break;
    case kTrim: Trim(true, true); break;
    case kLTrim: Trim(true, false); break;
    case kRTrim: Trim(false, true); break;
    case kLength: Length(); break;
    case kPosition: Position(); break;
    case kSubstring: Substring(); break;
    default:
      throw ETesselException(kStringUnknownOperator30131, {OperatorName(Operator())});
  }
  return value_;
}

void TTesselExprNodeStringFunction::Concatenate() {
  LoadText();
  AsString(value_);
  for (std::int32_t i = 1; i < ChildCount() && !value_.IsNull(); ++i) {
    const TTesselVariant& other = Child(i).Evaluate();
    if (other.IsNull()) {
      value_.SetNull();
      return;
    }
    if (IsMemoDataType(other.DataType()) || other.DataType() == D::bdtBlob) {
      work_.Assign(other, true);
      BlobAsText(work_);
      AsString(work_);
      value_.Add(work_);
    } else if (!other.IsText()) {
      // A number or a date joins as its text: added as it is, the text
      // would be converted into the other's type (a date wins over a text).
      work_.Assign(other, true);
      work_.ConvertTo(D::bdtVarchar);
      value_.Add(work_);
    } else {
      value_.Add(other);
    }
  }
}

void TTesselExprNodeStringFunction::ChangeCase(bool upper) {
  LoadText();
  if (value_.IsNull()) return;
  if (value_.IsWideText()) {
    const std::u16string text = value_.GetAsWideString();
    value_.SetAsWideString(upper ? UpperCaseWide(text) : LowerCaseWide(text));
  } else {
    const std::string text = value_.GetAsString();
    value_.SetAsString(upper ? AnsiUpperCase(text) : AnsiLowerCase(text));
  }
}

void TTesselExprNodeStringFunction::Trim(bool start, bool end) {
  LoadText();
  if (value_.IsNull()) return;
  if (value_.IsWideText()) {
    const std::u16string text = Trimmed(value_.GetAsWideString(), start, end);
    value_.Clear(value_.DataType());
    if (!text.empty()) value_.SetAsWideString(text);
  } else {
    const std::string text = Trimmed(value_.GetAsString(), start, end);
    value_.Clear(value_.DataType());
    if (!text.empty()) value_.SetAsString(text);
  }
}

// LENGTH and POSITION of a null are null, as every function of a null
// operand is.
void TTesselExprNodeStringFunction::Length() {
  work_.Assign(Child(0).Evaluate(), true);
  value_.Clear(D::bdtInteger);
  if (work_.IsNull()) return;
  value_.SetAsInteger(0);
  if (work_.DataType() == D::bdtBlob) {
    // A BLOB is bytes, not text: its length is their count (a column's
    // value is read with a terminator after them).
    const bool terminated = Child(0).AsField() != nullptr;
    value_.SetAsInteger(std::max(0, work_.DataSize() - (terminated ? 1 : 0)));
    return;
  }
  if (!work_.IsText()) work_.ConvertTo(D::bdtVarchar);
  if (work_.IsNull()) return;
  // A memo counts as the text it holds, up to its first zero character.
  if (IsAnsi(work_.DataType()) || work_.DataType() == D::bdtMemo) {
    value_.SetAsInteger(static_cast<std::int32_t>(work_.GetAsString().size()));
  } else if (IsWideStringDataType(work_.DataType()) || work_.DataType() == D::bdtWideMemo) {
    value_.SetAsInteger(static_cast<std::int32_t>(work_.GetAsWideString().size()));
  }
}

void TTesselExprNodeStringFunction::Position() {
  work_.Assign(Child(0).Evaluate(), true);
  work2_.Assign(Child(1).Evaluate(), true);
  value_.Clear(D::bdtInteger);
  if (work_.IsNull() || work2_.IsNull()) return;
  value_.SetAsInteger(0);
  if (!work_.IsText()) work_.ConvertTo(D::bdtVarchar);
  if (!work2_.IsText()) work2_.ConvertTo(D::bdtVarchar);
  std::size_t found = std::string::npos;
  // A text BLOB (memo) is searched as ANSI text, as the other ANSI texts.
  if (work2_.IsWideText()) {
    found = work2_.GetAsWideString().find(work_.GetAsWideString());
  } else {
    found = work2_.GetAsString().find(work_.GetAsString());
  }
  if (found != std::string::npos) value_.SetAsInteger(static_cast<std::int32_t>(found) + 1);
}

void TTesselExprNodeStringFunction::Substring() {
  // A null start or length gives null, as a null text does.
  const TTesselVariant& start_value = Child(1).Evaluate();
  const bool no_start = start_value.IsNull();
  const std::int32_t start = no_start ? 0 : start_value.GetAsInteger();
  std::int32_t length = std::numeric_limits<std::int32_t>::max();
  bool no_length = false;
  if (ChildCount() > 2) {
    const TTesselVariant& length_value = Child(2).Evaluate();
    no_length = length_value.IsNull();
    if (!no_length) length = length_value.GetAsInteger();
  }
  LoadText();
  if (no_start || no_length) value_.SetNull();
  if (value_.IsNull()) return;
  if (value_.IsWideText()) {
    const std::u16string text = Sub(value_.GetAsWideString(), start, length);
    value_.Clear(value_.DataType());
    if (!text.empty()) value_.SetAsWideString(text);
  } else {
    const std::string text = Sub(value_.GetAsString(), start, length);
    value_.Clear(value_.DataType());
    if (!text.empty()) value_.SetAsString(text);
  }
}

// Each child's type is asked for once: asking walks the child's subtree,
// and asking twice at every level of a nested SUBSTRING or "||" would
// double the work with each level.
TTesselFieldType TTesselExprNodeStringFunction::GetFieldType() {
  if (Operator() == kLength || Operator() == kPosition) return TTesselFieldType::aftInteger;
  if (Operator() != kConcat && ChildCount() > 0) {
    // UPPER, LOWER, the trims and SUBSTRING work on the text of their
    // argument: of a number, a Boolean or a date they give that text, as
    // || does (typed as the argument, LOWER(TRUE) was no Boolean and a
    // piece of a currency's text no currency).
    const TTesselFieldType text = Child(0).GetFieldType();
    if (!IsTextDataType(FieldTypeToDataType(text))) return TTesselFieldType::aftVarchar;
    // The text wins over SUBSTRING's numbers, a memo's text too (a memo
    // combines with no number).
    if (Operator() == kSubstring && IsMemoFieldType(text)) return text;
    return CommonChildFieldType({&text, 1});
  }
  if (Operator() == kConcat) {
    const std::vector<TTesselFieldType> parts = ChildFieldTypes();
    if (IsConcatOfMemo(parts)) {
      // No size bounds a memo's text, so neither does a joined text holding
      // one: the result is a memo, wide when any part is wide.
      const bool wide = std::any_of(parts.begin(), parts.end(), IsWideTextFieldType);
      return wide ? TTesselFieldType::aftWideMemo : TTesselFieldType::aftMemo;
    }
    // Joined texts are a text whatever the parts: numbers, dates and nulls
    // join as texts (a date would win the common type over a text, and a
    // number has none with a date).
    if (std::all_of(parts.begin(), parts.end(), IsStringFieldType)) return CommonChildFieldType(parts);
    const bool wide = std::any_of(parts.begin(), parts.end(), IsWideTextFieldType);
    return wide ? TTesselFieldType::aftWideVarchar : TTesselFieldType::aftVarchar;
  }
  return TTesselExprNode::GetFieldType();
}

std::vector<TTesselFieldType> TTesselExprNodeStringFunction::ChildFieldTypes() {
  std::vector<TTesselFieldType> types;
  types.reserve(static_cast<std::size_t>(ChildCount()));
  for (std::int32_t i = 0; i < ChildCount(); ++i) types.push_back(Child(i).GetFieldType());
  return types;
}

bool TTesselExprNodeStringFunction::IsConcatOfMemo(std::span<const TTesselFieldType> parts) {
  return std::any_of(parts.begin(), parts.end(), IsBlobOrMemoFieldType);
}

std::int32_t TTesselExprNodeStringFunction::GetSize() {
  switch (Operator()) {
    case kConcat: {
      const std::vector<TTesselFieldType> parts = ChildFieldTypes();
      if (IsConcatOfMemo(parts)) return 0;
      // A number, a Boolean or a date joins as its text, whose longest
      // form is known (counted as nothing, its characters were cut off the
      // result; counted as a text of unknown length, every row of 'k' || id
      // held 256 characters where 12 do). A text part without a size of
      // its own counts as a text of unknown length.
      std::int32_t size = 0;
      for (std::int32_t i = 0; i < ChildCount(); ++i) {
        const TTesselFieldType type = parts[static_cast<std::size_t>(i)];
        if (!IsTextDataType(FieldTypeToDataType(type))) {
          size += TextWidthOf(type);
          continue;
        }
        const std::int32_t part = Child(i).GetSize();
        size += part > 0 ? part : kUnknownTextSize;
      }
      return size;
    }
    case kLength: case kPosition: return 0;
    default: {
      const TTesselFieldType argument = Child(0).GetFieldType();
      return IsTextDataType(FieldTypeToDataType(argument)) ? Child(0).GetSize() : TextWidthOf(argument);
    }
  }
}

std::string TTesselExprNodeStringFunction::ToString() const {
  switch (Operator()) {
    case kConcat: return InfixString("||");
    case kLength: return CallString("LENGTH");
    case kPosition: return CallString("POSITION");
    case kSubstring: return CallString("SUBSTRING");
    default: return CallString(OperatorName(Operator()));
  }
}
