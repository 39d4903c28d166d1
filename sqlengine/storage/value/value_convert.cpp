// The common-type table and the conversions between stored forms.
//
// A conversion reads the source into one of a few families (ANSI text, wide
// text, signed integer, unsigned integer, floating, currency, date, time,
// time stamp, Boolean) and then writes the target from that family. The
// reading never trusts a terminator beyond the size it is given, and wide
// text is copied out before use because a field inside a record buffer may
// lie at an odd address.
#include "sqlengine/storage/value/value_convert.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/text/codepage.h"
#include "platform/text/text_case.h"
#include "platform/text/text_format.h"
#include "platform/text/trim.h"
#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/const.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

// ReadExtended and WriteExtended copy the raw ten bytes of a long double. Where that type has
// another layout the stored bytes would mean something else, so the build stops instead.
static_assert(std::numeric_limits<long double>::digits == 64,
              "bdtExtended needs the x87 80-bit long double");

namespace {

using D = TTesselDataType;

// The bytes that carry the value, not sizeof(long double), which also counts padding.
constexpr int kExtendedSize = 10;

// ---- The common-type table --------------------------------------------------

constexpr int kTypeCount = 25;
using TCommonRow = std::array<std::uint8_t, kTypeCount>;

// Row = first type, column = second type, for the codes 0..24. Rows and
// columns of bdtNone, bdtBlob, bdtBytes and bdtVarBytes are all 0.
// A number beside bdtCurrency gives bdtCurrency in both orders: an integer
// type would drop the amount's fraction (2.5 compared or added as 2), and a
// Single its digits beyond seven (a Single beside a Currency gave Currency,
// a Currency beside a Single gave Single).
constexpr std::array<TCommonRow, kTypeCount> kCommonTypes = {{
    /*  0 */ {},
    /*  1 */ {0, 1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 15, 16, 17, 0, 1, 2, 1, 1, 0, 0},
    /*  2 */ {0, 2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 15, 16, 17, 0, 1, 2, 2, 2, 0, 0},
    /*  3 */ {0, 3, 2, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 15, 16, 17, 0, 1, 2, 3, 3, 0, 0},
    /*  4 */ {0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 15, 16, 17, 0, 1, 2, 4, 4, 0, 0},
    /*  5 */ {0, 1, 2, 3, 4, 5, 6, 7, 8, 6, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 5, 22, 0, 0},
    /*  6 */ {0, 1, 2, 3, 4, 6, 6, 7, 8, 6, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 6, 22, 0, 0},
    /*  7 */ {0, 1, 2, 3, 4, 7, 7, 7, 8, 7, 7, 8, 12, 13, 14, 15, 16, 17, 0, 0, 0, 7, 22, 0, 0},
    /*  8 */ {0, 1, 2, 3, 4, 8, 8, 8, 8, 8, 8, 8, 12, 13, 14, 15, 16, 17, 0, 0, 0, 8, 22, 0, 0},
    /*  9 */ {0, 1, 2, 3, 4, 6, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 9, 22, 0, 0},
    /* 10 */ {0, 1, 2, 3, 4, 7, 7, 7, 8, 10, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 10, 22, 0, 0},
    /* 11 */ {0, 1, 2, 3, 4, 8, 8, 8, 8, 11, 11, 11, 12, 13, 14, 15, 16, 17, 0, 0, 0, 11, 22, 0, 0},
    /* 12 */ {0, 1, 2, 3, 4, 12, 12, 12, 12, 12, 12, 12, 12, 13, 14, 15, 16, 17, 0, 0, 0, 12, 22, 0, 0},
    /* 13 */ {0, 1, 2, 3, 4, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 15, 16, 17, 0, 0, 0, 13, 22, 0, 0},
    /* 14 */ {0, 1, 2, 3, 4, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 16, 17, 0, 0, 0, 14, 22, 0, 0},
    /* 15 */ {0, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 17, 15, 0, 0, 0, 0, 0, 0, 0},
    /* 16 */ {0, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 16, 0, 0, 0, 0, 0, 0, 0},
    /* 17 */ {0, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 15, 16, 17, 0, 0, 0, 0, 0, 0, 0},
    /* 18 */ {},
    /* 19 */ {0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19, 20, 0, 0, 0, 0},
    /* 20 */ {0, 2, 2, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 20, 0, 0, 0, 0},
    /* 21 */ {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 21, 0, 0, 0},
    /* 22 */ {0, 1, 2, 3, 4, 22, 22, 22, 22, 22, 22, 22, 22, 13, 14, 0, 0, 0, 0, 0, 0, 0, 22, 0, 0},
    /* 23 */ {},
    /* 24 */ {},
}};

// ---- Errors -------------------------------------------------------------------

struct TNoRule {};    // the pair has no rule, or the result is an empty text
// Both structs are thrown only as signals inside the conversion. ConvertStoredValue turns TNoRule
// into error 30052 and this one, like any other exception, into 30051.
struct TBadValue {};  // the value does not convert (parse, range, fault)

// ---- Source families --------------------------------------------------------

enum class TFamily : std::uint8_t {
  // Dates, times and time stamps are kept apart from the integers because they have values for
  // "missing", which several targets must treat differently from a number.
  kAnsi, kWide, kSigned, kUnsigned, kFloat, kCurrency, kDate, kTime, kTimeStamp, kBoolean,
};

// One source value, read out of its stored form.
struct TSource {
  // ReadSource relies on this default: its cases for the signed integers fill in `integer` and
  // leave the family alone.
  TFamily family = TFamily::kSigned;
  // A view into the source buffer, not a copy, so the buffer must stay unchanged until the target
  // has been written.
  std::string_view ansi;  // kAnsi: the text without its terminator
  std::u16string wide;    // kWide: the text without its terminator
  // Filled for the four signed integer types. ReadSource puts day numbers and milliseconds into
  // the fields of their own below.
  std::int64_t integer = 0;     // kSigned (also Date days, Time ms)
  std::uint64_t unsigned_integer = 0;
  // Wide enough to hold a Single, a Double or an Extended exactly, so nothing is lost before the
  // target is known.
  long double floating = 0;     // kFloat
  double currency = 0;          // kCurrency
  std::int32_t day = 0;         // kDate, kTimeStamp
  std::int32_t milliseconds = 0;  // kTime, kTimeStamp
  bool boolean = false;
};

// Copies the bytes out, since a source inside a record buffer may not be aligned for T.
template <typename T>
T Load(const void* source) {
  T value;
  std::memcpy(&value, source, sizeof(T));
  return value;
}

// With a size, the text ends at the first zero byte or at the size, whichever comes first. A
// negative size promises that there is a terminator.
std::string_view AnsiSource(const void* source, std::int64_t size) {
  const char* text = static_cast<const char*>(source);
  if (size < 0) return std::string_view(text);
  const void* zero = std::memchr(text, 0, static_cast<std::size_t>(size));
  return std::string_view(text, zero != nullptr ? static_cast<const char*>(zero) - text
                                                : static_cast<std::size_t>(size));
}

std::u16string WideSource(const void* source, std::int64_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(source);
  std::u16string text;
  // A unit is read only when both its bytes lie inside the size: size 5 gives the units at offsets
  // 0 and 2 and leaves the last byte alone.
  for (std::int64_t offset = 0; size < 0 || offset + 1 < size; offset += 2) {
    char16_t unit;
    std::memcpy(&unit, bytes + offset, 2);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// Fills only the fields that belong to the family it sets; the others keep their zero defaults.
// The target functions must therefore look at `family` before they use a field.
TSource ReadSource(const void* source, D type, std::int64_t size) {
  TSource value;
  switch (type) {
    // A Blob is read as ANSI text, whatever its bytes are, so it stops at the first zero byte. The
    // byte-for-byte move to a binary type happens in Convert before this point.
    case D::bdtChar: case D::bdtVarchar: case D::bdtBlob: case D::bdtMemo:
      value.family = TFamily::kAnsi;
      value.ansi = AnsiSource(source, size);
      break;
    case D::bdtWideChar: case D::bdtWideVarchar: case D::bdtWideMemo:
      value.family = TFamily::kWide;
      value.wide = WideSource(source, size);
      break;
    // Signed integers are widened with their sign, so a stored byte of all ones arrives as -1. The
    // unsigned types below would read it as 255.
    case D::bdtShortInt: value.integer = Load<std::int8_t>(source); break;
    case D::bdtSmallInt: value.integer = Load<std::int16_t>(source); break;
    case D::bdtInteger: value.integer = Load<std::int32_t>(source); break;
    case D::bdtLargeInt: value.integer = Load<std::int64_t>(source); break;
    case D::bdtByte:
      value.family = TFamily::kUnsigned;
      value.unsigned_integer = Load<std::uint8_t>(source);
      break;
    case D::bdtWord:
      value.family = TFamily::kUnsigned;
      value.unsigned_integer = Load<std::uint16_t>(source);
      break;
    case D::bdtCardinal:
      value.family = TFamily::kUnsigned;
      value.unsigned_integer = Load<std::uint32_t>(source);
      break;
    case D::bdtSingle:
      value.family = TFamily::kFloat;
      value.floating = Load<float>(source);
      break;
    case D::bdtDouble:
      value.family = TFamily::kFloat;
      value.floating = Load<double>(source);
      break;
    case D::bdtExtended:
      value.family = TFamily::kFloat;
      value.floating = ReadExtended(source);
      break;
    case D::bdtCurrency:
      value.family = TFamily::kCurrency;
      value.currency = Load<double>(source);
      break;
    case D::bdtDate:
      value.family = TFamily::kDate;
      value.day = Load<std::int32_t>(source);
      break;
    case D::bdtTime:
      value.family = TFamily::kTime;
      value.milliseconds = Load<std::int32_t>(source);
      break;
    case D::bdtTimeStamp:
      value.family = TFamily::kTimeStamp;
      value.day = Load<std::int32_t>(source);
      // The milliseconds follow the day number, four bytes into the pair, which is the layout
      // StoreTimeStamp writes.
      value.milliseconds = Load<std::int32_t>(static_cast<const std::uint8_t*>(source) + 4);
      break;
    case D::bdtBoolean:
      value.family = TFamily::kBoolean;
      // Any nonzero 16-bit value is true.
      value.boolean = Load<std::int16_t>(source) != 0;
      break;
    default:
      throw TNoRule{};
  }
  return value;
}

// ---- Texts ------------------------------------------------------------------

std::string AnsiOf(const TSource& source) {
  // Meant for the two text families only. For another family it would convert the empty `wide`
  // field instead of the value.
  return source.family == TFamily::kAnsi ? std::string(source.ansi) : Utf16ToAnsi(source.wide);
}

// Refuses the text as a whole if the platform parser does not accept it. The range of a narrower
// target is not checked here but in StoreChecked.
std::int64_t ParseInteger(const std::string& text, bool wide_range) {
  if (wide_range) {
    std::int64_t value = 0;
    if (!TryStrToInt64(text, value)) throw TBadValue{};
    return value;
  }
  int value = 0;
  if (!TryStrToInt(text, value)) throw TBadValue{};
  return value;
}

// Reads a floating-point text with "." as the separator. The syntax check
// and the double come from the platform; an extended target reads the
// digits again at full precision.
long double ParseFloat(const std::string& text, D target) {
  double value = 0;
  // The separator is passed explicitly, so a decimal point is expected here whatever the
  // platform's settings are.
  if (!TryStrToFloat(text, value, '.')) throw TBadValue{};
  // A double already covers Single and Double targets. Only an extended target gains from reading
  // the digits a second time.
  if (target != D::bdtExtended) return value;
  std::string digits(TrimSpaces(text));
  // from_chars accepts no leading plus sign and no surrounding blanks, so both are removed to let
  // it read what the platform parser accepted.
  if (!digits.empty() && digits.front() == '+') digits.erase(0, 1);
  long double precise = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), precise);
  // The precise value is used only if the whole text was consumed. Otherwise the double that was
  // already parsed stands, so this second reading never turns a good text into an error.
  if (error == std::errc() && end == digits.data() + digits.size()) return precise;
  return value;
}

std::string DecimalText(std::int64_t value) { return IntToStr(value); }

// The value is narrowed to a double first, so the digits an Extended holds beyond double precision
// do not appear in the text.
std::string FloatText(long double value) { return FloatToStr(static_cast<double>(value)); }

// ---- Integer targets --------------------------------------------------------

struct TIntegerRange {
  // 128 bits hold the limits of every integer type, signed or not, so one signed comparison serves
  // them all.
  __int128 low;
  __int128 high;
  int bytes;
};

// Gives both the limits and the stored width. Anything not listed is treated as bdtCardinal, so it
// must be called with integer types only.
TIntegerRange RangeOf(D type) {
  switch (type) {
    case D::bdtShortInt: return {-128, 127, 1};
    case D::bdtSmallInt: return {-32768, 32767, 2};
    case D::bdtInteger: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 4};
    case D::bdtLargeInt: return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 8};
    case D::bdtByte: return {0, 255, 1};
    case D::bdtWord: return {0, 65535, 2};
    default: return {0, std::numeric_limits<std::uint32_t>::max(), 4};  // bdtCardinal
  }
}

