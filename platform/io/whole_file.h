// Reading a whole file into memory at once, for inputs that are parsed as
// one block of bytes (workbooks, settings files).
//
// Only a regular file is read: a folder, a device or a pipe is refused, so
// that a wrong path cannot hang the reader or read without end. The size
// limit holds for what is read, not only for the size the file had when it
// was opened, so a file that grows meanwhile is refused too.
//
// Thread safety: every function may be called from any thread.
#ifndef MIROL_PLATFORM_IO_WHOLE_FILE_H
#define MIROL_PLATFORM_IO_WHOLE_FILE_H

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

//! No limit but the memory's.
inline constexpr std::uint64_t kNoFileSizeLimit = std::numeric_limits<std::uint64_t>::max();

//! Reads the file at `path` into `bytes` (replacing what they held). Returns
//! 0, or the errno of the failure: the open's or the read's, EISDIR for what
//! is not a regular file, EFBIG for a file of more than `max_size` bytes.
//! After a failure `bytes` holds nothing useful.
int ReadWholeFile(const std::string& path, std::uint64_t max_size, std::vector<std::uint8_t>& bytes);

#endif  // MIROL_PLATFORM_IO_WHOLE_FILE_H
