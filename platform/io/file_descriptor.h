// TFileDescriptor: the owner of one open descriptor of the system, closed
// when the owner goes, also when an exception unwinds.
//
// The destructor never throws and ignores what close reports: a reader has
// nothing left to lose, and a writer that must know whether its data reached
// the disk flushes or closes explicitly before (TFileHandle::Close does).
//
// Header-only, as is whole_file.h, so that a library may use it by
// including it (the workbook readers do).
//
// Thread safety: one owner is not safe for concurrent use.
#ifndef MIROL_PLATFORM_IO_FILE_DESCRIPTOR_H
#define MIROL_PLATFORM_IO_FILE_DESCRIPTOR_H

#include <unistd.h>

#include <utility>

class TFileDescriptor {
 public:
  //! Takes `fd`; a negative value (a failed open) owns nothing.
  explicit TFileDescriptor(int fd = -1) noexcept : fd_(fd) {}
  TFileDescriptor(TFileDescriptor&& other) noexcept : fd_(other.Release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor() { Reset(); }

  bool IsOpen() const { return fd_ >= 0; }
  int Get() const { return fd_; }
  //! Hands the descriptor to the caller, who closes it from then on.
  int Release() noexcept { return std::exchange(fd_, -1); }
  //! Closes what is owned and takes `fd`.
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;  // -1 when nothing is owned
};

#endif  // MIROL_PLATFORM_IO_FILE_DESCRIPTOR_H
