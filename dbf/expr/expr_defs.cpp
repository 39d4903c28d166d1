/*
 * Implements the growable result buffer, the words of the expression language and the operations
 * that copy constants and variables into a result. Constructing a word fixes its lower-cased name,
 * its type and the operation to run; that operation later sees only the record, takes values from
 * its arguments and writes at the result buffer's position. Value references point into the word
 * itself or at the caller's variable, so both must stay alive while records refer to them.
 */
#include "dbf/expr/expr_defs.h"

#include <algorithm>
#include <cstring>

#include "platform/text/text_format.h"

namespace {

std::string LowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

}  // namespace

TExpressionType TypeOfLetter(char letter) {
  switch (letter) {
    case 'B': return TExpressionType::etBoolean;
    case 'I': return TExpressionType::etInteger;
    case 'L': return TExpressionType::etLargeInt;
    case 'F': return TExpressionType::etFloat;
    case 'D': return TExpressionType::etDateTime;
    case 'S': return TExpressionType::etString;
    default: return TExpressionType::etUnknown;
  }
}

// ---- TExprBuffer ------------------------------------------------------------

void TExprBuffer::AssureSpace(int n) {
  // Growing replaces the memory, so a pointer from Data or WritePointer is stale afterwards;
  // operations call this first and take WritePointer second. With 32 bytes and position 28, a
  // request for 8 asks for 36 and gets 64.
  if (size_ < n + position_) Resize(n + position_, false);
}

void TExprBuffer::Resize(int size, bool exact) {
  if (!exact) size = size / 32 * 32 + 32;
  auto memory = std::make_unique<char[]>(static_cast<size_t>(size));
  // Copies the whole capacity, not just the bytes before the position: a number is written at the
  // position without moving it and would otherwise be lost. The smaller size bounds the copy when
  // the buffer shrinks.
  if (memory_) std::memcpy(memory.get(), memory_.get(), static_cast<size_t>(std::min(size, size_)));
  memory_ = std::move(memory);
  size_ = size;
}

void TExprBuffer::Append(const char* source, int length) {
  if (length < 0) length = 0;
  AssureSpace(length + 4);
  // The source must not lie in this buffer, because AssureSpace may just have freed the memory it
  // points to.
  if (length > 0) std::memcpy(memory_.get() + position_, source, static_cast<size_t>(length));
  position_ += length;
  // The next append overwrites this NUL: "AB" leaves position 2, then "CD" starts there and the
  // buffer reads "ABCD".
  memory_[static_cast<size_t>(position_)] = '\0';
}

void TExprBuffer::AppendText(const char* text) {
  Append(text, static_cast<int>(std::strlen(text)));
}

int TExpressionRec::ArgExprCount() const {
  // Counting stops at the first empty slot, so subtrees must fill the slots from 0 without gaps.
  int count = 0;
  while (count < kMaxArgs && arg_exprs[count]) ++count;
  return count;
}

// ---- Words ------------------------------------------------------------------

TExprWord::TExprWord(std::string_view name, TExprFunc operation)
    : name_(LowerAscii(name)), operation_(operation) {}

bool TExprWord::IsValueWord() const {
  // Recognised by operation, not by class: a new value-copy operation must be added to this list.
  // Brackets and commas have no operation and give false.
  return operation_ == FuncCopy8 || operation_ == FuncCopy4 || operation_ == FuncCopy1 ||
         operation_ == FuncAppendText || operation_ == FuncAppendVarText ||
         operation_ == FuncAppendFixedText;
}

TFloatConstant::TFloatConstant(std::string_view name, std::string_view text)
    : TConstant(name, TExpressionType::etFloat, FuncCopy8) {
  if (!text.empty()) value_ = StrToFloat(text, '.');
}

TFloatConstant::TFloatConstant(std::string_view name, double value)
    : TConstant(name, TExpressionType::etFloat, FuncCopy8), value_(value) {}

TStringConstant::TStringConstant(std::string_view text)
    : TConstant(text, TExpressionType::etString, FuncAppendText) {
  // Without the size test a lone quote would count as both its ends and become an empty text. 'Ab'
  // gets the value Ab, while the name keeps the quotes and is lower-cased.
  const bool quoted = text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
                      text.back() == text.front();
  value_ = quoted ? std::string(text.substr(1, text.size() - 2)) : std::string(text);
}

