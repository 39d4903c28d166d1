// The page manager of temporary tables: pages live in memory up to a budget
// and in a temporary spill file beyond it.
//
// Numbering. While fewer numbers than the budget were ever handed out (the
// page count), an inner memory page manager allocates the number and the
// page is kept in its block. Once the page count reaches the budget every
// new page takes the next number (= the page count) and lives in the spill
// file at offset number x page size; file numbers are never reused, and the
// memory numbers freed later are not used again either. A number below the
// budget is therefore always in memory and one at or above it in the file.
// A file page is read into a buffer of the page's own and written back at
// commit.
//
// The budget is a tenth of the engine memory manager's AvailableMemory in
// pages, computed once at construction; tests inject one.
//
// Stream form (after the inner manager's own form, tessel_memory_page_
// manager.h). Little-endian; codes for writing / reading:
//
//   SIZE              FIELD                          CODES
//   as inner          the inner memory page manager  its own
//   8 + ceil(n/8)     allocation bit map, n = page   10398, 10427, 10400 /
//                     count                          10401, 10426, 10402
//   4                 page count                     11196 / 11202
//   4                 memory budget, in pages        11197 / 11203
//   2                 page size (4096)               11198 / 11204
//   2                 reserved (0)                   11199 / 11205
//   4                 allocated pages                11200 / 11206
//   8                 spill file size (0: no file)   11201 / 11207
//   spill file size   the whole spill file           11229 / 11230
//
// Loading checks the counts against each other and the stream before it
// touches the manager, copies the spill content into a new temporary file
// and only then replaces the state, so a failed load leaves the manager as
// it was.
//
// The spill file is created on first need in the engine's temporary folder
// and deleted when the manager is destroyed.
//
// Errors (ETesselException): 10396 / 10397 "Not released page is allocated"
// (read or write of a free number), 20036 pages still allocated at
// CheckAndClose, 11231 / 11232 short reads or writes of the spill file, the
// stream codes above.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_TEMPORARY_PAGE_MANAGER_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_TEMPORARY_PAGE_MANAGER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sqlengine/storage/stream/spill_file.h"
#include "sqlengine/storage/page/memory_page_manager.h"
#include "sqlengine/storage/page/page_manager.h"
#include "sqlengine/storage/base/typed_arrays.h"

class TTesselTemporaryPageManager : public TTesselPageManager {
 public:
  // Without a budget, a tenth of the available memory.
  explicit TTesselTemporaryPageManager(std::optional<std::int32_t> memory_budget = std::nullopt);
  ~TTesselTemporaryPageManager() override;

  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void AllocatePageNo(TTesselPage& page) override;
  void ReleasePageNo(std::int32_t page_no) override;
  void ReadPage(TTesselPage& page) override;
  void WritePage(TTesselPage& page) override;
  const char* ClassName() const override { return "TTesselTemporaryPageManager"; }

  std::int32_t MemoryBudget() const { return memory_budget_; }
  std::int32_t PageCount() const { return page_count_; }
  const TTesselBitsArray& AllocationMap() const { return allocation_map_; }
  const TTesselMemoryPageManager& InnerManager() const { return *inner_; }
  // Empty while there is no spill file.
  const std::string& SpillFileName() const { return SpillFileNameOf(spill_file_.get()); }
  std::int64_t SpillFileSize() const;

 protected:
  void CheckClose() override;

 private:
  void EnsureSpillFile();
  void DeleteSpillFile() noexcept;

  std::int32_t page_count_ = 0;                  // highest number handed out + 1
  std::unique_ptr<TTesselSpillFile> spill_file_;
  std::int32_t memory_budget_;                   // numbers below it live in memory
  std::unique_ptr<TTesselMemoryPageManager> inner_;
};

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_TEMPORARY_PAGE_MANAGER_H
