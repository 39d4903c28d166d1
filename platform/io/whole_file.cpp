/*
 * Loads a regular file into a byte vector, testing the limit first against the length fstat
 * reports and then against each chunk. The reported length only sizes the reservation; the data
 * ends where read returns 0.
 */
#include "platform/io/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/io/file_descriptor.h"

namespace {

constexpr std::size_t kReadChunk = 1 << 16;

}  // namespace

int ReadWholeFile(const std::string& path, std::uint64_t max_size, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  const TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) return errno;
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EISDIR;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > max_size) return EFBIG;
  bytes.reserve(static_cast<std::size_t>(size));
  std::uint8_t chunk[kReadChunk];
  for (;;) {
    const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    // Subtracting cannot wrap, because bytes never exceeds max_size. With a limit of 100 and 90
    // bytes held, a chunk of 11 is refused.
    if (static_cast<std::uint64_t>(got) > max_size - bytes.size()) return EFBIG;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}
