// TDbfParser: the expression parser bound to one table. The names in an
// expression are the table's fields; the words are those of dBase-style key
// expressions (expr_functions.h). Index files compile their key expressions
// with it, the data set its filter text.
//
// Field kinds an expression may use and the value each reads (a field
// without a value reads as 0, 0.0 or False, never as null):
//   string                      the field's bytes in the record, unterminated,
//                               read as text of the field's size
//   small integer, integer,
//   autoincrement               32-bit integer
//   large integer               64-bit integer
//   Boolean                     one byte
//   float                       double
//   date, date-time             double: days since 1899-12-30, time as fraction
// Every other kind (memo, currency, time, binary, ...) cannot be used.
//
// A text that is exactly a field's name is not compiled: the result is that
// field's value itself, for a string field straight in the record buffer and
// not NUL-terminated (ResultLen bytes). Otherwise the result is in the
// parser's buffer: 1 byte, 4 bytes, 8 bytes or NUL-terminated text.
//
// Thread safety: one parser is used by one thread at a time.
#ifndef MIROL_DBF_DBF_PARSER_H
#define MIROL_DBF_DBF_PARSER_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbf/base/dbf_error.h"
#include "dbf/expr/expr_field_source.h"
#include "dbf/expr/expr_parser.h"

//! A key or filter expression that names what the table does not have.
class EDbfFile : public EDbfError {
 public:
  explicit EDbfFile(const std::string& message) : EDbfError(message) {}
  EDbfFile(TDbfErrorKind kind, std::vector<std::string> args, const std::string& message)
      : EDbfError(kind, std::move(args), message) {}
};

inline constexpr std::string_view kMsgIndexUnknownField = "Index based on unknown field \"%s\".";
inline constexpr std::string_view kMsgUnknownOperator = "Unknown operator \"%s\".";
inline constexpr std::string_view kMsgIndexInvalidFieldType =
    "Field \"%s\" is an invalid field type to base index on.";
inline constexpr std::string_view kMsgIndexResultTooLong =
    "Index result for \"%s\" too long, >100 characters (%s).";

//! The current value of one field, read from a record buffer for the
//! parser's variable word of that field.
class TFieldVar {
 public:
  explicit TFieldVar(TExprFieldInfo field) : field_(std::move(field)) {}
  virtual ~TFieldVar() = default;

  const TExprFieldInfo& Field() const { return field_; }
  TExpressionType FieldType() const { return field_.type; }
  //! The value the variable word reads.
  virtual const void* FieldVal() const = 0;
  virtual void Refresh(const TExprFieldSource& source, const uint8_t* record) = 0;

 private:
  TExprFieldInfo field_;
};

class TDbfParser : public TCustomExpressionParser {
 public:
  static constexpr int kMaxResultLen = 100;

  //! source must outlive the parser.
  explicit TDbfParser(const TExprFieldSource* source);
  ~TDbfParser() override;

  //! Compiles text (see the file comment). Errors: the core's
  //! EParserException, EDbfFile for an unknown or unusable field, EDbfError
  //! for a result over 100 bytes; nothing stays compiled after an error.
  virtual void ParseExpression(std::string_view text);
  //! Refreshes every field from record and gives the result (ResultLen
  //! bytes, or text up to its NUL).
  virtual const char* ExtractFromBuffer(const uint8_t* record);

  TExpressionType GetResultType() const override;
  int ResultLen() const { return result_len_; }
  bool IsExpression() const { return is_expression_; }
  std::string GetExpression() const override { return expression_; }
  void ClearExpressions() override;

 protected:
  void FillExpressList() override;
  void HandleUnknownVariable(std::string_view name) override;

 private:
  void MeasureTextResult();
  std::unique_ptr<TFieldVar> MakeFieldVar(std::string_view name, bool define_word);

  const TExprFieldSource* source_;
  // Word name -> variable; an empty name: a variable without a word.
  std::vector<std::pair<std::string, std::unique_ptr<TFieldVar>>> field_vars_;
  std::string expression_;
  int result_len_ = 0;
  bool is_expression_ = false;
  TExpressionType field_result_type_ = TExpressionType::etUnknown;
};

#endif  // MIROL_DBF_DBF_PARSER_H
