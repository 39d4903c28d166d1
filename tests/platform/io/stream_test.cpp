// Streams: the base helpers, memory streams, the borrowed-memory stream and
// file streams with their modes.
#include "platform/io/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/io/file_stream.h"
#include "platform/io/memory_stream.h"
#include "platform/io/temp_files.h"

namespace {

// Checks the stream classes from the shared base calls up to files on disk. ReadWholeFile and
// WriteWholeFile reach the disk through the standard library, so file results are not judged by
// the classes under test, while Content and ReadFrom look into a stream. TShortStream delivers or
// accepts less than it is asked for and so drives the error paths. StreamFileTest supplies paths
// in a temporary folder.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Copies the whole content without moving the position. Memory can be null, as after Clear, and a
// std::string must not be built from a null pointer, so "" with size 0 takes its place.
std::string Content(TMemoryStream& stream) {
  return std::string(stream.Memory() == nullptr ? "" : stream.Memory(),
                     static_cast<size_t>(stream.Size()));
}

// Moves the stream to the position and returns what one Read delivers, cut to the count it
// reports: on "abcdef", position 4 and count 10 give "ef". The position stays where that read left
// it.
std::string ReadFrom(TStream& stream, int64_t position, int64_t count) {
  std::string text(static_cast<size_t>(count), '?');
  stream.SetPosition(position);
  text.resize(static_cast<size_t>(stream.Read(text.data(), count)));
  return text;
}

// A stream that claims a size it cannot deliver and accepts only a few bytes:
// stands in for a truncated file or a full disk.
class TShortStream : public TStream {
 public:
  TShortStream(int64_t claimed_size, std::string data, int64_t write_capacity)
      : claimed_size_(claimed_size), data_(std::move(data)), write_capacity_(write_capacity) {}

  int64_t Read(void* buffer, int64_t count) override {
    // Seek goes by the claimed size, so the position can lie behind the real data. With "abc" and
    // position 5 the difference is -2, which becomes 0 and not a negative length.
    const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data_.size()) - position_);
    const int64_t n = std::min(count, available);
    if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  // Drops the bytes and uses up the capacity: with 5 left, a write of 3 takes 3 and the next one
  // of 3 takes 2.
  int64_t Write(const void*, int64_t count) override {
    const int64_t n = std::min(count, write_capacity_);
    write_capacity_ -= n;
    return n;
  }
  // The claimed size comes in here, so a caller measuring the stream by seeking to its end gets
  // that number and not the length of the data.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    position_ = SeekTarget(offset, origin, position_, claimed_size_);
    return position_;
  }
  // Requests are ignored; the claimed size stays as constructed.
  void SetSize(int64_t) override {}

 private:
  int64_t claimed_size_;
  std::string data_;
  // Bytes still accepted, lowered by each write.
  int64_t write_capacity_;
  int64_t position_ = 0;
};

class StreamFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return folder_.Path() + name; }

  TTempFolder folder_{SystemTempFolder()};
};

}  // namespace

// ---------------------------------------------------------------- base helpers

TEST(StreamErrors, CarryTheLibraryTexts) {
  EXPECT_STREQ(EReadError().what(), "Stream read error");
  EXPECT_STREQ(EWriteError().what(), "Stream write error");
  EXPECT_EQ(std::string(EFOpenError("/x/a.dbf", ENOENT).what()),
            "Cannot open file \"/x/a.dbf\". No such file or directory");
  EXPECT_EQ(std::string(EFCreateError("/x/a.dbf", EACCES).what()),
            "Cannot create file \"/x/a.dbf\". Permission denied");
  // The third argument marks a sharing conflict. The text then names the conflict and not the
  // system's message for EBUSY.
  const EFOpenError refused("a.dbf", EBUSY, true);
  EXPECT_TRUE(refused.IsSharingViolation());
  EXPECT_EQ(refused.FileName(), "a.dbf");
  EXPECT_EQ(std::string(refused.what()),
            "Cannot open file \"a.dbf\". The process cannot access the file because it is "
            "being used by another process.");
  // The number is put in from the constant because its value can differ between systems.
  EXPECT_EQ(std::string(EOSError(ENOSPC).what()),
            "System Error.  Code: " + std::to_string(ENOSPC) + ".\nNo space left on device");
}

