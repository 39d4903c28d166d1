// Memo file: reading both layouts, block-size repair, references outside
// the file, and writes at block boundaries.
#include "dbf/memo/dbt_file.h"

#include <gtest/gtest.h>

#include <memory>

#include "dbf/base/dbf_error.h"
#include "platform/io/temp_files.h"
#include "tests/support/dbf_bytes.h"

namespace {

class DbtFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return folder_.Path() + "t.dbt"; }

  // The bytes are on disk before the file object opens them, and the mode is set before Open.
  // Tests that write must ask for another mode than the read-only default. Loops reuse the same
  // path, so they close the file before the next case replaces it.
  std::unique_ptr<TDbtFile> Open(const DbtBytes& bytes, TDbfFormatVersion version,
                                 TFileAccessMode mode = TFileAccessMode::amReadOnly) {
    bytes.WriteTo(Path());
    auto file = std::make_unique<TDbtFile>(Path(), version);
    file->SetMode(mode);
    file->Open();
    return file;
  }

  std::string Read(TDbtFile& file, int64_t block) {
    std::string out;
    file.ReadMemo(block, out);
    return out;
  }

  // An empty result means nothing was thrown, so a test that expects a message fails when the read
  // succeeds.
  std::string ReadError(TDbtFile& file, int64_t block) {
    try {
      Read(file, block);
    } catch (const EDbfError& error) {
      return error.what();
    }
    return "";
  }

  TTempFolder folder_{PrivateTempFolder()};
};

constexpr TDbfFormatVersion kDBase3 = TDbfFormatVersion::fvDBase3;
constexpr TDbfFormatVersion kDBase4 = TDbfFormatVersion::fvDBase4;

TEST_F(DbtFileTest, DBase3MemosEndAtTheFirstPairOfEndMarks) {
  const std::string long_text(700, 'x');
  DbtBytes bytes(512, 5);
  // A single 0x1A inside the text belongs to the memo; only two in a row end it. The 700
  // characters run on from block 2 into block 3.
  bytes.Text3(1, "hello\x1A world").Text3(2, long_text);
  auto file = Open(bytes, kDBase3);
  EXPECT_EQ(file->BlockSize(), 512);
  EXPECT_EQ(Read(*file, 1), "hello\x1A world");
  EXPECT_EQ(Read(*file, 2), long_text);
  // Block 0 holds the file header, so as a reference it stands for no memo and reads as empty
  // without an error.
  EXPECT_EQ(Read(*file, 0), "");
}

TEST_F(DbtFileTest, DBase3EndMarksStraddlingABlockBoundary) {
  // The first 0x1A is the last byte of block 1, the second the first of
  // block 2: the memo is the 511 bytes before them.
  DbtBytes bytes(512, 3);
  // Each block holds just one of the two marks, so a search confined to one block at a time would
  // miss the pair and run on into "garbage".
  bytes.At(1, std::string(511, 'a') + "\x1A\x1A" + "garbage");
  auto file = Open(bytes, kDBase3);
  EXPECT_EQ(Read(*file, 1), std::string(511, 'a'));
}

TEST_F(DbtFileTest, DBase3MemoWithoutEndMarksEndsAtTheFileEnd) {
  DbtBytes bytes(512, 3);
  // From byte 512 the text ends at 1412, so block 2 is cut short after 388 bytes. Those must be
  // returned without any filler.
  bytes.At(1, std::string(900, 'q'));
  auto file = Open(bytes, kDBase3);
  EXPECT_EQ(Read(*file, 1), std::string(900, 'q'));
}

TEST_F(DbtFileTest, DBase4MemosCarryTheirLength) {
  const std::string text(1500, 'z');
  DbtBytes bytes(512, 6);
  // Block 1 has a stored length, so the marks inside its text are plain content. Block 5 has no
  // such prefix, and there the reader falls back on the pair of end marks.
  bytes.Text4(1, "short\x1A\x1Amemo").Text4(2, text).At(5, "plain text\x1A\x1A");
  auto file = Open(bytes, kDBase4);
  EXPECT_EQ(Read(*file, 1), "short\x1A\x1Amemo");
  EXPECT_EQ(Read(*file, 2), text);
  EXPECT_EQ(Read(*file, 5), "plain text");
}

