// The engine's memory manager; the block layout is drawn in the header.
#include "sqlengine/storage/base/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

// The 9-byte header ends where the data starts, at the end of this prefix.
constexpr std::int64_t kPrefixSize = 16;
// The size field fills the four bytes from -9 to -6, directly before the method byte at -5.
constexpr std::int64_t kSizeOffset = -9;
constexpr std::int64_t kMethodOffset = -5;
constexpr std::int64_t kSignatureOffset = -4;
// Block sizes t (header + data + trailer) that bound the method rule.
constexpr std::int64_t kSmallBlockLimit = 726;
constexpr std::int64_t kMediumBlockLimit = 64500;
constexpr std::int64_t kLargeBlockLimit = 1048576;
// The size field is 32 bits wide.
constexpr std::int64_t kMaxBlockSize = 0xFFFFFFFFLL;

// Copies bytes instead of dereferencing a pointer, because the size field lies at an odd address
// and the trailer wherever the data ends.
std::uint32_t ReadU32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void WriteU32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }

// Bytes really requested from the system: 100 data bytes take 16 + 100 + 4 = 120. Release passes
// the same figure to munmap, so both sides must compute it alike.
std::int64_t AllocationSize(std::int64_t size) {
  return kPrefixSize + size + TTesselMemoryManager::kTrailerSize;
}

// Reads the four bytes before `data`, so callers rule out null first.
bool HeaderIsValid(const std::uint8_t* data) {
  return ReadU32(data + kSignatureOffset) == TTesselMemoryManager::kHeaderSignature;
}

// Keeps sizes within what the 32-bit header field can hold, so the cast in FrameBlock loses
// nothing. The plain range_error is turned into an engine error by the callers: 30015 in Allocate,
// 30014 in ReallocMem.
void CheckBlockSize(std::int64_t size) {
  if (size < 0 || size > kMaxBlockSize) throw std::range_error("Range check error");
}

// Writes the header and the trailer around the data of a fresh allocation
// and returns the data address.
std::uint8_t* FrameBlock(void* raw, std::int64_t size, std::uint8_t method) {
  std::uint8_t* data = static_cast<std::uint8_t*>(raw) + kPrefixSize;
  WriteU32(data + kSizeOffset, static_cast<std::uint32_t>(size));
  data[kMethodOffset] = method;
  WriteU32(data + kSignatureOffset, TTesselMemoryManager::kHeaderSignature);
  // The trailer follows the last data byte without a gap, so even a one-byte overrun can alter it.
  WriteU32(data + size, TTesselMemoryManager::kTrailerSignature);
  return data;
}

// Heap and global blocks both come from malloc or calloc; the two values differ only in what the
// header records. Such blocks can go to free and realloc, mapped ones cannot.
bool IsMallocMethod(std::uint8_t method) {
  return method == static_cast<std::uint8_t>(TTesselAllocationMethod::kHeap) ||
         method == static_cast<std::uint8_t>(TTesselAllocationMethod::kGlobal);
}

}  // namespace

// Worked bounds: 713 data bytes make t = 726, heap; 714 make 727, global; 64,487 make 64,500,
// still global; 64,488 go back to the heap until 1,048,563; from 1,048,564 on it is global again.
TTesselAllocationMethod TTesselMemoryManager::MethodForSize(std::int64_t size) {
  const std::int64_t total = size + kHeaderSize + kTrailerSize;
  if (total > kSmallBlockLimit && (total <= kMediumBlockLimit || total > kLargeBlockLimit)) {
    return TTesselAllocationMethod::kGlobal;
  }
  return TTesselAllocationMethod::kHeap;
}

// Claims the bytes before they are allocated, so threads racing for the last of the limit cannot
// pass it together. With a limit of 1000 and 900 in use, a request for 100 succeeds and one for
// 101 throws.
void TTesselMemoryManager::ReserveUsage(std::int64_t size) {
  std::int64_t current = current_usage_.load(std::memory_order_relaxed);
  for (;;) {
    const std::int64_t limit = limit_.load(std::memory_order_relaxed);
    if (limit > 0 && current + size > limit) {
      throw ETesselException(kMemoryLimitExceeded30004, {limit});
    }
    // A failed exchange loads the present usage into `current`, and the loop then tests the limit
    // again with that figure.
    if (current_usage_.compare_exchange_weak(current, current + size,
                                             std::memory_order_relaxed)) {
      break;
    }
  }
  const std::int64_t usage = current + size;
  // Raises the peak only while this thread's usage is higher; a failed exchange reloads `peak`, so
  // a larger value stored by another thread stays.
  std::int64_t peak = peak_usage_.load(std::memory_order_relaxed);
  while (usage > peak &&
         !peak_usage_.compare_exchange_weak(peak, usage, std::memory_order_relaxed)) {
  }
}

