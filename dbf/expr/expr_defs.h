// The pieces of the DBF reader's expression compiler: value types, the words
// an expression is made of, the operation record and the growable buffers
// operations write into.
//
// An expression compiles into a list of operation records in evaluation
// order (arguments before the record that uses them). Each record calls its
// word's operation, which reads its arguments and writes its result at the
// write position of its destination buffer:
//   Boolean  1 byte (0 false, anything else true)
//   Integer  4 bytes, signed, host order
//   LargeInt 8 bytes, signed, host order
//   Float    8-byte IEEE double
//   DateTime 8-byte double: days since 1899-12-30, the fraction the time
//   String   text followed by one NUL byte
// Value copies (numbers, Booleans) write at the position without moving
// it; text is appended, moving the position to the NUL it writes, so that
// several text writers into one buffer concatenate.
//
// Thread safety: words and records belong to one parser, used by one thread
// at a time.
#ifndef MIROL_DBF_EXPR_DEFS_H
#define MIROL_DBF_EXPR_DEFS_H

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbf/base/dbf_error.h"

//! The kinds of value of the expression parser; stored as one byte.
enum class TExpressionType : uint8_t {
  etBoolean = 0,
  etInteger = 1,       // 32-bit signed
  etLargeInt = 2,      // 64-bit signed
  etFloat = 3,         // double
  etDateTime = 4,      // double day number
  etString = 5,        // NUL-terminated 8-bit text
  etLeftBracket = 6,
  etRightBracket = 7,
  etComma = 8,
  etUnknown = 9,
};

//! The type a letter of a word's type signature names: B, I, L, F, D,
//! S; any other letter is etUnknown.
TExpressionType TypeOfLetter(char letter);

//! A compile error of an expression: the DBF reader's failure, told by its
//! kind with the expression first among its arguments. One raised with a
//! bare message (a word table built wrong) is of no kind.
class EParserException : public EDbfError {
 public:
  explicit EParserException(const std::string& message) : EDbfError(message) {}
  EParserException(TDbfErrorKind kind, std::vector<std::string> args, const std::string& message)
      : EDbfError(kind, std::move(args), message) {}
};

inline constexpr int kMaxArgs = 6;  // arguments of one operation at most

//! A growable byte buffer with a write position, the destination of an
//! operation. Starts with 32 bytes.
class TExprBuffer {
 public:
  static constexpr int kInitialSize = 32;

  TExprBuffer() { Resize(kInitialSize, true); }
  TExprBuffer(const TExprBuffer&) = delete;
  TExprBuffer& operator=(const TExprBuffer&) = delete;

  char* Data() { return memory_.get(); }
  const char* Data() const { return memory_.get(); }
  int Size() const { return size_; }
  int Position() const { return position_; }
  void SetPosition(int position) { position_ = position; }
  char* WritePointer() { return memory_.get() + position_; }

  //! Makes room for n bytes at the write position.
  void AssureSpace(int n);
  //! New capacity: `size` exactly, or rounded to the 32-byte step above
  //! (size div 32 * 32 + 32); the content and the position's offset stay.
  void Resize(int size, bool exact);
  //! Appends length bytes and a NUL after them (not counted in the position).
  void Append(const char* source, int length);
  //! Appends a NUL-terminated text.
  void AppendText(const char* text);

 private:
  std::unique_ptr<char[]> memory_;
  int size_ = 0;      // capacity of memory_
  int position_ = 0;  // offset of the write position
};

struct TExpressionRec;
//! An operation: reads the record's arguments, writes into its result.
using TExprFunc = void (*)(TExpressionRec& rec);

class TExprWord;

//! One operation of a compiled expression.
struct TExpressionRec {
  //! The value argument i refers to: its own buffer once linked, else the
  //! value reference of a constant or variable leaf.
  const char* Arg(int i) const {
    return arg_buffers[i] ? arg_buffers[i]->Data() : static_cast<const char*>(args[i]);
  }
  bool HasArg(int i) const { return arg_buffers[i] != nullptr || args[i] != nullptr; }
  //! Arguments present while building (the subtree count).
  int ArgExprCount() const;

