/*
 * Checks the rules by which typed values are stored: the size of each data type, copying a value
 * into a block of its own, the conversion of dates and times to integers and back, and the
 * recognition of floating zeros. Nearly every test runs a table of cases through one function.
 * Blocks from CopyTypedValue belong to the caller and go back to the shared memory manager, whose
 * counters also serve to check block sizes and leaks.
 */
#include "sqlengine/storage/value/data_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/text/text_format.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/memory.h"

namespace {

using T = TTesselDataType;

TEST(TesselDataTypesTest, SizesFollowTheTypeTable) {
  struct TCase {
    T type;
    std::int64_t length;
    std::int64_t size;
  };
  // For text the length counts characters and a terminator is added: 10 gives 10 + 1 = 11 bytes,
  // or (10 + 1) * 2 = 22 for wide text. Byte strings take the length as it is, without a
  // terminator. The other types ignore it, so a Boolean of length 99 still has 2 bytes.
  const TCase cases[] = {
      {T::bdtChar, 10, 11},        {T::bdtWideChar, 10, 22},  {T::bdtVarchar, 10, 11},
      {T::bdtWideVarchar, 10, 22}, {T::bdtVarchar, 0, 1},     {T::bdtWideVarchar, 0, 2},
      {T::bdtShortInt, 5, 1},      {T::bdtSmallInt, 5, 2},    {T::bdtInteger, 5, 4},
      {T::bdtLargeInt, 5, 8},      {T::bdtByte, 5, 1},        {T::bdtWord, 5, 2},
      {T::bdtCardinal, 5, 4},      {T::bdtSingle, 5, 4},      {T::bdtDouble, 5, 8},
      {T::bdtExtended, 0, 10},     {T::bdtDate, 5, 4},        {T::bdtTime, 5, 4},
      {T::bdtTimeStamp, 5, 8},     {T::bdtBlob, 5, 8},        {T::bdtMemo, 5, 8},
      {T::bdtWideMemo, 5, 8},      {T::bdtBoolean, 99, 2},    {T::bdtCurrency, 5, 8},
      {T::bdtBytes, 16, 16},       {T::bdtVarBytes, 7, 7},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DataTypeSize(c.type, c.length), c.size) << static_cast<int>(c.type);
  }
}