TEST_F(DbtFileTest, BlockSizesThatAreNotMultiplesOf128AreRepaired) {
  struct Case {
    uint16_t stored;
    int used;
  };
  // 0 is replaced although it is a multiple of 128, while 640 (5 * 128) is kept although it is no
  // power of two.
  const Case cases[] = {{100, 512}, {0, 512}, {256, 256}, {1024, 1024}, {640, 640}, {129, 512}};
  for (const Case& c : cases) {
    // The blocks are laid out at the size expected after the repair and only the header field is
    // falsified. With 100 stored the memo lies at byte 512, so reading it proves the repaired size
    // is used for positions too.
    DbtBytes bytes(c.used, 2);
    bytes.StoredBlockSize(c.stored).Text4(1, "memo");
    auto file = Open(bytes, kDBase4, TFileAccessMode::amOpenExclusive);
    EXPECT_EQ(file->BlockSize(), c.used) << c.stored;
    EXPECT_EQ(Read(*file, 1), "memo") << c.stored;
    file->Close();
    EXPECT_EQ(ReadU16Le(reinterpret_cast<const uint8_t*>(ReadFileBytes(Path()).data()) + 20), c.used) << c.stored;
  }
}

TEST_F(DbtFileTest, RepairIsNotWrittenToAReadOnlyFile) {
  DbtBytes bytes(512, 2);
  bytes.StoredBlockSize(100).Text4(1, "memo");
  auto file = Open(bytes, kDBase4);
  EXPECT_EQ(file->BlockSize(), 512);
  file->Close();
  // The repaired size is used in memory, but the file must still hold the 100 it was written with.
  EXPECT_EQ(ReadFileBytes(Path()), bytes.Build());
}

TEST_F(DbtFileTest, DBase3TablesAlwaysUse512ByteBlocks) {
  DbtBytes bytes(512, 2);
  bytes.StoredBlockSize(1024).Text3(1, "memo");
  EXPECT_EQ(Open(bytes, kDBase3)->BlockSize(), 512);
}

TEST_F(DbtFileTest, ReferencesOutsideTheFileAreRefused) {
  DbtBytes bytes(512, 3);
  // The explicit length 4 keeps the NUL that ends the prefix. Block 2 claims 100000 bytes with
  // three behind the prefix, and block 3 claims 4, fewer than the 8 bytes that come before its
  // text.
  bytes.Text4(1, "ok").At(2, std::string("\xFF\xFF\x08\x00", 4) + U32Le(100000) + "cut")
      .At(3, std::string("\xFF\xFF\x08\x00", 4) + U32Le(4) + "tiny");
  auto file = Open(bytes, kDBase4);
  EXPECT_EQ(ReadError(*file, 9), "Invalid memo block 9 in memo file \"" + Path() + "\".");
  EXPECT_EQ(ReadError(*file, -1), "Invalid memo block -1 in memo file \"" + Path() + "\".");
  EXPECT_EQ(ReadError(*file, 2), "Memo at block 2 runs past the end of memo file \"" + Path() + "\".");
  EXPECT_EQ(ReadError(*file, 3), "Invalid memo block 3 in memo file \"" + Path() + "\".");
  // The number does not fit a signed 32-bit integer, so a narrowed block number would show in the
  // message.
  EXPECT_EQ(ReadError(*file, 4000000000LL), "Invalid memo block 4000000000 in memo file \"" + Path() + "\".");
  // A refused read must leave the file object usable for the next one.
  EXPECT_EQ(Read(*file, 1), "ok");
}

struct WriteCase {
  TDbfFormatVersion version;
  size_t size;
  // Whole blocks taken by the first memo, counting what is stored with the text: two end marks in
  // dBase III, an 8-byte prefix in dBase IV. So 510 + 2 fills one block and 511 + 2 needs two;
  // likewise 504 + 8 and 505 + 8.
  int64_t blocks;
};

TEST_F(DbtFileTest, WrittenMemosTakeWholeBlocksAndAdvanceTheNextFreeBlockExactly) {
  const WriteCase cases[] = {
      {kDBase3, 1, 1},   {kDBase3, 510, 1}, {kDBase3, 511, 2},  {kDBase3, 512, 2},
      {kDBase3, 1022, 2}, {kDBase3, 1023, 3}, {kDBase4, 504, 1}, {kDBase4, 505, 2},
      {kDBase4, 2000, 4}, {kDBase4, 1016, 2}, {kDBase4, 1017, 3},
  };
  for (const WriteCase& c : cases) {
    auto file = Open(DbtBytes(512, 1), c.version, TFileAccessMode::amOpenExclusive);
    std::string first(c.size, 'a');
    // The pattern repeats every 26 bytes, which does not divide 512, so blocks that were swapped
    // or repeated would not compare equal.
    for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>('a' + i % 26);
    const std::string second = "next memo";
    int64_t block_a = 0;
    int64_t block_b = 0;
    // The first argument takes the memo's old block and returns the new one; the second is the
    // size of the old text, 0 for a new memo.
    file->WriteMemo(block_a, 0, first);
    file->WriteMemo(block_b, 0, second);
    EXPECT_EQ(block_a, 1) << c.size;
    EXPECT_EQ(block_b, 1 + c.blocks) << c.size;
    // The second memo did not overwrite the end of the first.
    EXPECT_EQ(Read(*file, block_a), first) << c.size;
    EXPECT_EQ(Read(*file, block_b), second) << c.size;
    file->Close();
    const std::string bytes = ReadFileBytes(Path());
    // Header, first memo and one block for the second: with 511 bytes in dBase III that is 1 + 2 +
    // 1, so the next free block is 4 and the file has 2048 bytes.
    EXPECT_EQ(ReadU32Le(reinterpret_cast<const uint8_t*>(bytes.data())), static_cast<uint32_t>(2 + c.blocks)) << c.size;
    EXPECT_EQ(bytes.size(), static_cast<size_t>((2 + c.blocks) * 512)) << c.size;
  }
}

