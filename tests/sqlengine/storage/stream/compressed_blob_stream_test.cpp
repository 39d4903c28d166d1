/*
 * Drives a BLOB stream that keeps a value in another stream, either raw or as a chain of
 * separately compressed blocks, and checks both the value read back and the bytes underneath.
 * TBlobFixture holds the underlying stream, the settings record and the BLOB stream over them.
 * Writes and size changes keep the record current, and Reopen starts again from the record and the
 * stored bytes, so reading after it shows that nothing needed was left in memory. Other tests
 * damage or cut the stored bytes first and expect certain codes. The final test covers the block
 * lookup by itself.
 */
#include "sqlengine/storage/stream/compressed_blob_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sqlengine/storage/base/crc32.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/stream/memory_stream.h"
#include "tests/sqlengine/storage/support/test_streams.h"

namespace {

using TAlgorithm = TTesselCompressionAlgorithm;

constexpr std::int32_t kBlock = 1000;

// Text that compresses, with a varying tail so blocks differ.
std::string Sample(std::size_t size, unsigned seed = 1) {
  // The generator is fixed by its seed, so a test can call Sample again with the same arguments to
  // get the expected text. Another seed gives bytes that can be told apart from the first.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // Every seventh byte is random, and the others run through the 13 letters 'a' to 'm'.
    bytes[i] = i % 7 == 0 ? static_cast<char>(random() & 0xFF) : static_cast<char>('a' + i % 13);
  }
  return bytes;
}

// Returns a copy, so a snapshot taken before a change can be compared with the bytes after it.
std::string Underlying(TTesselMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<std::size_t>(stream.Size()));
}

// An underlying memory stream, the settings record and the BLOB stream over
// them; Reopen() makes a new BLOB stream from the settings, as an owner that
// stored them would.
class TBlobFixture {
 public:
  TBlobFixture(TAlgorithm algorithm, std::uint8_t mode, std::int32_t block_size = kBlock,
               std::int64_t start = 0) {
    info_.algorithm = static_cast<std::uint8_t>(algorithm);
    info_.mode = mode;
    info_.block_size = block_size;
    info_.start_offset = start;
    // The prefix has to be in place before the BLOB stream is opened, because the value begins at
    // start_offset. Its 'H' bytes show whether anything before the value was touched.
    if (start > 0) {
      const std::string head(static_cast<std::size_t>(start), 'H');
      underlying_.Write(head.data(), start);
    }
    blob_ = std::make_unique<TTesselCompressedBLOBStream>(underlying_, info_, true);
  }

  TTesselCompressedBLOBStream& Blob() { return *blob_; }
  TTesselMemoryStream& Underlying() { return underlying_; }
  TTesselCompressedStreamInfo& Info() { return info_; }

  void Reopen(bool tolerate = false) {
    // The old stream goes first, so two BLOB streams do not work on the same bytes and record at
    // once. With tolerate set, a value that was cut short opens with what is left instead of
    // throwing.
    blob_.reset();
    blob_ = std::make_unique<TTesselCompressedBLOBStream>(underlying_, info_, false, tolerate);
  }

  // Writes the text in several calls, the last one shorter if needed: 3005 bytes in pieces of 333
  // make nine full writes and one of 8. piece must be above 0. A failed ASSERT_EQ leaves only this
  // helper, and the calling test goes on.
  void WriteInPieces(const std::string& bytes, std::size_t piece) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      const std::size_t length = std::min(piece, bytes.size() - at);
      ASSERT_EQ(blob_->Write(bytes.data() + at, static_cast<std::int64_t>(length)),
                static_cast<std::int64_t>(length));
    }
  }

  // Reads until a call returns nothing instead of trusting Size, so a wrong size and wrong
  // contents show up separately. The position is moved: it starts at 0 and ends where reading
  // stopped.
  std::string ReadAll(std::size_t piece = 4096) {
    std::string bytes;
    blob_->SetPosition(0);
    std::vector<char> buffer(piece);
    for (;;) {
      const std::int64_t read = blob_->Read(buffer.data(), static_cast<std::int64_t>(piece));
      if (read <= 0) break;
      bytes.append(buffer.data(), static_cast<std::size_t>(read));
    }
    return bytes;
  }

 private:
  // Members are destroyed in reverse order, so blob_ has to stay last: it works on underlying_ and
  // info_, which must outlive it.
  TTesselMemoryStream underlying_;
  TTesselCompressedStreamInfo info_;
  std::unique_ptr<TTesselCompressedBLOBStream> blob_;
};

