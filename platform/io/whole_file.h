// Reading a whole file into memory at once, for inputs that are parsed as
// one block of bytes (workbooks, settings files).
//
// Only a regular file is read: a folder or a device is refused. The size
// limit holds for what is read, not only for the size the file had when it
// was opened, so a file that grows meanwhile is refused too.
//
// Header-only, so that a library may use it by including it (the workbook
// readers do).
//
// Thread safety: every function may be called from any thread.
#ifndef MIROL_PLATFORM_IO_WHOLE_FILE_H
#define MIROL_PLATFORM_IO_WHOLE_FILE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/io/file_descriptor.h"

namespace whole_file_detail {
inline constexpr std::size_t kReadChunk = 1 << 16;
}  // namespace whole_file_detail

//! No limit but the memory's.
inline constexpr std::uint64_t kNoFileSizeLimit = std::numeric_limits<std::uint64_t>::max();

//! Reads the file at `path` into `bytes` (replacing what they held). Returns
//! 0, or the errno of the failure: the open's or the read's, EISDIR for what
//! is not a regular file, EFBIG for a file of more than `max_size` bytes.
//! After a failure `bytes` holds nothing useful.
inline int ReadWholeFile(const std::string& path, std::uint64_t max_size, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  const TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) return errno;
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EISDIR;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > max_size) return EFBIG;
  bytes.reserve(static_cast<std::size_t>(size));
  std::uint8_t chunk[whole_file_detail::kReadChunk];
  for (;;) {
    const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (static_cast<std::uint64_t>(got) > max_size - bytes.size()) return EFBIG;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

#endif  // MIROL_PLATFORM_IO_WHOLE_FILE_H
