// The page cache and session lists, driven through the memory page manager.
#include "sqlengine/storage/page/page_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "platform/io/memory_stream.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/page/memory_page_manager.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

// Gives each test one empty memory page manager and commits the sessions in TearDown. A commit for
// a session without pages does nothing, so it does not matter which of them a test used. Commit
// refuses dirty pages that are in use or have lost their dirty mark, so a test has to release its
// pages and undo such damage before it ends.
class PageManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int session : {0, 1, -2}) manager_.Commit(session);
  }

  // Allocates `count` pages in session 0, releases and commits them.
  std::vector<std::int32_t> MakePages(int count) {
    // On a new manager the numbers are 0 to count - 1, in order. The commit moves the pages from
    // the dirty list to the clean list, which is the cache, and keeps there no more than its
    // capacity.
    std::vector<std::int32_t> numbers;
    for (int i = 0; i < count; ++i) {
      TTesselPage* page = manager_.AllocatePage(0);
      numbers.push_back(page->PageNo());
      manager_.ReleasePage(page);
    }
    manager_.Commit(0);
    return numbers;
  }

  bool InCleanList(std::int32_t page_no) const {
    // Looks in the list itself, because GetPage would read a missing page back into the cache and
    // so change what is being checked.
    return manager_.CleanList().Find(page_no) != nullptr;
  }

  TTesselMemoryPageManager manager_;
};

TEST_F(PageManagerTest, AllocatedPageIsInUseDirtyAndInTheSessionsDirtyList) {
  TTesselPage* page = manager_.AllocatePage(7);
  EXPECT_EQ(page->PageNo(), 0);
  EXPECT_EQ(page->UseCount(), 1);
  EXPECT_TRUE(page->Dirty());
  EXPECT_EQ(page->Session(), 7);
  // The list of a session comes into being with its first page; a session that never had one gives
  // null.
  ASSERT_NE(manager_.DirtyList(7), nullptr);
  EXPECT_EQ(page->List(), manager_.DirtyList(7));
  // The buffer is the store's block, which the page merely points to.
  EXPECT_FALSE(page->OwnsBuffer());
  manager_.ReleasePage(page);
  EXPECT_EQ(page->List(), manager_.DirtyList(7));  // unused dirty pages stay there
  manager_.Commit(7);
  EXPECT_TRUE(InCleanList(0));
  EXPECT_TRUE(manager_.DirtyList(7)->Empty());
}

TEST_F(PageManagerTest, ChangedCleanPageMovesToTheDirtyListAtItsLastRelease) {
  MakePages(1);
  TTesselPage* first = manager_.GetPage(0, 0, nullptr);
  TTesselPage* second = manager_.GetPage(0, 0, nullptr);
  ASSERT_EQ(first, second);
  EXPECT_EQ(first->UseCount(), 2);
  // Setting the mark does not move the page. It stays in the clean list while anyone uses it, and
  // the release that brings the use count to 0 puts it into the session's dirty list.
  first->SetDirty(true);
  manager_.ReleasePage(first);
  EXPECT_EQ(second->List(), &manager_.CleanList());
  manager_.ReleasePage(second);
  EXPECT_EQ(second->List(), manager_.DirtyList(0));
  EXPECT_FALSE(InCleanList(0));
}

TEST_F(PageManagerTest, ReleasingOnceTooOftenIsRefused) {
  MakePages(3);
  TTesselPage* page = manager_.GetPage(0, 2, nullptr);
  manager_.ReleasePage(page);
  // The message gives the count the release would have led to, -1, but the page keeps 0: the check
  // comes before the change.
  EXPECT_TRUE(RaisesTessel([&] { manager_.ReleasePage(page); }, kInvalidUseCount10665,
                           "Error - invalid use count = -1, pageNo = 2"));
  EXPECT_EQ(page->UseCount(), 0);
}

