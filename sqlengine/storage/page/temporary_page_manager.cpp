// Temporary-table pages in memory up to a budget, then in a spill file; the
// numbering rule and the stream form are in the header.
#include "sqlengine/storage/page/temporary_page_manager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/base/stream_io.h"

namespace {

// Splits page numbers between an inner memory manager, for those below the budget, and a spill
// file, for the rest. Reads, writes and releases choose the side by comparing the number with
// memory_budget_, while allocation compares the count of numbers so far. The allocation map and
// page_count_ here cover both sides and must agree with the inner manager's own map. Saving writes
// inner manager, map, counters and spill content in a fixed order; loading reads them in that
// order and replaces the current store only after all checks pass.
constexpr std::int64_t kCopyChunk = 65536;

// A tenth of the available memory, counted in pages: 40,960,000 bytes with pages of 4096 give
// 1000. The clamp keeps the result within the 32-bit range.
std::int32_t DefaultBudget(std::uint16_t page_size) {
  const std::int64_t pages = TesselMemoryManager().AvailableMemory() / 10 / page_size;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(pages, 0, INT32_MAX));
}

// Copies `size` bytes from the position of `source` to that of `dest`.
void CopyBytes(TStream& source, TStream& dest, std::int64_t size, const TTesselError& read_code,
               const TTesselError& write_code) {
  // The buffer is no larger than the data, and the last round copies the rest: 150,000 bytes go as
  // 65,536, 65,536 and 18,928. The size must not be negative; both callers copy only when it is
  // above zero.
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(size, kCopyChunk)));
  while (size > 0) {
    const std::int64_t count = std::min(size, kCopyChunk);
    LoadDataFromStream(chunk.data(), count, source, read_code);
    SaveDataToStream(chunk.data(), count, dest, write_code);
    size -= count;
  }
}

}  // namespace

TTesselTemporaryPageManager::TTesselTemporaryPageManager(std::optional<std::int32_t> memory_budget)
    : TTesselPageManager(kTesselPageSize),
      memory_budget_(memory_budget ? std::max(*memory_budget, 0) : DefaultBudget(kTesselPageSize)),
      inner_(std::make_unique<TTesselMemoryPageManager>()) {}

TTesselTemporaryPageManager::~TTesselTemporaryPageManager() { DeleteSpillFile(); }

// Runs after the base class has found no uncommitted pages, so what is counted here are numbers
// still allocated in the store.
void TTesselTemporaryPageManager::CheckClose() {
  if (allocated_pages_ > 0) {
    throw ETesselException(kIndexPagesNotReleased20036);
  }
}

std::int64_t TTesselTemporaryPageManager::SpillFileSize() const {
  return spill_file_ != nullptr ? spill_file_->Size() : 0;
}

void TTesselTemporaryPageManager::EnsureSpillFile() {
  if (spill_file_ == nullptr) spill_file_ = std::make_unique<TTesselSpillFile>();
}

void TTesselTemporaryPageManager::DeleteSpillFile() noexcept { spill_file_.reset(); }

void TTesselTemporaryPageManager::AllocatePageNo(TTesselPage& page) {
  // The test looks at how many numbers were ever counted, not at how many are in use. Once the
  // count reaches the budget, each allocation takes a new number at the end, and freed ones are
  // not handed out again.
  if (page_count_ < memory_budget_) {
    inner_->AllocatePageNo(page);
    const std::int32_t page_no = page.PageNo();
    // The inner manager may hand back a freed number, which the map already covers; only a number
    // beyond the end extends the map and the count.
    if (page_no >= page_count_) {
      allocation_map_.SetBitCount(page_no + 1);
      page_count_ = page_no + 1;
    }
    MarkAllocated(page_no);
    return;
  }
  // Checked before page_count_ + 1 is computed below, which would overflow.
  if (page_count_ == INT32_MAX) throw EArithmeticError(TArithmeticErrorKind::kRangeError);
  const std::int32_t page_no = page_count_;
  EnsureSpillFile();
  // The file is addressed by the full page number, including those kept in memory. With 100
  // numbers counted, the new page is 100 and the file grows to 101 x 4096 = 413,696 bytes. If this
  // raises, the map and the count are still unchanged.
  spill_file_->SetSize(std::int64_t{page_size_} * (page_count_ + 1));
  if (!page.OwnsBuffer() || page.Buffer() == nullptr) page.AllocateBuffer();
  allocation_map_.SetBitCount(page_no + 1);
  page_count_ = page_no + 1;
  MarkAllocated(page_no);
  page.SetPageNo(page_no);
}

void TTesselTemporaryPageManager::ReleasePageNo(std::int32_t page_no) {
  if (!IsAllocated(page_no)) return;  // already free: keep the count right
  MarkReleased(page_no);
  // A spilled number has only its bit cleared; the file keeps its size.
  if (page_no < memory_budget_) inner_->ReleasePageNo(page_no);
}

