// The folds of case_fold.h.
#include "platform/text/case_fold.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

std::u32string FoldedCodePoints(std::string_view utf8) {
  std::u32string folded;
  // A code point takes at least one byte, so this capacity is enough.
  folded.reserve(utf8.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(utf8.size(), INT32_MAX));
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 code_point;
    U8_NEXT(bytes, offset, length, code_point);
    if (code_point < 0) {
      // Only the first byte is taken: the next may start a valid sequence.
      offset = start + 1;
      // The offset keeps the byte's value, which lets FoldCaseUtf8 restore it. For FF 41, FF is
      // stored this way and decoding resumes at 41, which folds to 'a'.
      folded.push_back(kInvalidUtf8ByteBase + bytes[start]);
    } else {
      // Simple folding maps one code point to one, so "ß" stays as it is and does not become "ss".
      folded.push_back(static_cast<char32_t>(u_foldCase(code_point, U_FOLD_CASE_DEFAULT)));
    }
  }
  return folded;
}

std::string FoldCaseUtf8(std::string_view utf8) {
  std::string folded;
  folded.reserve(utf8.size());
  for (const char32_t code_point : FoldedCodePoints(utf8)) {
    if (code_point >= kInvalidUtf8ByteBase) {
      folded.push_back(static_cast<char>(code_point - kInvalidUtf8ByteBase));
      continue;
    }
    std::uint8_t encoded[U8_MAX_LENGTH];
    std::int32_t encoded_length = 0;
    // This macro checks no bounds; U8_MAX_LENGTH bytes hold any code point.
    U8_APPEND_UNSAFE(encoded, encoded_length, static_cast<UChar32>(code_point));
    folded.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(encoded_length));
  }
  return folded;
}

// Works in place on ASCII and two-byte Cyrillic letters; the length in bytes never changes, and
// other characters pass through.
std::string UpperCaseBasicCyrillicUtf8(std::string_view utf8) {
  std::string folded(utf8);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    auto& c = reinterpret_cast<unsigned char&>(folded[i]);
    if (c >= 'a' && c <= 'z') {
      c = static_cast<unsigned char>(c - 'a' + 'A');
      continue;
    }
    // A last byte has no partner to examine.
    if (i + 1 >= folded.size()) continue;
    auto& next = reinterpret_cast<unsigned char&>(folded[i + 1]);
    if (c == 0xD0 && next >= 0xB0 && next <= 0xBF) {  // а..п
      next = static_cast<unsigned char>(next - 0x20);
    } else if (c == 0xD1 && next >= 0x80 && next <= 0x8F) {  // р..я
      // The capitals of this range sit under the other lead byte, so both bytes change: D1 80 (р)
      // becomes D0 A0 (Р).
      c = 0xD0;
      next = static_cast<unsigned char>(next + 0x20);
    } else if (c == 0xD1 && next >= 0x90 && next <= 0x9F) {  // ѐ..џ
      // Here D1 91 (ё) becomes D0 81 (Ё).
      c = 0xD0;
      next = static_cast<unsigned char>(next - 0x10);
    }
    // In longer sequences the remaining continuation bytes match no case above and stay unchanged.
    if (c >= 0xC0) ++i;  // the continuation byte is done
  }
  return folded;
}
