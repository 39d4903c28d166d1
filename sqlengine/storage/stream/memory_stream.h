// A stream held in one block of the engine memory manager.
//
// The block grows geometrically as writes extend the stream, so appending
// many small pieces costs amortised constant time; the stream's size is
// always exactly the bytes written. The position may lie beyond the end: a
// read there gives 0 bytes, and a write there first extends the stream with
// zero bytes up to the position (never with old heap contents).
//
// Ownership: the stream owns its block, also one handed to its constructor,
// and frees it when it is destroyed.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_MEMORY_STREAM_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_MEMORY_STREAM_H

#include <cstdint>

#include "sqlengine/storage/stream/stream.h"

class TTesselMemoryStream : public TTesselStream {
 public:
  // An empty stream.
  TTesselMemoryStream();
  // Adopts `data`, a block of the engine memory manager (or null for an
  // empty stream). A negative `size` takes the block's whole length; a size
  // beyond the block is cut to it.
  TTesselMemoryStream(void* data, std::int64_t size);
  ~TTesselMemoryStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // The position may be set beyond the end; below 0 raises ESeekError.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // A size of 0 or less frees the block; bytes added by growing read as 0.
  void SetSize(std::int64_t size) override;
  std::int64_t Size() override { return size_; }

  // The stream's bytes (null while empty); valid until the next call that
  // changes the size.
  std::uint8_t* Memory() { return data_; }
  // Bytes held by the block, at least Size().
  std::int64_t Capacity() const { return capacity_; }

 private:
  // Makes the block hold at least `needed` bytes, growing geometrically.
  void Reserve(std::int64_t needed);
  // Moves the block to exactly `capacity` bytes.
  void Reallocate(std::int64_t capacity);

  std::uint8_t* data_ = nullptr;  // block of the engine memory manager, owned
  std::int64_t capacity_ = 0;     // bytes of the block
  std::int64_t size_ = 0;         // bytes of the stream, <= capacity_
  std::int64_t position_ = 0;     // may exceed size_
};

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_MEMORY_STREAM_H
