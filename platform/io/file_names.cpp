// File-name helpers and the case-insensitive look-up.
#include "platform/io/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

// Folds ASCII letters and the Cyrillic letters U+0400..U+042F of UTF-8 text
// to lower case; every other byte stays as it is.
std::string FoldCase(const std::string& text) {
  // Works byte by byte, so text that is not valid UTF-8 passes through too. A folded letter keeps
  // its length, since every result still fits two bytes, and the reserved size is exact.
  std::string folded;
  folded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead >= 'A' && lead <= 'Z') {
      folded += static_cast<char>(lead - 'A' + 'a');
      continue;
    }
    const bool cyrillic_lead = lead == 0xD0 || lead == 0xD1;
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    // At the end of the text next is 0, which fails the continuation test, so a cut-off lead byte
    // is copied alone.
    if (!cyrillic_lead || (next & 0xC0) != 0x80) {
      folded += static_cast<char>(lead);
      continue;
    }
    // Я (D0 AF) decodes to 0x42F, becomes 0x44F and is written back as D1 8F: the lead byte can
    // change as well, so both bytes are rebuilt.
    unsigned code = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
    if (code >= 0x400 && code <= 0x40F)
      code += 0x50;  // Ѐ..Џ -> ѐ..џ
    else if (code >= 0x410 && code <= 0x42F)
      code += 0x20;  // А..Я -> а..я
    folded += static_cast<char>(0xC0 | (code >> 6));
    folded += static_cast<char>(0x80 | (code & 0x3F));
    ++i;
  }
  return folded;
}

// Position of the extension's '.', or npos when the name part has none.
size_t ExtensionDot(const std::string& path) {
  // Searching for either character keeps a dot in a folder name from counting: "a.b/c" stops at
  // the slash and has no extension. In "dir/.profile" the whole name counts as the extension.
  const size_t found = path.find_last_of("./");
  if (found == std::string::npos || path[found] != '.') return std::string::npos;
  return found;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat info;
  // Anything but a folder counts, devices and pipes included; a link whose target is missing gives
  // false, as does any other stat failure.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ExtractFilePath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
  const size_t dot = ExtensionDot(path);
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
  const size_t dot = ExtensionDot(path);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  if (!path.empty() && path.back() == '/') return path;
  return path + '/';
}

std::string FindFileCaseInsensitive(const std::string& folder, const std::string& name) {
  // An empty name would leave only the folder, and the dot names are folders themselves.
  if (name.empty() || name == "." || name == "..") return {};
  const std::string prefix = folder.empty() ? std::string() : IncludeTrailingPathDelimiter(folder);
  if (FileExists(prefix + name)) return prefix + name;
  // Directory entries never contain a slash, so such a name can only match exactly, which was just
  // tried.
  if (name.find('/') != std::string::npos) return {};

  // An empty folder lists the current one, but the result keeps the empty prefix and so stays a
  // bare name.
  DIR* dir = ::opendir(prefix.empty() ? "." : prefix.c_str());
  if (dir == nullptr) return {};
  const std::string wanted = FoldCase(name);
  std::string found;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string entry_name = entry->d_name;
    // Comparing names first spares a stat for each unrelated entry; a folder that matches must not
    // count as a second match.
    if (FoldCase(entry_name) != wanted || !FileExists(prefix + entry_name)) continue;
    found = prefix + entry_name;
    ++matches;
  }
  ::closedir(dir);
  // With "A.txt" and "a.TXT" present, "a.txt" matches twice and gives "" rather than whichever
  // entry was listed first.
  return matches == 1 ? found : std::string();
}
