// The order of engine values: CompareValues orders two stored values with
// their null states, and CompareKeyValues folds that order to -1/0/1 for the
// index keys, with nulls first and two nulls alike.
//
// Values of different types are compared in their common type
// (CommonDataType, value_convert.h), the side not of that type converted
// first. By the common type:
//   ANSI text (Char, Varchar, Memo), wide text (WideChar, WideVarchar,
//     WideMemo): the platform collation (platform/text/collation.h), with case or
//     without; trailing blanks count. `length` >= 0 compares at most that
//     many characters of each side (never past a side's terminator);
//   signed integers, Date, Time: signed; Byte, Word, Cardinal: unsigned;
//   TimeStamp: day number, then milliseconds;
//   floating types and Currency: numerically, in extended precision; values
//     neither less nor greater (not-a-number) are the same;
//   Boolean: false before true, any two true values alike.
// `locale` is accepted for the callers' sake; the collation is the same for
// every locale.
//
// Speed: a comparison of two values of one type reads their stored forms
// directly and allocates nothing (wide text at an odd address is copied to
// the stack first; only texts beyond a few hundred characters allocate).
//
// Errors (ETesselException): 30044 types without a common type; 30140 a
// side without data that is not flagged null; 30047 a type that has no order
// (Blob, Bytes, VarBytes, None); 30051 / 30052 from converting a side.
//
// Thread safety: pure functions.
#ifndef MIROL_SQLENGINE_STORAGE_VALUE_COMPARE_H
#define MIROL_SQLENGINE_STORAGE_VALUE_COMPARE_H

#include <cstdint>

#include "sqlengine/storage/value/data_types.h"

// Less and greater are said of the first value against the second.
enum class TTesselCompareResult : std::uint8_t {
  crSame = 0,
  crLess = 1,
  crGreater = 2,
  crFirstNull = 3,
  crSecondNull = 4,
  crBothNull = 5,
};

// The user's default locale, the one every engine comparison passes.
inline constexpr int kTesselDefaultLocale = 1024;

// `first` and `second` point at stored forms (a text at its terminated
// text). `first_size` and `second_size` bound what is read of a text side
// (-1: up to its terminator).
TTesselCompareResult CompareValues(const void* first, const void* second,
                                   TTesselDataType first_type, TTesselDataType second_type,
                                   bool first_is_null, bool second_is_null, std::int32_t length,
                                   bool case_insensitive, int locale = kTesselDefaultLocale,
                                   std::int64_t first_size = -1, std::int64_t second_size = -1);

// crLess and crFirstNull give -1, crGreater and crSecondNull 1, crSame and
// crBothNull 0.
int CompareKeyValues(const void* first, const void* second, TTesselDataType first_type,
                     TTesselDataType second_type, bool first_is_null, bool second_is_null,
                     std::int32_t length, bool case_insensitive, int locale = kTesselDefaultLocale,
                     std::int64_t first_size = -1, std::int64_t second_size = -1);

#endif  // MIROL_SQLENGINE_STORAGE_VALUE_COMPARE_H
