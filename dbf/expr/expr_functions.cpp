/*
 * Supplies the operators and functions of the key expression language and registers them in a word
 * list. Each overload pairs a signature of type letters with an operation instantiated for the
 * matching C++ types; nothing checks that pairing, and a mismatch would make ArgValue read the
 * wrong number of bytes. At run time an operation finds its arguments already evaluated, computes,
 * and stores a number or Boolean with SetResult or text with AppendResult. The operations keep no
 * state between calls.
 */
#include "dbf/expr/expr_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "dbf/base/dbf_common.h"
#include "platform/text/text_format.h"
#include "platform/text/trim.h"

namespace {

using ET = TExpressionType;

// Widths and decimal counts come from the expression text; past this a
// result could not serve as a key or a field anyway.
constexpr int kMaxTextWidth = 4096;
// Only a limit: without a width argument FuncStrFloat cuts text at this length but does not pad up
// to it.
constexpr int kDefaultStrWidth = 18;
constexpr int kStrPrecision = 18;

template <typename T>
T ArgValue(const TExpressionRec& rec, int i) {
  // Copied bytewise because a character buffer promises no alignment for T.
  T value;
  std::memcpy(&value, rec.Arg(i), sizeof value);
  return value;
}

template <typename T>
void SetResult(TExpressionRec& rec, T value) {
  rec.result->AssureSpace(static_cast<int>(sizeof value));
  std::memcpy(rec.result->WritePointer(), &value, sizeof value);
}

// Moves the write position, unlike SetResult, so the next text written to the same buffer follows
// this one.
void AppendResult(TExpressionRec& rec, const std::string& text) {
  rec.result->Append(text.data(), static_cast<int>(text.size()));
}

// ---- "+" ------------------------------------------------------------------

template <typename A, typename B, typename R>
void FuncAdd(TExpressionRec& rec) {
  const A a = ArgValue<A>(rec, 0);
  const B b = ArgValue<B>(rec, 1);
  if constexpr (std::is_floating_point_v<R>) {
    // Both operands become doubles first, so a 64-bit integer beyond 2^53 may be rounded before
    // the addition.
    SetResult<R>(rec, static_cast<R>(a) + static_cast<R>(b));
  } else {
    // Wrapping sums are done unsigned: signed overflow is undefined in C++.
    using U = std::make_unsigned_t<R>;
    // Operands are widened to R before the sum. 2147483647 + 1 wraps to -2147483648 as "II", but
    // gives 2147483648 as "IL".
    const U sum = static_cast<U>(static_cast<U>(static_cast<R>(a)) + static_cast<U>(static_cast<R>(b)));
    SetResult<R>(rec, static_cast<R>(sum));
  }
}

// ---- Comparisons ----------------------------------------------------------

enum class TCompareKind { kEqual, kLess, kGreater, kLessEqual, kGreaterEqual };

// The kind is a template parameter so that each comparison becomes a plain function pointer, as
// TExprFunc requires. c is negative, zero or positive for less, equal or greater.
template <TCompareKind kind>
uint8_t Decide(int c) {
  switch (kind) {
    case TCompareKind::kEqual: return c == 0;
    case TCompareKind::kLess: return c < 0;
    case TCompareKind::kGreater: return c > 0;
    case TCompareKind::kLessEqual: return c <= 0;
    case TCompareKind::kGreaterEqual: return c >= 0;
  }
  return 0;
}

template <TCompareKind kind, typename A, typename B>
void FuncCompare(TExpressionRec& rec) {
  using C = std::conditional_t<std::is_floating_point_v<A> || std::is_floating_point_v<B>, double, int64_t>;
  // Two integers are compared exactly in 64 bits. If either side is a double both become doubles,
  // so 9007199254740993 equals 9007199254740992.0.
  const C a = static_cast<C>(ArgValue<A>(rec, 0));
  const C b = static_cast<C>(ArgValue<B>(rec, 1));
  const int c = a < b ? -1 : (b < a ? 1 : 0);
  SetResult<uint8_t>(rec, Decide<kind>(c));
}

// Orders text by unsigned bytes after folding a-z to capitals, so "_" sorts after every letter and
// bytes above 127 after all ASCII. If one text begins the other, the shorter is less: "ab" comes
// before "ABC".
int CompareTextAscii(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

template <TCompareKind kind>
void FuncCompareText(TExpressionRec& rec) {
  const int c = CompareTextAscii(TrimControls(rec.Arg(0)), TrimControls(rec.Arg(1)));
  SetResult<uint8_t>(rec, Decide<kind>(c));
}

// ---- Logic ----------------------------------------------------------------

void FuncNot(TExpressionRec& rec) { SetResult<uint8_t>(rec, rec.Arg(0)[0] == 0 ? 1 : 0); }

// Both operands were evaluated before this runs, so a false left side does not spare the right
// one. Any nonzero byte counts as true, and the result is exactly 0 or 1.
void FuncAnd(TExpressionRec& rec) {
  SetResult<uint8_t>(rec, (rec.Arg(0)[0] != 0 && rec.Arg(1)[0] != 0) ? 1 : 0);
}

void FuncOr(TExpressionRec& rec) {
  SetResult<uint8_t>(rec, (rec.Arg(0)[0] != 0 || rec.Arg(1)[0] != 0) ? 1 : 0);
}

// ---- Functions --------------------------------------------------------------

int ClampWidth(int32_t value) { return std::clamp<int32_t>(value, 0, kMaxTextWidth); }

void FuncStrFloat(TExpressionRec& rec) {
  const double value = ArgValue<double>(rec, 0);
  const bool has_width = rec.HasArg(1);
  const int width = has_width ? ClampWidth(ArgValue<int32_t>(rec, 1)) : kDefaultStrWidth;
  const int decimals = rec.HasArg(2) ? std::clamp<int32_t>(ArgValue<int32_t>(rec, 2), 0, kStrPrecision) : 0;
  std::string text = FloatToStrF(value, TFloatFormat::kFixed, kStrPrecision, decimals);
  // The decimal separator stands just before the last `decimals` characters; it is overwritten so
  // that the text has a point whichever separator FloatToStrF wrote. For "3.14" with 2 decimals
  // the index is 4 - 2 - 1 = 1.
  const auto point = static_cast<std::ptrdiff_t>(text.size()) - decimals - 1;
  if (decimals > 0 && point >= 0) text[static_cast<size_t>(point)] = '.';
  if (has_width && static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  }
  // Overlong text loses its right end: 12345.67 with width 5 and 2 decimals becomes "12345". A
  // width of zero or less gives an empty text.
  if (static_cast<int>(text.size()) > width) text.resize(static_cast<size_t>(width));
  AppendResult(rec, text);
}

void FuncStrInteger(TExpressionRec& rec) {
  // Held in 64 bits so that -2147483648 can be negated.
  const int64_t value = ArgValue<int32_t>(rec, 0);
  const bool negative = value < 0;
  const std::string digits = std::to_string(negative ? -value : value);
  std::string text;
  if (!rec.HasArg(1)) {
    text = (negative ? "-" : "") + digits;
  } else {
    const int width = ClampWidth(ArgValue<int32_t>(rec, 1));
    // Starts from all zeros and lays the digits over the right end. For -42 with width 5, "00000"
    // becomes "-0000" and then "-0042".
    text.assign(static_cast<size_t>(width), '0');
    size_t room = text.size();
    if (negative && width > 0) {
      text[0] = '-';
      --room;
    }
    // When the digits do not fit, the last ones are kept: 12345 with width 3 gives "345".
    const size_t shown = std::min(room, digits.size());
    text.replace(text.size() - shown, shown, digits.substr(digits.size() - shown));
  }
  // The decimals come on top of the width: 7 with width 3 and 2 decimals gives "007.00", six
  // characters.
  if (rec.HasArg(2)) {
    const int decimals = ClampWidth(ArgValue<int32_t>(rec, 2));
    if (decimals > 0) text += "." + std::string(static_cast<size_t>(decimals), '0');
  }
  AppendResult(rec, text);
}

// Day numbers of 0001-01-01 and 9999-12-31 on the date-time scale.
constexpr double kFirstDay = -693593.0;
constexpr double kLastDay = 2958465.0;

void FuncDtos(TExpressionRec& rec) {
  const double value = ArgValue<double>(rec, 0);
  // Stated as a negated range so that NaN is refused too. The upper bound of kLastDay + 1 admits
  // any time of day on the last date, and the fallback has the same eight characters as a real
  // date.
  if (!(value >= kFirstDay && value < kLastDay + 1)) {
    AppendResult(rec, "00000000");
    return;
  }
  int year = 0;
  int month = 0;
  int day = 0;
  DecodeDate(value, year, month, day);
  char text[16];
  // The range check keeps the year within four digits, so text order is date order. Day 2.0 gives
  // "19000101".
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  AppendResult(rec, text);
}

void FuncSubstr(TExpressionRec& rec) {
  const std::string_view text(rec.Arg(0));
  // Positions count from 1, and 64-bit arithmetic keeps start - 1 + count from overflowing. From
  // "ABCDEF", start 2 and count 3 end at 4 and give "BCD".
  const int64_t start = ArgValue<int32_t>(rec, 1);
  const int64_t count = ArgValue<int32_t>(rec, 2);
  // A start before the text or a negative count gives nothing: nothing
  // before the text is ever read.
  if (start < 1 || count < 0 || start - 1 + count > static_cast<int64_t>(text.size())) {
    // A range that runs past the end is not shortened: start 5 and count 3 on "ABCDEF" reach 7 and
    // give an empty text, not "EF".
    AppendResult(rec, std::string());
    return;
  }
  AppendResult(rec, std::string(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count))));
}