void TTesselMemoryManager::ReturnUsage(std::int64_t size) {
  current_usage_.fetch_sub(size, std::memory_order_relaxed);
}

// Checks the size, reserves usage, gets the memory and frames it, in that order. Failures after
// the reservation give it back and surface as 30015.
void* TTesselMemoryManager::Allocate(std::int64_t size, std::uint8_t method, bool zeroed) {
  if (size == 0) throw ETesselException(kAllocateZeroBytes30286);
  try {
    CheckBlockSize(size);
  } catch (const std::exception& error) {
    throw ETesselException(kGetMemError30015, {error.what()});
  }
  // Stands outside the try blocks so that a limit failure keeps its own code, 30004, and nothing
  // is given back that was never reserved.
  ReserveUsage(size);
  void* raw = nullptr;
  try {
    const auto total = static_cast<std::size_t>(AllocationSize(size));
    switch (static_cast<TTesselAllocationMethod>(method)) {
      case TTesselAllocationMethod::kHeap:
      case TTesselAllocationMethod::kGlobal:
        raw = zeroed ? std::calloc(1, total) : std::malloc(total);
        break;
      case TTesselAllocationMethod::kVirtual:
        // Anonymous pages arrive zero-filled, so `zeroed` needs no extra work here.
        raw = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) raw = nullptr;
        break;
      default:
        // Caught by the std::exception handler below, which returns the usage and wraps this
        // message in 30015.
        throw ETesselException(kUnknownGetMemMethod30340, {method});
    }
    if (raw == nullptr) throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
    ReturnUsage(size);
    throw ETesselException(kGetMemError30015, {"Out of memory"});
  } catch (const std::exception& error) {
    ReturnUsage(size);
    throw ETesselException(kGetMemError30015, {error.what()});
  }
  return FrameBlock(raw, size, method);
}

// Frees a block after checking its frame. A wrong header frees nothing and leaves reference and
// usage as they were; an overrun is reported only once the block is gone. `bad_header_code` lets
// each caller report a wrong header under its own row.
void TTesselMemoryManager::Release(void*& block, const TTesselError& bad_header_code) {
  if (block == nullptr) return;
  auto* data = static_cast<std::uint8_t*>(block);
  if (!HeaderIsValid(data)) throw ETesselException(bad_header_code);
  const std::int64_t size = ReadU32(data + kSizeOffset);
  const std::uint8_t method = data[kMethodOffset];
  // Everything needed from the block is read before it is freed; the overrun is only remembered
  // here.
  const bool overrun = ReadU32(data + size) != kTrailerSignature;
  void* raw = data - kPrefixSize;
  if (IsMallocMethod(method)) {
    std::free(raw);
  } else if (method == static_cast<std::uint8_t>(TTesselAllocationMethod::kVirtual)) {
    ::munmap(raw, static_cast<std::size_t>(AllocationSize(size)));
  } else {
    // The header signature survived but the method did not: the block cannot
    // be released safely, so it is refused like a foreign pointer.
    throw ETesselException(bad_header_code);
  }
  ReturnUsage(size);
  // Nulled before the overrun is thrown, so a caller that catches the error does not hold a
  // dangling reference.
  block = nullptr;
  if (overrun) throw ETesselException(kMemoryOverrun30137);
}

void* TTesselMemoryManager::GetMem(std::int64_t size) {
  // Counted before the attempt, so failed requests are included.
  get_mem_calls_.fetch_add(1, std::memory_order_relaxed);
  return Allocate(size, static_cast<std::uint8_t>(MethodForSize(size)), false);
}

