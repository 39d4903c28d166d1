// The compressed BLOB stream; the block and settings layouts and the
// invariants are in the header.
#include "sqlengine/storage/stream/compressed_blob_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/base/crc32.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/base/stream_io.h"

namespace {

// Stores one BLOB value as a chain of compressed blocks in an underlying stream, or straight
// through without blocks when the algorithm is NONE. The constructor gathers the block headers
// into blocks_, and later calls work from that directory: Read looks up a block and lets ReadBlock
// inflate and verify it, while Write tops up or appends blocks through CompressBlock and
// WriteBlock. SetSize grows the value by writing zeros and shrinks it by dropping blocks and
// recompressing a partly kept one. UpdateSettings carries the resulting sizes into the caller's
// settings record, which is needed to reopen the value.
constexpr std::int32_t kModeZeroBlockSize = 102400;
constexpr std::int32_t kLightModesBlockSize = 524288;
constexpr std::int32_t kMiddleModesBlockSize = 1048576;
constexpr std::int32_t kHeavyModesBlockSize = 1572864;
constexpr double kPercent = 100.0;

template <typename T>
void PutLittleEndian(std::uint8_t* at, T value) {
  using TUnsigned = std::make_unsigned_t<T>;
  // The shifts work on the unsigned twin of T, so a negative next_offset or start_offset is stored
  // as its two's complement bits; -1 becomes eight 0xFF bytes.
  auto bits = static_cast<TUnsigned>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    at[i] = static_cast<std::uint8_t>(bits & 0xFF);
    bits = static_cast<TUnsigned>(bits >> 8);
  }
}

template <typename T>
T GetLittleEndian(const std::uint8_t* at) {
  using TUnsigned = std::make_unsigned_t<T>;
  TUnsigned bits = 0;
  // Runs from the highest byte down, so the result does not depend on the machine's byte order: 04
  // 03 02 01 builds up as 0x01, 0x0102, 0x010203, 0x01020304.
  for (std::size_t i = sizeof(T); i > 0; --i) bits = static_cast<TUnsigned>(bits << 8 | at[i - 1]);
  return static_cast<T>(bits);
}

// a + b without overflow: results beyond the 64-bit range stick to its ends.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) {
    // Two numbers can only overflow when they have the same sign, so the sign of b alone tells
    // which end was passed.
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return sum;
}

}  // namespace

// Places each field at its fixed offset instead of copying the struct, whose in-memory layout may
// hold padding before the 64-bit next_offset. The offsets here and in Decode must change together,
// or stored values become unreadable.
std::array<std::uint8_t, kBlobBlockHeaderSize> TTesselCompressedStreamBlockHeader::Encode() const {
  std::array<std::uint8_t, kBlobBlockHeaderSize> bytes{};
  PutLittleEndian(bytes.data() + 0, compressed_size);
  PutLittleEndian(bytes.data() + 4, uncompressed_size);
  PutLittleEndian(bytes.data() + 8, crc32);
  PutLittleEndian(bytes.data() + 12, next_offset);
  return bytes;
}

TTesselCompressedStreamBlockHeader TTesselCompressedStreamBlockHeader::Decode(
    const std::uint8_t* bytes) {
  TTesselCompressedStreamBlockHeader header;
  header.compressed_size = GetLittleEndian<std::uint32_t>(bytes + 0);
  header.uncompressed_size = GetLittleEndian<std::uint32_t>(bytes + 4);
  header.crc32 = GetLittleEndian<std::uint32_t>(bytes + 8);
  header.next_offset = GetLittleEndian<std::int64_t>(bytes + 12);
  return header;
}

// Bytes 30 and 31 are the padding; they stay zero from the array's initialization, so equal
// settings encode to equal bytes.
std::array<std::uint8_t, kCompressedStreamInfoSize> TTesselCompressedStreamInfo::Encode() const {
  std::array<std::uint8_t, kCompressedStreamInfoSize> bytes{};
  PutLittleEndian(bytes.data() + 0, block_size);
  PutLittleEndian(bytes.data() + 4, block_count);
  PutLittleEndian(bytes.data() + 12, uncompressed_size);
  PutLittleEndian(bytes.data() + 20, start_offset);
  bytes[28] = algorithm;
  bytes[29] = mode;
  return bytes;
}

