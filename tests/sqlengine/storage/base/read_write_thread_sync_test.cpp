/*
 * Drives a lock that many readers or one writer can hold, and that a thread may take again while
 * it holds it. State() is 0 when free, the number of reading threads when shared, and -1 under a
 * writer. Both kinds of access end with the same EndAccess call, once for each Begin call. The
 * multi-thread tests wait until the lock's own waiting counters show a blocked thread before they
 * check that it has not got in, so those checks do not depend on timing.
 */
#include "sqlengine/storage/base/read_write_thread_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sqlengine/storage/base/exception.h"

namespace {

using TLock = TTesselReadWriteThreadSyncByCriticalSections;

// Waits for a condition that another thread brings about. The deadline only
// keeps a broken lock from hanging the suite; no result depends on it.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    // Giving up returns false and lets the caller's assertion report the timeout.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

enum class TOp { kRead, kWrite, kEnd };

// The three vectors run in parallel, with one expected state and one expected level for each
// operation.
struct TSingleThreadCase {
  const char* name;
  std::vector<TOp> ops;
  std::vector<std::int32_t> states;  // state after each operation
  std::vector<std::int64_t> levels;  // caller's levels after each operation
};

TEST(TesselReadWriteThreadSyncTest, OneThreadTakesTheLockAgainInEitherKind) {
  // The state counts threads while the levels count nested calls, so two reads by one thread give
  // state 1 and level 2. After an upgrade the state stays -1 until the last level ends: the lock
  // does not fall back to shared when only the write level is closed.
  const std::vector<TSingleThreadCase> cases = {
      {"read read", {TOp::kRead, TOp::kRead, TOp::kEnd, TOp::kEnd}, {1, 1, 1, 0}, {1, 2, 1, 0}},
      {"upgrade", {TOp::kRead, TOp::kWrite, TOp::kEnd, TOp::kEnd}, {1, -1, -1, 0}, {1, 2, 1, 0}},
      {"write then read", {TOp::kWrite, TOp::kRead, TOp::kEnd, TOp::kEnd},
       {-1, -1, -1, 0}, {1, 2, 1, 0}},
      {"write write", {TOp::kWrite, TOp::kWrite, TOp::kEnd, TOp::kEnd},
       {-1, -1, -1, 0}, {1, 2, 1, 0}},
      {"upgrade then read", {TOp::kRead, TOp::kWrite, TOp::kRead, TOp::kEnd, TOp::kEnd, TOp::kEnd},
       {1, -1, -1, -1, -1, 0}, {1, 2, 3, 2, 1, 0}},
  };
  for (const TSingleThreadCase& c : cases) {
    TLock lock;
    for (std::size_t step = 0; step < c.ops.size(); ++step) {
      switch (c.ops[step]) {
        case TOp::kRead: lock.BeginRead(); break;
        case TOp::kWrite: lock.BeginWrite(); break;
        case TOp::kEnd: lock.EndAccess(); break;
      }
      EXPECT_EQ(lock.State(), c.states[step]) << c.name << " step " << step;
      EXPECT_EQ(lock.HoldCountOfCurrentThread(), c.levels[step]) << c.name << " step " << step;
    }
    // Once the last level ends, the thread's entry must be gone as well, not merely hold a count
    // of zero.
    EXPECT_EQ(lock.HolderCount(), 0) << c.name;
    EXPECT_EQ(lock.WaitingReaders(), 0) << c.name;
    EXPECT_EQ(lock.WaitingWriters(), 0) << c.name;
  }
}

// A reads and the state is 1; B asks to write and waits; C reads, making the state 2, and leaves.
// Only when A leaves does B get in. A waiting writer therefore does not hold back new readers.
TEST(TesselReadWriteThreadSyncTest, WriterWaitsForReaderWhileNewReadersAreAdmitted) {
  TLock lock;
  lock.BeginRead();  // thread A

  std::atomic<bool> writer_in{false};
  std::thread writer([&] {  // thread B
    lock.BeginWrite();
    writer_in = true;
    lock.EndAccess();
  });
  // This count shows that B has reached its wait inside BeginWrite. Without it, the check that
  // follows could pass merely because B had not started.
  ASSERT_TRUE(WaitUntil([&] { return lock.WaitingWriters() == 1; }));
  EXPECT_FALSE(writer_in);

  std::atomic<bool> reader_done{false};
  std::atomic<std::int32_t> state_seen_by_reader{0};
  std::thread reader([&] {  // thread C
    lock.BeginRead();
    state_seen_by_reader = lock.State();
    lock.EndAccess();
    // Set after EndAccess, so once the test sees it C no longer holds the lock and A alone keeps
    // the writer out.
    reader_done = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return reader_done.load(); }));
  reader.join();
  EXPECT_EQ(state_seen_by_reader, 2);
  EXPECT_FALSE(writer_in);
  EXPECT_EQ(lock.WaitingWriters(), 1);

  lock.EndAccess();
  ASSERT_TRUE(WaitUntil([&] { return writer_in.load(); }));
  // The writer sets its flag while it still holds the lock, so the state is certain to be 0 only
  // after the join.
  writer.join();
  EXPECT_EQ(lock.State(), 0);
  EXPECT_EQ(lock.HolderCount(), 0);
}

