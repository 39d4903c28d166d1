// The transliteration table, indexed by (byte - 0xC0).
#include "app/util/transliteration.h"

namespace {

constexpr unsigned char kFirstLetter = 0xC0;  // А in Windows-1251

// А Б В Г Д Е Ж З И Й К Л М Н О П Р С Т У Ф Х Ц Ч Ш Щ Ъ Ы Ь Э Ю Я
// а б в г д е ж з и й к л м н о п р с т у ф х ц ч ш щ ъ ы ь э ю я
constexpr char kLatin[65] =
    "ABVGDEJZIIKLMNOPRSTUFHC4SSAAAAUA"
    "abvgdevziiklmnoprstufhc4ssyaaaua";
static_assert(sizeof(kLatin) == 64 + 1);

}  // namespace

std::string TransliterateCyrillic(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstLetter) c = kLatin[byte - kFirstLetter];
  }
  return result;
}
