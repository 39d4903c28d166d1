// Temporary folders and files. Names come from a per-thread random source and
// are claimed with O_CREAT | O_EXCL (files) or mkdtemp (folders), so two
// processes can never be handed the same name.
#include "platform/io/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "platform/io/file_names.h"
#include "platform/io/stream.h"

namespace {

constexpr int kMaxNameAttempts = 100;
constexpr const char* kFolderTemplate = "mirol-XXXXXX";

std::string RandomHexWord() {
  thread_local std::mt19937 generator{std::random_device{}()};
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(generator()));
  return text;
}

std::string MakeFolder(const std::string& parent) {
  std::string pattern = IncludeTrailingPathDelimiter(parent) + kFolderTemplate;
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw EFCreateError(pattern, errno);
  return IncludeTrailingPathDelimiter(buffer.data());
}

// The private folder lives in a function-local static, so it is made on first
// use (once, even with several threads) and destroyed, with its content, by
// the exit of the process.
const TTempFolder& ProcessTempFolder() {
  static const TTempFolder folder(SystemTempFolder());
  return folder;
}

}  // namespace

std::string SystemTempFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] == '/' && DirectoryExists(tmpdir)) {
    return IncludeTrailingPathDelimiter(tmpdir);
  }
  return "/tmp/";
}

std::string PrivateTempFolder() { return ProcessTempFolder().Path(); }

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix,
                             const std::string& extension) {
  const std::string base =
      folder.empty() ? PrivateTempFolder() : IncludeTrailingPathDelimiter(folder);
  std::string path;
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    path = base + prefix + RandomHexWord() + extension;
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) throw EFCreateError(path, errno);
  }
  throw EFCreateError(path, EEXIST);
}

TTempFolder::TTempFolder(const std::string& parent)
    : path_(MakeFolder(parent)), owner_pid_(::getpid()) {}

TTempFolder::~TTempFolder() {
  if (::getpid() != owner_pid_) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TTempFile::TTempFile(const std::string& prefix, const std::string& extension,
                     const std::string& folder)
    : path_(CreateUniqueFile(folder, prefix, extension)) {}

TTempFile::~TTempFile() { ::unlink(path_.c_str()); }