// Two's complement, cut to the target's width.
void StoreWrapped(__int128 value, D target, TTesselStoredValue& result) {
  // SetFixed takes the first bytes of `bits`, which are the low-order ones on the little-endian
  // x87 platform. For a two-byte target, -1 becomes two bytes of all ones.
  const auto bits = static_cast<std::uint64_t>(value);
  result.SetFixed(&bits, RangeOf(target).bytes);
}

// The usual way to write an integer: 300 for a bdtByte throws TBadValue and leaves `result`
// untouched.
void StoreChecked(__int128 value, D target, TTesselStoredValue& result) {
  const TIntegerRange range = RangeOf(target);
  if (value < range.low || value > range.high) throw TBadValue{};
  StoreWrapped(value, target, result);
}

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. The result may still be too
// large for the target, which the caller has to check.
__int128 TruncatedInteger(long double value) {
  // Needed before the range test, because a not-a-number is neither below nor above a bound and
  // would slip through to the cast.
  if (std::isnan(value)) throw TBadValue{};
  const long double whole = std::trunc(value);
  // The bounds lie a little outside the 64-bit ranges. They only keep the cast defined and turn
  // away infinities; the exact limits are applied later.
  if (whole < -9.3e18L || whole > 1.9e19L) throw TBadValue{};
  return static_cast<__int128>(whole);
}