// Takes the fields as they are, without checking ranges. The constructor later replaces a block
// size of 0 or less, and OpenRaw refuses a negative size.
TTesselCompressedStreamInfo TTesselCompressedStreamInfo::Decode(const std::uint8_t* bytes) {
  TTesselCompressedStreamInfo info;
  info.block_size = GetLittleEndian<std::int32_t>(bytes + 0);
  info.block_count = GetLittleEndian<std::int64_t>(bytes + 4);
  info.uncompressed_size = GetLittleEndian<std::int64_t>(bytes + 12);
  info.start_offset = GetLittleEndian<std::int64_t>(bytes + 20);
  info.algorithm = bytes[28];
  info.mode = bytes[29];
  return info;
}

// The tests run upwards, so each needs only its upper bound: mode 5 fails the first two and gets
// 1048576. Modes above 9 also end at the last size.
std::int32_t BlockSizeForMode(std::uint8_t mode) {
  if (mode == 0) return kModeZeroBlockSize;
  if (mode <= 3) return kLightModesBlockSize;
  if (mode <= 6) return kMiddleModesBlockSize;
  return kHeavyModesBlockSize;
}

// The order matters: the underlying stream is placed at the start offset before LoadBlockHeaders,
// which insists on that position, and the settings are refreshed last, once size_ and blocks_ are
// known. For an existing compressed value the recorded uncompressed size is not relied on; it is
// replaced by the sum found in the headers.
TTesselCompressedBLOBStream::TTesselCompressedBLOBStream(TStream& stream,
                                                         TTesselCompressedStreamInfo& info,
                                                         bool is_new, bool tolerate_short_chain)
    : stream_(stream),
      info_(info),
      tolerate_short_chain_(tolerate_short_chain),
      algorithm_(static_cast<TTesselCompressionAlgorithm>(info.algorithm)),
      mode_(info.mode),
      base_offset_(info.start_offset) {
  ThreadSync().SetOwner(this, "TTesselCompressedBLOBStream");
  SetStreamPosition(stream_, kStreamPosition10103, base_offset_);
  // A block size of 0 would leave appends nowhere to cut; the mode's size
  // serves for new and existing values alike.
  block_size_ = info_.block_size > 0 ? info_.block_size : BlockSizeForMode(mode_);
  info_.block_size = block_size_;
  SetBlockSize(block_size_);
  if (IsRaw()) {
    OpenRaw(is_new);
  } else {
    // With a count of 0 the header walk reads nothing, so a new value starts empty whatever count
    // the caller's record held.
    if (is_new) info_.block_count = 0;
    LoadBlockHeaders();
  }
  if (is_new) info_.uncompressed_size = size_;
  UpdateSettings();
}

// A raw value has no headers to add up, so its length can come only from the settings. With
// tolerate_short_chain_ the recorded length is kept even if the stream is shorter; RawRead then
// reports only as far as the underlying position moved.
void TTesselCompressedBLOBStream::OpenRaw(bool is_new) {
  SetStreamPosition(stream_, kStreamPosition10079, base_offset_);
  if (is_new) {
    size_ = 0;
    return;
  }
  size_ = info_.uncompressed_size;
  // Saturates so that a huge recorded size cannot wrap to a small or negative sum and pass the
  // length check below.
  const std::int64_t needed = SaturatingAdd(base_offset_, size_);
  if (size_ < 0 || (!tolerate_short_chain_ && stream_.Size() < needed)) {
    throw ETesselException(kStreamSizeTooSmall10081, {stream_.Size(), needed});
  }
}

// Rebuilds blocks_ and size_ by hopping from header to header; the compressed data is neither read
// nor checked until ReadBlock needs it. Each block's start is the running size_ before its own
// bytes are added: sizes 524288 and 1000 give starts 0 and 524288 and a total of 525288.
void TTesselCompressedBLOBStream::LoadBlockHeaders() {
  if (stream_.Position() != base_offset_) {
    throw ETesselException(kStreamPosition10080, {base_offset_, stream_.Position(), stream_.Size()});
  }
  blocks_.clear();
  size_ = 0;
  bool cut_short = false;
  for (std::int64_t index = 0; index < info_.block_count; ++index) {
    const std::int64_t offset = stream_.Position();
    // Fewer than 20 bytes left means the next header cannot be complete. The walk stops here
    // rather than reading part of one, and the blocks found so far stay in blocks_ for the
    // tolerant case.
    if (stream_.Size() - offset < kBlobBlockHeaderSize) {
      cut_short = true;
      break;
    }
    std::array<std::uint8_t, kBlobBlockHeaderSize> bytes{};
    LoadDataFromStream(bytes.data(), kBlobBlockHeaderSize, stream_, kStreamRead10086);
    const auto header = TTesselCompressedStreamBlockHeader::Decode(bytes.data());
    blocks_.push_back({header, offset, size_});
    size_ += header.uncompressed_size;
    // A header must lead past itself; anything else would walk the same
    // bytes again and again.
    const std::int64_t next = header.next_offset >= kBlobBlockHeaderSize
                                  ? SaturatingAdd(offset, header.next_offset)
                                  : -1;
    SetStreamPosition(stream_, kStreamPosition10083, next);
  }
  if (!cut_short) return;
  if (!tolerate_short_chain_) {
    throw ETesselException(kStreamSizeTooSmall10082,
                           {stream_.Size(), SaturatingAdd(stream_.Position(), kBlobBlockHeaderSize)});
  }
  info_.block_count = static_cast<std::int64_t>(blocks_.size());
}

