/*
 * Covers the growable arrays of integers, 64-bit integers, record addresses, bits and pointers,
 * along with the free bit and random-name functions. The numeric arrays take a start count, a
 * growth step and a largest step, and their tests pin down when storage is gained or released. The
 * record address tests depend on two pieces of array state: the comparison mode and the sorted
 * flag, which together decide what a search finds. The bit array tests follow its set-bit count
 * through changes, resizing and streaming, including damaged streams.
 */
#include "sqlengine/storage/base/typed_arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/storage/support/byte_stream.h"

namespace {

TEST(TypedArraysTest, AppendingGrowsByDoublingStepsUpToTheLargestStep) {
  TTesselIntegerArray array(0, 10, 100);
  EXPECT_EQ(array.Capacity(), 0);
  struct TCheckpoint {
    int appended;
    std::int64_t capacity;
  };
  // Capacity rises by 20, 40, 80 and then 100 each time: the step of 10 doubles at each growth
  // until the limit of 100 holds it. Each pair of neighbouring rows checks that a full array does
  // not grow until one more element arrives.
  const TCheckpoint checkpoints[] = {{1, 20}, {20, 20}, {21, 60}, {60, 60}, {61, 140},
                                     {140, 140}, {141, 240}, {241, 340}};
  int appended = 0;
  for (const TCheckpoint& c : checkpoints) {
    while (appended < c.appended) array.Append(appended++);
    EXPECT_EQ(array.Capacity(), c.capacity) << "after " << c.appended << " appends";
  }
  for (int i = 0; i < appended; ++i) ASSERT_EQ(array[i], i);
}

TEST(TypedArraysTest, DeleteKeepsTheStorageUntilTheLastElementGoes) {
  TTesselIntegerArray array(0, 10, 100);
  for (int i = 0; i < 5; ++i) array.Append(i * 10);
  array.Delete(1);
  EXPECT_EQ(array.Count(), 4);
  EXPECT_EQ(array[1], 20);
  EXPECT_EQ(array[3], 40);
  while (array.Count() > 1) array.Delete(0);
  // Four deletions have left one element in the first allocation of 20. Removing that one releases
  // the storage, and Items becomes null.
  EXPECT_EQ(array.Capacity(), 20);
  EXPECT_EQ(array[0], 40);
  array.Delete(0);
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.Capacity(), 0);
  EXPECT_EQ(array.Items(), nullptr);
}

TEST(TypedArraysTest, ShrinkingGivesStorageBackOnlyBeyondTheShrinkStep) {
  TTesselIntegerArray array(100, 10, 100);
  EXPECT_EQ(array.Count(), 100);
  EXPECT_EQ(array.Capacity(), 100);
  EXPECT_EQ(array[99], 0);
  array[49] = 7;
  // Dropping from 100 to 50 frees more than the shrink step, so the capacity follows the size and
  // the step doubles from 10 to 20. The next drop, to 40, leaves just 10 spare elements, below the
  // new step, so the storage stays.
  array.SetSize(50);
  EXPECT_EQ(array.Capacity(), 50);
  EXPECT_EQ(array.ShrinkStep(), 20);
  EXPECT_EQ(array[49], 7);
  array.SetSize(40);
  EXPECT_EQ(array.Capacity(), 50);
  EXPECT_EQ(array.Count(), 40);
  array.SetSize(45);
  EXPECT_EQ(array[44], 0) << "elements that come back are zero";
}

TEST(TypedArraysTest, IntegerSearchFindsTheFirstElement) {
  TTesselIntegerArray array(0, 10, 100);
  for (int value : {5, 7, 5, 9}) array.Append(value);
  EXPECT_EQ(array.IndexOf(5), 0);
  EXPECT_EQ(array.IndexOf(9), 3);
  EXPECT_EQ(array.IndexOf(6), -1);
  EXPECT_TRUE(array.Contains(7));
  EXPECT_FALSE(array.Contains(8));
}

