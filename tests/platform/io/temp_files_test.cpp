// Temporary folders and files: unique names, removal by their owners, and
// removal of the private folder when the process exits.
#include "platform/io/temp_files.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/io/file_access.h"
#include "tests/platform/support/scoped_environment.h"

// POSIX leaves this array for the program to declare; RunChild walks it to build the environment
// of the process it starts.
extern char** environ;

namespace {

constexpr const char* kChildReportVariable = "MIROL_TEST_PRIVATE_FOLDER_REPORT";

// Started with kChildReportVariable set, this test program plays a process
// that fills its private folder and exits normally, before any test runs; it
// writes the folder's path to the file the variable names.
[[maybe_unused]] const bool kPlayedChild = [] {
  const char* report = std::getenv(kChildReportVariable);
  // An ordinary run leaves here, so static initialization goes on and the tests start as usual.
  if (report == nullptr) return false;
  const std::string folder = PrivateTempFolder();
  std::filesystem::create_directory(folder + "sub");
  CreateUniqueFile(folder + "sub", "left", ".dat");
  CreateUniqueFile("", "left", ".dat");
  // The temporary stream is destroyed at the end of this statement, so the path is in the report
  // before std::exit is called.
  std::ofstream(report) << folder;
  // std::exit runs the destructors of static objects, among them the owner of the private folder.
  // An exit that skips them would leave the folder behind.
  std::exit(0);
}();

// A file that cannot be opened reads as an empty string, so callers check the text they get back.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs this program as the child above with TMPDIR set to temp_dir; returns
// its exit status.
int RunChild(const std::string& temp_dir, const std::string& report) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // rfind with position 0 matches only at the start of the entry. The inherited TMPDIR is
    // dropped because getenv could otherwise find it before the one appended below.
    if (text.rfind("TMPDIR=", 0) != 0) variables.push_back(text);
  }
  variables.push_back("TMPDIR=" + temp_dir);
  variables.push_back(std::string(kChildReportVariable) + "=" + report);
  std::vector<char*> envp;
  // envp points into the strings themselves, so the list must be complete by now: a later
  // push_back could move them and leave the pointers dangling.
  for (std::string& text : variables) envp.push_back(text.data());
  envp.push_back(nullptr);
  // The link is resolved in the new process before it changes its image, so it still leads to this
  // test program.
  std::string program = "/proc/self/exe";
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // An exit status lies between 0 and 255, so -1 stands apart for a child that was not started,
  // not waited for or ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// folder + prefix + 8 lower-case hexadecimal digits + extension.
bool IsUniqueName(const std::string& path, const std::string& folder, const std::string& prefix,
                  const std::string& extension) {
  const std::string head = folder + prefix;
  // With folder "/tmp/", prefix "TMP" and extension ".dat" the path must have 8 + 8 + 4 = 20
  // characters. Testing the length first also keeps the subtraction below from wrapping around.
  if (path.size() != head.size() + 8 + extension.size()) return false;
  if (path.compare(0, head.size(), head) != 0) return false;
  if (path.compare(path.size() - extension.size(), extension.size(), extension) != 0) return false;
  const std::string digits = path.substr(head.size(), 8);
  return digits.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class TempFilesTest : public ::testing::Test {
 protected:
  // The framework builds a new fixture object for each test, so tests share no scratch folder; it
  // is removed after the test body and its locals are gone.
  TTempFolder scratch_{SystemTempFolder()};
};

}  // namespace

TEST_F(TempFilesTest, SystemTempFolderFollowsAnAbsoluteExistingTmpdir) {
  const std::string scratch = scratch_.Path();
  const std::string without_slash = scratch.substr(0, scratch.size() - 1);
  // A relative, empty or missing folder falls back to "/tmp/". An accepted one comes back with
  // exactly one closing slash, whether or not TMPDIR had it.
  struct Case {
    std::optional<std::string> tmpdir;
    std::string expected;
  } cases[] = {
      {std::nullopt, "/tmp/"},      {"", "/tmp/"},
      {"relative/folder", "/tmp/"}, {scratch + "missing", "/tmp/"},
      {without_slash, scratch},     {scratch, scratch},
  };
  for (const Case& c : cases) {
    TScopedEnvironment tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(SystemTempFolder(), c.expected) << c.tmpdir.value_or("(unset)");
  }
}

TEST_F(TempFilesTest, PrivateFolderIsOneOwnerOnlyFolderPerProcess) {
  // This call has to come before TMPDIR is changed below. If the test runs alone, the folder would
  // otherwise be made inside scratch_ and disappear with it.
  const std::string folder = PrivateTempFolder();
  ASSERT_TRUE(DirectoryExists(folder));
  EXPECT_EQ(folder.back(), '/');
  struct stat info;
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: 0700 lets the owner
  // read, write and enter, and nobody else.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  TScopedEnvironment tmpdir("TMPDIR", scratch_.Path());
  EXPECT_EQ(PrivateTempFolder(), folder) << "made once, wherever TMPDIR points later";
}