  TExprFunc operation = nullptr;
  TExpressionRec* next = nullptr;               // following record in evaluation order
  TExprBuffer* result = nullptr;                // destination (the parent's argument buffer)
  TExprWord* word = nullptr;                    // the word applied; owned by the parser
  bool reset_result = false;                    // first writer of its destination
  const void* args[kMaxArgs] = {};              // leaf: [0] value, [1] fixed length
  std::unique_ptr<TExprBuffer> arg_buffers[kMaxArgs];
  TExpressionType arg_types[kMaxArgs] = {
      TExpressionType::etUnknown, TExpressionType::etUnknown, TExpressionType::etUnknown,
      TExpressionType::etUnknown, TExpressionType::etUnknown, TExpressionType::etUnknown};
  std::unique_ptr<TExpressionRec> arg_exprs[kMaxArgs];  // subtrees while building
};

// ---- Words ------------------------------------------------------------------

//! A word of the expression language: an operator, function, bracket,
//! comma, constant or variable. Its name is stored lower-cased.
class TExprWord {
 public:
  TExprWord(std::string_view name, TExprFunc operation);
  TExprWord(const TExprWord&) = delete;
  TExprWord& operator=(const TExprWord&) = delete;
  virtual ~TExprWord() = default;

  const std::string& Name() const { return name_; }
  TExprFunc Operation() const { return operation_; }

  virtual bool IsOperator() const { return false; }
  virtual std::string AsString() const { return std::string(); }
  //! -1 when the value has no fixed length.
  virtual int FixedLength() const { return -1; }
  virtual bool IsVariable() const { return false; }
  virtual TExpressionType ResultType() const { return TExpressionType::etUnknown; }
  virtual int MinArgs() const { return 0; }
  virtual int MaxArgs() const { return 0; }
  virtual std::string Description() const { return std::string(); }
  virtual std::string TypeSpec() const { return std::string(); }
  virtual const void* LengthRef() const { return nullptr; }
  virtual const void* ValueRef() const { return nullptr; }
  virtual bool IsFunction() const { return false; }
  //! Binding strength of an operator; lower binds tighter. 0 for others.
  virtual int Precedence() const { return 0; }
  //! A constant or variable: its operation copies its value.
  bool IsValueWord() const;

 private:
  std::string name_;
  TExprFunc operation_;
};

class TConstant : public TExprWord {
 public:
  TConstant(std::string_view name, TExpressionType type, TExprFunc operation)
      : TExprWord(name, operation), type_(type) {}
  TExpressionType ResultType() const override { return type_; }

 private:
  TExpressionType type_;
};

class TFloatConstant : public TConstant {
 public:
  //! Reads text with "." as decimal point; an empty text is 0.0.
  TFloatConstant(std::string_view name, std::string_view text);
  TFloatConstant(std::string_view name, double value);
  const void* ValueRef() const override { return &value_; }
  double Value() const { return value_; }

 private:
  double value_ = 0.0;
};

class TStringConstant : public TConstant {
 public:
  //! A text between two equal quotes (' or ") keeps only what lies between.
  explicit TStringConstant(std::string_view text);
  std::string AsString() const override { return value_; }
  const void* ValueRef() const override { return value_.c_str(); }

 private:
  std::string value_;
};

class TIntegerConstant : public TConstant {
 public:
  explicit TIntegerConstant(int32_t value);
  const void* ValueRef() const override { return &value_; }

 private:
  int32_t value_;
};

class TBooleanConstant : public TConstant {
 public:
  TBooleanConstant(std::string_view name, uint8_t value);
  const void* ValueRef() const override { return &value_; }

 private:
  uint8_t value_;
};

//! A variable reads the caller's value each time the expression runs; the
//! value must outlive the compiled expression and the word.
class TVariable : public TExprWord {
 public:
  TVariable(std::string_view name, TExpressionType type, TExprFunc operation)
      : TExprWord(name, operation), type_(type) {}
  bool IsVariable() const override { return true; }
  TExpressionType ResultType() const override { return type_; }

