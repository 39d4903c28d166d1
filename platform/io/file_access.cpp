// File handles with share modes and record locks over OFD locks and the
// safe writer. The byte layout of
// the share marks is described in file_access.h.
#include "platform/io/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/io/file_descriptor.h"
#include "platform/io/temp_files.h"

namespace {

constexpr int64_t kShareMarkBase = int64_t{1} << 62;
constexpr int kSharingViolation = EBUSY;  // never an error of the lock calls

enum class TShareMark : int64_t { kReads = 0, kWrites = 1, kDeniesRead = 2, kDeniesWrite = 3 };

int64_t MarkOffset(TShareMark mark) { return kShareMarkBase + static_cast<int64_t>(mark); }

bool Reads(TFileAccess access) { return access != TFileAccess::faWrite; }
bool Writes(TFileAccess access) { return access != TFileAccess::faRead; }
bool DeniesRead(TFileShare share) {
  return share == TFileShare::fsExclusive || share == TFileShare::fsDenyRead;
}
bool DeniesWrite(TFileShare share) {
  return share == TFileShare::fsExclusive || share == TFileShare::fsDenyWrite;
}

// Sets (F_RDLCK, F_WRLCK) or clears (F_UNLCK) an OFD lock without waiting.
// Returns false when another open holds a conflicting lock.
bool SetOfdLock(int fd, short type, int64_t offset, int64_t length) {
  struct flock request = {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = offset;
  request.l_len = length;
  while (::fcntl(fd, F_OFD_SETLK, &request) < 0) {
    if (errno == EAGAIN || errno == EACCES) return false;
    if (errno != EINTR) throw EOSError(errno);
  }
  return true;
}

// True when another open holds any lock on the byte.
bool MarkedByOthers(int fd, int64_t offset) {
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = offset;
  probe.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &probe) < 0) throw EOSError(errno);
  return probe.l_type != F_UNLCK;
}

// Places this open's share marks, then looks for the marks of others that
// refuse it. Returns false (a sharing violation) when one is found; the
// caller then closes the descriptor, which drops the marks again.
bool AdmitOpen(int fd, TFileAccess access, TFileShare share) {
  const struct {
    bool own;                // this open has the property
    TShareMark mark;         // the byte that says so
    TShareMark conflicting;  // the byte of others that refuses it
  } rules[] = {
      {Reads(access), TShareMark::kReads, TShareMark::kDeniesRead},
      {Writes(access), TShareMark::kWrites, TShareMark::kDeniesWrite},
      {DeniesRead(share), TShareMark::kDeniesRead, TShareMark::kReads},
      {DeniesWrite(share), TShareMark::kDeniesWrite, TShareMark::kWrites},
  };
  for (const auto& rule : rules) {
    // A shared mark never conflicts with another shared mark.
    if (rule.own && !SetOfdLock(fd, F_RDLCK, MarkOffset(rule.mark), 1)) return false;
  }
  for (const auto& rule : rules) {
    if (rule.own && MarkedByOthers(fd, MarkOffset(rule.conflicting))) return false;
  }
  return true;
}

// Why an open is refused: 0 when it is admitted, kSharingViolation when
// another open refuses it, else the error of a file system without locks.
int Refusal(int fd, TFileAccess access, TFileShare share) {
  try {
    return AdmitOpen(fd, access, share) ? 0 : kSharingViolation;
  } catch (const EOSError& error) {
    return error.ErrorCode();
  }
}

// Opens path as a regular file. Returns the descriptor, or -errno.
// O_NONBLOCK keeps a FIFO from blocking the open; it is cleared again.
int OpenRegularFile(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return -errno;
  TFileDescriptor guard(fd);
  struct stat info;
  if (::fstat(fd, &info) < 0) return -errno;
  if (S_ISDIR(info.st_mode)) return -EISDIR;
  if (!S_ISREG(info.st_mode)) return -EINVAL;
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) < 0) return -errno;
  return guard.Release();
}

void CheckRange(int64_t offset, int64_t count) {
  int64_t end = 0;
  if (offset < 0 || count < 0 || __builtin_add_overflow(offset, count, &end)) {
    throw EOSError(EINVAL);
  }
}

// Record locks must stay clear of the share marks.
void CheckLockRange(int64_t offset, int64_t length) {
  if (offset < 0 || length <= 0 || offset > kShareMarkBase || length > kShareMarkBase - offset) {
    throw EOSError(EINVAL);
  }
}

}  // namespace

