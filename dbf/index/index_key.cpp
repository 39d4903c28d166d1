/*
 * Packs numbers into the 12-byte decimal keys, unpacks them, and orders two stored keys of the
 * decimal, double or text kind. Both encoders reduce a value to a digit string and pass it to one
 * packing routine, so an integer of up to 15 digits and the equal float give identical bytes.
 * Nothing is kept between calls; the caller supplies a buffer of the full key length.
 */
#include "dbf/index/index_key.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kDigitBytes = 10;
constexpr int kMaxDigits = 2 * kDigitBytes;
constexpr int kFloatDigits = 15;
constexpr int kMaxExponent = 0xFF - kBcdZeroExponent;  // what byte 0 can hold

// Writes the digits (characters '0'-'9'), after `shift` zero digits, into
// the digit bytes; digits past the twentieth are dropped.
void PutDigits(const std::string& digits, int shift, uint8_t* key) {
  // The half-bytes are ORed in below, so what the buffer held before must be cleared first.
  std::memset(key + 2, 0, kDigitBytes);
  for (size_t i = 0; i < digits.size(); ++i) {
    const int place = shift + static_cast<int>(i);
    if (place >= kMaxDigits) break;
    const auto digit = static_cast<uint8_t>(digits[i] - '0');
    key[2 + place / 2] |= static_cast<uint8_t>((place % 2 == 0) ? digit << 4 : digit);
  }
}

void SetZero(uint8_t* key) {
  std::memset(key, 0, kBcdKeyLength);
  key[0] = kBcdZeroExponent;
}

bool HasDigits(const uint8_t* key) {
  return std::any_of(key + 2, key + 2 + kDigitBytes, [](uint8_t b) { return b != 0; });
}

}  // namespace

void IntegerToBcd(int64_t value, uint8_t* key) {
  if (value == 0) {
    SetZero(key);
    return;
  }
  // Negating as unsigned keeps the smallest int64_t from overflowing; its 19 digits still fit the
  // 20 places.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  // -1234 gives 0x38, 0x80 and the digit bytes 0x12 0x34.
  key[0] = static_cast<uint8_t>(kBcdZeroExponent + digits.size());
  key[1] = value < 0 ? kBcdNegative : 0;
  PutDigits(digits, 0, key);
}

void FloatToBcd(double value, uint8_t* key) {
  if (value == 0 || std::isnan(value)) {
    SetZero(key);
    return;
  }
  char text[64];
  // d.dddddddddddddde[+-]x: 15 significant digits and the exponent.
  std::snprintf(text, sizeof text, "%.*e", kFloatDigits - 1, std::fabs(value));
  // Infinity prints without an 'e', the only character that ends the loop below, so 1e308 stands
  // in for it and saturates byte 0.
  if (std::isinf(value)) std::snprintf(text, sizeof text, "%.*e", kFloatDigits - 1, 1e308);
  std::string digits;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits += *p;
  }
  const int exponent = std::atoi(p + 1);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  key[1] = value < 0 ? kBcdNegative : 0;
  if (exponent >= 0) {
    // Beyond what byte 0 can count the key saturates: such values are far
    // outside any field a table can hold.
    key[0] = static_cast<uint8_t>(kBcdZeroExponent + std::min(exponent + 1, kMaxExponent));
    PutDigits(digits, 0, key);
  } else {
    key[0] = kBcdZeroExponent;
    // 0.05 has exponent -2, so one zero digit goes first and the first digit byte is 0x05. At
    // 1e-21 the shift is 20 and no digit is left, though the sign byte stays; CompareBcdKeys
    // counts such a key as zero.
    PutDigits(digits, -exponent - 1, key);
  }
}

double BcdToFloat(const uint8_t* key) {
  double value = 0;
  for (int place = 0; place < kMaxDigits; ++place) {
    const uint8_t byte = key[2 + place / 2];
    const int digit = place % 2 == 0 ? byte >> 4 : byte & 0x0F;
    value += digit * std::pow(10.0, -(place + 1));
  }
  // The digits were summed as a fraction: 0x12 0x34 is 0.1234, and byte 0 = 0x38 scales it by
  // 10^4.
  value *= std::pow(10.0, key[0] - kBcdZeroExponent);
  return (key[1] & kBcdNegative) != 0 ? -value : value;
}

int CompareBcdKeys(const uint8_t* a, const uint8_t* b) {
  // Only a key without digits is a zero; a value below 1 shares byte 0 with
  // zero but keeps its sign.
  const bool a_negative = (a[1] & kBcdNegative) != 0 && (a[0] != kBcdZeroExponent || HasDigits(a));
  const bool b_negative = (b[1] & kBcdNegative) != 0 && (b[0] != kBcdZeroExponent || HasDigits(b));
  if (a_negative != b_negative) return a_negative ? -1 : 1;
  int result = 0;
  if (a[0] != b[0]) {
    result = a[0] < b[0] ? -1 : 1;
  } else {
    // Digits are aligned from the left, so byte order is numeric order once byte 0 agrees.
    const int c = std::memcmp(a + 2, b + 2, kDigitBytes);
    result = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return a_negative ? -result : result;
}

int CompareDoubleKeys(const uint8_t* a, const uint8_t* b) {
  double x = 0;
  double y = 0;
  // Copied because a key inside a page need not be aligned for a double.
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x < y ? -1 : (y < x ? 1 : 0);
}

int CompareBinaryKeys(const uint8_t* a, const uint8_t* b, int length) {
  for (int i = 0; i < length; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    // Both keys end here, so bytes after the NUL do not count; a key that ends earlier has already
    // compared as less.
    if (a[i] == 0) return 0;
  }
  return 0;
}
