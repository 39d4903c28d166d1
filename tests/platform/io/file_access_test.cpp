// File handles (share modes, record locks, positional I/O), file-name
// helpers, case-insensitive look-up and the safe writer.
#include "platform/io/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/io/temp_files.h"
#include "tests/dbf/support/file_size_limit.h"

namespace {

// First of the byte positions kept for share marks, 2^62. Caller locks must end below it; the
// range tests try the last byte before it and ranges that touch it.
constexpr int64_t kReservedShareBytes = int64_t{1} << 62;

// Binary mode keeps zero bytes and line ends as they are. A file that cannot be opened reads as an
// empty string, so a test that must tell missing from empty also needs FileExists.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes through a plain stream, not through TFileHandle, and the stream closes on return, so the
// content is in place before a test opens the file.
void WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The order of a directory iterator is unspecified, so the names are sorted to compare against a
  // fixed list. Hidden names are listed too, which is how a leftover temporary file would show up.
  std::sort(names.begin(), names.end());
  return names;
}

const char* Name(TFileAccess access) {
  switch (access) {
    case TFileAccess::faRead: return "read";
    case TFileAccess::faWrite: return "write";
    case TFileAccess::faReadWrite: return "read-write";
  }
  // The switch has no default, so a compiler can warn when an enumerator is added; this return
  // serves values outside the enumeration.
  return "?";
}

const char* Name(TFileShare share) {
  switch (share) {
    case TFileShare::fsExclusive: return "exclusive";
    case TFileShare::fsDenyWrite: return "deny-write";
    case TFileShare::fsDenyRead: return "deny-read";
    case TFileShare::fsDenyNone: return "deny-none";
  }
  return "?";
}

// Whether a second open is admitted beside a first, by the rule of the
// system whose share modes we keep: the new access must not be denied by the
// first open's share mode, and the new share mode must not deny the first
// open's access.
bool WindowsAdmits(TFileAccess first_access, TFileShare first_share, TFileAccess second_access,
                   TFileShare second_share) {
  // faReadWrite counts as both reading and writing, so each test only rules out the opposite
  // access.
  const auto reads = [](TFileAccess a) { return a != TFileAccess::faWrite; };
  const auto writes = [](TFileAccess a) { return a != TFileAccess::faRead; };
  const auto allows_read = [](TFileShare s) {
    return s == TFileShare::fsDenyNone || s == TFileShare::fsDenyWrite;
  };
  const auto allows_write = [](TFileShare s) {
    return s == TFileShare::fsDenyNone || s == TFileShare::fsDenyRead;
  };
  // Both directions must pass. Take a first open faRead/fsDenyNone and a second
  // faReadWrite/fsDenyWrite: the first denies nothing, and the second denies only writing, which
  // the first does not do, so the pair is admitted. Swap the first open's access to faReadWrite
  // and the last check refuses it.
  if (reads(second_access) && !allows_read(first_share)) return false;
  if (writes(second_access) && !allows_write(first_share)) return false;
  if (reads(first_access) && !allows_read(second_share)) return false;
  if (writes(first_access) && !allows_write(second_share)) return false;
  return true;
}

// Probes an open and drops it at once: the handle closes on return, so an admitted probe does not
// affect the next one. A refusal for a reason other than sharing is reported as a test failure, so
// that a missing file cannot pass for a share conflict.
bool Admitted(const std::string& path, TFileAccess access, TFileShare share) {
  try {
    TFileHandle handle = TFileHandle::Open(path, access, share);
    return true;
  } catch (const EFOpenError& error) {
    EXPECT_TRUE(error.IsSharingViolation()) << error.what();
    return false;
  }
}

class FileAccessTest : public ::testing::Test {
 protected:
  // Each test starts with a table of ten bytes, so offset 10 is its end and the digit at an offset
  // equals that offset.
  void SetUp() override { WriteWholeFile(table_, "0123456789"); }

  // Joins without a separator, relying on the folder path ending in a slash.
  std::string PathOf(const std::string& name) const { return folder_.Path() + name; }

  // Must stay declared before table_: members are initialised in declaration order, and the
  // initialiser of table_ calls PathOf, which reads this folder.
  TTempFolder folder_{SystemTempFolder()};
  const std::string table_ = PathOf("table.dbf");
};

constexpr TFileAccess kAccesses[] = {TFileAccess::faRead, TFileAccess::faWrite,
                                     TFileAccess::faReadWrite};
constexpr TFileShare kShares[] = {TFileShare::fsExclusive, TFileShare::fsDenyWrite,
                                  TFileShare::fsDenyRead, TFileShare::fsDenyNone};

}  // namespace

// ---------------------------------------------------------------- share modes

