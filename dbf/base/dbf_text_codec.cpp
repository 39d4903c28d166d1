// The slow paths of the text codec, the table copy with its processor
// check, and a field's value moved between its stored form and the data
// set's buffer.
#include "dbf/base/dbf_text_codec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "dbf/base/dbf_common.h"
#include "dbf/base/dbf_error.h"
#include "platform/text/format_settings.h"
#include "platform/text/text_format.h"

namespace {

// Moves values between the text of a field and the data set's typed buffer, and translates bytes
// through a 256-entry table. Reading parses the text and stores the result in the type asked for;
// text that does not parse still yields a value but sets a flag, which keeps it apart from a null
// field. Writing formats the value and places it in the field, raising an error for a number that
// does not fit. The table copy goes through a function pointer that first points to a chooser,
// which replaces it with the variant the processor can run.
constexpr size_t kMaxNumberText = 255;  // the widest text a number is read from

}  // namespace

// Parses the text as it stands, then, if that fails, once more allowing a leading '+' and the
// decimal separator of the format settings. Both passes must use up the whole text, so "12x" is
// refused. value may have changed even when the result is false, so callers reset it.
bool ParseFloatText(TText text, double& value) {
  char buffer[kMaxNumberText + 1];
  if (text.length == 0 || text.length > kMaxNumberText) return false;
  // The first character after a '-' must be a digit or a point, because from_chars would also
  // accept words such as "inf" and "nan".
  const char lead = text.data[0] == '-' && text.length > 1 ? text.data[1] : text.data[0];
  if ((lead >= '0' && lead <= '9') || lead == '.') {
    const auto direct = std::from_chars(text.data, text.data + text.length, value, std::chars_format::general);
    if (direct.ec == std::errc() && direct.ptr == text.data + text.length) return true;
  }
  const char separator = FormatSettings().decimal_separator;
  const char* p = text.data;
  size_t length = text.length;
  if (*p == '+') {
    ++p;
    --length;
    // A lone "+" is no number, and "+-5" must not pass as -5.
    if (length == 0 || *p == '-') return false;
  }
  int points = 0;
  bool copied = false;
  for (size_t i = 0; i < length; ++i) {
    const char c = p[i];
    if (c == '.' || c == separator) {
      // The point and the separator are counted together, so with ',' as separator "1.234,5" is
      // refused rather than read with a thousands mark.
      if (++points > 1) return false;
      if (c != '.') {
        if (!copied) {
          // Only a text that needs its separator replaced is copied: "12,5" becomes "12.5" in
          // buffer. The length test at the top makes sure that it fits.
          std::memcpy(buffer, p, length);
          copied = true;
        }
        buffer[i] = '.';
      }
    } else if (c == ',') {
      return false;
    }
  }
  const char* digits = copied ? buffer : p;
  const char first = digits[0] == '-' && length > 1 ? digits[1] : digits[0];
  if (!((first >= '0' && first <= '9') || first == '.')) return false;
  const auto result = std::from_chars(digits, digits + length, value, std::chars_format::general);
  return result.ec == std::errc() && result.ptr == digits + length;
}


TDecimalWord ReadDecimalWord16(const uint8_t* start, int width, double& value) {
  return ReadDecimalWord<TWord128>(start, width, value);
}

TNumberStatus ReadTextNumberSlowly(const uint8_t* field, int width, double& value) {
  const TText text = TrimmedText(field, width, false);
  // A blank field is null, which callers must keep apart from a stored zero.
  if (text.length == 0) return TNumberStatus::kNull;
  if (ParseShortDecimal(text.data, text.length, value) || ParseFloatText(text, value)) return TNumberStatus::kNumber;
  // A failed parse may have left the number at the start of the text here, such as 12 from "12x".
  value = 0;
  return TNumberStatus::kNotANumber;
}