TEST(StreamBase, ReadBufferRaisesOnShortRead) {
  // Claims ten bytes but holds three, so a check against the size alone would let the read of 4
  // through.
  TShortStream stream(10, "abc", 0);
  char buffer[10];
  EXPECT_THROW(stream.ReadBuffer(buffer, 4), EReadError);
  // The failed read has already used up the three bytes, so the stream goes back to 0 first.
  stream.SetPosition(0);
  EXPECT_NO_THROW(stream.ReadBuffer(buffer, 3));
  // Zero bytes at the end of the data are a complete read, not a short one.
  EXPECT_NO_THROW(stream.ReadBuffer(buffer, 0));
}

TEST(StreamBase, WriteBufferRaisesOnShortWrite) {
  TShortStream stream(0, "", 5);
  EXPECT_NO_THROW(stream.WriteBuffer("12345", 3));
  // Three of the five bytes are used, so only two of these three fit.
  EXPECT_THROW(stream.WriteBuffer("12345", 3), EWriteError);
}

TEST(StreamBase, CopyFromWithCountZeroCopiesWholeSourceFromItsStart) {
  TMemoryStream source;
  source.WriteBuffer("hello world", 11);  // position now at the end
  TMemoryStream dest;
  // A byte already present shows that the copy goes in at the position of dest and keeps what
  // stands before it.
  dest.WriteBuffer(">", 1);
  EXPECT_EQ(dest.CopyFrom(source, 0), 11);
  EXPECT_EQ(Content(dest), ">hello world");
}

TEST(StreamBase, CopyFromWithCountCopiesFromTheSourcePosition) {
  TMemoryStream source;
  source.WriteBuffer("hello world", 11);
  source.SetPosition(6);
  TMemoryStream dest;
  EXPECT_EQ(dest.CopyFrom(source, 3), 3);
  EXPECT_EQ(Content(dest), "wor");
  // The source moves by the bytes copied, 6 + 3, so a following copy would continue there.
  EXPECT_EQ(source.Position(), 9);
}

TEST(StreamBase, CopyFromRaisesWhenTheSourceEndsEarly) {
  TMemoryStream source;
  source.WriteBuffer("abc", 3);
  // From position 1 two bytes are left, fewer than the three asked for.
  source.SetPosition(1);
  TMemoryStream dest;
  EXPECT_THROW(dest.CopyFrom(source, 3), EReadError);
  // With count 0 the length comes from the source's size. It claims 1000 and delivers 9, which
  // must raise and not pass as a short copy.
  TShortStream truncated(1000, "only this", 0);
  EXPECT_THROW(dest.CopyFrom(truncated, 0), EReadError);
}

TEST(StreamBase, CopyFromLargerThanTheCopyBufferKeepsEveryByte) {
  std::string text(300000, '\0');
  // The term i * 7 alone would repeat every 256 bytes; adding i / 256 makes a block differ from
  // the one before it.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + i / 256);
  TPointerStream source(text.data(), static_cast<int64_t>(text.size()));
  TMemoryStream dest;
  EXPECT_EQ(dest.CopyFrom(source, 0), static_cast<int64_t>(text.size()));
  EXPECT_EQ(Content(dest), text);
}

// ---------------------------------------------------------------- memory stream

TEST(MemoryStream, ManySmallWritesKeepContentAndExactSize) {
  TMemoryStream stream;
  std::string expected;
  // Single-byte writes make the buffer grow many times on the way; the size must count the bytes
  // written and not the memory reserved.
  for (int i = 0; i < 100000; ++i) {
    const char byte = static_cast<char>('a' + i % 26);
    stream.WriteBuffer(&byte, 1);
    expected += byte;
  }
  EXPECT_EQ(stream.Size(), 100000);
  EXPECT_EQ(stream.Position(), 100000);
  EXPECT_EQ(Content(stream), expected);
}