// Returns the native code of the exception or 0 if none came. The message is filled in only on
// failure, so it keeps its old text otherwise.
std::int32_t CodeOf(const std::function<void()>& action, std::string* message = nullptr) {
  try {
    action();
  } catch (const ETesselException& error) {
    if (message != nullptr) *message = error.what();
    return error.NativeError();
  }
  return 0;
}

const TAlgorithm kAllAlgorithms[] = {TAlgorithm::NONE, TAlgorithm::ZLIB, TAlgorithm::BZIP,
                                     TAlgorithm::PPM};
const TAlgorithm kCompressing[] = {TAlgorithm::ZLIB, TAlgorithm::BZIP, TAlgorithm::PPM};

TEST(TesselCompressedBlobStreamTest, RoundTripsAcrossBlockBoundariesForEveryAlgorithm) {
  struct TCase {
    std::size_t size;
    std::size_t piece;
  };
  // The sizes lie just below, on and just above the block size of 1000. Pieces of 7 extend the
  // last block again and again, and pieces of 1000 end exactly on block borders.
  const TCase cases[] = {{0, 1},    {1, 1},     {999, 999},  {1000, 1000}, {1001, 1001},
                         {3005, 7}, {3005, 333}, {3005, 3005}, {2500, 1000}};
  for (TAlgorithm algorithm : kAllAlgorithms) {
    for (const TCase& c : cases) {
      TBlobFixture fixture(algorithm, 1);
      const std::string bytes = Sample(c.size);
      fixture.WriteInPieces(bytes, c.piece);
      const std::string where = std::string(CompressionAlgorithmName(algorithm)) + " size " +
                                std::to_string(c.size) + " piece " + std::to_string(c.piece);
      EXPECT_EQ(fixture.Blob().Size(), static_cast<std::int64_t>(c.size)) << where;
      // This is checked before Reopen, because the record must already be right when the owner
      // stores it, without a closing call.
      EXPECT_EQ(fixture.Info().uncompressed_size, static_cast<std::int64_t>(c.size)) << where;
      EXPECT_EQ(fixture.ReadAll(), bytes) << where;
      EXPECT_EQ(fixture.ReadAll(333), bytes) << where;
      fixture.Reopen();
      EXPECT_EQ(fixture.Blob().Size(), static_cast<std::int64_t>(c.size)) << where;
      EXPECT_EQ(fixture.ReadAll(), bytes) << where;
      if (algorithm != TAlgorithm::NONE) {
        // Rounds up to whole blocks: 1001 bytes give (1001 + 999) / 1000 = 2, and an empty value
        // gives 0. A raw value has no blocks, so it is left out.
        EXPECT_EQ(fixture.Info().block_count,
                  static_cast<std::int64_t>((c.size + kBlock - 1) / kBlock))
            << where;
      }
    }
  }
}

TEST(TesselCompressedBlobStreamTest, ModeZeroWritesForEveryAlgorithm) {
  // Regression: level 0 made bzip2 and PPM refuse to compress, so every
  // write of a column declared without a compression mode failed.
  for (TAlgorithm algorithm : kAllAlgorithms) {
    TBlobFixture fixture(algorithm, 0);
    const std::string bytes = Sample(2345);
    fixture.WriteInPieces(bytes, 2345);
    fixture.Reopen();
    EXPECT_EQ(fixture.ReadAll(), bytes) << CompressionAlgorithmName(algorithm);
  }
}

TEST(TesselCompressedBlobStreamTest, EveryModeRoundTrips) {
  for (TAlgorithm algorithm : kCompressing) {
    for (std::uint8_t mode = 0; mode <= 9; ++mode) {
      // Blocks of 400 split the 900 bytes into 400, 400 and 100, so each mode handles full blocks
      // and a partial one.
      TBlobFixture fixture(algorithm, mode, 400);
      const std::string bytes = Sample(900, mode);
      fixture.WriteInPieces(bytes, 900);
      fixture.Reopen();
      EXPECT_EQ(fixture.ReadAll(), bytes)
          << CompressionAlgorithmName(algorithm) << " " << int(mode);
    }
  }
}

