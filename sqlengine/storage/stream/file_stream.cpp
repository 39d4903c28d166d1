// The engine's file stream; mode words are described in the header.
#include "sqlengine/storage/stream/file_stream.h"

#include <algorithm>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

// Gives the engine a stream over a file, with the mode word split into access and share parts when
// the file is opened. The stream keeps its own position_ and passes it to each ReadAt and WriteAt;
// Seek changes only that number. Platform errors on opening become engine exceptions, while those
// on reading and writing become a count of 0.
constexpr std::uint16_t kAccessMask = 0x0003;
constexpr std::uint16_t kShareMask = 0x00F0;

TFileAccess AccessOf(std::uint16_t mode) {
  switch (mode & kAccessMask) {
    case 1: return TFileAccess::faWrite;
    case 2: return TFileAccess::faReadWrite;
    default: return TFileAccess::faRead;
  }
}

TFileShare ShareOf(std::uint16_t mode) {
  switch (mode & kShareMask) {
    case 0x20: return TFileShare::fsDenyWrite;
    case 0x30: return TFileShare::fsDenyRead;
    case 0x40: return TFileShare::fsDenyNone;
    default: return TFileShare::fsExclusive;
  }
}

TFileHandle OpenFile(const std::string& file_name, std::uint16_t mode) {
  // Tested before the masks are applied: 0xFFFF would otherwise decode as read access with
  // exclusive sharing and open an existing file.
  if (mode == kTesselFileCreate) {
    try {
      return TFileHandle::Create(file_name, TFileShare::fsExclusive);
    } catch (const EStreamError&) {
      throw ETesselException(kCannotCreateFile10104, {file_name});
    }
  }
  try {
    return TFileHandle::Open(file_name, AccessOf(mode), ShareOf(mode));
  } catch (const EStreamError&) {
    throw ETesselException(kCannotOpenFile10105, {file_name, mode});
  }
}

}  // namespace

TTesselFileStream::TTesselFileStream(const std::string& file_name, std::uint16_t mode)
    : file_name_(file_name), mode_(mode), file_(OpenFile(file_name, mode)) {
  ThreadSync().SetOwner(this, "TTesselFileStream");
}

std::int64_t TTesselFileStream::Read(void* buffer, std::int64_t count) {
  if (count < 1) return 0;
  std::int64_t read = 0;
  try {
    read = file_.ReadAt(position_, buffer, count);
  } catch (const EStreamError&) {
    return 0;
  }
  position_ += read;
  return read;
}

std::int64_t TTesselFileStream::Write(const void* buffer, std::int64_t count) {
  if (count < 1) return 0;
  try {
    file_.WriteAt(position_, buffer, count);
  } catch (const EStreamError&) {
    // position_ has not moved yet, so the caller can repeat the write at the same place.
    return 0;
  }
  position_ += count;
  return count;
}

std::int64_t TTesselFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t size = origin == TSeekOrigin::soEnd ? file_.Size() : 0;
  position_ = SeekTarget(offset, origin, position_, size);
  return position_;
}

void TTesselFileStream::SetSize(std::int64_t size) {
  // Comes first because it may raise; position_ is then still unchanged.
  file_.SetSize(size);
  position_ = std::min(position_, size);
}

std::int64_t TTesselFileStream::Size() { return file_.Size(); }