TEST(MemoryStream, WriteBeyondTheEndZeroFillsTheGap) {
  struct Case {
    std::string initial;
    int64_t seek_to;
    std::string written;
  } cases[] = {
      {"", 5, "x"},                        // empty stream
      {"abc", 3, "d"},                     // exactly at the end: no gap
      {"abc", 4, "d"},                     // one byte gap
      {"abc", 1000, "tail"},               // gap larger than any first buffer
      {std::string(300, 'q'), 301, "zz"},  // past a grown buffer's first size
  };
  for (const Case& c : cases) {
    TMemoryStream stream;
    stream.WriteBuffer(c.initial.data(), static_cast<int64_t>(c.initial.size()));
    EXPECT_EQ(stream.Seek(c.seek_to, TSeekOrigin::soBeginning), c.seek_to);
    EXPECT_EQ(stream.Size(), static_cast<int64_t>(c.initial.size())) << "seek alone grows nothing";
    stream.WriteBuffer(c.written.data(), static_cast<int64_t>(c.written.size()));
    // The gap is the seek target minus the old length: "abc" with a seek to 4 gets 4 - 3 = 1 zero
    // byte before "d".
    const std::string expected =
        c.initial + std::string(static_cast<size_t>(c.seek_to) - c.initial.size(), '\0') +
        c.written;
    EXPECT_EQ(Content(stream), expected) << "seek to " << c.seek_to;
  }
}

TEST(MemoryStream, ShrinkThenGrowReadsZerosNotOldBytes) {
  TMemoryStream stream;
  stream.WriteBuffer("secret data", 11);
  stream.SetSize(2);
  EXPECT_EQ(stream.Position(), 2) << "position beyond the new end moves to it";
  // Bytes 2 to 7 held "cret d" before the cut. Growing again must clear them, or old content would
  // come back.
  stream.SetSize(8);
  EXPECT_EQ(Content(stream), std::string("se\0\0\0\0\0\0", 8));
  stream.SetSize(4);
  // The other way to grow: a write at 6 with a size of 4 has to fill bytes 4 and 5 itself.
  stream.Seek(6, TSeekOrigin::soBeginning);
  stream.WriteBuffer("!", 1);
  EXPECT_EQ(Content(stream), std::string("se\0\0\0\0!", 7));
}

TEST(MemoryStream, ReadStopsAtTheEnd) {
  TMemoryStream stream;
  stream.WriteBuffer("abcdef", 6);
  EXPECT_EQ(ReadFrom(stream, 4, 10), "ef");
  EXPECT_EQ(ReadFrom(stream, 6, 10), "");
  EXPECT_EQ(ReadFrom(stream, 50, 10), "");
  EXPECT_EQ(stream.Position(), 50) << "a read beyond the end leaves the position alone";
  char byte = 0;
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(&byte, 0), 0);
  // Negative counts do nothing. Turned into an unsigned length for a copy, -3 would become a huge
  // number.
  EXPECT_EQ(stream.Read(&byte, -3), 0);
  EXPECT_EQ(stream.Write(&byte, -3), 0);
  EXPECT_EQ(stream.Position(), 0);
}

TEST(MemoryStream, SeekOriginsAndRefusedPositions) {
  TMemoryStream stream;
  stream.WriteBuffer("0123456789", 10);
  stream.SetPosition(4);
  struct Case {
    int64_t offset;
    TSeekOrigin origin;
    int64_t expected;  // -1: refused
  } cases[] = {
      {3, TSeekOrigin::soBeginning, 3},    {0, TSeekOrigin::soCurrent, 4},
      {2, TSeekOrigin::soCurrent, 6},      {-4, TSeekOrigin::soCurrent, 0},
      {-5, TSeekOrigin::soCurrent, -1},    {0, TSeekOrigin::soEnd, 10},
      {-10, TSeekOrigin::soEnd, 0},        {-11, TSeekOrigin::soEnd, -1},
      {5, TSeekOrigin::soEnd, 15},         {-1, TSeekOrigin::soBeginning, -1},
      {INT64_MAX, TSeekOrigin::soEnd, -1},  // overflows
  };
  for (const Case& c : cases) {
    // Starts every row from 4, since offsets from soCurrent count from there: -5 would give -1 and
    // is refused. Targets beyond the end are allowed, as 10 + 5 = 15 shows, but a sum above
    // INT64_MAX is not.
    stream.SetPosition(4);
    if (c.expected < 0) {
      EXPECT_THROW(stream.Seek(c.offset, c.origin), ESeekError) << c.offset;
      EXPECT_EQ(stream.Position(), 4) << "a refused seek keeps the position";
    } else {
      EXPECT_EQ(stream.Seek(c.offset, c.origin), c.expected) << c.offset;
      EXPECT_EQ(stream.Position(), c.expected);
    }
  }
}

