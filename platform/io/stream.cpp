// Abstract stream helpers and the exceptions of the stream and file layer.
#include "platform/io/stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr int64_t kCopyBufferSize = 64 * 1024;

// For verb "open" and the file a.txt the result is: Cannot open file "a.txt". followed by the
// system's text for the error.
std::string FormatFileMessage(const char* verb, const std::string& file_name, int os_error,
                              bool sharing_violation) {
  return std::string("Cannot ") + verb + " file \"" + file_name + "\". " +
         SystemErrorText(os_error, sharing_violation);
}

}  // namespace

EReadError::EReadError() : EStreamError("Stream read error") {}

EWriteError::EWriteError() : EStreamError("Stream write error") {}

ESeekError::ESeekError() : EStreamError("Stream seek error") {}

EOSError::EOSError(int os_error)
    : EStreamError("System Error.  Code: " + std::to_string(os_error) + ".\n" +
                   SystemErrorText(os_error)),
      os_error_(os_error) {}

EFileStreamError::EFileStreamError(const std::string& message, std::string file_name, int os_error,
                                   bool sharing_violation)
    : EStreamError(message),
      file_name_(std::move(file_name)),
      os_error_(os_error),
      sharing_violation_(sharing_violation) {}

EFOpenError::EFOpenError(const std::string& file_name, int os_error, bool sharing_violation)
    : EFileStreamError(FormatFileMessage("open", file_name, os_error, sharing_violation), file_name,
                       os_error, sharing_violation) {}

EFCreateError::EFCreateError(const std::string& file_name, int os_error, bool sharing_violation)
    : EFileStreamError(FormatFileMessage("create", file_name, os_error, sharing_violation),
                       file_name, os_error, sharing_violation) {}

std::string SystemErrorText(int os_error, bool sharing_violation) {
  // The flag is tested before the number, so a sharing violation gets this wording whatever
  // os_error holds.
  if (sharing_violation) {
    return "The process cannot access the file because it is being used by another process.";
  }
  char buffer[256];
  // The GNU strerror_r may return a static string instead of filling buffer.
  const char* text = strerror_r(os_error, buffer, sizeof buffer);
  // The text may point into the local buffer; the returned std::string copies it before the buffer
  // goes away.
  return text;
}

// Moves the position to the end and puts it back, so the stream must be seekable. A Seek that
// itself asked this default for the length would recurse without end; such a stream has to
// override Size.
int64_t TStream::Size() {
  const int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count == 0) return;
  // Read is called once and not repeated, so a stream that delivers less than it could also ends
  // here. The bytes it did deliver have been consumed by then.
  if (count < 0 || Read(buffer, count) != count) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count == 0) return;
  if (count < 0 || Write(buffer, count) != count) throw EWriteError();
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count <= 0) {
    source.SetPosition(0);
    // The default Size restores the position, which leaves the source at 0 for the copy below.
    count = source.Size();
  }
  if (count == 0) return 0;
  // A short copy allocates only what it needs. 150000 bytes travel as chunks of 65536, 65536 and
  // 18928.
  const int64_t buffer_size = std::min(count, kCopyBufferSize);
  auto buffer = std::make_unique<char[]>(static_cast<size_t>(buffer_size));
  int64_t remaining = count;
  while (remaining > 0) {
    const int64_t chunk = std::min(remaining, buffer_size);
    // When the source ends early this throws, and the chunks already written stay in the
    // destination.
    source.ReadBuffer(buffer.get(), chunk);
    WriteBuffer(buffer.get(), chunk);
    remaining -= chunk;
  }
  return count;
}

int64_t TStream::SeekTarget(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size) {
  int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = position; break;
    case TSeekOrigin::soEnd: base = size; break;
  }
  int64_t target = 0;
  // The sum is checked for overflow before its sign is looked at. Position 10 with offset -11
  // gives -1 and raises; a target beyond size passes, since positions past the end are allowed.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) throw ESeekError();
  return target;
}
