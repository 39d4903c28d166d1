// A stream over a file, opened with the class library's mode word: one
// access value combined with one share value, or fmCreate (optionally with a
// share value) to create the file or empty an existing one.
//
// Share values keep their meaning between programs and between two streams
// of one program (see file_access.h). fmShareCompat (0) is exclusive, as
// are fmCreate and the access values given alone.
//
// Thread safety: one stream is not safe for concurrent use.
#pragma once

#include <cstdint>
#include <string>

#include "platform/io/file_access.h"
#include "platform/io/stream.h"

constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

//! A file stream. A failed open raises EFOpenError, a failed create
//! EFCreateError, both with the system's text; a failed read or write raises
//! EOSError. Reads return fewer bytes than asked only at the end of the file.
class TFileStream : public THandleStream {
 public:
  TFileStream(const std::string& file_name, uint16_t mode);

  //! Forces written data to the disk.
  void Flush() { File().Flush(); }

  const std::string& FileName() const { return file_name_; }
  //! The open file, for record locks.
  TFileHandle& Handle() { return File(); }

 private:
  const std::string file_name_;
};