TEST(MemoryStream, WriteWhoseEndOverflowsIsRefused) {
  TMemoryStream stream;
  // The seek itself is allowed; it is the end of the write, INT64_MAX - 1 + 3, that no longer fits
  // into 64 bits.
  stream.SetPosition(INT64_MAX - 1);
  EXPECT_THROW(stream.WriteBuffer("abc", 3), EWriteError);
  EXPECT_EQ(stream.Size(), 0);
}

TEST(MemoryStream, ClearEmptiesTheStream) {
  TMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.Memory(), nullptr);
  // A cleared stream has given up its memory but can be written again.
  stream.WriteBuffer("z", 1);
  EXPECT_EQ(Content(stream), "z");
}

TEST(MemoryStream, LoadFromStreamReplacesContentAndRewinds) {
  TMemoryStream source;
  source.WriteBuffer("new content", 11);
  TMemoryStream stream;
  stream.WriteBuffer("old content that is longer", 26);
  // The source stands at its end, yet all of it is loaded. The old content is longer, so a tail
  // left behind would show up.
  stream.LoadFromStream(source);
  EXPECT_EQ(Content(stream), "new content");
  EXPECT_EQ(stream.Position(), 0);
}

TEST(MemoryStream, FailedLoadFromStreamKeepsTheOldContent) {
  TShortStream truncated(100, "partial", 0);
  TMemoryStream stream;
  stream.WriteBuffer("kept", 4);
  // Seven of the claimed 100 bytes arrive. The error must come before the old content or position
  // is given up.
  EXPECT_THROW(stream.LoadFromStream(truncated), EReadError);
  EXPECT_EQ(Content(stream), "kept");
  EXPECT_EQ(stream.Position(), 4);
}

TEST(MemoryStream, SaveToStreamWritesAtTheDestinationPosition) {
  TMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  TMemoryStream dest;
  dest.WriteBuffer("0123456", 7);
  dest.SetPosition(2);
  stream.SaveToStream(dest);
  // Three bytes from position 2 replace "234"; the "56" behind them stays, so saving does not cut
  // the destination.
  EXPECT_EQ(Content(dest), "01abc56");
  TShortStream full(0, "", 2);
  EXPECT_THROW(stream.SaveToStream(full), EWriteError);
}

TEST_F(StreamFileTest, MemoryStreamFileRoundTrip) {
  TMemoryStream stream;
  // The length is explicit because of the zero byte inside; 26 also takes in the literal's closing
  // zero.
  const std::string content("bytes \0 with a zero and \xFF", 26);
  stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
  stream.SaveToFile(PathOf("saved.bin"));
  EXPECT_EQ(ReadWholeFile(PathOf("saved.bin")), content);

  TMemoryStream loaded;
  loaded.LoadFromFile(PathOf("saved.bin"));
  EXPECT_EQ(Content(loaded), content);
  EXPECT_EQ(loaded.Position(), 0);
}

TEST_F(StreamFileTest, MemoryStreamFileErrorsNameTheFile) {
  TMemoryStream stream;
  const std::string missing = PathOf("missing.bin");
  try {
    stream.LoadFromFile(missing);
    FAIL() << "no error";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot open file \"" + missing + "\". No such file or directory");
  }
  // Saving does not create folders, and the failure is a create error, unlike the open error from
  // loading.
  const std::string in_missing_folder = PathOf("no/such/folder/x.bin");
  try {
    stream.SaveToFile(in_missing_folder);
    FAIL() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot create file \"" + in_missing_folder + "\". No such file or directory");
  }
}

// ---------------------------------------------------------------- pointer stream

