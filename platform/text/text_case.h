// Upper and lower case: the stand-in for the system's case conversion of
// ANSI text (CharUpperBuffA), of wide text (CharUpperBuffW, CharLowerBuffW)
// and the class library's ASCII-only UpperCase, SameText and CompareText.
//
// Case changes work one unit at a time and never change the length: one
// byte of a single-byte page, one UTF-16 unit of wide text. A letter whose
// other case the page lacks stays as it is (so 'ÿ' stays in 1251 text and
// 'ß' stays everywhere). The mappings are the simple case pairs of Unicode,
// fixed in generated tables, so every machine gives the same result.
//
// ANSI functions use the ANSI code page of the format settings.
//
// Thread safety: every function may be called from any thread; tables are
// built on first use, once.
#ifndef MIROL_PLATFORM_TEXT_CASE_H
#define MIROL_PLATFORM_TEXT_CASE_H

#include <cstdint>
#include <string>
#include <string_view>

// ---- Wide (UTF-16) text ----------------------------------------------------
char16_t WideUpperChar(char16_t ch);
char16_t WideLowerChar(char16_t ch);
std::u16string WideUpperCase(std::u16string_view text);
std::u16string WideLowerCase(std::u16string_view text);

// ---- Text of a code page ---------------------------------------------------
// The 256-byte case table of a single-byte page, valid for the life of the
// process; nullptr for any other page.
const std::uint8_t* CodePageUpperTable(int code_page);
const std::uint8_t* CodePageLowerTable(int code_page);
// Any supported page (a multi-byte one through UTF-16); an unsupported page
// raises ECodePageError (platform/text/codepage.h).
std::string CodePageUpperCase(int code_page, std::string_view text);
std::string CodePageLowerCase(int code_page, std::string_view text);

// ---- ANSI text -------------------------------------------------------------
char AnsiUpperChar(char ch);
char AnsiLowerChar(char ch);
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
// Equal once both are upper-cased.
bool AnsiSameText(std::string_view a, std::string_view b);

// ---- ASCII only ------------------------------------------------------------
// Only 'a'..'z' and 'A'..'Z' change; other bytes compare as they are.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
// The difference of the first bytes (upper-cased, unsigned) that differ;
// when one text begins the other, -1 or 1 for the shorter or the longer.
int CompareText(std::string_view a, std::string_view b);

#endif  // MIROL_PLATFORM_TEXT_CASE_H