// A negative index turns into a huge unsigned one, so at() raises std::out_of_range for it just as
// for an index past the end. For a raw value every index raises, because blocks_ stays empty.
const TTesselCompressedStreamBlockHeader& TTesselCompressedBLOBStream::BlockHeader(
    std::int64_t index) const {
  return blocks_.at(static_cast<std::size_t>(index)).header;
}

std::int64_t TTesselCompressedBLOBStream::BlockOffset(std::int64_t index) const {
  return blocks_.at(static_cast<std::size_t>(index)).offset;
}

// Finds the first block that starts after the position and steps back one. With starts 0 and
// 524288, position 524287 gives block 0 and 524288 gives block 1. At least one block must exist
// and the position must not be negative, otherwise the step back from the beginning wraps around;
// Read and SetSize make sure of this before the call.
std::size_t TTesselCompressedBLOBStream::FindBlock(std::int64_t position) const {
  const auto after = std::upper_bound(
      blocks_.begin(), blocks_.end(), position,
      [](std::int64_t value, const TBlock& block) { return value < block.start; });
  return static_cast<std::size_t>(after - blocks_.begin()) - 1;
}

// Returns the whole block, verified in this order: enough stored bytes, successful decompression,
// the recorded size, then the CRC. Although const, it moves the underlying stream's position, so
// code that writes afterwards must set the position itself, as WriteBlock does.
std::vector<std::uint8_t> TTesselCompressedBLOBStream::ReadBlock(std::size_t index) const {
  const TBlock& block = blocks_[index];
  const std::int64_t data_at = block.offset + kBlobBlockHeaderSize;
  const std::int64_t compressed = block.header.compressed_size;
  const std::int64_t available = std::max<std::int64_t>(0, stream_.Size() - data_at);
  if (available < compressed) {
    // Refused before anything is allocated for it.
    throw ETesselException(kStreamRead10086, {data_at, stream_.Size(), compressed, available});
  }
  TTesselMemoryPtr input;
  if (compressed > 0) {
    input = TesselGetMem(compressed);
    stream_.SetPosition(data_at);
    const std::int64_t read = stream_.Read(input.get(), compressed);
    if (read != compressed) {
      throw ETesselException(kStreamRead10086, {data_at, stream_.Size(), compressed, read});
    }
  }
  std::vector<std::uint8_t> output;
  const std::uint32_t expected = block.header.uncompressed_size;
  // Only the recorded size is accepted, so the block is not inflated past it.
  if (!DecompressBuffer(algorithm_, input.get(), static_cast<std::size_t>(compressed), expected,
                        output, expected)) {
    throw ETesselException(kDecompressBufferFailed10087,
                           {static_cast<int>(algorithm_), compressed, static_cast<std::int64_t>(output.size())});
  }
  if (output.size() != expected) {
    throw ETesselException(kDecompressSizeMismatch10088, {static_cast<std::int64_t>(output.size()), expected});
  }
  // The CRC covers the uncompressed bytes, so it can be checked only after decompression and also
  // catches data that inflates to the right length with wrong content.
  const std::uint32_t crc = UpdateCrc32(0, output.data(), static_cast<std::int64_t>(output.size()));
  if (crc != block.header.crc32) {
    throw ETesselException(kDecompressChecksum10089, {crc, block.header.crc32});
  }
  return output;
}

