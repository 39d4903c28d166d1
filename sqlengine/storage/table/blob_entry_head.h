// TTesselBlobEntryHead: the head a stored BLOB value starts with, in the
// body of a saved table (memory_table_stream.cpp) and in a temporary
// table's BLOB file (temporary_table_data.cpp). 20 bytes, little-endian:
//   OFFSET  SIZE  FIELD
//   0       4     block count of the compressed value (signed)
//   4       8     uncompressed size (signed)
//   12      8     stored length: the bytes that follow the head (signed)
// Reading checks none of the three: the caller holds the length against
// what its stream has left.
#ifndef MIROL_SQLENGINE_STORAGE_TABLE_BLOB_ENTRY_HEAD_H
#define MIROL_SQLENGINE_STORAGE_TABLE_BLOB_ENTRY_HEAD_H

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/io/stream.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/stream_io.h"

// Intentionally copyable.
struct TTesselBlobEntryHead {
  static constexpr std::int64_t kSize = 20;

  std::int32_t block_count = 0;
  std::int64_t size = 0;    // uncompressed
  std::int64_t length = 0;  // stored bytes after the head

  // At the stream's position; `native_error` when the stream has fewer
  // than 20 bytes left.
  static TTesselBlobEntryHead Read(TStream& stream, const TTesselError& native_error) {
    std::array<std::uint8_t, kSize> bytes{};
    LoadDataFromStream(bytes.data(), kSize, stream, native_error);
    TTesselBlobEntryHead head;
    std::memcpy(&head.block_count, bytes.data(), 4);
    std::memcpy(&head.size, bytes.data() + 4, 8);
    std::memcpy(&head.length, bytes.data() + 12, 8);
    return head;
  }
  // At the stream's position; `native_error` when the stream takes fewer
  // than 20 bytes.
  void Write(TStream& stream, const TTesselError& native_error) const {
    std::array<std::uint8_t, kSize> bytes{};
    std::memcpy(bytes.data(), &block_count, 4);
    std::memcpy(bytes.data() + 4, &size, 8);
    std::memcpy(bytes.data() + 12, &length, 8);
    SaveDataToStream(bytes.data(), kSize, stream, native_error);
  }
};

#endif  // MIROL_SQLENGINE_STORAGE_TABLE_BLOB_ENTRY_HEAD_H
