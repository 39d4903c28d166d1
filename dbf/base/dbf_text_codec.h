// The DBF field codec: the values of text-coded fields (C, N, F and the
// other letters stored as characters) read straight from a record, the hot
// path of every walk over a table, used by the table file and the data set
// alike; and a field's value moved between its stored form and the data
// set's buffer in both directions (GetTextValue, SetTextValue, the binary
// forms of I, + and O fields).
//
// Blanks are found eight bytes at a time (TrimmedText). A number of at most
// 16 bytes is read from one 64- or 128-bit word holding the whole field
// (ReadTextNumber); any shape but "[-]digits[.digits]" after blanks at the
// field's end goes to the character-wise readers, and both ways give the
// same double. Text is copied through the 256-entry table of the code-page
// translation in the same pass (TranslateBytes), 64 bytes per step on
// processors with byte permutes (AVX-512 VBMI), else eight table look-ups
// per store.
//
// Records are byte sequences; the word reads take them little-endian. A word
// read may start before the field but never before the record's first byte
// (NumberWordFor decides that from the field's place once per open). The
// reads neither allocate nor throw; a write refuses a value that does not
// fit its field (EDbfError, kMsgValueTooWide).
//
// Thread safety: pure functions; the processor check runs at the first
// translation (a race between threads chooses the same function twice).
#ifndef MIROL_DBF_DBF_TEXT_CODEC_H
#define MIROL_DBF_DBF_TEXT_CODEC_H

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/data/db_types.h"

static_assert(std::endian::native == std::endian::little, "the word reads take records little-endian");

//! A run of bytes inside a record.
struct TText {
  const char* data;
  size_t length;
};

// Spaces are found eight bytes at a time: the bytes that differ from a space
// are the set bytes of word ^ kEightSpaces, and the first and last of them
// come from counting zero bits (records are little-endian in memory order).
[[gnu::always_inline]] inline TText TrimmedText(const uint8_t* field, int width, bool keep_leading) {
  constexpr uint64_t kEightSpaces = 0x2020202020202020ull;
  const char* begin = reinterpret_cast<const char*>(field);
  const char* end = begin + width;
  while (end - begin >= 8) {
    uint64_t word;
    std::memcpy(&word, end - 8, sizeof(word));
    const uint64_t other = word ^ kEightSpaces;
    if (other == 0) {
      end -= 8;
      continue;
    }
    end -= std::countl_zero(other) / 8;
    break;
  }
  if (end - begin < 8) {
    while (end > begin && end[-1] == ' ') --end;
  }
  if (!keep_leading) {
    while (end - begin >= 8) {
      uint64_t word;
      std::memcpy(&word, begin, sizeof(word));
      const uint64_t other = word ^ kEightSpaces;
      if (other == 0) {
        begin += 8;
        continue;
      }
      begin += std::countr_zero(other) / 8;
      break;
    }
    if (end - begin < 8) {
      while (begin < end && *begin == ' ') ++begin;
    }
  }
  return {begin, static_cast<size_t>(end - begin)};
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// "[-]digits[.digits]" with at most 15 digits: the digits as an integer and
// a power of ten are both exact doubles, so one division gives the correctly
// rounded value, the same std::from_chars gives, at a fraction of its cost.
inline bool ParseShortDecimal(const char* text, size_t length, double& value) {
  const char* p = text;
  const char* end = text + length;
  const bool negative = *p == '-';
  p += negative ? 1 : 0;
  uint64_t mantissa = 0;
  int digits = 0;
  const char* point = nullptr;
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (digit < 10) {
      mantissa = mantissa * 10 + digit;
      ++digits;
    } else if (*p == '.' && point == nullptr) {
      point = p;
    } else {
      return false;
    }
  }
  if (digits == 0 || digits > 15) return false;
  double result = static_cast<double>(mantissa);
  if (point != nullptr && end - point > 1) result /= kPowersOfTen[end - point - 1];
  value = negative ? -result : result;
  return true;
}

