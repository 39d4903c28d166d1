// How engine values of different data types meet: the common type in which
// two values are combined or compared, and the conversion of a value's
// stored form (data_types.h) into the stored form of another type.
//
// Conversion rules, by source family (the full table is in value_convert.cpp):
//   text     ANSI text (Char, Varchar, Memo, and a Blob read as ANSI text up
//            to its first zero byte) or wide text (WideChar, WideVarchar,
//            WideMemo), turned into the other width through the ANSI code
//            page; integers are read as 32-bit (64-bit for LargeInt) with
//            optional blanks, sign and "$"/"x"/"0x" hexadecimal, then
//            range-checked; floating types are read with "." as the decimal
//            separator whatever the settings; Currency with the settings'
//            separator and at most four decimals; dates and times by the
//            settings' formats; Boolean is true for "1" and "TRUE" in any case;
//   integer  signed sources wrap into any integer type; unsigned sources are
//            range-checked into narrower or signed types; to Date, Time and
//            TimeStamp they are a day number or milliseconds;
//   floating truncated toward zero into integers (range-checked), rounded to
//            the target's precision between floating types and Currency;
//   dates    day numbers and milliseconds, range-checked into integers;
//            text by the settings' formats; the no-date and no-time values
//            give no text;
//   Boolean  "True"/"False", 1/0, 1.0/0.0.
// None, Bytes and VarBytes are never converted; Numbers, Booleans and dates
// have no rule into the BLOB types.
//
// Errors (ETesselException, "Cannot cast from '%s' to '%s'" with the SQL
// names of both types): 30052 for a pair without a rule or a result that is
// an empty text; 30051 for every failure while converting (a text that does
// not parse, a value out of range, a floating-point fault, a refused
// allocation), in place of the error first raised. A failed conversion
// changes nothing and leaves no block behind.
//
// Thread safety: pure functions (they read the process's format settings).
#ifndef MIROL_SQLENGINE_STORAGE_VALUE_CONVERT_H
#define MIROL_SQLENGINE_STORAGE_VALUE_CONVERT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/value/data_types.h"
#include "sqlengine/storage/base/memory.h"

// The data type in which a value of type `first` meets one of type `second`
// (for arithmetic, the first is the value operated on); bdtNone when they do
// not combine. Not symmetric: bdtWord with bdtShortInt gives bdtInteger,
// bdtShortInt with bdtWord gives bdtWord.
TTesselDataType CommonDataType(TTesselDataType first, TTesselDataType second);
// The same for column types: the first column type when its data type is the
// common one, else the second when its data type is, else the first row of
// the SQL type-name table with the common data type (kNoFieldType when none).
TTesselFieldType CommonFieldType(TTesselFieldType first, TTesselFieldType second);
// The type a negated value of `type` takes: the signed type of the next
// width for Byte, Word and Cardinal (SmallInt, Integer, LargeInt), so that
// -5 of an unsigned 5 is -5; Integer for Date (a negated day number is no
// date); `type` itself for every other type.
TTesselDataType NegatedIntegerType(TTesselDataType type);
// The most characters the text of a value of `type` takes when converted
// (a number's digits, sign, separator and exponent; a date or time in the
// settings' formats, month and day names included); 0 for a type without
// a bound, the texts among them.
std::int32_t MaxTextLength(TTesselDataType type);

// The stored form of one converted value: fixed-size values live inside the
// object, texts and BLOB data in a string it owns. Reused between
// conversions, it allocates only for texts longer than its inline room.
class TTesselStoredValue {
 public:
  static constexpr std::int32_t kInlineSize = 16;

  TTesselStoredValue() = default;
  TTesselStoredValue(const TTesselStoredValue&) = delete;
  TTesselStoredValue& operator=(const TTesselStoredValue&) = delete;

  void SetFixed(const void* data, std::int32_t size);
  template <typename T>
  void SetFixedValue(const T& value) {
    SetFixed(&value, static_cast<std::int32_t>(sizeof(T)));
  }
  // A 10-byte extended value.
  void SetExtended(long double value);
  // ANSI text followed by one zero byte.
  void SetAnsiText(std::string_view text);
  // UTF-16 text followed by a 16-bit zero.
  void SetWideText(std::u16string_view text);

  const std::uint8_t* Data() const { return on_heap_ ? heap_data() : inline_; }
  std::int32_t Size() const { return size_; }

 private:
  const std::uint8_t* heap_data() const {
    return reinterpret_cast<const std::uint8_t*>(heap_.data());
  }

  alignas(16) std::uint8_t inline_[kInlineSize] = {};
  std::string heap_;       // the stored form when it does not fit inline_
  bool on_heap_ = false;
  std::int32_t size_ = 0;  // bytes of the stored form
};

// Converts the stored form at `source` from `source_type` into `target_type`.
// `source_size` bounds what is read of a text or BLOB source (-1: up to its
// terminator); fixed-size sources are read whole. A source of the target's
// own type is copied (texts up to their terminator). Raises 30051 / 30052.
void ConvertStoredValue(const void* source, TTesselDataType source_type,
                        TTesselDataType target_type, TTesselStoredValue& result,
                        std::int64_t source_size = -1);

// The same, into a new block of the engine memory manager that the caller
// owns; `size` receives its byte count.
TTesselMemoryPtr ConvertValueToDataType(const void* source, TTesselDataType source_type,
                                        TTesselDataType target_type, std::int64_t& size,
                                        std::int64_t source_size = -1);

// A number stored as a date, a time stamp or a time (into a column, by
// CAST, as ISNULL's replacement) must be a day of the calendar
// (01.01.0001 - 31.12.9999) or a moment of one day: the conversion itself
// takes any 32-bit day number or millisecond count (comparisons rely on
// it), which would store a date that prints as 0000-00-00 or a time stamp
// no later read can decode.
// `stored` holds the converted value in `target`'s stored form; a source
// that is no number, and a target that is no date or time, pass. Raises
// 30125 "Arithmetic error in operator '<name>': Range check error", the
// range error of date arithmetic.
void CheckNumberAsDateTime(TTesselDataType source, TTesselDataType target, const void* stored,
                           std::string_view name = "CAST");

// The 10-byte extended form, to and from a long double (which holds the x87
// 80-bit format on this platform).
long double ReadExtended(const void* ten_bytes);
void WriteExtended(void* ten_bytes, long double value);

#endif  // MIROL_SQLENGINE_STORAGE_VALUE_CONVERT_H
