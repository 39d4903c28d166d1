// Code pages: conversion of 8-bit text between the Windows code pages, UTF-16
// and UTF-8, the stand-in for the system's multi-byte conversion and its
// OEM/ANSI conversion.
//
// Single-byte pages (437, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862,
// 863, 865, 866, 869, 874, 1250 to 1258) convert through fixed 256-entry
// tables; the multi-byte pages 932, 936, 949 and 950 through ICU. Every byte
// of a single-byte page reads as some UTF-16 unit, so text read from a page
// and written back to it is unchanged.
//
// Writing a character that the target page lacks follows the system's best
// fit: an accented letter becomes its base letter, a typographic quote or
// dash the plain one, a box-drawing line '-', '|' or '+', and anything else
// '?'. Invalid UTF-8 reads as U+FFFD, one per bad byte. Conversions between
// single-byte pages keep the length of the text.
//
// Code pages 620, 867 and 868, named by some DBF language drivers, are not
// supported, as on the systems the application was made for: callers then
// leave such text unconverted.
//
// Thread safety: every function may be called from any thread. Tables are
// built on first use, once.
#ifndef MIROL_PLATFORM_CODEPAGE_H
#define MIROL_PLATFORM_CODEPAGE_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/error_family.h"

// A conversion named a code page that IsCodePageSupported refuses:
// "Code page <n> is not supported". The page comes from data (a DBF
// table's language driver, an import description), so the failure keeps it
// for whoever tells a person which page it was.
class ECodePageError : public std::runtime_error, public EFamilyError {
 public:
  explicit ECodePageError(int code_page)
      : std::runtime_error("Code page " + std::to_string(code_page) + " is not supported"), code_page_(code_page) {}

  TErrorFamily Family() const noexcept override { return TErrorFamily::kCodePage; }
  int CodePage() const noexcept { return code_page_; }

 private:
  int code_page_;
};

bool IsCodePageSupported(int code_page);
bool IsSingleByteCodePage(int code_page);
// Every supported page, ascending.
std::vector<int> SupportedCodePages();

// A single-byte page's 256 UTF-16 units, or nullptr for any other page.
const char16_t* SingleByteToUnicode(int code_page);
// The 256-byte table that converts text of one single-byte page into
// another (best fit), built once per pair and valid for the life of the
// process; nullptr unless both pages are single-byte.
const std::uint8_t* ByteTranslationTable(int from_code_page, int to_code_page);

std::u16string CodePageToUtf16(int code_page, std::string_view text);
std::string Utf16ToCodePage(int code_page, std::u16string_view text);
std::string CodePageToUtf8(int code_page, std::string_view text);
std::string Utf8ToCodePage(int code_page, std::string_view text);
std::string ConvertCodePage(int from_code_page, int to_code_page, std::string_view text);

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// The application's edges, with the pages of the format settings: ANSI text
// is what the DBF reader and the engine hold, OEM text what DOS programs
// wrote.
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);
std::u16string AnsiToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view text);
std::string OemToAnsi(std::string_view text);
std::string AnsiToOem(std::string_view text);

#endif  // MIROL_PLATFORM_CODEPAGE_H
