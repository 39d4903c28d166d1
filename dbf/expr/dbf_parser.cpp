/*
 * Compiles a key or filter text against a table's fields and evaluates it on raw records.
 * ParseExpression binds the text directly when it is exactly one field's name, else compiles it,
 * with HandleUnknownVariable defining a word for a field. ExtractFromBuffer first refreshes the
 * field variables from the record, then evaluates. The words hold the addresses of the variables'
 * values, so field_vars_ owns the variables and ClearExpressions removes the words before the
 * variables.
 */
#include "dbf/expr/dbf_parser.h"

#include <cctype>
#include <cstring>

#include "dbf/expr/expr_functions.h"

namespace {

// The text is not terminated: the variable word reads the field's size.
class TStringFieldVar : public TFieldVar {
 public:
  using TFieldVar::TFieldVar;
  // Gives the address of the pointer, not the text, so a word defined once follows text_ to each
  // new record.
  const void* FieldVal() const override { return &text_; }
  const char* Text() const { return text_; }
  void Refresh(const TExprFieldSource&, const uint8_t* record) override {
    // Nothing is copied: the text stays valid while the caller's record buffer does.
    text_ = reinterpret_cast<const char*>(record) + Field().offset;
  }

 private:
  const char* text_ = nullptr;
};

template <typename T>
class TValueFieldVar : public TFieldVar {
 public:
  using TFieldVar::TFieldVar;
  const void* FieldVal() const override { return &value_; }
  const T* Value() const { return &value_; }
  void Refresh(const TExprFieldSource& source, const uint8_t* record) override {
    T value{};
    // When no value is read the variable becomes zero, so a value from the previous record cannot
    // remain.
    value_ = source.ReadFieldValue(Field(), record, &value) ? value : T{};
  }

 private:
  T value_{};
};

using TFloatFieldVar = TValueFieldVar<double>;
using TDateTimeFieldVar = TValueFieldVar<double>;
using TIntegerFieldVar = TValueFieldVar<int32_t>;
using TLargeIntFieldVar = TValueFieldVar<int64_t>;
using TBooleanFieldVar = TValueFieldVar<uint8_t>;

// Changes just a to z, independent of the locale; bytes from 0x80 up pass unchanged into the field
// look-up.
std::string UpperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

}  // namespace

TDbfParser::TDbfParser(const TExprFieldSource* source) : source_(source) {
  FillExpressList();
}

TDbfParser::~TDbfParser() {
  // The words refer to the variables' values: drop the words first.
  TCustomExpressionParser::ClearExpressions();
}

void TDbfParser::FillExpressList() {
  MutableWords().SetDuplicates(true);
  AddDbfWords(MutableWords());
}

std::unique_ptr<TFieldVar> TDbfParser::MakeFieldVar(std::string_view name, bool define_word) {
  TExprFieldInfo field;
  if (!source_->FindField(UpperAscii(name), field)) {
    // A word of punctuation ("-" between strings, "<>") is an operator the
    // expressions do not know, never a field name.
    const auto first = static_cast<unsigned char>(name.empty() ? ' ' : name.front());
    // Bytes from 0x80 up and a leading underscore count as the start of a name: an unmatched
    // "_RATE" is an unknown field, an unmatched "<>" an unknown operator.
    if (first < 0x80 && std::ispunct(first) && first != '_') {
      throw EDbfFile(TDbfErrorKind::kExprUnknownOperator, {CompilingText(), std::string(name)},
                     FormatMessage(kMsgUnknownOperator, {name}));
    }
    throw EDbfFile(TDbfErrorKind::kExprUnknownField, {CompilingText(), std::string(name)},
                   FormatMessage(kMsgIndexUnknownField, {name}));
  }
  std::unique_ptr<TFieldVar> var;
  switch (field.type) {
    case TExpressionType::etString: var = std::make_unique<TStringFieldVar>(field); break;
    case TExpressionType::etInteger: var = std::make_unique<TIntegerFieldVar>(field); break;
    case TExpressionType::etLargeInt: var = std::make_unique<TLargeIntFieldVar>(field); break;
    case TExpressionType::etBoolean: var = std::make_unique<TBooleanFieldVar>(field); break;
    case TExpressionType::etFloat: var = std::make_unique<TFloatFieldVar>(field); break;
    case TExpressionType::etDateTime: var = std::make_unique<TDateTimeFieldVar>(field); break;
    default:
      throw EDbfFile(TDbfErrorKind::kExprFieldType, {CompilingText(), std::string(name)},
                     FormatMessage(kMsgIndexInvalidFieldType, {name}));
  }
  if (!define_word) return var;
  const void* value = var->FieldVal();
  // FieldVal is untyped, so each cast has to match the variable class chosen above. For a string
  // it is the address of the text pointer.
  switch (field.type) {
    case TExpressionType::etString:
      DefineStringVariable(name, static_cast<const char* const*>(value), field.size);
      break;
    case TExpressionType::etInteger: DefineIntegerVariable(name, static_cast<const int32_t*>(value)); break;
    case TExpressionType::etLargeInt: DefineLargeIntVariable(name, static_cast<const int64_t*>(value)); break;
    case TExpressionType::etBoolean: DefineBooleanVariable(name, static_cast<const uint8_t*>(value)); break;
    case TExpressionType::etFloat: DefineFloatVariable(name, static_cast<const double*>(value)); break;
    default: DefineDateTimeVariable(name, static_cast<const double*>(value)); break;
  }
  return var;
}

