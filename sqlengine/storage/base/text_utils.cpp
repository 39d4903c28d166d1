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

// Matches by the rule of the header: at a "%" every later text position is
// tried against the rest of the pattern. Each such attempt is a state (text
// position, pattern position after a "%"); a state that failed once fails
// again, so with more than one "%" failed states are remembered, which keeps
// a pattern like "%a%a%a%b" polynomial instead of exponential.
template <typename TChar>
class TLikeMatcher {
 public:
  TLikeMatcher(std::basic_string_view<TChar> text, std::basic_string_view<TChar> pattern,
               bool ignore_case)
      : text_(text), pattern_(pattern), ignore_case_(ignore_case) {
    std::size_t percent_count = 0;
    for (TChar ch : pattern_) percent_count += ch == TChar('%') ? 1 : 0;
    // One "%" never meets a state twice: nothing to remember, nothing to
    // allocate on the common path.
    if (percent_count < 2) return;
    slots_.assign(pattern_.size() + 1, kNoSlot);
    for (std::size_t p = 0; p < pattern_.size(); ++p) {
      if (pattern_[p] == TChar('%')) slots_[p + 1] = slot_count_++;
    }
    failed_.assign((text_.size() + 1) * slot_count_, false);
  }

  bool Match(std::size_t t, std::size_t p) {
    for (;;) {
      if (pattern_.size() - p == 1 && pattern_[p] == TChar('%')) return true;
      if (t == text_.size()) return p == pattern_.size();
      if (p == pattern_.size()) return false;
      if (pattern_[p] == TChar('%')) return MatchAfterPercent(t, p + 1);
      if (pattern_[p] != TChar('_') && !SameChar(text_[t], pattern_[p], ignore_case_)) return false;
      ++t;
      ++p;
    }
  }

 private:
  bool MatchAfterPercent(std::size_t t, std::size_t p) {
    for (std::size_t i = t; i < text_.size(); ++i) {
      if (HasFailed(i, p)) continue;
      if (Match(i, p)) return true;
      MarkFailed(i, p);
    }
    return false;
  }

  // REQUIRES: p follows a "%".
  bool HasFailed(std::size_t t, std::size_t p) const {
    return !failed_.empty() && failed_[t * slot_count_ + slots_[p]];
  }
  void MarkFailed(std::size_t t, std::size_t p) {
    if (!failed_.empty()) failed_[t * slot_count_ + slots_[p]] = true;
  }

  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

  std::basic_string_view<TChar> text_;
  std::basic_string_view<TChar> pattern_;
  bool ignore_case_;
  std::vector<std::size_t> slots_;  // pattern position after a "%" -> its number
  std::size_t slot_count_ = 0;      // number of "%" in the pattern
  std::vector<bool> failed_;        // (text position, "%" number) known to fail
};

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
  return TLikeMatcher<char>(text, pattern, ignore_case).Match(0, 0);
}

bool MatchLikePatternWide(std::u16string_view text, std::u16string_view pattern,
                          bool ignore_case) {
  return TLikeMatcher<char16_t>(text, pattern, ignore_case).Match(0, 0);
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
