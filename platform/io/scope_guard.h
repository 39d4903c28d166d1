// TScopeGuard: runs an action when a scope ends, by return or by an
// exception, for the clean-up that no owning type covers (a lock to drop, a
// flag to reset, a stream to let go).
//
// The destructor never throws: an exception from the action is swallowed,
// since a destructor that throws while another exception unwinds ends the
// program. An action whose failure the caller must hear of belongs on the
// normal path instead, before the guard (Dismiss it then, or let it find
// nothing left to do).
//
//   file.LockPage(0, true);
//   TScopeGuard unlock([&] { file.UnlockPage(0); });
//
// Thread safety: a guard belongs to the scope, and so to one thread.
#ifndef MIROL_PLATFORM_IO_SCOPE_GUARD_H
#define MIROL_PLATFORM_IO_SCOPE_GUARD_H

#include <utility>

template <typename TAction>
class [[nodiscard]] TScopeGuard {
 public:
  explicit TScopeGuard(TAction action) : action_(std::move(action)) {}
  TScopeGuard(const TScopeGuard&) = delete;
  TScopeGuard& operator=(const TScopeGuard&) = delete;
  ~TScopeGuard() {
    if (!active_) return;
    try {
      action_();
    } catch (...) {
      // Nothing can be reported from a destructor; see the header.
    }
  }

  //! The action will not run.
  void Dismiss() noexcept { active_ = false; }

 private:
  TAction action_;
  bool active_ = true;  // false once dismissed
};

#endif  // MIROL_PLATFORM_IO_SCOPE_GUARD_H
