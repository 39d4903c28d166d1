// The engine's data type codes, their byte sizes and stored forms.
//
// The same one-byte code is used by the value type, the field definitions,
// the record layout, the index keys and the saved-table stream, so this file
// is the engine's contract for how many bytes a value occupies:
//
//   CODE  NAME            STORED FORM                                SIZE
//    0    bdtNone         no value                                   refused
//    1    bdtChar         ANSI text + terminating zero byte          length + 1
//    2    bdtWideChar     UTF-16 text + terminating zero unit        (length + 1) * 2
//    3    bdtVarchar      as bdtChar                                 length + 1
//    4    bdtWideVarchar  as bdtWideChar                             (length + 1) * 2
//    5    bdtShortInt     8-bit signed                               1
//    6    bdtSmallInt     16-bit signed                              2
//    7    bdtInteger      32-bit signed                              4
//    8    bdtLargeInt     64-bit signed                              8
//    9    bdtByte         8-bit unsigned                             1
//   10    bdtWord         16-bit unsigned                            2
//   11    bdtCardinal     32-bit unsigned                            4
//   12    bdtSingle       4-byte IEEE float                          4
//   13    bdtDouble       8-byte IEEE float                          8
//   14    bdtExtended     10-byte extended-precision float           10
//   15    bdtDate         32-bit day number (see below)              4
//   16    bdtTime         32-bit milliseconds since midnight         4
//   17    bdtTimeStamp    day number, then milliseconds (32 each)    8
//   18    bdtBlob         reference into the table's BLOB storage    8
//   19    bdtMemo         ANSI text BLOB, held like bdtBlob          8
//   20    bdtWideMemo     wide text BLOB, held like bdtBlob          8
//   21    bdtBoolean      16-bit: 0 false, -1 true                   2
//   22    bdtCurrency     8-byte IEEE double holding the amount      8
//   23    bdtBytes        fixed-length bytes                         the given size
//   24    bdtVarBytes     variable-length bytes                      the given size
//   25-255                no type                                    refused
//
// All multi-byte values are little-endian, as in memory. A day number is the
// date-time value's whole days + 693594, so 1 January of year 1 is day 1;
// the smallest 32-bit value (-2147483648) is the empty date and reads as
// date-time 0.
//
// Errors: 30050 unknown type, 30054 a copy that failed after its block was
// allocated.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_DATA_TYPES_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_DATA_TYPES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "sqlengine/storage/base/const.h"

enum class TTesselDataType : std::uint8_t {
  bdtNone = 0,
  bdtChar = 1,
  bdtWideChar = 2,
  bdtVarchar = 3,
  bdtWideVarchar = 4,
  bdtShortInt = 5,
  bdtSmallInt = 6,
  bdtInteger = 7,
  bdtLargeInt = 8,
  bdtByte = 9,
  bdtWord = 10,
  bdtCardinal = 11,
  bdtSingle = 12,
  bdtDouble = 13,
  bdtExtended = 14,
  bdtDate = 15,
  bdtTime = 16,
  bdtTimeStamp = 17,
  bdtBlob = 18,
  bdtMemo = 19,
  bdtWideMemo = 20,
  bdtBoolean = 21,
  bdtCurrency = 22,
  bdtBytes = 23,
  bdtVarBytes = 24,
};

// The highest code that names a type.
inline constexpr std::uint8_t kLastTesselDataType = 24;
// Day number of date-time 0 (30 December 1899).
inline constexpr std::int32_t kTesselDateDelta = 693594;
inline constexpr std::int16_t kTesselTrue = -1;
inline constexpr std::int16_t kTesselFalse = 0;

// Bytes a value of the type occupies. `length` is the text length in
// characters for the four text types and the byte count for bdtBytes and
// bdtVarBytes; the other types ignore it. bdtNone and codes above 24 raise
// 30050, naming the type by its SQL name (field_types.h), which is "Unknown"
// for them.
std::int64_t DataTypeSize(TTesselDataType type, std::int64_t length);

// True for bdtChar, bdtWideChar, bdtVarchar and bdtWideVarchar (the types
// whose values are zero-terminated texts in the record).
inline bool IsStringDataType(TTesselDataType type) {
  return type == TTesselDataType::bdtChar || type == TTesselDataType::bdtWideChar ||
         type == TTesselDataType::bdtVarchar || type == TTesselDataType::bdtWideVarchar;
}
// True for bdtWideChar and bdtWideVarchar.
inline bool IsWideStringDataType(TTesselDataType type) {
  return type == TTesselDataType::bdtWideChar || type == TTesselDataType::bdtWideVarchar;
}
// True for bdtChar and bdtVarchar.
inline bool IsAnsiStringDataType(TTesselDataType type) {
  return type == TTesselDataType::bdtChar || type == TTesselDataType::bdtVarchar;
}

// Copies one value into a new block of the engine memory manager, which the
// caller frees. For the text types `source` points to a zero-terminated text
// (ANSI or UTF-16); an empty or missing text gives no block and size 0. For
// the other types DataTypeSize(type, 0) bytes are copied from `source`. An
// unknown type raises 30050 and a refused allocation its own error, both with
// no block; a failure after the allocation (a missing source) frees the block
// and raises 30054.
void CopyTypedValue(TTesselDataType type, const void* source, void*& block, std::int64_t& size);

// Whether `data` holds a zero of a floating type (bdtSingle, bdtDouble,
// bdtExtended, bdtCurrency), of either sign; false for every other type.
// -0 compares the same as 0, so a key image writes either as the all-zero
// bytes of 0. Inline: key images ask it of every value.
inline bool IsFloatingZero(TTesselDataType type, const void* data) {
  std::size_t size = 0;
  switch (type) {
    case TTesselDataType::bdtSingle: size = 4; break;
    case TTesselDataType::bdtDouble: case TTesselDataType::bdtCurrency: size = 8; break;
    case TTesselDataType::bdtExtended: size = 10; break;
    default: return false;
  }
  // Every bit but the sign clear: the zeros of IEEE 754 and of the x87
  // 80-bit form, whose sign is the top bit of its last byte.
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i + 1 < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return (bytes[size - 1] & 0x7F) == 0;
}

// Date-time values (days since 30 December 1899, the fraction being the time
// of day) to and from the stored forms. A number whose day has no 32-bit
// day number (or is not a number) raises EConvertError.
std::int32_t DateTimeToTesselDate(double date_time);
double TesselDateToDateTime(std::int32_t day_number);
std::int32_t DateTimeToTesselTime(double date_time);
double TesselTimeToDateTime(std::int32_t milliseconds);

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_DATA_TYPES_H