void ToInteger(const TSource& source, D target, TTesselStoredValue& result) {
  switch (source.family) {
    case TFamily::kAnsi: case TFamily::kWide:
      // Wide text is brought to ANSI first, so both text families share one parser. The 64-bit
      // parser is used for a bdtLargeInt target.
      StoreChecked(ParseInteger(AnsiOf(source), target == D::bdtLargeInt), target, result);
      return;
    // A signed value outside the target's range is refused like every
    // other source: wrapping would store a different number without a word.
    case TFamily::kSigned: StoreChecked(source.integer, target, result); return;
    case TFamily::kUnsigned: StoreChecked(source.unsigned_integer, target, result); return;
    case TFamily::kFloat: StoreChecked(TruncatedInteger(source.floating), target, result); return;
    case TFamily::kCurrency: StoreChecked(TruncatedInteger(source.currency), target, result); return;
    // A time stamp gives only its day number here, and its time of day is dropped.
    case TFamily::kDate: case TFamily::kTimeStamp: StoreChecked(source.day, target, result); return;
    case TFamily::kTime: StoreChecked(source.milliseconds, target, result); return;
    // 0 and 1 fit every integer type, so no range check is needed.
    case TFamily::kBoolean: StoreWrapped(source.boolean ? 1 : 0, target, result); return;
  }
}

