/*
 * Checks the memory manager from outside, through its counters, its error codes and the raw bytes
 * around each block. Most tests share a fixture that owns one manager and turns a thrown error
 * into a code and a stored message. A block is obtained, sometimes damaged on purpose, then
 * reallocated or released, and the usage figure is compared at the steps that matter. Each fixture
 * test must give back its blocks, because the teardown demands zero usage. The final test goes
 * through the process-wide manager instead and so compares against a figure taken beforehand.
 */
#include "sqlengine/storage/base/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sqlengine/storage/base/exception.h"

namespace {

// Each test uses a manager of its own so the usage figures are exact.
class TesselMemoryTest : public ::testing::Test {
 protected:
  // Runs after each fixture test, so a block that a test leaves allocated fails that test even if
  // its own checks passed.
  void TearDown() override { EXPECT_EQ(manager_.CurrentUsage(), 0); }

  // Returns the native error code of the exception, or 0 when the action completes. The message is
  // stored only on a throw, so after a success last_message_ still holds the text of an earlier
  // failure. Exceptions of other types pass through to the test framework.
  std::int32_t CodeOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const ETesselException& error) {
      last_message_ = error.what();
      return error.NativeError();
    }
    return 0;
  }

  TTesselMemoryManager manager_;
  std::string last_message_;
};

// The rule works on t, the data size plus 13 bytes of header and trailer: 713 + 13 = 726. The
// cases sit on both sides of each edge: heap up to 726, global from 727 to 64,500, heap again up
// to 1,048,576, and global above that.
TEST_F(TesselMemoryTest, MethodFollowsTheBlockSizeRule) {
  struct TCase {
    std::int64_t size;
    TTesselAllocationMethod method;
  };
  const TCase cases[] = {
      {1, TTesselAllocationMethod::kHeap},
      {713, TTesselAllocationMethod::kHeap},        // t = 726
      {714, TTesselAllocationMethod::kGlobal},      // t = 727
      {64487, TTesselAllocationMethod::kGlobal},    // t = 64,500
      {64488, TTesselAllocationMethod::kHeap},      // t = 64,501
      {1048563, TTesselAllocationMethod::kHeap},    // t = 1,048,576
      {1048564, TTesselAllocationMethod::kGlobal},  // t = 1,048,577
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TTesselMemoryManager::MethodForSize(c.size), c.method) << c.size;
    void* block = manager_.GetMem(c.size);
    EXPECT_EQ(manager_.GetMemoryBlockMethod(block), c.method) << c.size;
    EXPECT_EQ(manager_.GetMemoryBlockSize(block), c.size);
    // The alignment promise is for the data address, not for the start of the nine-byte header in
    // front of it.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << c.size;
    // The fill has to stop exactly at c.size. The trailer begins at the next byte, and changing it
    // would make the release below raise an overrun error.
    std::memset(block, 0x5A, static_cast<std::size_t>(c.size));  // whole data is usable
    manager_.FreeAndNillMem(block);
    EXPECT_EQ(block, nullptr);
  }
}

// For a 10-byte request the size field is at offsets -9 to -6, a single byte at -5, the signature
// at -4 to -1, the data at 0 to 9 and the trailer at 10 to 13.
TEST_F(TesselMemoryTest, HeaderAndTrailerAreLaidOutAroundTheData) {
  auto* block = static_cast<std::uint8_t*>(manager_.GetMem(10));
  std::uint32_t size;
  std::uint32_t signature;
  std::uint32_t trailer;
  // The fields are copied out with memcpy because offsets -9 and +10 from a 16-byte aligned
  // address are not aligned for a 32-bit read.
  std::memcpy(&size, block - 9, 4);
  std::memcpy(&signature, block - 4, 4);
  std::memcpy(&trailer, block + 10, 4);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(block[-5], 0);
  EXPECT_EQ(signature, 0xACCACCACu);
  EXPECT_EQ(trailer, 0xACCEACCEu);
  manager_.FreeAndNillMem(block);
}