// Takes an optional sign and then digits up to the end of the text, so "12.0" and "5 " are
// refused. value is set only on success.
bool ParseDecimalInteger(TText text, int64_t& value) {
  const char* p = text.data;
  const char* end = text.data + text.length;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || *p < '0' || *p > '9') return false;
  uint64_t magnitude = 0;
  const auto result = std::from_chars(p, end, magnitude, 10);
  if (result.ec != std::errc() || result.ptr != end) return false;
  // The negative side reaches one further: "-9223372036854775808" is accepted, the same digits
  // without the sign are not. Negating as unsigned avoids the overflow that this value would
  // cause.
  const uint64_t limit = static_cast<uint64_t>(INT64_MAX) + (negative ? 1u : 0u);
  if (magnitude > limit) return false;
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// Eight bytes per step: independent look-ups and one store.
void TranslateBytesByLookups(char* dest, const uint8_t* source, size_t count, const uint8_t* table) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word = 0;
    // Runs from the last byte to the first so that source[i] ends up in the lowest byte of word,
    // which a little-endian processor stores first. All eight bytes are read before the store, so
    // dest may be source itself.
    for (int k = 7; k >= 0; --k) word = (word << 8) | table[source[i + static_cast<size_t>(k)]];
    std::memcpy(dest + i, &word, sizeof(word));
  }
  for (; i < count; ++i) dest[i] = static_cast<char>(table[source[i]]);
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// 64 bytes per step: the low seven bits of each byte choose among the
// table's first and among its second 128 entries (two byte permutes), and
// the high bit picks one of the two. Loads and stores are masked to the
// bytes asked for, so nothing outside [source, source + count) is read.
[[gnu::target("avx512f,avx512bw,avx512vbmi,bmi2")]]
void TranslateByPermutes(char* dest, const uint8_t* source, size_t count, const uint8_t* table) {
  const __m512i low0 = _mm512_loadu_si512(table);
  const __m512i low1 = _mm512_loadu_si512(table + 64);
  const __m512i high0 = _mm512_loadu_si512(table + 128);
  const __m512i high1 = _mm512_loadu_si512(table + 192);
  for (size_t i = 0; i < count; i += 64) {
    // With count 70 the second step has 6 bytes left and a mask of six set bits. An index of 64
    // leaves all bits set, where building the mask with a shift by 64 would be undefined.
    const __mmask64 wanted = _bzhi_u64(~0ull, static_cast<unsigned>(count - i < 64 ? count - i : 64));
    const __m512i bytes = _mm512_maskz_loadu_epi8(wanted, source + i);
    const __m512i low = _mm512_permutex2var_epi8(low0, bytes, low1);
    const __m512i high = _mm512_permutex2var_epi8(high0, bytes, high1);
    // Byte 0xC9 has low bits 0x49, so both permutes look up place 73 of their half; its high bit
    // is set, so the blend takes the second half's, entry 128 + 73 = 201.
    _mm512_mask_storeu_epi8(dest + i, wanted, _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), low, high));
  }
}

// The features tested must match the target attribute of TranslateByPermutes: a processor without
// one of them would stop at an illegal instruction.
bool HasBytePermutes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2");
}
#endif

TTranslateBytes ChooseTranslate() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (HasBytePermutes()) return TranslateByPermutes;
#endif
  return TranslateBytesByLookups;
}

// Serves the first call and leaves the choice for later ones. Threads that arrive here together
// store the same pointer, and no other data is published with it, so relaxed order is enough.
void ChooseAndTranslate(char* dest, const uint8_t* source, size_t count, const uint8_t* table) {
  const TTranslateBytes chosen = ChooseTranslate();
  translate_bytes_by_table.store(chosen, std::memory_order_relaxed);
  chosen(dest, source, count, table);
}

}  // namespace

// The initial value is a constant, so the pointer can be called through even before other static
// objects are constructed.
std::atomic<TTranslateBytes> translate_bytes_by_table{ChooseAndTranslate};

// ---- A field's value in the data set's buffer, both directions ----------------