TEST(TesselReadWriteThreadSyncTest, ReaderWaitsForWriter) {
  TLock lock;
  lock.BeginWrite();
  std::atomic<bool> reader_in{false};
  std::thread reader([&] {
    lock.BeginRead();
    reader_in = true;
    lock.EndAccess();
  });
  // As with the writer above, the waiting count shows that the reader is blocked before its flag
  // is checked.
  ASSERT_TRUE(WaitUntil([&] { return lock.WaitingReaders() == 1; }));
  EXPECT_FALSE(reader_in);
  lock.EndAccess();
  ASSERT_TRUE(WaitUntil([&] { return reader_in.load(); }));
  reader.join();
  EXPECT_EQ(lock.State(), 0);
}

TEST(TesselReadWriteThreadSyncTest, UpgradeWaitsUntilTheReaderIsAlone) {
  TLock lock;
  std::atomic<bool> other_reads{false};
  std::atomic<bool> release_other{false};
  std::thread other([&] {
    lock.BeginRead();
    other_reads = true;
    while (!release_other) std::this_thread::yield();
    lock.EndAccess();
  });
  ASSERT_TRUE(WaitUntil([&] { return other_reads.load(); }));

  lock.BeginRead();
  std::atomic<bool> upgraded{false};
  std::thread upgrade([&] {
    // Runs on its own thread so the test can watch it wait; it is a fresh
    // reader turning into the writer once the other reader leaves.
    lock.BeginRead();
    lock.BeginWrite();
    upgraded = true;
    // Two calls are needed, one for the write level and one for the read level below it.
    lock.EndAccess();
    lock.EndAccess();
  });
  // The test thread has to give up its own read, or the upgrading thread would never be the only
  // reader left.
  lock.EndAccess();
  ASSERT_TRUE(WaitUntil([&] { return lock.WaitingWriters() == 1; }));
  EXPECT_FALSE(upgraded);
  // The two are the other reader and the upgrading thread, which keeps its read access while it
  // waits. When the other one leaves, the count drops to 1 and the upgrade can go ahead.
  EXPECT_EQ(lock.State(), 2);
  release_other = true;
  ASSERT_TRUE(WaitUntil([&] { return upgraded.load(); }));
  upgrade.join();
  other.join();
  EXPECT_EQ(lock.State(), 0);
}

TEST(TesselReadWriteThreadSyncTest, EndAccessWithoutHoldRaises11638AndChangesNothing) {
  TLock lock;
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    lock.BeginRead();
    holding = true;
    while (!release) std::this_thread::yield();
    lock.EndAccess();
  });
  ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));

  try {
    lock.EndAccess();
    ADD_FAILURE() << "EndAccess without a hold did not raise";
  } catch (const ETesselException& error) {
    EXPECT_EQ(error.NativeError(), 11638);
    // The item number in the message is the id of the calling thread, and the item count is the
    // number of holders, here just the one other thread.
    const std::string expected = "Invalid item number - ItemNo = " +
                                 std::to_string(TesselCurrentThreadId()) +
                                 ", ItemCount = 1 - Native error: 11638";
    EXPECT_EQ(error.what(), expected);
  }
  // The refused call must not take away the hold of the other thread.
  EXPECT_EQ(lock.State(), 1);
  EXPECT_EQ(lock.HolderCount(), 1);

  release = true;
  holder.join();
  EXPECT_THROW(lock.EndAccess(), ETesselException);  // free lock: still nothing to end
  EXPECT_EQ(lock.State(), 0);
}

TEST(TesselReadWriteThreadSyncTest, WritersExcludeEveryoneUnderLoad) {
  TLock lock;
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  // A plain integer on purpose: an atomic would hide lost updates that a faulty lock lets through.
  std::int64_t counter = 0;  // guarded by the lock under test
  std::atomic<int> torn_reads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Over 300 consecutive rounds this holds for exactly 100, whatever t is. Each thread thus
        // makes 100 reads and 200 writes, which gives 1200 writes for six threads.
        if ((round + t) % 3 == 0) {
          lock.BeginRead();
          const std::int64_t first = counter;
          std::this_thread::yield();
          if (counter != first) ++torn_reads;
          lock.EndAccess();
        } else {
          TTesselLockGuard guard(lock, true);
          const std::int64_t value = counter;
          // Yielding between the read and the write-back invites other threads in. A second writer
          // admitted here would store the same value plus one, and the final count would come out
          // too low.
          std::this_thread::yield();
          counter = value + 1;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  int writes = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int round = 0; round < kRounds; ++round) writes += (round + t) % 3 != 0;
  }
  EXPECT_EQ(counter, writes);
  EXPECT_EQ(torn_reads, 0);
  EXPECT_EQ(lock.State(), 0);
}

TEST(TesselReadWriteThreadSyncTest, OwnerIsKeptForDiagnostics) {
  TLock lock;
  EXPECT_EQ(lock.OwnerClassName(), "NULL Pointer");
  int object = 0;
  lock.SetOwner(&object, "TTesselMemoryStream");
  EXPECT_EQ(lock.Owner(), &object);
  EXPECT_EQ(lock.OwnerClassName(), "TTesselMemoryStream");
  // Without an object the given name is dropped, so the old class name does not linger either.
  lock.SetOwner(nullptr, "ignored");
  EXPECT_EQ(lock.OwnerClassName(), "NULL Pointer");
}

}  // namespace