//! A decimal number whose point is the first "." or the system's decimal
//! separator (the stored text uses ".", users' programs wrote both): at
//! most one of either, an optional sign and exponent, nothing else. Callers
//! try ParseShortDecimal first; this is the slow path.
bool ParseFloatText(TText text, double& value);

// ---- Numbers read a word at a time ------------------------------------------
//
// The field is loaded as one word that ends where the field ends, the bytes
// before the field taken as spaces, and every test is made on all bytes at
// once: which are spaces, digits, the point or the sign. In the common shape
// the digits' values are moved together over the point and combined
// pairwise (two digits, four, eight), which gives the integer the
// character-wise reader forms, and one exact division by a power of ten
// gives its double. Nothing branches on the characters, so numbers whose
// length and sign vary from record to record cost no mispredicted jumps.

using TWord128 = unsigned __int128;

template <typename TWord>
constexpr TWord kEveryByte = static_cast<TWord>(~static_cast<TWord>(0)) / 0xFF;  // 0x0101...
template <typename TWord>
constexpr TWord kHighBits = kEveryByte<TWord> * 0x80;
template <typename TWord>
constexpr TWord kLowBits = kEveryByte<TWord> * 0x7F;

// 0x80 in every byte of word that equals c, 0 in the others (exact: no
// carry crosses a byte).
template <typename TWord>
inline TWord BytesEqual(TWord word, uint8_t c) {
  const TWord diff = word ^ (kEveryByte<TWord> * c);
  return ~(((diff & kLowBits<TWord>) + kLowBits<TWord>) | diff | kLowBits<TWord>);
}

// 0x80 in every byte of word that is an ASCII digit. For a byte c below
// 0x80, c + 0x50 reaches bit 7 from '0' on and c + 0x46 from ':' on; no sum
// carries into the next byte.
template <typename TWord>
inline TWord DigitBytes(TWord word) {
  const TWord low = word & kLowBits<TWord>;
  const TWord from_zero = low + kEveryByte<TWord> * 0x50;
  const TWord from_colon = low + kEveryByte<TWord> * 0x46;
  return from_zero & ~from_colon & ~word & kHighBits<TWord>;
}

inline int LowestByte(uint64_t mask) { return std::countr_zero(mask) >> 3; }
inline int LowestByte(TWord128 mask) {
  const auto low = static_cast<uint64_t>(mask);
  return low != 0 ? LowestByte(low) : 8 + LowestByte(static_cast<uint64_t>(mask >> 64));
}

// Eight digit values (0-9 per byte, the first digit in the lowest byte) as
// one number: neighbouring pairs, then pairs of pairs, then the halves.
inline uint64_t CombineEightDigits(uint64_t values) {
  values = (values * (10 * 256 + 1)) >> 8;
  values = ((values & 0x00FF00FF00FF00FFull) * (100 * 65536 + 1)) >> 16;
  return ((values & 0x0000FFFF0000FFFFull) * (10000 * 4294967296ull + 1)) >> 32;
}
inline uint64_t CombineDigits(uint64_t values) { return CombineEightDigits(values); }
inline uint64_t CombineDigits(TWord128 values) {
  return CombineEightDigits(static_cast<uint64_t>(values)) * 100000000ull +
         CombineEightDigits(static_cast<uint64_t>(values >> 64));
}

enum class TDecimalWord : uint8_t { kNull, kNumber, kOtherShape };

// The bits of the bytes of a word that lie before a field of `width`
// bytes ending with it. REQUIRES: 0 < width <= sizeof(TWord).
template <typename TWord>
constexpr TWord BytesBeforeField(int width) {
  return (static_cast<TWord>(1) << (8 * (static_cast<int>(sizeof(TWord)) - width))) - 1;
}

