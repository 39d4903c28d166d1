// The engine's re-entrant reader/writer lock.
//
// Tables, databases, record managers, the session list and streams each own
// one. Unlike std::shared_mutex it is re-entrant: a thread that holds the
// lock may take it again in either kind, and a sole reader may turn its hold
// into the write hold. Each level taken is given back by one EndAccess.
//
// Admission rules:
//   1. BeginRead is admitted whenever no writer holds the lock, even while
//      writers wait (writers can starve while readers keep arriving), and at
//      once for a thread that already holds the lock in any kind.
//   2. BeginWrite is admitted when the lock is free, or when the calling
//      thread is its only holder (the upgrade of a sole reader).
//   3. A thread that waits gives up its time slice and tries again; the
//      bookkeeping mutex is never held while waiting, so a waiter never
//      blocks a holder.
//
// Invariants between calls (guarded by mutex_):
//   - holders_ and hold_counts_ have the same length; every count is >= 1;
//   - state_ is 0 when free, n > 0 when read-held by n threads, -1 when
//     write-held, and then exactly one thread holds the lock.
//
// The uncontended path takes one uncontended mutex (an atomic exchange, no
// system call). Errors: 11638 from EndAccess by a thread that holds nothing.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_READ_WRITE_THREAD_SYNC_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_READ_WRITE_THREAD_SYNC_H

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The operating system's id of the calling thread (cached per thread).
std::int32_t TesselCurrentThreadId();

class TTesselReadWriteThreadSync {
 public:
  TTesselReadWriteThreadSync() = default;
  TTesselReadWriteThreadSync(const TTesselReadWriteThreadSync&) = delete;
  TTesselReadWriteThreadSync& operator=(const TTesselReadWriteThreadSync&) = delete;
  virtual ~TTesselReadWriteThreadSync() = default;

  // Takes a shared hold (or one more level of the caller's hold).
  virtual void BeginRead() = 0;
  // Takes the exclusive hold (or one more level of the caller's hold).
  virtual void BeginWrite() = 0;
  // Gives back one level of the caller's hold. Raises ETesselException 11638
  // when the caller holds nothing; the lock is then unchanged.
  virtual void EndAccess() = 0;
};

class TTesselReadWriteThreadSyncByCriticalSections : public TTesselReadWriteThreadSync {
 public:
  TTesselReadWriteThreadSyncByCriticalSections() = default;

  void BeginRead() override;
  void BeginWrite() override;
  void EndAccess() override;

  // Names the object the lock protects, for diagnostics only. The owner must
  // outlive the lock or be reset first; the lock never dereferences it.
  void SetOwner(const void* owner, std::string_view class_name);
  const void* Owner() const { return owner_; }
  std::string OwnerClassName() const;

  // Snapshots of the bookkeeping, for diagnostics and tests.
  std::int32_t State() const;
  std::int32_t WaitingReaders() const;
  std::int32_t WaitingWriters() const;
  std::int32_t HolderCount() const;
  // The caller's number of held levels (0 when it holds nothing).
  std::int64_t HoldCountOfCurrentThread() const;

 private:
  // Index of `thread_id` among the holders, or -1. REQUIRES: mutex_ held.
  std::int32_t FindHolder(std::int32_t thread_id) const;

  mutable std::mutex mutex_;  // guards everything below

  std::int32_t waiting_readers_ = 0;         // inside BeginRead, not yet admitted
  std::int32_t waiting_writers_ = 0;         // inside BeginWrite, not yet admitted
  std::int32_t state_ = 0;                   // 0 free, n readers, -1 written
  std::vector<std::int32_t> holders_;        // thread ids of the holders
  std::vector<std::int64_t> hold_counts_;    // levels held, same order as holders_
  const void* owner_ = nullptr;              // protected object, never dereferenced
  std::string owner_class_name_ = "NULL Pointer";
};

// Holds one level of a lock for a scope. The lock must outlive the guard.
class TTesselLockGuard {
 public:
  TTesselLockGuard(TTesselReadWriteThreadSync& lock, bool write);
  TTesselLockGuard(const TTesselLockGuard&) = delete;
  TTesselLockGuard& operator=(const TTesselLockGuard&) = delete;
  ~TTesselLockGuard();

 private:
  TTesselReadWriteThreadSync& lock_;
};

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_READ_WRITE_THREAD_SYNC_H
