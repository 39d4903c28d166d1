// Memo file: reading and writing block chains (layout in dbt_file.h).
#include "dbf/memo/dbt_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "dbf/base/dbf_error.h"

namespace {

constexpr int kHeaderReadSize = 512;
constexpr int kBlockSizeOffset = 20;
constexpr int kVersionOffset = 16;
constexpr int kBlockSizeUnit = 128;
constexpr uint8_t kMemoMark[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr int kMarkedHeaderSize = 8;     // mark and length of a dBase IV memo
constexpr int kTerminatorSize = 2;       // 0x1A 0x1A of a dBase III+ memo
constexpr uint8_t kMemoEnd = 0x1A;
constexpr int64_t kTextReadChunk = 64 * 1024;

bool CreatesFile(TFileAccessMode mode) {
  return mode == TFileAccessMode::amCreateExclusive || mode == TFileAccessMode::amCreateShared;
}

int RepairedBlockSize(int size) {
  return size <= 0 || size % kBlockSizeUnit != 0 ? TDbtFile::kDefaultBlockSize : size;
}

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

TDbtFile::TDbtFile(std::string file_name, TDbfFormatVersion version)
    : TPagedFile(std::move(file_name)), version_(version) {}

void TDbtFile::Open() {
  SetVirtualLocks(false);
  const bool creating = CreatesFile(Mode());
  OpenFile();
  const bool dbase3 = version_ == TDbfFormatVersion::fvDBase3;
  if (creating) {
    const int block_size = dbase3 ? kDefaultBlockSize : RepairedBlockSize(new_block_size_);
    SetHeaderSize(block_size);
    SetPageSize(block_size);
    WriteU32Le(Header(), 1);
    if (!dbase3) WriteU16Le(Header() + kBlockSizeOffset, static_cast<uint16_t>(block_size));
    WriteHeader();
    FlushHeader();
    return;
  }
  SetHeaderSize(kHeaderReadSize);
  if (dbase3) Header()[kVersionOffset] = 3;
  int block_size = kDefaultBlockSize;
  if (!dbase3) {
    const int stored = ReadU16Le(Header() + kBlockSizeOffset);
    block_size = RepairedBlockSize(stored);
    if (block_size != stored) {
      WriteU16Le(Header() + kBlockSizeOffset, static_cast<uint16_t>(block_size));
      WriteHeader();
    }
  }
  SetPageSize(block_size);
  SetHeaderSize(block_size);
}

void TDbtFile::CheckBlock(int64_t block) {
  const int64_t offset = PageOffset(block);
  if (block > 0 && offset < CachedFileLength()) return;
  if (block > 0 && offset < RefreshFileLength()) return;
  DbfError(kMsgInvalidMemoBlock, {std::to_string(block), FileName()});
}

void TDbtFile::ReadMemo(int64_t block, std::string& out) {
  out.clear();
  if (block == 0 || BlockSize() == 0) return;
  CheckBlock(block);
  const int64_t offset = PageOffset(block);
  uint8_t head[kMarkedHeaderSize] = {};
  const int64_t got = ReadAt(offset, head, kMarkedHeaderSize);
  if (got == kMarkedHeaderSize && std::memcmp(head, kMemoMark, sizeof(kMemoMark)) == 0) {
    const uint32_t length = ReadU32Le(head + 4);
    if (length < kMarkedHeaderSize) DbfError(kMsgInvalidMemoBlock, {std::to_string(block), FileName()});
    if (offset + length > CachedFileLength() && offset + length > RefreshFileLength()) {
      DbfError(kMsgMemoPastEnd, {std::to_string(block), FileName()});
    }
    out.resize(length - kMarkedHeaderSize);
    const int64_t read = ReadAt(offset + kMarkedHeaderSize, out.data(), static_cast<int64_t>(out.size()));
    if (read != static_cast<int64_t>(out.size())) {
      DbfError(kMsgMemoPastEnd, {std::to_string(block), FileName()});
    }
    return;
  }
  ReadTextMemo(offset, out);
}

// Collects bytes up to the first 0x1A 0x1A pair, which may straddle blocks
// (and chunks); the end of the file also ends the memo.
void TDbtFile::ReadTextMemo(int64_t offset, std::string& out) {
  std::vector<char> chunk(static_cast<size_t>(kTextReadChunk));
  for (;;) {
    const int64_t got = ReadAt(offset, chunk.data(), kTextReadChunk);
    if (got <= 0) return;
    for (int64_t i = 0; i < got; ++i) {
      if (static_cast<uint8_t>(chunk[static_cast<size_t>(i)]) != kMemoEnd) continue;
      if (i == 0 && !out.empty() && static_cast<uint8_t>(out.back()) == kMemoEnd) {
        out.pop_back();
        return;
      }
      if (i + 1 < got && static_cast<uint8_t>(chunk[static_cast<size_t>(i + 1)]) == kMemoEnd) {
        out.append(chunk.data(), static_cast<size_t>(i));
        return;
      }
    }
    out.append(chunk.data(), static_cast<size_t>(got));
    offset += got;
  }
}

void TDbtFile::WriteMemo(int64_t& first_block, int64_t old_size, std::string_view data) {
  if (data.empty()) {
    first_block = 0;
    return;
  }
  const bool dbase3 = version_ == TDbfFormatVersion::fvDBase3;
  const int64_t head = dbase3 ? 0 : kMarkedHeaderSize;
  const int64_t tail = dbase3 ? kTerminatorSize : 0;
  const int64_t block_size = BlockSize();
  const int64_t total = head + static_cast<int64_t>(data.size()) + tail;
  if (total > std::numeric_limits<uint32_t>::max()) {
    DbfError(kMsgInvalidMemoBlock, {std::to_string(first_block), FileName()});
  }
  const int64_t needed = CeilDiv(total, block_size);
  const int64_t held = first_block > 0 ? CeilDiv(std::max<int64_t>(old_size, 0), block_size) : 0;
  const bool allocate = needed > held;
  if (allocate) first_block = AllocateBlocks(needed);
  // The allocating writer holds the header lock until the header says how
  // far its blocks reach.
  try {
    const std::vector<uint8_t> blocks = MemoBlocks(data, needed);
    WriteAt(PageOffset(first_block), blocks.data(), static_cast<int64_t>(blocks.size()));
    if (allocate) {
      WriteU32Le(Header(), static_cast<uint32_t>(first_block + needed));
      WriteHeader();
    }
  } catch (...) {
    if (allocate) UnlockPage(0);
    throw;
  }
  if (allocate) UnlockPage(0);
}

// Locks the header (waiting) and returns the first of `count` new blocks:
// the next free block, never below the blocks the file already holds. The
// lock stays held for the caller.
int64_t TDbtFile::AllocateBlocks(int64_t count) {
  LockPage(0, true);
  ReadHeader();
  const int64_t next_free = std::max<int64_t>(ReadU32Le(Header()), 1);
  const int64_t file_blocks = CeilDiv(RefreshFileLength(), BlockSize());
  const int64_t first = std::max(next_free, file_blocks);
  if (first + count > std::numeric_limits<uint32_t>::max()) {
    UnlockPage(0);
    DbfError(kMsgInvalidMemoBlock, {std::to_string(first), FileName()});
  }
  return first;
}

// `count` whole blocks holding data in the table's layout: the mark and
// length first (not dBase III+) or 0x1A 0x1A after it (dBase III+), the
// rest spaces.
std::vector<uint8_t> TDbtFile::MemoBlocks(std::string_view data, int64_t count) const {
  const bool dbase3 = version_ == TDbfFormatVersion::fvDBase3;
  const size_t head = dbase3 ? 0 : kMarkedHeaderSize;
  std::vector<uint8_t> blocks(static_cast<size_t>(count * BlockSize()), ' ');
  if (!dbase3) {
    std::memcpy(blocks.data(), kMemoMark, sizeof(kMemoMark));
    WriteU32Le(blocks.data() + 4, static_cast<uint32_t>(head + data.size()));
  }
  std::memcpy(blocks.data() + head, data.data(), data.size());
  if (dbase3) {
    blocks[head + data.size()] = kMemoEnd;
    blocks[head + data.size() + 1] = kMemoEnd;
  }
  return blocks;
}
