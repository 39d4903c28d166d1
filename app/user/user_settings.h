// The user's own settings file: window placement, stored panel sizes, the
// theme and the input paths of each profile.
//
// The file is "Mirol.xml" in the folder "Kelvora/Mirol" under the user's
// configuration folder (${XDG_CONFIG_HOME:-~/.config}). It is an XML document
// in UTF-8 with the root element "Configuration"; a value's path, such as
// "FormMain\PanelRows.Height", names nested elements below the root, and the
// text of the last one is the value:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Configuration>
//     <FormMain>
//       <PanelRows.Height>240</PanelRows.Height>
//     </FormMain>
//   </Configuration>
//
// Rules a caller can rely on:
//   - Path segments are matched without regard to letter case (Latin and
//     Cyrillic letters), so a value written as "eParagraficaption" is found
//     as "eParagrafiCaption".
//   - A character that cannot stand in an element name becomes "_" (a blank
//     in a profile name, say), both when writing and when looking up.
//   - Booleans are written "TRUE" / "FALSE"; "TRUE", "YES", "Y" read as true
//     and "FALSE", "NO", "N" as false, in any letter case; anything else gives
//     the caller's default. A text that is no integer gives the default too.
//   - Values are escaped as XML requires, so any text comes back unchanged.
//   - Changes stay in memory until Flush, which writes the whole file through
//     a temporary file that is renamed into place: a failed write leaves the
//     old file as it was.
//   - A missing file is an empty store. A file that is not well-formed XML,
//     or whose root is not "Configuration", gives an empty store too, with
//     the reason in LoadError(); such a file is never overwritten by this
//     object's Flush, so the user's settings are not lost to a bad read.
//
// Thread safety: one object per thread; the program uses it from the user
// interface thread only.
#ifndef MIROL_APP_USER_SETTINGS_H
#define MIROL_APP_USER_SETTINGS_H

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/errors/detailed_error.h"

// The first line of a failure to write the settings; what failed and why
// follow it in Bulgarian; the technical text goes to the details.
inline constexpr const char* kSettingsNotSavedMessage = "Настройките на програмата не могат да бъдат запазени.\n";

class EUserSettingsError : public EDetailedError {
 public:
  using EDetailedError::EDetailedError;
};

class TUserSettings {
 public:
  // Loads file_name when it exists (see above for what a bad file does).
  explicit TUserSettings(std::string file_name);
  TUserSettings(const TUserSettings&) = delete;
  TUserSettings& operator=(const TUserSettings&) = delete;
  ~TUserSettings();

  // UserConfigFolder() + "Kelvora/Mirol/Mirol.xml".
  static std::string DefaultFileName();

  const std::string& FileName() const { return file_name_; }
  // Why the file could not be read; empty when it was read or is missing.
  const std::string& LoadError() const { return load_error_; }

  bool ValueExists(std::string_view path) const;
  std::string ReadString(std::string_view path, std::string_view default_value = {}) const;
  int ReadInteger(std::string_view path, int default_value) const;
  bool ReadBoolean(std::string_view path, bool default_value) const;

  void WriteString(std::string_view path, std::string_view value);
  void WriteInteger(std::string_view path, int value);
  void WriteBoolean(std::string_view path, bool value);
  // Removes the value (nothing happens when it does not exist).
  void DeleteValue(std::string_view path);

  // Writes the file when something changed since loading or the last Flush,
  // creating its folder when needed. Raises EUserSettingsError (with the
  // system's reason) when the file cannot be written.
  void Flush();

  // The element name a path segment is stored under: every character that
  // cannot stand in an XML name becomes "_" (a name that would start with a
  // digit, "-" or "." gets a leading "_").
  static std::string ElementName(std::string_view segment);

  // An element of the file, kept in memory (defined in the .cpp file).
  struct TNode;

 private:
  TNode* Find(std::string_view path) const;
  TNode& FindOrCreate(std::string_view path);
  void Load();

  const std::string file_name_;
  std::unique_ptr<TNode> root_;  // the "Configuration" element
  bool modified_ = false;        // a change since loading or the last Flush
  std::string load_error_;       // non-empty: the file exists but was not read
};

#endif  // MIROL_APP_USER_SETTINGS_H