void TDbfParser::HandleUnknownVariable(std::string_view name) {
  std::unique_ptr<TFieldVar> var = MakeFieldVar(name, true);
  // The stored name lets ClearExpressions undefine the word. Growing field_vars_ moves the owning
  // pointer and not the variable, so the address the word holds stays good.
  field_vars_.emplace_back(std::string(name), std::move(var));
}

void TDbfParser::ParseExpression(std::string_view text) {
  ClearExpressions();
  SetCompilingText(text);
  try {
    TExprFieldInfo field;
    if (!text.empty() && source_->FindField(UpperAscii(text), field)) {
      is_expression_ = false;
      // The value is read straight from the variable; no word is defined,
      // so a field named like a function leaves the function in place.
      field_vars_.emplace_back(std::string(), MakeFieldVar(text, false));
      field_result_type_ = field.type;
      result_len_ = field.type == TExpressionType::etString ? field.size : 0;
    } else {
      is_expression_ = true;
      CompileExpression(text);
      // A key or a filter needs a value to work on.
      if (!HasExpression()) Refuse(TDbfErrorKind::kExprOperandMissing, kMsgOperandMissing);
      if (GetResultType() == TExpressionType::etString) MeasureTextResult();
    }
    // A text keeps the length found above; the other types get the byte size of their value, such
    // as 8 for a double.
    switch (GetResultType()) {
      case TExpressionType::etBoolean: result_len_ = 1; break;
      case TExpressionType::etInteger: result_len_ = 4; break;
      case TExpressionType::etLargeInt:
      case TExpressionType::etFloat:
      case TExpressionType::etDateTime: result_len_ = 8; break;
      default: break;
    }
    if (result_len_ > kMaxResultLen) {
      const std::string length = std::to_string(result_len_);
      throw EDbfError(TDbfErrorKind::kExprResultTooLong, {std::string(text), length},
                      FormatMessage(kMsgIndexResultTooLong, {text, length}));
    }
    expression_ = std::string(text);
  } catch (...) {
    // Removes words and variables defined before the failure, so a refused text leaves the parser
    // empty.
    ClearExpressions();
    throw;
  }
}

void TDbfParser::MeasureTextResult() {
  std::vector<uint8_t> blank(static_cast<size_t>(std::max(source_->RecordSize(), 1)));
  source_->InitRecord(blank.data());
  // strlen needs a terminated text. is_expression_ is already true here, so ExtractFromBuffer
  // returns the result buffer and not the unterminated text of a field. The length is the one a
  // blank record gives.
  result_len_ = static_cast<int>(std::strlen(ExtractFromBuffer(blank.data())));
}

const char* TDbfParser::ExtractFromBuffer(const uint8_t* record) {
  // Must precede Evaluate: string variables still point into the buffer of the previous call,
  // which may be gone, as the one in MeasureTextResult is.
  for (auto& [name, var] : field_vars_) var->Refresh(*source_, record);
  if (is_expression_) {
    Evaluate();
    return ResultBuffer();
  }
  if (field_vars_.empty()) return ResultBuffer();
  TFieldVar& var = *field_vars_.front().second;
  if (var.FieldType() == TExpressionType::etString) {
    // FieldVal would give the address of the pointer here. The returned text is not terminated;
    // its length is the field's size.
    return static_cast<const TStringFieldVar&>(var).Text();
  }
  return static_cast<const char*>(var.FieldVal());
}

TExpressionType TDbfParser::GetResultType() const {
  return is_expression_ ? TCustomExpressionParser::GetResultType() : field_result_type_;
}

void TDbfParser::ClearExpressions() {
  TCustomExpressionParser::ClearExpressions();
  for (auto& [name, var] : field_vars_) {
    // A directly bound field was stored with an empty name and has no word to undefine.
    if (!name.empty()) UndefineWord(name, nullptr);
  }
  field_vars_.clear();
  expression_.clear();
  result_len_ = 0;
  is_expression_ = false;
  field_result_type_ = TExpressionType::etUnknown;
}
