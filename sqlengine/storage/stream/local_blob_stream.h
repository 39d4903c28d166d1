// TTesselLocalBLOBStream: the stream over one BLOB value of a cursor's record
// buffer, as a table's OpenBlobStream hands it out. It owns the value's
// compressed stream (compressed_blob_stream.h), the settings that
// describe it and the temporary stream under it; reads, writes, seeks and
// size changes work on the uncompressed value.
//
// Modes: 0 write (the value starts empty), 1 read, 2 read and write. A read
// stream refuses changes: 10115 "Cannot write to read only stream" (Write),
// 10116 (SetSize). The Modified flag says that the value was written and
// must be stored back (the table's WriteBlob).
//
// Ownership: the cursor is not owned and must outlive the stream; the
// holder (the data set's stream over this one, set by the SQL half) is not
// owned either.
#ifndef MIROL_SQLENGINE_STORAGE_LOCAL_BLOB_STREAM_H
#define MIROL_SQLENGINE_STORAGE_LOCAL_BLOB_STREAM_H

#include <cstdint>
#include <memory>

#include "sqlengine/storage/stream/compressed_blob_stream.h"
#include "sqlengine/storage/stream/stream.h"

class TTesselCursor;

class TTesselLocalBLOBStream : public TTesselStream {
 public:
  // Opens the value `info` describes in `data` (or a new, empty value).
  TTesselLocalBLOBStream(std::unique_ptr<TStream> data, const TTesselCompressedStreamInfo& info, bool is_new,
                         std::int32_t field_no, std::uint8_t mode, TTesselCursor* cursor);
  ~TTesselLocalBLOBStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  std::int64_t Size() override;

  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  std::uint8_t Mode() const { return mode_; }
  std::int32_t FieldNo() const { return field_no_; }
  TTesselCursor* Cursor() const { return cursor_; }
  TStream* Holder() const { return holder_; }
  void SetHolder(TStream* holder) { holder_ = holder; }
  // The compressed value and the stream that holds its bytes.
  TTesselCompressedBLOBStream& BlobStream() { return *blob_; }
  TStream& DataStream() { return *data_; }
  const TTesselCompressedStreamInfo& Info() const { return info_; }

 private:
  std::unique_ptr<TStream> data_;  // the compressed bytes
  TTesselCompressedStreamInfo info_;
  std::unique_ptr<TTesselCompressedBLOBStream> blob_;
  std::int32_t field_no_;
  std::uint8_t mode_;
  TTesselCursor* cursor_;  // not owned
  TStream* holder_ = nullptr;
  bool modified_ = false;
};

#endif  // MIROL_SQLENGINE_STORAGE_LOCAL_BLOB_STREAM_H
