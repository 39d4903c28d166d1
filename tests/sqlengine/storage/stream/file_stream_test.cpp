/*
 * Runs the file-backed stream against real files in a private temporary folder and checks the
 * bytes, positions and error codes that come back. Tests that reopen a file first let the creating
 * stream go out of scope, because a created file is held exclusively while its stream lives.
 * Failures are caught by a fixture helper that turns the exception into its native code and keeps
 * the text for a second check.
 */
#include "sqlengine/storage/stream/file_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/storage/support/test_streams.h"

namespace {

class TesselFileStreamTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return folder_.Path() + name; }

  // Returns 0 when the action raises nothing, so a missing failure shows up as a wrong code. Other
  // exception types pass through and fail the test.
  std::int32_t CodeOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const ETesselException& error) {
      message_ = error.what();
      return error.NativeError();
    }
    return 0;
  }

  TTempFolder folder_{PrivateTempFolder()};
  std::string message_;
};

TEST_F(TesselFileStreamTest, CreatesWritesAndOpensAgain) {
  const std::string path = PathOf("data.bin");
  {
    TTesselFileStream stream(path, kTesselFileCreate);
    EXPECT_EQ(stream.Write("hello world", 11), 11);
    EXPECT_EQ(stream.Size(), 11);
    // Five back from the end of 11 bytes is position 6, so the five new bytes overwrite "world"
    // exactly and the size stays 11.
    EXPECT_EQ(stream.Seek(-5, TSeekOrigin::soEnd), 6);
    EXPECT_EQ(stream.Write("there", 5), 5);
  }
  TTesselFileStream stream(path, 0x0000 | 0x0040);
  char buffer[32] = {};
  EXPECT_EQ(stream.Read(buffer, 32), 11);
  EXPECT_STREQ(buffer, "hello there");
  EXPECT_EQ(stream.Read(buffer, 32), 0);
  EXPECT_EQ(stream.Write("x", 1), 0);  // opened for reading: the write moves nothing
  EXPECT_EQ(stream.Position(), 11);
  EXPECT_EQ(stream.FileName(), path);
}

TEST_F(TesselFileStreamTest, CreateEmptiesAnExistingFile) {
  const std::string path = PathOf("again.bin");
  { TTesselFileStream(path, kTesselFileCreate).Write("abc", 3); }
  TTesselFileStream stream(path, kTesselFileCreate);
  EXPECT_EQ(stream.Size(), 0);
}

TEST_F(TesselFileStreamTest, SetSizeTruncatesExtendsAndClampsThePosition) {
  TTesselFileStream stream(PathOf("size.bin"), kTesselFileCreate);
  stream.Write("0123456789", 10);
  // The position was 10 and is pulled back to the new end, 4. Growing later leaves position 2
  // alone, since it still lies inside the stream.
  stream.SetSize(4);
  EXPECT_EQ(stream.Size(), 4);
  EXPECT_EQ(stream.Position(), 4);
  stream.SetPosition(2);
  stream.SetSize(8);
  EXPECT_EQ(stream.Position(), 2);
  char buffer[8];
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(buffer, 8), 8);
  // The explicit length keeps the zero bytes, which would otherwise end the literal after "0123".
  EXPECT_EQ(std::string(buffer, 8), std::string("0123\0\0\0\0", 8));
}

TEST_F(TesselFileStreamTest, FailuresNameTheFile) {
  const std::string missing = PathOf("missing.bin");
  EXPECT_EQ(CodeOf([&] { TTesselFileStream(missing, 2); }), 10105);
  EXPECT_EQ(message_,
            "Cannot open file. FileName = " + missing + ", Mode = 2 - Native error: 10105");

  const std::string nowhere = PathOf("no/such/folder.bin");
  EXPECT_EQ(CodeOf([&] { TTesselFileStream(nowhere, kTesselFileCreate); }), 10104);
  EXPECT_EQ(message_, "Cannot create file. FileName = " + nowhere + " - Native error: 10104");
}

TEST_F(TesselFileStreamTest, ShareModesAreKept) {
  const std::string path = PathOf("shared.bin");
  TTesselFileStream owner(path, kTesselFileCreate);  // exclusive
  EXPECT_EQ(CodeOf([&] { TTesselFileStream(path, 0x0000 | 0x0040); }), 10105);
}

}  // namespace