void TTesselTemporaryPageManager::ReadPage(TTesselPage& page) {
  const std::int32_t page_no = page.PageNo();
  if (!IsAllocated(page_no)) throw ETesselException(kNotReleasedPage10396);
  if (page_no < memory_budget_) {
    inner_->ReadPage(page);
    return;
  }
  // An allocated number can lack a file after loading a stream whose spill size was 0.
  if (spill_file_ == nullptr) throw ETesselException(kNotReleasedPage10396);
  // The content is read straight into the buffer, so it must belong to this page; reading into a
  // borrowed one would overwrite memory that others may use.
  if (!page.OwnsBuffer() || page.Buffer() == nullptr) page.AllocateBuffer();
  SetStreamPosition(*spill_file_, kSpillRead11231, std::int64_t{page_size_} * page_no);
  LoadDataFromStream(page.Buffer(), page_size_, *spill_file_, kSpillRead11231);
}

void TTesselTemporaryPageManager::WritePage(TTesselPage& page) {
  const std::int32_t page_no = page.PageNo();
  if (!IsAllocated(page_no)) throw ETesselException(kNotReleasedPage10397);
  if (page_no < memory_budget_) {
    inner_->WritePage(page);
    return;
  }
  EnsureSpillFile();
  SetStreamPosition(*spill_file_, kSpillWrite11232, std::int64_t{page_size_} * page_no);
  SaveDataToStream(page.Buffer(), page_size_, *spill_file_, kSpillWrite11232);
}

// LoadFromStream reads the fields in exactly this order, so a change here needs the same change
// there. A spill size of 0 means that no content follows.
void TTesselTemporaryPageManager::SaveToStream(TStream& stream) {
  inner_->SaveToStream(stream);
  allocation_map_.SaveToStream(stream);
  SaveInt32(stream, page_count_, kWritePageCount11196);
  SaveInt32(stream, memory_budget_, kWriteBudget11197);
  SaveUInt16(stream, page_size_, kWritePageSize11198);
  SaveUInt16(stream, reserved_, kWriteReserved11199);
  SaveInt32(stream, allocated_pages_, kWriteAllocated11200);
  const std::int64_t spill_size = SpillFileSize();
  SaveInt64(stream, spill_size, kWriteSpillSize11201);
  if (spill_size > 0) {
    // Earlier page reads and writes left the file position anywhere, so the copy has to start from
    // 0 explicitly.
    SetStreamPosition(*spill_file_, kSpillRead11231, 0);
    CopyBytes(*spill_file_, stream, spill_size, kSpillRead11231, kWriteSpillContent11229);
  }
}

void TTesselTemporaryPageManager::LoadFromStream(TStream& stream) {
  if (HasPagesInUse()) {
    throw ETesselException(kLoadInUse11228, {ClassName()});
  }
  // Everything is read into locals first, so a bad stream raises while the current pages, map and
  // file are still in place.
  auto inner = std::make_unique<TTesselMemoryPageManager>();
  inner->LoadFromStream(stream);
  TTesselBitsArray map;
  map.LoadFromStream(stream);
  const std::int32_t page_count = LoadInt32(stream, kReadPageCount11202);
  const std::int32_t budget = LoadInt32(stream, kReadBudget11203);
  const std::uint16_t page_size = LoadUInt16(stream, kReadPageSize11204);
  const std::uint16_t reserved = LoadUInt16(stream, kReadReserved11205);
  const std::int32_t allocated = LoadInt32(stream, kReadAllocated11206);
  const std::int64_t spill_size = LoadInt64(stream, kReadSpillSize11207);

  if (page_size != kTesselPageSize) {
    throw ETesselException(kReadPageSize11204, {page_size, kTesselPageSize});
  }
  if (page_count != map.BitCount()) {
    throw ETesselException(kPageCountMismatch11202, {page_count, map.BitCount()});
  }
  if (budget < 0) throw ETesselException(kReadBudget11203, {budget});
  if (allocated != map.OneCount()) {
    throw ETesselException(kReadAllocated11206, {allocated, map.OneCount()});
  }
  // Numbers below the budget must be the inner manager's, and only those.
  for (std::int32_t n = 0; n < std::max(page_count, inner->Capacity()); ++n) {
    const bool held = n < page_count && map.GetBit(n);
    const bool in_memory = inner->IsAllocated(n);
    if (n < budget ? held != in_memory : in_memory) {
      throw ETesselException(kPageInMap11202, {n, page_count});
    }
  }
  const std::int64_t remaining = stream.Size() - stream.Position();
  // The file is sized to page count x page size when a page goes to it.
  const std::int64_t spill_limit = std::min(remaining, std::int64_t{page_size} * page_count);
  if (spill_size < 0 || spill_size > spill_limit) {
    throw ETesselException(kReadSpillSize11207, {spill_size, spill_limit});
  }

  std::unique_ptr<TTesselSpillFile> spill_file;
  if (spill_size > 0) {
    spill_file = std::make_unique<TTesselSpillFile>();
    CopyBytes(stream, *spill_file, spill_size, kReadSpillContent11230, kSpillWrite11232);
  }

  // The checks are done and the replacement starts here. Cached pages hold content of the old
  // store, so they go before it does.
  DropCleanPages();
  DeleteSpillFile();
  spill_file_ = std::move(spill_file);
  inner_ = std::move(inner);
  TakeAllocationMap(map, page_count);
  page_count_ = page_count;
  memory_budget_ = budget;
  reserved_ = reserved;
  // Set directly because TakeAllocationMap copies bits without counting them; the value was
  // compared with the map's set bits above.
  allocated_pages_ = allocated;
}
