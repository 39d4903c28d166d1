// The BLOB blocks of the engine's tables and the references to them inside
// record buffers.
//
// A BLOB column (Blob, Memo, WideMemo) keeps its value outside the record:
// one block of the engine memory manager per value. The record holds a
// reference of 8 bytes at the column's DataOffset:
//
//   OFFSET  SIZE  CONTENT
//   0       4     handle of the block in the registry below (unsigned,
//                 little-endian); 0 when the column is null
//   4       2     not used (0)
//   6       2     ownership mark: 0x0F0F when this record buffer owns the
//                 block (it was written into the buffer and is not yet part
//                 of a stored row), 0xF0F0 otherwise
//
// The block itself:
//
//   OFFSET  SIZE  CONTENT
//   0       4     number of compressed blocks of the value's chain (signed)
//   4       8     uncompressed size of the value (signed)
//   12      rest  the chain exactly as TTesselCompressedBLOBStream writes it
//                 into its underlying stream (compressed_blob_stream.h)
//
// The data length is the block's size as the memory manager reports it
// minus the 12 header bytes.
//
// Handles are 32-bit so that the reference keeps its width on a 64-bit
// machine. A freed handle goes to the back of a queue and is handed out
// again only after every older free handle, so a stale copy of a reference
// is unlikely to meet a new value; a handle the registry does not hold reads
// as no block.
//
// Thread safety: the registry is shared by every table of the process; each
// operation locks it. The blocks themselves belong to the rows or record
// buffers whose references name them (the table's lock covers those).
#ifndef MIROL_SQLENGINE_STORAGE_BLOB_REGISTRY_H
#define MIROL_SQLENGINE_STORAGE_BLOB_REGISTRY_H

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "sqlengine/storage/base/memory.h"

inline constexpr std::int64_t kBlobBlockHeaderBytes = 12;
inline constexpr std::uint16_t kBlobOwnedByBuffer = 0x0F0F;
inline constexpr std::uint16_t kBlobNotOwnedByBuffer = 0xF0F0;

class TTesselBlobRegistry {
 public:
  TTesselBlobRegistry() = default;
  TTesselBlobRegistry(const TTesselBlobRegistry&) = delete;
  TTesselBlobRegistry& operator=(const TTesselBlobRegistry&) = delete;

  // Takes the block and returns its handle (never 0).
  std::uint32_t Register(TTesselMemoryPtr block);
  // The block of a handle; null for 0 or a handle that holds none.
  std::uint8_t* Find(std::uint32_t handle) const;
  // Frees the block of a handle through the memory manager (so an overrun
  // is raised); false when the handle holds none.
  bool Free(std::uint32_t handle);
  // Blocks held.
  std::int64_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::vector<TTesselMemoryPtr> blocks_;  // handle h is blocks_[h - 1]
  std::deque<std::uint32_t> free_handles_;
  std::int64_t count_ = 0;
};

// The registry of the process.
TTesselBlobRegistry& TesselBlobRegistry();

// The parts of a BLOB reference in a record (see the header comment).
std::uint32_t ReadBlobHandle(const std::uint8_t* reference);
void WriteBlobHandle(std::uint8_t* reference, std::uint32_t handle);
std::uint16_t ReadBlobMark(const std::uint8_t* reference);
void WriteBlobMark(std::uint8_t* reference, std::uint16_t mark);

// A new block holding the header and `data_length` uninitialised data bytes.
TTesselMemoryPtr NewBlobBlock(std::int32_t block_count, std::int64_t size, std::int64_t data_length);
std::int32_t BlobBlockCount(const std::uint8_t* block);
std::int64_t BlobBlockSize(const std::uint8_t* block);
std::int64_t BlobBlockDataLength(const std::uint8_t* block);

#endif  // MIROL_SQLENGINE_STORAGE_BLOB_REGISTRY_H
