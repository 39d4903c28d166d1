// Paged file: page geometry, page counts from the file length, the six
// access modes, header writes and record locks between two opens.
#include "dbf/base/paged_file.h"

#include <gtest/gtest.h>

#include "dbf/base/dbf_error.h"
#include "platform/io/file_access.h"
#include "platform/io/stream.h"
#include "platform/io/temp_files.h"
#include "tests/support/dbf_bytes.h"

namespace {

// Drives TPagedFile through real files in a temporary folder that each test gets for itself. A
// test usually writes the starting bytes, sets the access mode, opens the file and then sets page
// and header sizes, on which offsets, page counts and page locks depend. Results are checked
// through the object, through the bytes on disk, or through a second open of the same path, which
// shows what locks and share modes let others do.
class PagedFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return folder_.Path() + name; }

  TTempFolder folder_{PrivateTempFolder()};
};

// With a 97-byte header and 50-byte pages, page 3 starts at 97 + 2 * 50 = 197. When pages are
// counted from the start of the file it is 3 * 50 = 150, and the header size plays no part.
TEST_F(PagedFileTest, PagesStartAfterTheHeaderAndPageZeroAtTheStart) {
  TPagedFile file(PathOf("p.bin"));
  file.SetMode(TFileAccessMode::amMemory);
  file.OpenFile();
  file.SetPageSize(50);
  file.SetHeaderSize(97);
  EXPECT_EQ(file.PageOffset(0), 0);
  EXPECT_EQ(file.PageOffset(1), 97);
  EXPECT_EQ(file.PageOffset(3), 197);
  file.SetPagesAfterHeader(false);
  EXPECT_EQ(file.PageOffset(3), 150);
}

TEST_F(PagedFileTest, PageCountIgnoresAPartialLastPage) {
  struct Case {
    int64_t length;
    int64_t pages;
  };
  // The first length is 237: (237 - 97) / 50 leaves two whole pages and 40 bytes that do not
  // count. Files shorter than the header need care, since (0 - 97) / 50 is -1 in integer division,
  // yet the count must be 0.
  const Case cases[] = {{97 + 3 * 50 - 10, 2}, {97 + 3 * 50, 3}, {97, 0}, {50, 0}, {0, 0}};
  for (const Case& c : cases) {
    WriteFileBytes(PathOf("count.bin"), std::string(static_cast<size_t>(c.length), 'x'));
    TPagedFile file(PathOf("count.bin"));
    file.SetMode(TFileAccessMode::amReadOnly);
    file.OpenFile();
    file.SetPageSize(50);
    file.SetHeaderSize(97);
    EXPECT_EQ(file.PageCount(), c.pages) << "length " << c.length;
  }
}

TEST_F(PagedFileTest, RecordSizeZeroHasNoPages) {
  WriteFileBytes(PathOf("zero.bin"), std::string(500, 'x'));
  TPagedFile file(PathOf("zero.bin"));
  file.SetMode(TFileAccessMode::amReadOnly);
  // No page or record size is set here. The 468 bytes behind the header must count as no pages,
  // not lead to a division by zero.
  file.OpenFile();
  file.SetHeaderSize(32);
  EXPECT_EQ(file.PageCount(), 0);
}

TEST_F(PagedFileTest, HeaderReadsWhatTheFileHoldsAndZeroFillsTheRest) {
  WriteFileBytes(PathOf("short.bin"), "ABC");
  TPagedFile file(PathOf("short.bin"));
  file.SetMode(TFileAccessMode::amReadOnly);
  file.OpenFile();
  file.SetHeaderSize(8);
  // The explicit length of 8 keeps the zero bytes in the expected string, which would otherwise
  // end after "ABC".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Header()), 8), std::string("ABC\0\0\0\0\0", 8));
}

