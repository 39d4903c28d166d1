// Temporary-table pages: memory up to the budget, the spill file beyond it,
// and the stream form with the spill content.
#include "sqlengine/storage/page/temporary_page_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/io/file_access.h"
#include "platform/io/memory_stream.h"
#include "sqlengine/storage/base/error_table.h"
#include "tests/sqlengine/storage/support/byte_stream.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

// Allocates a page in session 0 that carries `mark` at offset 200, and
// commits it; returns its number.
std::int32_t AddPage(TTesselPageManager& manager, std::uint8_t mark) {
  // The page stays held by this pointer until ReleasePage, so its number and buffer are used
  // before that call. Commit comes last and makes the change of session 0 final, which lets later
  // tests read the byte back from the spill file.
  TTesselPage* page = manager.AllocatePage(0);
  const std::int32_t page_no = page->PageNo();
  page->Buffer()[200] = mark;
  manager.ReleasePage(page);
  manager.Commit(0);
  return page_no;
}

// Reads back the byte that AddPage wrote at offset 200. The mark is copied out before ReleasePage,
// because the buffer belongs to the page and not to the caller.
std::uint8_t MarkOf(TTesselPageManager& manager, std::int32_t page_no) {
  TTesselPage* page = manager.GetPage(0, page_no, nullptr);
  const std::uint8_t mark = page->Buffer()[200];
  manager.ReleasePage(page);
  return mark;
}

// Walks the numbers from 0 to PageCount() - 1, including those freed earlier: after SavedFourPages
// has freed page 0, this frees it again without an error. Tests end with it because CheckAndClose
// refuses a manager that still has allocated pages.
void FreeAll(TTesselTemporaryPageManager& manager) {
  for (std::int32_t n = 0; n < manager.PageCount(); ++n) manager.FreePage(0, n);
  manager.Commit(0);
}