TEST_F(FileAccessTest, ShareModePairsOfTheTablesModes) {
  // The modes a table, its memo and its index are opened in.
  struct Case {
    // In these labels "exclusive" means read-write with fsDenyWrite, which still lets readers in;
    // "fully exclusive" means fsExclusive, which lets nobody in.
    const char* what;
    TFileAccess first_access;
    TFileShare first_share;
    TFileAccess second_access;
    TFileShare second_share;
    bool admitted;
  } cases[] = {
      {"shared beside shared", TFileAccess::faReadWrite, TFileShare::fsDenyNone,
       TFileAccess::faReadWrite, TFileShare::fsDenyNone, true},
      {"read-only beside shared", TFileAccess::faReadWrite, TFileShare::fsDenyNone,
       TFileAccess::faRead, TFileShare::fsDenyNone, true},
      {"shared beside read-only", TFileAccess::faRead, TFileShare::fsDenyNone,
       TFileAccess::faReadWrite, TFileShare::fsDenyNone, true},
      {"exclusive beside shared", TFileAccess::faReadWrite, TFileShare::fsDenyNone,
       TFileAccess::faReadWrite, TFileShare::fsDenyWrite, false},
      {"exclusive beside read-only", TFileAccess::faRead, TFileShare::fsDenyNone,
       TFileAccess::faReadWrite, TFileShare::fsDenyWrite, true},
      {"read-only beside exclusive", TFileAccess::faReadWrite, TFileShare::fsDenyWrite,
       TFileAccess::faRead, TFileShare::fsDenyNone, true},
      {"read-only deny-write beside exclusive", TFileAccess::faReadWrite, TFileShare::fsDenyWrite,
       TFileAccess::faRead, TFileShare::fsDenyWrite, false},
      {"shared beside exclusive", TFileAccess::faReadWrite, TFileShare::fsDenyWrite,
       TFileAccess::faReadWrite, TFileShare::fsDenyNone, false},
      {"fully exclusive beside read-only", TFileAccess::faRead, TFileShare::fsDenyNone,
       TFileAccess::faReadWrite, TFileShare::fsExclusive, false},
      {"read-only deny-write beside read-only deny-write", TFileAccess::faRead,
       TFileShare::fsDenyWrite, TFileAccess::faRead, TFileShare::fsDenyWrite, true},
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so its marks are gone before the next case opens the table.
    TFileHandle first = TFileHandle::Open(table_, c.first_access, c.first_share);
    EXPECT_EQ(Admitted(table_, c.second_access, c.second_share), c.admitted) << c.what;
  }
}

// Runs all 144 combinations, 3 accesses by 4 share modes on either side, against the rule in
// WindowsAdmits. A new access or share mode has to be added to kAccesses or kShares and to that
// rule to be covered.
TEST_F(FileAccessTest, EveryPairOfOpensFollowsTheShareRule) {
  for (TFileAccess first_access : kAccesses) {
    for (TFileShare first_share : kShares) {
      TFileHandle first = TFileHandle::Open(table_, first_access, first_share);
      for (TFileAccess second_access : kAccesses) {
        for (TFileShare second_share : kShares) {
          EXPECT_EQ(Admitted(table_, second_access, second_share),
                    WindowsAdmits(first_access, first_share, second_access, second_share))
              << "first " << Name(first_access) << "/" << Name(first_share) << ", second "
              << Name(second_access) << "/" << Name(second_share);
        }
      }
    }
  }
}

TEST_F(FileAccessTest, ThreeOpensAreCheckedAgainstEachOther) {
  TFileHandle reader = TFileHandle::Open(table_, TFileAccess::faRead, TFileShare::fsDenyNone);
  TFileHandle writer = TFileHandle::Open(table_, TFileAccess::faWrite, TFileShare::fsDenyNone);
  // A new open has to agree with every open that is still there, not just with the latest or the
  // first. Denying writes fails because of the writer, denying reads because of the reader, though
  // each request would be fine beside the other handle alone.
  EXPECT_FALSE(Admitted(table_, TFileAccess::faRead, TFileShare::fsDenyWrite)) << "the writer";
  EXPECT_FALSE(Admitted(table_, TFileAccess::faWrite, TFileShare::fsDenyRead)) << "the reader";
  EXPECT_TRUE(Admitted(table_, TFileAccess::faReadWrite, TFileShare::fsDenyNone));
  writer.Close();
  // With the writer closed only the reader is left, and denying writes does not touch a reader.
  EXPECT_TRUE(Admitted(table_, TFileAccess::faRead, TFileShare::fsDenyWrite));
}

