// Index page bytes: the header of a new leaf root, capacities, and the
// pages a root split leaves behind, and a root whose entries were all
// deleted.
#include "sqlengine/storage/btree/btree_page.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sqlengine/storage/btree/btree_index.h"
#include "sqlengine/storage/base/error_table.h"
#include "tests/sqlengine/storage/support/btree_checker.h"
#include "tests/sqlengine/storage/support/fake_index_table.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

// One Integer column "ID" indexed ascending.
class IntegerIndexTest : public ::testing::Test {
 protected:
  // Adds the column and lays out the table before the key layout is made from the index
  // definition. No index page is allocated here; the first insert makes the root.
  IntegerIndexTest() {
    table_.AddField("ID", TTesselFieldType::aftInteger);
    table_.Layout();
    TTesselIndexDef def;
    DefineIndex(def, "BY_ID", {{"ID"}});
    index_.CreateKeyRef(def);
  }

  // The value serves as both the key and the page number of the RecordID, so a test can recognise
  // an entry by its RecordID alone. Each insert is committed for session 0 on its own.
  void Insert(std::int32_t value) {
    TRecord record = table_.NewRecord();
    table_.SetInt32(record, 0, value);
    index_.InsertEntry(0, record.data(), TTesselRecordID{value, 0});
    table_.Pages().Commit(0);
  }

  // Rebuilds the same key and RecordID that Insert used for this value, so the two calls must stay
  // in step.
  void Delete(std::int32_t value) {
    TRecord record = table_.NewRecord();
    table_.SetInt32(record, 0, value);
    index_.DeleteEntry(0, record.data(), TTesselRecordID{value, 0});
    table_.Pages().Commit(0);
  }

  // Runs `check` on a view of the page.
  template <typename TCheck>
  void WithPage(std::int32_t page_no, TCheck&& check) {
    // The view is valid only until Release, so a check must copy out what it needs later. A failed
    // ASSERT inside the check returns from the check alone, and the page is still released.
    TTesselBTreePage page(index_, index_.GetPageObject(0, page_no));
    check(page);
    page.Release();
  }

  TFakeIndexTable table_;
  // Must be declared after table_, because members are built in order and the index is constructed
  // from the table.
  TTesselBTreeIndex index_{table_};
};

TEST_F(IntegerIndexTest, IntegerKeyGivesElevenByteLeafEntries) {
  EXPECT_EQ(index_.KeyRef().KeySize(), 5);
  Insert(7);
  WithPage(index_.RootPageNo(), [](TTesselBTreePage& page) {
    // A leaf entry is the 5-byte key, marker and Integer, followed by the 6-byte RecordID.
    EXPECT_EQ(page.GetEntrySize(), 11);
    EXPECT_EQ(page.GetDataSize(), 6);
  });
  // floor(4078 / 11) and floor(4078 / 9).
  EXPECT_EQ((4096 - 18) / 11, 370);
  EXPECT_EQ((4096 - 18) / 9, 453);
}

TEST_F(IntegerIndexTest, FirstInsertMakesALeafRootWithOneEntry) {
  Insert(0x01020304);
  ASSERT_EQ(index_.RootPageNo(), 0);
  WithPage(0, [](TTesselBTreePage& page) {
    // The value has four different bytes, so the expected bytes also fix the byte order. The eight
    // 0xFF bytes are the previous and next page numbers, both -1, and 5, 0 is the key size.
    const unsigned char expected[18 + 11] = {
        1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 5, 0, 1, 0, 0, 0,
        0, 0x04, 0x03, 0x02, 0x01,             // key: marker, value
        0x04, 0x03, 0x02, 0x01, 0x00, 0x00};  // RecordID
    EXPECT_EQ(std::memcmp(page.GetBuffer(), expected, sizeof expected), 0);
  });
}