// With 900 bytes in use and a limit of 1000, a request for 101 would give 1001 and is refused,
// while 100 lands exactly on the limit and is granted. Only data bytes count; the 13 bytes of
// header and trailer are not charged.
TEST_F(TesselMemoryTest, LimitIsCheckedOnBothSides) {
  manager_.SetLimit(1000);
  void* base = manager_.GetMem(900);
  struct TCase {
    std::int64_t size;
    bool fits;
  };
  for (const TCase& c : {TCase{101, false}, TCase{100, true}}) {
    // A throw inside GetMem skips the assignment, so a refused request leaves this null and there
    // is nothing to release in that branch.
    void* extra = nullptr;
    const std::int32_t code = CodeOf([&] { extra = manager_.GetMem(c.size); });
    if (c.fits) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(manager_.CurrentUsage(), 1000);
      manager_.FreeAndNillMem(extra);
    } else {
      EXPECT_EQ(code, 30004);
      EXPECT_EQ(last_message_, "Memory limit exceeded (Limit = 1000 bytes) - Native error: 30004");
      EXPECT_EQ(manager_.CurrentUsage(), 900);
    }
  }
  // A growing reallocation is held to the same limit.
  EXPECT_EQ(CodeOf([&] { manager_.ReallocMem(base, 1001); }), 30014);
  // ReallocMem reports its own code and embeds the text of the inner failure, so the limit message
  // is searched for rather than compared whole.
  EXPECT_NE(last_message_.find("Memory limit exceeded (Limit = 1000 bytes)"), std::string::npos);
  // A growth refused by the limit leaves the pointer and the old block intact, so the caller still
  // owns 900 bytes and has to release them.
  EXPECT_EQ(manager_.GetMemoryBlockSize(base), 900);
  manager_.FreeAndNillMem(base);
}

// Zero has a code of its own, while a negative size and one too large for the size field share
// 30015. The value 2^32 is the first that does not fit, as 32 bits end at 4,294,967,295.
TEST_F(TesselMemoryTest, RefusedSizes) {
  struct TCase {
    std::int64_t size;
    std::int32_t code;
  };
  const TCase cases[] = {
      {0, 30286},
      {-1, 30015},
      {std::int64_t{1} << 32, 30015},  // the size field is 32 bits wide
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CodeOf([&] { manager_.GetMem(c.size); }), c.code) << c.size;
  }
  // Repeated because last_message_ now holds the text of the last table row, not that of the
  // zero-byte request.
  EXPECT_EQ(CodeOf([&] { manager_.GetMem(0); }), 30286);
  EXPECT_EQ(last_message_, "Cannot alocate 0 bytes - Native error: 30286");
}

TEST_F(TesselMemoryTest, OverrunIsReportedAfterTheBlockIsReleased) {
  void* block = manager_.GetMem(32);
  // XOR with 0xFF changes the trailer byte whatever its value is, which a plain assignment would
  // not guarantee.
  static_cast<std::uint8_t*>(block)[32] ^= 0xFF;  // one byte past the end
  EXPECT_EQ(manager_.CurrentUsage(), 32);
  // The error reports damage already done and does not mean that the release failed. The pointer
  // is null and the usage is back to 0 when the exception arrives, so a caller must not try to
  // free the block again.
  EXPECT_EQ(CodeOf([&] { manager_.FreeAndNillMem(block); }), 30137);
  EXPECT_EQ(last_message_, "Memory overrun detected - Native error: 30137");
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(manager_.CurrentUsage(), 0);

  // A typed pointer is nulled the same way: the block it named is gone.
  auto* typed = static_cast<std::uint8_t*>(manager_.GetMem(16));
  typed[16] ^= 0xFF;
  // A std::uint8_t* variable cannot bind to a void*&, so the typed form of the call is checked
  // separately from the one above.
  EXPECT_EQ(CodeOf([&] { manager_.FreeAndNillMem(typed); }), 30137);
  EXPECT_EQ(typed, nullptr);
  EXPECT_EQ(manager_.CurrentUsage(), 0);
}

// A bad header is treated differently from a bad trailer: the block is not released, the pointer
// keeps its value and the 16 bytes stay in the usage figure. The code depends on the entry point:
// 30001 from freeing, 30005 from the size query, and 30014 from reallocation, which wraps an inner
// 30002.
TEST_F(TesselMemoryTest, WrongHeaderIsRefusedAndNothingIsFreed) {
  auto* block = static_cast<std::uint8_t*>(manager_.GetMem(16));
  block[-1] ^= 0x01;  // damage the header signature
  void* raw = block;
  EXPECT_EQ(CodeOf([&] { manager_.FreeAndNillMem(raw); }), 30001);
  EXPECT_EQ(raw, block);
  std::uint8_t* typed = block;
  EXPECT_EQ(CodeOf([&] { manager_.FreeAndNillMem(typed); }), 30001);
  EXPECT_EQ(typed, block);
  EXPECT_EQ(CodeOf([&] { manager_.GetMemoryBlockSize(block); }), 30005);
  EXPECT_EQ(CodeOf([&] { manager_.ReallocMem(raw, 32); }), 30014);
  EXPECT_EQ(last_message_,
            "ReallocMem error: Invalid pointer - Native error: 30002 - Native error: 30014");
  EXPECT_EQ(manager_.CurrentUsage(), 16);
  // Flipping the same bit again restores the signature. Without this the release would be refused
  // and the teardown would find 16 bytes in use.
  block[-1] ^= 0x01;
  manager_.FreeAndNillMem(raw);
}

