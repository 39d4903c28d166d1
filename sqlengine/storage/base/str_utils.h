// Case conversion of wide (UTF-16) engine texts, for the SQL functions
// UPPER and LOWER on wide values. ANSI values go through the platform's
// ANSI case conversion instead.
//
// The conversion is the system's wide case conversion (platform/text/text_case.h):
// one UTF-16 unit at a time by the simple case pairs of Unicode, so the text
// keeps its length ('ß' stays as it is). The input is never modified.
//
// Thread safety: pure functions.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_STR_UTILS_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_STR_UTILS_H

#include <string>
#include <string_view>

std::u16string UpperCaseWide(std::u16string_view text);
std::u16string LowerCaseWide(std::u16string_view text);

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_STR_UTILS_H
