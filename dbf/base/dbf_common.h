// Helpers shared by the DBF reader's files: the format versions, the byte
// order of header integers, folder resolution, the number texts written
// into records and the trimming of texts.
//
// Paths use '/' as delimiter. A folder is absolute when it starts with '/';
// any other folder is taken below a base folder.
#ifndef MIROL_DBF_DBF_COMMON_H
#define MIROL_DBF_DBF_COMMON_H

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text/text_format.h"

//! The layout family of a table file, decided from its version byte.
enum class TDbfFormatVersion : uint8_t { fvDBase3, fvDBase4, fvDBase7, fvFoxPro, fvVisualFoxPro };

//! How @ fields convert: as milliseconds since 0001-01-01 (the default) or
//! as a date-time value stored as it is.
enum class TDateTimeHandling : uint8_t { dtDateTime, dtBDETimeStamp };

inline bool IsFoxProVersion(TDbfFormatVersion version) {
  return version == TDbfFormatVersion::fvFoxPro || version == TDbfFormatVersion::fvVisualFoxPro;
}

// ---- Byte order -----------------------------------------------------------
inline uint16_t ReadU16Le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32Le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteU16Le(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteU32Le(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t ReadU32Be(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void WriteU32Be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline uint64_t ReadU64Be(const uint8_t* p) {
  return (static_cast<uint64_t>(ReadU32Be(p)) << 32) | ReadU32Be(p + 4);
}
inline void WriteU64Be(uint8_t* p, uint64_t v) {
  WriteU32Be(p, static_cast<uint32_t>(v >> 32));
  WriteU32Be(p + 4, static_cast<uint32_t>(v));
}

// ---- Folders --------------------------------------------------------------
//! A path made plain without touching the disk: "." parts dropped, ".."
//! parts remove the part before them, repeated delimiters joined.
std::string ExpandFileName(std::string_view path);
//! The folder `path` names, seen from `base_folder`: an absolute path as it
//! is, a relative one below base_folder and expanded; a non-empty result
//! ends with '/'. An empty path gives base_folder.
std::string CompletePath(std::string_view base_folder, std::string_view path);
//! CompletePath applied to the folder part of file_name, then its name.
std::string CompleteFileName(std::string_view base_folder, std::string_view file_name);

//! ASCII upper case of a name (field, tag and file names).
std::string UpperName(std::string_view name);

// ---- Number texts ---------------------------------------------------------
//! The decimal digits of |value|, without sign or terminator, into dest
//! (room for 20 characters); returns their count.
int IntToDigits(int64_t value, char* dest);
//! value as exactly `width` characters: digits padded on the left with '0',
//! a leading '-' for negatives (the zeros after it). Returns false, writing
//! nothing, when the digits and the sign need more than width characters.
bool IntToFixedText(int64_t value, int width, char* dest);

// ---- Time stamps ----------------------------------------------------------
//! A date-time as milliseconds since 0001-01-01 00:00, that day being day 1.
double Milliseconds(TDateTime value);
//! The reverse, rounded to whole milliseconds.
TDateTime DateTimeFromMilliseconds(double milliseconds);

#endif  // MIROL_DBF_DBF_COMMON_H