TEST_F(FileAccessTest, ClosingReleasesTheShareMarks) {
  TFileHandle exclusive =
      TFileHandle::Open(table_, TFileAccess::faReadWrite, TFileShare::fsExclusive);
  EXPECT_FALSE(Admitted(table_, TFileAccess::faRead, TFileShare::fsDenyNone));
  exclusive.Close();
  EXPECT_FALSE(exclusive.IsOpen());
  // An exclusive open is the strictest probe: it is refused if any mark of the closed handle
  // remains.
  EXPECT_TRUE(Admitted(table_, TFileAccess::faReadWrite, TFileShare::fsExclusive));
}

TEST_F(FileAccessTest, ARefusedOpenLeavesNoMarksBehind) {
  {
    TFileHandle shared =
        TFileHandle::Open(table_, TFileAccess::faReadWrite, TFileShare::fsDenyNone);
    // Refused: its deny marks must not stay and refuse the opens below.
    EXPECT_FALSE(Admitted(table_, TFileAccess::faReadWrite, TFileShare::fsExclusive));
    // The shared handle is still open here, so this passes only if the refused exclusive request
    // took back what it had marked.
    EXPECT_TRUE(Admitted(table_, TFileAccess::faReadWrite, TFileShare::fsDenyNone));
  }
  EXPECT_TRUE(Admitted(table_, TFileAccess::faReadWrite, TFileShare::fsExclusive));
}

