// Whole-file reads: each kind of path against the size limit, on both
// sides of it.
#include "platform/io/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/io/temp_files.h"

namespace {

struct TWholeFileCase {
  const char* name;
  // An empty string is a file of zero bytes, which is a different case from none.
  std::optional<std::string> content;  // none: the path names no file
  bool folder;                         // the path names a folder
  std::uint64_t limit;
  // 0 for success, otherwise the errno value that ReadWholeFile returns.
  int error;
};

// The limit is inclusive: 70000 bytes pass a limit of 70000, 70001 give EFBIG, and an empty file
// passes a limit of 0.
const TWholeFileCase kCases[] = {
    {"a small file", std::string("ab\0c", 4), false, 100, 0},
    {"an empty file", std::string(), false, 0, 0},
    {"exactly the limit", std::string(70000, 'x'), false, 70000, 0},
    {"one byte over the limit", std::string(70001, 'x'), false, 70000, EFBIG},
    {"no limit", std::string(200000, 'y'), false, kNoFileSizeLimit, 0},
    {"a missing file", std::nullopt, false, 100, ENOENT},
    {"a folder", std::nullopt, true, 100, EISDIR},
};

TEST(WholeFileTest, ReadsRegularFilesWithinTheLimitAndNamesEveryRefusal) {
  const TTempFolder folder(PrivateTempFolder());
  for (const TWholeFileCase& test_case : kCases) {
    const std::string path = folder.Path() + "case";
    // All cases share one path, so the file of the case before must go; otherwise "a missing file"
    // would find it.
    std::remove(path.c_str());
    if (test_case.folder) ::mkdir(path.c_str(), 0700);
    if (test_case.content) std::ofstream(path, std::ios::binary) << *test_case.content;
    // The vector starts with other bytes to show that a successful read replaces the old content
    // and does not append to it.
    std::vector<std::uint8_t> bytes = {1, 2, 3};
    EXPECT_EQ(ReadWholeFile(path, test_case.limit, bytes), test_case.error) << test_case.name;
    if (test_case.error == 0) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), *test_case.content) << test_case.name;
    }
    if (test_case.folder) ::rmdir(path.c_str());
  }
}

}  // namespace
