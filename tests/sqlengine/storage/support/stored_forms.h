// Test helpers: stored forms of engine values written as byte strings, and a
// guard that restores the process's format settings.
#ifndef MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_STORED_FORMS_H
#define MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_STORED_FORMS_H

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text/format_settings.h"

template <typename T>
std::string Raw(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}

inline std::string I8(std::int8_t v) { return Raw(v); }
inline std::string I16(std::int16_t v) { return Raw(v); }
inline std::string I32(std::int32_t v) { return Raw(v); }
inline std::string I64(std::int64_t v) { return Raw(v); }
inline std::string U8(std::uint8_t v) { return Raw(v); }
inline std::string U16(std::uint16_t v) { return Raw(v); }
inline std::string U32(std::uint32_t v) { return Raw(v); }
inline std::string F32(float v) { return Raw(v); }
inline std::string F64(double v) { return Raw(v); }
inline std::string Ext(long double v) { return Raw(v).substr(0, 10); }
inline std::string Bool16(bool v) { return Raw<std::int16_t>(v ? -1 : 0); }
inline std::string Stamp(std::int32_t day, std::int32_t ms) { return I32(day) + I32(ms); }
// ANSI text with its terminator.
inline std::string Text(std::string_view text) { return std::string(text) + '\0'; }
// UTF-16 text with its terminator.
inline std::string Wide(std::u16string_view text) {
  std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  return bytes + std::string(2, '\0');
}

inline constexpr std::int32_t kNoDate = -2147483647 - 1;

// Restores the format settings when it goes out of scope.
class TFormatSettingsGuard {
 public:
  TFormatSettingsGuard() : saved_(FormatSettings()) {}
  TFormatSettingsGuard(const TFormatSettingsGuard&) = delete;
  TFormatSettingsGuard& operator=(const TFormatSettingsGuard&) = delete;
  ~TFormatSettingsGuard() { FormatSettings() = saved_; }

 private:
  TFormatSettings saved_;
};

#endif  // MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_STORED_FORMS_H