// Binary mode keeps page bytes as they are on platforms that translate line ends. A file that
// cannot be opened gives an empty string, which the size check in the caller then reports.
std::string FileBytes(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Saved(TTesselPageManager& manager) {
  TMemoryStream stream;
  manager.SaveToStream(stream);
  return StreamBytes(stream);
}

TEST(TemporaryPageManagerTest, BudgetOfZeroSpillsEveryPageFromTheFirst) {
  TTesselTemporaryPageManager manager(0);
  // The spill file is made on demand: with a budget of 0 there is no name until the first
  // AllocatePage.
  EXPECT_TRUE(manager.SpillFileName().empty());
  TTesselPage* page = manager.AllocatePage(0);
  EXPECT_EQ(page->PageNo(), 0);
  EXPECT_TRUE(page->OwnsBuffer());
  ASSERT_FALSE(manager.SpillFileName().empty());
  EXPECT_TRUE(FileExists(manager.SpillFileName()));
  // The file already has room for page 0 at allocation, before anything is released or committed.
  EXPECT_EQ(manager.SpillFileSize(), 4096);
  // A new page carries its signature from AllocatePage; the test has written nothing to the buffer
  // yet.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page->Buffer()), 4), "ACSP");
  page->Buffer()[200] = 0x5A;
  manager.ReleasePage(page);
  manager.Commit(0);
  // The file is read behind the manager's back, so the mark can be found there only if the commit
  // wrote the page out.
  const std::string file = FileBytes(manager.SpillFileName());
  ASSERT_EQ(file.size(), 4096u);
  EXPECT_EQ(file.substr(0, 4), "ACSP") << "page 0 lies at offset 0";
  EXPECT_EQ(static_cast<std::uint8_t>(file[200]), 0x5A);
  EXPECT_EQ(manager.InnerManager().Capacity(), 0) << "nothing went to memory";
  FreeAll(manager);
}

TEST(TemporaryPageManagerTest, PagesBeyondTheBudgetGoToTheFileAndAreReadBack) {
  // Pages 0 and 1 fill the budget, so page 2 is the first to need the spill file.
  TTesselTemporaryPageManager manager(2);
  EXPECT_EQ(AddPage(manager, 1), 0);
  EXPECT_EQ(AddPage(manager, 2), 1);
  EXPECT_TRUE(manager.SpillFileName().empty());
  EXPECT_EQ(AddPage(manager, 3), 2);
  EXPECT_EQ(AddPage(manager, 4), 3);
  // Two pages went to the file but it spans four: a page lies at its number times 4096, so page 3
  // ends at 16384 and the slots of pages 0 and 1 stay unused.
  EXPECT_EQ(manager.SpillFileSize(), 4 * 4096);
  EXPECT_EQ(manager.InnerManager().GetAllocatedPageCount(), 2);
  // Push the file pages out of the cache so that they are read from disk.
  for (int i = 0; i < 40; ++i) AddPage(manager, 9);
  // Page n got mark n + 1. Pages 0 and 1 come from memory, pages 2 and 3 from the file.
  for (std::int32_t n = 0; n < 4; ++n) EXPECT_EQ(MarkOf(manager, n), n + 1) << n;

  // One page of each kind is freed: page 1 lives in memory, page 2 in the file.
  manager.FreePage(0, 1);
  manager.FreePage(0, 2);
  manager.Commit(0);
  EXPECT_FALSE(manager.InnerManager().IsAllocated(1));
  // 4 pages and then 40 more took the numbers 0 to 43, so the next one is 44 although 1 and 2 are
  // free.
  EXPECT_EQ(AddPage(manager, 7), 44) << "freed numbers are not reused once the budget is reached";
  FreeAll(manager);
}

TEST(TemporaryPageManagerTest, SpillFileIsDeletedWithTheManager) {
  // Declared outside the block, so that the name outlives the manager whose destructor removes the
  // file.
  std::string name;
  {
    TTesselTemporaryPageManager manager(0);
    AddPage(manager, 1);
    name = manager.SpillFileName();
    EXPECT_TRUE(FileExists(name));
    FreeAll(manager);
  }
  EXPECT_FALSE(FileExists(name));
}

TEST(TemporaryPageManagerTest, CloseRefusesAllocatedPages) {
  // With a budget of 1, page 0 is in memory and page 1 in the file, so the refusal is tested with
  // both kinds of page allocated.
  TTesselTemporaryPageManager manager(1);
  AddPage(manager, 1);
  AddPage(manager, 2);
  EXPECT_TRUE(RaisesTessel([&] { manager.CheckAndClose(); }, kIndexPagesNotReleased20036,
                           "Index pages are not released"));
  FreeAll(manager);
  // The refused close leaves the manager usable: its pages can still be freed, and a second close
  // then raises nothing.
  manager.CheckAndClose();
}

TEST(TemporaryPageManagerTest, FreeNumbersCannotBeReadOrWritten) {
  TTesselTemporaryPageManager manager(0);
  // The page is built by hand instead of by AllocatePage, so number 3 is one the manager never
  // gave out. Reading and writing it fail with the same text but different codes, which tell the
  // two paths apart.
  TTesselPage page(manager);
  page.SetPageNo(3);
  EXPECT_TRUE(RaisesTessel([&] { manager.ReadPage(page); }, kNotReleasedPage10396,
                           "Not released page is allocated"));
  // The page gets a buffer first, so that the write is refused for its number and not for want of
  // data.
  page.AllocateBuffer();
  EXPECT_TRUE(RaisesTessel([&] { manager.WritePage(page); }, kNotReleasedPage10397,
                           "Not released page is allocated"));
}

// Size of the inner manager's form with 50 slots: header, map, pages.
constexpr std::size_t kInnerFormSize = 20 + 8 + 7 + 50 * 4096;

// Four pages with the marks 1 to 4 under a budget of 2, page 0 freed.
std::string SavedFourPages() {
  TTesselTemporaryPageManager manager(2);
  for (std::uint8_t mark = 1; mark <= 4; ++mark) AddPage(manager, mark);
  // Page 0 is one of the two memory pages. Freeing it leaves a clear bit in the map and makes the
  // page count, 4, differ from the allocated count, 3.
  manager.FreePage(0, 0);
  manager.Commit(0);
  // The form is taken before FreeAll, while pages 1 to 3 are still allocated.
  std::string saved = Saved(manager);
  FreeAll(manager);
  return saved;
}

TEST(TemporaryPageManagerTest, SavedStateWithSpillContentLoadsBackByteForByte) {
  const std::string saved = SavedFourPages();
  // First the map: 4 pages, 3 allocated, and the bits 0x0E = 1110, where the lowest bit is the
  // freed page 0. Then the fields: page count 4, budget 2, page size 4096, a zero word, allocated
  // count 3 and the spill size of 16384 in eight bytes.
  const std::string tail = LittleEndian<std::int32_t>(4) + LittleEndian<std::int32_t>(3) +
                           Bytes({0x0E}) + LittleEndian<std::int32_t>(4) +
                           LittleEndian<std::int32_t>(2) + LittleEndian<std::uint16_t>(4096) +
                           LittleEndian<std::uint16_t>(0) + LittleEndian<std::int32_t>(3) +
                           LittleEndian<std::int64_t>(4 * 4096);
  ASSERT_EQ(saved.size(), kInnerFormSize + tail.size() + 4 * 4096);
  EXPECT_EQ(saved.substr(kInnerFormSize, tail.size()), tail);
  const std::string spill = saved.substr(kInnerFormSize + tail.size());
  // Page 1 is allocated, yet its slot here is zero, since its content travels in the inner
  // manager's part of the form.
  EXPECT_EQ(spill.substr(0, 2 * 4096), std::string(2 * 4096, '\0'))
      << "memory pages leave a gap in the file";
  EXPECT_EQ(spill[2 * 4096 + 200], 3);
  EXPECT_EQ(spill[3 * 4096 + 200], 4);

  // The budget of 100 differs from the saved 2 on purpose, to show that loading replaces it.
  TTesselTemporaryPageManager loaded(100);
  TMemoryStream stream;
  FillStream(stream, saved);
  loaded.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(loaded.MemoryBudget(), 2) << "the budget comes from the stream";
  EXPECT_EQ(loaded.PageCount(), 4);
  EXPECT_EQ(loaded.GetAllocatedPageCount(), 3);
  EXPECT_EQ(loaded.SpillFileSize(), 4 * 4096);
  for (std::int32_t n = 1; n < 4; ++n) EXPECT_EQ(MarkOf(loaded, n), n + 1) << n;
  // Saving the loaded manager must give the same bytes, which also covers the parts that no getter
  // shows.
  EXPECT_EQ(Saved(loaded), saved);
  FreeAll(loaded);
}

// Overwrites four bytes in place. The length stays the same, so the offsets of later fields still
// hold.
void PutInt32(std::string& bytes, std::size_t offset, std::int32_t value) {
  bytes.replace(offset, 4, LittleEndian(value));
}

// One way to damage a good form: the function edits a copy of the bytes, and loading must then
// raise the given code and message.
struct TDamagedForm {
  const char* name;
  std::function<void(std::string&)> damage;
  std::int32_t code;
  const char* message;
};

TEST(TemporaryPageManagerTest, DamagedStreamFormIsRefusedAndChangesNothing) {
  const std::string saved = SavedFourPages();
  constexpr std::size_t kMap = kInnerFormSize;
  // The map takes 9 bytes: two counts of four and one byte of bits. From here the page count is at
  // 0, the budget at 4, the page size at 8, the allocated count at 12 and the spill size at 16.
  constexpr std::size_t kFields = kMap + 9;
  const TDamagedForm cases[] = {
      {"page count differs from the map", [](std::string& b) { PutInt32(b, kFields, 5); }, 11202,
       "Invalid page count = 5. Should be 4"},
      {"negative budget", [](std::string& b) { PutInt32(b, kFields + 4, -1); }, 11203,
       "Invalid memory budget = -1"},
      {"page size", [](std::string& b) { b.replace(kFields + 8, 2, LittleEndian<std::uint16_t>(512)); },
       11204, "Invalid page size = 512. Should be 4096"},
      {"allocated count", [](std::string& b) { PutInt32(b, kFields + 12, 4); }, 11206,
       "Invalid allocated page count = 4. Should be 3"},
      {"memory page missing from the map",
       [](std::string& b) {
         // 0x0C = 1100 drops page 1 from the map while the inner manager still holds it. Both
         // allocated counts are lowered to 2, or the count check would fail first and hide the
         // mismatch.
         b[kMap + 8] = 0x0C;
         PutInt32(b, kMap + 4, 2);
         PutInt32(b, kFields + 12, 2);
       },
       11202, "Invalid page number = 1, page count = 4"},
      {"spill size beyond the pages",
       [](std::string& b) { b.replace(kFields + 16, 8, LittleEndian<std::int64_t>(5 * 4096)); },
       11207, "Invalid spill file size = 20480. Limit is 16384"},
      {"negative spill size",
       [](std::string& b) { b.replace(kFields + 16, 8, LittleEndian<std::int64_t>(-1)); }, 11207,
       "Invalid spill file size = -1"},
      {"truncated spill content", [](std::string& b) { b.resize(b.size() - 1); }, 11207,
       "Invalid spill file size = 16384. Limit is 16383"},
      {"truncated fields", [](std::string& b) { b.resize(kFields + 6); }, 11203,
       "Cannot read from stream"},
  };
  for (const TDamagedForm& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = saved;
    c.damage(bytes);
    // The target differs from the saved form in budget, page count and mark, so a load that
    // changed part of it before failing would show in the checks below.
    TTesselTemporaryPageManager target(0);
    AddPage(target, 9);
    const std::string spill_name = target.SpillFileName();
    TMemoryStream stream;
    FillStream(stream, bytes);
    EXPECT_TRUE(RaisesTessel([&] { target.LoadFromStream(stream); }, c.code, c.message));
    EXPECT_EQ(target.MemoryBudget(), 0);
    EXPECT_EQ(target.PageCount(), 1);
    // The same name shows that the failed load did not swap the spill file for a new one.
    EXPECT_EQ(target.SpillFileName(), spill_name);
    EXPECT_EQ(MarkOf(target, 0), 9);
    FreeAll(target);
  }
}

}  // namespace
