// Byte streams: the abstract stream every reader and writer of the program
// moves bytes through, and the exceptions of the stream and file layer.
//
// A stream is a sequence of bytes with a 64-bit position. Read and Write move
// as many bytes as they can and return the count; ReadBuffer and WriteBuffer
// demand the whole count and raise EReadError / EWriteError otherwise, so a
// short transfer is never silent. A position may lie beyond the end; what a
// write there does is up to the stream (memory and file streams fill the gap
// with zero bytes).
//
// Every exception of this layer derives from EStreamError, whose what() is
// the message shown to the user.
//
// Thread safety: a stream object is not safe for concurrent use; callers
// that share one stream between threads must lock around it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/text/error_family.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

//! Root of every failure of streams and file access.
class EStreamError : public std::runtime_error, public EFamilyError {
 public:
  explicit EStreamError(const std::string& message) : std::runtime_error(message) {}

  TErrorFamily Family() const noexcept override { return TErrorFamily::kStream; }
};

//! "Stream read error": fewer bytes were available than demanded.
class EReadError : public EStreamError {
 public:
  EReadError();
};

//! "Stream write error": the stream took fewer bytes than given.
class EWriteError : public EStreamError {
 public:
  EWriteError();
};

//! A position outside what a stream can address (negative or overflowing).
class ESeekError : public EStreamError {
 public:
  ESeekError();
};

//! A system call failed; carries the system's error number.
class EOSError : public EStreamError {
 public:
  explicit EOSError(int os_error);

  TErrorFamily Family() const noexcept override { return TErrorFamily::kSystem; }
  int ErrorCode() const { return os_error_; }

 private:
  int os_error_;  // errno value of the failed call
};

//! A file could not be opened or created. The sharing-violation flag tells a
//! refusal by another open of the same file (its share mode or its access)
//! from every other cause, so that callers can fall back instead of failing.
class EFileStreamError : public EStreamError {
 public:
  EFileStreamError(const std::string& message, std::string file_name, int os_error,
                   bool sharing_violation);

  TErrorFamily Family() const noexcept override { return TErrorFamily::kFile; }
  // The file was to be created (or written anew), not opened.
  virtual bool Creating() const noexcept { return false; }
  const std::string& FileName() const { return file_name_; }
  int ErrorCode() const { return os_error_; }
  bool IsSharingViolation() const { return sharing_violation_; }

 private:
  std::string file_name_;   // the path as the caller gave it
  int os_error_;            // errno value, EBUSY for a sharing violation
  bool sharing_violation_;  // refused by another open of the file
};

//! "Cannot open file \"%s\". %s"
class EFOpenError : public EFileStreamError {
 public:
  EFOpenError(const std::string& file_name, int os_error, bool sharing_violation = false);
};

//! "Cannot create file \"%s\". %s"
class EFCreateError : public EFileStreamError {
 public:
  EFCreateError(const std::string& file_name, int os_error, bool sharing_violation = false);

  bool Creating() const noexcept override { return true; }
};

//! The text the system gives for an error number; for a sharing violation
//! the text a user of shared files expects.
std::string SystemErrorText(int os_error, bool sharing_violation = false);

//! Abstract byte stream with 64-bit positions.
class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  //! Copies up to count bytes to buffer and advances; returns the number
  //! copied (0 at or beyond the end, or for count <= 0).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  //! Writes up to count bytes and advances; returns the number written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  //! Moves the position and returns it. Raises ESeekError for a position
  //! below 0 or beyond the 64-bit range; the position is then unchanged.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  //! Changes the length; a position beyond the new end moves to the end.
  virtual void SetSize(int64_t size) = 0;
  //! The length in bytes. The default seeks to the end and back.
  virtual int64_t Size();

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  //! Reads exactly count bytes or raises EReadError.
  void ReadBuffer(void* buffer, int64_t count);
  //! Writes exactly count bytes or raises EWriteError.
  void WriteBuffer(const void* buffer, int64_t count);
  //! Copies count bytes from source's position into this stream; a count of
  //! 0 or below copies the whole source from its start. Returns the count
  //! copied; a source that ends early raises EReadError.
  int64_t CopyFrom(TStream& source, int64_t count);

 protected:
  //! The position a seek asks for, or ESeekError when it is out of range.
  static int64_t SeekTarget(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size);
};
