/*
 * Closes the held descriptor before taking another, unless both are the same.
 */
#include "platform/io/file_descriptor.h"

#include <unistd.h>

void TFileDescriptor::Reset(int fd) noexcept {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}
