// Component stream primitives: the integer forms a writer picks, the forms a
// reader accepts, and the end-of-list look-ahead.
#include "app/util/component_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/util/util_error.h"

namespace {

// Covers both neighbours of each width limit. The first byte marks the form (0x02 one byte, 0x03
// two, 0x04 four, 0x13 eight), and the value follows low byte first in two's complement. So -129,
// which is 0xFF7F in 16 bits, becomes 03 7F FF.
TEST(ComponentStreamTest, WriterPicksSmallestIntegerFormOnEachSideOfItsLimits) {
  struct TCase {
    int64_t value;
    std::vector<uint8_t> bytes;
  };
  const TCase cases[] = {
      {0, {0x02, 0x00}},
      {127, {0x02, 0x7F}},
      {-128, {0x02, 0x80}},
      {128, {0x03, 0x80, 0x00}},
      {-129, {0x03, 0x7F, 0xFF}},
      {32767, {0x03, 0xFF, 0x7F}},
      {-32768, {0x03, 0x00, 0x80}},
      {32768, {0x04, 0x00, 0x80, 0x00, 0x00}},
      {-32769, {0x04, 0xFF, 0x7F, 0xFF, 0xFF}},
      {2147483647, {0x04, 0xFF, 0xFF, 0xFF, 0x7F}},
      {-2147483648LL, {0x04, 0x00, 0x00, 0x00, 0x80}},
      {2147483648LL, {0x13, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}},
      {-2147483649LL, {0x13, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}},
      {std::numeric_limits<int64_t>::min(),
       {0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
  };
  for (const TCase& test : cases) {
    std::vector<uint8_t> bytes;
    TComponentWriter writer(&bytes);
    writer.WriteInteger(test.value);
    EXPECT_EQ(bytes, test.bytes) << test.value;
    TComponentReader reader(bytes);
    EXPECT_EQ(reader.ReadInt64(), test.value);
    // A right value is not enough: the reader must also have consumed the payload exactly, or the
    // next read would start in the wrong place.
    EXPECT_EQ(reader.Position(), bytes.size());
  }
}

TEST(ComponentStreamTest, ReaderAcceptsWiderFormsThanNeeded) {
  // A small value stored in a wide form, as another writer may have done.
  const std::vector<uint8_t> bytes = {0x13, 0x05, 0, 0, 0, 0, 0, 0, 0,  // 5 as int64
                                      0x04, 0xFE, 0xFF, 0xFF, 0xFF,     // -2 as int32
                                      0x03, 0x01, 0x00};                // 1 as int16
  // The reader has to go by the marker and not by the size of the value. A wrong width in the
  // first item would also spoil the two after it.
  TComponentReader reader(bytes);
  EXPECT_EQ(reader.ReadInt64(), 5);
  EXPECT_EQ(reader.ReadInt64(), -2);
  EXPECT_EQ(reader.ReadInt64(), 1);
}

TEST(ComponentStreamTest, EndOfListLooksAheadWithoutConsuming) {
  const std::vector<uint8_t> bytes = {0x01, 0x00};
  TComponentReader reader(bytes);
  // The next byte is the list-begin marker 0x01, so the answer is false and the position stays put
  // for ReadListBegin.
  EXPECT_FALSE(reader.EndOfList());
  reader.ReadListBegin();
  EXPECT_TRUE(reader.EndOfList());
  EXPECT_TRUE(reader.EndOfList());
  reader.ReadListEnd();
  EXPECT_EQ(reader.Position(), 2u);
  // Both bytes are consumed, so there is nothing left to look at. That raises an error and is not
  // taken for an end of list.
  EXPECT_THROW(reader.EndOfList(), EFilerError);
}

TEST(ComponentStreamTest, MarkersOfTheWrongKindAreRefused) {
  const std::vector<uint8_t> list_end = {0x00};
  TComponentReader at_end(list_end);
  EXPECT_THROW(at_end.ReadListBegin(), EFilerError);
  const std::vector<uint8_t> list_begin = {0x01};
  TComponentReader at_begin(list_begin);
  EXPECT_THROW(at_begin.ReadListEnd(), EFilerError);
  // A fresh reader, so the result does not depend on where the refused ReadListEnd left the
  // previous one.
  TComponentReader not_integer(list_begin);
  EXPECT_THROW(not_integer.ReadInt64(), EFilerError);
}

TEST(ComponentStreamTest, PropNameRoundTripsAndLongestNameFits) {
  // The length is stored in one byte, so 255 is the longest name it can express. The empty name is
  // just the byte 0, which puts the second length at index 1.
  const std::string longest(255, 'N');
  std::vector<uint8_t> bytes;
  TComponentWriter writer(&bytes);
  writer.WritePropName("");
  writer.WritePropName(longest);
  ASSERT_EQ(bytes.size(), 1u + 1u + 255u);
  EXPECT_EQ(bytes[1], 255);
  TComponentReader reader(bytes);
  EXPECT_EQ(reader.ReadPropName(), "");
  EXPECT_EQ(reader.ReadPropName(), longest);
}

}  // namespace
