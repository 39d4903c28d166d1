// Locale-aware text comparison: the stand-in for the system's string sort
// (CompareString with SORT_STRINGSORT, with NORM_IGNORECASE when case is
// ignored) under the user's locale.
//
// The order, the same on every machine (fixed generated weights):
//   control characters < blanks < punctuation and symbols (the apostrophe
//   and the hyphen first) < digits < Latin letters < Greek < Cyrillic <
//   everything else in code order.
// Letters compare alphabetically first, whatever their case and accents;
// then accents decide, then case (lower before upper), then, as the last
// resort, the bytes or UTF-16 units themselves. Two texts are therefore
// equal (0) exactly when their bytes are equal, or, ignoring case, when
// their upper-cased bytes (AnsiUpperCase, WideUpperCase) are equal; so
// equality, hashing and memcmp agree with the order. A text that begins
// another sorts first, and trailing blanks count ("ab" < "ab ").
//
// Thread safety: every function may be called from any thread; tables are
// built on first use, once. No comparison allocates, except between texts
// of a multi-byte page, which go through UTF-16.
#ifndef MIROL_PLATFORM_COLLATION_H
#define MIROL_PLATFORM_COLLATION_H

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// Text in the ANSI code page of the format settings. <0, 0 or >0.
int CompareAnsiText(std::string_view a, std::string_view b, bool ignore_case);
// Text of any supported code page; an unsupported page raises ECodePageError
// (platform/text/codepage.h).
int CompareCodePageText(int code_page, std::string_view a, std::string_view b, bool ignore_case);
int CompareWideText(std::u16string_view a, std::u16string_view b, bool ignore_case);

// The weights of one single-byte page, for callers that compare many keys
// of the same page (index keys, sorting) and want to look the page up once.
class TByteCollation {
 public:
  // The page's collation, valid for the life of the process; nullptr for a
  // page that is not single-byte.
  static const TByteCollation* ForCodePage(int code_page);

  int Compare(std::string_view a, std::string_view b, bool ignore_case) const;
  // Primary weight in bits 16-31 (never 0), accents in bits 8-15, case in
  // bits 0-7. Ignoring case, a byte weighs what its upper case weighs,
  // apart from the case bits.
  std::uint32_t Weight(std::uint8_t byte) const { return weights_[byte]; }
  // The byte that stands for this one when case is ignored.
  std::uint8_t Fold(std::uint8_t byte) const { return fold_[byte]; }

  TByteCollation(const char16_t* to_unicode, const std::uint8_t* upper);  // use ForCodePage

 private:
  std::array<std::uint32_t, 256> weights_;
  std::array<std::uint8_t, 256> fold_;
};

// Windows locale identifiers this layer accepts for locale-aware keys (the
// order above serves them all), ascending.
const std::vector<int>& SupportedLocaleIds();
bool IsLocaleSupported(int locale_id);

#endif  // MIROL_PLATFORM_COLLATION_H
