// Cyrillic to Latin letters, one for one, over Windows-1251 text; used to
// propose a file name from a profile's name.
//
// Each byte from 0xC0 to 0xFF (the 64 letters А..я) becomes one Latin letter
// or digit; every other byte, Ё and ё included, is copied unchanged, so the
// result always has the length of the input. The two halves of the table are
// not case pairs everywhere: Ж gives "J" but ж gives "v", Ъ gives "A" but ъ
// gives "y"; Ч and ч give the digit "4".
//
// The application converts its UTF-8 text to Windows-1251 before calling.
// Thread safety: a pure function.
#ifndef MIROL_APP_UTIL_TRANSLITERATION_H
#define MIROL_APP_UTIL_TRANSLITERATION_H

#include <string>
#include <string_view>

std::string TransliterateCyrillic(std::string_view text);

#endif  // MIROL_APP_UTIL_TRANSLITERATION_H
