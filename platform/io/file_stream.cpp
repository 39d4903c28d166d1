// File stream: a position over a TFileHandle.
#include "platform/io/file_stream.h"

#include <cerrno>

namespace {

constexpr uint16_t kAccessMask = 0x0003;
constexpr uint16_t kShareMask = 0x00F0;

TFileShare ShareFromMode(const std::string& file_name, uint16_t mode, bool creating) {
  switch (mode & kShareMask) {
    case fmShareCompat:
    case fmShareExclusive: return TFileShare::fsExclusive;
    case fmShareDenyWrite: return TFileShare::fsDenyWrite;
    case fmShareDenyRead: return TFileShare::fsDenyRead;
    case fmShareDenyNone: return TFileShare::fsDenyNone;
  }
  if (creating) throw EFCreateError(file_name, EINVAL);
  throw EFOpenError(file_name, EINVAL);
}

TFileHandle OpenByMode(const std::string& file_name, uint16_t mode) {
  if ((mode & fmCreate) == fmCreate) {
    return TFileHandle::Create(file_name, ShareFromMode(file_name, mode, true));
  }
  const TFileShare share = ShareFromMode(file_name, mode, false);
  switch (mode & kAccessMask) {
    case fmOpenRead: return TFileHandle::Open(file_name, TFileAccess::faRead, share);
    case fmOpenWrite: return TFileHandle::Open(file_name, TFileAccess::faWrite, share);
    case fmOpenReadWrite: return TFileHandle::Open(file_name, TFileAccess::faReadWrite, share);
  }
  throw EFOpenError(file_name, EINVAL);
}

}  // namespace

TFileStream::TFileStream(const std::string& file_name, uint16_t mode)
    : file_name_(file_name), file_(OpenByMode(file_name, mode)) {}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t got = file_.ReadAt(position_, buffer, count);
  position_ += got;
  return got;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  file_.WriteAt(position_, buffer, count);
  position_ += count;
  return count;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t size = origin == TSeekOrigin::soEnd ? file_.Size() : 0;
  position_ = SeekTarget(offset, origin, position_, size);
  return position_;
}

void TFileStream::SetSize(int64_t size) {
  file_.SetSize(size);
  if (position_ > size) position_ = size;
}

int64_t TFileStream::Size() { return file_.Size(); }

void TFileStream::Flush() { file_.Flush(); }
