// Settings files: locating them through the XDG variables, reading them
// whole (bounded), and parsing the INI lines into folded keys.
#include "platform/io/settings_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/io/whole_file.h"
#include "platform/text/case_fold.h"
#include "platform/text/trim.h"

namespace {

constexpr char kSettingsRelativePath[] = "/Kelvora/Mirol/registry.ini";
constexpr char kDefaultSystemFolders[] = "/etc/xdg";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One text for a key path and a value name, both case-folded, so that
// "Database" and "DATABASE" (or "База" and "БАЗА") are one key; '\n'
// cannot occur in either.
std::string LookupKey(std::string_view key, std::string_view name) {
  const size_t first = key.find_first_not_of('\\');
  const size_t last = key.find_last_not_of('\\');
  const std::string_view bare =
      first == std::string_view::npos ? std::string_view() : key.substr(first, last - first + 1);
  return FoldCaseUtf8(bare) + '\n' + FoldCaseUtf8(TrimBlanks(name));
}

// The whole file, or nothing when it is missing, unreadable, not a plain
// file or too large.
std::optional<std::string> ReadSettingsFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (ReadWholeFile(path, kMaxSettingsFileSize, bytes) != 0) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

// An absolute folder named by an environment variable, else empty.
std::string AbsoluteFolderFromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// ---------------------------------------------------------------- file

TSettingsFile::TSettingsFile(const std::string& path) {
  std::optional<std::string> content = ReadSettingsFile(path);
  if (!content) return;
  loaded_ = true;
  Parse(*content);
}

bool TSettingsFile::ReadString(std::string_view key, std::string_view name,
                               std::string* value) const {
  const auto found = values_.find(LookupKey(key, name));
  if (found == values_.end()) return false;
  *value = found->second;
  return true;
}

void TSettingsFile::Parse(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  std::optional<std::string> key;  // the key the lines belong to, if any
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;

    if (line.front() == '[') {
      const size_t close = line.find(']');
      // An unclosed key ends the previous one: its values must not be
      // taken for values of the key before.
      key.reset();
      if (close != std::string_view::npos) key = std::string(TrimBlanks(line.substr(1, close - 1)));
      continue;
    }
    const size_t equals = line.find('=');
    if (!key || equals == std::string_view::npos) continue;
    const std::string_view name = TrimBlanks(line.substr(0, equals));
    if (name.empty()) continue;
    // emplace keeps the first value of a name that occurs twice.
    values_.emplace(LookupKey(*key, name), std::string(TrimBlanks(line.substr(equals + 1))));
  }
}

// ---------------------------------------------------------------- store

TSettingsStore::TSettingsStore(const std::string& user_file, const std::string& system_file)
    : user_(user_file), system_(system_file) {}

TSettingsStore TSettingsStore::FromEnvironment() {
  return TSettingsStore(UserFilePath(), SystemFilePath());
}

std::string TSettingsStore::UserFilePath() {
  std::string folder = AbsoluteFolderFromEnvironment("XDG_CONFIG_HOME");
  if (folder.empty()) {
    const std::string home = AbsoluteFolderFromEnvironment("HOME");
    if (home.empty()) return {};
    folder = home + "/.config";
  }
  return folder + kSettingsRelativePath;
}

std::string TSettingsStore::SystemFilePath() {
  const char* variable = std::getenv("XDG_CONFIG_DIRS");
  std::string_view folders =
      variable != nullptr && variable[0] != '\0' ? variable : kDefaultSystemFolders;
  while (!folders.empty()) {
    const size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty() || folder.front() != '/') continue;
    std::string candidate = std::string(folder) + kSettingsRelativePath;
    if (IsRegularFile(candidate)) return candidate;
  }
  return {};
}

bool TSettingsStore::ReadString(std::string_view key, std::string_view name,
                                std::string* value) const {
  return user_.ReadString(key, name, value) || system_.ReadString(key, name, value);
}
