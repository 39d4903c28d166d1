// Caps the size of the files this process may write, as a full disk would:
// a write that reaches past the cap fails (EFBIG) instead of raising the
// signal that would end the process. The limit and the signal's handling
// are restored when the object goes.
#ifndef MIROL_TESTS_DBF_SUPPORT_FILE_SIZE_LIMIT_H
#define MIROL_TESTS_DBF_SUPPORT_FILE_SIZE_LIMIT_H

#include <sys/resource.h>

#include <csignal>

class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    saved_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_signal_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*saved_signal_)(int) = nullptr;
};

#endif  // MIROL_TESTS_DBF_SUPPORT_FILE_SIZE_LIMIT_H
