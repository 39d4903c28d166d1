/*
 * Checks the stream that keeps its bytes in one block of the engine's memory manager. Tests write,
 * seek and resize, then compare either what Read returns or the raw block itself. Several also
 * read the manager's counters before and after a step, to show that a block was freed or that
 * growth did not reallocate each time. Those counters belong to the manager rather than to one
 * stream, so only differences between two readings mean anything.
 */
#include "sqlengine/storage/stream/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sqlengine/storage/base/memory.h"
#include "tests/sqlengine/storage/support/test_streams.h"

namespace {

// Looks straight at the block, so the stream's position neither matters nor moves, and embedded
// zero bytes are kept.
std::string Contents(TTesselMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<std::size_t>(stream.Size()));
}

TEST(TesselMemoryStreamTest, WritesAndReadsBack) {
  TTesselMemoryStream stream;
  EXPECT_EQ(stream.Write("hello", 5), 5);
  EXPECT_EQ(stream.Write(" world", 6), 6);
  EXPECT_EQ(stream.Size(), 11);
  EXPECT_EQ(stream.Position(), 11);
  stream.SetPosition(6);
  char buffer[16] = {};
  EXPECT_EQ(stream.Read(buffer, 16), 5);
  EXPECT_STREQ(buffer, "world");
  EXPECT_EQ(stream.Read(buffer, 16), 0);
  stream.SetPosition(0);
  // Zero and negative counts transfer nothing and leave the position where it was.
  EXPECT_EQ(stream.Read(buffer, 0), 0);
  EXPECT_EQ(stream.Read(buffer, -3), 0);
  EXPECT_EQ(stream.Write(buffer, 0), 0);
  EXPECT_EQ(stream.Position(), 0);
}