// ---- Floating and currency targets -----------------------------------------

long double TimeStampSum(const TSource& source) {
  // Adds the day number and the time as a fraction of a day: day 10 with 21,600,000 ms gives
  // 10.25. A missing half adds nothing, so its marker value never enters the sum. The day is the
  // engine's own number, without the shift that DateValueToDateTime applies.
  long double sum = 0;
  if (source.day != kTesselEmptyDate) sum += source.day;
  if (source.milliseconds != kTesselNoTime) {
    sum += static_cast<long double>(source.milliseconds) / kTesselMillisecondsPerDay;
  }
  return sum;
}

// A finite value that does not fit the target is a floating-point overflow.
void StoreFloating(long double value, D target, TTesselStoredValue& result) {
  switch (target) {
    case D::bdtSingle: {
      const auto narrow = static_cast<float>(value);
      // 1e39 is finite but becomes infinite as a float, so it is refused. A source that was
      // already infinite is stored as it is.
      if (std::isinf(narrow) && !std::isinf(value)) throw TBadValue{};
      result.SetFixedValue(narrow);
      return;
    }
    // The source is held as a long double already, so there is nothing to narrow or check.
    case D::bdtExtended: result.SetExtended(value); return;
    default: {  // bdtDouble, bdtCurrency
      const auto narrow = static_cast<double>(value);
      if (std::isinf(narrow) && !std::isinf(value)) throw TBadValue{};
      result.SetFixedValue(narrow);
      return;
    }
  }
}

// With the default rounding mode ties go to the even neighbour. 1.23456 becomes 12345.6, then
// 12346, and returns as 1.2346.
long double RoundToFourDecimals(long double value) {
  return std::nearbyint(value * 10000.0L) / 10000.0L;
}

void ToFloating(const TSource& source, D target, TTesselStoredValue& result) {
  const bool currency = target == D::bdtCurrency;
  switch (source.family) {
    case TFamily::kAnsi: case TFamily::kWide: {
      const std::string text = AnsiOf(source);
      if (!currency) {
        StoreFloating(ParseFloat(text, target), target, result);
        return;
      }
      double amount = 0;
      // Amounts have a platform parser of their own, so text for a currency does not go through
      // ParseFloat. Its double is stored directly.
      if (!TryStrToCurr(text, amount)) throw TBadValue{};
      result.SetFixedValue(amount);
      return;
    }
    case TFamily::kSigned: StoreFloating(source.integer, target, result); return;
    case TFamily::kUnsigned: StoreFloating(source.unsigned_integer, target, result); return;
    case TFamily::kFloat: StoreFloating(source.floating, target, result); return;
    case TFamily::kCurrency: StoreFloating(source.currency, target, result); return;
    case TFamily::kDate: StoreFloating(source.day, target, result); return;
    // A time gives its count of milliseconds, so noon is 43,200,000. Within a time stamp the same
    // noon counts as half a day.
    case TFamily::kTime: StoreFloating(source.milliseconds, target, result); return;
    case TFamily::kTimeStamp: {
      const long double sum = TimeStampSum(source);
      // The day fraction of a time stamp can have many decimals, for example one millisecond, so
      // it is rounded to the four decimals of an amount.
      StoreFloating(currency ? RoundToFourDecimals(sum) : sum, target, result);
      return;
    }
    case TFamily::kBoolean:
      // A truth value can be turned into a number but not into an amount, which ends as error
      // 30052.
      if (currency) throw TNoRule{};
      StoreFloating(source.boolean ? 1 : 0, target, result);
      return;
  }
}

// ---- Date and time targets --------------------------------------------------

std::int32_t CheckedInt32(__int128 value) {
  // Takes 128 bits so that a signed, an unsigned or a truncated floating value can be passed in
  // without changing on the way.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw TBadValue{};
  }
  return static_cast<std::int32_t>(value);
}

void StoreTimeStamp(std::int32_t day, std::int32_t milliseconds, TTesselStoredValue& result) {
  // Day first, then milliseconds, eight bytes in all. ReadSource and CompareSameType count on this
  // order.
  const std::int32_t pair[2] = {day, milliseconds};
  result.SetFixed(pair, 8);
}