TEST_F(PageManagerTest, PageHeldByAnotherSessionIsRefusedUntilReleased) {
  MakePages(1);
  // A clean page that is merely being read is enough to shut out other sessions.
  TTesselPage* held = manager_.GetPage(1, 0, nullptr);
  EXPECT_TRUE(RaisesTessel([&] { manager_.GetPage(2, 0, nullptr); }, kPageUsedByOtherSession20090,
                           "Page is used by other session"));
  manager_.ReleasePage(held);
  // Once the use count is back to 0 the page can change hands, and it takes on the session that
  // asked last.
  TTesselPage* page = manager_.GetPage(2, 0, nullptr);
  EXPECT_EQ(page->Session(), 2);
  manager_.ReleasePage(page);
}

TEST_F(PageManagerTest, CleanListDropsThePageReleasedLongestAgoFirst) {
  const std::vector<std::int32_t> numbers = MakePages(32);
  // Committing kept the 30 written last; page 0 is read again below.
  TTesselPage* pinned = manager_.GetPage(0, numbers[0], nullptr);
  // The commit kept pages 2 to 31 and dropped 0 and 1. Reading page 0 back makes 31 cached pages,
  // so one has to go: page 2, the oldest that is not in use. Pages 0 and 3 to 31 remain, which is
  // 30 again.
  TTesselPage* last = manager_.GetPage(0, numbers[31], nullptr);
  manager_.ReleasePage(last);
  EXPECT_EQ(manager_.CleanList().Count(), kTesselPageCacheCapacity);
  EXPECT_TRUE(InCleanList(numbers[0])) << "a page in use is never dropped";
  EXPECT_FALSE(InCleanList(numbers[1]));
  EXPECT_FALSE(InCleanList(numbers[2]));
  EXPECT_TRUE(InCleanList(numbers[3]));
  EXPECT_TRUE(InCleanList(numbers[31]));
  manager_.ReleasePage(pinned);
  EXPECT_EQ(manager_.CleanList().Count(), kTesselPageCacheCapacity);
  // A release moves the page to the end of the list. Page 0, released last, is now the newest, and
  // page 3 is next to be dropped.
  EXPECT_EQ(manager_.CleanList().First()->PageNo(), numbers[3]);
}

// A commit of more pages than the cache holds left them all cached, and
// the first reader's release paid for dropping them.
TEST_F(PageManagerTest, CommitOfManyPagesKeepsOnlyTheCacheCapacityOfTheLastWritten) {
  // With a capacity of 30 this makes 90 pages, and the commit must keep the last 30. Index 59 is
  // therefore the last one dropped and index 60 the first one kept.
  constexpr int kPages = 3 * kTesselPageCacheCapacity;
  std::vector<std::int32_t> numbers;
  for (int i = 0; i < kPages; ++i) {
    TTesselPage* page = manager_.AllocatePage(0);
    page->Buffer()[0] = static_cast<std::uint8_t>(i + 1);
    numbers.push_back(page->PageNo());
    manager_.ReleasePage(page);
  }
  manager_.Commit(0);
  EXPECT_EQ(manager_.CleanList().Count(), kTesselPageCacheCapacity);
  EXPECT_FALSE(InCleanList(numbers[kPages - kTesselPageCacheCapacity - 1]));
  EXPECT_TRUE(InCleanList(numbers[kPages - kTesselPageCacheCapacity]));
  EXPECT_TRUE(InCleanList(numbers[kPages - 1]));
  // A page dropped from the cache reads back what was written.
  for (const int i : {0, kPages - 1}) {
    // Index 0 left the cache at the commit and has to come from the store, while index 89 is still
    // cached. Both must show the byte written before the commit.
    TTesselPage* page = manager_.GetPage(0, numbers[static_cast<std::size_t>(i)], nullptr);
    EXPECT_EQ(page->Buffer()[0], static_cast<std::uint8_t>(i + 1)) << i;
    manager_.ReleasePage(page);
  }
  // Page 0 came back into a full cache, so another page had to make room for it.
  EXPECT_EQ(manager_.CleanList().Count(), kTesselPageCacheCapacity);
}

TEST_F(PageManagerTest, CacheAtCapacityKeepsEveryPage) {
  const std::vector<std::int32_t> numbers = MakePages(kTesselPageCacheCapacity);
  // Using one page gives the cache an occasion to drop something. At exactly the capacity it must
  // not.
  manager_.ReleasePage(manager_.GetPage(0, numbers[5], nullptr));
  EXPECT_EQ(manager_.CleanList().Count(), kTesselPageCacheCapacity);
  for (std::int32_t n : numbers) EXPECT_TRUE(InCleanList(n)) << n;
}