TEST_F(FileAccessTest, AMovedHandleKeepsItsShareMarks) {
  TFileHandle original =
      TFileHandle::Open(table_, TFileAccess::faReadWrite, TFileShare::fsExclusive);
  // The marks must travel with the handle. If the moved-from object still released them, the probe
  // below would be admitted while the file is open.
  TFileHandle moved = std::move(original);
  EXPECT_FALSE(original.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_FALSE(Admitted(table_, TFileAccess::faRead, TFileShare::fsDenyNone));
  TFileHandle other;
  // Move assignment is tested apart from move construction, because it also has to deal with what
  // the target held before.
  other = std::move(moved);
  EXPECT_FALSE(Admitted(table_, TFileAccess::faRead, TFileShare::fsDenyNone));
  // Assigning an empty handle closes the file that other held, and this releases the marks.
  other = TFileHandle();
  EXPECT_TRUE(Admitted(table_, TFileAccess::faRead, TFileShare::fsDenyNone));
}

TEST_F(FileAccessTest, CreateEmptiesOnlyAFileItIsAdmittedTo) {
  {
    // Create yields a read-write handle, which this open denies.
    TFileHandle holder = TFileHandle::Open(table_, TFileAccess::faRead, TFileShare::fsDenyWrite);
    try {
      TFileHandle::Create(table_, TFileShare::fsDenyNone);
      FAIL() << "create admitted";
    } catch (const EFCreateError& error) {
      EXPECT_TRUE(error.IsSharingViolation());
      EXPECT_EQ(error.ErrorCode(), EBUSY);
    }
    // The share check has to come before the truncation. A create that emptied the file while
    // opening it would destroy the holder's data and only then report the refusal.
    EXPECT_EQ(ReadWholeFile(table_), "0123456789");
  }
  // The holder went out of scope above, so the same call now succeeds and empties the file.
  TFileHandle created = TFileHandle::Create(table_, TFileShare::fsDenyNone);
  EXPECT_EQ(created.Size(), 0);
  EXPECT_EQ(created.Access(), TFileAccess::faReadWrite);
}

TEST_F(FileAccessTest, CreateMakesAMissingFile) {
  const std::string path = PathOf("new.dbf");
  // Without a share argument Create takes the file exclusively, so the probe below is refused
  // while this handle lives.
  TFileHandle created = TFileHandle::Create(path);
  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ(created.Share(), TFileShare::fsExclusive);
  EXPECT_FALSE(Admitted(path, TFileAccess::faRead, TFileShare::fsDenyNone));
}

TEST_F(FileAccessTest, OpenFailuresTellTheirCause) {
  // Three causes that are not conflicts: no such file, a folder in place of a file, and a path
  // that uses a regular file as a folder. Callers can tell them from a share conflict, which is
  // worth retrying, by IsSharingViolation.
  struct Case {
    std::string path;
    int error;
  } cases[] = {
      {PathOf("missing.dbf"), ENOENT},
      {folder_.Path(), EISDIR},
      {PathOf("table.dbf/inside"), ENOTDIR},
  };
  for (const Case& c : cases) {
    try {
      TFileHandle::Open(c.path, TFileAccess::faRead, TFileShare::fsDenyNone);
      ADD_FAILURE() << c.path << " opened";
    } catch (const EFOpenError& error) {
      EXPECT_EQ(error.ErrorCode(), c.error) << c.path;
      EXPECT_FALSE(error.IsSharingViolation());
      EXPECT_EQ(error.FileName(), c.path);
    }
  }
}

// A plain read-only open of a FIFO waits until some process opens it for writing. Without that
// care this test would hang, not fail, since no writer ever comes. The refusal carries EINVAL as
// the path exists but is no regular file.
TEST_F(FileAccessTest, AFifoIsRefusedWithoutBlocking) {
  const std::string path = PathOf("pipe");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  try {
    TFileHandle::Open(path, TFileAccess::faRead, TFileShare::fsDenyNone);
    FAIL() << "a FIFO opened";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(error.ErrorCode(), EINVAL);
  }
}

// ---------------------------------------------------------------- record locks

TEST_F(FileAccessTest, RecordLockConflictsBetweenTwoOpensOfOneProgram) {
  constexpr int64_t kHeaderLock = 0xEFFFFFFE;  // far beyond the 10 data bytes
  // Both handles belong to one process on purpose. Traditional POSIX record locks are owned by the
  // process and would never conflict here, so the lock has to belong to the open itself.
  TFileHandle first = TFileHandle::Open(table_, TFileAccess::faReadWrite, TFileShare::fsDenyNone);
  TFileHandle second = TFileHandle::Open(table_, TFileAccess::faReadWrite, TFileShare::fsDenyNone);

  EXPECT_TRUE(first.LockRegion(kHeaderLock, 1));
  EXPECT_FALSE(second.LockRegion(kHeaderLock, 1));
  EXPECT_TRUE(second.LockRegion(kHeaderLock - 5, 1)) << "another record is free";

  first.UnlockRegion(kHeaderLock, 1);
  EXPECT_TRUE(second.LockRegion(kHeaderLock, 1));
  // The lock has changed hands, so the former holder is now the one refused. A refusal is a false
  // result, not an exception.
  EXPECT_FALSE(first.LockRegion(kHeaderLock, 1));

  second.Close();
  EXPECT_TRUE(first.LockRegion(kHeaderLock, 1)) << "closing releases the locks";
  // This byte was locked by the second handle and never unlocked, so only its Close can have freed
  // it.
  EXPECT_TRUE(first.LockRegion(kHeaderLock - 5, 1));
}

TEST_F(FileAccessTest, RecordLocksCoverTheirWholeRange) {
  TFileHandle first = TFileHandle::Open(table_, TFileAccess::faReadWrite, TFileShare::fsDenyNone);
  TFileHandle second = TFileHandle::Open(table_, TFileAccess::faReadWrite, TFileShare::fsDenyNone);
  ASSERT_TRUE(first.LockRegion(100, 10));  // bytes 100..109
  struct Case {
    int64_t offset;
    int64_t length;
    bool free;
  } cases[] = {
      {99, 1, true},    {99, 2, false}, {100, 1, false}, {109, 1, false},
      {105, 20, false}, {110, 1, true}, {0, 100, true},  {0, 101, false},
  };
  for (const Case& c : cases) {
    // The end of a range is exclusive: 0+100 stops at byte 99 and is free, while 0+101 reaches
    // byte 100 and is refused. In the same way 99+1 is free and 99+2 is not.
    EXPECT_EQ(second.LockRegion(c.offset, c.length), c.free) << c.offset << "+" << c.length;
    // Gives back what was granted, so that each case meets only the first handle's lock.
    if (c.free) second.UnlockRegion(c.offset, c.length);
  }
  EXPECT_TRUE(first.LockRegion(100, 10)) << "locking again what this open holds";
}

TEST_F(FileAccessTest, RecordLocksReachUpToTheReservedShareBytes) {
  TFileHandle first = TFileHandle::Open(table_, TFileAccess::faReadWrite, TFileShare::fsDenyNone);
  TFileHandle second = TFileHandle::Open(table_, TFileAccess::faReadWrite, TFileShare::fsDenyNone);
  // The highest byte a caller may lock, 2^62 - 1.
  EXPECT_TRUE(first.LockRegion(kReservedShareBytes - 1, 1));
  EXPECT_FALSE(second.LockRegion(kReservedShareBytes - 1, 1));
  EXPECT_EQ(first.Size(), 10) << "a lock does not grow the file";
}

// Covers negative, zero and overflowing ranges and those that reach the reserved bytes. Length 0
// needs its own refusal, since to the system's lock call it means "to the end, however far". For
// INT64_MAX+1 and 1+INT64_MAX the sum does not fit in 64 bits, so a check has to avoid adding the
// two first.
TEST_F(FileAccessTest, InvalidLockRangesAreRefused) {
  TFileHandle handle = TFileHandle::Open(table_, TFileAccess::faReadWrite, TFileShare::fsDenyNone);
  struct Case {
    int64_t offset;
    int64_t length;
  } cases[] = {
      {-1, 1},
      {0, 0},
      {5, -1},
      {kReservedShareBytes, 1},
      {kReservedShareBytes - 1, 2},
      {INT64_MAX, 1},
      {1, INT64_MAX},
  };
  for (const Case& c : cases) {
    try {
      handle.LockRegion(c.offset, c.length);
      ADD_FAILURE() << c.offset << "+" << c.length << " locked";
    } catch (const EOSError& error) {
      EXPECT_EQ(error.ErrorCode(), EINVAL);
    }
    // Unlocking refuses the same ranges as locking. The probe after the loop shows that these
    // calls left the handle's share marks in place.
    EXPECT_THROW(handle.UnlockRegion(c.offset, c.length), EOSError);
  }
  // The share marks are untouched: an exclusive open is still refused.
  EXPECT_FALSE(Admitted(table_, TFileAccess::faRead, TFileShare::fsExclusive));
}

TEST_F(FileAccessTest, ReadOnlyOpensTakeSharedRecordLocks) {
  TFileHandle reader = TFileHandle::Open(table_, TFileAccess::faRead, TFileShare::fsDenyNone);
  TFileHandle other_reader = TFileHandle::Open(table_, TFileAccess::faRead, TFileShare::fsDenyNone);
  TFileHandle writer = TFileHandle::Open(table_, TFileAccess::faReadWrite, TFileShare::fsDenyNone);
  // The kind of lock follows the access of the handle: a read-only open gets a shared lock, which
  // other readers can hold too, and a read-write open gets an exclusive one. So two readers do not
  // keep each other out of a record, but either keeps a writer out.
  EXPECT_TRUE(reader.LockRegion(1000, 1));
  EXPECT_TRUE(other_reader.LockRegion(1000, 1));
  EXPECT_FALSE(writer.LockRegion(1000, 1));
  EXPECT_TRUE(writer.LockRegion(2000, 1));
  EXPECT_FALSE(reader.LockRegion(2000, 1));
}

// ---------------------------------------------------------------- positional I/O

TEST_F(FileAccessTest, PositionalReadsAndWrites) {
  TFileHandle handle = TFileHandle::Open(table_, TFileAccess::faReadWrite, TFileShare::fsDenyNone);
  char buffer[16] = {};
  // Ten bytes less offset 7 leaves three, whatever the buffer could take. Reading at or past the
  // end gives 0 and is no error, so callers detect the end by the count.
  EXPECT_EQ(handle.ReadAt(7, buffer, 16), 3) << "short only at the end";
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(handle.ReadAt(10, buffer, 16), 0);
  EXPECT_EQ(handle.ReadAt(1000, buffer, 16), 0);

  // Starts two bytes past the end at 10, so bytes 10 and 11 are filled with zeros and the size
  // becomes 14. The expected string is built with its length, because a plain literal would stop
  // at the first zero byte.
  handle.WriteAt(12, "AB", 2);
  EXPECT_EQ(handle.Size(), 14);
  EXPECT_EQ(ReadWholeFile(table_), std::string("0123456789\0\0AB", 14));

  handle.SetSize(4);
  EXPECT_EQ(handle.Size(), 4);
  // Growing again after the cut must give zeros, not the old digits 4 and 5.
  handle.SetSize(6);
  EXPECT_EQ(ReadWholeFile(table_), std::string("0123\0\0", 6));
  handle.Flush();
}

TEST_F(FileAccessTest, PositionalIoChecksAccessAndRange) {
  TFileHandle reader = TFileHandle::Open(table_, TFileAccess::faRead, TFileShare::fsDenyNone);
  // Both opens deny nothing, so they can exist side by side and offer each wrong access on a live
  // handle.
  TFileHandle writer = TFileHandle::Open(table_, TFileAccess::faWrite, TFileShare::fsDenyNone);
  TFileHandle closed;
  char buffer[4];
  struct Case {
    // Access errors give EBADF and bad ranges give EINVAL. The range cases use a handle whose
    // access would allow the call, so that only the range can be the cause.
    const char* what;
    std::function<void()> call;
    int error;
  } cases[] = {
      {"write on a reader", [&] { reader.WriteAt(0, "x", 1); }, EBADF},
      {"set size on a reader", [&] { reader.SetSize(0); }, EBADF},
      {"read on a writer", [&] { writer.ReadAt(0, buffer, 1); }, EBADF},
      {"read on a closed handle", [&] { closed.ReadAt(0, buffer, 1); }, EBADF},
      {"size of a closed handle", [&] { closed.Size(); }, EBADF},
      {"lock on a closed handle", [&] { closed.LockRegion(0, 1); }, EBADF},
      {"negative offset", [&] { reader.ReadAt(-1, buffer, 1); }, EINVAL},
      {"negative count", [&] { reader.ReadAt(0, buffer, -1); }, EINVAL},
      {"overflowing range", [&] { writer.WriteAt(INT64_MAX, "x", 1); }, EINVAL},
      {"negative size", [&] { writer.SetSize(-1); }, EINVAL},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EOSError& error) {
      EXPECT_EQ(error.ErrorCode(), c.error) << c.what;
    }
  }
  // The refused calls include a SetSize(0) and writes, so unchanged content shows that the checks
  // come before any effect.
  EXPECT_EQ(ReadWholeFile(table_), "0123456789");
}

