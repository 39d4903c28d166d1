// The slow paths of the text codec and the table copy with its processor
// check.
#include "dbf/base/dbf_text_codec.h"

#include <charconv>
#include <cstdint>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/text/format_settings.h"

namespace {

constexpr size_t kMaxNumberText = 255;  // the widest text a number is read from

}  // namespace

bool ParseFloatText(TText text, double& value) {
  char buffer[kMaxNumberText + 1];
  if (text.length == 0 || text.length > kMaxNumberText) return false;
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
    if (length == 0 || *p == '-') return false;
  }
  int points = 0;
  bool copied = false;
  for (size_t i = 0; i < length; ++i) {
    const char c = p[i];
    if (c == '.' || c == separator) {
      if (++points > 1) return false;
      if (c != '.') {
        if (!copied) {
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
  if (text.length == 0) return TNumberStatus::kNull;
  if (ParseShortDecimal(text.data, text.length, value) || ParseFloatText(text, value)) return TNumberStatus::kNumber;
  value = 0;
  return TNumberStatus::kNotANumber;
}

bool ParseDecimalInteger(TText text, int64_t& value) {
  const char* p = text.data;
  const char* end = text.data + text.length;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || *p < '0' || *p > '9') return false;
  uint64_t magnitude = 0;
  const auto result = std::from_chars(p, end, magnitude, 10);
  if (result.ec != std::errc() || result.ptr != end) return false;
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
    const __mmask64 wanted = _bzhi_u64(~0ull, static_cast<unsigned>(count - i < 64 ? count - i : 64));
    const __m512i bytes = _mm512_maskz_loadu_epi8(wanted, source + i);
    const __m512i low = _mm512_permutex2var_epi8(low0, bytes, low1);
    const __m512i high = _mm512_permutex2var_epi8(high0, bytes, high1);
    _mm512_mask_storeu_epi8(dest + i, wanted, _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), low, high));
  }
}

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

void ChooseAndTranslate(char* dest, const uint8_t* source, size_t count, const uint8_t* table) {
  const TTranslateBytes chosen = ChooseTranslate();
  translate_bytes_by_table.store(chosen, std::memory_order_relaxed);
  chosen(dest, source, count, table);
}

}  // namespace

std::atomic<TTranslateBytes> translate_bytes_by_table{ChooseAndTranslate};