// Works in memory only and touches neither the stream nor blocks_. TruncateStream relies on this
// to have the new block ready before it cuts anything.
TTesselCompressedStreamBlockHeader TTesselCompressedBLOBStream::CompressBlock(
    const std::uint8_t* data, std::int64_t length, std::vector<std::uint8_t>& compressed) const {
  TTesselCompressedStreamBlockHeader header;
  header.uncompressed_size = static_cast<std::uint32_t>(length);
  header.crc32 = UpdateCrc32(0, data, length);
  // A column declared without a mode has mode 0, which bzip2 and PPM have
  // no level for: they compress such values at their lightest level, as a
  // saved table does, instead of refusing every write.
  const bool lightest = mode_ == 0 && (algorithm_ == TTesselCompressionAlgorithm::BZIP ||
                                       algorithm_ == TTesselCompressionAlgorithm::PPM);
  const bool ok = CompressBuffer(algorithm_, lightest ? 1 : mode_, data,
                                 static_cast<std::size_t>(length), compressed);
  // The header has only 32 bits for the compressed size, so a larger result is refused instead of
  // being stored truncated.
  if (!ok || compressed.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw ETesselException(kCompressBufferFailed10085,
                           {static_cast<int>(algorithm_), mode_, length, static_cast<std::int64_t>(compressed.size())});
  }
  header.compressed_size = static_cast<std::uint32_t>(compressed.size());
  header.next_offset = static_cast<std::int64_t>(compressed.size()) + kBlobBlockHeaderSize;
  return header;
}

// Writes header and data at the offset already noted in blocks_[index], so the entry must exist
// first. A rewritten block may change its compressed length, which is harmless only for the last
// block, as nothing of the chain follows it.
void TTesselCompressedBLOBStream::WriteBlock(std::size_t index, const std::uint8_t* data,
                                             std::int64_t length) {
  std::vector<std::uint8_t> compressed;
  const TTesselCompressedStreamBlockHeader header = CompressBlock(data, length, compressed);
  SetStreamPosition(stream_, kStreamPosition10099, blocks_[index].offset);
  const auto bytes = header.Encode();
  SaveDataToStream(bytes.data(), kBlobBlockHeaderSize, stream_, kStreamWrite10100);
  SaveDataToStream(compressed.data(), static_cast<std::int64_t>(compressed.size()), stream_,
                   kStreamWrite10101);
  blocks_[index].header = header;
}

// The next header goes directly behind the last block's data: a header at 100 with 500 compressed
// bytes has next_offset 520, so the next one goes to 620.
std::int64_t TTesselCompressedBLOBStream::AppendOffset() const {
  if (blocks_.empty()) return base_offset_;
  return blocks_.back().offset + blocks_.back().header.next_offset;
}

// Joins pieces of successive blocks. With starts 0 and 524288 and a size of 600000, reading 1000
// bytes at 524000 takes 288 bytes from block 0 and 712 from block 1. If a later block fails, the
// buffer may already hold bytes of earlier ones, but position_ has not moved.
std::int64_t TTesselCompressedBLOBStream::Read(void* buffer, std::int64_t count) {
  if (IsRaw()) return RawRead(buffer, count);
  if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t position = position_;  // committed only when every block checked out
  std::int64_t read = 0;
  std::size_t index = FindBlock(position);
  while (position < size_ && read < count) {
    const std::vector<std::uint8_t> data = ReadBlock(index);
    // Nonzero only for the first block touched; each later block is entered at its first byte.
    const std::int64_t in_block = position - blocks_[index].start;
    const std::int64_t length = std::min({static_cast<std::int64_t>(data.size()) - in_block,
                                          count - read, size_ - position});
    // A block recorded with no bytes would never advance the loop, so it raises instead.
    if (length <= 0) {
      throw ETesselException(kStreamReadSize10090, {length});
    }
    std::memcpy(out + read, data.data() + in_block, static_cast<std::size_t>(length));
    read += length;
    position += length;
    ++index;
  }
  position_ = position;
  return read;
}

