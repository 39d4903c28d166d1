// Index keys of the DBF reader: the stored forms of numeric keys and the
// comparisons of keys of each kind.
//
// Numeric keys of an .mdx file, 12 bytes of decimal form:
//   OFFSET  SIZE  MEANING
//   0       1     0x34 + E, E = number of digits before the decimal point
//                 (0 for a value below 1)
//   1       1     0x80 for a negative value, else 0
//   2       10    up to 20 significant digits, two per byte, the first in
//                 the high half-byte, the rest 0; a value below 1 has its
//                 digits shifted right by the zeros after the point
// Zero is 0x34, 0 and no digits. Integers keep all their digits, floats at
// most 15 significant ones.
// Numeric keys of an .ndx file: the 8-byte double in host (little-endian)
// order.
// Character keys: the expression's text, key-length bytes, compared bytewise
// up to a NUL or by a locale's collation over the whole key length.
//
// Thread safety: every function may be called from any thread.
#ifndef MIROL_DBF_INDEX_KEY_H
#define MIROL_DBF_INDEX_KEY_H

#include <cstdint>

inline constexpr int kBcdKeyLength = 12;
inline constexpr int kDoubleKeyLength = 8;
inline constexpr uint8_t kBcdZeroExponent = 0x34;
inline constexpr uint8_t kBcdNegative = 0x80;

//! The decimal form of an integer.
void IntegerToBcd(int64_t value, uint8_t* key);
//! The decimal form of a float, rounded to 15 significant digits.
void FloatToBcd(double value, uint8_t* key);
//! The value a decimal key stands for (for messages and tests).
double BcdToFloat(const uint8_t* key);

//! <0, 0, >0. A negative zero counts as zero; positive keys are greater
//! than negative ones; same signs compare digit count, then digits.
int CompareBcdKeys(const uint8_t* a, const uint8_t* b);
//! Doubles stored in host order.
int CompareDoubleKeys(const uint8_t* a, const uint8_t* b);
//! Bytes up to length, stopping at a NUL byte.
int CompareBinaryKeys(const uint8_t* a, const uint8_t* b, int length);

#endif  // MIROL_DBF_INDEX_KEY_H