// The field is the last bytes of the sizeof(TWord) bytes at `start`, those
// before it given by `before_field` (BytesBeforeField, which a caller may
// work out once per field). Numbers are stored right-aligned, so the shape
// read here ends with the field; blanks after the number (and every other
// shape) are left to the character-wise reader.
template <typename TWord>
[[gnu::always_inline]] inline TDecimalWord ReadDecimalWordBefore(const uint8_t* start, TWord before_field,
                                                                 double& value) {
  constexpr int kBytes = static_cast<int>(sizeof(TWord));
  constexpr TWord kAll = ~static_cast<TWord>(0);
  TWord word;
  std::memcpy(&word, start, sizeof(word));
  word = (word & ~before_field) | (kEveryByte<TWord> * ' ' & before_field);
  const TWord text = ~BytesEqual<TWord>(word, ' ') & kHighBits<TWord>;
  if (text == 0) return TDecimalWord::kNull;
  const int first = LowestByte(text);
  const TWord digits = DigitBytes(word);
  const TWord point = BytesEqual<TWord>(word, '.');
  const bool negative = static_cast<uint8_t>(word >> (8 * first)) == '-';
  const TWord sign = static_cast<TWord>(negative) << (8 * first + 7);
  if (text != (kHighBits<TWord> & (kAll << (8 * first))) || (text & ~(digits | point | sign)) != 0 ||
      (point & (point - 1)) != 0 || digits == 0) {
    return TDecimalWord::kOtherShape;
  }
  // More than 15 digits may not be exact as a double: the character-wise
  // reader decides those.
  if (kBytes > 8 && kBytes - first - (point != 0 ? 1 : 0) - (negative ? 1 : 0) > 15) {
    return TDecimalWord::kOtherShape;
  }
  // The point's byte holds 0 among the values; the digits ahead of it move
  // up over it, and a 0 comes in at the front.
  // 0x80 per digit byte becomes 0xFF: 0x100 - 0x01 per byte, no borrow.
  TWord values = word & (kEveryByte<TWord> * 0x0F) & ((digits << 1) - (digits >> 7));
  int decimals = 0;
  if (point != 0) {
    const int at = LowestByte(point);
    const TWord ahead = (static_cast<TWord>(1) << (8 * at)) - 1;
    values = ((values & ahead) << 8) | (values & ~ahead);
    decimals = kBytes - 1 - at;
  }
  // No branch on the sign or the decimals: a sign that varies from record
  // to record would be mispredicted half the time, and dividing by 1 is
  // exact.
  const double magnitude = static_cast<double>(CombineDigits(values)) / kPowersOfTen[decimals];
  value = std::bit_cast<double>(std::bit_cast<uint64_t>(magnitude) | (static_cast<uint64_t>(negative) << 63));
  return TDecimalWord::kNumber;
}

// The same with the field's `width`.
template <typename TWord>
[[gnu::always_inline]] inline TDecimalWord ReadDecimalWord(const uint8_t* start, int width, double& value) {
  return ReadDecimalWordBefore<TWord>(start, BytesBeforeField<TWord>(width), value);
}

//! The word a number of a field at `offset` (from the record's first byte)
//! and `width` bytes is read from: 8 or 16 bytes, 0 for none (wider
//! fields, fields of no width and fields so near the record's start that
//! the word would begin before it).
constexpr int NumberWordFor(int offset, int width) {
  // A field of no width would put all eight bytes before it, a shift by
  // the word's whole width; the character reader sees it as blank.
  if (width <= 0) return 0;
  if (width <= 8 && offset + width >= 8) return 8;
  if (width > 8 && width <= 16 && offset + width >= 16) return 16;
  return 0;
}

//! ReadDecimalWord over 16 bytes, out of line: wide fields are rarer.
TDecimalWord ReadDecimalWord16(const uint8_t* start, int width, double& value);

//! What a number field stored as text holds: nothing (blanks, NULL), a
//! number, or text that is no number ("*****", a dBase writer's mark for a
//! value too wide for its field, "1 000.50", "12a45", "1.2.3", "-"), which
//! reads as 0 for the callers that keep that rule and is refused by the
//! data set (dbf_table.h).
enum class TNumberStatus : uint8_t { kNull, kNumber, kNotANumber };

//! The character-wise reading of a number field, for the shapes the word
//! reader leaves; value is 0 for text that is no number.
TNumberStatus ReadTextNumberSlowly(const uint8_t* field, int width, double& value);