TEST_F(PageManagerTest, FreedNumberReturnsAtCommitAndIsHandedOutNext) {
  MakePages(5);
  // The number is noted for the session and goes back to the store at the commit. Until then a
  // rollback can still take the freeing back.
  manager_.FreePage(0, 2);
  EXPECT_TRUE(manager_.IsAllocated(2)) << "freed numbers stay allocated until the commit";
  manager_.Commit(0);
  EXPECT_FALSE(manager_.IsAllocated(2));
  // The cached page has to go together with its number, or the next owner of number 2 could be
  // given the old page.
  EXPECT_FALSE(InCleanList(2));
  EXPECT_EQ(manager_.GetAllocatedPageCount(), 4);
  TTesselPage* page = manager_.AllocatePage(0);
  EXPECT_EQ(page->PageNo(), 2);
  manager_.ReleasePage(page);
}

TEST_F(PageManagerTest, RollbackReturnsAllocatedNumbersAndDropsDirtyPages) {
  MakePages(2);
  TTesselPage* page = manager_.AllocatePage(1);
  const std::int32_t page_no = page->PageNo();
  manager_.ReleasePage(page);
  // Session 1 frees a page that session 0 committed, so the rollback has two things to undo: the
  // number it allocated and the number it noted as freed.
  manager_.FreePage(1, 0);
  manager_.Rollback(1);
  EXPECT_FALSE(manager_.IsAllocated(page_no));
  EXPECT_TRUE(manager_.IsAllocated(0)) << "a rollback forgets the freed numbers";
  EXPECT_TRUE(manager_.DirtyList(1)->Empty());
  // Back to the two pages from the start: the new one is gone and page 0 is still there.
  EXPECT_EQ(manager_.GetAllocatedPageCount(), 2);
}

// The shape stamp moves with every page that comes or goes and every
// commit, rollback and load, and stays while pages are only read and
// written: holders of page numbers rely on both. Each manager has stamps of
// its own.
TEST_F(PageManagerTest, ShapeStampMovesOnlyWhenPagesMayHaveComeOrGone) {
  const std::vector<std::int32_t> numbers = MakePages(3);
  // Taken after the pages were made, because allocating and committing them moves the stamp as
  // well.
  std::uint64_t stamp = manager_.ShapeStamp();
  TTesselPage* page = manager_.GetPage(0, numbers[1], nullptr);
  page->Buffer()[100] = 7;
  // The page goes to the dirty list when it is released, but no page number has come or gone, so
  // the stamp stays.
  page->SetDirty(true);
  manager_.ReleasePage(page);
  manager_.ReleasePage(manager_.GetPage(0, numbers[2], nullptr));
  EXPECT_EQ(manager_.ShapeStamp(), stamp) << "reading and writing pages";
  // The order matters. The commit settles the allocation, the freed number and the page changed
  // above, which leaves the rollback with nothing to undo, and it must move the stamp all the
  // same. The load comes last because it needs a manager without uncommitted pages.
  const std::vector<std::pair<const char*, std::function<void()>>> moves = {
      {"allocation", [&] { manager_.ReleasePage(manager_.AllocatePage(0)); }},
      {"freed number", [&] { manager_.FreePage(0, numbers[0]); }},
      {"commit", [&] { manager_.Commit(0); }},
      {"rollback", [&] { manager_.Rollback(0); }},
      {"load", [&] {
         TMemoryStream stream;
         manager_.SaveToStream(stream);
         // Saving leaves the stream at its end, and loading reads from the current position.
         stream.Seek(0, TSeekOrigin::soBeginning);
         manager_.LoadFromStream(stream);
       }},
  };
  for (const auto& [name, move] : moves) {
    move();
    EXPECT_NE(manager_.ShapeStamp(), stamp) << name;
    // Each step is compared with the stamp left by the step before it, not with the first one.
    stamp = manager_.ShapeStamp();
  }
  TTesselMemoryPageManager other;
  EXPECT_NE(other.ShapeStamp(), manager_.ShapeStamp());
}

