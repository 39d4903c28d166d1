// An engine stream over a file.
//
// The mode word is the class library's: 0xFFFF creates the file (or empties
// an existing one); any other value opens an existing file with its access
// (low two bits: 0 read, 1 write, 2 read and write) and share value (0x10
// exclusive, 0x20 deny write, 0x30 deny read, 0x40 deny none; 0 exclusive).
//
// Read and Write are one system read or write each; a failed call moves 0
// bytes and leaves the position where it was, so the caller sees a short
// transfer. SetSize failures raise the platform's EOSError.
//
// Errors (ETesselException): 10104 cannot create, 10105 cannot open.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_FILE_STREAM_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_FILE_STREAM_H

#include <cstdint>
#include <string>

#include "platform/io/file_access.h"
#include "sqlengine/storage/stream/stream.h"

inline constexpr std::uint16_t kTesselFileCreate = 0xFFFF;

class TTesselFileStream : public TTesselStream {
 public:
  TTesselFileStream(const std::string& file_name, std::uint16_t mode);

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // Truncates or extends the file; a position beyond the new end moves to it.
  void SetSize(std::int64_t size) override;
  std::int64_t Size() override;

  const std::string& FileName() const { return file_name_; }
  std::uint16_t Mode() const { return mode_; }

 private:
  const std::string file_name_;
  const std::uint16_t mode_;     // kTesselFileCreate, or access | share
  TFileHandle file_;             // open for the stream's whole life
  std::int64_t position_ = 0;
};

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_FILE_STREAM_H