// The whole number of a source that stands for a day number or for
// milliseconds (integers and floating values).
std::int32_t WholeNumberOf(const TSource& source) {
  // The number is only checked to fit 32 bits, not to be a real day or time of day.
  // CheckNumberAsDateTime is the function that tests those limits on a stored result.
  switch (source.family) {
    case TFamily::kSigned: return CheckedInt32(source.integer);
    case TFamily::kUnsigned: return CheckedInt32(source.unsigned_integer);
    case TFamily::kFloat: return CheckedInt32(TruncatedInteger(source.floating));
    // Currency and Boolean end here without a rule. The text and date families must be dealt with
    // by the caller before it asks for a whole number.
    default: throw TNoRule{};
  }
}

double ParseDateTimeText(const TSource& source, D target) {
  const std::string text = AnsiOf(source);
  TDateTime value = 0;
  // The parser follows the target, not the look of the text, so the same text may convert to one
  // of the three types and be refused for another.
  const bool parsed = target == D::bdtDate   ? TryStrToDate(text, value)
                      : target == D::bdtTime ? TryStrToTime(text, value)
                                             : TryStrToDateTime(text, value);
  if (!parsed) throw TBadValue{};
  return value;
}

// A date carries no time of day, and a time no date: a date becomes the
// midnight of no particular day, a time the no-date value. The no-date and
// no-time values carry over as each other.
void ToDate(const TSource& source, TTesselStoredValue& result) {
  switch (source.family) {
    case TFamily::kAnsi: case TFamily::kWide:
      result.SetFixedValue(DateTimeToDateValue(ParseDateTimeText(source, D::bdtDate)));
      return;
    // The day is copied as it is, so a missing date stays missing. The time of day of a time stamp
    // is lost.
    case TFamily::kDate: case TFamily::kTimeStamp: result.SetFixedValue(source.day); return;
    case TFamily::kTime: result.SetFixedValue(kTesselEmptyDate); return;
    default: result.SetFixedValue(WholeNumberOf(source)); return;
  }
}

void ToTime(const TSource& source, TTesselStoredValue& result) {
  switch (source.family) {
    case TFamily::kAnsi: case TFamily::kWide:
      result.SetFixedValue(DateTimeToTimeValue(ParseDateTimeText(source, D::bdtTime)));
      return;
    // Copied without a check, so the no-time value stays the no-time value.
    case TFamily::kTime: case TFamily::kTimeStamp: result.SetFixedValue(source.milliseconds); return;
    case TFamily::kDate:
      // A real date has a time of day of 0, midnight. Only a missing date gives a missing time.
      result.SetFixedValue(source.day == kTesselEmptyDate ? kTesselNoTime : 0);
      return;
    case TFamily::kFloat: {
      const std::int32_t whole = CheckedInt32(TruncatedInteger(source.floating));
      // Whole days are taken off a floating value: 90,000,000.7 is cut to 90,000,000 and leaves
      // 3,600,000, one o'clock. Integer sources take the default branch and are not reduced.
      result.SetFixedValue(static_cast<std::int32_t>(whole % kTesselMillisecondsPerDay));
      return;
    }
    default: result.SetFixedValue(WholeNumberOf(source)); return;
  }
}

void ToTimeStamp(const TSource& source, TTesselStoredValue& result) {
  switch (source.family) {
    case TFamily::kAnsi: case TFamily::kWide: {
      std::int32_t day = 0;
      std::int32_t milliseconds = 0;
      // One parsed value supplies both halves, and they are stored only after both have been
      // worked out.
      DateTimeToTimeStampValue(ParseDateTimeText(source, D::bdtTimeStamp), day, milliseconds);
      StoreTimeStamp(day, milliseconds, result);
      return;
    }
    case TFamily::kTimeStamp: StoreTimeStamp(source.day, source.milliseconds, result); return;
    case TFamily::kDate: StoreTimeStamp(source.day, kTesselNoTime, result); return;
    case TFamily::kTime: StoreTimeStamp(kTesselEmptyDate, source.milliseconds, result); return;
    case TFamily::kFloat: {
      // The whole part is the day number and the fraction the time: 2.75 gives day 2 and
      // 64,800,000 ms. This line also refuses a not-a-number or an oversized value before the
      // fraction is used.
      const std::int32_t day = CheckedInt32(TruncatedInteger(source.floating));
      const long double fraction = source.floating - std::trunc(source.floating);
      // Cut, not rounded, so a fraction just under one day cannot reach 86,400,000, which would be
      // a time outside the day.
      const auto milliseconds = static_cast<std::int32_t>(std::trunc(fraction * kTesselMillisecondsPerDay));
      StoreTimeStamp(day, milliseconds, result);
      return;
    }
    // An integer names a day and says nothing of the time, so 2 gives day 2 without a time. A
    // floating 2.0 gives the same day at midnight.
    default: StoreTimeStamp(WholeNumberOf(source), kTesselNoTime, result); return;
  }
}

// ---- Boolean target ---------------------------------------------------------

