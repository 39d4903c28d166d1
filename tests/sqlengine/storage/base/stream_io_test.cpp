/*
 * Exercises the checked stream helpers on an in-memory stream. Transfers that complete move the
 * whole block and leave the stream usable; short transfers and impossible positions must raise
 * ETesselException, whose code is the one passed by the caller and whose text reports the stream's
 * state. The failure tests go through MessageOf, which checks the code and hands the text back for
 * comparison. The last test creates real files in a scoped engine folder.
 */
#include "sqlengine/storage/base/stream_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/storage/support/test_streams.h"

namespace {

// Runs the action and returns the text of the exception it raises. Without an exception it records
// a failure and returns an empty text, so the caller's comparison fails too.
template <typename TAction>
std::string MessageOf(TAction action, std::int32_t expected_code) {
  try {
    action();
  } catch (const ETesselException& error) {
    EXPECT_EQ(error.NativeError(), expected_code);
    return error.what();
  }
  ADD_FAILURE() << "nothing was raised";
  return "";
}

TEST(TesselStreamIoTest, CheckedTransfersPassWholeBuffers) {
  TStringStream stream;
  SaveDataToStream("abcdef", 6, stream, kStreamWrite10444);
  stream.SetPosition(1);
  char buffer[4] = {};
  LoadDataFromStream(buffer, 3, stream, kStreamRead10449);
  EXPECT_EQ(std::string(buffer, 3), "bcd");
  SetStreamPosition(stream, kStreamPosition10141, 5);
  EXPECT_EQ(stream.Position(), 5);
}

TEST(TesselStreamIoTest, ShortWriteReportsPositionSizeAndCount) {
  TStringStream stream("abc");
  stream.SetPosition(2);
  // With writing capped at size 5 and the position at 2, only 3 of the 6 bytes fit, and the stream
  // grows from 3 to 5.
  stream.SetWriteLimit(5);
  EXPECT_EQ(MessageOf([&] { SaveDataToStream("123456", 6, stream, kStreamWrite10156); }, 10156),
            "Cannot write to stream. Position = 2, Stream size = 5, Block size = 6, "
            "Bytes Write = 3 - Native error: 10156");
}

TEST(TesselStreamIoTest, ShortReadReportsThePositionBeforeTheRead) {
  TStringStream stream("abcdef");
  stream.SetPosition(4);
  char buffer[8];
  EXPECT_EQ(MessageOf([&] { LoadDataFromStream(buffer, 8, stream, kStreamRead10160); }, 10160),
            "Cannot read from stream. Position = 4, Stream size = 6, Block size = 8, "
            "Bytes Read = 2 - Native error: 10160");
}

TEST(TesselStreamIoTest, PositionThatDoesNotLandIsReported) {
  TStringStream stream("abcdef");
  stream.SetPosition(3);
  EXPECT_EQ(MessageOf([&] { SetStreamPosition(stream, kStreamPosition10422, -4); }, 10422),
            "Cannot set stream position to -4. Position = 3, Size = 6 - Native error: 10422");
  EXPECT_EQ(stream.Position(), 3);
}

TEST(TesselStreamIoTest, TemporaryFileNamesAreNewEmptyFilesInTheEngineFolder) {
  TScopedEngineTempFolder temp;
  const std::string first = GetTemporaryFileName();
  const std::string second = GetTemporaryFileName();
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(name.rfind(temp.Path() + "Tessel", 0), 0u) << name;
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    // The names belong to files already created on disk, so each is removed here.
    std::filesystem::remove(name);
  }
}

}  // namespace
