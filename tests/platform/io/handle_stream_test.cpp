// The handle stream under both of its kinds: one script of positioned
// operations, run on a file stream and on a safe writer's new content.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/io/file_access.h"
#include "platform/io/file_stream.h"
#include "platform/io/temp_files.h"

namespace {

// Runs one list of stream steps against two kinds of TStream and compares the number each step
// returns with the expected one. RunScript takes the steps from Script in order on a single
// stream, so a step starts from the content and position the previous one left. ReadAll supplies
// the content for comparison and leaves the position at the end.
struct TStep {
  const char* what;
  std::function<int64_t(TStream&)> run;  // returns what the step is checked by
  int64_t expected;
};

std::string ReadAll(TStream& stream) {
  stream.Seek(0, TSeekOrigin::soBeginning);
  std::string text(static_cast<size_t>(stream.Size()), '\0');
  stream.Read(text.data(), static_cast<int64_t>(text.size()));
  return text;
}

const std::vector<TStep>& Script() {
  static const std::vector<TStep> steps = {
      {"write six bytes", [](TStream& s) { return s.Write("abcdef", 6); }, 6},
      {"the position follows the write", [](TStream& s) { return s.Seek(0, TSeekOrigin::soCurrent); }, 6},
      {"seek from the end", [](TStream& s) { return s.Seek(-2, TSeekOrigin::soEnd); }, 4},
      {"a read stops at the end",
       [](TStream& s) {
         char buffer[8];
         return s.Read(buffer, sizeof buffer);
       },
       2},
      {"a read at the end gives nothing",
       [](TStream& s) {
         // The read before it stopped at 6, the end, so 0 must come back instead of an error.
         char buffer[1];
         return s.Read(buffer, 1);
       },
       0},
      {"shrinking moves the position back", [](TStream& s) {
         // The position is 6 here, so cutting the size to 3 must pull it back to 3.
         s.SetSize(3);
         return s.Seek(0, TSeekOrigin::soCurrent);
       },
       3},
      {"a write past the end leaves zero bytes", [](TStream& s) {
         // With a size of 3, writing at 5 leaves bytes 3 and 4 to be filled with zeros.
         s.Seek(5, TSeekOrigin::soBeginning);
         s.Write("z", 1);
         // The length 6 is given because a plain literal would end at its first zero byte.
         return static_cast<int64_t>(ReadAll(s) == std::string("abc\0\0z", 6));
       },
       1},
      {"the size", [](TStream& s) { return s.Size(); }, 6},
  };
  return steps;
}

void RunScript(TStream& stream, const char* kind) {
  for (const TStep& step : Script()) EXPECT_EQ(step.run(stream), step.expected) << kind << ": " << step.what;
}

TEST(HandleStreamTest, TheFileStreamAndTheSafeWriterKeepOnePosition) {
  const TTempFolder folder(PrivateTempFolder());
  {
    TFileStream stream(folder.Path() + "stream", fmCreate);
    RunScript(stream, "file stream");
  }
  TAtomicFileWriter writer(folder.Path() + "written");
  RunScript(writer, "safe writer");
  // Commit has to come before the open below, which looks for the content under the final name.
  writer.Commit();
  TFileStream written(folder.Path() + "written", fmOpenRead);
  EXPECT_EQ(ReadAll(written), std::string("abc\0\0z", 6));
}

TEST(HandleStreamTest, UseAfterTheSafeWritersCommitRaises) {
  const TTempFolder folder(PrivateTempFolder());
  TAtomicFileWriter writer(folder.Path() + "written");
  writer.Write("a", 1);
  writer.Commit();
  char buffer[1];
  EXPECT_THROW(writer.Read(buffer, 1), EStreamError);
  EXPECT_THROW(writer.Write("b", 1), EStreamError);
}

}  // namespace