// Appends in two phases: fill the last block, then add new ones. With block size 524288, a single
// block of 500000 bytes and a write of 100000, the first 24288 bytes fill that block and the other
// 75712 form a new one starting at 524288.
std::int64_t TTesselCompressedBLOBStream::Write(const void* buffer, std::int64_t count) {
  if (IsRaw()) return RawWrite(buffer, count);
  if (count <= 0 || position_ < size_) {
    UpdateSettings();
    return 0;
  }
  // Filling the gap may add blocks or enlarge the last one, so it has to come before the last
  // block is examined.
  if (position_ > size_) PadToPosition();
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::int64_t written = 0;
  if (!blocks_.empty() &&
      blocks_.back().header.uncompressed_size < static_cast<std::uint32_t>(block_size_)) {
    // The last block has room: it is rewritten in place with the new bytes
    // behind its old ones.
    const std::size_t last = blocks_.size() - 1;
    std::vector<std::uint8_t> data = ReadBlock(last);
    const std::int64_t room = block_size_ - static_cast<std::int64_t>(data.size());
    written = std::min(count, room);
    data.insert(data.end(), in, in + written);
    WriteBlock(last, data.data(), static_cast<std::int64_t>(data.size()));
  }
  while (written < count) {
    const std::int64_t length = std::min<std::int64_t>(count - written, block_size_);
    const std::int64_t offset = AppendOffset();
    SetStreamPosition(stream_, kStreamPosition10102, offset);
    // The entry goes in with an empty header because WriteBlock takes its offset from there and
    // puts the real header in its place. size_ stays unchanged until the loop is over, hence the
    // start of size_ + written.
    blocks_.push_back({TTesselCompressedStreamBlockHeader{}, offset, size_ + written});
    {
      // A refused block goes; the bytes written before it stay written.
      TScopeGuard keep_written_part([&] {
        blocks_.pop_back();
        size_ += written;
        position_ += written;
        UpdateSettings();
      });
      WriteBlock(blocks_.size() - 1, in + written, length);
      keep_written_part.Dismiss();
    }
    written += length;
  }
  size_ += written;
  position_ += written;
  UpdateSettings();
  return written;
}

void TTesselCompressedBLOBStream::PadToPosition() {
  const std::int64_t target = position_;
  ExtendStream(target);
  position_ = target;
}

// Grows the value through Write itself, one zero buffer at a time. position_ is first set to the
// end, since Write would pad again from any position beyond it and write nothing from one before
// it. The earlier position is put back afterwards.
void TTesselCompressedBLOBStream::ExtendStream(std::int64_t new_size) {
  const std::int64_t kept_position = position_;
  const TTesselMemoryPtr zeros = TesselAllocMem(block_size_);
  position_ = size_;
  while (size_ < new_size) {
    const std::int64_t length = std::min<std::int64_t>(block_size_, new_size - size_);
    Write(zeros.get(), length);
  }
  position_ = kept_position;
}

// Expects 0 <= new_size < size_, so there is a block to find. With starts 0 and 524288, a new size
// of 600000 keeps 75712 bytes of block 1, while 524288 keeps none of it and only drops the entry.
// SetSize updates size_ and the settings afterwards; the lower block count is what keeps a
// reopened value from walking into dropped blocks.
void TTesselCompressedBLOBStream::TruncateStream(std::int64_t new_size) {
  const std::size_t index = FindBlock(new_size);
  const std::int64_t kept = new_size - blocks_[index].start;
  if (kept == 0) {
    blocks_.resize(index);  // dropped blocks stay in the underlying stream, unreferenced
    return;
  }
  // The last kept block is recompressed before anything is cut, so a failure
  // here leaves the value as it was.
  const std::vector<std::uint8_t> data = ReadBlock(index);
  std::vector<std::uint8_t> compressed;
  const TTesselCompressedStreamBlockHeader header = CompressBlock(data.data(), kept, compressed);
  blocks_.resize(index + 1);
  const std::int64_t offset = blocks_[index].offset;
  // Cuts at the block's own header, so the old header and data go together and the shorter block
  // is written afresh at the same offset.
  stream_.SetSize(offset);
  if (stream_.Size() != offset) {
    throw ETesselException(kInvalidStreamSize10093, {stream_.Size(), offset});
  }
  SetStreamPosition(stream_, kStreamPosition10094, stream_.Size());
  blocks_[index].offset = stream_.Position();
  const auto bytes = header.Encode();
  if (stream_.Write(bytes.data(), kBlobBlockHeaderSize) != kBlobBlockHeaderSize) {
    throw ETesselException(kStreamWriteError10095);
  }
  const auto length = static_cast<std::int64_t>(compressed.size());
  if (stream_.Write(compressed.data(), length) != length) {
    throw ETesselException(kStreamWriteError10096);
  }
  blocks_[index].header = header;
}

