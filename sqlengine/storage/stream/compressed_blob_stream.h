// One BLOB value as a seekable stream, stored in an underlying stream as a
// chain of independently compressed blocks.
//
// Block header, 20 bytes, little-endian, directly before each block's data:
//
//   OFFSET  SIZE  FIELD
//    0      4     compressed size of the block's data (unsigned)
//    4      4     uncompressed size of the block (unsigned)
//    8      4     CRC-32 of the uncompressed bytes, seed 0 (crc32.h)
//   12      8     offset from this header to the next one: 20 + compressed
//                 size (signed)
//
// Settings (TTesselCompressedStreamInfo), 32 bytes packed when stored,
// little-endian: uncompressed block size (4; 0 = chosen by the mode for a
// new value), number of blocks (8), uncompressed size of the value (8),
// start offset of the chain in the underlying stream (8), algorithm (1),
// mode (1), padding (2). The stream keeps the caller's settings up to date;
// they are all the owner needs to reopen the value.
//
// Invariants between calls:
//   1. blocks_ holds the headers of the chain in order, each with the offset
//      of its header in the underlying stream; block k's first byte is the
//      sum of the uncompressed sizes of the blocks before it (its start).
//      Blocks are found by these starts, never by position / block size, so
//      a value written with one block size reads right when it is reopened
//      with another.
//   2. size_ is the sum of the blocks' uncompressed sizes; only the last
//      block may hold less than the block size.
//   3. The value's chain is the last thing the stream writes into the
//      underlying stream: appends go behind the last block, and a shrink
//      cuts the underlying stream. The underlying stream holds one value.
//
// Writing appends only: a write at the end fills the last block and adds new
// ones; a write inside the data writes nothing and returns 0; a write beyond
// the end first fills the gap with zero bytes. Every read decompresses each
// block it touches anew and checks its size and CRC; a failed check raises
// and changes nothing.
//
// With algorithm 0 ("NONE") the value lies raw in the underlying stream from
// the start offset on and the stream is a window onto it.
//
// Errors (ETesselException): 10079-10103 as listed in error_list.inc.
//
// Ownership: the underlying stream is not owned and must outlive the stream;
// so must the settings record given to the constructor.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_COMPRESSED_BLOB_STREAM_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_COMPRESSED_BLOB_STREAM_H

#include <array>
#include <cstdint>
#include <vector>

#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/compress/compression.h"
#include "sqlengine/storage/stream/stream.h"

inline constexpr std::int64_t kBlobBlockHeaderSize = 20;
inline constexpr std::int64_t kCompressedStreamInfoSize = 32;

struct TTesselCompressedStreamBlockHeader {
  std::uint32_t compressed_size = 0;    // bytes of the block's data
  std::uint32_t uncompressed_size = 0;  // bytes the block stands for
  std::uint32_t crc32 = 0;              // of the uncompressed bytes, seed 0
  std::int64_t next_offset = 0;         // 20 + compressed_size

  std::array<std::uint8_t, kBlobBlockHeaderSize> Encode() const;
  static TTesselCompressedStreamBlockHeader Decode(const std::uint8_t* bytes);
};

// The block directory of a compressed BLOB stream: one header
// (TTesselCompressedStreamBlockHeader, compressed_blob_stream.h) per
// block and the position at which the block starts in the uncompressed data.
// Steps: first 10, largest 10000.
class TTesselCompressedStreamBlockHeadersArray {
 public:
  TTesselCompressedStreamBlockHeadersArray();
  TTesselCompressedStreamBlockHeadersArray(const TTesselCompressedStreamBlockHeadersArray&) = delete;
  TTesselCompressedStreamBlockHeadersArray& operator=(const TTesselCompressedStreamBlockHeadersArray&) = delete;

  void SetSize(std::int64_t new_count);
  void SetCount(std::int64_t new_count) { SetSize(new_count); }
  void Append(const TTesselCompressedStreamBlockHeader& header, std::int64_t start_position);
  // The last block whose start position is not above `position`; 0 when
  // there are no blocks or the position lies before the first one.
  std::int64_t FindBlock(std::int64_t position) const;

  TTesselCompressedStreamBlockHeader& Header(std::int64_t index) { return headers_[index]; }
  const TTesselCompressedStreamBlockHeader& Header(std::int64_t index) const {
    return headers_[index];
  }
  std::int64_t& Position(std::int64_t index) { return positions_[index]; }
  std::int64_t Position(std::int64_t index) const { return positions_[index]; }
  std::int64_t Count() const { return headers_.Count(); }
  std::int64_t Capacity() const { return headers_.Capacity(); }

