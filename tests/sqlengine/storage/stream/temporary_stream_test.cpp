/*
 * Checks the stream that starts in memory and moves to a temporary file once a write would take it
 * past its limit. The move must be invisible to callers: size, position and content carry over,
 * and later operations go on in the file. Each test gets its own engine temporary folder, whose
 * listing shows when a file appears and that it goes with the stream. A failed move must keep the
 * data in memory and allow another try.
 */
#include "sqlengine/storage/stream/temporary_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sqlengine/storage/support/test_streams.h"

namespace {

class TesselTemporaryStreamTest : public ::testing::Test {
 protected:
  // Rewinds first and leaves the position at the end, which a caller that goes on writing has to
  // allow for.
  static std::string ReadAll(TTesselStream& stream) {
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(bytes.data(), stream.Size()), stream.Size());
    return bytes;
  }

  TScopedEngineTempFolder temp_;
};

TEST_F(TesselTemporaryStreamTest, StaysInMemoryUpToTheLimitAndSpillsBeyond) {
  struct TCase {
    const char* name;
    std::int64_t first;     // bytes written first
    std::int64_t seek_to;   // position of the second write
    std::int64_t second;    // bytes written then
    bool spills;
  };
  // The limit of 100 is compared with the current size plus the bytes to write, not with where the
  // write ends. So 60 + 40 stays in memory and 60 + 41 spills, while one byte written at position
  // 10 of a full 100 spills too, although the stream would not grow.
  const TCase cases[] = {
      {"exactly the limit", 60, 60, 40, false},
      {"one byte beyond", 60, 60, 41, true},
      {"inside the data, counted by size", 100, 10, 1, true},
      {"inside the data, room left", 90, 10, 10, false},
  };
  for (const TCase& c : cases) {
    const std::string first = PatternBytes(static_cast<std::size_t>(c.first));
    const std::string second(static_cast<std::size_t>(c.second), 'z');
    std::string expected = first;
    expected.replace(static_cast<std::size_t>(c.seek_to), second.size(), second);
    {
      TTesselTemporaryStream stream(100);
      stream.Write(first.data(), c.first);
      stream.SetPosition(c.seek_to);
      EXPECT_TRUE(stream.InMemory()) << c.name;
      EXPECT_EQ(stream.Write(second.data(), c.second), c.second) << c.name;
      EXPECT_EQ(stream.InMemory(), !c.spills) << c.name;
      EXPECT_EQ(stream.Position(), c.seek_to + c.second) << c.name;
      EXPECT_EQ(ReadAll(stream), expected) << c.name;
      if (c.spills) {
        const std::vector<std::string> files = temp_.Files();
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_EQ(files[0].rfind("Tessel", 0), 0u) << files[0];
        EXPECT_EQ(stream.TemporaryFileName(), temp_.Path() + files[0]);
      } else {
        EXPECT_TRUE(temp_.Files().empty()) << c.name;
      }
    }
    // The stream was destroyed at the end of the inner block, and its file must be gone with it.
    EXPECT_TRUE(temp_.Files().empty()) << c.name << ": temporary file left behind";
  }
}

TEST_F(TesselTemporaryStreamTest, KeepsWorkingInTheFile) {
  // The first write of 10 bytes already exceeds the limit of 8, so everything below works on the
  // file.
  TTesselTemporaryStream stream(8);
  stream.Write("0123456789", 10);
  ASSERT_FALSE(stream.InMemory());
  stream.SetSize(4);
  EXPECT_EQ(stream.Size(), 4);
  stream.Seek(0, TSeekOrigin::soEnd);
  stream.Write("AB", 2);
  EXPECT_EQ(ReadAll(stream), "0123AB");
  TTesselMemoryStream copy;
  stream.SaveToStream(copy);
  EXPECT_EQ(copy.Size(), 6);
}

TEST_F(TesselTemporaryStreamTest, MemoryOperationsBeforeTheSpill) {
  TTesselTemporaryStream stream(1000);
  stream.Write("abcdef", 6);
  EXPECT_EQ(stream.Seek(-2, TSeekOrigin::soEnd), 4);
  char buffer[4] = {};
  EXPECT_EQ(stream.Read(buffer, 4), 2);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  stream.SetSize(3);
  EXPECT_EQ(stream.Size(), 3);
  EXPECT_TRUE(stream.InMemory());
  EXPECT_TRUE(stream.TemporaryFileName().empty());
}

TEST_F(TesselTemporaryStreamTest, DefaultLimitIsOneHundredMebibytes) {
  TTesselTemporaryStream stream;
  EXPECT_EQ(stream.MemoryLimit(), 104857600);
  const std::string chunk = PatternBytes(1 << 20);
  // One hundred chunks of 1048576 bytes fill the limit of 104857600 exactly, which still counts as
  // in memory; the next byte spills.
  for (int i = 0; i < 100; ++i) stream.Write(chunk.data(), static_cast<std::int64_t>(chunk.size()));
  EXPECT_EQ(stream.Size(), 104857600);
  EXPECT_TRUE(stream.InMemory());
  stream.Write("!", 1);
  EXPECT_FALSE(stream.InMemory());
  char probe[3];
  // 52428800 is 50 chunks, so reading from one byte earlier crosses a chunk border: the last byte
  // of one copy, then the first two of the next. This shows that data from the middle survived the
  // spill.
  stream.SetPosition(52428800 - 1);
  ASSERT_EQ(stream.Read(probe, 3), 3);
  EXPECT_EQ(std::string(probe, 3), chunk.substr((1 << 20) - 1, 1) + chunk.substr(0, 2));
  stream.SetPosition(104857600);
  ASSERT_EQ(stream.Read(probe, 3), 1);
  EXPECT_EQ(probe[0], '!');
}

TEST_F(TesselTemporaryStreamTest, FailedSpillLeavesTheDataInMemoryAndNoFile) {
  TTesselTemporaryStream stream(4);
  stream.Write("abcd", 4);
  // The stream already exists, yet the new folder takes effect, because it is looked up when the
  // spill happens. Four bytes plus one exceed the limit of 4, so the next write has to create the
  // file and fails.
  SetTesselTemporaryFolder(temp_.Path() + "missing/");
  EXPECT_ANY_THROW(stream.Write("e", 1));
  EXPECT_TRUE(stream.InMemory());
  EXPECT_EQ(ReadAll(stream), "abcd");
  SetTesselTemporaryFolder(temp_.Path());
  // ReadAll left the position at 4, so the repeated write appends. With a usable folder the spill
  // now succeeds.
  EXPECT_EQ(stream.Write("e", 1), 1);
  EXPECT_FALSE(stream.InMemory());
  EXPECT_EQ(ReadAll(stream), "abcde");
}

}  // namespace
