// Case conversion of wide (UTF-16) engine texts, for the SQL functions
// UPPER and LOWER on wide values. ANSI values go through the platform's
// case conversion instead.
//
// Each character is mapped on its own by the Unicode simple case mapping,
// so the text keeps its length (a mapping that would change the length,
// such as German sharp s to "SS", is not applied); surrogate pairs are
// mapped as one character. The input is never modified.
//
// Thread safety: pure functions.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_STR_UTILS_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_STR_UTILS_H

#include <string>
#include <string_view>

std::u16string UpperCaseWide(std::u16string_view text);
std::u16string LowerCaseWide(std::u16string_view text);

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_STR_UTILS_H