TEST_F(PageManagerTest, UnknownSessionsCommitAndRollBackNothing) {
  MakePages(1);
  manager_.Commit(99);
  manager_.Rollback(99);
  // Neither call may create a list for a session it does not know.
  EXPECT_EQ(manager_.DirtyList(99), nullptr);
  EXPECT_EQ(manager_.GetAllocatedPageCount(), 1);
}

TEST_F(PageManagerTest, CommitAndRollbackRefusePagesInUse) {
  TTesselPage* page = manager_.AllocatePage(0);
  // Commit and Rollback make the same check but raise different codes, which tells the caller
  // which of them was refused.
  EXPECT_TRUE(RaisesTessel([&] { manager_.Commit(0); }, kRemoveUsedPage10823,
                           "Cannot remove used page, pageNo = 0, UseCount = 1"));
  EXPECT_TRUE(RaisesTessel([&] { manager_.Rollback(0); }, kRemoveUsedPage10821,
                           "Cannot remove used page, pageNo = 0, UseCount = 1"));
  EXPECT_TRUE(manager_.IsAllocated(0)) << "a refused rollback returns nothing";
  // Needed for TearDown, whose commit of session 0 would be refused as well while the page is in
  // use.
  manager_.ReleasePage(page);
}

TEST_F(PageManagerTest, DirtyListPageThatIsNotDirtyIsRefused) {
  TTesselPage* page = manager_.AllocatePage(0);
  // Breaks the rule that every page in a dirty list carries the dirty mark. The release does not
  // move the page out, so Commit and Rollback both come across it.
  page->SetDirty(false);
  manager_.ReleasePage(page);
  EXPECT_TRUE(RaisesTessel([&] { manager_.Commit(0); }, kPageNotDirty10822,
                           "Page is not dirty, pageNo = 0"));
  EXPECT_TRUE(RaisesTessel([&] { manager_.Rollback(0); }, kPageNotDirty10820,
                           "Page is not dirty, pageNo = 0"));
  // Repairs the page so that the commit in TearDown can go through.
  page->SetDirty(true);
}

TEST_F(PageManagerTest, PageOutsideEveryListOrWithoutNumberIsRefused) {
  // The page belongs to the manager but was not obtained from it, so it is in no list and its
  // number is still -1. The number is checked first; once it is set to 4, the missing list is what
  // gets refused.
  TTesselPage stray(manager_);
  EXPECT_TRUE(RaisesTessel([&] { manager_.ReleasePage(&stray); }, kInvalidPageNumber20065,
                           "Invalid page number"));
  stray.SetPageNo(4);
  EXPECT_TRUE(RaisesTessel([&] { manager_.ReleasePage(&stray); }, kPageReleasedTooEarly20040,
                           "Used page was released too early"));
}

TEST_F(PageManagerTest, PageThatCannotBeReadIsNotLeftInTheCache) {
  MakePages(1);
  const std::int32_t cached = manager_.CleanList().Count();
  // Number 3 is within the 50 slots but was never allocated, so the read fails. If the page stayed
  // in the cache after that, the next GetPage would find it there and hand it out without valid
  // content.
  EXPECT_TRUE(RaisesTessel([&] { manager_.GetPage(0, 3, nullptr); }, kNotReleasedPage10392,
                           "Not released page is allocated"));
  EXPECT_EQ(manager_.CleanList().Count(), cached);
  EXPECT_FALSE(InCleanList(3));
}

// Says that no page is stale, so cached pages are used as they are, and counts how often it was
// asked.
class CountingHook : public TTesselPageRefreshHook {
 public:
  bool IsPageStale(std::uint32_t /*stamp*/, std::int32_t /*page_no*/) override {
    ++calls;
    return false;
  }
  int calls = 0;
};

TEST_F(PageManagerTest, RefreshHookIsAskedOnlyForCachedPages) {
  MakePages(1);
  CountingHook hook;
  // The commit in MakePages left page 0 in the cache, so this GetPage finds it there and asks the
  // hook once.
  manager_.ReleasePage(manager_.GetPage(0, 0, &hook));
  EXPECT_EQ(hook.calls, 1);
}