TIntegerConstant::TIntegerConstant(int32_t value)
    : TConstant(IntToStr(value), TExpressionType::etInteger, FuncCopy4), value_(value) {}

TBooleanConstant::TBooleanConstant(std::string_view name, uint8_t value)
    : TConstant(name, TExpressionType::etBoolean, FuncCopy1), value_(value) {}

TFloatVariable::TFloatVariable(std::string_view name, const double* value)
    : TVariable(name, TExpressionType::etFloat, FuncCopy8), value_(value) {}

TDateTimeVariable::TDateTimeVariable(std::string_view name, const double* value)
    : TVariable(name, TExpressionType::etDateTime, FuncCopy8), value_(value) {}

TIntegerVariable::TIntegerVariable(std::string_view name, const int32_t* value)
    : TVariable(name, TExpressionType::etInteger, FuncCopy4), value_(value) {}

TLargeIntVariable::TLargeIntVariable(std::string_view name, const int64_t* value)
    : TVariable(name, TExpressionType::etLargeInt, FuncCopy8), value_(value) {}

TBooleanVariable::TBooleanVariable(std::string_view name, const uint8_t* value)
    : TVariable(name, TExpressionType::etBoolean, FuncCopy1), value_(value) {}

TStringVariable::TStringVariable(std::string_view name, const char* const* text, int fixed_length)
    : TVariable(name, TExpressionType::etString,
                fixed_length >= 0 ? FuncAppendFixedText : FuncAppendVarText),
      text_(text),
      fixed_length_(fixed_length) {}

std::string TStringVariable::AsString() const {
  // Only the caller's text pointer may be null; text_ itself must point at a valid pointer.
  if (*text_ == nullptr) return std::string();
  if (fixed_length_ >= 0) return std::string(*text_, static_cast<size_t>(fixed_length_));
  return std::string(*text_);
}

TFunction::TFunction(std::string_view name, TExprFunc operation, TExpressionType result_type,
                     int min_args, std::string_view type_spec, std::string_view description)
    : TExprWord(name, operation),
      is_operator_(false),
      precedence_(0),
      min_args_(min_args),
      description_(description),
      type_spec_(type_spec),
      result_type_(result_type) {
  // A record has kMaxArgs argument slots, so a longer signature would index past its arrays.
  if (type_spec_.size() > kMaxArgs) throw EParserException("Too many arguments");
}

TFunction::TFunction(std::string_view name, int precedence, TExprFunc operation,
                     TExpressionType result_type, std::string_view type_spec)
    : TExprWord(name, operation),
      is_operator_(true),
      precedence_(precedence),
      min_args_(static_cast<int>(type_spec.size())),
      type_spec_(type_spec),
      result_type_(result_type) {
  if (type_spec_.size() > kMaxArgs) throw EParserException("Too many arguments");
}

// ---- Value copies -----------------------------------------------------------

void FuncCopy8(TExpressionRec& rec) {
  rec.result->AssureSpace(8);
  // Raw bytes are copied, so one operation serves doubles and 64-bit integers alike.
  std::memcpy(rec.result->WritePointer(), rec.Arg(0), 8);
}

void FuncCopy4(TExpressionRec& rec) {
  rec.result->AssureSpace(4);
  std::memcpy(rec.result->WritePointer(), rec.Arg(0), 4);
}

void FuncCopy1(TExpressionRec& rec) {
  rec.result->AssureSpace(1);
  *rec.result->WritePointer() = *rec.Arg(0);
}

void FuncAppendText(TExpressionRec& rec) { rec.result->AppendText(rec.Arg(0)); }

void FuncAppendVarText(TExpressionRec& rec) {
  // Reads args[0] directly, since it holds the address of the caller's pointer, not text.
  // Following it on each run picks up a text that has moved.
  const char* text = *static_cast<const char* const*>(rec.args[0]);
  rec.result->AppendText(text != nullptr ? text : "");
}

void FuncAppendFixedText(TExpressionRec& rec) {
  const char* text = *static_cast<const char* const*>(rec.args[0]);
  const int length = *static_cast<const int*>(rec.args[1]);
  if (text == nullptr) {
    // Appending nothing still writes the NUL, so the result is a valid empty text.
    rec.result->Append("", 0);
    return;
  }
  // Copies exactly length bytes, including any NUL among them, so the caller's text must have that
  // many readable bytes.
  rec.result->Append(text, length);
}