TEST(TesselCompressedBlobStreamTest, BlockHeadersChainThroughTheUnderlyingStream) {
  TBlobFixture fixture(TAlgorithm::ZLIB, 6, kBlock, 4);  // after a 4-byte prefix
  const std::string bytes = Sample(2600);
  fixture.WriteInPieces(bytes, 2600);
  ASSERT_EQ(fixture.Blob().BlockCount(), 3);
  // The loop follows the chain by hand from the end of the prefix. next_offset is counted from the
  // start of its own header: 20 header bytes plus the compressed data. The last block has one too,
  // which is why the sum must end exactly at the size of the underlying stream.
  std::int64_t offset = 4;
  std::int64_t compressed = 0;
  const std::string raw = Underlying(fixture.Underlying());
  EXPECT_EQ(raw.substr(0, 4), "HHHH");
  for (std::int64_t k = 0; k < 3; ++k) {
    const auto& header = fixture.Blob().BlockHeader(k);
    EXPECT_EQ(fixture.Blob().BlockOffset(k), offset);
    const auto stored = TTesselCompressedStreamBlockHeader::Decode(
        reinterpret_cast<const std::uint8_t*>(raw.data()) + offset);
    EXPECT_EQ(stored.compressed_size, header.compressed_size);
    EXPECT_EQ(stored.uncompressed_size, k < 2 ? 1000u : 600u);
    EXPECT_EQ(stored.next_offset, 20 + static_cast<std::int64_t>(header.compressed_size));
    // The CRC covers the block's bytes before compression, so a reader can check it only after
    // decompressing.
    EXPECT_EQ(stored.crc32, UpdateCrc32(0, bytes.data() + k * 1000, stored.uncompressed_size));
    offset += stored.next_offset;
    compressed += stored.compressed_size;
  }
  EXPECT_EQ(offset, fixture.Underlying().Size());
  EXPECT_EQ(fixture.Blob().CompressedSize(), compressed);
  // The ratio is the percentage saved: 650 compressed bytes for 2600 would give 75. Headers are
  // not counted, since compressed adds up the data sizes alone.
  EXPECT_DOUBLE_EQ(fixture.Blob().CompressionRatio(), (1.0 - compressed / 2600.0) * 100);
  EXPECT_GT(fixture.Blob().CompressionRatio(), 0);
}

TEST(TesselCompressedBlobStreamTest, OneFullBlockThenOneByteMakesTwoBlocks) {
  TBlobFixture fixture(TAlgorithm::ZLIB, 1);
  const std::string bytes = Sample(kBlock);
  fixture.WriteInPieces(bytes, kBlock);
  EXPECT_EQ(fixture.Blob().BlockCount(), 1);
  fixture.Blob().Write("x", 1);
  ASSERT_EQ(fixture.Blob().BlockCount(), 2);
  EXPECT_EQ(fixture.Blob().BlockHeader(1).uncompressed_size, 1u);
  EXPECT_EQ(fixture.Info().block_count, 2);
}

TEST(TesselCompressedBlobStreamTest, ABlockTheUnderlyingStreamRefusesGoesAndTheBlocksBeforeItStay) {
  const std::string bytes = Sample(3 * kBlock);
  // Where the second block starts, from a stream that takes everything.
  TBlobFixture reference(TAlgorithm::ZLIB, 1);
  reference.WriteInPieces(bytes, bytes.size());
  ASSERT_EQ(reference.Blob().BlockCount(), 3);
  TStringStream underlying;
  // The limit falls ten bytes into the second block, less than its 20-byte header, so the first
  // block fits and the second cannot be completed.
  underlying.SetWriteLimit(reference.Blob().BlockOffset(1) + 10);
  TTesselCompressedStreamInfo info;
  info.algorithm = static_cast<std::uint8_t>(TAlgorithm::ZLIB);
  info.mode = 1;
  info.block_size = kBlock;
  TTesselCompressedBLOBStream blob(underlying, info, true);
  // Any code will do here; what counts is the state afterwards. Size, position and record must
  // agree on the one block that was stored, so that the value stays readable.
  EXPECT_NE(CodeOf([&] { blob.Write(bytes.data(), static_cast<std::int64_t>(bytes.size())); }), 0);
  EXPECT_EQ(blob.BlockCount(), 1);
  EXPECT_EQ(info.block_count, 1);
  EXPECT_EQ(blob.Size(), kBlock);
  EXPECT_EQ(blob.Position(), kBlock);
  std::string read(kBlock, '\0');
  blob.SetPosition(0);
  EXPECT_EQ(blob.Read(read.data(), kBlock), kBlock);
  EXPECT_EQ(read, bytes.substr(0, kBlock));
}

