// LIKE matching, the table-name hash and the byte encodings of text_utils.h.
#include "sqlengine/storage/base/text_utils.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/text/format_settings.h"
#include "platform/text/text_case.h"
#include "sqlengine/storage/base/string_format.h"

namespace {

constexpr int kHexFormat = 16;
constexpr int kMime64Format = 4196;

bool SameChar(char a, char b, bool ignore_case) {
  return a == b || (ignore_case && AnsiUpperChar(a) == AnsiUpperChar(b));
}

bool SameChar(char16_t a, char16_t b, bool ignore_case) {
  return a == b || (ignore_case && WideUpperChar(a) == WideUpperChar(b));
}

// Matches by the rule of the header, in time linear in the text for a
// pattern of a given length and in no memory beyond the call: a run of "%"
// is one "%", and at a mismatch only the last "%" seen takes one more text
// character (the classic greedy matcher). Going back to an earlier "%"
// cannot help: whatever it would let the later pattern match, the last one
// lets it match too.
//
// The header's rule for the end of the text reads: a pattern ending in a
// run of two or more "%" needs at least one text character for the run,
// where a lone "%" needs none. So the run at the end is taken off the
// pattern, and the rest must match a prefix of the text that leaves as many
// characters as the run needs (none without a run: the whole text).
template <typename TChar>
bool MatchLike(std::basic_string_view<TChar> text, std::basic_string_view<TChar> pattern, bool ignore_case) {
  constexpr TChar kAny = TChar('%');
  constexpr TChar kOne = TChar('_');
  std::size_t pattern_end = pattern.size();
  while (pattern_end > 0 && pattern[pattern_end - 1] == kAny) --pattern_end;
  const std::size_t final_run = pattern.size() - pattern_end;
  const bool prefix_only = final_run > 0;
  const std::size_t reserved = final_run > 1 ? 1 : 0;
  if (text.size() < reserved) return false;
  const std::size_t text_end = text.size() - reserved;
  // Without a run at the end, what follows the last "%" is matched only
  // against the last characters of the text, step by step: tried there
  // first, a text whose end does not fit fails at once instead of after a
  // walk over the whole text.
  if (!prefix_only) {
    const std::size_t last_any = pattern.substr(0, pattern_end).rfind(kAny);
    const std::size_t tail = last_any == std::basic_string_view<TChar>::npos ? pattern_end : pattern_end - last_any - 1;
    if (tail > text_end) return false;
    for (std::size_t k = 1; k <= tail; ++k) {
      const TChar wanted = pattern[pattern_end - k];
      if (wanted != kOne && !SameChar(text[text_end - k], wanted, ignore_case)) return false;
    }
  }
  std::size_t t = 0;
  std::size_t p = 0;
  bool starred = false;
  std::size_t star_p = 0;  // pattern position after the last run of "%"
  std::size_t star_t = 0;  // text position that run was last tried to end at
  for (;;) {
    if (p == pattern_end && (prefix_only || t == text_end)) return true;
    if (p < pattern_end && pattern[p] == kAny) {
      while (p < pattern_end && pattern[p] == kAny) ++p;
      starred = true;
      star_p = p;
      star_t = t;
      continue;
    }
    if (t < text_end && p < pattern_end && (pattern[p] == kOne || SameChar(text[t], pattern[p], ignore_case))) {
      ++t;
      ++p;
      continue;
    }
    if (!starred || star_t >= text_end) return false;
    p = star_p;
    t = ++star_t;
  }
}

TTesselMemoryPtr BytesToBlock(const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  TTesselMemoryPtr block = TesselGetMem(static_cast<std::int64_t>(bytes.size()));
  std::memcpy(block.get(), bytes.data(), bytes.size());
  return block;
}

TTesselMemoryPtr DecodeToBlock(std::string_view text, int format_id) {
  if (text.empty()) {
    const TStringFormat* format = FindFormat(format_id);
    throw EStringFormat(TStringFormatErrorKind::kNotDecodable, format_id,
                        format != nullptr ? format->Name() : std::string());
  }
  return BytesToBlock(FormatDecode(text, format_id));
}

}  // namespace

bool MatchLikePattern(std::string_view text, std::string_view pattern, bool ignore_case) {
  return MatchLike<char>(text, pattern, ignore_case);
}

bool MatchLikePatternWide(std::u16string_view text, std::u16string_view pattern,
                          bool ignore_case) {
  return MatchLike<char16_t>(text, pattern, ignore_case);
}

std::uint32_t TableNameHash(std::string_view name) {
  if (name.empty()) return 0;
  const std::uint8_t* upper_table = CodePageUpperTable(FormatSettings().ansi_code_page);
  if (upper_table == nullptr) {
    const std::string upper = AnsiUpperCase(name);
    return Crc32(0, upper.data(), static_cast<std::int64_t>(upper.size()));
  }
  // Every table open and every temporary result hashes a name: a code page
  // of one byte a character is folded piece by piece on the stack, the CRC
  // of the pieces being the CRC of the whole.
  constexpr std::size_t kPiece = 64;
  std::uint8_t piece[kPiece];
  std::uint32_t crc = 0;
  for (std::size_t start = 0; start < name.size(); start += kPiece) {
    const std::size_t length = std::min(kPiece, name.size() - start);
    for (std::size_t i = 0; i < length; ++i) piece[i] = upper_table[static_cast<std::uint8_t>(name[start + i])];
    crc = Crc32(crc, piece, static_cast<std::int64_t>(length));
  }
  return crc;
}

TTesselMemoryPtr HexToBinary(std::string_view text) { return DecodeToBlock(text, kHexFormat); }

TTesselMemoryPtr Mime64ToBinary(std::string_view text) {
  return DecodeToBlock(text, kMime64Format);
}

std::string JoinFieldNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ';';
    joined += name;
  }
  return joined;
}

std::string BinaryToMime64(const void* buffer, std::int64_t length) {
  if (buffer == nullptr || length == 0) return std::string();
  return FormatEncode(buffer, length, kMime64Format);
}