TEST(PointerStream, ReadsBorrowedMemoryAndRefusesWrites) {
  const char text[] = "borrowed";
  // The length 8 leaves out the closing zero of the array.
  TPointerStream stream(text, 8);
  EXPECT_EQ(stream.Size(), 8);
  EXPECT_EQ(ReadFrom(stream, 3, 100), "rowed");
  stream.SetPosition(0);
  // Write reports 0 bytes taken without raising; WriteBuffer is what turns that into an error.
  EXPECT_EQ(stream.Write("xx", 2), 0);
  EXPECT_THROW(stream.WriteBuffer("xx", 2), EWriteError);
  EXPECT_THROW(stream.SetSize(2), EWriteError);
  EXPECT_EQ(std::string(text), "borrowed");
  EXPECT_EQ(stream.Seek(-2, TSeekOrigin::soEnd), 6);
}

// ---------------------------------------------------------------- file stream

TEST_F(StreamFileTest, CreateWritesAndReadsBack) {
  const std::string path = PathOf("a.dat");
  {
    TFileStream stream(path, fmCreate);
    stream.WriteBuffer("hello", 5);
    // From 5 back to 3, so "p!" replaces the "lo" of "hello". The stream is closed by the block's
    // end before the file is read from outside.
    stream.Seek(-2, TSeekOrigin::soCurrent);
    stream.WriteBuffer("p!", 2);
    EXPECT_EQ(stream.Size(), 5);
    EXPECT_EQ(ReadFrom(stream, 0, 100), "help!");
  }
  EXPECT_EQ(ReadWholeFile(path), "help!");
}

TEST_F(StreamFileTest, CreateEmptiesAnExistingFile) {
  const std::string path = PathOf("a.dat");
  WriteWholeFile(path, "old content");
  TFileStream stream(path, fmCreate);
  EXPECT_EQ(stream.Size(), 0);
}

TEST_F(StreamFileTest, WriteBeyondTheEndZeroFillsTheGap) {
  const std::string path = PathOf("gap.dat");
  TFileStream stream(path, fmCreate);
  stream.WriteBuffer("ab", 2);
  stream.Seek(5, TSeekOrigin::soBeginning);
  stream.WriteBuffer("cd", 2);
  // The stream is still open here, so its writes must reach the file without waiting for a close.
  EXPECT_EQ(ReadWholeFile(path), std::string("ab\0\0\0cd", 7));
}

TEST_F(StreamFileTest, PositionsBeyondFourGigabytes) {
  // Sparse: the file system stores only the written byte.
  const std::string path = PathOf("big.dat");
  // Just past 5 GiB, more than 32 bits can hold. The int64_t{5} makes the shift itself 64 bits
  // wide; as a plain int it would overflow.
  constexpr int64_t kFar = (int64_t{5} << 30) + 3;
  TFileStream stream(path, fmCreate);
  stream.Seek(kFar, TSeekOrigin::soBeginning);
  stream.WriteBuffer("Z", 1);
  EXPECT_EQ(stream.Size(), kFar + 1);
  EXPECT_EQ(stream.Seek(-1, TSeekOrigin::soEnd), kFar);
  // Five bytes are asked for but two exist: a zero from the gap and the "Z".
  EXPECT_EQ(ReadFrom(stream, kFar - 1, 5), std::string("\0Z", 2));
  // The read left the position at kFar + 1, behind the new end, so it moves back to that end.
  stream.SetSize(kFar - 10);
  EXPECT_EQ(stream.Position(), kFar - 10);
}

TEST_F(StreamFileTest, SetSizeKeepsAPositionInsideTheFile) {
  TFileStream stream(PathOf("s.dat"), fmCreate);
  stream.WriteBuffer("0123456789", 10);
  stream.SetPosition(3);
  stream.SetSize(5);
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(stream.Size(), 5);
  // Growing from 5 to 8 must bring back zeros and not the "567" that was cut off.
  stream.SetSize(8);
  EXPECT_EQ(ReadFrom(stream, 0, 100), std::string("01234\0\0\0", 8));
}

TEST_F(StreamFileTest, OpenOfAMissingFileRaisesWithTheSystemText) {
  const std::string path = PathOf("nothing.dbf");
  try {
    TFileStream stream(path, fmOpenRead | fmShareDenyNone);
    FAIL() << "no error";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot open file \"" + path + "\". No such file or directory");
    EXPECT_EQ(error.ErrorCode(), ENOENT);
    EXPECT_FALSE(error.IsSharingViolation());
  }
}

