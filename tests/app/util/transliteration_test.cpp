// Transliteration of Windows-1251 text: the whole table, the bytes that stay,
// and the cases where the two halves of the table differ.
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
      {"\xCE\xF2\xF7\xE5\xF2", "Ot4et"},     // Отчет
      {"\xC6\xE0\xE1\xE0", "Jaba"},          // Жаба
      {"\xE6\xE0\xE1\xE0", "vaba"},          // жаба
      {"\xDA\xFA", "Ay"},                    // Ъъ
      {"\xD7\xF7", "44"},                    // Чч
      {"\xCF\xF0\xEE\xF4\xE8\xEB 1", "Profil 1"},  // Профил 1
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(TransliterateCyrillic(test.input), test.output) << test.output;
  }
}

TEST(TransliterationTest, WholeTableOneCharacterPerLetter) {
  std::string all_letters;
  for (int byte = 0xC0; byte <= 0xFF; ++byte) all_letters.push_back(static_cast<char>(byte));
  EXPECT_EQ(TransliterateCyrillic(all_letters),
            "ABVGDEJZIIKLMNOPRSTUFHC4SSAAAAUA"
            "abvgdevziiklmnoprstufhc4ssyaaaua");
}

TEST(TransliterationTest, EveryOtherByteIsCopiedUnchanged) {
  std::string others;
  for (int byte = 0x00; byte < 0xC0; ++byte) others.push_back(static_cast<char>(byte));
  EXPECT_EQ(TransliterateCyrillic(others), others);
  // Ё and ё lie below the letter block and stay.
  EXPECT_EQ(TransliterateCyrillic("\xA8\xB8"), "\xA8\xB8");
  EXPECT_EQ(TransliterateCyrillic("Report_2024-b3.v2"), "Report_2024-b3.v2");
  EXPECT_EQ(TransliterateCyrillic(""), "");
}

TEST(TransliterationTest, LengthNeverChanges) {
  const std::string mixed = std::string("a\xC0", 2) + std::string(1, '\0') + "\xFF\xA8z";
  const std::string result = TransliterateCyrillic(mixed);
  ASSERT_EQ(result.size(), mixed.size());
  EXPECT_EQ(result, std::string("aA", 2) + std::string(1, '\0') + "a\xA8z");
}

}  // namespace