TEST_F(DbtFileTest, AMemoThatFitsItsBlocksIsRewrittenInPlace) {
  auto file = Open(DbtBytes(512, 1), kDBase4, TFileAccessMode::amOpenExclusive);
  int64_t block = 0;
  file->WriteMemo(block, 0, std::string(1000, 'x'));
  ASSERT_EQ(block, 1);
  int64_t next = 0;
  file->WriteMemo(next, 0, "after");
  // 1000 + 8 bytes took blocks 1 and 2, so the 11 new characters fit and the reference stays as it
  // is.
  file->WriteMemo(block, 1000, "shorter now");
  EXPECT_EQ(block, 1);
  EXPECT_EQ(Read(*file, 1), "shorter now");
  EXPECT_EQ(Read(*file, next), "after");
  // The old size is now 11, and 3000 + 8 bytes need six blocks. Written in place from block 1 they
  // would run over "after" in block 3, so the memo has to move behind it.
  file->WriteMemo(block, 11, std::string(3000, 'y'));
  EXPECT_GT(block, next);
  EXPECT_EQ(Read(*file, block), std::string(3000, 'y'));
  int64_t emptied = block;
  // Writing an empty text sets the reference to 0, the number that reads back as no memo.
  file->WriteMemo(emptied, 3000, "");
  EXPECT_EQ(emptied, 0);
}

TEST_F(DbtFileTest, AllocationNeverReusesBlocksTheFileHolds) {
  // A damaged header says block 1 is free while blocks 1-3 hold memos.
  DbtBytes bytes(512, 1);
  bytes.Text3(1, "one").Text3(3, "three").PadToBlock();
  auto file = Open(bytes, kDBase3, TFileAccessMode::amOpenExclusive);
  int64_t block = 0;
  file->WriteMemo(block, 0, "new");
  // Blocks 0 to 3 make a file of 2048 bytes, so 4 is the first block past its end.
  EXPECT_EQ(block, 4);
  EXPECT_EQ(Read(*file, 1), "one");
  EXPECT_EQ(Read(*file, 3), "three");
}

TEST_F(DbtFileTest, BlockNumbersBeyond32BitsAreRefusedAndTheHeaderUnlocked) {
  // The next block after 0xFFFFFFFF would be 2^32, which the 32-bit field at the start of the
  // header cannot hold.
  auto file = Open(DbtBytes(512, 0xFFFFFFFFu), kDBase3, TFileAccessMode::amOpenShared);
  int64_t block = 0;
  try {
    file->WriteMemo(block, 0, "memo");
    ADD_FAILURE();
  } catch (const EDbfError& error) {
    EXPECT_EQ(std::string(error.what()), "Invalid memo block 4294967295 in memo file \"" + Path() + "\".");
  }
  // The first object is still open here, so a header lock it had kept after the exception would
  // make this second one fail to lock page 0. Both open the file shared so that they can hold it
  // together.
  TDbtFile other(Path(), kDBase3);
  other.SetMode(TFileAccessMode::amOpenShared);
  other.Open();
  EXPECT_TRUE(other.LockPage(0, false));
}

TEST_F(DbtFileTest, NewFileGetsItsHeaderAtOnce) {
  TDbtFile file(Path(), kDBase4);
  file.SetMode(TFileAccessMode::amCreateExclusive);
  // Mode and block size have to be set before Open, which creates the file and writes the header.
  // The bytes are then read while the object is still open, so the header cannot have waited for
  // Close.
  file.SetNewBlockSize(1024);
  file.Open();
  const std::string bytes = ReadFileBytes(Path());
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_EQ(ReadU32Le(reinterpret_cast<const uint8_t*>(bytes.data())), 1u);
  EXPECT_EQ(ReadU16Le(reinterpret_cast<const uint8_t*>(bytes.data()) + 20), 1024);
}

}  // namespace