TEST(TesselCompressedBlobStreamTest, AppendsFillTheLastBlock) {
  TBlobFixture fixture(TAlgorithm::BZIP, 1);
  fixture.Blob().Write("abc", 3);
  fixture.Blob().Write("defg", 4);
  ASSERT_EQ(fixture.Blob().BlockCount(), 1);
  // The header describes the joined text, with one CRC over all seven bytes. A short append
  // therefore replaces the last block instead of adding one.
  EXPECT_EQ(fixture.Blob().BlockHeader(0).uncompressed_size, 7u);
  EXPECT_EQ(fixture.Blob().BlockHeader(0).crc32, UpdateCrc32(0, "abcdefg", 7));
  EXPECT_EQ(fixture.ReadAll(), "abcdefg");
}

TEST(TesselCompressedBlobStreamTest, WriteInsideTheValueWritesNothing) {
  TBlobFixture fixture(TAlgorithm::PPM, 1);
  fixture.WriteInPieces(Sample(1500), 1500);
  const std::string before = Underlying(fixture.Underlying());
  // A compressed value accepts no write before its end. The call returns 0 without throwing, so
  // callers have to look at the result.
  fixture.Blob().SetPosition(10);
  EXPECT_EQ(fixture.Blob().Write("zz", 2), 0);
  EXPECT_EQ(Underlying(fixture.Underlying()), before);
  EXPECT_EQ(fixture.Blob().Size(), 1500);
  EXPECT_EQ(fixture.Blob().Position(), 10);
}

TEST(TesselCompressedBlobStreamTest, WritingBeyondTheEndFillsTheGapWithZeroes) {
  for (TAlgorithm algorithm : kAllAlgorithms) {
    TBlobFixture fixture(algorithm, 1);
    fixture.WriteInPieces("abcde", 5);
    // The value has 5 bytes, so ten past its end is position 15. The single byte written there
    // makes 16: five old ones, ten zeroes and the '!'.
    EXPECT_EQ(fixture.Blob().Seek(10, TSeekOrigin::soEnd), 15);
    EXPECT_EQ(fixture.Blob().Write("!", 1), 1);
    EXPECT_EQ(fixture.Blob().Size(), 16);
    EXPECT_EQ(fixture.ReadAll(), std::string("abcde") + std::string(10, '\0') + "!")
        << CompressionAlgorithmName(algorithm);
  }
}

TEST(TesselCompressedBlobStreamTest, SeekClampsAtZeroAndReadsAreBounded) {
  TBlobFixture fixture(TAlgorithm::ZLIB, 1);
  fixture.WriteInPieces("0123456789", 10);
  EXPECT_EQ(fixture.Blob().Seek(-5, TSeekOrigin::soBeginning), 0);
  // The end is at 10, so -3 gives 7, and one more gives 8. Only two bytes are left there, and the
  // read of eight returns 2. At the end a read returns 0 and does not throw.
  EXPECT_EQ(fixture.Blob().Seek(-3, TSeekOrigin::soEnd), 7);
  EXPECT_EQ(fixture.Blob().Seek(1, TSeekOrigin::soCurrent), 8);
  char buffer[8] = {};
  EXPECT_EQ(fixture.Blob().Read(buffer, 8), 2);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(fixture.Blob().Read(buffer, 8), 0);
  EXPECT_EQ(fixture.Blob().Read(buffer, 0), 0);
}

