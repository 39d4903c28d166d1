// The in-memory page store: numbering, growth, reads and writes, and its
// stream form.
#include "sqlengine/storage/page/memory_page_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/io/memory_stream.h"
#include "sqlengine/storage/base/error_table.h"
#include "tests/sqlengine/storage/support/byte_stream.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

// Allocates `count` pages in session 0; page i gets the byte i + 1 at
// offset 100. Released and committed.
void AddPages(TTesselMemoryPageManager& manager, int count) {
  for (int i = 0; i < count; ++i) {
    TTesselPage* page = manager.AllocatePage(0);
    // The byte follows the page number, so pages added to a store that already has some carry on
    // the series: page 3 gets 4, whichever call creates it.
    page->Buffer()[100] = static_cast<std::uint8_t>(page->PageNo() + 1);
    manager.ReleasePage(page);
  }
  manager.Commit(0);
}

void FreeAll(TTesselMemoryPageManager& manager) {
  // Freed numbers stay allocated until the commit, so the loop walks a map that does not change
  // under it. No page may be in use here, since the commit refuses those that are dirty.
  for (std::int32_t n = 0; n < manager.Capacity(); ++n) {
    if (manager.IsAllocated(n)) manager.FreePage(0, n);
  }
  manager.Commit(0);
}

std::string Saved(TTesselMemoryPageManager& manager) {
  TMemoryStream stream;
  manager.SaveToStream(stream);
  return StreamBytes(stream);
}

TEST(MemoryPageManagerTest, FirstAllocationGrowsToFiftyZeroFilledSlots) {
  TTesselMemoryPageManager manager;
  EXPECT_EQ(manager.Capacity(), 0);
  TTesselPage* page = manager.AllocatePage(0);
  EXPECT_EQ(page->PageNo(), 0);
  EXPECT_EQ(manager.Capacity(), 50);
  EXPECT_EQ(manager.BlockCount(), 50);
  EXPECT_EQ(manager.AllocationMap().BitCount(), 50);
  // The page works directly on the store's memory; there is no copy in between.
  EXPECT_EQ(page->Buffer(), manager.Block(0));
  // All 50 blocks must be zero, including the 49 that no page uses yet.
  for (std::int32_t slot = 0; slot < 50; ++slot) {
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(manager.Block(slot)[i], 0) << slot << ":" << i;
  }
  manager.ReleasePage(page);
  manager.Commit(0);
  // Pages 1 to 49 fill the slots already there, so the capacity stays at 50. The next page, number
  // 50, is the 51st and needs a second step of 50, which gives 100.
  AddPages(manager, 49);
  EXPECT_EQ(manager.Capacity(), 50);
  EXPECT_EQ(manager.HighestPageNo(), 49);
  AddPages(manager, 1);
  EXPECT_EQ(manager.Capacity(), 100);
  EXPECT_EQ(manager.BlockCount(), 100);
  EXPECT_EQ(manager.HighestPageNo(), 50);
  EXPECT_EQ(manager.GetAllocatedPageCount(), 51);
}

// Pages point into the store's blocks: growing the store must not move them.
TEST(MemoryPageManagerTest, GrowthKeepsTheBlocksOfPagesInUse) {
  TTesselMemoryPageManager manager;
  AddPages(manager, 1);
  TTesselPage* page = manager.GetPage(0, 0, nullptr);
  const std::uint8_t* block = page->Buffer();
  // 121 pages need three steps of 50, hence 150. Page 0 stays in use during the commit inside this
  // call; that is allowed because it is clean and so not among the session's dirty pages.
  AddPages(manager, 120);
  EXPECT_EQ(manager.Capacity(), 150);
  EXPECT_EQ(page->Buffer(), block);
  EXPECT_EQ(manager.Block(0), block);
  EXPECT_EQ(page->Buffer()[100], 1);
  manager.ReleasePage(page);
  FreeAll(manager);
}

TEST(MemoryPageManagerTest, LowestFreeNumberIsReusedAndItsBlockKept) {
  TTesselMemoryPageManager manager;
  AddPages(manager, 6);
  std::uint8_t* block = manager.Block(3);
  // Freed in the order 3, 1 but handed out as 1, 3: the lowest free number wins, not the one freed
  // first or last. With both gaps filled, the next page is 6.
  manager.FreePage(0, 3);
  manager.FreePage(0, 1);
  // Without this commit the numbers 1 and 3 would still count as allocated and could not be handed
  // out again.
  manager.Commit(0);
  TTesselPage* first = manager.AllocatePage(0);
  TTesselPage* second = manager.AllocatePage(0);
  TTesselPage* third = manager.AllocatePage(0);
  EXPECT_EQ(first->PageNo(), 1);
  EXPECT_EQ(second->PageNo(), 3);
  // A slot keeps its block for good, so page 3 gets the same address as before. Its bytes are not
  // cleared either, and a user of a new page must not count on zeros.
  EXPECT_EQ(second->Buffer(), block);
  EXPECT_EQ(second->Buffer()[100], 4) << "a reused block keeps its old bytes";
  EXPECT_EQ(third->PageNo(), 6);
  for (TTesselPage* page : {first, second, third}) manager.ReleasePage(page);
  manager.Commit(0);
}