TFileHandle::TFileHandle(int fd, std::string path, TFileAccess access, TFileShare share)
    : fd_(fd), path_(std::move(path)), access_(access), share_(share) {}

TFileHandle::TFileHandle(TFileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      access_(other.access_),
      share_(other.share_) {}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    access_ = other.access_;
    share_ = other.share_;
  }
  return *this;
}

TFileHandle::~TFileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

TFileHandle TFileHandle::Open(const std::string& path, TFileAccess access, TFileShare share) {
  // Write-only opens read too: the share marks are shared locks, which the
  // system grants only to descriptors open for reading.
  const int flags = access == TFileAccess::faRead ? O_RDONLY : O_RDWR;
  const int fd = OpenRegularFile(path, flags);
  if (fd < 0) throw EFOpenError(path, -fd);
  TFileDescriptor guard(fd);
  const int refusal = Refusal(fd, access, share);
  if (refusal != 0) throw EFOpenError(path, refusal, refusal == kSharingViolation);
  return TFileHandle(guard.Release(), path, access, share);
}

TFileHandle TFileHandle::Create(const std::string& path, TFileShare share) {
  // No O_TRUNC: the content may only go once the share marks admit us.
  const int fd = OpenRegularFile(path, O_RDWR | O_CREAT);
  if (fd < 0) throw EFCreateError(path, -fd);
  TFileDescriptor guard(fd);
  const int refusal = Refusal(fd, TFileAccess::faReadWrite, share);
  if (refusal != 0) throw EFCreateError(path, refusal, refusal == kSharingViolation);
  if (::ftruncate(fd, 0) < 0) throw EFCreateError(path, errno);
  return TFileHandle(guard.Release(), path, TFileAccess::faReadWrite, share);
}

int64_t TFileHandle::ReadAt(int64_t offset, void* buffer, int64_t count) const {
  if (fd_ < 0 || !Reads(access_)) throw EOSError(EBADF);
  CheckRange(offset, count);
  auto* target = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t got =
        ::pread(fd_, target + done, static_cast<size_t>(count - done), offset + done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EOSError(errno);
    }
    if (got == 0) break;  // end of file
    done += got;
  }
  return done;
}

void TFileHandle::WriteAt(int64_t offset, const void* buffer, int64_t count) {
  if (fd_ < 0 || !Writes(access_)) throw EOSError(EBADF);
  CheckRange(offset, count);
  const auto* source = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t put =
        ::pwrite(fd_, source + done, static_cast<size_t>(count - done), offset + done);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw EOSError(errno);
    }
    if (put == 0) throw EOSError(EIO);
    done += put;
  }
}

int64_t TFileHandle::Size() const {
  if (fd_ < 0) throw EOSError(EBADF);
  struct stat info;
  if (::fstat(fd_, &info) < 0) throw EOSError(errno);
  return info.st_size;
}

void TFileHandle::SetSize(int64_t size) {
  if (fd_ < 0 || !Writes(access_)) throw EOSError(EBADF);
  if (size < 0) throw EOSError(EINVAL);
  if (::ftruncate(fd_, size) < 0) throw EOSError(errno);
}

void TFileHandle::Flush() {
  if (fd_ < 0) throw EOSError(EBADF);
  if (::fsync(fd_) < 0) throw EOSError(errno);
}

bool TFileHandle::LockRegion(int64_t offset, int64_t length) {
  if (fd_ < 0) throw EOSError(EBADF);
  CheckLockRange(offset, length);
  return SetOfdLock(fd_, Writes(access_) ? F_WRLCK : F_RDLCK, offset, length);
}

void TFileHandle::UnlockRegion(int64_t offset, int64_t length) {
  if (fd_ < 0) throw EOSError(EBADF);
  CheckLockRange(offset, length);
  SetOfdLock(fd_, F_UNLCK, offset, length);
}

void TFileHandle::Close() {
  if (fd_ < 0) return;
  const int fd = std::exchange(fd_, -1);
  // Linux releases the descriptor even when close reports an error, so it
  // is never retried.
  if (::close(fd) < 0 && errno != EINTR) throw EOSError(errno);
}

// ---- Handle stream -------------------------------------------------------------