// ---------------------------------------------------------------- file names

TEST(FileNames, LibraryHelpers) {
  struct Case {
    // The folder keeps its final slash, so folder and name joined give the path again. The
    // extension starts at the last dot of the name, dot included: "a.tar.gz" gives ".gz", a dot in
    // a folder name does not count, and ".bashrc" is all extension, which is why changing it
    // leaves "/home/u/.new".
    std::string path, folder, name, ext, changed;  // changed: ChangeFileExt(path, ".new")
  } cases[] = {
      {"/data/exports/TABLE.DBF", "/data/exports/", "TABLE.DBF", ".DBF", "/data/exports/TABLE.new"},
      {"table.dbf", "", "table.dbf", ".dbf", "table.new"},
      {"/data/archive.d/table", "/data/archive.d/", "table", "", "/data/archive.d/table.new"},
      {"/data/", "/data/", "", "", "/data/.new"},
      {"a.tar.gz", "", "a.tar.gz", ".gz", "a.tar.new"},
      {"name.", "", "name.", ".", "name.new"},
      {"/home/u/.bashrc", "/home/u/", ".bashrc", ".bashrc", "/home/u/.new"},
      {"", "", "", "", ".new"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(ChangeFileExt(c.path, ".new"), c.changed) << c.path;
  }
  EXPECT_EQ(ChangeFileExt("/t/report.tmp", "tmp"), "/t/reporttmp") << "the text goes in unchanged";
  EXPECT_EQ(ChangeFileExt("/t/report.tmp", ""), "/t/report");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/data"), "/data/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/data/"), "/data/");
  // An empty path becomes the root folder, so a caller for whom empty means the current folder has
  // to test for it first.
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
}

TEST_F(FileAccessTest, ExistenceOfFilesAndFolders) {
  // FileExists follows the link and judges its target, here a regular file.
  const std::string link = PathOf("link.dbf");
  ASSERT_EQ(::symlink(table_.c_str(), link.c_str()), 0);
  EXPECT_TRUE(FileExists(table_));
  EXPECT_TRUE(FileExists(link));
  EXPECT_FALSE(FileExists(folder_.Path()));
  EXPECT_FALSE(FileExists(PathOf("missing")));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(DirectoryExists(folder_.Path()));
  // The same folder without its final slash must be found as well.
  EXPECT_TRUE(DirectoryExists(folder_.Path().substr(0, folder_.Path().size() - 1)));
  EXPECT_FALSE(DirectoryExists(table_));
  EXPECT_FALSE(DirectoryExists(""));
}

// ---------------------------------------------------------------- case-insensitive look-up

class FindFileTest : public ::testing::Test {
 protected:
  void Make(const std::string& name) { WriteWholeFile(folder_.Path() + name, name); }

  TTempFolder folder_{SystemTempFolder()};
};

TEST_F(FindFileTest, PrefersTheExactName) {
  // Two names that differ only in case can exist together only on a case-sensitive file system,
  // which this test needs.
  Make("Data.DBF");
  Make("data.dbf");
  EXPECT_EQ(FindFileCaseInsensitive(folder_.Path(), "data.dbf"), folder_.Path() + "data.dbf");
  EXPECT_EQ(FindFileCaseInsensitive(folder_.Path(), "Data.DBF"), folder_.Path() + "Data.DBF");
  // With no exact name and two candidates the look-up returns empty and does not choose one, so
  // the result never depends on the directory order.
  EXPECT_EQ(FindFileCaseInsensitive(folder_.Path(), "DATA.DBF"), "") << "two names match";
}

TEST_F(FindFileTest, FindsTheOneNameThatDiffersInCase) {
  Make("ANALYT.DBF");
  // Folding case must work on UTF-8 letters beyond ASCII. Ё is tested apart because its code lies
  // outside the run of the other Cyrillic capitals, so a fixed shift over that run would miss it.
  Make("Отчет.dbf");
  Make("ЁЖИКЁ.txt");
  Make("other.dbf");
  const std::string folder = folder_.Path();
  // The folder may be passed with or without its final slash; the path that comes back has exactly
  // one slash in both cases.
  const std::string without_slash = folder.substr(0, folder.size() - 1);
  struct Case {
    std::string asked, found;
  } cases[] = {
      {"analyt.dbf", "ANALYT.DBF"},
      {"Analyt.Dbf", "ANALYT.DBF"},
      {"ОТЧЕТ.DBF", "Отчет.dbf"},
      {"отчет.dbf", "Отчет.dbf"},
      {"ёжикё.TXT", "ЁЖИКЁ.txt"},
      {"analyt.db", ""},
      {"analyt.dbff", ""},
      {"отчёт.dbf", ""},  // ё is not е
      {"", ""},
  };
  for (const Case& c : cases) {
    // An empty found name stands for "no match". The near misses "analyt.db" and "analyt.dbff"
    // check that the whole name is compared and not a common beginning.
    const std::string expected = c.found.empty() ? "" : folder + c.found;
    EXPECT_EQ(FindFileCaseInsensitive(folder, c.asked), expected) << c.asked;
    EXPECT_EQ(FindFileCaseInsensitive(without_slash, c.asked), expected) << c.asked;
  }
}

TEST_F(FindFileTest, FoldersAreNotFiles) {
  std::filesystem::create_directory(folder_.Path() + "TABLE.DBF");
  EXPECT_EQ(FindFileCaseInsensitive(folder_.Path(), "table.dbf"), "");
  // Even an exact name does not help a folder.
  EXPECT_EQ(FindFileCaseInsensitive(folder_.Path(), "TABLE.DBF"), "");
  Make("Table.dbf");
  // The folder has the exact name asked for, yet the file is returned: a folder neither wins as
  // the exact match nor counts as a second candidate that would make the name ambiguous.
  EXPECT_EQ(FindFileCaseInsensitive(folder_.Path(), "TABLE.DBF"), folder_.Path() + "Table.dbf");
}

TEST_F(FindFileTest, MissingFolderOrNestedNameFindsNothing) {
  Make("a.dbf");
  EXPECT_EQ(FindFileCaseInsensitive(folder_.Path() + "none", "a.dbf"), "");
  // The folder does hold "a.dbf", so this fails if the look-up drops the "x/" part and compares
  // the last component alone.
  EXPECT_EQ(FindFileCaseInsensitive(folder_.Path(), "x/A.DBF"), "");
}

// ---------------------------------------------------------------- safe writer

TEST_F(FileAccessTest, UncommittedWriterLeavesTheOldFileIntact) {
  {
    TAtomicFileWriter writer(table_);
    writer.WriteBuffer("new content", 11);
    // The temporary file sits beside the target because a rename replaces a file in one step only
    // within the same file system.
    EXPECT_EQ(ExtractFilePath(writer.TempFileName()), folder_.Path());
    EXPECT_TRUE(FileExists(writer.TempFileName()));
  }
  EXPECT_EQ(ReadWholeFile(table_), "0123456789");
  // Destroying the writer without Commit has to remove the temporary file as well; the listing
  // would show it, hidden or not.
  EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"table.dbf"});
}