TEST(MemoryPageManagerTest, FreeNumbersCannotBeReadOrWritten) {
  TTesselMemoryPageManager manager;
  AddPages(manager, 2);
  manager.FreePage(0, 1);
  manager.Commit(0);
  // A page built directly, outside the cache, lets the test call ReadPage and WritePage with a
  // number of its choice. Number 1 is within the 50 slots but free, so the refusal comes from the
  // allocation map and not from a range check.
  TTesselPage page(manager);
  page.SetPageNo(1);
  EXPECT_TRUE(RaisesTessel([&] { manager.ReadPage(page); }, kNotReleasedPage10392,
                           "Not released page is allocated"));
  // Gives the page something to write, so that the free number is what WritePage objects to.
  page.AllocateBuffer();
  EXPECT_TRUE(RaisesTessel([&] { manager.WritePage(page); }, kNotReleasedPage10393,
                           "Not released page is allocated"));
  page.SetPageNo(0);
  manager.ReadPage(page);
  // Reading gives up the page's own buffer and points it at the store's block instead.
  EXPECT_FALSE(page.OwnsBuffer());
  EXPECT_EQ(page.Buffer(), manager.Block(0));
  FreeAll(manager);
}

TEST(MemoryPageManagerTest, EmptyManagerSavesItsHeaderAndAnEmptyMap) {
  TTesselMemoryPageManager manager;
  // The fields in order are capacity at offset 0, highest page number at 4, growth step at 8, page
  // size at 12, two zero bytes at 14 and the allocated count at 16. The bit map follows with its
  // bit count at 20. With no slots there are no map bytes and no blocks, so the form is 28 bytes
  // long.
  const std::string expected = LittleEndian<std::int32_t>(0) + LittleEndian<std::int32_t>(0) +
                               LittleEndian<std::int32_t>(50) + LittleEndian<std::uint16_t>(4096) +
                               LittleEndian<std::uint16_t>(0) + LittleEndian<std::int32_t>(0) +
                               LittleEndian<std::int32_t>(0) + LittleEndian<std::int32_t>(0);
  EXPECT_EQ(Saved(manager), expected);
  TMemoryStream stream;
  FillStream(stream, expected);
  TTesselMemoryPageManager loaded;
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.Capacity(), 0);
  EXPECT_EQ(Saved(loaded), expected);
}

TEST(MemoryPageManagerTest, SavedPagesLoadBackByteForByte) {
  TTesselMemoryPageManager manager;
  AddPages(manager, 3);
  manager.FreePage(0, 0);
  manager.Commit(0);
  const std::string saved = Saved(manager);

  // Pages 0 to 2 were made and page 0 was freed, so bits 1 and 2 are set and the first map byte is
  // 0x06. The 50 bits take 7 bytes, which makes the header 28 + 7 = 35 bytes, with the 50 blocks
  // right behind it.
  const std::string header = LittleEndian<std::int32_t>(50) + LittleEndian<std::int32_t>(2) +
                             LittleEndian<std::int32_t>(50) + LittleEndian<std::uint16_t>(4096) +
                             LittleEndian<std::uint16_t>(0) + LittleEndian<std::int32_t>(2) +
                             LittleEndian<std::int32_t>(50) + LittleEndian<std::int32_t>(2) +
                             Bytes({0x06, 0, 0, 0, 0, 0, 0});
  // An ASSERT, because the indexing below would run past the end of a shorter string.
  ASSERT_EQ(saved.size(), header.size() + 50 * 4096u);
  EXPECT_EQ(saved.substr(0, header.size()), header);
  EXPECT_EQ(saved[header.size() + 0 * 4096 + 100], 1) << "free slots are saved too";
  EXPECT_EQ(saved[header.size() + 2 * 4096 + 100], 3);

  TMemoryStream stream;
  FillStream(stream, saved);
  TTesselMemoryPageManager loaded;
  loaded.LoadFromStream(stream);
  // Loading reads exactly the saved form and leaves nothing over.
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(loaded.Capacity(), 50);
  EXPECT_EQ(loaded.HighestPageNo(), 2);
  EXPECT_EQ(loaded.GetAllocatedPageCount(), 2);
  EXPECT_FALSE(loaded.IsAllocated(0));
  EXPECT_TRUE(loaded.IsAllocated(1));
  EXPECT_EQ(loaded.Block(1)[100], 2);
  // Saving again covers what the single checks above do not, including the bytes of the free
  // slots.
  EXPECT_EQ(Saved(loaded), saved);

  TTesselPage* page = loaded.AllocatePage(0);
  EXPECT_EQ(page->PageNo(), 0) << "the loaded map decides the next number";
  loaded.ReleasePage(page);
  loaded.Commit(0);
  FreeAll(loaded);
  FreeAll(manager);
}