void* TTesselMemoryManager::AllocMem(std::int64_t size) {
  alloc_mem_calls_.fetch_add(1, std::memory_order_relaxed);
  return Allocate(size, static_cast<std::uint8_t>(MethodForSize(size)), true);
}

// The method is a raw byte that Allocate checks. This is the way to get a mapped block, since
// MethodForSize picks only heap or global.
void* TTesselMemoryManager::GetMemWithMethod(std::int64_t size, std::uint8_t method) {
  get_mem_calls_.fetch_add(1, std::memory_order_relaxed);
  return Allocate(size, method, false);
}

void TTesselMemoryManager::FreeAndNillMem(void*& block) {
  free_and_nill_mem_calls_.fetch_add(1, std::memory_order_relaxed);
  try {
    Release(block, kInvalidPointer30001);
  } catch (const ETesselException&) {
    // Engine errors such as 30001 and 30137 pass through with their own codes; only other
    // exceptions are wrapped in 30138.
    throw;
  } catch (const std::exception& error) {
    throw ETesselException(kFreeAndNilMemError30138, {error.what()});
  }
}

// Resizes in place through realloc when old and new method both belong to the C heap, otherwise by
// allocating, copying and releasing. Throws errors of several kinds, which ReallocMem wraps.
void TTesselMemoryManager::ReallocInternal(void*& block, std::int64_t new_size, bool zero_fill) {
  if (block == nullptr) {
    block = Allocate(new_size, static_cast<std::uint8_t>(MethodForSize(new_size)), zero_fill);
    return;
  }
  auto* data = static_cast<std::uint8_t*>(block);
  if (!HeaderIsValid(data)) throw ETesselException(kInvalidPointer30002);
  const std::int64_t old_size = ReadU32(data + kSizeOffset);
  const std::uint8_t old_method = data[kMethodOffset];
  if (ReadU32(data + old_size) != kTrailerSignature) {
    // Always throws, since the damaged trailer is still there, so nothing below runs on an overrun
    // block.
    Release(block, kInvalidPointer30002);  // releases, then reports the overrun
  }
  // Size 0 is refused, not taken as a request to free; the old block stays valid.
  if (new_size == 0) throw ETesselException(kAllocateZeroBytes30286);
  CheckBlockSize(new_size);
  const auto new_method = static_cast<std::uint8_t>(MethodForSize(new_size));
  if (IsMallocMethod(old_method) && IsMallocMethod(new_method)) {
    // Both live in the C heap: let realloc move as little as it can.
    const std::int64_t delta = new_size - old_size;
    // Growth is reserved before realloc and shrinkage returned after it, so a failure leaves the
    // usage right. Going from 100 to 150 bytes reserves just 50.
    if (delta > 0) ReserveUsage(delta);
    void* raw =
        std::realloc(data - kPrefixSize, static_cast<std::size_t>(AllocationSize(new_size)));
    // A failed realloc leaves the old block intact, and `block` still points to it.
    if (raw == nullptr) {
      if (delta > 0) ReturnUsage(delta);
      throw std::runtime_error("Out of memory");
    }
    if (delta < 0) ReturnUsage(-delta);
    // The frame is written anew because the size changed and the trailer belongs at the new end.
    // When the block grows, the old trailer now lies inside the data, where `zero_fill` clears it.
    std::uint8_t* moved = FrameBlock(raw, new_size, new_method);
    if (zero_fill && delta > 0) std::memset(moved + old_size, 0, static_cast<std::size_t>(delta));
    block = moved;
    return;
  }
  // Old and new block are alive together here, so the limit must have room for the whole new size,
  // not just the growth.
  void* fresh = Allocate(new_size, new_method, false);
  auto* target = static_cast<std::uint8_t*>(fresh);
  std::memcpy(target, data, static_cast<std::size_t>(std::min(old_size, new_size)));
  if (zero_fill && new_size > old_size) {
    std::memset(target + old_size, 0, static_cast<std::size_t>(new_size - old_size));
  }
  Release(block, kInvalidPointer30002);
  block = fresh;
}

void TTesselMemoryManager::ReallocMem(void*& block, std::int64_t new_size, bool zero_fill) {
  realloc_mem_calls_.fetch_add(1, std::memory_order_relaxed);
  try {
    ReallocInternal(block, new_size, zero_fill);
  } catch (const std::exception& error) {
    // Wraps engine errors too: a wrong header or a passed limit arrives as 30014, with the
    // original message as its argument.
    throw ETesselException(kReallocMemError30014, {error.what()});
  }
}