void ToBoolean(const TSource& source, TTesselStoredValue& result) {
  bool value = false;
  switch (source.family) {
    case TFamily::kAnsi: case TFamily::kWide: {
      const std::string upper = AnsiUpperCase(AnsiOf(source));
      // Case does not matter, but the text must match exactly. Every other text, such as "yes" or
      // " 1", is false and raises no error.
      value = upper == "1" || upper == "TRUE";
      break;
    }
    case TFamily::kSigned: value = source.integer != 0; break;
    case TFamily::kUnsigned: value = source.unsigned_integer != 0; break;
    case TFamily::kFloat: value = source.floating != 0; break;
    case TFamily::kCurrency: value = source.currency != 0; break;
    // For dates and times the question is whether a value is present. Midnight is 0 ms and still
    // true, since only the no-time value is false.
    case TFamily::kDate: value = source.day != kTesselEmptyDate; break;
    case TFamily::kTime: value = source.milliseconds != kTesselNoTime; break;
    case TFamily::kTimeStamp:
      // One half being present is enough to make a time stamp true.
      value = source.day != kTesselEmptyDate || source.milliseconds != kTesselNoTime;
      break;
    case TFamily::kBoolean: value = source.boolean; break;
  }
  result.SetFixedValue(value ? kTesselTrue : kTesselFalse);
}

// ---- Text targets -----------------------------------------------------------

// The ANSI text of a non-text source; empty when it has none.
std::string TextOf(const TSource& source) {
  // Text sources come back as ANSI too, so this serves every family. Only ToWideText avoids it,
  // and then only for wide sources.
  switch (source.family) {
    case TFamily::kAnsi: return std::string(source.ansi);
    case TFamily::kWide: return Utf16ToAnsi(source.wide);
    case TFamily::kSigned: return DecimalText(source.integer);
    case TFamily::kUnsigned: return std::to_string(source.unsigned_integer);
    case TFamily::kFloat: return FloatText(source.floating);
    case TFamily::kCurrency: return CurrToStr(source.currency);
    case TFamily::kDate:
      // A missing date has no text. The empty string returned for it makes ToAnsiText and
      // ToWideText refuse the conversion.
      return source.day == kTesselEmptyDate ? std::string() : DateToStr(DateValueToDateTime(source.day));
    case TFamily::kTime:
      return source.milliseconds == kTesselNoTime
                 ? std::string()
                 : TimeToStr(static_cast<double>(source.milliseconds) / kTesselMillisecondsPerDay);
    case TFamily::kTimeStamp:
      // Only a time stamp with both halves missing has no text. With one half present,
      // TimeStampValueToDateTime supplies the value to format.
      if (source.day == kTesselEmptyDate && source.milliseconds == kTesselNoTime) return std::string();
      return DateTimeToStr(TimeStampValueToDateTime(source.day, source.milliseconds));
    case TFamily::kBoolean: return source.boolean ? "True" : "False";
  }
  return std::string();
}

void ToAnsiText(const TSource& source, TTesselStoredValue& result) {
  const std::string text = TextOf(source);
  // An empty text is never stored, not even when the source was itself an empty text. The caller
  // sees this as error 30052, the same as for a pair of types without a rule.
  if (text.empty()) throw TNoRule{};
  result.SetAnsiText(text);
}

void ToWideText(const TSource& source, TTesselStoredValue& result) {
  // Wide sources are copied directly. Passing them through ANSI and back would lose the characters
  // that the code page does not have.
  const std::u16string text =
      source.family == TFamily::kWide ? source.wide : AnsiToUtf16(TextOf(source));
  if (text.empty()) throw TNoRule{};
  result.SetWideText(text);
}

// Only text goes into a BLOB type. A Blob keeps the width of its source;
// Memo holds ANSI text and WideMemo UTF-16 text, so a source of the other
// width is converted through the ANSI code page.
void ToBlob(const TSource& source, D target, TTesselStoredValue& result) {
  // Numbers, dates and truth values have a text form, but they are not written into a BLOB type by
  // way of it.
  if (source.family != TFamily::kAnsi && source.family != TFamily::kWide) throw TNoRule{};
  // A Blob target follows the source, so wide text stays UTF-16 in it. Memo and WideMemo impose
  // their own width.
  const bool wide = target == D::bdtWideMemo ||
                    (target == D::bdtBlob && source.family == TFamily::kWide);
  if (wide) {
    ToWideText(source, result);
  } else {
    ToAnsiText(source, result);
  }
}

