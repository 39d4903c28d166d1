// Grid layout storage; see grid_storage.h.
#include "app/ui/grid/grid_storage.h"

#include "app/user/user_settings.h"
#include "platform/text/text_format.h"

// Carries typed grid settings as text: the integer and Boolean calls convert to and from strings
// and go through the virtual ReadString and WriteString, so a store supplies only those two. The
// settings-backed store forwards both to the user's settings.
int TGridStorage::ReadInteger(std::string_view path, int default_value) {
  std::string text = ReadString(path, {});
  int value = 0;
  return TryStrToInt(text, value) ? value : default_value;
}

void TGridStorage::WriteInteger(std::string_view path, int value) { WriteString(path, IntToStr(value)); }

bool TGridStorage::ReadBoolean(std::string_view path, bool default_value) {
  std::string text = ReadString(path, {});
  // Folds ASCII letters only and trims nothing: "true" becomes "TRUE", while "1" falls through to
  // the default.
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  if (text == "TRUE") return true;
  if (text == "FALSE") return false;
  return default_value;
}

void TGridStorage::WriteBoolean(std::string_view path, bool value) { WriteString(path, value ? "True" : "False"); }

std::string TUserSettingsGridStorage::ReadString(std::string_view path, std::string_view default_value) {
  return settings_.ReadString(path, default_value);
}

void TUserSettingsGridStorage::WriteString(std::string_view path, std::string_view value) {
  settings_.WriteString(path, value);
}