 private:
  // Both arrays follow the same policy, so they always have one capacity.
  TTesselGrowableArray<TTesselCompressedStreamBlockHeader> headers_;
  TTesselGrowableArray<std::int64_t> positions_;  // start of block i, uncompressed
};

struct TTesselCompressedStreamInfo {
  std::int32_t block_size = 0;         // uncompressed block size; 0: by the mode
  std::int64_t block_count = 0;        // blocks of the chain
  std::int64_t uncompressed_size = 0;  // bytes of the value
  std::int64_t start_offset = 0;       // of the chain in the underlying stream
  std::uint8_t algorithm = 0;          // TTesselCompressionAlgorithm
  std::uint8_t mode = 0;               // compression level 0..9

  std::array<std::uint8_t, kCompressedStreamInfoSize> Encode() const;
  static TTesselCompressedStreamInfo Decode(const std::uint8_t* bytes);
};

// Uncompressed block size for a new value: mode 0 100 KiB, 1-3 512 KiB,
// 4-6 1 MiB, 7 and above 1.5 MiB.
std::int32_t BlockSizeForMode(std::uint8_t mode);

class TTesselCompressedBLOBStream : public TTesselStream {
 public:
  // Opens the value that `info` describes in `stream`, or starts a new,
  // empty one when `is_new`. With `tolerate_short_chain`, a chain cut short
  // by the end of the underlying stream is accepted (the settings' block
  // count becomes the number of blocks found).
  TTesselCompressedBLOBStream(TStream& stream, TTesselCompressedStreamInfo& info, bool is_new,
                              bool tolerate_short_chain = false);

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // Positions at or below 0 become 0; positions beyond the end are kept.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  std::int64_t Size() override { return size_; }

  std::int64_t BlockCount() const { return static_cast<std::int64_t>(blocks_.size()); }
  const TTesselCompressedStreamBlockHeader& BlockHeader(std::int64_t index) const;
  std::int64_t BlockOffset(std::int64_t index) const;
  // Sum of the blocks' compressed sizes, headers not counted.
  std::int64_t CompressedSize() const { return compressed_size_; }
  // (1 - compressed / size) * 100; 0 for algorithm 0 or an empty value.
  double CompressionRatio() const { return compression_ratio_; }
  TTesselCompressionAlgorithm Algorithm() const { return algorithm_; }
  std::uint8_t Mode() const { return mode_; }

 private:
  struct TBlock {
    TTesselCompressedStreamBlockHeader header;
    std::int64_t offset;  // of the header in the underlying stream
    std::int64_t start;   // first uncompressed byte of the block in the value
  };

  bool IsRaw() const { return algorithm_ == TTesselCompressionAlgorithm::NONE; }
  void OpenRaw(bool is_new);
  void LoadBlockHeaders();
  // Index of the block that holds byte `position` (< size_).
  std::size_t FindBlock(std::int64_t position) const;
  std::vector<std::uint8_t> ReadBlock(std::size_t index) const;
  TTesselCompressedStreamBlockHeader CompressBlock(const std::uint8_t* data, std::int64_t length,
                                                   std::vector<std::uint8_t>& compressed) const;
  void WriteBlock(std::size_t index, const std::uint8_t* data, std::int64_t length);
  std::int64_t AppendOffset() const;
  void PadToPosition();
  void ExtendStream(std::int64_t new_size);
  void TruncateStream(std::int64_t new_size);
  void UpdateSettings();

  std::int64_t RawRead(void* buffer, std::int64_t count);
  std::int64_t RawWrite(const void* buffer, std::int64_t count);

  TStream& stream_;                     // underlying, not owned
  TTesselCompressedStreamInfo& info_;   // caller's settings, kept up to date
  const bool tolerate_short_chain_;
  const TTesselCompressionAlgorithm algorithm_;
  const std::uint8_t mode_;
  const std::int64_t base_offset_;      // start of the chain or raw value
  std::int32_t block_size_ = 0;         // uncompressed block size
  std::vector<TBlock> blocks_;          // the chain, in order
  std::int64_t size_ = 0;               // uncompressed size of the value
  std::int64_t compressed_size_ = 0;    // sum of the blocks' compressed sizes
  std::int64_t position_ = 0;           // logical position, may exceed size_
  double compression_ratio_ = 0;
};

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_COMPRESSED_BLOB_STREAM_H