TEST(TesselCompressedBlobStreamTest, ShrinkingKeepsEarlierBlocksAndReopens) {
  for (TAlgorithm algorithm : kAllAlgorithms) {
    const std::string name(CompressionAlgorithmName(algorithm));
    TBlobFixture fixture(algorithm, 1);
    const std::string bytes = Sample(2800);
    fixture.WriteInPieces(bytes, 2800);
    const std::string before = Underlying(fixture.Underlying());
    const std::int64_t third_block =
        algorithm == TAlgorithm::NONE ? 0 : fixture.Blob().BlockOffset(2);

    // The position is put behind the coming cut, so SetSize has to pull it back to the new end.
    fixture.Blob().SetPosition(2700);
    fixture.Blob().SetSize(2300);  // inside the third block
    EXPECT_EQ(fixture.Blob().Size(), 2300) << name;
    EXPECT_EQ(fixture.Blob().Position(), 2300) << name;
    EXPECT_EQ(fixture.Info().uncompressed_size, 2300) << name;
    if (algorithm != TAlgorithm::NONE) {
      EXPECT_EQ(fixture.Info().block_count, 3) << name;
      // The cut leaves 300 bytes in the third block, which must be stored anew. Everything before
      // its header has to stay the same byte for byte.
      EXPECT_EQ(Underlying(fixture.Underlying()).substr(0, static_cast<std::size_t>(third_block)),
                before.substr(0, static_cast<std::size_t>(third_block)))
          << name << ": earlier blocks changed";
      EXPECT_EQ(fixture.Blob().BlockHeader(2).uncompressed_size, 300u);
    }
    fixture.Reopen();
    EXPECT_EQ(fixture.ReadAll(), bytes.substr(0, 2300)) << name;

    // Appending after the shrink continues the chain.
    fixture.Blob().Seek(0, TSeekOrigin::soEnd);
    const std::string more = Sample(900, 7);
    // The value grows to 3200 bytes: the append first fills the third block from 300 to 1000, and
    // the remaining 200 form a fourth.
    fixture.WriteInPieces(more, 900);
    fixture.Reopen();
    EXPECT_EQ(fixture.ReadAll(), bytes.substr(0, 2300) + more) << name;

    // A cut at a block boundary drops whole blocks.
    fixture.Blob().SetSize(1000);
    fixture.Reopen();
    EXPECT_EQ(fixture.ReadAll(), bytes.substr(0, 1000)) << name;
    if (algorithm != TAlgorithm::NONE) {
      EXPECT_EQ(fixture.Info().block_count, 1) << name;
    }
    // An emptied value must still open, with no block header to be found.
    fixture.Blob().SetSize(0);
    fixture.Reopen();
    EXPECT_EQ(fixture.Blob().Size(), 0) << name;
  }
}

TEST(TesselCompressedBlobStreamTest, GrowingBySetSizeAddsZeroesAndKeepsThePosition) {
  TBlobFixture fixture(TAlgorithm::ZLIB, 1);
  fixture.WriteInPieces("abc", 3);
  fixture.Blob().SetPosition(1);
  // The gap from 3 to 2500 is filled through blocks of 1000, 1000 and 500, yet the caller's
  // position stays at 1.
  fixture.Blob().SetSize(2500);
  EXPECT_EQ(fixture.Blob().Position(), 1);
  EXPECT_EQ(fixture.Blob().BlockCount(), 3);
  EXPECT_EQ(fixture.ReadAll(), std::string("abc") + std::string(2497, '\0'));
}

TEST(TesselCompressedBlobStreamTest, ReopenedWithAnotherBlockSizeStillReadsRight) {
  // Regression: blocks were found by position / block size, so a value read
  // with its column's changed block size came out scrambled.
  for (TAlgorithm algorithm : kCompressing) {
    TBlobFixture fixture(algorithm, 1, 1000);
    const std::string bytes = Sample(3500);
    fixture.WriteInPieces(bytes, 3500);
    // The value lies in blocks of 1000, 1000, 1000 and 500 bytes, while the record now says 300.
    // Block borders therefore have to come from the headers.
    fixture.Info().block_size = 300;
    fixture.Reopen();
    EXPECT_EQ(fixture.ReadAll(97), bytes);
    // Bytes 2999 and 3000 lie in the third and fourth block, so this read crosses a border.
    // Dividing by the new size would give block 9, which does not exist.
    fixture.Blob().SetPosition(2999);
    char two[2];
    ASSERT_EQ(fixture.Blob().Read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), bytes.substr(2999, 2));
    // Appends go on in the new size; the old blocks stay as they are.
    fixture.Blob().Seek(0, TSeekOrigin::soEnd);
    const std::string more = Sample(700, 3);
    fixture.WriteInPieces(more, 700);
    fixture.Reopen();
    EXPECT_EQ(fixture.ReadAll(), bytes + more);
    // The old last block holds 500 bytes, more than the new size allows, so it is not filled up.
    // The 700 new bytes start block 4 and go into blocks of 300, 300 and 100.
    EXPECT_EQ(fixture.Blob().BlockHeader(3).uncompressed_size, 500u);
    EXPECT_EQ(fixture.Blob().BlockHeader(4).uncompressed_size, 300u);
    // The third block covers 2000 to 2999, so 100 of its bytes remain.
    fixture.Blob().SetSize(2100);  // inside an old, larger block
    fixture.Reopen();
    EXPECT_EQ(fixture.ReadAll(), bytes.substr(0, 2100));
  }
}