TEST(TypedArraysTest, Int64ItemsRefuseIndexesBeyond32Bits) {
  TTesselInt64Array array(3, 10, 100);
  array.Item(2) = 1LL << 40;
  EXPECT_EQ(array[2], 1LL << 40);
  try {
    // Cut to 32 bits this index would become 0, a valid element, so it has to be refused before
    // any narrowing.
    array.Item(1LL << 33);
    ADD_FAILURE() << "a 33-bit index was taken";
  } catch (const EArithmeticError& error) {
    EXPECT_EQ(error.Kind(), TArithmeticErrorKind::kRangeError);
    EXPECT_STREQ(error.what(), "Range check error");
  }
}

TTesselRecordID Id(std::int32_t page, std::int16_t item) { return TTesselRecordID{page, item}; }

TEST(TypedArraysTest, RecordAddressesCompareByTheArraysMode) {
  TTesselRecordIDArray array(0, 10, 100);
  struct TCase {
    bool page_only;
    bool as_number;
    TTesselRecordID a;
    TTesselRecordID b;
    int order;
  };
  // By default the page number is compared first and as signed, then the item number as unsigned,
  // so item -1 counts as 65535 and follows 5. Comparing as a number puts the item number first and
  // treats the page as unsigned, so page -1 becomes the largest one. Page-only mode ignores the
  // item.
  const TCase cases[] = {
      {false, false, Id(1, 5), Id(2, 0), -1},
      {false, false, Id(-1, 0), Id(1, 0), -1},
      {false, false, Id(1, 5), Id(1, -1), -1},  // item numbers compare unsigned
      {false, false, Id(1, 5), Id(1, 5), 0},
      {true, false, Id(1, 5), Id(1, 9), 0},
      {true, false, Id(-3, 0), Id(2, 0), -1},
      {false, true, Id(9, 1), Id(1, 2), -1},     // item number first
      {false, true, Id(1, 2), Id(9, 2), -1},
      {false, true, Id(-1, 2), Id(1, 2), 1},     // page numbers unsigned
  };
  for (const TCase& c : cases) {
    // Both modes are set for each row, since the array is shared and would otherwise keep the
    // previous row's settings.
    array.SetComparePageNoOnly(c.page_only);
    array.SetCompareAsNumber(c.as_number);
    EXPECT_EQ(array.CompareRecordIDs(c.a, c.b), c.order)
        << c.a.PageNo << "/" << c.a.PageItemNo << " vs " << c.b.PageNo << "/" << c.b.PageItemNo;
    // Swapping the arguments must flip the sign. An order without this property could not be
    // relied on for sorting or binary search.
    EXPECT_EQ(array.CompareRecordIDs(c.b, c.a), -c.order);
  }
}

TEST(TypedArraysTest, SortOrdersAddressesAndSetsTheSortedFlag) {
  TTesselRecordIDArray array(0, 10, 100);
  // The fixed seed gives the same sequence on each run. 50 pages times 7 items allow 350
  // addresses, so 500 elements are certain to include duplicates.
  std::mt19937 random(7);
  std::vector<TTesselRecordID> ids;
  for (int i = 0; i < 500; ++i) {
    ids.push_back(Id(static_cast<std::int32_t>(random() % 50), static_cast<std::int16_t>(random() % 7)));
  }
  for (const TTesselRecordID& id : ids) array.Append(id);
  // Cleared first, so that the flag seen afterwards can come only from Sort.
  array.SetSorted(false);
  array.Sort();
  EXPECT_TRUE(array.Sorted());
  ASSERT_EQ(array.Count(), 500);
  for (std::int64_t i = 1; i < array.Count(); ++i) {
    ASSERT_LE(array.CompareRecordIDs(array[i - 1], array[i]), 0) << i;
  }
  // The ordering check alone would pass if elements were lost, replaced or doubled. Comparing
  // multisets shows that the same addresses are present, each as often as before.
  std::multiset<std::pair<int, int>> before;
  std::multiset<std::pair<int, int>> after;
  for (const TTesselRecordID& id : ids) before.insert({id.PageNo, id.PageItemNo});
  for (std::int64_t i = 0; i < array.Count(); ++i) after.insert({array[i].PageNo, array[i].PageItemNo});
  EXPECT_EQ(before, after);
}