int64_t THandleStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t got = file_.ReadAt(position_, buffer, count);
  position_ += got;
  return got;
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  file_.WriteAt(position_, buffer, count);
  position_ += count;
  return count;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t size = origin == TSeekOrigin::soEnd ? file_.Size() : 0;
  position_ = SeekTarget(offset, origin, position_, size);
  return position_;
}

void THandleStream::SetSize(int64_t size) {
  file_.SetSize(size);
  if (position_ > size) position_ = size;
}

int64_t THandleStream::Size() { return file_.Size(); }

// ---- Safe writer -----------------------------------------------------------------

namespace {

// The temporary files an earlier writer of the same target left behind when
// it was killed between writing and renaming: hidden names of our own
// pattern ("." + name + "." + eight hexadecimal digits + ".tmp"). A writer
// that still runs holds its file exclusively, so a file this open is
// admitted to is nobody's; one that another open refuses is left alone.
void RemoveStaleTemporaryFiles(const std::string& folder, const std::string& name) {
  const std::string prefix = "." + name + ".";
  constexpr std::string_view kSuffix = ".tmp";
  constexpr std::size_t kHexDigits = 8;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name.size() != prefix.size() + kHexDigits + kSuffix.size()) continue;
    if (!entry_name.starts_with(prefix) || !entry_name.ends_with(kSuffix)) continue;
    const std::string_view digits = entry_name.substr(prefix.size(), kHexDigits);
    if (digits.find_first_not_of("0123456789abcdef") != std::string_view::npos) continue;
    stale.emplace_back(entry_name);
  }
  ::closedir(dir);
  for (const std::string& file_name : stale) {
    const std::string path = IncludeTrailingPathDelimiter(folder) + file_name;
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    try {
      TFileHandle probe = TFileHandle::Open(path, TFileAccess::faReadWrite, TFileShare::fsExclusive);
      ::unlink(path.c_str());
    } catch (const EStreamError&) {
      // In use by a writer that runs, or not ours to open: leave it.
    }
  }
}

}  // namespace

TAtomicFileWriter::TAtomicFileWriter(std::string path) : path_(std::move(path)) {
  const std::string name = ExtractFileName(path_);
  if (name.empty() || name == "." || name == "..") throw EFCreateError(path_, EISDIR);
  if (DirectoryExists(path_)) throw EFCreateError(path_, EISDIR);
  // The rename would replace a file the user made read-only: refuse it as
  // writing in place would be refused.
  if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), W_OK) != 0) {
    throw EFCreateError(path_, errno);
  }
  const std::string folder = path_.size() > name.size() ? ExtractFilePath(path_) : "./";
  RemoveStaleTemporaryFiles(folder, name);
  try {
    temp_path_ = CreateUniqueFile(folder, "." + name + ".", ".tmp");
  } catch (const EFCreateError& error) {
    throw EFCreateError(path_, error.ErrorCode());
  }
  try {
    File() = TFileHandle::Create(temp_path_, TFileShare::fsExclusive);
  } catch (...) {
    ::unlink(temp_path_.c_str());
    throw;
  }
  // Keep the permissions of the file being replaced. Failing to is not worth
  // refusing the write: the content is what matters.
  struct stat target;
  if (::stat(path_.c_str(), &target) == 0)
    (void)::chmod(temp_path_.c_str(), target.st_mode & 07777);
}

TAtomicFileWriter::~TAtomicFileWriter() {
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
}

int64_t TAtomicFileWriter::Write(const void* buffer, int64_t count) {
  try {
    return THandleStream::Write(buffer, count);
  } catch (const EOSError& error) {
    if (temp_path_.empty()) throw;
    throw EFCreateError(path_, error.ErrorCode());
  }
}

void TAtomicFileWriter::Commit() {
  if (temp_path_.empty()) throw EOSError(EBADF);
  try {
    File().Flush();
    File().Close();
  } catch (const EOSError& error) {
    throw EFCreateError(path_, error.ErrorCode());
  }
  if (::rename(temp_path_.c_str(), path_.c_str()) < 0) throw EFCreateError(path_, errno);
  temp_path_.clear();
  // Make the rename itself durable. The new content is in place whatever
  // this reports, so a failure here is not turned into a failed commit.
  const std::string folder = ExtractFilePath(path_);
  const TFileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.IsOpen()) (void)::fsync(dir.Get());
}