TEST(TesselCompressedBlobStreamTest, TamperedBlockIsRejectedAndTheStreamStaysUsable) {
  struct TCase {
    const char* what;
    std::int64_t at;  // byte of the second block to change, from its header
    // More than one code is allowed where the algorithms differ in which check notices the damage
    // first.
    std::vector<std::int32_t> codes;
    bool sizes_intact;  // the blocks after it still start where they did
  };
  // A header holds the compressed size at byte 0, the uncompressed size at 4, the CRC at 8 and the
  // next offset at 12, lowest byte first, with the data from 20 on. A changed uncompressed size
  // moves the positions of all later blocks within the value. A changed compressed size does not,
  // because the chain follows the next offset.
  const TCase cases[] = {
      {"data", 20 + 5, {10087, 10089}, true},
      {"stored CRC", 8, {10089}, true},
      {"uncompressed size", 4, {10087, 10088}, false},
      {"uncompressed size, high byte", 7, {10087, 10088}, false},  // claims some 1.5 GB
      {"compressed size", 3, {10086}, true},
  };
  for (TAlgorithm algorithm : kCompressing) {
    for (const TCase& c : cases) {
      const std::string where = std::string(CompressionAlgorithmName(algorithm)) + " " + c.what;
      TBlobFixture fixture(algorithm, 1);
      const std::string bytes = Sample(2500);
      fixture.WriteInPieces(bytes, 2500);
      const std::int64_t at = fixture.Blob().BlockOffset(1) + c.at;
      fixture.Underlying().Memory()[at] ^= 0x5A;
      // This call is not wrapped in CodeOf: opening must succeed, and the damage may surface only
      // when the block is read.
      fixture.Reopen();
      fixture.Blob().SetPosition(1500);
      char buffer[100];
      std::string message;
      const std::int32_t code = CodeOf([&] { fixture.Blob().Read(buffer, 100); }, &message);
      EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), code), c.codes.end())
          << where << ": " << code << " " << message;
      // A failed read leaves the position where it was, so the caller can go elsewhere or try
      // again.
      EXPECT_EQ(fixture.Blob().Position(), 1500) << where;
      // The untouched blocks still read.
      fixture.Blob().SetPosition(100);
      ASSERT_EQ(fixture.Blob().Read(buffer, 100), 100) << where;
      EXPECT_EQ(std::string(buffer, 100), bytes.substr(100, 100)) << where;
      if (c.sizes_intact) {
        fixture.Blob().SetPosition(2100);
        ASSERT_EQ(fixture.Blob().Read(buffer, 100), 100) << where;
        EXPECT_EQ(std::string(buffer, 100), bytes.substr(2100, 100)) << where;
      }
    }
  }
}

TEST(TesselCompressedBlobStreamTest, CrcMismatchMessage) {
  TBlobFixture fixture(TAlgorithm::ZLIB, 1);
  fixture.WriteInPieces("payload", 7);
  const std::uint32_t crc = UpdateCrc32(0, "payload", 7);
  fixture.Underlying().Memory()[8] ^= 0x01;  // lowest byte of the stored CRC
  fixture.Reopen();
  char buffer[7];
  std::string message;
  EXPECT_EQ(CodeOf([&] { fixture.Blob().Read(buffer, 7); }, &message), 10089);
  // One flipped bit makes the stored value crc ^ 1. The message gives the computed CRC first and
  // the stored one second.
  EXPECT_EQ(message, "Decompress buffer failed. CheckSum = " + std::to_string(crc) +
                         ", Header.Crc32 = " + std::to_string(crc ^ 1u) +
                         " - Native error: 10089");
}

TEST(TesselCompressedBlobStreamTest, ChainCutShort) {
  TBlobFixture fixture(TAlgorithm::ZLIB, 1);
  fixture.WriteInPieces(Sample(2500), 2500);
  const std::int64_t third = fixture.Blob().BlockOffset(2);
  // The third header would need the bytes up to third + 20, but only ten of them remain; both
  // numbers appear in the message.
  fixture.Underlying().SetSize(third + 10);  // less than a header left
  std::string message;
  EXPECT_EQ(CodeOf([&] { fixture.Reopen(); }, &message), 10082);
  EXPECT_EQ(message, "Stream size = " + std::to_string(third + 10) +
                         " too small. Should be at least = " + std::to_string(third + 20) +
                         " - Native error: 10082");
  // Tolerant opening ends the chain at the last whole block and corrects the record to match: two
  // blocks and 2000 bytes.
  fixture.Reopen(true);
  EXPECT_EQ(fixture.Info().block_count, 2);
  EXPECT_EQ(fixture.Blob().Size(), 2000);
  EXPECT_EQ(fixture.ReadAll(), Sample(2500).substr(0, 2000));
}

