// Sizes and copies of typed values; the table of types is in the header.
#include "sqlengine/storage/value/data_types.h"

#include <array>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "platform/text/text_format.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/memory.h"

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

// Sizes of the types whose size does not depend on a length; 0 marks the
// types that take a length, and bdtNone.
constexpr std::array<std::int8_t, kLastTesselDataType + 1> kFixedSizes = {
    0, 0, 0, 0, 0,   // none and the four text types
    1, 2, 4, 8,      // signed integers
    1, 2, 4,         // unsigned integers
    4, 8, 10,        // floats
    4, 4, 8,         // date, time, time stamp
    8, 8, 8,         // BLOB references
    2, 8,            // Boolean, currency
    0, 0};           // bytes

std::int64_t WideTextLength(const char16_t* text) {
  std::int64_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

}  // namespace

std::int64_t DataTypeSize(TTesselDataType type, std::int64_t length) {
  const auto code = static_cast<std::uint8_t>(type);
  if (type == TTesselDataType::bdtNone || code > kLastTesselDataType) {
    throw ETesselException(kUnknownDataType30050, {std::string(DataTypeToSQLName(type))});
  }
  switch (type) {
    case TTesselDataType::bdtChar:
    case TTesselDataType::bdtVarchar:
      return length + 1;
    case TTesselDataType::bdtWideChar:
    case TTesselDataType::bdtWideVarchar:
      return (length + 1) * 2;
    case TTesselDataType::bdtBytes:
    case TTesselDataType::bdtVarBytes:
      return length;
    default:
      return kFixedSizes[code];
  }
}

void CopyTypedValue(TTesselDataType type, const void* source, void*& block, std::int64_t& size) {
  block = nullptr;
  size = 0;
  std::int64_t value_size = 0;
  if (IsStringDataType(type)) {
    if (source == nullptr) return;
    const std::int64_t length =
        IsWideStringDataType(type)
            ? WideTextLength(static_cast<const char16_t*>(source))
            : static_cast<std::int64_t>(std::strlen(static_cast<const char*>(source)));
    if (length == 0) return;
    value_size = DataTypeSize(type, length);
  } else {
    // bdtBytes and bdtVarBytes come out as 0 bytes here, which the memory
    // manager refuses (30286).
    value_size = DataTypeSize(type, 0);
  }
  void* fresh = TesselMemoryManager().GetMem(value_size);
  if (source == nullptr) {
    TesselMemoryManager().FreeAndNillMem(fresh);
    throw ETesselException(kCopyIntoNewMemory30054);
  }
  std::memcpy(fresh, source, static_cast<std::size_t>(value_size));
  block = fresh;
  size = value_size;
}

std::int32_t DateTimeToTesselDate(double date_time) {
  // A day number beyond 32 bits has no stored form; casting it would be
  // undefined, and wrapping would make it another date.
  const double day = std::trunc(date_time) + kTesselDateDelta;
  if (!(day >= static_cast<double>(INT32_MIN) && day <= static_cast<double>(INT32_MAX))) {
    throw EConvertError("Invalid argument to date encode");
  }
  return static_cast<std::int32_t>(day);
}

double TesselDateToDateTime(std::int32_t day_number) {
  if (day_number == kTesselEmptyDate) return 0.0;
  // Subtracted in double: near the least 32-bit day number the difference
  // leaves 32 bits.
  return static_cast<double>(day_number) - kTesselDateDelta;
}

std::int32_t DateTimeToTesselTime(double date_time) {
  double whole;
  const double fraction = std::fabs(std::modf(date_time, &whole));
  return static_cast<std::int32_t>(std::llround(fraction * kMillisecondsPerDay));
}

double TesselTimeToDateTime(std::int32_t milliseconds) {
  return static_cast<double>(milliseconds) / kMillisecondsPerDay;
}