TEST_F(PagedFileTest, MissingFileIsRefusedOrCreatedByMode) {
  struct Case {
    TFileAccessMode mode;
    bool auto_create;
    bool creates;
    TFileAccessMode mode_after;
  };
  // Auto-create turns an opening mode into a creating one, and Mode() reports the change:
  // read-only and shared become amCreateShared, exclusive becomes amCreateExclusive. The creating
  // modes make the file even with auto-create off.
  const Case cases[] = {
      {TFileAccessMode::amReadOnly, false, false, TFileAccessMode::amReadOnly},
      {TFileAccessMode::amOpenShared, false, false, TFileAccessMode::amOpenShared},
      {TFileAccessMode::amOpenExclusive, false, false, TFileAccessMode::amOpenExclusive},
      {TFileAccessMode::amReadOnly, true, true, TFileAccessMode::amCreateShared},
      {TFileAccessMode::amOpenShared, true, true, TFileAccessMode::amCreateShared},
      {TFileAccessMode::amOpenExclusive, true, true, TFileAccessMode::amCreateExclusive},
      {TFileAccessMode::amCreateExclusive, false, true, TFileAccessMode::amCreateExclusive},
      {TFileAccessMode::amCreateShared, false, true, TFileAccessMode::amCreateShared},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own file name, so that a file created by one case is not found by a later
    // one.
    const std::string path = PathOf("missing" + std::to_string(n++) + ".bin");
    TPagedFile file(path);
    file.SetMode(c.mode);
    file.SetAutoCreate(c.auto_create);
    if (c.creates) {
      file.OpenFile();
      EXPECT_TRUE(file.IsOpen());
      EXPECT_EQ(file.Mode(), c.mode_after);
      EXPECT_EQ(ReadFileBytes(path), "");
    } else {
      try {
        file.OpenFile();
        // Without this line an open that wrongly succeeds would pass unnoticed, as the check sits
        // in the catch block.
        ADD_FAILURE() << "opened a missing file";
      } catch (const EDbfError& error) {
        EXPECT_EQ(std::string(error.what()), "Open: file not found: \"" + path + "\".");
      }
    }
  }
}

TEST_F(PagedFileTest, CreatingModeEmptiesAnExistingFile) {
  WriteFileBytes(PathOf("full.bin"), "old content");
  TPagedFile file(PathOf("full.bin"));
  file.SetMode(TFileAccessMode::amCreateExclusive);
  file.OpenFile();
  EXPECT_EQ(file.CachedFileLength(), 0);
}

TEST_F(PagedFileTest, HeaderWriteIsImmediateInSharedModesAndAtCloseInExclusive) {
  for (TFileAccessMode mode : {TFileAccessMode::amOpenShared, TFileAccessMode::amOpenExclusive}) {
    WriteFileBytes(PathOf("h.bin"), "0123456789");
    TPagedFile file(PathOf("h.bin"));
    file.SetMode(mode);
    file.OpenFile();
    file.SetHeaderSize(4);
    // This changes only the header in memory. WriteHeader sends it to disk at once in shared mode,
    // where other opens may be reading it, while exclusive mode holds it back until CloseFile.
    file.Header()[0] = 'X';
    file.WriteHeader();
    const bool shared = mode == TFileAccessMode::amOpenShared;
    EXPECT_EQ(ReadFileBytes(PathOf("h.bin")), shared ? "X123456789" : "0123456789");
    file.CloseFile();
    EXPECT_EQ(ReadFileBytes(PathOf("h.bin")), "X123456789");
  }
}

TEST_F(PagedFileTest, ReadOnlyFileIgnoresHeaderWrites) {
  WriteFileBytes(PathOf("ro.bin"), "0123456789");
  TPagedFile file(PathOf("ro.bin"));
  file.SetMode(TFileAccessMode::amReadOnly);
  file.OpenFile();
  file.SetHeaderSize(4);
  file.Header()[0] = 'X';
  // The call must neither throw nor leave a pending write that CloseFile would carry out.
  file.WriteHeader();
  file.CloseFile();
  EXPECT_EQ(ReadFileBytes(PathOf("ro.bin")), "0123456789");
}

