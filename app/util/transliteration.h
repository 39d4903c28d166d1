// Cyrillic to Latin letters by the Bulgarian streamlined system, over
// Windows-1251 text; used to propose a file name from a profile's name
// ("Община" gives "Obshtina").
//
// Each letter from 0xC0 to 0xFF (А..я) becomes one to three Latin letters
// (ж zh, ц ts, ч ch, ш sh, щ sht, ъ a, ь y, ю yu, я ya, й y); "ия" at the end
// of a word becomes "ia". A capital gives a capital first letter, and all
// capitals inside a word written in capitals. Every other byte, Ё and ё
// included, is copied unchanged.
//
// The application converts its UTF-8 text to Windows-1251 before calling.
// Thread safety: a pure function.
#ifndef MIROL_APP_UTIL_TRANSLITERATION_H
#define MIROL_APP_UTIL_TRANSLITERATION_H

#include <string>
#include <string_view>

std::string TransliterateCyrillic(std::string_view text);

#endif  // MIROL_APP_UTIL_TRANSLITERATION_H