std::int64_t TTesselMemoryManager::GetMemoryBlockSize(const void* block) const {
  if (block == nullptr) return 0;
  const auto* data = static_cast<const std::uint8_t*>(block);
  if (!HeaderIsValid(data)) throw ETesselException(kInvalidPointer30005);
  return ReadU32(data + kSizeOffset);
}

// Unlike GetMemoryBlockSize, which answers 0 for null, this throws for null, as there is no method
// to return.
TTesselAllocationMethod TTesselMemoryManager::GetMemoryBlockMethod(const void* block) const {
  const auto* data = static_cast<const std::uint8_t*>(block);
  if (data == nullptr || !HeaderIsValid(data)) {
    throw ETesselException(kInvalidPointer30005);
  }
  return static_cast<TTesselAllocationMethod>(data[kMethodOffset]);
}

std::int64_t TTesselMemoryManager::AvailableMemory() {
  // Every temporary table sizes its stores by this figure, and a query
  // makes one per join: the system's figure is read again only after a
  // while, not for each table (a read of /proc/meminfo costs more than
  // making a small table). The limit applies at once.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  const std::int64_t read_at = available_read_at_ms_.load(std::memory_order_relaxed);
  std::int64_t available = last_available_memory_.load(std::memory_order_relaxed);
  // Reads anew when there is no usable figure yet or when it is at least kAvailableMemoryReuseMs
  // old.
  if (available <= 0 || read_at < 0 || now - read_at >= kAvailableMemoryReuseMs) {
    available = ReadSystemAvailableMemory();
    last_available_memory_.store(available, std::memory_order_relaxed);
    available_read_at_ms_.store(now, std::memory_order_relaxed);
  }
  const std::int64_t limit = Limit();
  // The cap is the limit itself, not what is left of it. The remembered system figure stays
  // uncapped, so a changed limit takes effect on the next call.
  return limit > 0 && limit < available ? limit : available;
}

std::int64_t TTesselMemoryManager::ReadSystemAvailableMemory() {
  std::int64_t available = 0;
  // MemAvailable counts reclaimable caches too, which is what a caller that
  // sizes its in-memory work wants; the free-page count is the fallback.
  if (std::FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, meminfo) != nullptr) {
      long long kilobytes = 0;
      if (std::sscanf(line, "MemAvailable: %lld kB", &kilobytes) == 1) {
        // The file gives the figure in units of 1024 bytes.
        available = static_cast<std::int64_t>(kilobytes) * 1024;
        break;
      }
    }
    std::fclose(meminfo);
  }
  // Reached when the file cannot be opened or has no such line.
  if (available <= 0) {
    available = static_cast<std::int64_t>(::sysconf(_SC_AVPHYS_PAGES)) *
                static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
  }
  return available;
}

// Takes the source first, the reverse of memmove. A negative count is ignored; cast to size_t it
// would become a huge length.
void TTesselMemoryManager::MoveBytes(const void* source, void* destination, std::int64_t count) {
  if (count <= 0) return;
  std::memmove(destination, source, static_cast<std::size_t>(count));
}

// Created on first use; the language guarantees that concurrent first calls construct it once.
TTesselMemoryManager& TesselMemoryManager() {
  static TTesselMemoryManager manager;
  return manager;
}

// `block` is the deleter's own copy of the pointer, so nulling it does not touch the unique_ptr.
void TTesselMemoryDeleter::operator()(void* block) const noexcept {
  try {
    TesselMemoryManager().FreeAndNillMem(block);
  } catch (...) {
    // Destructors must not throw; see the header.
  }
}

// A failed allocation throws before an owner exists, so the returned pointer is not null.
TTesselMemoryPtr TesselGetMem(std::int64_t size) {
  return TTesselMemoryPtr(static_cast<std::uint8_t*>(TesselMemoryManager().GetMem(size)));
}

TTesselMemoryPtr TesselAllocMem(std::int64_t size) {
  return TTesselMemoryPtr(static_cast<std::uint8_t*>(TesselMemoryManager().AllocMem(size)));
}