// Changes ASCII letters only, whatever the locale; other bytes pass through. It works on a copy
// because the argument may be a constant's own text.
void FuncUpper(TExpressionRec& rec) {
  std::string text(rec.Arg(0));
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  AppendResult(rec, text);
}

void FuncLower(TExpressionRec& rec) {
  std::string text(rec.Arg(0));
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  AppendResult(rec, text);
}

// ---- The table ----------------------------------------------------------------

constexpr int kAddPrecedence = 40;
// With lower values binding tighter, A + B = C AND NOT D = E groups as ((A + B) = C) AND (NOT (D =
// E)). NOT must stay above the comparisons for it to negate a whole comparison.
constexpr int kComparePrecedence = 80;
constexpr int kNotPrecedence = 85;
constexpr int kAndPrecedence = 90;
constexpr int kOrPrecedence = 100;

void AddOperator(TExpressList& words, const char* name, int precedence, TExprFunc op, ET result,
                 const char* arg_types) {
  words.Insert(std::make_unique<TFunction>(name, precedence, op, result, arg_types));
}

// The result type is fixed to text, so a function returning anything else needs its own Insert.
// Letters beyond min_args are optional, and the operation must test them with HasArg before
// reading.
void AddFunction(TExpressList& words, const char* name, TExprFunc op, int min_args, const char* arg_types,
                 const char* description) {
  words.Insert(std::make_unique<TFunction>(name, op, ET::etString, min_args, arg_types, description));
}