TEST_F(FileAccessTest, CommittedWriterReplacesTheFile) {
  {
    TAtomicFileWriter writer(table_);
    writer.WriteBuffer("new", 3);
    // Moves past the three bytes written, so bytes 3 and 4 become zeros and the one byte at 5
    // makes the size 6.
    writer.Seek(5, TSeekOrigin::soBeginning);
    writer.WriteBuffer("!", 1);
    EXPECT_EQ(writer.Size(), 6);
    EXPECT_EQ(ReadWholeFile(table_), "0123456789") << "nothing visible before the commit";
    writer.Commit();
    // Commit ends the writer's life as a stream: the content is in place under the target's name,
    // and a later write raises and cannot alter it.
    EXPECT_THROW(writer.WriteBuffer("x", 1), EStreamError);
  }
  EXPECT_EQ(ReadWholeFile(table_), std::string("new\0\0!", 6));
  EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"table.dbf"});
}

TEST_F(FileAccessTest, WriterCreatesANewFileAndKeepsPermissions) {
  const std::string fresh = PathOf("fresh.xml");
  {
    TAtomicFileWriter writer(fresh);
    writer.WriteBuffer("<a/>", 4);
    writer.Commit();
  }
  EXPECT_EQ(ReadWholeFile(fresh), "<a/>");

  // The replacement is a new file with its own mode, so the writer has to carry the target's
  // permissions over; otherwise each save would reset them.
  ASSERT_EQ(::chmod(table_.c_str(), 0640), 0);
  TAtomicFileWriter writer(table_);
  // A commit with nothing written is valid and leaves an empty file. The size check below thereby
  // also proves that the old content was really replaced.
  writer.Commit();
  struct stat info;
  ASSERT_EQ(::stat(table_.c_str(), &info), 0);
  // The mask strips the file type from st_mode and keeps the permission and special bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_size, 0);
}

