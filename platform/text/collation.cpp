// Comparison in one pass: the first primary difference decides at once;
// otherwise the first accent difference, then the first case difference,
// then the first byte (or folded byte) difference, each remembered on the
// way. Since every character has exactly one non-zero primary weight, this
// equals comparing the whole primary sequences first, then the accent
// sequences and so on.
//
// Weights come from the generated tables (codepage_tables.h). Before use,
// every unit takes the primary and accent weights of its upper case, so
// texts that are equal ignoring case always weigh the same.
#include "platform/text/collation.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "platform/text/codepage.h"
#include "platform/text/codepage_tables.h"
#include "platform/text/format_settings.h"
#include "platform/text/text_case.h"

namespace {

constexpr int kUnicodeUnits = 0x10000;
constexpr std::uint32_t kCaseMask = 0x000000FF;
constexpr std::uint32_t kAccentMask = 0x0000FF00;
constexpr int kPrimaryShift = 16;

// Weights of all UTF-16 units, case folded as described above.
std::unique_ptr<std::uint32_t[]> BuildWideWeights() {
  auto raw = std::make_unique<std::uint32_t[]>(kUnicodeUnits);
  std::fill_n(raw.get(), kUnicodeUnits, 0u);
  for (std::size_t i = 0; i < kWeightRangeCount; ++i) {
    const TWeightRange& range = kWeightRanges[i];
    std::copy_n(range.weights, range.last - range.first, raw.get() + range.first);
  }
  std::uint32_t next_primary = kFirstUnlistedPrimary;
  for (int unit = 0; unit < kUnicodeUnits; ++unit) {
    if (raw[unit] == 0) raw[unit] = next_primary++ << kPrimaryShift;
  }
  auto weights = std::make_unique<std::uint32_t[]>(kUnicodeUnits);
  for (int unit = 0; unit < kUnicodeUnits; ++unit) {
    const char16_t folded = WideUpperChar(static_cast<char16_t>(unit));
    weights[unit] = (raw[folded] & ~kCaseMask) | (raw[unit] & kCaseMask);
  }
  return weights;
}

const std::uint32_t* WideWeights() {
  static const std::unique_ptr<std::uint32_t[]> weights = BuildWideWeights();
  return weights.get();
}

int Sign(bool less) { return less ? -1 : 1; }

// The comparison loop shared by bytes and UTF-16 units. Weigh(unit) gives the
// weight, Fold(unit) the unit compared when case is ignored.
template <typename TChar, typename TWeigh, typename TFold>
int CompareUnits(std::basic_string_view<TChar> a, std::basic_string_view<TChar> b, bool ignore_case,
                 TWeigh weigh, TFold fold) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t pos = 0;
  while (pos < common && a[pos] == b[pos]) ++pos;
  using TUnit = std::make_unsigned_t<TChar>;
  int accent_order = 0;  // the first difference of accents
  int case_order = 0;    // the first difference of case (only when case counts)
  int unit_order = 0;    // the first different unit (folded when case is ignored)
  for (; pos < common; ++pos) {
    const TUnit ca = static_cast<TUnit>(a[pos]);
    const TUnit cb = static_cast<TUnit>(b[pos]);
    if (ca == cb) continue;
    const std::uint32_t wa = weigh(ca);
    const std::uint32_t wb = weigh(cb);
    if ((wa >> kPrimaryShift) != (wb >> kPrimaryShift)) return Sign(wa < wb);
    if (accent_order == 0 && (wa & kAccentMask) != (wb & kAccentMask)) accent_order = Sign(wa < wb);
    if (ignore_case) {
      const auto fa = fold(ca);
      const auto fb = fold(cb);
      if (unit_order == 0 && fa != fb) unit_order = Sign(fa < fb);
      continue;
    }
    if (case_order == 0 && (wa & kCaseMask) != (wb & kCaseMask)) {
      case_order = Sign((wa & kCaseMask) < (wb & kCaseMask));
    }
    if (unit_order == 0) unit_order = Sign(ca < cb);
  }
  if (a.size() != b.size()) return Sign(a.size() < b.size());
  if (accent_order != 0) return accent_order;
  if (case_order != 0) return case_order;
  return unit_order;
}

