// TCustomExpressionParser: a table-driven compiler and evaluator of small
// expressions. A descendant fills the word table (operators, functions,
// brackets, comma) and supplies variables for unknown names; the parser turns
// an expression text into a list of operation records in evaluation order
// and runs that list on demand.
//
// Compiling, in order:
//   1. tokenise: numbers, "$" hexadecimal numbers and quoted texts become
//      constants; every other token is looked up in the word table (asking
//      HandleUnknownVariable once for a missing name);
//   2. check the token list: bracket balance, runs of "+"/"-" and of NOT in
//      operand position, missing operators between operands and brackets;
//   3. build the tree: the first function or operator outside brackets is
//      taken; the tokens up to the next one whose precedence is not lower
//      become its next argument, and the record built takes the role of the
//      first argument of the one after. A lower precedence binds tighter;
//      equal precedences group to the left;
//   4. check argument types depth first, trying the overloads of a word
//      (the table's following words of the same name) on a mismatch;
//   5. with Optimize on, fold every subtree without variables whose result
//      is Boolean, Float or String into one constant;
//   6. link the tree in post-order: the root writes into the parser's
//      result buffer, every other record into its parent's argument buffer.
//      A word without operation (text concatenation) makes no record: its
//      arguments write one after another into its own destination.
// Every compile error is an EParserException and leaves nothing compiled.
//
// Thread safety: one parser is used by one thread at a time.
#ifndef MIROL_DBF_EXPR_PARSER_H
#define MIROL_DBF_EXPR_PARSER_H

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/expr/expr_defs.h"
#include "dbf/expr/expr_word_list.h"

class TCustomExpressionParser {
 public:
  TCustomExpressionParser();
  TCustomExpressionParser(const TCustomExpressionParser&) = delete;
  TCustomExpressionParser& operator=(const TCustomExpressionParser&) = delete;
  virtual ~TCustomExpressionParser();

  //! Compiles text (an empty text leaves nothing compiled).
  void CompileExpression(std::string_view text);
  //! Runs the compiled list; the result is at ResultBuffer().
  void Evaluate();
  const char* ResultBuffer() const { return result_.Data(); }
  //! etUnknown when nothing is compiled, else the type of the last record.
  virtual TExpressionType GetResultType() const;
  bool HasExpression() const { return first_operation_ != nullptr; }
  //! The first record of the compiled list (linked through next).
  const TExpressionRec* FirstOperation() const { return first_operation_; }
  //! Frees the compiled list.
  virtual void ClearExpressions();

  bool Optimize() const { return optimize_; }
  void SetOptimize(bool on) { optimize_ = on; }

  // ---- Variables: the value must outlive the word ----
  void DefineFloatVariable(std::string_view name, const double* value);
  void DefineDateTimeVariable(std::string_view name, const double* value);
  void DefineIntegerVariable(std::string_view name, const int32_t* value);
  void DefineLargeIntVariable(std::string_view name, const int64_t* value);
  void DefineBooleanVariable(std::string_view name, const uint8_t* value);
  void DefineStringVariable(std::string_view name, const char* const* text, int fixed_length);

  //! Points every record of the compiled list that applies old_word at
  //! new_word, and its arguments that read old_word's value at new_word's.
  //! Both need the same MaxArgs.
  virtual void ReplaceExprWord(TExprWord* old_word, TExprWord* new_word);
  //! Removes and frees the word of that name (replacing it in the compiled
  //! list first when a replacement is given), then adds the replacement.
  void UndefineWord(std::string_view name, std::unique_ptr<TExprWord> replacement);

  const TExpressList& Words() const { return words_; }

  // Texts of the compile errors.
  static constexpr std::string_view kMsgUnbalancedBrackets = "Unbalanced brackets";
  static constexpr std::string_view kMsgTooFewArguments = "Function or operand has too few arguments";
  static constexpr std::string_view kMsgTypeMismatch = "Argument type mismatch";
  static constexpr std::string_view kMsgTooManyArguments = "Function or operand has too many arguments";
  static constexpr std::string_view kMsgOperandMissing = "Operand/function missing";
  static constexpr std::string_view kMsgEmptyBrackets = "Empty brackets ()";
  static constexpr std::string_view kMsgMissingBetweenBrackets = "Missing operator between )(";
  static constexpr std::string_view kMsgMissingAfterBracket =
      "Missing operator between ) and constant/variable";
  static constexpr std::string_view kMsgMissingBeforeBracket =
      "Missing operator between constant/variable and (";
  static constexpr std::string_view kMsgReplaceMismatch =
      "Cannot replace variable/function MaxFunctionArg doesn't match";
  static constexpr std::string_view kMsgUndefineInUse =
      "Cannot undefine function/variable while expression present";

 protected:
  //! Fills the word table; a descendant's constructor calls it.
  virtual void FillExpressList() = 0;
  //! Asked once for a name that is not in the word table; may define it.
  virtual void HandleUnknownVariable(std::string_view name) = 0;
  virtual std::string GetExpression() const = 0;

  TExpressList& MutableWords() { return words_; }
  //! Adds a word to the table, returning it as kept there.
  TExprWord* AddWord(std::unique_ptr<TExprWord> word);

  //! Raises EParserException of the kind for the text being compiled, with
  //! the words it is about after the text.
  [[noreturn]] void Refuse(TDbfErrorKind kind, std::string_view message,
                           std::initializer_list<std::string> words = {}) const;
  //! The text being compiled, which a failure names.
  const std::string& CompilingText() const { return compiling_; }
  void SetCompilingText(std::string_view text) { compiling_ = std::string(text); }

  const std::string hex_char_ = "$";
  const std::string arg_separator_ = ",";
  const std::string decimal_separator_ = ".";

 private:
  using TTokens = std::vector<TExprWord*>;
  using TRecPtr = std::unique_ptr<TExpressionRec>;

  void DefineVariable(std::unique_ptr<TExprWord> word);
  TTokens Tokenize(std::string_view text);
  std::string NextToken(std::string_view text, size_t& pos, bool& is_constant) const;
  TExprWord* MakeConstant(const std::string& token);
  TExprWord* LookUpWord(const std::string& token);
  TExprWord* FindWord(std::string_view name) const;
  void CheckTokens(TTokens& tokens) const;
  void PutArg(TExpressionRec& rec, int& count, TRecPtr arg) const;
  TRecPtr MakeTree(const TTokens& tokens, int first, int last) const;
  TRecPtr MakeLeaf(TExprWord* word) const;
  void CheckArguments(TExpressionRec& rec) const;
  void RemoveConstants(TRecPtr& rec);
  void FoldConstant(TRecPtr& rec);
  void LinkTree(TRecPtr rec, TExprBuffer* dest, std::vector<TRecPtr>& list) const;
  void AppendList(std::vector<TRecPtr>& list);

  std::vector<std::unique_ptr<TExprWord>> constants_;  // every constant made, freed with the parser
  std::vector<TRecPtr> operations_;                    // the compiled list, in order
  TExpressionRec* first_operation_ = nullptr;
  TExpressionRec* last_operation_ = nullptr;
  TExprBuffer result_;                                 // where the root writes
  TExpressList words_{30};
  bool optimize_ = true;
  std::string compiling_;
};

#endif  // MIROL_DBF_EXPR_PARSER_H