namespace {

constexpr int32_t kDateDelta = 693594;   // day number of 1899-12-30
constexpr int kMaxTextWidth = 255;

// A part that is missing or no number counts as 1, so "2024" reads as 1 January 2024.
int PartOrOne(TText text, size_t first, size_t count) {
  // Also keeps text.length - first below from wrapping round.
  if (first >= text.length) return 1;
  int value = 0;
  const std::string_view part(text.data + first, std::min(count, text.length - first));
  return TryStrToInt(part, value) ? value : 1;
}

// Day number (0001-01-01 is day 1) of "yyyymmdd"; a date that does not
// exist is 30 December 1899.
int32_t ParseDateText(TText text) {
  TDateTime date = 0;
  if (!TryEncodeDate(PartOrOne(text, 0, 4), PartOrOne(text, 4, 2), PartOrOne(text, 6, 2), date)) {
    date = 0;
  }
  // "19000101" encodes to 2 and so gives day 693596.
  return static_cast<int32_t>(date) + kDateDelta;
}

// Milliseconds since 0001-01-01 of "yyyymmddhhnnss"; an impossible time
// makes the whole value 30 December 1899, midnight.
double ParseDateTimeText(TText text) {
  TDateTime time = 0;
  if (!TryEncodeTime(PartOrOne(text, 8, 2), PartOrOne(text, 10, 2), PartOrOne(text, 12, 2), 0, time)) {
    return kDateDelta * kMillisecondsPerDay;
  }
  // The encoded time is a fraction of a day, and rounding brings it back to whole milliseconds:
  // 06:00:00 is 0.25, or 21600000.
  return ParseDateText(text) * kMillisecondsPerDay + std::nearbyint(time * kMillisecondsPerDay);
}

// Whether text is a whole date, "yyyymmdd" of years 1-9999, or with
// with_time a whole time stamp "yyyymmddhhnnss": nothing missing, nothing
// but digits. Anything else holds no date, whatever the lenient parse above
// makes of it for index keys and filters.
bool IsDateText(TText text, bool with_time) {
  const size_t length = with_time ? 14 : 8;
  if (text.length != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (text.data[i] < '0' || text.data[i] > '9') return false;
  }
  // Needs no error path, since the loop above has let only digits through.
  const auto part = [&text](size_t first, size_t count) {
    int value = 0;
    for (size_t i = first; i < first + count; ++i) value = value * 10 + (text.data[i] - '0');
    return value;
  };
  TDateTime value = 0;
  if (!TryEncodeDate(part(0, 4), part(4, 2), part(6, 2), value)) return false;
  return !with_time || TryEncodeTime(part(8, 2), part(10, 2), part(12, 2), 0, value);
}

// The letters a logical field holds: true, false, and '?' for a value
// never set, which reads as false as it always did.
bool IsLogicalLetter(char letter) { return std::string_view("TtYyFfNn?").find(letter) != std::string_view::npos; }

// True for an empty text as well; GetTextValue has returned before it could ask that.
bool AllZeros(TText text) {
  for (size_t i = 0; i < text.length; ++i) {
    if (text.data[i] != '0') return false;
  }
  return true;
}

// text right-aligned in the field, padded on the left with spaces.
void PutRightAligned(std::string_view text, const TTextFieldShape& def, uint8_t* field) {
  const int width = def.width;
  // ValueTooWide throws, so the unsigned pad below cannot wrap.
  if (static_cast<int>(text.size()) > width) ValueTooWide(text, def);
  const size_t pad = static_cast<size_t>(width) - text.size();
  std::memset(field, ' ', pad);
  std::memcpy(field + pad, text.data(), text.size());
}

// text left-aligned in the field, cut to it and padded with spaces.
void PutLeftAligned(std::string_view text, int width, uint8_t* field) {
  const size_t count = std::min(text.size(), static_cast<size_t>(width));
  std::memcpy(field, text.data(), count);
  std::memset(field + count, ' ', static_cast<size_t>(width) - count);
}

void PutFloatText(double value, const TTextFieldShape& def, uint8_t* field) {
  // The largest double has 309 digits before the point, which leaves room for a sign, the point
  // and 89 decimals. A longer text makes to_chars report an error, handled below.
  char text[400];
  const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed,
                                    std::max(def.precision, 0));
  // to_chars writes infinities and NaN as words without an error, hence the separate test.
  if (result.ec != std::errc() || !std::isfinite(value)) ValueTooWide("NAN", def);
  // 12.5 with precision 2 in a field of width 8 is stored as three spaces and "12.50".
  PutRightAligned(std::string_view(text, static_cast<size_t>(result.ptr - text)), def, field);
}

