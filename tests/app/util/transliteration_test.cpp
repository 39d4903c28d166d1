// Transliteration of Windows-1251 text by the Bulgarian streamlined system:
// words checked by hand against the system's own examples, the whole table,
// word-final "ия", capitals, and the bytes that stay.
#include "app/util/transliteration.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TransliterationTest, KnownWords) {
  struct TCase {
    const char* input;  // Windows-1251 bytes
    const char* output;
  };
  const TCase cases[] = {
      // The proposed file name read "Obsina": щ is "sht".
      {"\xCE\xE1\xF9\xE8\xED\xE0", "Obshtina"},                           // Община
      {"\xCE\xF2\xF7\xE5\xF2", "Otchet"},                                 // Отчет
      {"\xC6\xE0\xE1\xE0", "Zhaba"},                                      // Жаба
      {"\xD1\xEE\xF4\xE8\xFF", "Sofia"},                                  // София
      {"\xDE\xEB\xE8\xFF", "Yulia"},                                      // Юлия
      {"\xD0\xE8\xFF\xE4", "Riyad"},                                      // Рияд: not at the end
      {"\xD9\xE0\xF1\xF2\xE8\xE5", "Shtastie"},                           // Щастие
      {"\xD6\xE2\xE5\xF2\xE0\xED", "Tsvetan"},                            // Цветан
      {"\xC9\xEE\xF0\xE4\xE0\xED", "Yordan"},                             // Йордан
      {"\xDA\xE3\xFA\xEB", "Agal"},                                       // Ъгъл
      {"\xD9\xC8\xD2", "SHTIT"},                                          // ЩИТ
      {"\xCE\xC1\xD9\xC8\xCD\xC0 \xDF\xCC\xC1\xCE\xCB", "OBSHTINA YAMBOL"},  // ОБЩИНА ЯМБОЛ
      {"\xCF\xF0\xEE\xF4\xE8\xEB 1", "Profil 1"},                         // Профил 1
      {"\xDC", "Y"},                                                      // Ь
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(TransliterateCyrillic(test.input), test.output) << test.output;
  }
}

TEST(TransliterationTest, WholeTable) {
  std::string small;
  for (int byte = 0xE0; byte <= 0xFF; ++byte) {
    small.push_back(static_cast<char>(byte));
    small.push_back(' ');
  }
  EXPECT_EQ(TransliterateCyrillic(small),
            "a b v g d e zh z i y k l m n o p r s t u f h ts ch sh sht a y y e yu ya ");
  std::string capitals;
  for (int byte = 0xC0; byte <= 0xDF; ++byte) {
    capitals.push_back(static_cast<char>(byte));
    capitals.push_back(' ');
  }
  EXPECT_EQ(TransliterateCyrillic(capitals),
            "A B V G D E Zh Z I Y K L M N O P R S T U F H Ts Ch Sh Sht A Y Y E Yu Ya ");
}

TEST(TransliterationTest, EveryOtherByteIsCopiedUnchanged) {
  std::string others;
  for (int byte = 0x00; byte < 0xC0; ++byte) others.push_back(static_cast<char>(byte));
  EXPECT_EQ(TransliterateCyrillic(others), others);
  // Ё and ё lie below the letter block and stay.
  EXPECT_EQ(TransliterateCyrillic("\xA8\xB8"), "\xA8\xB8");
  EXPECT_EQ(TransliterateCyrillic("Report_2024-b3.v2"), "Report_2024-b3.v2");
  EXPECT_EQ(TransliterateCyrillic(""), "");
  const std::string mixed = std::string("a\xC0", 2) + std::string(1, '\0') + "\xFF\xA8z";
  EXPECT_EQ(TransliterateCyrillic(mixed), std::string("aA", 2) + std::string(1, '\0') + "ya\xA8z");
}

}  // namespace
