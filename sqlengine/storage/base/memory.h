// The engine's memory manager: every block of data the engine holds
// (records, pages, buffers, values, BLOB blocks) comes from here.
//
// Each block is guarded so that a wrong pointer or a write past its end is
// caught when the block is freed, the engine's total usage is kept against an
// optional limit, and the calls are counted.
//
// Block layout (offsets from the data address the caller receives):
//
//   OFFSET  SIZE  DESCRIPTION
//   -16     7     alignment padding (not part of the header)
//    -9     4     data size in bytes (u32, little-endian)
//    -5     1     allocation method (TTesselAllocationMethod)
//    -4     4     header signature 0xACCACCAC
//     0     size  the data, 16-byte aligned
//   size    4     trailer signature 0xACCEACCE
//
// The 9-byte header sits at the end of a 16-byte prefix so that the data is
// aligned for any type. The allocation method follows from the block size
// t = size + 13 (the size of header, data and trailer): global memory when
// t > 726 and either t <= 64,500 or t > 1,048,576, the heap otherwise.
// Virtual memory is never chosen by that rule but can be asked for.
//
// Usage is the sum of the data sizes of all live blocks; a limit of 0 means
// no limit. A request that would take the usage beyond the limit fails and
// leaves the usage unchanged.
//
// Errors (ETesselException): 30286 zero size, 30004 limit, 30015 GetMem
// failure, 30001/30002/30005 wrong header, 30137 overrun (raised after the
// block was released), 30138 other free failure, 30014 ReallocMem failure.
//
// Thread safety: every operation may be called from any thread; usage, peak
// and counters are atomic.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_MEMORY_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_MEMORY_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/base/error_table.h"

enum class TTesselAllocationMethod : std::uint8_t {
  kHeap = 0,     // the program's heap
  kVirtual = 1,  // pages of their own, mapped read-write
  kGlobal = 2,   // the large-block allocator
};

class TTesselMemoryManager {
 public:
  static constexpr std::uint32_t kHeaderSignature = 0xACCACCACu;
  static constexpr std::uint32_t kTrailerSignature = 0xACCEACCEu;
  static constexpr std::int64_t kHeaderSize = 9;
  static constexpr std::int64_t kTrailerSize = 4;

  TTesselMemoryManager() = default;
  TTesselMemoryManager(const TTesselMemoryManager&) = delete;
  TTesselMemoryManager& operator=(const TTesselMemoryManager&) = delete;

  // A new block of `size` bytes, contents undefined.
  void* GetMem(std::int64_t size);
  // A new block of `size` bytes, zero-filled.
  void* AllocMem(std::int64_t size);
  // A new block with the given method value; values other than the three
  // methods are refused (30340 inside 30015).
  void* GetMemWithMethod(std::int64_t size, std::uint8_t method);
  // Frees the block and sets the reference to null; a null reference is left
  // alone.
  void FreeAndNillMem(void*& block);
  template <typename T>
  void FreeAndNillMem(T*& block) {
    // `raw` is null once the block is gone, also when the release then
    // reports an overrun, so it goes back to `block` on every exit.
    void* raw = block;
    TScopeGuard give_back([&] { block = static_cast<T*>(raw); });
    FreeAndNillMem(raw);
  }
  // Resizes the block to `new_size`, keeping min(old, new) bytes; with
  // `zero_fill` the bytes after the old size are zeroed. A null block is
  // allocated. On failure the reference is unchanged, except after an
  // overrun of the old block, which is released and the reference nulled.
  void ReallocMem(void*& block, std::int64_t new_size, bool zero_fill = false);
  void ReallocMemAndZero(void*& block, std::int64_t new_size) {
    ReallocMem(block, new_size, true);
  }
  // The data size of a block; 0 for null; 30005 for a wrong header.
  std::int64_t GetMemoryBlockSize(const void* block) const;
  // The method the block was allocated with; 30005 for a wrong header.
  TTesselAllocationMethod GetMemoryBlockMethod(const void* block) const;
  // The method the size rule picks for a block of `size` data bytes.
  static TTesselAllocationMethod MethodForSize(std::int64_t size);

  // The system's available physical memory, capped by the limit when one is
  // set; the system figure is remembered in LastAvailableMemory and read
  // again once it is older than kAvailableMemoryReuseMs. The figure only
  // sizes the budgets of temporary stores (a tenth of it), which a second's
  // drift hardly moves, while the read costs tens of microseconds of kernel
  // time: more than the rest of a small statement that happens to pay it.
  std::int64_t AvailableMemory();
  static constexpr std::int64_t kAvailableMemoryReuseMs = 1000;
  // Copies count bytes; the areas may overlap.
  static void MoveBytes(const void* source, void* destination, std::int64_t count);

  std::int64_t Limit() const { return limit_.load(std::memory_order_relaxed); }
  void SetLimit(std::int64_t limit) { limit_.store(limit, std::memory_order_relaxed); }
  std::int64_t CurrentUsage() const { return current_usage_.load(std::memory_order_relaxed); }
  std::int64_t PeakUsage() const { return peak_usage_.load(std::memory_order_relaxed); }
  std::int64_t LastAvailableMemory() const {
    return last_available_memory_.load(std::memory_order_relaxed);
  }
  std::int64_t GetMemCalls() const { return get_mem_calls_.load(std::memory_order_relaxed); }
  std::int64_t AllocMemCalls() const { return alloc_mem_calls_.load(std::memory_order_relaxed); }
  std::int64_t FreeAndNillMemCalls() const {
    return free_and_nill_mem_calls_.load(std::memory_order_relaxed);
  }
  std::int64_t ReallocMemCalls() const {
    return realloc_mem_calls_.load(std::memory_order_relaxed);
  }

 private:
  // Allocation without counting the call; `zeroed` asks for zero-filled data.
  void* Allocate(std::int64_t size, std::uint8_t method, bool zeroed);
  // Release without counting the call.
  void Release(void*& block, const TTesselError& bad_header_code);
  void ReallocInternal(void*& block, std::int64_t new_size, bool zero_fill);
  // Adds `size` to the usage unless that passes the limit (30004).
  void ReserveUsage(std::int64_t size);
  void ReturnUsage(std::int64_t size);
  static std::int64_t ReadSystemAvailableMemory();

  std::atomic<std::int64_t> limit_{0};                  // 0: no limit
  std::atomic<std::int64_t> current_usage_{0};          // data bytes of live blocks
  std::atomic<std::int64_t> peak_usage_{0};             // highest usage seen
  std::atomic<std::int64_t> last_available_memory_{0};  // system figure, as last read
  std::atomic<std::int64_t> available_read_at_ms_{-1};  // when, on the steady clock; -1 never
  std::atomic<std::int64_t> get_mem_calls_{0};          // calls from outside only
  std::atomic<std::int64_t> alloc_mem_calls_{0};
  std::atomic<std::int64_t> free_and_nill_mem_calls_{0};
  std::atomic<std::int64_t> realloc_mem_calls_{0};
};

// The one manager of the process.
TTesselMemoryManager& TesselMemoryManager();

// Owns one block of the process's manager. The deleter never throws: an
// overrun found on this path is dropped, so callers that must hear of one
// free the block themselves with FreeAndNillMem.
struct TTesselMemoryDeleter {
  void operator()(void* block) const noexcept;
};
using TTesselMemoryPtr = std::unique_ptr<std::uint8_t, TTesselMemoryDeleter>;

// A block of the process's manager in an owner (GetMem / AllocMem).
TTesselMemoryPtr TesselGetMem(std::int64_t size);
TTesselMemoryPtr TesselAllocMem(std::int64_t size);

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_MEMORY_H