TEST(TesselMemoryStreamTest, SeekOrigins) {
  TTesselMemoryStream stream;
  stream.Write("0123456789", 10);
  struct TCase {
    std::int64_t offset;
    TSeekOrigin origin;
    std::int64_t position;
  };
  // The cases share one stream and depend on their order, since a soCurrent seek starts where the
  // previous case ended: 3 + 2 = 5, 10 - 1 = 9, 10 + 5 = 15, 15 - 15 = 0. Going past the end is
  // allowed.
  const TCase cases[] = {
      {3, TSeekOrigin::soBeginning, 3}, {2, TSeekOrigin::soCurrent, 5},
      {-1, TSeekOrigin::soEnd, 9},      {5, TSeekOrigin::soEnd, 15},
      {-15, TSeekOrigin::soCurrent, 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(stream.Seek(c.offset, c.origin), c.position);
  // A seek to before the start raises and must leave the position at the 0 reached by the last
  // case.
  EXPECT_THROW(stream.Seek(-1, TSeekOrigin::soBeginning), ESeekError);
  EXPECT_EQ(stream.Position(), 0);
}

TEST(TesselMemoryStreamTest, ReadingBeyondTheEndGivesNothingAndWritingThereExtends) {
  TTesselMemoryStream stream;
  stream.Write("ab", 2);
  // Position 6 lies four bytes past the end of "ab". The read there finds nothing, and the write
  // puts "z" at index 6, making the size 7 with four zeroes between.
  stream.Seek(4, TSeekOrigin::soEnd);
  char buffer[4];
  EXPECT_EQ(stream.Read(buffer, 4), 0);
  EXPECT_EQ(stream.Write("z", 1), 1);
  EXPECT_EQ(stream.Size(), 7);
  EXPECT_EQ(Contents(stream), std::string("ab\0\0\0\0z", 7));
}

TEST(TesselMemoryStreamTest, SeekPastEndGapHoldsZeroesNotOldBytes) {
  // Regression: the gap between the old end and a write beyond it kept
  // whatever the block held before, here the bytes of a shrunk stream.
  TTesselMemoryStream stream;
  const std::string old_bytes(200, 'X');
  stream.Write(old_bytes.data(), 200);
  stream.SetSize(150);  // the block keeps its bytes beyond the new end
  // Without this the block might have been replaced, the old bytes would be gone and the test
  // would prove nothing.
  ASSERT_GE(stream.Capacity(), 200);
  // The position becomes 150 + 20 = 170, so the one-byte write ends at 171.
  stream.Seek(20, TSeekOrigin::soEnd);
  stream.Write("!", 1);
  EXPECT_EQ(stream.Size(), 171);
  EXPECT_EQ(Contents(stream), std::string(150, 'X') + std::string(20, '\0') + "!");
}

TEST(TesselMemoryStreamTest, SetSizeGrowsWithZeroesShrinksAndClampsThePosition) {
  TTesselMemoryStream stream;
  stream.Write("abcdef", 6);
  stream.SetSize(3);
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(Contents(stream), "abc");
  // Growing back over "def" must show zeroes, not the letters cut off before.
  stream.SetSize(6);
  EXPECT_EQ(Contents(stream), std::string("abc\0\0\0", 6));
  EXPECT_EQ(stream.Position(), 3);

  const std::int64_t usage = TesselMemoryManager().CurrentUsage();
  // Size 0 gives the block back to the manager instead of keeping it as spare capacity, hence the
  // null pointer and the lower usage. A negative size is then treated as 0.
  stream.SetSize(0);
  EXPECT_EQ(stream.Memory(), nullptr);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_LT(TesselMemoryManager().CurrentUsage(), usage);
  stream.SetSize(-5);
  EXPECT_EQ(stream.Size(), 0);
}

TEST(TesselMemoryStreamTest, ManySmallAppendsReallocateRarely) {
  TTesselMemoryStream stream;
  const std::int64_t before = TesselMemoryManager().ReallocMemCalls();
  for (int i = 0; i < 100000; ++i) {
    const char byte = static_cast<char>(i);
    stream.Write(&byte, 1);
  }
  const std::int64_t reallocations = TesselMemoryManager().ReallocMemCalls() - before;
  EXPECT_EQ(stream.Size(), 100000);
  EXPECT_LT(reallocations, 40);  // geometric growth, not one per write
  EXPECT_LE(stream.Capacity(), 2 * stream.Size());
  // Samples about a hundred positions; the cast wraps the index to one byte in the same way as the
  // writing loop did.
  for (int i = 0; i < 100000; i += 997) {
    ASSERT_EQ(static_cast<char>(stream.Memory()[i]), static_cast<char>(i));
  }
}

TEST(TesselMemoryStreamTest, AdoptsABlockOfTheMemoryManager) {
  struct TCase {
    std::int64_t size_given;
    std::int64_t size;
  };
  // A size of -1 takes the whole 16-byte block, and 100 is cut down to 16. With 0 the stream is
  // empty but still owns the block and frees it.
  const TCase cases[] = {{-1, 16}, {5, 5}, {0, 0}, {100, 16}};
  for (const TCase& c : cases) {
    void* block = TesselMemoryManager().GetMem(16);
    std::memcpy(block, "0123456789abcdef", 16);
    // Taken after GetMem, so the block is already counted and its release shows as a drop of
    // exactly 16.
    const std::int64_t usage = TesselMemoryManager().CurrentUsage();
    {
      TTesselMemoryStream stream(block, c.size_given);
      EXPECT_EQ(stream.Size(), c.size) << c.size_given;
      EXPECT_EQ(stream.Position(), 0);
      char buffer[16];
      EXPECT_EQ(stream.Read(buffer, 16), c.size);
    }
    EXPECT_EQ(TesselMemoryManager().CurrentUsage(), usage - 16);  // freed with the stream
  }
  TTesselMemoryStream empty(nullptr, 10);
  EXPECT_EQ(empty.Size(), 0);
}

TEST(TesselMemoryStreamTest, CopiesIntoAnotherStream) {
  TTesselMemoryStream stream;
  // With the default block size of 102400 this takes two full blocks and a last one of 95200
  // bytes.
  const std::string bytes = PatternBytes(300000);
  stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  TTesselMemoryStream copy;
  stream.SaveToStream(copy);
  EXPECT_EQ(Contents(copy), bytes);
}

}  // namespace