TEST_F(IntegerIndexTest, EntryThreeHundredSeventyOneSplitsTheLeafRoot) {
  for (std::int32_t i = 0; i < 370; ++i) Insert(i);
  TBTreeShape shape;
  ASSERT_EQ(CheckBTree(index_, 0, &shape), "");
  EXPECT_EQ(shape.depth, 1) << "370 entries fit the leaf root";
  // 370 entries take 4070 of the 4078 bytes after the header, so another 11 bytes do not fit. The
  // entries move to two new leaves and page 0 becomes the node above them, which makes three
  // pages.
  Insert(370);
  ASSERT_EQ(CheckBTree(index_, 0, &shape), "");
  EXPECT_EQ(shape.depth, 2);
  EXPECT_EQ(shape.pages, 3);
  EXPECT_EQ(index_.RootPageNo(), 0) << "the root keeps its number";
  std::int32_t left = -1;
  std::int32_t right = -1;
  WithPage(0, [&](TTesselBTreePage& root) {
    EXPECT_TRUE(root.IsRoot());
    EXPECT_FALSE(root.IsLeaf());
    ASSERT_EQ(root.GetCount(), 2);
    const std::uint8_t zeros[5] = {};
    // Entry 0 leads to everything below the separator in entry 1, so its key needs no value.
    EXPECT_EQ(std::memcmp(root.GetEntry(0), zeros, 5), 0) << "entry 0 has an all-zero key";
    left = root.GetChildPageNo(0);
    right = root.GetChildPageNo(1);
    // Skips the marker byte to reach the Integer. The separator 185 is the first key of the right
    // leaf: 0 to 184 went left and 185 to 370 right.
    std::int32_t separator;
    std::memcpy(&separator, root.GetEntry(1) + 1, 4);
    EXPECT_EQ(separator, 185);
  });
  // Needs the page numbers read from the root above. The two leaves must name each other as
  // neighbours, with -1 at both outer ends.
  WithPage(left, [&](TTesselBTreePage& page) {
    EXPECT_EQ(page.GetCount(), 185);
    EXPECT_FALSE(page.IsRoot());
    EXPECT_TRUE(page.IsLeaf());
    EXPECT_EQ(page.GetPrevPage(), -1);
    EXPECT_EQ(page.GetNextPage(), right);
  });
  WithPage(right, [&](TTesselBTreePage& page) {
    EXPECT_EQ(page.GetCount(), 186);
    EXPECT_EQ(page.GetPrevPage(), left);
    EXPECT_EQ(page.GetNextPage(), -1);
  });
}

TEST_F(IntegerIndexTest, EmptiedLeafRootStaysAndTakesTheNextInsert) {
  Insert(7);
  const std::int32_t root = index_.RootPageNo();
  Delete(7);
  // Removing the last entry neither frees the root nor changes its number, so the next insert
  // needs no new page.
  EXPECT_EQ(index_.RootPageNo(), root);
  EXPECT_EQ(table_.Pages().GetAllocatedPageCount(), 1);
  WithPage(root, [](TTesselBTreePage& page) {
    EXPECT_TRUE(page.IsRoot());
    EXPECT_TRUE(page.IsLeaf());
    EXPECT_EQ(page.GetCount(), 0);
  });
  TTesselKeyPath path;
  EXPECT_FALSE(index_.First(0, path));
  Insert(9);
  EXPECT_EQ(index_.RootPageNo(), root);
  EXPECT_EQ(table_.Pages().GetAllocatedPageCount(), 1);
  ASSERT_TRUE(index_.First(0, path));
  EXPECT_EQ(index_.EntryData(0, path), (TTesselRecordID{9, 0}));
}

// A root node is never removed: a tree emptied from two levels keeps its
// root over a single empty leaf, which takes the next insert.
TEST_F(IntegerIndexTest, EmptiedTreeKeepsItsHeight) {
  // 400 entries are more than the 370 a single leaf can hold, so the tree has two levels before
  // the deletes begin.
  for (std::int32_t i = 0; i < 400; ++i) Insert(i);
  for (std::int32_t i = 0; i < 400; ++i) Delete(i);
  TBTreeShape shape;
  ASSERT_EQ(CheckBTree(index_, 0, &shape), "");
  EXPECT_EQ(shape.depth, 2);
  EXPECT_EQ(shape.pages, 2);
  EXPECT_EQ(shape.entry_count, 0);
  Insert(5);
  ASSERT_EQ(CheckBTree(index_, 0, &shape), "");
  EXPECT_EQ(shape.entry_count, 1);
  EXPECT_EQ(shape.depth, 2);
}