// One way to spoil a valid saved form: `damage` edits a copy of the bytes, and `code` and
// `message` are the error that loading it must raise.
struct TDamagedForm {
  const char* name;
  std::function<void(std::string&)> damage;
  std::int32_t code;
  const char* message;
};

// Overwrites four bytes in place, so the length of the form and the offsets of the later fields
// stay the same.
void PutInt32(std::string& bytes, std::size_t offset, std::int32_t value) {
  bytes.replace(offset, 4, LittleEndian(value));
}

TEST(MemoryPageManagerTest, DamagedStreamFormIsRefusedAndChangesNothing) {
  TTesselMemoryPageManager source;
  AddPages(source, 3);
  source.FreePage(0, 0);
  source.Commit(0);
  const std::string saved = Saved(source);
  FreeAll(source);

  // Offsets refer to the header layout checked above. Capacity 51 fails because the stream has
  // bytes for 50 blocks. A form cut to 10 bytes ends inside the growth step at offset 8 and so
  // reports that field's code. Losing the last 10 of 204835 bytes still leaves more than 50 * 4096
  // = 204800, so that case passes the capacity check and fails while reading the last block.
  const TDamagedForm cases[] = {
      {"page size", [](std::string& b) { b.replace(12, 2, LittleEndian<std::uint16_t>(4095)); },
       10372, "Invalid page size = 4095. Should be 4096"},
      {"capacity beyond the stream", [](std::string& b) { PutInt32(b, 0, 51); }, 10369,
       "Invalid page count = 51. Limit is 50"},
      {"negative capacity", [](std::string& b) { PutInt32(b, 0, -1); }, 10369,
       "Invalid page count = -1. Limit is 50"},
      {"highest number outside the slots", [](std::string& b) { PutInt32(b, 4, 50); }, 10370,
       "Invalid page number = 50, page count = 50"},
      {"negative highest number", [](std::string& b) { PutInt32(b, 4, -1); }, 10370,
       "Invalid page number = -1, page count = 50"},
      {"growth step 0", [](std::string& b) { PutInt32(b, 8, 0); }, 10371,
       "Invalid growth step = 0"},
      {"allocated count", [](std::string& b) { PutInt32(b, 16, 3); }, 10374,
       "Invalid allocated page count = 3. Should be 2"},
      {"bit map size", [](std::string& b) { PutInt32(b, 20, 49); }, 10401,
       "Invalid bit count = 49. Should be 50"},
      {"truncated header", [](std::string& b) { b.resize(10); }, 10371, "Cannot read from stream"},
      {"truncated last page", [](std::string& b) { b.resize(b.size() - 10); }, 10375,
       "Cannot read from stream"},
  };
  for (const TDamagedForm& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = saved;
    c.damage(bytes);
    TTesselMemoryPageManager target;
    // The target has content of its own, so the checks after the failed load can tell an untouched
    // store from an emptied or half-loaded one. The truncated last page is the hardest case, since
    // everything before that page is valid.
    AddPages(target, 1);
    TMemoryStream stream;
    FillStream(stream, bytes);
    EXPECT_TRUE(RaisesTessel([&] { target.LoadFromStream(stream); }, c.code, c.message));
    EXPECT_EQ(target.Capacity(), 50);
    EXPECT_EQ(target.HighestPageNo(), 0);
    EXPECT_EQ(target.GetAllocatedPageCount(), 1);
    EXPECT_EQ(target.Block(0)[100], 1);
    FreeAll(target);
  }
}

TEST(MemoryPageManagerTest, LoadIsRefusedWhilePagesAreInUse) {
  TTesselMemoryPageManager source;
  // The form of an empty manager is valid, so the page in use is the one reason left to refuse the
  // load.
  const std::string saved = Saved(source);
  TTesselMemoryPageManager target;
  TTesselPage* page = target.AllocatePage(0);
  TMemoryStream stream;
  FillStream(stream, saved);
  EXPECT_TRUE(RaisesTessel([&] { target.LoadFromStream(stream); }, 10379,
                           "Cannot free not commited pages"));
  // The refused load left the page and its session list as they were, so they can be released,
  // committed and freed as usual.
  target.ReleasePage(page);
  target.Commit(0);
  FreeAll(target);
}

}  // namespace
