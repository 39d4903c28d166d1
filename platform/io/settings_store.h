// The settings store: the read-only stand-in for the system registry, where an
// installation records settings such as the path of its database.
//
// Each registry root (hive) is an INI-style file named "registry.ini":
//
//   current user   ${XDG_CONFIG_HOME:-$HOME/.config}/Kelvora/Mirol/registry.ini
//   local machine  the first of ${XDG_CONFIG_DIRS:-/etc/xdg} (entries separated
//                  by ':') in which Kelvora/Mirol/registry.ini exists
//
// Only absolute folders count; a relative entry is passed over, as the XDG
// rules ask. A lookup tries the user's file first, then the system's.
//
// File format (UTF-8, with or without a byte-order mark, LF or CRLF lines):
//
//   ; comment                     lines starting with ';' or '#'
//   [SOFTWARE\Kelvora\Mirol]      a key path, backslash-separated
//   Database=/srv/mirol/base.mldb a value: name '=' text
//
// Key paths and value names are compared without regard to case; the
// backslashes around a key path do not count ("SOFTWARE\Kelvora\Mirol\" and
// "\software\kelvora\mirol" are one key). Blanks around names and texts are
// dropped. When a name occurs twice in a key, the first one wins. A line
// outside any key, a line without '=', an empty name and an unclosed '['
// are ignored. A missing file, one that cannot be read, and one larger than
// kMaxSettingsFileSize behave like an empty one, as a registry key that
// cannot be opened did.
//
// The program only reads these files and offers nothing to write them.
// Thread safety: the objects are immutable once made; any thread may read.
#ifndef MIROL_PLATFORM_SETTINGS_STORE_H
#define MIROL_PLATFORM_SETTINGS_STORE_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Larger files are not settings an installer wrote.
inline constexpr uintmax_t kMaxSettingsFileSize = 1024 * 1024;

// The values of one settings file, read once when the object is made.
class TSettingsFile {
 public:
  // An empty path stands for no file.
  explicit TSettingsFile(const std::string& path);

  // True, with `*value` set, when the file has `name` under `key`;
  // otherwise false and `*value` untouched.
  bool ReadString(std::string_view key, std::string_view name, std::string* value) const;

  // The file was found and read.
  bool Loaded() const { return loaded_; }

 private:
  void Parse(std::string_view text);

  bool loaded_ = false;
  // Folded key path + '\n' + folded value name -> value text.
  std::map<std::string, std::string> values_;
};

// The user's settings in front of the system's.
class TSettingsStore {
 public:
  // Reads the two files named (an empty path: none).
  TSettingsStore(const std::string& user_file, const std::string& system_file);

  // The files the environment names (see the top of this file).
  static TSettingsStore FromEnvironment();
  // The user's file path, empty when neither XDG_CONFIG_HOME nor HOME gives
  // an absolute folder.
  static std::string UserFilePath();
  // The first system file that exists, empty when there is none.
  static std::string SystemFilePath();

  // The user's value when it has one, else the system's.
  bool ReadString(std::string_view key, std::string_view name, std::string* value) const;

 private:
  TSettingsFile user_;
  TSettingsFile system_;
};

#endif  // MIROL_PLATFORM_SETTINGS_STORE_H
