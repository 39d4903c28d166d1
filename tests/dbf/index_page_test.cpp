// Index pages over a page store alone: a page reads and writes its bytes and
// checks its key count through the store its index file would hand it, with
// no index file behind it. The .ndx layout is the one drawn in index_page.h.
#include "dbf/index/index_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dbf/base/dbf_common.h"
#include "dbf/base/dbf_error.h"
#include "dbf/base/paged_file.h"
#include "platform/io/temp_files.h"
#include "tests/support/dbf_bytes.h"

namespace {

// Loads, checks and flushes single .ndx pages held in a small file built byte by byte. TwoKeyLeaf
// makes the bytes, the fixture writes them to a temporary folder, and Open sets the page geometry
// and key rules before a TNdxPage may load through the store. Results are judged by the page's
// accessors, by the exact error text, or by reading the file's bytes again.
constexpr int kPage = 512;
constexpr int kKeyLength = 8;
constexpr int kEntry = 16;  // 8-byte key + child and record pointers

// A file of a zero header page and one leaf page (page 1) holding two keys.
std::string TwoKeyLeaf() {
  std::string bytes(2 * kPage, '\0');
  uint8_t* page = reinterpret_cast<uint8_t*>(bytes.data()) + kPage;
  WriteU32Le(page, 2);
  const struct {
    uint32_t record;
    const char* key;
  } entries[] = {{7, "AAAAAAAA"}, {9, "BBBBBBBB"}};
  for (int i = 0; i < 2; ++i) {
    // The page starts with its 4-byte key count, so entry 0 lies at byte 4 and entry 1 at byte 4 +
    // 16 = 20 of the page.
    uint8_t* entry = page + 4 + i * kEntry;
    WriteU32Le(entry, 0);  // no child: a leaf
    WriteU32Le(entry + 4, entries[i].record);
    std::memcpy(entry + 8, entries[i].key, kKeyLength);
  }
  return bytes;
}

class IndexPageTest : public ::testing::Test {
 protected:
  void Open(TFileAccessMode mode) {
    file_.SetMode(mode);
    file_.OpenFile();
    // Page numbers count from the start of the file, so page 1 lies at byte 512, right behind the
    // header page.
    file_.SetPagesAfterHeader(false);
    file_.SetPageSize(kPage);
    file_.SetRecordSize(kPage);
    file_.SetHeaderSize(kPage);
    store_.SetKeyRules(kEntry, 3);
  }
  std::string PathOf(const std::string& name) const { return folder_.Path() + name; }
  // Turns the outcome into text, so one table can hold both successful loads and expected
  // messages.
  std::string LoadError(TIndexPage& page, int64_t page_no) {
    try {
      page.LoadPage(page_no);
    } catch (const EDbfError& e) {
      return e.what();
    }
    return "loaded";
  }

  TTempFolder folder_{PrivateTempFolder()};
  // The comma expression writes the file first and then yields its path. Members are initialised
  // in the order declared, so folder_ must stay above path_, and path_ above file_ and store_.
  std::string path_ = (WriteFileBytes(PathOf("p.ndx"), TwoKeyLeaf()), PathOf("p.ndx"));
  TPagedFile file_{path_};
  TIndexPageStore store_{file_, kPage, 1, 1};
};

TEST_F(IndexPageTest, APageReadsItsEntriesThroughTheStore) {
  Open(TFileAccessMode::amReadOnly);
  TNdxPage page(store_, nullptr);
  page.LoadPage(1);
  EXPECT_EQ(page.NumEntries(), 2);
  EXPECT_FALSE(page.IsInnerNode());
  EXPECT_EQ(page.RecordNoAt(0), 7);
  EXPECT_EQ(page.RecordNoAt(1), 9);
  EXPECT_EQ(std::memcmp(page.KeyAddressAt(1), "BBBBBBBB", kKeyLength), 0);
}

TEST_F(IndexPageTest, TheStoreRefusesPagesItsRulesOrTheFileDoNotAllow) {
  Open(TFileAccessMode::amReadOnly);
  const std::string prefix = "Index file \"" + path_ + "\" is damaged: ";
  struct Case {
    int max_keys;
    int64_t page_no;
    std::string error;
  };
  // A page may hold exactly the maximum: two keys pass with a limit of 2 and fail with 1. The file
  // is 1024 bytes long, so page 2 would start right at its end, and page 0 is refused because it
  // is the header.
  const Case cases[] = {
      {3, 1, "loaded"},
      {2, 1, "loaded"},
      {1, 1, prefix + "page 1 holds 2 keys, more than 1."},
      {3, 2, prefix + "page 2 lies outside the file."},
      {3, 0, prefix + "page 0 lies outside the file."},
  };
  for (const Case& c : cases) {
    store_.SetKeyRules(kEntry, c.max_keys);
    TNdxPage page(store_, nullptr);
    EXPECT_EQ(LoadError(page, c.page_no), c.error) << "page " << c.page_no << ", at most " << c.max_keys;
  }
}

TEST_F(IndexPageTest, AChangedPageIsWrittenOnlyToAWritableFile) {
  for (const TFileAccessMode mode : {TFileAccessMode::amReadOnly, TFileAccessMode::amOpenExclusive}) {
    WriteFileBytes(path_, TwoKeyLeaf());
    {
      // This file and store are local to the block, so page, store and file are all gone before
      // the bytes are read back. The fixture's own file_ stays unopened and cannot get in the way
      // of the exclusive open.
      TPagedFile file(path_);
      TIndexPageStore store(file, kPage, 1, 1);
      file.SetMode(mode);
      file.OpenFile();
      file.SetPagesAfterHeader(false);
      file.SetPageSize(kPage);
      file.SetRecordSize(kPage);
      file.SetHeaderSize(kPage);
      store.SetKeyRules(kEntry, 3);
      TNdxPage page(store, nullptr);
      page.LoadPage(1);
      page.SetEntryPointersAt(0, 42, 0);
      page.Flush();
    }
    const std::string bytes = ReadFileBytes(path_);
    // The record number of entry 0 follows the key count and the child pointer, at byte 512 + 4 +
    // 4 = 520. It stays 7 if the flush wrote nothing.
    const uint32_t record = ReadU32Le(reinterpret_cast<const uint8_t*>(bytes.data()) + kPage + 4 + 4);
    EXPECT_EQ(record, mode == TFileAccessMode::amReadOnly ? 7u : 42u);
  }
}

}  // namespace