// Deals with the binary types first, then reads the source once and hands it to the writer for the
// target type. It signals failure with TNoRule or TBadValue, so it is to be called through
// ConvertStoredValue.
void Convert(const void* source, D source_type, D target_type, TTesselStoredValue& result,
             std::int64_t source_size) {
  const bool bytes_target = target_type == D::bdtBytes || target_type == D::bdtVarBytes;
  const bool bytes_source =
      source_type == D::bdtBlob || source_type == D::bdtBytes || source_type == D::bdtVarBytes;
  // The size is required because a zero byte does not end binary data. Without one the pair falls
  // through and finds no rule.
  if (bytes_target && bytes_source && source_size >= 0) {
    // Bytes move as they stand between the binary types: a BLOB literal
    // (TOBLOB) is the dialect's one way to write a byte column.
    result.SetFixed(source, static_cast<std::int32_t>(source_size));
    return;
  }
  // Byte columns have no text or number form, so apart from the move above nothing can be read
  // from them. A Blob may go on, as it can be read as text.
  if (source_type == D::bdtNone || source_type == D::bdtBytes || source_type == D::bdtVarBytes) {
    throw TNoRule{};
  }
  // The source is read before the target is looked at, so a source type without a stored form to
  // read is refused for every target alike.
  const TSource value = ReadSource(source, source_type, source_size);
  switch (target_type) {
    case D::bdtChar: case D::bdtVarchar: ToAnsiText(value, result); return;
    case D::bdtWideChar: case D::bdtWideVarchar: ToWideText(value, result); return;
    case D::bdtBlob: case D::bdtMemo: case D::bdtWideMemo: ToBlob(value, target_type, result); return;
    case D::bdtShortInt: case D::bdtSmallInt: case D::bdtInteger: case D::bdtLargeInt:
    case D::bdtByte: case D::bdtWord: case D::bdtCardinal:
      ToInteger(value, target_type, result);
      return;
    case D::bdtSingle: case D::bdtDouble: case D::bdtExtended: case D::bdtCurrency:
      ToFloating(value, target_type, result);
      return;
    case D::bdtDate:
      // Integers and floating values can stand for a day number, but an amount or a truth value
      // cannot. The same holds for the two targets below.
      if (value.family == TFamily::kCurrency || value.family == TFamily::kBoolean) throw TNoRule{};
      ToDate(value, result);
      return;
    case D::bdtTime:
      if (value.family == TFamily::kCurrency || value.family == TFamily::kBoolean) throw TNoRule{};
      ToTime(value, result);
      return;
    case D::bdtTimeStamp:
      if (value.family == TFamily::kCurrency || value.family == TFamily::kBoolean) throw TNoRule{};
      ToTimeStamp(value, result);
      return;
    case D::bdtBoolean: ToBoolean(value, result); return;
    default: throw TNoRule{};
  }
}

// Both cast errors take the same two arguments, the source type first and then the target.
[[noreturn]] void RaiseCast(const TTesselError& code, D source_type, D target_type) {
  throw ETesselException(code, {DataTypeToSQLName(source_type), DataTypeToSQLName(target_type)});
}

}  // namespace

// The argument order counts, since the table is not symmetric: codes 5 and 10 give 10, while 10
// and 5 give 7. Callers must keep the operands in their order.
TTesselDataType CommonDataType(TTesselDataType first, TTesselDataType second) {
  const auto row = static_cast<std::uint8_t>(first);
  const auto column = static_cast<std::uint8_t>(second);
  // A code outside the table has no common type with anything. Without this test it would index
  // past the array.
  if (row >= kTypeCount || column >= kTypeCount) return D::bdtNone;
  return static_cast<D>(kCommonTypes[row][column]);
}

// Negating an unsigned value needs a signed type that holds its largest value: -255 fits SmallInt,
// -65535 needs Integer and -4294967295 needs LargeInt. A negated date is no longer a date, so it
// becomes an Integer. Other types keep their own type.
TTesselDataType NegatedIntegerType(TTesselDataType type) {
  switch (type) {
    case D::bdtByte: return D::bdtSmallInt;
    case D::bdtWord: return D::bdtInteger;
    case D::bdtCardinal: return D::bdtLargeInt;
    case D::bdtDate: return D::bdtInteger;
    default: return type;
  }
}

// The longest text in characters, without the terminator: "-128" has 4 and "-9223372036854775808"
// has 20. Types whose text has no fixed limit, the text types among them, give 0.
std::int32_t MaxTextLength(TTesselDataType type) {
  switch (type) {
    case D::bdtShortInt: return 4;
    case D::bdtSmallInt: return 6;
    case D::bdtInteger: return 11;
    case D::bdtLargeInt: return 20;
    case D::bdtByte: return 3;
    case D::bdtWord: return 5;
    case D::bdtCardinal: return 10;
    // FloatToStr's 15 digits (18 for an extended) with sign, separator and
    // exponent; a currency's 15 digits, separator and four decimals.
    case D::bdtSingle: case D::bdtDouble: case D::bdtExtended: case D::bdtCurrency: return 28;
    // "False", the longer of the two words that TextOf writes.
    case D::bdtBoolean: return 5;
    case D::bdtDate: case D::bdtTime: case D::bdtTimeStamp: return 64;
    default: return 0;
  }
}

TTesselFieldType CommonFieldType(TTesselFieldType first, TTesselFieldType second) {
  const D first_data = FieldTypeToDataType(first);
  const D second_data = FieldTypeToDataType(second);
  const D common = CommonDataType(first_data, second_data);
  // Several column types can share a data type, so an operand's own column type is preferred, the
  // first before the second. Going back through DataTypeToFieldType loses the difference:
  // bdtTimeStamp would always return as aftDateTime.
  if (first_data == common) return first;
  if (second_data == common) return second;
  // Reached when the common type is that of neither side. Without a common type the lookup is made
  // with bdtNone.
  return DataTypeToFieldType(common);
}

// Small values stay in the inline array and larger ones go to `heap_`. `on_heap_` records which of
// the two holds the current value, so it has to be set on every store.
void TTesselStoredValue::SetFixed(const void* data, std::int32_t size) {
  on_heap_ = size > kInlineSize;
  if (on_heap_) {
    heap_.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
  } else {
    std::memcpy(inline_, data, static_cast<std::size_t>(size));
  }
  size_ = size;
}

