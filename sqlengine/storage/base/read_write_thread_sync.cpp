// The re-entrant reader/writer lock; its rules are in the header.
#include "sqlengine/storage/base/read_write_thread_sync.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

// The lock below recognises its holders by this id, so a level taken on one thread cannot be given
// back on another.
std::int32_t TesselCurrentThreadId() {
  // One system call per thread; afterwards a thread-local read.
  thread_local const std::int32_t id = static_cast<std::int32_t>(::syscall(SYS_gettid));
  return id;
}

// The index serves both holders_ and hold_counts_, and is good only while mutex_ stays held:
// EndAccess erases entries and shifts the later ones down.
std::int32_t TTesselReadWriteThreadSyncByCriticalSections::FindHolder(
    std::int32_t thread_id) const {
  for (std::size_t i = 0; i < holders_.size(); ++i) {
    if (holders_[i] == thread_id) return static_cast<std::int32_t>(i);
  }
  return -1;
}

void TTesselReadWriteThreadSyncByCriticalSections::BeginRead() {
  const std::int32_t thread_id = TesselCurrentThreadId();
  bool counted_as_waiting = false;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      const std::int32_t holder = state_ != 0 ? FindHolder(thread_id) : -1;
      // Counts the call once, however often the loop comes round; the admission below takes it
      // back.
      if (!counted_as_waiting) {
        ++waiting_readers_;
        counted_as_waiting = true;
      }
      // An existing holder gets in even when state_ is -1; otherwise a writer that starts to read
      // would wait for itself forever.
      if (holder >= 0 || state_ != -1) {
        --waiting_readers_;
        if (holder >= 0) {
          // state_ counts threads, not levels, so re-entry leaves it alone: two reads by one
          // thread give state_ 1 and a hold count of 2.
          ++hold_counts_[static_cast<std::size_t>(holder)];
        } else {
          holders_.push_back(thread_id);
          hold_counts_.push_back(1);
          ++state_;
        }
        return;
      }
    }
    std::this_thread::yield();
  }
}

void TTesselReadWriteThreadSyncByCriticalSections::BeginWrite() {
  const std::int32_t thread_id = TesselCurrentThreadId();
  bool counted_as_waiting = false;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      const std::int32_t holder = state_ != 0 ? FindHolder(thread_id) : -1;
      if (!counted_as_waiting) {
        ++waiting_writers_;
        counted_as_waiting = true;
      }
      // A reader that asks to write keeps its read hold while it waits here for the other holders
      // to leave.
      if (state_ == 0 || (holder >= 0 && holders_.size() == 1)) {
        --waiting_writers_;
        // An upgrade turns 1 into -1, and it stays -1 until the thread's last level is given back:
        // after BeginRead, BeginWrite and one EndAccess the lock is still write-held.
        state_ = -1;
        if (holder >= 0) {
          ++hold_counts_[static_cast<std::size_t>(holder)];
        } else {
          holders_.push_back(thread_id);
          hold_counts_.push_back(1);
        }
        return;
      }
    }
    std::this_thread::yield();
  }
}

void TTesselReadWriteThreadSyncByCriticalSections::EndAccess() {
  const std::int32_t thread_id = TesselCurrentThreadId();
  std::lock_guard<std::mutex> guard(mutex_);
  const std::int32_t holder = FindHolder(thread_id);
  // Checked before anything is changed, so the lock keeps its state when this raises.
  if (holder < 0) {
    throw ETesselException(kInvalidItemNumber11638, {thread_id, static_cast<std::int64_t>(holders_.size())});
  }
  const auto index = static_cast<std::size_t>(holder);
  if (--hold_counts_[index] > 0) return;
  // Both vectors lose the same index, which keeps each count beside its thread.
  holders_.erase(holders_.begin() + holder);
  hold_counts_.erase(hold_counts_.begin() + holder);
  // A writer is the sole holder, so its leaving frees the lock; otherwise one reader fewer
  // remains, for example 3 becomes 2.
  if (state_ < 1) {
    state_ = 0;
  } else {
    --state_;
  }
}

void TTesselReadWriteThreadSyncByCriticalSections::SetOwner(const void* owner,
                                                              std::string_view class_name) {
  std::lock_guard<std::mutex> guard(mutex_);
  owner_ = owner;
  owner_class_name_ = owner != nullptr ? std::string(class_name) : "NULL Pointer";
}

std::string TTesselReadWriteThreadSyncByCriticalSections::OwnerClassName() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return owner_class_name_;
}

// The mutex makes the read consistent, but the value may be out of date as soon as it is returned.
std::int32_t TTesselReadWriteThreadSyncByCriticalSections::State() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return state_;
}

std::int32_t TTesselReadWriteThreadSyncByCriticalSections::WaitingReaders() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return waiting_readers_;
}

std::int32_t TTesselReadWriteThreadSyncByCriticalSections::WaitingWriters() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return waiting_writers_;
}

std::int32_t TTesselReadWriteThreadSyncByCriticalSections::HolderCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<std::int32_t>(holders_.size());
}

std::int64_t TTesselReadWriteThreadSyncByCriticalSections::HoldCountOfCurrentThread() const {
  const std::int32_t thread_id = TesselCurrentThreadId();
  std::lock_guard<std::mutex> guard(mutex_);
  const std::int32_t holder = FindHolder(thread_id);
  return holder < 0 ? 0 : hold_counts_[static_cast<std::size_t>(holder)];
}

// If taking the lock throws, the guard was never constructed and its destructor does not run, so
// no level is given back that was not taken.
TTesselLockGuard::TTesselLockGuard(TTesselReadWriteThreadSync& lock, bool write) : lock_(lock) {
  if (write) {
    lock_.BeginWrite();
  } else {
    lock_.BeginRead();
  }
}

TTesselLockGuard::~TTesselLockGuard() {
  try {
    lock_.EndAccess();
  } catch (...) {
    // The guard took the level it gives back, so this cannot fail; a
    // destructor must not throw in any case.
  }
}