void TTesselCompressedBLOBStream::SetSize(std::int64_t size) {
  const std::int64_t new_size = std::max<std::int64_t>(size, 0);
  if (IsRaw()) {
    stream_.SetSize(base_offset_ + new_size);
  } else if (new_size > size_) {
    ExtendStream(new_size);
  } else if (new_size < size_) {
    TruncateStream(new_size);
  }
  size_ = new_size;
  position_ = std::min(position_, size_);
  UpdateSettings();
}

// A compressed value only notes the target; the underlying stream is untouched and a gap is filled
// by the next Write. From position 10, an offset of -20 gives 0, and a very large offset stops at
// the 64-bit maximum instead of turning negative.
std::int64_t TTesselCompressedBLOBStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t from = 0;
  if (origin == TSeekOrigin::soCurrent) from = position_;
  if (origin == TSeekOrigin::soEnd) from = size_;
  const std::int64_t target = std::max<std::int64_t>(SaturatingAdd(from, offset), 0);
  if (IsRaw()) {
    stream_.SetPosition(SaturatingAdd(base_offset_, target));
    // Takes over the position the underlying stream actually reached, which need not be the one
    // asked for.
    position_ = stream_.Position() - base_offset_;
  } else {
    position_ = target;
  }
  return position_;
}

// Limits the count to size_, so bytes behind the value are not read. The result is how far the
// underlying position moved, which also covers a short read.
std::int64_t TTesselCompressedBLOBStream::RawRead(void* buffer, std::int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  stream_.SetPosition(base_offset_ + position_);
  stream_.Read(buffer, std::min(count, size_ - position_));
  const std::int64_t before = position_;
  position_ = stream_.Position() - base_offset_;
  return position_ - before;
}

// Unlike the compressed form, a raw value can be overwritten anywhere. The maximum keeps size_
// when the write ends inside the value and raises it when the write goes past the end.
std::int64_t TTesselCompressedBLOBStream::RawWrite(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  stream_.SetPosition(base_offset_ + position_);
  const std::int64_t written = stream_.Write(buffer, count);
  position_ = stream_.Position() - base_offset_;
  size_ = std::max(size_, position_);
  UpdateSettings();
  return written;
}

// Must run after every change to blocks_ or size_, since the caller's record and the cached totals
// are refreshed only here. 1000 bytes stored in 250 give a ratio of 75; data that grows from 100
// to 110 bytes gives -10. Raw values keep the caller's block count, and the zero size test avoids
// a division by zero.
void TTesselCompressedBLOBStream::UpdateSettings() {
  if (!IsRaw()) info_.block_count = static_cast<std::int64_t>(blocks_.size());
  info_.uncompressed_size = size_;
  compressed_size_ = 0;
  for (const TBlock& block : blocks_) compressed_size_ += block.header.compressed_size;
  compression_ratio_ =
      IsRaw() || size_ == 0
          ? 0.0
          : (1.0 - static_cast<double>(compressed_size_) / static_cast<double>(size_)) * kPercent;
}

// ---- Compressed stream block headers ---------------------------------------

namespace {
constexpr std::int64_t kBlockHeadersFirstStep = 10;
constexpr std::int64_t kBlockHeadersLargestStep = 10000;
}  // namespace

TTesselCompressedStreamBlockHeadersArray::TTesselCompressedStreamBlockHeadersArray()
    : headers_(0, kBlockHeadersFirstStep, kBlockHeadersLargestStep),
      positions_(0, kBlockHeadersFirstStep, kBlockHeadersLargestStep) {}

// Both arrays are resized together because Count() asks only headers_; a difference would let an
// index valid for one run past the other.
void TTesselCompressedStreamBlockHeadersArray::SetSize(std::int64_t new_count) {
  headers_.SetSize(new_count);
  positions_.SetSize(new_count);
}

// Start positions must be appended in ascending order, as FindBlock searches them by bisection.
void TTesselCompressedStreamBlockHeadersArray::Append(const TTesselCompressedStreamBlockHeader& header,
                                                      std::int64_t start_position) {
  headers_.Append(header);
  positions_.Append(start_position);
}

// With starts 0, 100 and 250, position 120 gives 1 and 900 gives 2: there is no upper limit, so
// the caller must check the position against the value's size. A result of 0 can also mean that
// there are no blocks.
std::int64_t TTesselCompressedStreamBlockHeadersArray::FindBlock(std::int64_t position) const {
  const std::int64_t count = Count();
  if (count == 0) return 0;
  const std::int64_t* begin = positions_.Items();
  const std::int64_t* after = std::upper_bound(begin, begin + count, position);
  return after == begin ? 0 : (after - begin) - 1;
}
