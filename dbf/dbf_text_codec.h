// Reading the text-coded values of DBF fields (C, N, F and the other
// letters stored as characters) straight from a record: the hot path of
// every walk over a table, used by the table file and the data set alike.
//
// Blanks are found eight bytes at a time (TrimmedText). A number of at most
// 16 bytes is read from one 64- or 128-bit word holding the whole field
// (ReadTextNumber); any shape but blanks around "[-]digits[.digits]" goes to
// the character-wise readers, so both ways give the same double. Text is
// copied through the 256-entry table of the code-page translation in the
// same pass (TranslateBytes), 64 bytes per step on processors with byte
// permutes (AVX-512 VBMI), else eight table look-ups per store.
//
// Records are byte sequences; the word reads take them little-endian. A word
// read may start before the field but never before the record's first byte
// (NumberWordFor decides that from the field's place once per open). Nothing
// here allocates or throws.
//
// Thread safety: pure functions; the processor check runs once per process.
#ifndef MIROL_DBF_DBF_TEXT_CODEC_H
#define MIROL_DBF_DBF_TEXT_CODEC_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// 0x80 in every byte of word that is an ASCII digit.
template <typename TWord>
inline TWord DigitBytes(TWord word) {
  const TWord high_is_3 = BytesEqual<TWord>(word & (kEveryByte<TWord> * 0xF0), 0x30);
  // Adding 6 to the low nibble carries into bit 4 exactly for 10 to 15.
  const TWord low_above_9 = (((word & (kEveryByte<TWord> * 0x0F)) + kEveryByte<TWord> * 6) << 3) & kHighBits<TWord>;
  return high_is_3 & ~low_above_9;
}

inline int LowestByte(uint64_t mask) { return std::countr_zero(mask) >> 3; }
inline int HighestByte(uint64_t mask) { return (63 - std::countl_zero(mask)) >> 3; }
inline int LowestByte(TWord128 mask) {
  const auto low = static_cast<uint64_t>(mask);
  return low != 0 ? LowestByte(low) : 8 + LowestByte(static_cast<uint64_t>(mask >> 64));
}
inline int HighestByte(TWord128 mask) {
  const auto high = static_cast<uint64_t>(mask >> 64);
  return high != 0 ? 8 + HighestByte(high) : HighestByte(static_cast<uint64_t>(mask));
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

// The field is the last `width` bytes of the sizeof(TWord) bytes at `start`.
template <typename TWord>
inline TDecimalWord ReadDecimalWord(const uint8_t* start, int width, double& value) {
  constexpr int kBytes = static_cast<int>(sizeof(TWord));
  TWord word;
  std::memcpy(&word, start, sizeof(word));
  const TWord before_field = (static_cast<TWord>(1) << (8 * (kBytes - width))) - 1;
  word = (word & ~before_field) | (kEveryByte<TWord> * ' ' & before_field);
  const TWord text = ~BytesEqual<TWord>(word, ' ') & kHighBits<TWord>;
  if (text == 0) return TDecimalWord::kNull;
  const int first = LowestByte(text);
  const int last = HighestByte(text);
  const TWord span = (~static_cast<TWord>(0) << (8 * first)) & (~static_cast<TWord>(0) >> (8 * (kBytes - 1 - last)));
  const TWord digits = DigitBytes(word);
  const TWord point = BytesEqual<TWord>(word, '.');
  const TWord sign = BytesEqual<TWord>(word, '-') & (static_cast<TWord>(0x80) << (8 * first));
  if (text != (span & kHighBits<TWord>) || (text & ~(digits | point | sign)) != 0 || (point & (point - 1)) != 0 ||
      digits == 0) {
    return TDecimalWord::kOtherShape;
  }
  TWord values = word & (kEveryByte<TWord> * 0x0F) & ((digits >> 7) * 0xFF);
  int decimals = 0;
  if (point != 0) {
    const int at = LowestByte(point);
    const TWord ahead = (static_cast<TWord>(1) << (8 * at)) - 1;
    values = ((values & ahead) << 8) | (values & ~ahead & ~(static_cast<TWord>(0xFF) << (8 * at)));
    decimals = last - at;
  }
  // More than 15 digits may not be exact as a double: the character-wise
  // reader decides those.
  if (kBytes > 8 && last - first + 1 - (point != 0 ? 1 : 0) - (sign != 0 ? 1 : 0) > 15) {
    return TDecimalWord::kOtherShape;
  }
  values <<= 8 * (kBytes - 1 - last);
  // No branch on the sign or the decimals: a sign that varies from record
  // to record would be mispredicted half the time, and dividing by 1 is
  // exact.
  const double magnitude = static_cast<double>(CombineDigits(values)) / kPowersOfTen[decimals];
  value = std::bit_cast<double>(std::bit_cast<uint64_t>(magnitude) | (static_cast<uint64_t>(sign != 0) << 63));
  return TDecimalWord::kNumber;
}

//! The word a number of a field at `offset` (from the record's first byte)
//! and `width` bytes is read from: 8 or 16 bytes, 0 for none (wider
//! fields, and fields so near the record's start that the word would
//! begin before it).
constexpr int NumberWordFor(int offset, int width) {
  if (width <= 8 && offset + width >= 8) return 8;
  if (width > 8 && width <= 16 && offset + width >= 16) return 16;
  return 0;
}

//! The character-wise reading of a number field, for the shapes the word
//! reader leaves: false for blanks (NULL); 0 for text that is no number.
bool ReadTextNumberSlowly(const uint8_t* field, int width, double& value);

//! A number field of `width` bytes at `field`, read with the word
//! NumberWordFor gave for it: false for blanks (NULL), 0 for text that is
//! no number.
inline bool ReadTextNumber(const uint8_t* field, int width, int number_word, double& value) {
  TDecimalWord read = TDecimalWord::kOtherShape;
  if (number_word == 8) read = ReadDecimalWord<uint64_t>(field + width - 8, width, value);
  if (number_word == 16) read = ReadDecimalWord<TWord128>(field + width - 16, width, value);
  if (read != TDecimalWord::kOtherShape) return read == TDecimalWord::kNumber;
  return ReadTextNumberSlowly(field, width, value);
}

//! Copies count bytes from source to dest, each through `table` (256
//! entries) when one is given. dest may equal source; other overlaps are
//! not allowed.
void TranslateBytesByTable(char* dest, const uint8_t* source, size_t count, const uint8_t* table);
//! The same, eight look-ups per store, on every processor.
void TranslateBytesByLookups(char* dest, const uint8_t* source, size_t count, const uint8_t* table);
inline void TranslateBytes(char* dest, const uint8_t* source, size_t count, const uint8_t* table) {
  if (table == nullptr) {
    std::memcpy(dest, source, count);
    return;
  }
  TranslateBytesByTable(dest, source, count, table);
}

#endif  // MIROL_DBF_DBF_TEXT_CODEC_H