TEST_F(FileAccessTest, AWriterRemovesTheTemporaryFilesAKilledWriterLeft) {
  // A kill between writing and renaming left ".table.dbf.XXXXXXXX.tmp"
  // beside the target, and nothing ever removed it.
  const std::string stale = PathOf(".table.dbf.0123abcd.tmp");
  // Fits the pattern just as the stale file does. What sets them apart is that this one is held
  // open exclusively, so the clean-up has to try the file and cannot go by its name.
  const std::string running = PathOf(".table.dbf.89abcdef.tmp");
  WriteWholeFile(stale, "half a report");
  WriteWholeFile(running, "being written");
  // A writer that still runs holds its file as the writer does.
  TFileHandle held = TFileHandle::Open(running, TFileAccess::faReadWrite, TFileShare::fsExclusive);
  // Names of the pattern's neighbours are not ours to remove.
  const std::vector<std::string> others = {".table.dbf.tmp", ".table.dbf.0123abcg.tmp", ".table.dbf.0123abc.tmp",
                                           ".other.dbf.0123abcd.tmp", "table.dbf.0123abcd.tmp",
                                           ".table.dbf.0123ABCD.tmp"};
  // Each name breaks the pattern in one place: no middle part, a letter that is no hex digit,
  // seven digits in place of eight, another target, no leading dot, capital hex digits. A looser
  // match would delete files that belong to someone else.
  for (const std::string& name : others) WriteWholeFile(PathOf(name), "x");
  {
    TAtomicFileWriter writer(table_);
    writer.WriteBuffer("new", 3);
    writer.Commit();
  }
  EXPECT_FALSE(FileExists(stale));
  EXPECT_TRUE(FileExists(running));
  for (const std::string& name : others) EXPECT_TRUE(FileExists(PathOf(name))) << name;
  EXPECT_EQ(ReadWholeFile(table_), "new");
}

