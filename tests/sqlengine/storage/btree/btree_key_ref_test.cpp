// Index keys: their layout, the order of every column type, prefixes,
// descending columns, not-a-number, and the definitions refused.
#include "sqlengine/storage/btree/btree_key_ref.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/value/value_convert.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

using D = TTesselDataType;
using TBytes = std::vector<std::uint8_t>;

// Defines one key column named after its field number, such as F1. The offset is where the value
// starts in the table record, not in the key; the default of 1 skips a single null-bit byte.
TTesselBTreeKeyField Field(D type, std::int32_t size, std::int32_t field_no = 0,
                           std::int32_t offset = 1, bool descending = false,
                           bool case_insensitive = false) {
  return TTesselBTreeKeyField{"F" + std::to_string(field_no), offset, field_no, size, type,
                              descending, case_insensitive};
}

// A key of one column made from raw value bytes (or null).
TBytes Segment(const TBytes& value, bool null = false) {
  // A segment is one marker byte, 1 for null and 0 otherwise, followed by the value. A null keeps
  // the full width with zeroed value bytes, so the columns after it stay at fixed offsets.
  TBytes key(1 + value.size(), 0);
  key[0] = null ? 1 : 0;
  if (!null) std::memcpy(key.data() + 1, value.data(), value.size());
  return key;
}

