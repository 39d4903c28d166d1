// Wide case conversion, one character at a time (see the header).
#include "sqlengine/storage/tessel_str_utils.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace {

using TCaseMap = UChar32 (*)(UChar32);

std::u16string MapCase(std::u16string_view text, TCaseMap map) {
  std::u16string result(text);
  const auto length = static_cast<int32_t>(result.size());
  int32_t index = 0;
  while (index < length) {
    const int32_t start = index;
    UChar32 code_point;
    U16_NEXT(result.data(), index, length, code_point);
    const UChar32 mapped = map(code_point);
    // Only a mapping that takes as many units as the original is applied,
    // so the text keeps its length and the positions of later characters.
    if (mapped != code_point && U16_LENGTH(mapped) == index - start) {
      int32_t write_at = start;
      [[maybe_unused]] UBool unused_error = false;
      U16_APPEND(result.data(), write_at, length, mapped, unused_error);
    }
  }
  return result;
}

}  // namespace

std::u16string UpperCaseWide(std::u16string_view text) { return MapCase(text, u_toupper); }

std::u16string LowerCaseWide(std::u16string_view text) { return MapCase(text, u_tolower); }