TEST(TesselCompressedBlobStreamTest, BrokenChainLinksAreRefused) {
  struct TCase {
    std::int64_t next_offset;
    std::int32_t code;
  };
  const TCase cases[] = {
      {0, 10083},                    // would read the same header again
      {-40, 10083},
      {INT64_MAX, 10082},           // far beyond the end: the chain is cut short
  };
  for (const TCase& c : cases) {
    TBlobFixture fixture(TAlgorithm::ZLIB, 1);
    fixture.WriteInPieces(Sample(2500), 2500);
    // The value starts at offset 0, so the first byte of the underlying stream is also the first
    // of the first header. The loop overwrites its next offset in bytes 12 to 19, and the unsigned
    // copy lets -40 be shifted bit by bit.
    std::uint8_t* header = fixture.Underlying().Memory();
    const auto bits = static_cast<std::uint64_t>(c.next_offset);
    for (int i = 0; i < 8; ++i) header[12 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    EXPECT_EQ(CodeOf([&] { fixture.Reopen(); }), c.code) << c.next_offset;
  }
}

TEST(TesselCompressedBlobStreamTest, OpenFailures) {
  TTesselMemoryStream underlying;
  TTesselCompressedStreamInfo info;
  info.algorithm = 1;
  // A negative start is refused even for a new value, before anything is written.
  info.start_offset = -1;
  EXPECT_EQ(CodeOf([&] { TTesselCompressedBLOBStream(underlying, info, true); }), 10103);

  underlying.Write("0123456789", 10);
  TTesselCompressedStreamInfo raw;
  // Eight bytes from offset 4 need a stream of 12, and there are 10. The tolerant stream gives out
  // the 10 - 4 = 6 bytes that exist.
  raw.uncompressed_size = 8;
  raw.start_offset = 4;
  std::string message;
  EXPECT_EQ(CodeOf([&] { TTesselCompressedBLOBStream(underlying, raw, false); }, &message), 10081);
  EXPECT_EQ(message, "Stream size = 10 too small. Should be at least = 12 - Native error: 10081");
  TTesselCompressedBLOBStream tolerated(underlying, raw, false, true);
  char buffer[8];
  EXPECT_EQ(tolerated.Read(buffer, 8), 6);
  EXPECT_EQ(std::string(buffer, 6), "456789");
}

TEST(TesselCompressedBlobStreamTest, RawValueLiesUnchangedInTheUnderlyingStream) {
  // The mode of 5 has no effect without an algorithm: the bytes lie as written behind the prefix,
  // with no header between them.
  TBlobFixture fixture(TAlgorithm::NONE, 5, kBlock, 3);
  fixture.WriteInPieces("raw bytes", 4);
  EXPECT_EQ(Underlying(fixture.Underlying()), "HHHraw bytes");
  EXPECT_EQ(fixture.Blob().CompressionRatio(), 0);
  EXPECT_EQ(fixture.Blob().BlockCount(), 0);
  fixture.Blob().SetPosition(4);
  fixture.Blob().Write("B", 1);  // a raw value may be overwritten in place
  // Position 4 held the 'b' of "bytes". Cutting to five bytes shortens the underlying stream as
  // well, to 3 + 5 = 8.
  fixture.Blob().SetSize(5);
  EXPECT_EQ(Underlying(fixture.Underlying()), "HHHraw B");
  fixture.Reopen();
  EXPECT_EQ(fixture.ReadAll(), "raw B");
}

TEST(TesselCompressedBlobStreamTest, NewValueWithoutBlockSizeTakesTheModesSize) {
  struct TCase {
    std::uint8_t mode;
    std::int32_t size;
  };
  // The cases take the edges of each group: mode 0 gives 100 KB, 1 to 3 give 512 KB, 4 to 6 give 1
  // MB and 7 to 9 give 1.5 MB.
  const TCase cases[] = {{0, 102400},  {1, 524288},  {3, 524288},  {4, 1048576},
                         {6, 1048576}, {7, 1572864}, {9, 1572864}};
  for (const TCase& c : cases) {
    EXPECT_EQ(BlockSizeForMode(c.mode), c.size);
    TTesselMemoryStream underlying;
    TTesselCompressedStreamInfo info;
    info.algorithm = 1;
    info.mode = c.mode;
    TTesselCompressedBLOBStream blob(underlying, info, true);
    // The chosen size is put into the caller's record too, so that it is stored with the value.
    EXPECT_EQ(info.block_size, c.size);
    EXPECT_EQ(blob.BlockSize(), c.size);
  }
}

TEST(TesselCompressedBlobStreamTest, SettingsRecordLayout) {
  TTesselCompressedStreamInfo info;
  // The digits differ from byte to byte, so the checks reveal the byte order: 0x01020304 must
  // begin with 4 and end with 1. The block size starts at byte 0, the block count at 4, the
  // uncompressed size at 12, the start offset at 20, and the algorithm and mode are bytes 28 and
  // 29. Stored records depend on these places.
  info.block_size = 0x01020304;
  info.block_count = 5;
  info.uncompressed_size = 0x0102030405060708;
  info.start_offset = 9;
  info.algorithm = 3;
  info.mode = 7;
  const auto bytes = info.Encode();
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x01);
  EXPECT_EQ(bytes[4], 5);
  EXPECT_EQ(bytes[12], 0x08);
  EXPECT_EQ(bytes[19], 0x01);
  EXPECT_EQ(bytes[20], 9);
  EXPECT_EQ(bytes[28], 3);
  EXPECT_EQ(bytes[29], 7);
  EXPECT_EQ(bytes[30], 0);
  const auto back = TTesselCompressedStreamInfo::Decode(bytes.data());
  EXPECT_EQ(back.block_size, info.block_size);
  EXPECT_EQ(back.uncompressed_size, info.uncompressed_size);
  EXPECT_EQ(back.mode, 7);
}

