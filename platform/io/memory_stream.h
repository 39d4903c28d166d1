// Streams over memory: TMemoryStream owns a growing buffer, TPointerStream
// reads memory that someone else owns.
//
// TMemoryStream keeps an exact logical size; its buffer grows geometrically,
// so appending n bytes in small pieces costs O(n). Bytes between the old end
// and a write beyond it, and bytes added by SetSize, read as zero. A size
// below 0, or a write whose end passes the 64-bit range, raises EWriteError;
// memory that cannot be had raises std::bad_alloc. Either leaves the stream
// as it was.
//
// Thread safety: one stream is not safe for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/io/stream.h"

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return size_; }

  //! The content (Size() bytes); valid until the next call that changes the
  //! size. May be null while the stream is empty.
  char* Memory() { return data_.get(); }
  const char* Memory() const { return data_.get(); }

  //! Frees the buffer: size and position 0.
  void Clear();

  //! Replaces the content by the whole of source (read from its start) and
  //! moves to position 0. On failure the content is unchanged.
  void LoadFromStream(TStream& source);
  //! Writes the whole content to dest at dest's position.
  void SaveToStream(TStream& dest) const;
  //! Replaces the content by the file's (opened for reading, denying writes).
  void LoadFromFile(const std::string& file_name);
  //! Writes the content to a file through TAtomicFileWriter: the file holds
  //! either its old content or the whole new one.
  void SaveToFile(const std::string& file_name) const;

 private:
  struct TFreeDeleter {
    void operator()(char* memory) const { std::free(memory); }
  };

  void Reserve(int64_t capacity);

  std::unique_ptr<char, TFreeDeleter> data_;  // capacity_ bytes, or null
  int64_t capacity_ = 0;
  int64_t size_ = 0;      // logical size, <= capacity_
  int64_t position_ = 0;  // may lie beyond size_
};

//! A read-only stream over memory it does not own; the memory must outlive
//! the stream. Write writes nothing and SetSize raises EWriteError.
class TPointerStream : public TStream {
 public:
  TPointerStream(const void* memory, int64_t size);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return size_; }

  const char* Memory() const { return memory_; }

 private:
  const char* const memory_;  // borrowed
  const int64_t size_;
  int64_t position_ = 0;
};