TEST_F(StreamFileTest, CreateInAMissingFolderRaisesWithTheSystemText) {
  const std::string path = PathOf("none/x.dbf");
  try {
    TFileStream stream(path, fmCreate);
    FAIL() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot create file \"" + path + "\". No such file or directory");
  }
}

TEST_F(StreamFileTest, InvalidModeWordsAreRefused) {
  const std::string path = PathOf("m.dat");
  WriteWholeFile(path, "x");
  EXPECT_THROW(TFileStream(path, 0x0003), EFOpenError);
  EXPECT_THROW(TFileStream(path, fmOpenRead | 0x0050), EFOpenError);
  // The mode is refused before the file is touched; otherwise the create would already have
  // emptied it, and the content check below would fail.
  EXPECT_THROW(TFileStream(path, fmCreate | 0x0070), EFCreateError);
  EXPECT_EQ(ReadWholeFile(path), "x");
}

TEST_F(StreamFileTest, AccessModesLimitReadsAndWrites) {
  const std::string path = PathOf("rw.dat");
  WriteWholeFile(path, "abc");
  {
    TFileStream reader(path, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(ReadFrom(reader, 0, 10), "abc");
    // A wrong access mode raises the system's error directly; it is not reported as a short count.
    EXPECT_THROW(reader.Write("x", 1), EOSError);
    EXPECT_THROW(reader.SetSize(0), EOSError);
  }
  {
    TFileStream writer(path, fmOpenWrite | fmShareDenyNone);
    char byte;
    EXPECT_THROW(writer.Read(&byte, 1), EOSError);
    // Opening for writing keeps the content, so the seek to the end is what makes "d" follow "abc"
    // and not replace the "a".
    writer.Seek(0, TSeekOrigin::soEnd);
    writer.WriteBuffer("d", 1);
    writer.Flush();
  }
  EXPECT_EQ(ReadWholeFile(path), "abcd");
}

TEST_F(StreamFileTest, ShareModesHoldBetweenTwoStreamsOfOneProgram) {
  const std::string path = PathOf("shared.dbf");
  WriteWholeFile(path, "table");
  TFileStream first(path, fmOpenReadWrite | fmShareDenyNone);
  TFileStream second(path, fmOpenReadWrite | fmShareDenyNone);
  TFileStream reader(path, fmOpenRead | fmShareDenyNone);
  try {
    // The conflict is between streams of one process. Record locks owned by a process do not
    // conflict within it, so the sharing rule cannot rest on those alone.
    TFileStream exclusive(path, fmOpenReadWrite | fmShareExclusive);
    FAIL() << "exclusive open admitted";
  } catch (const EFOpenError& error) {
    EXPECT_TRUE(error.IsSharingViolation());
  }
  // A mode without a share flag is refused in the same way.
  EXPECT_THROW(TFileStream(path, fmOpenReadWrite), EFOpenError) << "compat is exclusive";
}

TEST_F(StreamFileTest, CreateOverAProtectedFileLeavesItIntact) {
  const std::string path = PathOf("kept.dbf");
  WriteWholeFile(path, "precious");
  {
    TFileStream holder(path, fmOpenRead | fmShareDenyWrite);
    try {
      // The share check has to come before the file is emptied; truncating as part of the open
      // would destroy the content even though the create is refused.
      TFileStream creator(path, fmCreate | fmShareDenyNone);
      FAIL() << "create admitted";
    } catch (const EFCreateError& error) {
      EXPECT_TRUE(error.IsSharingViolation());
    }
    EXPECT_EQ(ReadWholeFile(path), "precious");
  }
  // The same call succeeds once holder is closed, and now it does empty the file.
  TFileStream creator(path, fmCreate | fmShareDenyNone);
  EXPECT_EQ(creator.Size(), 0);
}

TEST_F(StreamFileTest, FoldersAreNotOpenedAsFiles) {
  try {
    // On Linux, open accepts a folder for reading, so the stream has to detect this case itself
    // and report EISDIR.
    TFileStream stream(folder_.Path(), fmOpenRead | fmShareDenyNone);
    FAIL() << "folder opened";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(error.ErrorCode(), EISDIR);
  }
}