// Fills from the right, so 7 with count 2 gives "07". Digits beyond count are dropped, so the
// value must fit.
void PutDigits(int value, int count, char* dest) {
  for (int i = count - 1; i >= 0; --i) {
    dest[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// "yyyymmdd" of a day number; false for a day outside years 1-9999.
bool DateText(int32_t days, char* dest) {
  int year = 0, month = 0, day = 0;
  DecodeDate(static_cast<TDateTime>(days - kDateDelta), year, month, day);
  if (year < 1 || year > 9999) return false;
  PutDigits(year, 4, dest);
  PutDigits(month, 2, dest + 4);
  PutDigits(day, 2, dest + 6);
  return true;
}

bool DateTimeText(double msecs, char* dest) {
  const double rounded = std::nearbyint(msecs);
  const double days = std::floor(rounded / kMillisecondsPerDay);
  // NaN would pass both comparisons, so it needs its own test, and the range must hold before the
  // cast to int32_t, which is undefined outside it.
  if (!std::isfinite(days) || days < 1 || days > INT32_MAX) return false;
  if (!DateText(static_cast<int32_t>(days), dest)) return false;
  // The stored form ends at seconds, and the rest is cut off, not rounded: 12:00:00.999 is written
  // as "120000".
  int64_t time = static_cast<int64_t>(rounded - days * kMillisecondsPerDay) / 1000;
  PutDigits(static_cast<int>(time / 3600), 2, dest + 8);
  PutDigits(static_cast<int>(time / 60 % 60), 2, dest + 10);
  PutDigits(static_cast<int>(time % 60), 2, dest + 12);
  return true;
}

}  // namespace

// False speaks of the type alone: it is not one of the number types listed here, and dest is left
// as it was.
bool PutInteger(void* dest, size_t dest_size, TFieldType type, int64_t value) {
  switch (type) {
    case TFieldType::ftSmallint: PutValue(dest, dest_size, static_cast<int16_t>(value)); return true;
    case TFieldType::ftWord: PutValue(dest, dest_size, static_cast<uint16_t>(value)); return true;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: PutValue(dest, dest_size, static_cast<int32_t>(value)); return true;
    case TFieldType::ftLargeint: PutValue(dest, dest_size, value); return true;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: PutValue(dest, dest_size, static_cast<double>(value)); return true;
    default: return false;
  }
}

bool PutDouble(void* dest, size_t dest_size, TFieldType type, double value) {
  switch (type) {
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: PutValue(dest, dest_size, value); return true;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
      // In the default rounding mode halves go to the even neighbour, so 2.5 is stored as 2 and
      // 3.5 as 4.
      return PutInteger(dest, dest_size, type, static_cast<int64_t>(std::nearbyint(value)));
    default: return false;
  }
}

// A text-coded field read by the data-set type it was given; a number field
// whose text is no number reads as 0 and sets not_a_number.
bool GetTextValue(TText text, TFieldType type, void* dest, size_t dest_size, bool& not_a_number) {
  // False tells the caller that the field is null. not_a_number is only ever set below, not
  // cleared, so the caller must start it at false.
  if (text.length == 0) return false;
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString: {
      // Without a buffer the call only asks whether the field holds a value.
      if (dest == nullptr || dest_size == 0) return true;
      // One byte is kept for the terminator, so ten characters going into a buffer of ten lose the
      // last.
      const size_t count = std::min(text.length, dest_size - 1);
      std::memcpy(dest, text.data, count);
      static_cast<char*>(dest)[count] = '\0';
      return true;
    }
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: {
      int64_t value = 0;
      // A text beyond 32 bits, such as "3000000000", counts as no number for these types, while
      // ftLargeint below accepts it.
      if (!ParseDecimalInteger(text, value) || value < INT32_MIN || value > INT32_MAX) {
        value = 0;
        not_a_number = true;
      }
      return PutInteger(dest, dest_size, type, value);
    }
    case TFieldType::ftLargeint: {
      int64_t value = 0;
      if (!ParseDecimalInteger(text, value)) {
        value = 0;
        not_a_number = true;
      }
      return PutInteger(dest, dest_size, type, value);
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
      double value = 0;
      if (!ParseShortDecimal(text.data, text.length, value) && !ParseFloatText(text, value)) {
        value = 0;
        not_a_number = true;
      }
      return PutDouble(dest, dest_size, type, value);
    }
    case TFieldType::ftBoolean: {
      // dBase writers store 'Y'/'N' as well as 'T'/'F'; this reader writes 'T'/'F'.
      const char first = text.data[0];
      if (!IsLogicalLetter(first)) not_a_number = true;
      const bool value = first == 'T' || first == 't' || first == 'Y' || first == 'y';
      // True is stored as -1, all bits set. SetTextValue tests only for non-zero, so 1 is written
      // as 'T' too.
      PutValue(dest, dest_size, static_cast<int16_t>(value ? -1 : 0));
      return true;
    }
    case TFieldType::ftDate:
      // Writers that fill an empty date with zeros mean no date, as blanks do.
      if (AllZeros(text)) return false;
      // A text such as "20230230" is flagged here and still stored, as the 30 December 1899 that
      // ParseDateText makes of it.
      if (!IsDateText(text, false)) not_a_number = true;
      PutValue(dest, dest_size, ParseDateText(text));
      return true;
    case TFieldType::ftDateTime:
      if (AllZeros(text)) return false;
      if (!IsDateText(text, true)) not_a_number = true;
      PutValue(dest, dest_size, ParseDateTimeText(text));
      return true;
    default: return false;
  }
}

// Does not return, because DbfError throws; callers carry on after it as if the value fits.
void ValueTooWide(std::string_view value, const TTextFieldShape& def) {
  DbfError(kMsgValueTooWide, {value, def.name, std::to_string(def.width)});
}

void PutIntegerText(int64_t value, const TTextFieldShape& def, uint8_t* field) {
  char text[kMaxTextWidth];
  // Integers are padded with zeros, not with spaces as floats are: 42 in a field of width 5 is
  // stored as "00042".
  if (!IntToFixedText(value, def.width, text)) ValueTooWide(std::to_string(value), def);
  std::memcpy(field, text, static_cast<size_t>(def.width));
}

// The type decides how many bytes are read from source. Types without a case, ftDate among them,
// are read as four.
int64_t IntegerOf(TFieldType type, const void* source) {
  switch (type) {
    case TFieldType::ftSmallint: return GetValue<int16_t>(source);
    case TFieldType::ftWord: return GetValue<uint16_t>(source);
    case TFieldType::ftLargeint: return GetValue<int64_t>(source);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: return static_cast<int64_t>(std::nearbyint(GetValue<double>(source)));
    default: return GetValue<int32_t>(source);
  }
}

double DoubleOf(TFieldType type, const void* source) {
  // ftDateTime belongs here because its buffer holds a double; IntegerOf would read only four
  // bytes of it as an integer.
  if (type == TFieldType::ftFloat || type == TFieldType::ftCurrency || type == TFieldType::ftDateTime) {
    return GetValue<double>(source);
  }
  return static_cast<double>(IntegerOf(type, source));
}

void SetTextValue(const TTextFieldShape& def, TFieldType type, const void* source, uint8_t* field) {
  const int width = def.width;
  // Holds the 14 characters of a time stamp or the 8 of a date, without a terminator, which is why
  // the lengths are given explicitly below.
  char text[16];
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString: {
      const char* value = static_cast<const char*>(source);
      // Looks no further than the field's width, so a value that fills the field needs no
      // terminator.
      PutLeftAligned(std::string_view(value, strnlen(value, static_cast<size_t>(width))), width, field);
      return;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      PutFloatText(GetValue<double>(source), def, field);
      return;
    case TFieldType::ftBoolean:
      PutLeftAligned(GetValue<int16_t>(source) != 0 ? "T" : "F", width, field);
      return;
    case TFieldType::ftDate:
      if (!DateText(GetValue<int32_t>(source), text)) ValueTooWide(std::to_string(GetValue<int32_t>(source)), def);
      PutLeftAligned(std::string_view(text, 8), width, field);
      return;
    case TFieldType::ftDateTime:
      if (!DateTimeText(GetValue<double>(source), text)) ValueTooWide("?", def);
      PutLeftAligned(std::string_view(text, 14), width, field);
      return;
    default:
      PutIntegerText(IntegerOf(type, source), def, field);
      return;
  }
}

double SortableToDouble(uint64_t stored) {
  // A clear top bit marks a negative value, stored with all its bits flipped. Zero is left out of
  // this branch because its complement is a NaN; it reads as zero below.
  if (static_cast<int64_t>(stored) > 0) return std::bit_cast<double>(~stored);
  return -std::bit_cast<double>(stored);
}

// Gives patterns that sort as unsigned integers in the order of the values: -2.0 becomes
// 0x3FFFFFFFFFFFFFFF, -1.0 becomes 0x400FFFFFFFFFFFFF and 1.0 becomes 0xBFF0000000000000. Negating
// a value from zero up sets its top bit, which puts it above the negatives; flipping a negative
// clears that bit and reverses the order of the magnitudes.
uint64_t DoubleToSortable(double value) {
  if (value >= 0) return std::bit_cast<uint64_t>(-value);
  return ~std::bit_cast<uint64_t>(value);
}
