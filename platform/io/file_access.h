// File access with share modes and record locks, and the safe writer that
// every file the program writes goes through. The file-name helpers come
// with it from file_names.h.
//
// Share modes. A file is opened for reading, writing or both, and says what
// it denies to later opens: nothing, reading, writing, or both (exclusive).
// A new open is refused with a sharing violation when its access is denied
// by an open that exists, or when what it denies is the access of an open
// that exists. This holds between programs and between two opens in one
// program. It is kept with open-file-description locks ("OFD" locks, which
// belong to one open of a file, not to the process) on four reserved bytes
// at 2^62, far beyond any data:
//
//   OFFSET        MEANING OF A SHARED LOCK ON THE BYTE
//   2^62 + 0      this open reads the file
//   2^62 + 1      this open writes the file
//   2^62 + 2      this open denies reading to others
//   2^62 + 3      this open denies writing to others
//
// An open first takes its own marks, then looks for the conflicting marks of
// the others, and drops its marks and fails when it finds one. Two opens
// that race can therefore both be refused, but never both admitted. The
// marks are released when the handle closes. Programs that do not keep this
// protocol are not restrained by it.
//
// Record locks (LockRegion) are exclusive byte-range locks of one open,
// refused (not waited for) when another open holds any part of the range,
// even another open in this process. They may lie far beyond the end of the
// data and below 2^62. They are advisory: they stop other lockers, never
// reads or writes. A handle that may not write takes a shared lock, the only
// kind the system grants it; it still conflicts with every writer's lock.
// Locking again a range this open already holds succeeds.
//
// Paths are byte strings as the file system has them (UTF-8 on this system);
// the path delimiter is '/'.
//
// Thread safety: a handle may be used from several threads for positional
// reads and writes; opening, closing and locking of one handle must not race.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/io/file_names.h"
#include "platform/io/stream.h"

enum class TFileAccess { faRead, faWrite, faReadWrite };

enum class TFileShare { fsExclusive, fsDenyWrite, fsDenyRead, fsDenyNone };

//! An open file: positional reads and writes, size, flush, share mode and
//! record locks. Closing (or destroying) the handle releases its locks.
class TFileHandle {
 public:
  TFileHandle() = default;  // closed
  TFileHandle(TFileHandle&& other) noexcept;
  TFileHandle& operator=(TFileHandle&& other) noexcept;
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle();

  //! Opens an existing file; raises EFOpenError (with the sharing-violation
  //! flag when another open refuses it).
  static TFileHandle Open(const std::string& path, TFileAccess access, TFileShare share);
  //! Opens a file for reading and writing, creating it when missing, and
  //! truncates it to 0 bytes once the share mode admits the open (a file that
  //! another open protects is left intact). Raises EFCreateError.
  static TFileHandle Create(const std::string& path, TFileShare share = TFileShare::fsExclusive);

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  TFileAccess Access() const { return access_; }
  TFileShare Share() const { return share_; }

  //! Reads up to count bytes at offset; fewer only at the end of the file.
  //! A failing read or a handle without read access raises EOSError.
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) const;
  //! Writes all count bytes at offset (a gap beyond the end reads as zero
  //! bytes), or raises EOSError.
  void WriteAt(int64_t offset, const void* buffer, int64_t count);
  int64_t Size() const;
  //! Truncates or extends (with zero bytes) the file.
  void SetSize(int64_t size);
  //! Forces written data to the disk.
  void Flush();

  //! Takes the record lock of [offset, offset + length) without waiting;
  //! false when another open holds any part of it. A range that is empty,
  //! negative or reaches the reserved share bytes raises EOSError (EINVAL).
  bool LockRegion(int64_t offset, int64_t length);
  void UnlockRegion(int64_t offset, int64_t length);

  //! Closes the file; a failure of the system's close raises EOSError (the
  //! handle is closed all the same).
  void Close();

 private:
  TFileHandle(int fd, std::string path, TFileAccess access, TFileShare share);

  int fd_ = -1;                                // -1 while closed
  std::string path_;                           // as given to Open/Create
  TFileAccess access_ = TFileAccess::faRead;   // what this open may do
  TFileShare share_ = TFileShare::fsDenyNone;  // what it denies to others
};

//! A stream at a position over one open file, the base of the file stream
//! and the safe writer. Reads return fewer bytes than asked only at the end
//! of the file; a failed read or write raises EOSError, as does any use
//! after the handle was closed.
class THandleStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  //! Truncates or extends the file; a position beyond the new end moves to it.
  void SetSize(int64_t size) override;
  int64_t Size() override;

 protected:
  THandleStream() = default;  // the kind opens File() itself
  explicit THandleStream(TFileHandle file) : file_(std::move(file)) {}

  TFileHandle& File() { return file_; }

 private:
  TFileHandle file_;
  int64_t position_ = 0;
};

//! Writes a file so that readers see either the old content or the whole new
//! one: the bytes go to a temporary file in the same folder, and Commit
//! flushes it to the disk and renames it over the target. Without Commit the
//! target is left as it was and the destructor removes the temporary file.
//! The stream is write-and-read over the new content only.
class TAtomicFileWriter : public THandleStream {
 public:
  //! Creates the temporary file beside path; raises EFCreateError.
  explicit TAtomicFileWriter(std::string path);
  ~TAtomicFileWriter() override;

  //! A write the system refuses (a full disk) raises EFCreateError with the
  //! target's name and the system's error number, so that whoever tells the
  //! person names the file they chose, not the hidden temporary one.
  int64_t Write(const void* buffer, int64_t count) override;

  //! Makes the new content the file's. Raises EFCreateError (with the
  //! target's name) when it cannot; the target is then unchanged. Reading or
  //! writing after a commit raises EStreamError.
  void Commit();

  const std::string& FileName() const { return path_; }
  const std::string& TempFileName() const { return temp_path_; }

 private:
  const std::string path_;  // the file being replaced
  std::string temp_path_;   // "" once renamed or removed; File() is the
                            // temporary file, closed after Commit
};