void TTesselStoredValue::SetExtended(long double value) {
  std::uint8_t bytes[kExtendedSize];
  // The ten bytes are written out first, so the padding of a long double never gets into the
  // stored form.
  WriteExtended(bytes, value);
  SetFixed(bytes, kExtendedSize);
}

// The stored size includes the terminator, so "abc" has size 4. `text` must not point into this
// object's own buffer, because the resize may move that buffer before the copy.
void TTesselStoredValue::SetAnsiText(std::string_view text) {
  const auto size = static_cast<std::int32_t>(text.size() + 1);
  on_heap_ = size > kInlineSize;
  std::uint8_t* target = inline_;
  if (on_heap_) {
    heap_.resize(static_cast<std::size_t>(size));
    target = reinterpret_cast<std::uint8_t*>(heap_.data());
  }
  std::memcpy(target, text.data(), text.size());
  target[text.size()] = 0;
  size_ = size;
}

void TTesselStoredValue::SetWideText(std::u16string_view text) {
  // Counts bytes, with two for the terminator: three units give a size of 8.
  const auto size = static_cast<std::int32_t>((text.size() + 1) * 2);
  on_heap_ = size > kInlineSize;
  std::uint8_t* target = inline_;
  if (on_heap_) {
    heap_.resize(static_cast<std::size_t>(size));
    target = reinterpret_cast<std::uint8_t*>(heap_.data());
  }
  std::memcpy(target, text.data(), text.size() * 2);
  // The terminator is written as two single bytes, so the target need not be aligned for a 16-bit
  // store.
  target[size - 2] = 0;
  target[size - 1] = 0;
  size_ = size;
}

void ConvertStoredValue(const void* source, TTesselDataType source_type,
                        TTesselDataType target_type, TTesselStoredValue& result,
                        std::int64_t source_size) {
  // Every failure leaves here as an ETesselException that names both types. `result` holds the
  // converted value only if the call returns normally.
  try {
    Convert(source, source_type, target_type, result, source_size);
  } catch (const TNoRule&) {
    RaiseCast(kCastNoRule30052, source_type, target_type);
  } catch (...) {
    // Covers more than TBadValue: range errors from the date conversions and a failed allocation
    // are reported as 30051 too.
    RaiseCast(kCastFailed30051, source_type, target_type);
  }
}

// The same conversion as ConvertStoredValue, but the result is returned in a block that the caller
// owns. `size` is set only when the call succeeds, and it counts a text's terminator.
TTesselMemoryPtr ConvertValueToDataType(const void* source, TTesselDataType source_type,
                                        TTesselDataType target_type, std::int64_t& size,
                                        std::int64_t source_size) {
  TTesselStoredValue converted;
  ConvertStoredValue(source, source_type, target_type, converted, source_size);
  TTesselMemoryPtr block;
  try {
    block = TesselGetMem(converted.Size());
  } catch (...) {
    // A failed allocation is reported as a failed cast, so callers have one kind of error to
    // expect.
    RaiseCast(kCastFailed30051, source_type, target_type);
  }
  std::memcpy(block.get(), converted.Data(), static_cast<std::size_t>(converted.Size()));
  size = converted.Size();
  return block;
}

// To be called after the conversion: `stored` is the value in the target's form, while `source` is
// the type it came from. Only numeric sources are tested, so the missing-value markers of real
// dates and times are not refused.
void CheckNumberAsDateTime(TTesselDataType source, TTesselDataType target, const void* stored,
                           std::string_view name) {
  if (!IsNumericDataType(source)) return;
  std::int32_t number = 0;
  if (target == D::bdtDate || target == D::bdtTimeStamp) {
    // The day number is the first four bytes of a Date and of a TimeStamp alike, so one read
    // serves both. Days 1 to 3,652,059 are accepted.
    std::memcpy(&number, stored, sizeof number);
    if (number >= kTesselFirstDay && number <= kTesselLastDay) return;
  } else if (target == D::bdtTime) {
    std::memcpy(&number, stored, sizeof number);
    // Accepts 0 to 86,399,999. A number equal to the no-time value -1 is refused, so a number
    // cannot pass for a missing time.
    if (number >= 0 && number < kTesselMillisecondsPerDay) return;
  } else {
    return;
  }
  // The EArithmeticError is created only for its message text and is not thrown itself.
  throw ETesselException(kArithmeticFailed30125,
                         {std::string(name), EArithmeticError(TArithmeticErrorKind::kRangeError).what()});
}

long double ReadExtended(const void* ten_bytes) {
  // Cleared first, because a long double usually takes up more than the ten bytes that are copied
  // into it.
  long double value = 0;
  std::memcpy(&value, ten_bytes, kExtendedSize);
  return value;
}

void WriteExtended(void* ten_bytes, long double value) {
  // Writes exactly ten bytes, so the target needs no room for padding and no particular alignment.
  std::memcpy(ten_bytes, &value, kExtendedSize);
}