// Copies the value as it lies in memory, so the bytes are in the byte order of the machine. T has
// to be a plain type that can be copied byte by byte.
template <typename T>
TBytes ValueBytes(T value) {
  TBytes bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

// Gives fixed-width, zero-filled text: "abc" in 6 bytes is a, b, c and three zeros. Longer text is
// cut to size - 1 bytes so that a terminator always remains, and size must be at least 1.
TBytes TextBytes(const std::string& text, std::size_t size) {
  TBytes bytes(size, 0);
  std::memcpy(bytes.data(), text.data(), std::min(text.size(), size - 1));
  return bytes;
}

// Goes through WriteExtended because the stored form takes 10 bytes, while the size of a long
// double depends on the platform.
TBytes ExtendedBytes(long double value) {
  TBytes bytes(10);
  WriteExtended(bytes.data(), value);
  return bytes;
}

// One pair of values with its expected order. The case flag comes last with a default, so only the
// case-blind row has to give it.
struct TOrderCase {
  const char* name;
  D type;
  std::int32_t size;
  TBytes first;
  TBytes second;
  int order;  // of first against second
  bool case_insensitive = false;
};

TEST(BTreeKeyRefTest, ValuesOfEveryTypeCompareByTheirOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const float nan_f = std::numeric_limits<float>::quiet_NaN();
  // Several pairs would fail under a simpler comparison. Byte 200 read as signed is -56 and would
  // fall below 100, and the same goes for 65535 and 0x80000000. Booleans 1 and -1 differ in bytes
  // but are both true. Plain byte order would put "ABC" before "abc", the reverse of what is
  // expected. A timestamp is a day followed by milliseconds, so day 5 with 9 ms comes before day 6
  // with 1 ms.
  const TOrderCase cases[] = {
      {"ShortInt", D::bdtShortInt, 1, ValueBytes<std::int8_t>(-3), ValueBytes<std::int8_t>(2), -1},
      {"SmallInt", D::bdtSmallInt, 2, ValueBytes<std::int16_t>(300), ValueBytes<std::int16_t>(-300), 1},
      {"Integer", D::bdtInteger, 4, ValueBytes<std::int32_t>(-1), ValueBytes<std::int32_t>(1), -1},
      {"LargeInt", D::bdtLargeInt, 8, ValueBytes<std::int64_t>(1LL << 40), ValueBytes<std::int64_t>(1LL << 40), 0},
      {"Byte", D::bdtByte, 1, ValueBytes<std::uint8_t>(200), ValueBytes<std::uint8_t>(100), 1},
      {"Word", D::bdtWord, 2, ValueBytes<std::uint16_t>(65535), ValueBytes<std::uint16_t>(1), 1},
      {"Cardinal", D::bdtCardinal, 4, ValueBytes<std::uint32_t>(0x80000000u), ValueBytes<std::uint32_t>(1), 1},
      {"Single", D::bdtSingle, 4, ValueBytes<float>(-0.5f), ValueBytes<float>(0.25f), -1},
      {"Double", D::bdtDouble, 8, ValueBytes<double>(2.5), ValueBytes<double>(2.25), 1},
      {"Double zeros", D::bdtDouble, 8, ValueBytes<double>(-0.0), ValueBytes<double>(0.0), 0},
      {"Currency", D::bdtCurrency, 8, ValueBytes<double>(10.01), ValueBytes<double>(10.02), -1},
      {"Extended", D::bdtExtended, 10, ExtendedBytes(1.5L), ExtendedBytes(-1.5L), 1},
      {"Date", D::bdtDate, 4, ValueBytes<std::int32_t>(738000), ValueBytes<std::int32_t>(738001), -1},
      {"Time", D::bdtTime, 4, ValueBytes<std::int32_t>(1000), ValueBytes<std::int32_t>(999), 1},
      {"TimeStamp day first", D::bdtTimeStamp, 8,
       [] { TBytes b = ValueBytes<std::int32_t>(5); TBytes t = ValueBytes<std::int32_t>(9); b.insert(b.end(), t.begin(), t.end()); return b; }(),
       [] { TBytes b = ValueBytes<std::int32_t>(6); TBytes t = ValueBytes<std::int32_t>(1); b.insert(b.end(), t.begin(), t.end()); return b; }(),
       -1},
      {"TimeStamp then milliseconds", D::bdtTimeStamp, 8,
       [] { TBytes b = ValueBytes<std::int32_t>(6); TBytes t = ValueBytes<std::int32_t>(9); b.insert(b.end(), t.begin(), t.end()); return b; }(),
       [] { TBytes b = ValueBytes<std::int32_t>(6); TBytes t = ValueBytes<std::int32_t>(1); b.insert(b.end(), t.begin(), t.end()); return b; }(),
       1},
      {"Boolean", D::bdtBoolean, 2, ValueBytes<std::int16_t>(0), ValueBytes<std::int16_t>(-1), -1},
      {"Boolean trues", D::bdtBoolean, 2, ValueBytes<std::int16_t>(1), ValueBytes<std::int16_t>(-1), 0},
      {"Char", D::bdtChar, 6, TextBytes("abd", 6), TextBytes("abc", 6), 1},
      {"Char case: lower before upper", D::bdtVarchar, 6, TextBytes("abc", 6), TextBytes("ABC", 6), -1},
      {"Char without case", D::bdtVarchar, 6, TextBytes("abc", 6), TextBytes("ABC", 6), 0, true},
      {"Not-a-number after numbers", D::bdtDouble, 8, ValueBytes<double>(nan), ValueBytes<double>(1e300), 1},
      {"Two not-a-numbers alike", D::bdtDouble, 8, ValueBytes<double>(nan), ValueBytes<double>(-nan), 0},
      {"Single not-a-number", D::bdtSingle, 4, ValueBytes<float>(-1e30f), ValueBytes<float>(nan_f), -1},
      {"Extended not-a-number", D::bdtExtended, 10,
       ExtendedBytes(std::numeric_limits<long double>::quiet_NaN()), ExtendedBytes(0.0L), 1},
  };
  for (const TOrderCase& c : cases) {
    // Each case gets a fresh layout, since Init fixes the type, size and case rule that Compare
    // then uses.
    TTesselBTreeKeyRef key_ref;
    const TTesselBTreeKeyField fields[] = {Field(c.type, c.size, 0, 1, false, c.case_insensitive)};
    key_ref.Init("IDX", fields);
    const TBytes a = Segment(c.first);
    const TBytes b = Segment(c.second);
    EXPECT_EQ(key_ref.Compare(a.data(), b.data()), c.order) << c.name;
    // Swapping the keys must negate the result. This matters most for not-a-number, where plain <
    // and > are false both ways and would make it look equal to every number.
    EXPECT_EQ(key_ref.Compare(b.data(), a.data()), -c.order) << c.name << " reversed";
  }
}

TEST(BTreeKeyRefTest, NullsComeFirstAscendingAndLastDescending) {
  // A null ranks below every value, and a descending column turns that result round along with the
  // rest, so nulls move to the end.
  for (bool descending : {false, true}) {
    TTesselBTreeKeyRef key_ref;
    const TTesselBTreeKeyField fields[] = {Field(D::bdtInteger, 4, 0, 1, descending)};
    key_ref.Init("IDX", fields);
    const TBytes null = Segment(ValueBytes<std::int32_t>(0), true);
    // The smallest Integer shows that the marker decides and not the value bytes: the null's bytes
    // hold 0, which as a number would be greater than this.
    const TBytes low = Segment(ValueBytes<std::int32_t>(std::numeric_limits<std::int32_t>::min()));
    const TBytes high = Segment(ValueBytes<std::int32_t>(5));
    EXPECT_EQ(key_ref.Compare(null.data(), low.data()), descending ? 1 : -1);
    EXPECT_EQ(key_ref.Compare(high.data(), null.data()), descending ? -1 : 1);
    EXPECT_EQ(key_ref.Compare(null.data(), null.data()), 0);
    EXPECT_EQ(key_ref.Compare(low.data(), high.data()), descending ? 1 : -1);
  }
}

TEST(BTreeKeyRefTest, PrefixComparisonIgnoresLaterColumns) {
  TTesselBTreeKeyRef key_ref;
  // The last argument of each field is its offset in the record. Each key segment takes 1 + 4
  // bytes, so the key has 10 bytes and the second segment, marker included, starts at key offset
  // 5.
  const TTesselBTreeKeyField fields[] = {Field(D::bdtInteger, 4, 0, 1), Field(D::bdtInteger, 4, 1, 5)};
  key_ref.Init("IDX", fields);
  EXPECT_EQ(key_ref.KeySize(), 10);
  EXPECT_EQ(key_ref.Column(1).KeyOffset, 5);
  TBytes a = Segment(ValueBytes<std::int32_t>(5));
  TBytes b = a;
  const TBytes one = Segment(ValueBytes<std::int32_t>(1));
  const TBytes nine = Segment(ValueBytes<std::int32_t>(9));
  a.insert(a.end(), one.begin(), one.end());
  b.insert(b.end(), nine.begin(), nine.end());
  // The third argument is how many leading columns to compare. The first columns are both 5, so
  // the keys tie until the second column compares 1 with 9. Without the argument all columns
  // count, and with 0 there is nothing to tell the keys apart.
  EXPECT_EQ(key_ref.Compare(a.data(), b.data(), 1), 0);
  EXPECT_EQ(key_ref.Compare(a.data(), b.data(), 2), -1);
  EXPECT_EQ(key_ref.Compare(a.data(), b.data()), -1);
  EXPECT_EQ(key_ref.Compare(a.data(), b.data(), 0), 0);
}

// Keys of the same bytes are equal at once; keys whose bytes differ are
// still compared column by column, to their last byte: a text's bytes
// after its terminator and its case (on a case-blind column) do not count,
// the last byte of the last column compared does, and a descending column
// still turns its order.
TEST(BTreeKeyRefTest, KeysCompareEqualByTheirBytesOrByTheirColumns) {
  TTesselBTreeKeyRef key_ref;
  // The text segment takes 7 bytes and the descending Double 9, so a whole key has 16 bytes.
  const TTesselBTreeKeyField fields[] = {Field(D::bdtVarchar, 6, 0, 1, false, true),
                                         Field(D::bdtDouble, 8, 1, 7, true)};
  key_ref.Init("IDX", fields);
  // Joins the two segments in column order. The text must already be padded to 6 bytes, or the
  // number would not lie where the layout expects it.
  const auto key = [](TBytes text, double number, bool null_number = false) {
    TBytes bytes = Segment(text);
    const TBytes second = Segment(ValueBytes<double>(number), null_number);
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
  };
  TBytes trailing = TextBytes("abc", 6);
  // The bytes become a, b, c, 0, 0, z, so a comparison of raw bytes sees a difference where the
  // texts are equal.
  trailing[5] = 'z';  // after the terminator
  const double next_up = std::nextafter(2.5, 3.0);  // 2.5 but for its lowest byte
  struct TSameCase {
    const char* name;
    TBytes first;
    TBytes second;
    std::int32_t columns;
    int order;  // of first against second
  } cases[] = {
      {"the same bytes", key(TextBytes("abc", 6), 2.5), key(TextBytes("abc", 6), 2.5), 2, 0},
      {"two nulls of the same bytes", key(TextBytes("", 6), 0.0, true), key(TextBytes("", 6), 0.0, true), 2, 0},
      {"bytes after the terminator", key(trailing, 2.5), key(TextBytes("abc", 6), 2.5), 2, 0},
      {"case on a case-blind column", key(TextBytes("ABC", 6), 2.5), key(TextBytes("abc", 6), 2.5), 2, 0},
      {"the last byte, descending", key(TextBytes("abc", 6), next_up), key(TextBytes("abc", 6), 2.5), 2, -1},
      {"the last byte of a prefix", key(TextBytes("abd", 6), 2.5), key(TextBytes("abc", 6), 2.5), 1, 1},
      {"a later column outside the prefix", key(TextBytes("abc", 6), 9.0), key(TextBytes("abc", 6), 2.5), 1, 0},
  };
  // Makes sure the two numbers really differ in the byte at index 0. If they did not, the case
  // meant to catch a skipped byte would compare identical keys.
  ASSERT_NE(ValueBytes<double>(next_up)[0], ValueBytes<double>(2.5)[0]);
  for (const TSameCase& c : cases) {
    // In the descending case next_up is the greater number, so its key comes first and the
    // expected order is -1. With one column compared, 9.0 against 2.5 plays no part and the result
    // is 0.
    EXPECT_EQ(key_ref.Compare(c.first.data(), c.second.data(), c.columns), c.order) << c.name;
    EXPECT_EQ(key_ref.Compare(c.second.data(), c.first.data(), c.columns), -c.order) << c.name << " reversed";
  }
}

TEST(BTreeKeyRefTest, MakeKeyCopiesValuesAndMarksNulls) {
  // Record: one null-bit byte, an Integer at 1, a Char(3) at 5.
  TTesselBTreeKeyRef key_ref;
  // The key lists the Char first although it lies after the Integer in the record, so key order
  // follows this array and not the record.
  const TTesselBTreeKeyField fields[] = {Field(D::bdtChar, 4, 1, 5), Field(D::bdtInteger, 4, 0, 1)};
  key_ref.Init("IDX", fields);
  std::uint8_t record[9] = {0, 0x78, 0x56, 0x34, 0x12, 'a', 'b', 0, 0};
  std::uint8_t key[10];
  // Fills the key with a value that is not expected anywhere in it, so a byte MakeKey leaves
  // unwritten makes the comparison fail.
  std::memset(key, 0xEE, sizeof key);
  key_ref.MakeKey(record, key);
  // Bytes 0 to 4 are the Char's marker and its 4 bytes, bytes 5 to 9 the Integer's marker and its
  // value, copied in the record's byte order.
  const std::uint8_t expected[10] = {0, 'a', 'b', 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(std::memcmp(key, expected, sizeof key), 0);
  // Bit 0 belongs to field number 0, the Integer, even though that is the second key column. Its
  // value bytes stay in the record.
  SetBit(true, 0, record);
  key_ref.MakeKey(record, key);
  // The null gets marker 1 and zeros instead of the value left in the record, so all nulls of a
  // column give the same key bytes.
  const std::uint8_t with_null[10] = {0, 'a', 'b', 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(key, with_null, sizeof key), 0);
}

TEST(BTreeKeyRefTest, ColumnsWithoutAnOrderAreRefused) {
  for (D type : {D::bdtBlob, D::bdtMemo, D::bdtWideMemo, D::bdtBytes, D::bdtVarBytes, D::bdtNone}) {
    TTesselBTreeKeyRef key_ref;
    // A valid column comes first, so the error has to name F1, and the column count of 0
    // afterwards shows that the valid one was not kept either.
    const TTesselBTreeKeyField fields[] = {Field(D::bdtInteger, 4), Field(type, 8, 1, 5)};
    EXPECT_TRUE(RaisesTessel([&] { key_ref.Init("IDX", fields); }, kIndexColumnType20042,
                             "Cannot create index 'IDX' - column 'F1' of type "))
        << static_cast<int>(type);
    EXPECT_EQ(key_ref.GetColumnCount(), 0) << "a refused layout stays empty";
  }
}

TEST(BTreeKeyRefTest, ValueSizesThatDoNotFitTheTypeAreRefused) {
  TTesselBTreeKeyRef key_ref;
  // An Integer value takes 4 bytes, so a size of 2 is refused before any key is built.
  const TTesselBTreeKeyField integer[] = {Field(D::bdtInteger, 2)};
  EXPECT_TRUE(RaisesTessel([&] { key_ref.Init("IDX", integer); }, kIndexColumnType20042,
                           "Cannot create index 'IDX' - column 'F0'"));
  // Wide text is refused here for its odd byte count.
  const TTesselBTreeKeyField wide[] = {Field(D::bdtWideChar, 5)};
  EXPECT_TRUE(RaisesTessel([&] { key_ref.Init("IDX", wide); }, kIndexColumnType20042,
                           "Cannot create index 'IDX' - column 'F0'"));
}

TEST(BTreeKeyRefTest, KeysLongerThanAThirdOfAPageAreRefused) {
  // Two Char columns: segments of (size + 1) bytes each.
  TTesselBTreeKeyRef key_ref;
  // The segments take 1001 + 352 = 1353 bytes, exactly the limit. The second value's record offset
  // of 1001 follows the null byte and the first 1000 bytes.
  const TTesselBTreeKeyField fits[] = {Field(D::bdtChar, 1000), Field(D::bdtChar, 351, 1, 1001)};
  key_ref.Init("IDX", fits);
  EXPECT_EQ(key_ref.KeySize(), kTesselMaxKeySize);
  // Three leaf entries (key and RecordID) and the page header fill a page.
  EXPECT_EQ(kTesselMaxKeySize, 1353);
  // With a 6-byte RecordID and an 18-byte header, three entries take 3 * 1359 + 18 = 4095 bytes.
  // One more key byte makes it 4098, which no longer fits the page.
  EXPECT_LE(3 * (kTesselMaxKeySize + 6) + 18, 4096);
  EXPECT_GT(3 * (kTesselMaxKeySize + 1 + 6) + 18, 4096);
  // One byte more in the second column gives 1001 + 353 = 1354.
  const TTesselBTreeKeyField too_long[] = {Field(D::bdtChar, 1000), Field(D::bdtChar, 352, 1, 1001)};
  EXPECT_TRUE(RaisesTessel([&] { key_ref.Init("IDX", too_long); }, kIndexKeyTooLong20041,
                           "Cannot create index 'IDX' - key size 1354 exceeds the limit of 1353 bytes"));
  EXPECT_EQ(key_ref.KeySize(), kTesselMaxKeySize) << "a refused layout keeps the one before";
  // The limit of pages an older build wrote (two keys a page), and none
  // for a sort in memory.
  const TTesselBTreeKeyField stored[] = {Field(D::bdtChar, 1000), Field(D::bdtChar, 1031, 1, 1001)};
  // The third argument replaces the default limit. The key takes 1001 + 1032 = 2033 bytes, and two
  // such leaf entries fill a page exactly: 2 * (2033 + 6) + 18 = 4096.
  key_ref.Init("IDX", stored, kTesselMaxStoredKeySize);
  EXPECT_EQ(key_ref.KeySize(), kTesselMaxStoredKeySize);
  EXPECT_EQ(kTesselMaxStoredKeySize, 2033);
  const TTesselBTreeKeyField sorted[] = {Field(D::bdtChar, 70000), Field(D::bdtChar, 1031, 1, 70001)};
  // The segments take 70001 + 1032 = 71033 bytes, far more than a page, which is accepted only
  // because no limit applies.
  key_ref.Init("IDX", sorted, TTesselBTreeKeyRef::kNoKeyLimit);
  EXPECT_EQ(key_ref.KeySize(), 71033);
}

}  // namespace