TEST(TesselCompressedBlobStreamTest, CopiesThroughTheBaseStream) {
  TBlobFixture fixture(TAlgorithm::ZLIB, 1);
  const std::string bytes = Sample(4321);
  fixture.WriteInPieces(bytes, 4321);
  TStringStream copy;
  // The position is at the end after writing, yet the copy must hold the whole value, as plain
  // bytes and without headers.
  fixture.Blob().SaveToStream(copy);
  EXPECT_EQ(copy.Data(), bytes);

  TBlobFixture loaded(TAlgorithm::PPM, 1);
  TStringStream source(bytes);
  // Loading goes the other way: plain bytes come in and are stored in blocks, which the reopened
  // stream has to find again.
  loaded.Blob().LoadFromStream(source);
  loaded.Reopen();
  EXPECT_EQ(loaded.ReadAll(), bytes);
}

TEST(CompressedStreamBlockHeadersTest, FindBlockGivesTheBlockHoldingAPosition) {
  TTesselCompressedStreamBlockHeadersArray blocks;
  // An empty array also answers 0, so a caller has to check the count before using the result as
  // an index.
  EXPECT_EQ(blocks.FindBlock(50), 0);
  for (std::int64_t start : {0, 100, 250}) {
    TTesselCompressedStreamBlockHeader header;
    // The size of 7 does not fit the starts 0, 100 and 250. Position 249 must still give block 1,
    // which shows that the search uses the start positions alone.
    header.uncompressed_size = 7;
    blocks.Append(header, start);
  }
  EXPECT_EQ(blocks.Count(), 3);
  EXPECT_EQ(blocks.Capacity(), 20);
  struct TCase {
    std::int64_t position;
    std::int64_t block;
  };
  // A position on a start belongs to the block that begins there. Positions beyond the last start
  // give the last block, and negative ones give block 0.
  const TCase cases[] = {{50, 0}, {100, 1}, {249, 1}, {250, 2}, {1000, 2}, {-5, 0}, {0, 0}};
  for (const TCase& c : cases) EXPECT_EQ(blocks.FindBlock(c.position), c.block) << c.position;
  EXPECT_EQ(blocks.Header(2).uncompressed_size, 7u);
  EXPECT_EQ(blocks.Position(1), 100);
  blocks.SetCount(0);
  // Setting the count to zero also releases the room for 20 entries that the first appends had
  // made.
  EXPECT_EQ(blocks.Capacity(), 0);
}

}  // namespace