// Pages are the even numbers 0, 2, 4 and so on, so key 2k sits at index k. Odd keys fall between
// elements, -1 lies before the first and 2 * count just past the last. The counts 0 to 40 include
// the empty array and odd and even lengths.
TEST(TypedArraysTest, BinarySearchFindsEveryPresentAddressAndNoAbsentOne) {
  for (int count = 0; count <= 40; ++count) {
    TTesselRecordIDArray array(0, 10, 100);
    for (int i = 0; i < count; ++i) array.Append(Id(i * 2, 0));
    for (int key = -1; key <= count * 2; ++key) {
      const std::int64_t found = array.FindSorted(Id(key, 0));
      if (key >= 0 && key % 2 == 0 && key < count * 2) {
        EXPECT_EQ(found, key / 2) << "count " << count << " key " << key;
      } else {
        EXPECT_EQ(found, -1) << "count " << count << " key " << key;
      }
    }
  }
}

TEST(TypedArraysTest, IndexOfSearchesBinarilyOnlyAboveTenSortedElements) {
  for (int count : {10, 11}) {
    TTesselRecordIDArray array(0, 10, 100);
    array.SetComparePageNoOnly(true);
    for (int i = 0; i < count; ++i) array.Append(Id(i, 1));
    // Same page, other item: the same under the page-only comparison.
    const std::int64_t found = array.IndexOf(Id(5, 2));
    // The result reveals which search ran. Binary search uses the array's comparison, here by page
    // only, and accepts item 2 at index 5; the scan used for 10 elements wants an exact match and
    // finds nothing. The flag is already on here without a call to SetSorted(true).
    EXPECT_EQ(found, count > 10 ? 5 : -1) << count << " elements";
    EXPECT_EQ(array.IndexOf(Id(5, 1)), 5);
    array.SetSorted(false);
    EXPECT_EQ(array.IndexOf(Id(5, 2)), -1) << "unsorted arrays scan for an exact match";
  }
}

