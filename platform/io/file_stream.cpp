// File stream: the class library's mode word turned into a handle.
#include "platform/io/file_stream.h"

#include <cerrno>

namespace {

constexpr uint16_t kAccessMask = 0x0003;
constexpr uint16_t kShareMask = 0x00F0;

// The mask drops the high byte, so plain fmCreate yields share value 0 and is exclusive. An
// unlisted value such as 0x0050 leaves the switch and raises the error that fits the operation.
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
  // Must come before the access switch: the low bits of fmCreate are 0 and would pass for
  // fmOpenRead.
  if ((mode & fmCreate) == fmCreate) {
    return TFileHandle::Create(file_name, ShareFromMode(file_name, mode, true));
  }
  const TFileShare share = ShareFromMode(file_name, mode, false);
  switch (mode & kAccessMask) {
    case fmOpenRead: return TFileHandle::Open(file_name, TFileAccess::faRead, share);
    case fmOpenWrite: return TFileHandle::Open(file_name, TFileAccess::faWrite, share);
    case fmOpenReadWrite: return TFileHandle::Open(file_name, TFileAccess::faReadWrite, share);
  }
  // Reached by access value 3, which is none of the three modes.
  throw EFOpenError(file_name, EINVAL);
}

}  // namespace

// The base opens the file before file_name_ exists, hence the use of the parameter.
TFileStream::TFileStream(const std::string& file_name, uint16_t mode)
    : THandleStream(OpenByMode(file_name, mode)), file_name_(file_name) {}