TEST_F(IntegerIndexTest, NewLeafRootHeader) {
  // This page is made directly and never joined to the tree, so the test has to free it itself at
  // the end.
  TTesselBTreePage page(index_, index_.NewPageObject(0));
  page.InitLeafRoot();
  EXPECT_TRUE(page.IsRoot());
  EXPECT_TRUE(page.IsLeaf());
  EXPECT_EQ(page.GetPrevPage(), -1);
  EXPECT_EQ(page.GetNextPage(), -1);
  EXPECT_EQ(page.GetKeySize(), 5);
  EXPECT_EQ(page.GetCount(), 0);
  EXPECT_EQ(page.GetLeafRootMark(), 1);
  EXPECT_EQ(page.GetEntriesOffset(), 18);
  EXPECT_TRUE(page.HeaderIsSound());
  // Clears the root flag and the leaf root mark that InitLeafRoot had set.
  page.InitEmpty();
  EXPECT_EQ(page.GetLeafRootMark(), 0);
  EXPECT_FALSE(page.IsRoot());
  // The number is read while the view is still held, because FreePage needs it after Release.
  const std::int32_t page_no = page.GetPageNo();
  page.Release();
  table_.Pages().FreePage(0, page_no);
  table_.Pages().Commit(0);
}

TEST_F(IntegerIndexTest, NodeOperationsAreRefusedOnALeaf) {
  Insert(1);
  WithPage(index_.RootPageNo(), [](TTesselBTreePage& page) {
    TTesselKeyPath path;
    // The null argument and the empty path do not matter, as the call is expected to fail because
    // the page is a leaf.
    EXPECT_TRUE(RaisesTessel([&] { page.NodeInsertEntry(0, nullptr, path, 3); },
                             kInternalIndexError20020, "Internal index error"));
    EXPECT_TRUE(RaisesTessel([&] { page.NodeDeleteEntry(0, path, true, nullptr); },
                             kInternalIndexError20024, "Internal index error"));
  });
}

TEST_F(IntegerIndexTest, RemovingFromAnEmptyPageIsRefused) {
  Insert(1);
  WithPage(index_.RootPageNo(), [](TTesselBTreePage& page) {
    page.RemoveAt(0);
    EXPECT_TRUE(RaisesTessel([&] { page.RemoveAt(0); }, kIndexPageEmpty20025,
                             "Index error: page is empty"));
    // RemoveAt worked on the page bytes behind the index's back, so the count is put back to the
    // one entry the tree was given.
    page.SetCount(1);
  });
}

TEST_F(IntegerIndexTest, CopyAppendAndPrependMoveWholeEntries) {
  for (std::int32_t i = 0; i < 6; ++i) Insert(i * 10);
  TTesselBTreePage other(index_, index_.NewPageObject(0));
  WithPage(index_.RootPageNo(), [&](TTesselBTreePage& root) {
    // The arguments are the first entry and how many to take: entries 1 and 2 hold 10 and 20. The
    // header is copied as well, so the new page also claims to be a root.
    other.CopyFrom(root, 1, 2);
    EXPECT_EQ(other.GetCount(), 2);
    EXPECT_TRUE(other.IsRoot()) << "the header comes along";
    EXPECT_EQ(other.GetEntryRecordID(0).PageNo, 10);
    // Adds entries 4 and 5, with 40 and 50, at the end; the next call puts entry 0 in front. Entry
    // 3 is never copied, so 30 is missing from the expected list.
    other.AppendFrom(root, 4, 2);
    other.PrependFrom(root, 0, 1);
    ASSERT_EQ(other.GetCount(), 5);
    const std::int32_t expected[] = {0, 10, 20, 40, 50};
    for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(other.GetEntryRecordID(i).PageNo, expected[i]);
  });
  const std::int32_t page_no = other.GetPageNo();
  other.Release();
  table_.Pages().FreePage(0, page_no);
  table_.Pages().Commit(0);
}

}  // namespace