TEST_F(TempFilesTest, UniqueFilesAreNewEmptyAndNamedAsAsked) {
  std::set<std::string> names;
  for (int i = 0; i < 500; ++i) {
    const std::string path = CreateUniqueFile(scratch_.Path(), "TMP", ".dat");
    EXPECT_TRUE(IsUniqueName(path, scratch_.Path(), "TMP", ".dat")) << path;
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    names.insert(path);
  }
  // The set drops duplicates, so it reaches 500 only if no name came twice.
  EXPECT_EQ(names.size(), 500u);
  const std::string without_slash = scratch_.Path().substr(0, scratch_.Path().size() - 1);
  // With no prefix and no extension the name is digits alone. Without an added slash they would be
  // glued to the folder's name, and the file would land beside the folder.
  EXPECT_EQ(ExtractFilePath(CreateUniqueFile(without_slash, "", "")), scratch_.Path());
}

TEST_F(TempFilesTest, UniqueFileWithoutFolderGoesToThePrivateFolder) {
  const std::string path = CreateUniqueFile("", "x", ".tmp");
  EXPECT_EQ(ExtractFilePath(path), PrivateTempFolder());
  // The private folder lives as long as the process, so the file is removed here and not left for
  // later tests.
  std::filesystem::remove(path);
}

TEST_F(TempFilesTest, UniqueFileInAMissingFolderRaises) {
  try {
    CreateUniqueFile(scratch_.Path() + "none", "x", ".tmp");
    FAIL() << "no error";
  } catch (const EFCreateError& error) {
    // The system's error number reaches the caller, and the missing folder is not created on
    // demand.
    EXPECT_EQ(error.ErrorCode(), ENOENT);
  }
}

TEST_F(TempFilesTest, TempFileIsRemovedByItsOwner) {
  // The paths are copied out of the block because the checks after it need them when both owners
  // are already destroyed.
  std::string custom;
  std::string in_private;
  {
    TTempFile file("rep", ".xml", scratch_.Path());
    custom = file.Path();
    EXPECT_EQ(ExtractFilePath(custom), scratch_.Path());
    EXPECT_EQ(ExtractFileExt(custom), ".xml");
    EXPECT_EQ(ExtractFileName(custom).rfind("rep", 0), 0u);
    EXPECT_TRUE(FileExists(custom));

    TTempFile default_file;
    in_private = default_file.Path();
    EXPECT_EQ(ExtractFilePath(in_private), PrivateTempFolder());
    EXPECT_EQ(ExtractFileExt(in_private), ".tmp");
    EXPECT_TRUE(FileExists(in_private));
  }
  EXPECT_FALSE(FileExists(custom));
  EXPECT_FALSE(FileExists(in_private));
}

TEST_F(TempFilesTest, TempFolderIsRemovedWithItsContent) {
  std::string path;
  {
    TTempFolder folder(scratch_.Path());
    path = folder.Path();
    // The closing slash is cut off first; with it, ExtractFilePath would return the folder itself
    // and not its parent.
    EXPECT_EQ(ExtractFilePath(path.substr(0, path.size() - 1)), scratch_.Path());
    // Nested folders and files make the removal recursive, since a plain rmdir refuses a folder
    // that is not empty.
    std::filesystem::create_directories(path + "a/b");
    CreateUniqueFile(path + "a/b", "deep", ".dat");
    CreateUniqueFile(path, "top", ".dat");
  }
  EXPECT_FALSE(DirectoryExists(path));
  EXPECT_TRUE(std::filesystem::is_empty(scratch_.Path()));
}

TEST_F(TempFilesTest, TempFolderInAMissingParentRaises) {
  EXPECT_THROW(TTempFolder(scratch_.Path() + "none"), EFCreateError);
}

TEST_F(TempFilesTest, ExitOfTheProcessRemovesItsPrivateFolder) {
  const std::string temp_dir = scratch_.Path() + "tmp";
  std::filesystem::create_directory(temp_dir);
  // The report lies beside temp_dir and not in it, so the final emptiness check sees only what the
  // child left there.
  const std::string report = scratch_.Path() + "report.txt";
  ASSERT_EQ(RunChild(temp_dir, report), 0);
  const std::string child_folder = ReadWholeFile(report);
  // This must hold before the checks below mean anything: with an empty report, "the folder does
  // not exist" would pass without proof.
  ASSERT_EQ(ExtractFilePath(child_folder.substr(0, child_folder.size() - 1)), temp_dir + "/")
      << "the child made its folder in its TMPDIR";
  EXPECT_FALSE(DirectoryExists(child_folder));
  EXPECT_TRUE(std::filesystem::is_empty(temp_dir));
}

TEST_F(TempFilesTest, ForkedChildDoesNotRemoveItsParentsFolder) {
  // The "fast" style forks without starting the program again, so the child inherits the folder
  // owner as it stands in this process.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The folder must exist before the fork; otherwise the child would have no inherited owner to
  // destroy.
  const std::string folder = PrivateTempFolder();
  const std::string kept = CreateUniqueFile("", "kept", ".dat");
  // The child's exit destroys its copy of the process-wide folder owner.
  EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(DirectoryExists(folder));
  EXPECT_TRUE(FileExists(kept));
  std::filesystem::remove(kept);
}
