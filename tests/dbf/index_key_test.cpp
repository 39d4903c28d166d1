// Stored forms of numeric index keys and the comparisons of every key kind.
#include "dbf/index/index_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the stored bytes of decimal index keys and the ordering of decimal, double and binary
// keys. Numbers pass through IntegerToBcd or FloatToBcd into a buffer, which is then turned to hex
// here and matched with a literal, handed to CompareBcdKeys, or read back with BcdToFloat. The
// tests share no state, so their order does not matter.
std::string Hex(const uint8_t* key, int length) {
  std::string text;
  char part[4];
  for (int i = 0; i < length; ++i) {
    std::snprintf(part, sizeof part, "%02X", key[i]);
    text += part;
  }
  return text;
}

// Byte 0 is 0x34 plus the number of digits before the decimal point, byte 1 is 0x80 for a negative
// number, and the other ten bytes hold two digits each. So -12.25 gives 36, 80, 12, 25, then
// zeros. Below 1 the first byte stays 34 and zeros after the point are kept: 0.05 starts its
// digits with 05.
TEST(IndexKeyTest, DecimalFormOfNumbers) {
  const struct {
    double value;
    bool integer;
    const char* hex;
  } cases[] = {
      {0, true, "340000000000000000000000"},
      {0, false, "340000000000000000000000"},
      {5, true, "350050000000000000000000"},
      {42, true, "360042000000000000000000"},
      {-42, true, "368042000000000000000000"},
      {12345, true, "390012345000000000000000"},
      {12.25, false, "360012250000000000000000"},
      {-12.25, false, "368012250000000000000000"},
      {0.5, false, "340050000000000000000000"},
      {0.05, false, "340005000000000000000000"},
      {-0.05, false, "348005000000000000000000"},
      {100, false, "370010000000000000000000"},
      // Floats keep 15 significant digits, rounded.
      {1.0 / 3.0, false, "340033333333333333300000"},
      {123456789012345678.0, false, "460012345678901234600000"},
  };
  for (const auto& c : cases) {
    uint8_t key[kBcdKeyLength + 2] = {};
    if (c.integer) {
      IntegerToBcd(static_cast<int64_t>(c.value), key);
    } else {
      FloatToBcd(c.value, key);
    }
    const std::string expected = c.hex;
    EXPECT_EQ(Hex(key, static_cast<int>(expected.size() / 2)), expected) << c.value;
  }
}

// Both extremes have 19 digits, so the first byte is 0x34 + 19 = 0x47. Passing them through a
// double would lose the last digits, and INT64_MIN has no positive counterpart in int64_t.
TEST(IndexKeyTest, IntegersKeepAllTheirDigits) {
  uint8_t key[kBcdKeyLength];
  IntegerToBcd(INT64_MIN, key);
  EXPECT_EQ(Hex(key, kBcdKeyLength), "478092233720368547758080");
  IntegerToBcd(INT64_MAX, key);
  EXPECT_EQ(Hex(key, kBcdKeyLength), "470092233720368547758070");
}

TEST(IndexKeyTest, DecimalKeysSortAsTheirValues) {
  const std::vector<double> values = {-1e20, -123456.5, -1000, -999.75, -1, -0.5, -0.05, 0,
                                      0.001, 0.05, 0.5, 1, 9.99, 10, 999.75, 1000, 123456.5, 1e20};
  for (size_t i = 0; i < values.size(); ++i) {
    for (size_t j = 0; j < values.size(); ++j) {
      uint8_t a[kBcdKeyLength];
      uint8_t b[kBcdKeyLength];
      FloatToBcd(values[i], a);
      FloatToBcd(values[j], b);
      // The expected sign comes from the positions alone, so the list must stay ascending and free
      // of duplicates. The result must be exactly -1, 0 or 1.
      const int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(CompareBcdKeys(a, b), expected) << values[i] << " vs " << values[j];
    }
  }
}

TEST(IndexKeyTest, NegativeZeroEqualsZero) {
  uint8_t zero[kBcdKeyLength];
  uint8_t negative_zero[kBcdKeyLength];
  FloatToBcd(0.0, zero);
  FloatToBcd(-0.0, negative_zero);
  // Setting the sign byte by hand keeps the test independent of what FloatToBcd does with the sign
  // of -0.0.
  negative_zero[1] = kBcdNegative;  // as another program may write it
  EXPECT_EQ(CompareBcdKeys(zero, negative_zero), 0);
  EXPECT_EQ(CompareBcdKeys(negative_zero, zero), 0);
}

// A value below 1 shares its first byte with zero; its sign still counts.
TEST(IndexKeyTest, NegativeFractionSortsBelowZero) {
  uint8_t zero[kBcdKeyLength];
  uint8_t fraction[kBcdKeyLength];
  FloatToBcd(0.0, zero);
  FloatToBcd(-0.5, fraction);
  EXPECT_LT(CompareBcdKeys(fraction, zero), 0);
}

TEST(IndexKeyTest, DecimalFormReadsBack) {
  // These values have few decimal digits, so the 15 that FloatToBcd keeps lose nothing.
  for (double v : {0.0, 1.5, -7.25, 0.0625, 123456.0}) {
    uint8_t key[kBcdKeyLength];
    FloatToBcd(v, key);
    EXPECT_DOUBLE_EQ(BcdToFloat(key), v);
  }
}

TEST(IndexKeyTest, DoubleAndBinaryComparisons) {
  const double a = -2.5;
  const double b = 3;
  uint8_t ka[8];
  uint8_t kb[8];
  std::memcpy(ka, &a, 8);
  std::memcpy(kb, &b, 8);
  EXPECT_LT(CompareDoubleKeys(ka, kb), 0);
  EXPECT_GT(CompareDoubleKeys(kb, ka), 0);
  EXPECT_EQ(CompareDoubleKeys(ka, ka), 0);

  const auto* abc = reinterpret_cast<const uint8_t*>("abc\0x");
  const auto* abd = reinterpret_cast<const uint8_t*>("abd\0y");
  const auto* abc_other = reinterpret_cast<const uint8_t*>("abc\0z");
  // 0xE0 is 224 as an unsigned byte, above 'c' at 99; as a signed char it would be -32 and sort
  // first.
  const auto* high = reinterpret_cast<const uint8_t*>("ab\xE0\0\0");
  EXPECT_LT(CompareBinaryKeys(abc, abd, 5), 0);
  EXPECT_EQ(CompareBinaryKeys(abc, abc_other, 5), 0);  // stops at the NUL
  EXPECT_EQ(CompareBinaryKeys(abc, abd, 2), 0);        // stops at the length
  EXPECT_LT(CompareBinaryKeys(abc, high, 5), 0);       // bytes compare unsigned
}

}  // namespace