TEST_F(FileAccessTest, AWriteTheDiskRefusesNamesTheTarget) {
  // The hidden temporary file is no name a person can act on.
  std::string shown;
  // Stays 0 if no error is raised, so a write that wrongly succeeds fails the checks below.
  int code = 0;
  {
    // Makes a write past four bytes fail with EFBIG, which stands in for a disk that refuses data.
    // The error's details are copied out, so the checks run after this scope has ended.
    ScopedFileSizeLimit full(4);
    try {
      TAtomicFileWriter writer(table_);
      writer.WriteBuffer("more than four bytes", 20);
      // The refusal may surface in the write or only here, if data is buffered; both calls are in
      // the try block, and either way the error must name the target.
      writer.Commit();
    } catch (const EFCreateError& error) {
      shown = error.FileName();
      code = error.ErrorCode();
    }
  }
  EXPECT_EQ(shown, table_);
  EXPECT_EQ(code, EFBIG);
  EXPECT_EQ(ReadWholeFile(table_), "0123456789");
  EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"table.dbf"});
}

TEST_F(FileAccessTest, WriterRefusesWhatItCannotReplace) {
  EXPECT_THROW(TAtomicFileWriter(folder_.Path() + "missing/x.xml"), EFCreateError);
  // The path ends in a slash, so it has no file name to write to.
  EXPECT_THROW(TAtomicFileWriter(folder_.Path()), EFCreateError);
  std::filesystem::create_directory(PathOf("sub"));
  try {
    // The constructor itself has to refuse, before a caller produces any content; a rename onto a
    // folder would otherwise fail only at the commit.
    TAtomicFileWriter writer(PathOf("sub"));
    FAIL() << "a folder accepted as target";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.ErrorCode(), EISDIR);
  }
}

// Renaming over a file needs write permission on the folder, not on the file, so without a check
// of its own the writer would replace a read-only target.
TEST_F(FileAccessTest, WriterRefusesAReadOnlyTarget) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  ASSERT_EQ(::chmod(table_.c_str(), 0444), 0);
  // The variable name is needed: TAtomicFileWriter(table_) alone would declare a new variable
  // called table_ and not pass the member to the constructor.
  EXPECT_THROW(TAtomicFileWriter writer(table_), EFCreateError);
  EXPECT_EQ(ReadWholeFile(table_), "0123456789");
}

TEST_F(FileAccessTest, WriterReadsBackWhatItWrote) {
  TAtomicFileWriter writer(table_);
  writer.WriteBuffer("abcdef", 6);
  writer.SetPosition(2);
  char buffer[8] = {};
  // Six bytes were written and the position is 2, so four remain although eight are asked for.
  EXPECT_EQ(writer.Read(buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  // The read left the position at 6. Cutting the size to 3 must pull it back to the new end, or
  // the next write would leave a gap.
  writer.SetSize(3);
  EXPECT_EQ(writer.Position(), 3);
}