TEST(TypedArraysTest, InsertMakesRoomAtTheIndex) {
  TTesselRecordIDArray array(0, 10, 100);
  array.Append(Id(1, 0));
  array.Append(Id(3, 0));
  array.Insert(1, Id(2, 0));
  // An index equal to the count is allowed and appends; index 0 in the next call shifts the whole
  // array.
  array.Insert(3, Id(4, 0));
  array.Insert(0, Id(0, 0));
  ASSERT_EQ(array.Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(array[i].PageNo, i);
}

TEST(TypedArraysTest, BitsCountTheirSetBits) {
  TTesselBitsArray bits;
  bits.SetBitCount(10);
  ASSERT_NE(bits.Bits(), nullptr);
  bits.SetBit(3, true);
  // Setting a bit that is already set must not raise the count again.
  bits.SetBit(3, true);
  EXPECT_EQ(bits.OneCount(), 1);
  bits.SetBit(9, true);
  EXPECT_EQ(bits.OneCount(), 2);
  // Bit 3 is 1 << 3 in byte 0. Bit 9 is in byte 9 / 8 = 1 at place 9 % 8 = 1, which gives 0x02.
  EXPECT_EQ(bits.Bits()[0], 0x08);
  EXPECT_EQ(bits.Bits()[1], 0x02);
  bits.SetBit(3, false);
  EXPECT_EQ(bits.OneCount(), 1);
  EXPECT_EQ(bits.CountOnes(), 1);
  std::int32_t index = -1;
  EXPECT_TRUE(bits.FindFirst(true, index));
  EXPECT_EQ(index, 9);
  EXPECT_TRUE(bits.FindFirst(false, index));
  EXPECT_EQ(index, 0);
}

TEST(TypedArraysTest, BitNumbersOutsideTheArrayAreRefused) {
  TTesselBitsArray bits;
  bits.SetBitCount(10);
  struct TCase {
    std::int32_t n;
    bool set;
    const char* message;
  };
  // Valid numbers run from 0 to 9 for ten bits. Reading and writing report different native codes,
  // 10394 and 10395, so the message tells which call failed.
  const TCase cases[] = {
      {10, false, "Invalid bit no = 10, number of bits = 10 - Native error: 10394"},
      {-1, false, "Invalid bit no = -1, number of bits = 10 - Native error: 10394"},
      {10, true, "Invalid bit no = 10, number of bits = 10 - Native error: 10395"},
  };
  for (const TCase& c : cases) {
    try {
      if (c.set) {
        bits.SetBit(c.n, true);
      } else {
        bits.GetBit(c.n);
      }
      ADD_FAILURE() << c.message;
    } catch (const ETesselException& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  EXPECT_TRUE(bits.GetBit(9) == false);
}

TEST(TypedArraysTest, ShrinkingBitsRecountsAndClearsTheDroppedBits) {
  TTesselBitsArray bits;
  bits.SetBitCount(16);
  for (int n : {1, 6, 7, 12}) bits.SetBit(n, true);
  // Six bits keep just bit 1 of the four that were set. Bits 6 and 7 share their byte with the
  // kept ones, so shortening the storage would not remove them. They have to be cleared, or
  // growing back to 8 would bring them to life again and make the count wrong.
  bits.SetBitCount(6);
  EXPECT_EQ(bits.OneCount(), 1);
  bits.SetBitCount(8);
  EXPECT_FALSE(bits.GetBit(6));
  EXPECT_FALSE(bits.GetBit(7));
  EXPECT_EQ(bits.OneCount(), 1);
  bits.SetBitCount(0);
  EXPECT_EQ(bits.Bits(), nullptr);
  EXPECT_EQ(bits.OneCount(), 0);
}

// The stream holds the number of bits, the number of set bits, both as 32-bit little-endian
// integers, and then the bytes. An empty array is thus eight zero bytes, and ten bits take two
// bytes after the header.
TEST(TypedArraysTest, BitsStreamFormIsCountsThenBytes) {
  TTesselBitsArray bits;
  TMemoryStream stream;
  bits.SaveToStream(stream);
  EXPECT_EQ(StreamBytes(stream), std::string(8, '\0'));

  bits.SetBitCount(10);
  bits.SetBit(0, true);
  bits.SetBit(9, true);
  // Drops the eight bytes of the first save, so the comparison sees the second one alone.
  stream.SetSize(0);
  bits.SaveToStream(stream);
  const std::string expected = LittleEndian<std::int32_t>(10) + LittleEndian<std::int32_t>(2) +
                               Bytes({0x01, 0x02});
  EXPECT_EQ(StreamBytes(stream), expected);

  TTesselBitsArray loaded;
  // Saving leaves the position behind the written data, so loading has to start from the beginning
  // again.
  stream.Seek(0, TSeekOrigin::soBeginning);
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.BitCount(), 10);
  EXPECT_EQ(loaded.OneCount(), 2);
  EXPECT_TRUE(loaded.GetBit(9));
}

TEST(TypedArraysTest, DamagedBitsStreamsFailBeforeAllocating) {
  struct TCase {
    std::string bytes;
    std::int32_t code;
  };
  // Codes show where loading stopped: 10401 for an incomplete bit count, 10426 for an incomplete
  // set-bit count, 10402 when the bytes do not fit the bit count. Two billion bits would need 250
  // million bytes while two are present, so the count must be held against the stream before
  // memory is requested. A negative count ends with the same code.
  const TCase cases[] = {
      {Bytes({1, 0}), 10401},
      {LittleEndian<std::int32_t>(10) + Bytes({2, 0}), 10426},
      {LittleEndian<std::int32_t>(10) + LittleEndian<std::int32_t>(2) + Bytes({1}), 10402},
      {LittleEndian<std::int32_t>(-8) + LittleEndian<std::int32_t>(0), 10402},
      {LittleEndian<std::int32_t>(2000000000) + LittleEndian<std::int32_t>(0) + Bytes({1, 2}), 10402},
  };
  for (const TCase& c : cases) {
    TMemoryStream stream;
    FillStream(stream, c.bytes);
    TTesselBitsArray bits;
    try {
      bits.LoadFromStream(stream);
      ADD_FAILURE() << "loaded " << c.code;
    } catch (const ETesselException& error) {
      EXPECT_EQ(error.NativeError(), c.code);
    }
  }
}

TEST(TypedArraysTest, LoadedSetBitCountComesFromTheBits) {
  // A stored count that disagrees with the bits is not trusted.
  TMemoryStream stream;
  // The header claims five set bits, but 0x03 has two, and the count is taken from the bytes.
  FillStream(stream, LittleEndian<std::int32_t>(8) + LittleEndian<std::int32_t>(5) + Bytes({0x03}));
  TTesselBitsArray bits;
  bits.LoadFromStream(stream);
  EXPECT_EQ(bits.OneCount(), 2);
}

TEST(TypedArraysTest, BitsOfAnyBufferAreLeastSignificantFirst) {
  unsigned char buffer[3] = {0, 0, 0};
  SetBit(true, 0, buffer);
  SetBit(true, 9, buffer);
  // Bit 23 is the last of three bytes: byte 23 / 8 = 2, place 7, hence 0x80.
  SetBit(true, 23, buffer);
  EXPECT_EQ(buffer[0], 0x01);
  EXPECT_EQ(buffer[1], 0x02);
  EXPECT_EQ(buffer[2], 0x80);
  EXPECT_TRUE(GetBit(9, buffer));
  EXPECT_FALSE(GetBit(8, buffer));
  SetBit(false, 9, buffer);
  EXPECT_EQ(buffer[1], 0x00);
}

TEST(TypedArraysTest, RandomNumbersFollowThePrefix) {
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    const std::string name = AppendRandomNumber("Table");
    ASSERT_EQ(name.rfind("Table", 0), 0u);
    const std::string digits = name.substr(5);
    ASSERT_GE(digits.size(), 1u);
    ASSERT_LE(digits.size(), 10u);
    EXPECT_TRUE(std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }));
    // The largest number allowed is 2147483646, which has ten digits. Parsing as a 64-bit value
    // keeps a larger ten-digit result from overflowing before it can be compared.
    EXPECT_LT(std::stoll(digits), 2147483647LL);
    names.insert(name);
  }
  // Random numbers may repeat, so the test asks for two different names among the twenty and not
  // for twenty.
  EXPECT_GT(names.size(), 1u);
}

// Order here is purely positional: elements stay where Add, Insert and Move put them, and the
// addresses play no part.
TEST(TypedArraysTest, PointerListKeepsOrder) {
  int a = 0;
  int b = 0;
  int c = 0;
  TTesselSortedStringPtrArray list;
  EXPECT_EQ(list.Add(&a), 0);
  EXPECT_EQ(list.Add(&c), 1);
  list.Insert(1, &b);
  EXPECT_EQ(list.Item(1), &b);
  // Takes the element out and puts it back at index 2, turning a, b, c into b, c, a.
  list.Move(0, 2);
  EXPECT_EQ(list.Item(0), &b);
  EXPECT_EQ(list.Item(2), &a);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(0), &c);
}

}  // namespace
