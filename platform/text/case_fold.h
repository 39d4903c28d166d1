// Case folding of UTF-8 text for matching without regard to case: the one
// ICU fold that settings keys and file masks share, and beside it the
// smaller fold of the user-settings file's element names.
//
// The ICU fold is Unicode's simple default case folding, one code point for
// one ("Database", "DATABASE" and "database" fold alike, as do "База" and
// "БАЗА"). A byte that is not part of valid UTF-8 is not an error: it stays
// a symbol of its own that matches only the same byte, so a file name in
// some other encoding still matches itself.
//
// Thread safety: every function may be called from any thread.
#ifndef MIROL_PLATFORM_TEXT_CASE_FOLD_H
#define MIROL_PLATFORM_TEXT_CASE_FOLD_H

#include <string>
#include <string_view>

// The folded code points of `utf8`; an invalid byte b becomes
// kInvalidUtf8ByteBase + b, above the Unicode range.
inline constexpr char32_t kInvalidUtf8ByteBase = 0x110000;
std::u32string FoldedCodePoints(std::string_view utf8);

// The same fold as UTF-8 text; an invalid byte stays as it is.
std::string FoldCaseUtf8(std::string_view utf8);

// The user-settings file's fold of element names: 'a'..'z' and the basic
// Cyrillic letters 'а'..'я' and 'ѐ'..'џ' upper-cased in their UTF-8 bytes,
// every other byte as it is. Narrower than FoldCaseUtf8, and kept so: which
// element names match one another is part of reading that file.
std::string UpperCaseBasicCyrillicUtf8(std::string_view utf8);

#endif  // MIROL_PLATFORM_TEXT_CASE_FOLD_H