TEST(TesselDataTypesTest, CodesWithoutATypeAreRefused) {
  struct TCase {
    std::uint8_t code;
    const char* message;
  };
  const TCase cases[] = {
      {0, "Unknown DataType: 'Unknown' - Native error: 30050"},
      {25, "Unknown DataType: 'Unknown' - Native error: 30050"},
      {255, "Unknown DataType: 'Unknown' - Native error: 30050"},
  };
  for (const TCase& c : cases) {
    try {
      DataTypeSize(static_cast<T>(c.code), 5);
      // Reached only when no exception came. An exception of another type passes the handler and
      // fails the test by itself.
      ADD_FAILURE() << "code " << int(c.code) << " was accepted";
    } catch (const ETesselException& error) {
      EXPECT_EQ(error.NativeError(), 30050);
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(TesselDataTypesTest, CopyTypedValueCopiesTextWithItsTerminator) {
  void* block = nullptr;
  // Starting at -1 shows that the call sets the size itself. Three letters and the terminator make
  // 4.
  std::int64_t size = -1;
  CopyTypedValue(T::bdtVarchar, "abc", block, size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(std::memcmp(block, "abc", 4), 0);
  EXPECT_EQ(TesselMemoryManager().GetMemoryBlockSize(block), 4);
  // The caller frees the block before the same variable is used for the next copy.
  TesselMemoryManager().FreeAndNillMem(block);

  const char16_t wide[] = u"\u0430\u0431";
  CopyTypedValue(T::bdtWideChar, wide, block, size);
  // Two characters and the terminator, two bytes each, make 6.
  EXPECT_EQ(size, 6);
  EXPECT_EQ(std::memcmp(block, wide, 6), 0);
  TesselMemoryManager().FreeAndNillMem(block);
}

TEST(TesselDataTypesTest, CopyTypedValueOfEmptyTextGivesNoBlock) {
  const char16_t empty_wide[] = u"";
  struct TCase {
    T type;
    const void* source;
  };
  const TCase cases[] = {
      {T::bdtVarchar, ""}, {T::bdtChar, nullptr}, {T::bdtWideVarchar, empty_wide}};
  for (const TCase& c : cases) {
    // The pointer starts as a value that is no block, so a null afterwards proves that the call
    // sets it. It must also never be freed or read by the call.
    void* block = reinterpret_cast<void*>(1);
    std::int64_t size = -1;
    CopyTypedValue(c.type, c.source, block, size);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0);
  }
}

TEST(TesselDataTypesTest, CopyTypedValueCopiesFixedSizes) {
  // The ten bytes are an arbitrary pattern and not a meaningful number, since the copy has to keep
  // every byte whatever it stands for.
  const unsigned char extended[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  void* block = nullptr;
  std::int64_t size = 0;
  CopyTypedValue(T::bdtExtended, extended, block, size);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(std::memcmp(block, extended, 10), 0);
  TesselMemoryManager().FreeAndNillMem(block);

  const std::int16_t truth = kTesselTrue;
  CopyTypedValue(T::bdtBoolean, &truth, block, size);
  EXPECT_EQ(size, 2);
  // True is stored as -1, a 16-bit value with all bits set.
  EXPECT_EQ(*static_cast<std::int16_t*>(block), -1);
  TesselMemoryManager().FreeAndNillMem(block);
}

TEST(TesselDataTypesTest, CopyTypedValueFailures) {
  struct TCase {
    T type;
    const void* source;
    std::int32_t code;
  };
  const std::int64_t value = 5;
  const TCase cases[] = {
      {T::bdtNone, &value, 30050},
      {static_cast<T>(40), &value, 30050},
      {T::bdtLargeInt, nullptr, 30054},  // allocated, then nothing to copy
      {T::bdtBytes, &value, 30286},      // a byte string needs its length
  };
  // Each failing call must give back whatever it had allocated, so the usage after all cases
  // equals the usage before them.
  const std::int64_t usage = TesselMemoryManager().CurrentUsage();
  for (const TCase& c : cases) {
    void* block = nullptr;
    std::int64_t size = 0;
    try {
      CopyTypedValue(c.type, c.source, block, size);
      ADD_FAILURE() << static_cast<int>(c.type);
    } catch (const ETesselException& error) {
      EXPECT_EQ(error.NativeError(), c.code) << static_cast<int>(c.type);
    }
    EXPECT_EQ(block, nullptr);
  }
  EXPECT_EQ(TesselMemoryManager().CurrentUsage(), usage);
}

TEST(TesselDataTypesTest, DatesAreDayNumbers) {
  struct TCase {
    double date_time;
    std::int32_t day;
  };
  // The day number is the whole part of the date plus 693594: 36526 + 693594 = 730120, and -693593
  // + 693594 = 1.
  const TCase cases[] = {
      {36526.0, 730120},   // 1 January 2000
      {0.0, 693594},       // 30 December 1899
      {-693593.0, 1},      // 1 January of year 1
      {36526.75, 730120},  // the time of day does not change the day
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DateTimeToTesselDate(c.date_time), c.day) << c.date_time;
    EXPECT_EQ(TesselDateToDateTime(c.day), std::trunc(c.date_time));
  }
  EXPECT_EQ(TesselDateToDateTime(kTesselEmptyDate), 0.0);
  // Beyond 32-bit day numbers the cast was undefined; it is refused.
  for (double beyond : {1e10, -1e10, 2147483647.0, std::nan("")}) {
    EXPECT_THROW(DateTimeToTesselDate(beyond), EConvertError) << beyond;
  }
  // The largest date accepted, as the sum is exactly the greatest 32-bit number.
  EXPECT_EQ(DateTimeToTesselDate(2147483647.0 - 693594), 2147483647);
  // Day numbers near the least 32-bit one: the difference was an overflow.
  EXPECT_EQ(TesselDateToDateTime(-2147483647), -2147483647.0 - 693594);
}

TEST(TesselDataTypesTest, ZerosOfFloatingTypesOfEitherSign) {
  // The value goes into a zeroed buffer of 16 bytes, large enough for a long double, and is then
  // cut to the stored size. An extended value keeps 10 bytes.
  const auto bytes_of = [](auto value, std::size_t size) {
    std::string bytes(16, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    bytes.resize(size);
    return bytes;
  };
  struct TCase {
    T type;
    std::string stored;
    bool zero;
  };
  // Negative zero differs from zero in its sign bit, so a test for zero bytes alone would miss it.
  // 5e-324 is the smallest positive double and must not count as zero.
  const TCase cases[] = {
      {T::bdtDouble, bytes_of(0.0, 8), true},        {T::bdtDouble, bytes_of(-0.0, 8), true},
      {T::bdtCurrency, bytes_of(-0.0, 8), true},     {T::bdtSingle, bytes_of(-0.0f, 4), true},
      {T::bdtExtended, bytes_of(-0.0L, 10), true},   {T::bdtExtended, bytes_of(0.0L, 10), true},
      {T::bdtDouble, bytes_of(5e-324, 8), false},    {T::bdtExtended, bytes_of(-1.0L, 10), false},
      {T::bdtSingle, bytes_of(-1.0f, 4), false},     {T::bdtDouble, bytes_of(-2.0, 8), false},
      // Integers of the same bytes are no floating zeros.
      {T::bdtLargeInt, bytes_of(std::int64_t{0}, 8), false},
      {T::bdtInteger, bytes_of(std::int32_t{-2147483647 - 1}, 4), false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(IsFloatingZero(c.type, c.stored.data()), c.zero)
        << static_cast<int>(c.type) << " " << c.stored.size();
  }
}

TEST(TesselDataTypesTest, TimesAreMillisecondsSinceMidnight) {
  // A day has 86400000 milliseconds, so half a day gives 43200000 and a quarter 21600000. The
  // whole part of the date plays no role.
  EXPECT_EQ(DateTimeToTesselTime(0.5), 43200000);
  EXPECT_EQ(DateTimeToTesselTime(36526.25), 21600000);
  EXPECT_EQ(DateTimeToTesselTime(-1.25), 21600000);  // the fraction counts forward
  EXPECT_DOUBLE_EQ(TesselTimeToDateTime(43200000), 0.5);
}

}  // namespace