 private:
  TExpressionType type_;
};

class TFloatVariable : public TVariable {
 public:
  TFloatVariable(std::string_view name, const double* value);
  const void* ValueRef() const override { return value_; }

 private:
  const double* value_;
};

class TDateTimeVariable : public TVariable {
 public:
  TDateTimeVariable(std::string_view name, const double* value);
  const void* ValueRef() const override { return value_; }

 private:
  const double* value_;
};

class TIntegerVariable : public TVariable {
 public:
  TIntegerVariable(std::string_view name, const int32_t* value);
  const void* ValueRef() const override { return value_; }

 private:
  const int32_t* value_;
};

class TLargeIntVariable : public TVariable {
 public:
  TLargeIntVariable(std::string_view name, const int64_t* value);
  const void* ValueRef() const override { return value_; }

 private:
  const int64_t* value_;
};

class TBooleanVariable : public TVariable {
 public:
  TBooleanVariable(std::string_view name, const uint8_t* value);
  const void* ValueRef() const override { return value_; }

 private:
  const uint8_t* value_;
};

//! A text variable: `text` points at the caller's pointer to the text, so
//! the caller may move the text between evaluations. With a fixed length
//! of 0 or more exactly that many bytes are read; -1 reads up to the NUL.
class TStringVariable : public TVariable {
 public:
  TStringVariable(std::string_view name, const char* const* text, int fixed_length);
  std::string AsString() const override;
  int FixedLength() const override { return fixed_length_; }
  const void* LengthRef() const override { return &fixed_length_; }
  const void* ValueRef() const override { return text_; }

 private:
  const char* const* text_;
  int fixed_length_;
};

class TLeftBracket : public TExprWord {
 public:
  TLeftBracket() : TExprWord("(", nullptr) {}
  TExpressionType ResultType() const override { return TExpressionType::etLeftBracket; }
};

class TRightBracket : public TExprWord {
 public:
  TRightBracket() : TExprWord(")", nullptr) {}
  TExpressionType ResultType() const override { return TExpressionType::etRightBracket; }
};

class TComma : public TExprWord {
 public:
  explicit TComma(std::string_view separator) : TExprWord(separator, nullptr) {}
  TExpressionType ResultType() const override { return TExpressionType::etComma; }
};

//! A function or operator. Its type signature has one letter per
//! argument (at most 6, else "Too many arguments"); MaxArgs is its length.
class TFunction : public TExprWord {
 public:
  //! A function: not an operator, precedence 0.
  TFunction(std::string_view name, TExprFunc operation, TExpressionType result_type, int min_args,
            std::string_view type_spec, std::string_view description);
  //! An operator: every argument required.
  TFunction(std::string_view name, int precedence, TExprFunc operation,
            TExpressionType result_type, std::string_view type_spec);

  bool IsOperator() const override { return is_operator_; }
  TExpressionType ResultType() const override { return result_type_; }
  int MinArgs() const override { return min_args_; }
  int MaxArgs() const override { return static_cast<int>(type_spec_.size()); }
  std::string Description() const override { return description_; }
  std::string TypeSpec() const override { return type_spec_; }
  bool IsFunction() const override { return true; }
  int Precedence() const override { return precedence_; }

 private:
  bool is_operator_;
  int precedence_;
  int min_args_;
  std::string description_;
  std::string type_spec_;
  TExpressionType result_type_;
};

// ---- Value-copy operations of constants and variables ------------------------
void FuncCopy8(TExpressionRec& rec);        // Float, DateTime, LargeInt
void FuncCopy4(TExpressionRec& rec);        // Integer
void FuncCopy1(TExpressionRec& rec);        // Boolean
void FuncAppendText(TExpressionRec& rec);   // string constant
void FuncAppendVarText(TExpressionRec& rec);    // string variable up to its NUL
void FuncAppendFixedText(TExpressionRec& rec);  // string variable of fixed length

#endif  // MIROL_DBF_EXPR_DEFS_H
