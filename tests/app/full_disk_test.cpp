// A read on a full disk. The database file lies on a small file system of
// its own (a tmpfs mounted in a mount namespace of a child program), filled
// up after a first read; the second read cannot extend the file. The person
// must read in Bulgarian that the disk is full, with the file named and the
// engine's own text under the details, and the file must keep the first
// read's figures.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/errors/error_text.h"
#include "app/inputs/read_data.h"
#include "platform/io/temp_files.h"
#include "tests/app/support/balance_export_profile.h"
#include "tests/app/support/program_start.h"
#include "tests/app/support/self_child.h"
#include "tests/app/support/test_database.h"

namespace {

constexpr const char* kChildVariable = "MIROL_TEST_FULL_DISK_CHILD";
constexpr const char* kFiguresSql = "select count(*), sum(kskt) from tbalance";

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

// A mount namespace of this process, with a tmpfs of `size` at `folder`;
// false where the system allows neither a privileged nor a user namespace.
bool MountSmallDisk(const std::string& folder, const std::string& size) {
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteText("/proc/self/setgroups", "deny");
    if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")) return false;
    if (!WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) return false;
  }
  // Nothing mounted here reaches the parent's namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

// Fills the file system of `folder` to its last byte.
void FillUp(const std::string& folder) {
  const int fd = ::open((folder + "filler").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::vector<char> block(1 << 16, 'x');
  for (std::size_t size = block.size(); size > 0; size /= 2) {
    while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
  ::close(fd);
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The child: mounts the small disk, starts the program on a copy of the
// database on it, reads once, fills the disk and reads again. It says what
// the second read showed and the figures before and after it.
struct TFullDiskChild {
  TFullDiskChild() {
    const char* child_setup = std::getenv(kChildVariable);
    if (child_setup == nullptr) return;
    const std::string work(child_setup);
    const std::string disk = work + "disk/";
    std::filesystem::create_directories(disk);
    if (!MountSmallDisk(disk, "6m")) {
      std::printf("skip no mount namespace here\n");
      std::fflush(stdout);
      _exit(0);
    }
    const std::string database = disk + "full.mldb";
    std::filesystem::copy_file(work + "source.mldb", database);
    TRunningProgram program(database, work);
    SetUpBalanceExportRows(program.Module());
    for (const char* input : {"first/", "second/"}) {
      program.Module().SetParagraphInputPath(work + input);
      program.Module().SetBalanceInputPath(work + input);
      const std::vector<std::string> before = program.Row(kFiguresSql);
      std::printf("before %s %s\n", before.at(0).c_str(), before.at(1).c_str());
      if (std::string(input) == "second/") FillUp(disk);
      try {
        ReadData(program.Module(), program.Ui());
        std::printf("read\n");
      } catch (const std::exception& error) {
        const TErrorMessage message = ExceptionMessage(error);
        std::printf("text %s\ndetails %s\n", OneLine(message.text).c_str(), OneLine(message.details).c_str());
      }
      const std::vector<std::string> after = program.Row(kFiguresSql);
      std::printf("after %s %s\n", after.at(0).c_str(), after.at(1).c_str());
      std::fflush(stdout);
    }
    _exit(0);
  }
} full_disk_child;

TEST(FullDiskTest, AReadOnAFullDiskSaysSoInBulgarianAndChangesNothing) {
  UsePrivateFirebirdLock();
  const TTempFolder work("");
  {
    const TTestDatabase db;
    std::filesystem::copy_file(db.Path(), work.Path() + "source.mldb");
  }
  WriteBalanceExports(work.Path() + "first/", 300, 0);
  // Enough lines that the file must grow to hold them.
  WriteBalanceExports(work.Path() + "second/", 20000, 1);

  TSelfChild child;
  ASSERT_EQ(SpawnSelf(kChildVariable, work.Path(), child), TSpawnFailure::kNone);
  close(child.to);
  FILE* from = fdopen(child.from, "r");
  std::vector<std::string> lines;
  char line[8192];
  while (std::fgets(line, sizeof line, from) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lines.push_back(text);
  }
  std::fclose(from);
  int status = 0;
  waitpid(child.pid, &status, 0);
  std::string all;
  for (const std::string& text : lines) all += text + "\n";
  if (!lines.empty() && lines[0].rfind("skip", 0) == 0) GTEST_SKIP() << lines[0];
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << all;

  // The first read went through; the second failed with the disk full.
  const std::string database = work.Path() + "disk/full.mldb";
  ASSERT_EQ(lines.size(), 7u) << all;
  EXPECT_EQ(lines[1], "read");
  EXPECT_EQ(lines[2], "after 300 45300") << all;
  EXPECT_EQ(lines[3], "before 300 45300");
  EXPECT_EQ(lines[4], "text Файлът на базата от данни „" + database +
                          "“ не може да бъде записан: няма място на диска.");
  EXPECT_NE(lines[5].find("I/O error during \"write\" operation for file"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[6], "after 300 45300");
}

}  // namespace