//! A number field of `width` bytes at `field`, read with the word
//! NumberWordFor gave for it; value is 0 for text that is no number.
inline TNumberStatus ReadTextNumber(const uint8_t* field, int width, int number_word, double& value) {
  TDecimalWord read = TDecimalWord::kOtherShape;
  if (number_word == 8) read = ReadDecimalWord<uint64_t>(field + width - 8, width, value);
  if (number_word == 16) read = ReadDecimalWord16(field + width - 16, width, value);
  if (read == TDecimalWord::kNumber) return TNumberStatus::kNumber;
  if (read == TDecimalWord::kNull) return TNumberStatus::kNull;
  return ReadTextNumberSlowly(field, width, value);
}

//! A decimal integer as an integer field stores it: an optional sign and
//! digits, nothing else (no hexadecimal, no point). False when the text is
//! none or does not fit 64 bits.
bool ParseDecimalInteger(TText text, int64_t& value);

//! Copies count bytes from source to dest through `table` (256 entries),
//! eight look-ups per store, on every processor. dest may equal source;
//! other overlaps are not allowed.
void TranslateBytesByLookups(char* dest, const uint8_t* source, size_t count, const uint8_t* table);

using TTranslateBytes = void (*)(char* dest, const uint8_t* source, size_t count, const uint8_t* table);
//! The fastest form of TranslateBytesByLookups this processor has; the
//! first call chooses it (the choice is the same in every thread).
extern std::atomic<TTranslateBytes> translate_bytes_by_table;

//! Copies count bytes from source to dest, each through `table` when one
//! is given. dest may equal source; other overlaps are not allowed.
inline void TranslateBytes(char* dest, const uint8_t* source, size_t count, const uint8_t* table) {
  if (table == nullptr) {
    std::memcpy(dest, source, count);
    return;
  }
  translate_bytes_by_table.load(std::memory_order_relaxed)(dest, source, count, table);
}

// ---- A field's value in the data set's buffer, both directions ----------------
// The data set's buffer forms: text zero-terminated, Boolean 2 bytes (-1
// true), date a 4-byte day count from 0001-01-01 (day 1), date-time double
// milliseconds, integers and floats in their native widths.

inline constexpr double kMillisecondsPerDay = 86400000.0;

//! What a write needs of a field: its name for the refusal, its width and
//! decimal count.
struct TTextFieldShape {
  std::string_view name;
  int width;
  int precision;
};

template <typename T>
void PutValue(void* dest, size_t dest_size, T value) {
  if (dest != nullptr && dest_size >= sizeof(T)) std::memcpy(dest, &value, sizeof(T));
}

template <typename T>
T GetValue(const void* source) {
  T value;
  std::memcpy(&value, source, sizeof(T));
  return value;
}

//! A whole number into a buffer of the data-set type; false for a type
//! that holds no number.
bool PutInteger(void* dest, size_t dest_size, TFieldType type, int64_t value);
bool PutDouble(void* dest, size_t dest_size, TFieldType type, double value);
//! The number a buffer of the data-set type holds.
int64_t IntegerOf(TFieldType type, const void* source);
double DoubleOf(TFieldType type, const void* source);
//! A text-coded field (trimmed) read by the data-set type it was given;
//! false for null. A number, date or logical field whose text is none of
//! them reads as 0 (false) and sets not_a_number.
bool GetTextValue(TText text, TFieldType type, void* dest, size_t dest_size, bool& not_a_number);
//! A value of the data-set type written as the field's text: strings cut
//! and padded with blanks, numbers right-aligned, dates "yyyymmdd" and
//! "yyyymmddhhnnss", logicals "T" or "F".
void SetTextValue(const TTextFieldShape& field, TFieldType type, const void* source, uint8_t* dest);
//! An integer as the field's decimal text, padded on the left with zeros.
void PutIntegerText(int64_t value, const TTextFieldShape& field, uint8_t* dest);
//! Refuses a value that does not fit the field.
[[noreturn]] void ValueTooWide(std::string_view value, const TTextFieldShape& field);
//! O fields: the sortable 8-byte form of a double and back.
double SortableToDouble(uint64_t stored);
uint64_t DoubleToSortable(double value);

#endif  // MIROL_DBF_DBF_TEXT_CODEC_H