// A and B must be the C++ types of the two letters in arg_types, in the same order.
template <typename A, typename B>
void AddComparisons(TExpressList& words, const char* arg_types) {
  AddOperator(words, "=", kComparePrecedence, FuncCompare<TCompareKind::kEqual, A, B>, ET::etBoolean,
              arg_types);
  AddOperator(words, "<", kComparePrecedence, FuncCompare<TCompareKind::kLess, A, B>, ET::etBoolean,
              arg_types);
  AddOperator(words, ">", kComparePrecedence, FuncCompare<TCompareKind::kGreater, A, B>, ET::etBoolean,
              arg_types);
  AddOperator(words, "<=", kComparePrecedence, FuncCompare<TCompareKind::kLessEqual, A, B>, ET::etBoolean,
              arg_types);
  AddOperator(words, ">=", kComparePrecedence, FuncCompare<TCompareKind::kGreaterEqual, A, B>,
              ET::etBoolean, arg_types);
}

}  // namespace

void AddDbfWords(TExpressList& words) {
  words.Insert(std::make_unique<TLeftBracket>());
  words.Insert(std::make_unique<TRightBracket>());
  words.Insert(std::make_unique<TComma>(","));

  // Joining text has no operation, so this word's pointer must not be called; writers appending to
  // one buffer already produce the joined text.
  AddOperator(words, "+", kAddPrecedence, nullptr, ET::etString, "SS");
  AddOperator(words, "+", kAddPrecedence, FuncAdd<double, double, double>, ET::etFloat, "FF");
  AddOperator(words, "+", kAddPrecedence, FuncAdd<double, int32_t, double>, ET::etFloat, "FI");
  AddOperator(words, "+", kAddPrecedence, FuncAdd<double, int64_t, double>, ET::etFloat, "FL");
  AddOperator(words, "+", kAddPrecedence, FuncAdd<int32_t, int32_t, int32_t>, ET::etInteger, "II");
  AddOperator(words, "+", kAddPrecedence, FuncAdd<int32_t, double, double>, ET::etFloat, "IF");
  AddOperator(words, "+", kAddPrecedence, FuncAdd<int32_t, int64_t, int64_t>, ET::etLargeInt, "IL");
  AddOperator(words, "+", kAddPrecedence, FuncAdd<int64_t, int64_t, int64_t>, ET::etLargeInt, "LL");
  AddOperator(words, "+", kAddPrecedence, FuncAdd<int64_t, double, double>, ET::etFloat, "LF");
  AddOperator(words, "+", kAddPrecedence, FuncAdd<int64_t, int32_t, int64_t>, ET::etLargeInt, "LI");

  AddOperator(words, "=", kComparePrecedence, FuncCompareText<TCompareKind::kEqual>, ET::etBoolean, "SS");
  AddOperator(words, "<", kComparePrecedence, FuncCompareText<TCompareKind::kLess>, ET::etBoolean, "SS");
  AddOperator(words, ">", kComparePrecedence, FuncCompareText<TCompareKind::kGreater>, ET::etBoolean, "SS");
  AddOperator(words, "<=", kComparePrecedence, FuncCompareText<TCompareKind::kLessEqual>, ET::etBoolean,
              "SS");
  AddOperator(words, ">=", kComparePrecedence, FuncCompareText<TCompareKind::kGreaterEqual>,
              ET::etBoolean, "SS");
  AddComparisons<double, double>(words, "FF");
  AddComparisons<double, int32_t>(words, "FI");
  AddComparisons<int32_t, int32_t>(words, "II");
  AddComparisons<int32_t, double>(words, "IF");
  AddComparisons<int64_t, int64_t>(words, "LL");
  AddComparisons<int64_t, double>(words, "LF");
  AddComparisons<int64_t, int32_t>(words, "LI");
  AddComparisons<double, int64_t>(words, "FL");
  AddComparisons<int32_t, int64_t>(words, "IL");

  AddOperator(words, "NOT", kNotPrecedence, FuncNot, ET::etBoolean, "B");
  AddOperator(words, "AND", kAndPrecedence, FuncAnd, ET::etBoolean, "BB");
  AddOperator(words, "OR", kOrPrecedence, FuncOr, ET::etBoolean, "BB");

  // The two STR overloads format differently: 5.0 with width 3 gives "  5", while integer 5 gives
  // "005".
  AddFunction(words, "STR", FuncStrFloat, 1, "FII", "Converts a number to text");
  AddFunction(words, "STR", FuncStrInteger, 1, "III", "Converts an integer to text");
  AddFunction(words, "DTOS", FuncDtos, 1, "D", "Converts a date to text yyyymmdd");
  // All three arguments are required, which is why FuncSubstr reads them without HasArg.
  AddFunction(words, "SUBSTR", FuncSubstr, 3, "SII", "Part of a text");
  AddFunction(words, "UPPERCASE", FuncUpper, 1, "S", "Text in capitals");
  AddFunction(words, "UPPER", FuncUpper, 1, "S", "Text in capitals");
  AddFunction(words, "LOWERCASE", FuncLower, 1, "S", "Text in small letters");
  AddFunction(words, "LOWER", FuncLower, 1, "S", "Text in small letters");
}