TEST_F(PagedFileTest, WritingAPageGrowsTheCount) {
  TPagedFile file(PathOf("grow.bin"));
  file.SetMode(TFileAccessMode::amCreateExclusive);
  file.OpenFile();
  file.SetPageSize(4);
  file.SetHeaderSize(2);
  // Page 1 starts at byte 2, behind a header that is never written, so the two header bytes read
  // as zero at the end.
  file.WritePage(1, "abcd");
  file.WritePage(2, "efgh");
  EXPECT_EQ(file.PageCount(), 2);
  char page[4];
  EXPECT_EQ(file.ReadPage(2, page), 4);
  EXPECT_EQ(std::string(page, 4), "efgh");
  // Reading past the last page is no error; it returns 0 bytes.
  EXPECT_EQ(file.ReadPage(3, page), 0);
  // Lowering the count cuts the file: 2 header bytes and one 4-byte page leave the 6 bytes checked
  // below.
  file.SetPageCount(1);
  EXPECT_EQ(file.PageCount(), 1);
  file.CloseFile();
  EXPECT_EQ(ReadFileBytes(PathOf("grow.bin")), std::string("\0\0abcd", 6));
}

TEST_F(PagedFileTest, SharedPageCountSeesAnotherOpensAppend) {
  WriteFileBytes(PathOf("s.bin"), "HHaaaa");
  TPagedFile reader(PathOf("s.bin"));
  reader.SetMode(TFileAccessMode::amOpenShared);
  reader.OpenFile();
  reader.SetPageSize(4);
  reader.SetHeaderSize(2);
  EXPECT_EQ(reader.PageCount(), 1);
  TPagedFile writer(PathOf("s.bin"));
  writer.SetMode(TFileAccessMode::amOpenShared);
  writer.OpenFile();
  writer.SetPageSize(4);
  writer.SetHeaderSize(2);
  writer.WritePage(2, "bbbb");
  // The cached count still holds the 1 found before the append, while PageCount looks at the file
  // again. The cached value therefore has to be checked first.
  EXPECT_EQ(reader.CachedPageCount(), 1);
  EXPECT_EQ(reader.PageCount(), 2);
}

TEST_F(PagedFileTest, RecordLockOfOneOpenRefusesAnotherUntilReleased) {
  WriteFileBytes(PathOf("l.bin"), std::string(100, ' '));
  TPagedFile first(PathOf("l.bin"));
  TPagedFile second(PathOf("l.bin"));
  for (TPagedFile* file : {&first, &second}) {
    file->SetMode(TFileAccessMode::amOpenShared);
    file->OpenFile();
    file->SetPageSize(10);
    file->SetHeaderSize(10);
  }
  EXPECT_TRUE(first.LockPage(5, false));
  EXPECT_FALSE(second.LockPage(5, false));
  // Each page has its own lock, so the neighbour of a locked page stays free. Page 0 can be locked
  // in the same way.
  EXPECT_TRUE(second.LockPage(4, false));
  EXPECT_TRUE(second.LockPage(0, false));
  EXPECT_FALSE(first.LockPage(0, false));
  first.UnlockPage(5);
  EXPECT_TRUE(second.LockPage(5, false));
}

TEST_F(PagedFileTest, VirtualLockBytesLieFarBeyondTheData) {
  // Lock byte of page n is 0xEFFFFFFE - n: a lock taken on that byte
  // directly must collide with the page lock.
  WriteFileBytes(PathOf("v.bin"), std::string(100, ' '));
  TPagedFile file(PathOf("v.bin"));
  file.SetMode(TFileAccessMode::amOpenShared);
  file.OpenFile();
  file.SetPageSize(10);
  file.SetHeaderSize(10);
  ASSERT_TRUE(file.LockPage(5, false));
  ASSERT_TRUE(file.LockPage(0, false));
  TFileHandle other = TFileHandle::Open(PathOf("v.bin"), TFileAccess::faReadWrite, TFileShare::fsDenyNone);
  // Page 5 locks byte 0xEFFFFFFE - 5 = 0xEFFFFFF9 and page 0 locks 0xEFFFFFFE itself. Byte
  // 0xEFFFFFFA would belong to page 4, which nobody holds, and the 100 data bytes stay free as
  // well.
  EXPECT_FALSE(other.LockRegion(0xEFFFFFF9, 1));
  EXPECT_FALSE(other.LockRegion(0xEFFFFFFE, 1));
  EXPECT_TRUE(other.LockRegion(0xEFFFFFFA, 1));
  EXPECT_TRUE(other.LockRegion(0, 100));
}