// Covers growing, shrinking and crossing between allocation methods. Going from 700 to 800 moves t
// from 713 to 813 and so from heap to global, which means that the content has to survive a change
// of allocator.
TEST_F(TesselMemoryTest, ReallocationKeepsTheDataAndZeroesOnRequest) {
  struct TCase {
    std::int64_t from;
    std::int64_t to;
    bool zero;
  };
  const TCase cases[] = {
      {10, 20, true},             // the Part's example
      {10, 20, false},
      {20, 10, true},             // shrinking keeps the first bytes
      {700, 800, true},           // heap to global
      {2000000, 100, false},      // global to heap
      {100, 2000000, true},
  };
  for (const TCase& c : cases) {
    void* block = manager_.GetMem(c.from);
    auto* bytes = static_cast<std::uint8_t*>(block);
    // The pattern repeats only after 256 bytes, since 7 and 256 share no factor, so data shifted
    // by a few bytes would not pass for the original.
    for (std::int64_t i = 0; i < c.from; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    manager_.ReallocMem(block, c.to, c.zero);
    // The block may have moved, so the byte pointer has to be taken again from the updated
    // variable.
    bytes = static_cast<std::uint8_t*>(block);
    EXPECT_EQ(manager_.GetMemoryBlockSize(block), c.to);
    EXPECT_EQ(manager_.GetMemoryBlockMethod(block), TTesselMemoryManager::MethodForSize(c.to));
    EXPECT_EQ(manager_.CurrentUsage(), c.to);
    // Only the shorter of the two lengths can survive. For 20 to 10 this is 10, and the zero check
    // below then has no bytes to visit.
    const std::int64_t kept = std::min(c.from, c.to);
    for (std::int64_t i = 0; i < kept; ++i) {
      ASSERT_EQ(bytes[i], static_cast<std::uint8_t>(i * 7 + 1)) << c.from << "->" << c.to;
    }
    // Bytes added without the zero request have no promised content, so they are left unchecked.
    if (c.zero) {
      for (std::int64_t i = kept; i < c.to; ++i) ASSERT_EQ(bytes[i], 0) << i;
    }
    manager_.FreeAndNillMem(block);  // the trailer was moved along
  }
}

TEST_F(TesselMemoryTest, ReallocationOfVirtualMemoryAndOfNothing) {
  // The method is forced here, as the size rule would give heap for 100 bytes. The reallocation
  // does not keep the forced method: it applies the rule to the new size, and 200 + 13 = 213 means
  // heap.
  void* block = manager_.GetMemWithMethod(100, 1);
  EXPECT_EQ(manager_.GetMemoryBlockMethod(block), TTesselAllocationMethod::kVirtual);
  std::memset(block, 0x11, 100);
  manager_.ReallocMemAndZero(block, 200);
  EXPECT_EQ(manager_.GetMemoryBlockMethod(block), TTesselAllocationMethod::kHeap);
  // Index 99 is the last byte carried over and index 100 the first one added, so the pair pins the
  // edge between copied and zeroed data.
  EXPECT_EQ(static_cast<std::uint8_t*>(block)[99], 0x11);
  EXPECT_EQ(static_cast<std::uint8_t*>(block)[100], 0);
  manager_.FreeAndNillMem(block);

  void* fresh = nullptr;
  // Reallocating a null pointer acts as a plain allocation. With no old data to keep, the zeroing
  // covers the whole block up to its last byte.
  manager_.ReallocMemAndZero(fresh, 8);
  EXPECT_EQ(manager_.GetMemoryBlockSize(fresh), 8);
  EXPECT_EQ(static_cast<std::uint8_t*>(fresh)[7], 0);
  manager_.FreeAndNillMem(fresh);
}

TEST_F(TesselMemoryTest, ReallocationOfAnOverrunBlockReleasesIt) {
  void* block = manager_.GetMem(8);
  // Neither byte value in the trailer, AC or CE, is zero, so writing 0 is sure to damage it.
  static_cast<std::uint8_t*>(block)[8] = 0;
  EXPECT_EQ(CodeOf([&] { manager_.ReallocMem(block, 16); }), 30014);
  EXPECT_NE(last_message_.find("Memory overrun detected"), std::string::npos);
  // Unlike a refusal by the limit, this failure consumes the block. The test has nothing left to
  // release, and the teardown confirms that the usage is zero.
  EXPECT_EQ(block, nullptr);
}

// Each exception layer appends its own code, so the text carries the inner 30340 first and the
// outer 30015 last.
TEST_F(TesselMemoryTest, UnknownMethodIsRefused) {
  EXPECT_EQ(CodeOf([&] { manager_.GetMemWithMethod(10, 3); }), 30015);
  EXPECT_EQ(last_message_,
            "GetMem error: Unknown GetMem method type: 3 - Native error: 30340"
            " - Native error: 30015");
}

TEST_F(TesselMemoryTest, AllocMemZeroFillsAndCountersCountOuterCallsOnly) {
  auto* block = static_cast<std::uint8_t*>(manager_.AllocMem(5000));
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(block[i], 0);
  void* raw = block;
  manager_.ReallocMem(raw, 6000);
  void* other = manager_.GetMem(1);
  manager_.FreeAndNillMem(other);
  manager_.FreeAndNillMem(raw);
  // Work that one public call does through another is not counted. The single GetMem call is the
  // one for the 1-byte block; neither AllocMem nor ReallocMem adds to it.
  EXPECT_EQ(manager_.AllocMemCalls(), 1);
  EXPECT_EQ(manager_.GetMemCalls(), 1);
  EXPECT_EQ(manager_.ReallocMemCalls(), 1);
  EXPECT_EQ(manager_.FreeAndNillMemCalls(), 2);
  // The peak is 6000 + 1. The old 5000 bytes and the new 6000 are not added together during the
  // reallocation, or the figure would be at least 11,000.
  EXPECT_EQ(manager_.PeakUsage(), 6001);
}

// Null is an accepted argument: its size is 0, and releasing it raises nothing and leaves the
// usage alone.
TEST_F(TesselMemoryTest, BlockSizeOfNothingIsZero) {
  EXPECT_EQ(manager_.GetMemoryBlockSize(nullptr), 0);
  void* none = nullptr;
  manager_.FreeAndNillMem(none);
  EXPECT_EQ(manager_.CurrentUsage(), 0);
}

TEST_F(TesselMemoryTest, AvailableMemoryIsCappedByTheLimit) {
  const std::int64_t system = manager_.AvailableMemory();
  EXPECT_GT(system, 0);
  EXPECT_EQ(manager_.LastAvailableMemory(), system);
  manager_.SetLimit(4096);
  EXPECT_EQ(manager_.AvailableMemory(), 4096);
  // The cap applies only to the returned value. The remembered figure stays uncapped, which is why
  // it can exceed the limit.
  EXPECT_GT(manager_.LastAvailableMemory(), 4096);
}

TEST_F(TesselMemoryTest, MoveBytesHandlesOverlapInBothDirections) {
  // With 24 bytes moved, each of these distances makes source and target overlap. The negative
  // ones need a copy that runs forwards and the positive ones a copy that runs backwards, or bytes
  // would be overwritten before they are read.
  for (int distance : {-9, -3, -2, -1, 0, 1, 2, 3, 4, 17}) {
    std::vector<std::uint8_t> buffer(64);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> expected = buffer;
    const int source = 20;
    const int count = 24;
    // The expected result goes through a separate copy, so overlap cannot distort the reference
    // itself.
    std::vector<std::uint8_t> copy(expected.begin() + source, expected.begin() + source + count);
    std::copy(copy.begin(), copy.end(), expected.begin() + source + distance);
    TTesselMemoryManager::MoveBytes(buffer.data() + source, buffer.data() + source + distance,
                                    count);
    EXPECT_EQ(buffer, expected) << distance;
  }
}

TEST_F(TesselMemoryTest, ConcurrentUseKeepsTheUsageExact) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      std::vector<void*> blocks;
      for (int i = 0; i < 500; ++i) blocks.push_back(manager_.GetMem(1 + (i * 37 + t) % 3000));
      // The loops take each pointer by reference so that the new address, and later the null, is
      // written back into the vector.
      for (void*& block : blocks) manager_.ReallocMem(block, 100);
      for (void*& block : blocks) manager_.FreeAndNillMem(block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(manager_.CurrentUsage(), 0);
  // Four threads make 500 requests each. The 2000 reallocations are not in this count, and a lost
  // counter update would make it fall short.
  EXPECT_EQ(manager_.GetMemCalls(), 2000);
  EXPECT_GT(manager_.PeakUsage(), 0);
}

TEST(TesselMemoryPtrTest, OwnerFreesThroughTheProcessManager) {
  // Other code in the process may hold blocks from this shared manager, so the checks compare with
  // a starting figure and not with zero.
  const std::int64_t before = TesselMemoryManager().CurrentUsage();
  {
    TTesselMemoryPtr block = TesselAllocMem(64);
    EXPECT_EQ(TesselMemoryManager().CurrentUsage(), before + 64);
    EXPECT_EQ(block.get()[63], 0);
  }
  EXPECT_EQ(TesselMemoryManager().CurrentUsage(), before);
}

}  // namespace
