// Program and XDG base folders.
#include "platform/io/program_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/io/file_access.h"
#include "platform/io/stream.h"

namespace {

// The buffer doubles from 4096 up to this size; if the record still does not fit, the look-up
// gives "".
constexpr size_t kMaxPasswordRecord = 64 * 1024;

// The variable's value when it is an absolute path, else "".
std::string AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // A relative or empty value is treated like an unset one, so callers fall back to their
  // defaults.
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::string HomeFromPasswordDatabase() {
  std::vector<char> buffer(4096);
  for (;;) {
    struct passwd entry;
    struct passwd* result = nullptr;
    // An unknown user is not an error here: the call returns 0 with a null result. The strings of
    // entry lie in buffer, so the folder is copied out on return.
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result);
    if (error == ERANGE && buffer.size() < kMaxPasswordRecord) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || result == nullptr || result->pw_dir == nullptr) return {};
    return result->pw_dir;
  }
}

}  // namespace

std::string ProgramFileName() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) throw EOSError(errno);
    // readlink neither terminates the text nor reports truncation. Only a length below the buffer
    // size proves the name whole; 256 bytes in a buffer of 256 leads to another try with 512.
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);  // the name may have been cut; try again
  }
}

std::string ProgramFolder() { return ExtractFilePath(ProgramFileName()); }

std::string HomeFolder() {
  std::string home = AbsoluteFromEnvironment("HOME");
  // The environment wins over the password database, so a user can redirect the home folder by
  // setting HOME.
  if (home.empty()) home = HomeFromPasswordDatabase();
  if (home.empty()) throw EStreamError("Cannot find the home folder of the user.");
  return IncludeTrailingPathDelimiter(home);
}

std::string UserConfigFolder() {
  const std::string folder = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
  // HomeFolder, which may throw, is asked only when the variable gives no absolute path.
  return folder.empty() ? HomeFolder() + ".config/" : IncludeTrailingPathDelimiter(folder);
}

std::string UserDataFolder() {
  const std::string folder = AbsoluteFromEnvironment("XDG_DATA_HOME");
  return folder.empty() ? HomeFolder() + ".local/share/" : IncludeTrailingPathDelimiter(folder);
}

std::vector<std::string> SystemConfigFolders() {
  std::vector<std::string> folders;
  const char* value = std::getenv("XDG_CONFIG_DIRS");
  const std::string list = value == nullptr ? std::string() : value;
  size_t start = 0;
  // Folders keep their order in the list. "/a::b:/c" gives "/a/" and "/c/": the empty and the
  // relative entry are skipped. An empty list makes one pass with an empty entry and ends.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(start, end - start);
    if (!entry.empty() && entry[0] == '/') folders.push_back(IncludeTrailingPathDelimiter(entry));
    start = end + 1;
  }
  // The default also applies when the variable is set but holds no absolute path.
  if (folders.empty()) folders.push_back("/etc/xdg/");
  return folders;
}