TEST_F(PagedFileTest, RealLocksCoverThePageBytes) {
  WriteFileBytes(PathOf("r.bin"), std::string(100, ' '));
  TPagedFile file(PathOf("r.bin"));
  file.SetMode(TFileAccessMode::amOpenShared);
  file.SetVirtualLocks(false);
  file.OpenFile();
  file.SetPageSize(10);
  file.SetHeaderSize(10);
  ASSERT_TRUE(file.LockPage(2, false));
  TFileHandle other = TFileHandle::Open(PathOf("r.bin"), TFileAccess::faReadWrite, TFileShare::fsDenyNone);
  // Page 2 covers bytes 10 + 10 = 20 to 29. Byte 25 lies inside it, while 30 and 19 are its
  // nearest neighbours on either side and must remain free.
  EXPECT_FALSE(other.LockRegion(25, 1));
  EXPECT_TRUE(other.LockRegion(30, 1));
  EXPECT_TRUE(other.LockRegion(19, 1));
}

TEST_F(PagedFileTest, ExclusiveModesNeitherLockNorShare) {
  WriteFileBytes(PathOf("x.bin"), std::string(100, ' '));
  TPagedFile file(PathOf("x.bin"));
  file.SetMode(TFileAccessMode::amOpenExclusive);
  file.OpenFile();
  EXPECT_FALSE(file.IsSharedAccess());
  EXPECT_NO_THROW(file.RequireExclusive());
  // LockPage reports success in exclusive mode too, so callers need no separate path for it.
  EXPECT_TRUE(file.LockPage(3, false));
  TPagedFile shared(PathOf("x.bin"));
  shared.SetMode(TFileAccessMode::amOpenShared);
  // The exclusive open keeps out another open that wants to write, but the read-only one below is
  // still let in.
  EXPECT_THROW(shared.OpenFile(), EFOpenError);
  TPagedFile reader(PathOf("x.bin"));
  reader.SetMode(TFileAccessMode::amReadOnly);
  EXPECT_NO_THROW(reader.OpenFile());
}

TEST_F(PagedFileTest, RequireExclusiveRefusesSharedModes) {
  WriteFileBytes(PathOf("e.bin"), std::string(10, ' '));
  TPagedFile file(PathOf("e.bin"));
  file.SetMode(TFileAccessMode::amOpenShared);
  file.OpenFile();
  try {
    file.RequireExclusive();
    // Reached only if RequireExclusive fails to throw, which would otherwise pass silently.
    ADD_FAILURE();
  } catch (const EDbfError& error) {
    EXPECT_STREQ(error.what(), "Exclusive access is required for this operation.");
  }
}

TEST_F(PagedFileTest, EnterExclusiveStaysSharedWhileAnotherOpenWrites) {
  WriteFileBytes(PathOf("ee.bin"), std::string(10, ' '));
  TPagedFile file(PathOf("ee.bin"));
  file.SetMode(TFileAccessMode::amOpenShared);
  file.OpenFile();
  {
    TPagedFile other(PathOf("ee.bin"));
    other.SetMode(TFileAccessMode::amOpenShared);
    other.OpenFile();
    // With another open in place the switch cannot succeed. It must not throw, and the file has to
    // stay open in its old shared mode.
    file.EnterExclusive();
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.IsSharedAccess());
    EXPECT_EQ(file.Mode(), TFileAccessMode::amOpenShared);
  }
  // The other open ended with the block above, so the same call now succeeds. LeaveExclusive then
  // brings back the mode held before.
  file.EnterExclusive();
  EXPECT_FALSE(file.IsSharedAccess());
  EXPECT_EQ(file.Mode(), TFileAccessMode::amOpenExclusive);
  file.LeaveExclusive();
  EXPECT_TRUE(file.IsSharedAccess());
  EXPECT_EQ(file.Mode(), TFileAccessMode::amOpenShared);
}

}  // namespace