TEST_F(PageManagerTest, CloseRefusesUncommittedPagesAndThenAllocatedOnes) {
  TTesselPage* page = manager_.AllocatePage(0);
  manager_.ReleasePage(page);
  // Closing makes two checks in turn: first for uncommitted pages, then for numbers still
  // allocated. Each step below removes one obstacle, and the last call passes both.
  EXPECT_TRUE(RaisesTessel([&] { manager_.CheckAndClose(); }, kFreeUncommittedPages20097,
                           "Cannot free not commited pages, page manager classname = "
                           "TTesselMemoryPageManager"));
  manager_.Commit(0);
  EXPECT_TRUE(RaisesTessel([&] { manager_.CheckAndClose(); }, kIndexPagesNotReleased20023,
                           "Index pages are not released"));
  manager_.FreePage(0, 0);
  manager_.Commit(0);
  manager_.CheckAndClose();
}

TEST(PageTest, OwnBufferStartsWithTheInitialImage) {
  TTesselMemoryPageManager manager;
  TTesselPage page(manager);
  EXPECT_EQ(page.PageNo(), -1);
  // True even before there is a buffer: a page counts as owner until it is pointed at a block of
  // the store.
  EXPECT_TRUE(page.OwnsBuffer());
  page.AllocateBuffer();
  const unsigned char expected[32] = {'A', 'C', 'S', 'P', 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0, 0};
  ASSERT_EQ(page.BufferSize(), 4096u);
  // The image covers the first 32 bytes, and the loop below requires zeros in the rest of the
  // 4096.
  EXPECT_EQ(std::memcmp(page.Buffer(), expected, sizeof expected), 0);
  for (std::uint32_t i = 32; i < 4096; ++i) ASSERT_EQ(page.Buffer()[i], 0) << i;
}

TEST(PageTest, ResizeRefusesMissingBufferAndShrinking) {
  TTesselMemoryPageManager manager;
  TTesselPage page(manager);
  // There is no buffer to grow yet; Resize does not create one.
  EXPECT_TRUE(RaisesTessel([&] { page.Resize(5000); }, kPageBufferNil20038,
                           "Invalid page buffer. Buffer is Nil"));
  page.AllocateBuffer();
  EXPECT_TRUE(RaisesTessel([&] { page.Resize(4095); }, kInvalidPageModification20039,
                           "Invalid page modification"));
  page.Buffer()[4095] = 9;
  // Growing by 11 bytes keeps the old content up to its last byte, 4095, and fills the new part up
  // to 4106 with zeros.
  page.Resize(4107);
  EXPECT_EQ(page.BufferSize(), 4107u);
  EXPECT_EQ(page.Buffer()[4095], 9);
  EXPECT_EQ(page.Buffer()[4106], 0);
}

TEST(PageTest, GrownStorePageIsCopiedBackWhenCommitted) {
  TTesselMemoryPageManager manager;
  TTesselPage* page = manager.AllocatePage(0);
  std::uint8_t* block = page->Buffer();
  // A block of the store has a fixed 4096 bytes, so a page that outgrows it moves to a buffer of
  // its own. From here on, writes to the page no longer reach the block.
  page->Resize(4096 + 11);
  EXPECT_TRUE(page->OwnsBuffer());
  EXPECT_NE(page->Buffer(), block);
  page->Buffer()[100] = 42;
  // Offset 100 also exists in the store's block; offset 4100 lies in the added part, beyond the
  // block's end.
  page->Buffer()[4100] = 43;
  EXPECT_EQ(block[100], 0) << "the store block is untouched until the commit";
  manager.ReleasePage(page);
  manager.Commit(0);
  // The commit copies the bytes into the block that was there before and does not put the larger
  // buffer in its place, so pointers to the block stay valid.
  EXPECT_EQ(block[100], 42);
  EXPECT_EQ(manager.Block(0), block) << "the store block never moves";
  manager.FreePage(0, 0);
  manager.Commit(0);
}

}  // namespace
