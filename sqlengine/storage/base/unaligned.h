// Fixed-size values read where they lie in record, key and page bytes,
// which put them at any alignment, and compared the way every ordering of
// the engine answers: negative, zero or positive.
#ifndef MIROL_SQLENGINE_STORAGE_UNALIGNED_H
#define MIROL_SQLENGINE_STORAGE_UNALIGNED_H

#include <cstdint>
#include <cstring>

template <typename T>
T LoadUnaligned(const std::uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

// -1, 0 or 1; two NaNs, or a NaN and a number, compare equal.
template <typename T>
int CompareOrder(T a, T b) {
  return (b < a) - (a < b);
}

#endif  // MIROL_SQLENGINE_STORAGE_UNALIGNED_H