struct TPageCollation {
  std::once_flag once;
  std::unique_ptr<TByteCollation> collation;
};

const TByteCollation* AnsiCollation() {
  // Most calls come with the same page: remember the last answer per thread.
  thread_local int cached_page = 0;
  thread_local const TByteCollation* cached = nullptr;
  const int page = FormatSettings().ansi_code_page;
  if (page != cached_page || cached == nullptr) {
    cached = TByteCollation::ForCodePage(page);
    cached_page = page;
  }
  return cached;
}

int CompareBytes(std::string_view a, std::string_view b) {
  const int result = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (result != 0) return Sign(result < 0);
  if (a.size() == b.size()) return 0;
  return Sign(a.size() < b.size());
}

// Multi-byte pages: through UTF-16; when that finds no difference (bytes
// that do not decode may read alike), the bytes decide.
int CompareMultiByteText(int code_page, std::string_view a, std::string_view b, bool ignore_case) {
  const int result = CompareWideText(CodePageToUtf16(code_page, a), CodePageToUtf16(code_page, b), ignore_case);
  if (result != 0) return result;
  if (!ignore_case) return CompareBytes(a, b);
  return CompareBytes(CodePageUpperCase(code_page, a), CodePageUpperCase(code_page, b));
}

}  // namespace

TByteCollation::TByteCollation(const char16_t* to_unicode, const std::uint8_t* upper) {
  const std::uint32_t* wide = WideWeights();
  for (int byte = 0; byte < 256; ++byte) {
    weights_[byte] = wide[to_unicode[byte]];
    fold_[byte] = upper[byte];
  }
}

const TByteCollation* TByteCollation::ForCodePage(int code_page) {
  const int index = SingleBytePageIndex(code_page);
  if (index < 0) return nullptr;
  static const std::unique_ptr<TPageCollation[]> pages = std::make_unique<TPageCollation[]>(kSingleByteCodePageCount);
  TPageCollation& page = pages[index];
  std::call_once(page.once, [&] {
    page.collation = std::make_unique<TByteCollation>(kSingleByteCodePages[index].to_unicode,
                                                      CodePageUpperTable(code_page));
  });
  return page.collation.get();
}

int TByteCollation::Compare(std::string_view a, std::string_view b, bool ignore_case) const {
  return CompareUnits(
      a, b, ignore_case, [this](std::uint8_t byte) { return weights_[byte]; },
      [this](std::uint8_t byte) { return fold_[byte]; });
}

int CompareAnsiText(std::string_view a, std::string_view b, bool ignore_case) {
  if (const TByteCollation* collation = AnsiCollation()) return collation->Compare(a, b, ignore_case);
  return CompareMultiByteText(FormatSettings().ansi_code_page, a, b, ignore_case);
}

int CompareCodePageText(int code_page, std::string_view a, std::string_view b, bool ignore_case) {
  if (const TByteCollation* collation = TByteCollation::ForCodePage(code_page)) {
    return collation->Compare(a, b, ignore_case);
  }
  return CompareMultiByteText(code_page, a, b, ignore_case);
}

int CompareWideText(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  const std::uint32_t* weights = WideWeights();
  return CompareUnits(
      a, b, ignore_case, [weights](char16_t ch) { return weights[ch]; },
      [](char16_t ch) { return WideUpperChar(ch); });
}

const std::vector<int>& SupportedLocaleIds() {
  // The locales of the DBF language drivers, and Bulgarian, Ukrainian,
  // Belarusian, modern Spanish and European Portuguese.
  static const std::vector<int> kLocales = [] {
    std::vector<int> locales = {0x0402, 0x0404, 0x0405, 0x0406, 0x0407, 0x0408, 0x0409, 0x040A, 0x040B,
                                0x040C, 0x040D, 0x040E, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415,
                                0x0416, 0x0419, 0x041B, 0x041D, 0x041E, 0x041F, 0x0422, 0x0423, 0x0804,
                                0x0809, 0x0816, 0x0C0A, 0x0C0C};
    std::sort(locales.begin(), locales.end());
    return locales;
  }();
  return kLocales;
}

bool IsLocaleSupported(int locale_id) {
  const std::vector<int>& locales = SupportedLocaleIds();
  return std::binary_search(locales.begin(), locales.end(), locale_id);
}
