// The page manager of memory tables: every page slot is a memory block of
// its own, and pages are read and changed in place in their blocks.
//
// Store. Slot n holds page number n. Slots are added 50 at a time; each is a
// zero-filled block of the page size that never moves and is freed only
// with the manager (a released number keeps its block for reuse), so page
// objects may point into the blocks for as long as they live. A bit map
// says which numbers are allocated; a new number is the lowest free one.
//
// Stream form (SaveToStream / LoadFromStream; the index manager writes it
// inside a saved table after the index definitions). Little-endian, no
// padding; the native error codes are for writing / reading:
//
//   SIZE              FIELD                          CODES
//   4                 capacity (number of slots)     10362 / 10369
//   4                 highest page number            10363 / 10370
//   4                 growth step (50)               10364 / 10371
//   2                 page size (4096)               10365 / 10372
//   2                 reserved (0)                   10366 / 10373
//   4                 allocated pages                10367 / 10374
//   8 + ceil(cap/8)   allocation bit map: bit count  10398, 10427, 10400 /
//                     (= capacity), set bits, bits   10401, 10426, 10402
//   cap x page size   page 0, page 1, ... free slots 10368 / 10375 per page
//                     included
//
// Loading checks every count against the stream and against the others
// before it allocates anything (a page size other than 4096, a capacity the
// stream cannot hold, a highest number outside the slots, a growth step
// outside 1..1,000,000, a bit map of another size or an allocated count that
// differs from its set bits are refused with the field's read code), and
// replaces the store only once everything was read: a failed load leaves
// the manager as it was.
//
// Errors (ETesselException): 20037 / 10392 / 10393 "Not released page is
// allocated" (a set bit handed out again, a read or write of a free
// number), 20023 pages still allocated at CheckAndClose, the stream codes
// above. A number outside the bit map fails with the bit map's own error
// (10394 / 10395).
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_MEMORY_PAGE_MANAGER_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_MEMORY_PAGE_MANAGER_H

#include <cstdint>
#include <vector>

#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/page/page_manager.h"
#include "sqlengine/storage/base/typed_arrays.h"

// Slots added to the store at a time.
inline constexpr std::int32_t kTesselPageGrowthStep = 50;

class TTesselMemoryPageManager : public TTesselPageManager {
 public:
  TTesselMemoryPageManager();
  ~TTesselMemoryPageManager() override;

  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void AllocatePageNo(TTesselPage& page) override;
  void ReleasePageNo(std::int32_t page_no) override;
  void ReadPage(TTesselPage& page) override;
  void WritePage(TTesselPage& page) override;
  const char* ClassName() const override { return "TTesselMemoryPageManager"; }

  std::int32_t Capacity() const { return capacity_; }
  std::int32_t GrowthStep() const { return growth_step_; }
  std::int32_t HighestPageNo() const { return highest_page_no_; }
  std::int32_t BlockCount() const { return static_cast<std::int32_t>(blocks_.size()); }
  // The store block of a slot; for tests and the temporary page manager.
  std::uint8_t* Block(std::int32_t page_no) const {
    return blocks_[static_cast<std::size_t>(page_no)].get();
  }

 protected:
  void CheckClose() override;

 private:
  // The lowest clear bit at or after the search hint; -1 when all are set.
  std::int32_t FindFreeNumber();
  void GrowBlocks(std::int32_t page_no);

  std::int32_t capacity_ = 0;               // slots, also the bit map's size
  std::int32_t growth_step_ = kTesselPageGrowthStep;
  std::int32_t highest_page_no_ = 0;        // largest number ever allocated
  std::vector<TTesselMemoryPtr> blocks_;    // one block per slot, never moved
  std::int32_t free_hint_ = 0;              // no clear bit below this number
};

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_MEMORY_PAGE_MANAGER_H
