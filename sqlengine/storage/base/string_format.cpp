// The text encodings of binary values; formats are described in the header.
#include "sqlengine/storage/base/string_format.h"

#include <zlib.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Turns bytes into text and back through a shared registry of encoding objects keyed by number.
// FormatEncode and FormatDecode resolve the input, look the object up, ask its IsValid and only
// then convert; the decoders themselves pass over many characters they do not know, so that check
// is what rejects foreign text. Lower-case hexadecimal and XX run their parent's loops and differ
// through the virtual CharacterTable. The registry is built on first use, and its mutex guards the
// list, not the conversions. Crc32 stands apart from all this.
constexpr std::string_view kHexTable =
    "0123456789ABCDEFX$ abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r";
// Holds the letters of both cases, so upper-case digits pass the validity check here too; only the
// first 16 characters are used for output.
constexpr std::string_view kHexLowerTable =
    "0123456789abcdefX$ ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r";
// The order is the encoding: a character's index is its 6-bit value. The "=" at index 64 lies just
// past the alphabet, so a look-up limited to kAlphabetSize does not find it.
constexpr std::string_view kMime64Table =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= $()[]{},;:-_\\*\"'\t\n\r";
// Zero is written as the backquote at index 0. The blank stands after the 64 alphabet characters,
// so it is a separator and not another spelling of zero.
constexpr std::string_view kUuTable =
    "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_ \t\n\r";
constexpr std::string_view kXxTable =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz \"()[]'\t\n\r";

constexpr int kHexDigits = 16;
constexpr int kHexRestartCharacters = 18;  // the digits, then X and $
constexpr int kAlphabetSize = 64;
constexpr char kBase64Pad = '=';
constexpr int kMaxLineBytes = 45;

// Position of `c` among the first `count` characters of `table`, or -1.
int IndexIn(std::string_view table, int count, char c) {
  // Cutting the table to the alphabet first makes separators and padding come back as -1, just
  // like characters that are not in the table at all.
  const std::size_t found = table.substr(0, static_cast<std::size_t>(count)).find(c);
  return found == std::string_view::npos ? -1 : static_cast<int>(found);
}

// Searches the whole table, separators included; empty data passes.
bool AllInTable(std::string_view data, std::string_view table) {
  for (char c : data) {
    if (table.find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::uint32_t ByteAt(std::string_view bytes, std::size_t index) {
  // The step through unsigned char stops sign extension where char is signed: byte 0xFF must give
  // 255, not 0xFFFFFFFF, which would flood the neighbouring bytes of a group.
  return static_cast<unsigned char>(bytes[index]);
}

// Changes only a to z and ignores the locale, so digits are read the same way everywhere.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Characters each carry 6 bits; a line of `count` bytes takes this many.
int CharactersForBytes(int count) { return (count * 4 + 2) / 3; }

EStringFormat NotDecodable(const TStringFormat& format) {
  return EStringFormat(TStringFormatErrorKind::kNotDecodable, format.FormatId(), format.Name());
}

std::string StringFormatMessage(TStringFormatErrorKind kind, int format_id, const std::string& format_name) {
  switch (kind) {
    case TStringFormatErrorKind::kUnknownFormat:
      return "String Format \"" + std::to_string(format_id) + "\" not exists.";
    case TStringFormatErrorKind::kNotEncodable:
      return "Input can not be convert to " + format_name + " Format.";
    case TStringFormatErrorKind::kNotDecodable:
      break;
  }
  return "Input is not an valid " + format_name + " Format.";
}

// Holds plain pointers and owns none of the encodings. FormatId of the entries is called while the
// mutex is held, so an implementation must not call back into the registry.
class TRegistry {
 public:
  TRegistry() {
    // Function-local statics give each built-in encoding the process-long life that the stored
    // pointers rely on.
    static const TStringFormat copy;
    static const TStringFormat_HEX hex;
    static const TStringFormat_HEXL hex_lower;
    static const TStringFormat_MIME64 mime64;
    static const TStringFormat_UU uu;
    static const TStringFormat_XX xx;
    const TStringFormat* const formats[] = {&copy, &hex, &hex_lower, &mime64, &uu, &xx};
    for (const TStringFormat* format : formats) Register(*format);
  }

  void Register(const TStringFormat& format) {
    const int id = format.FormatId();
    // FindFormat reads -1 as a request for the default, so an encoding with that id could never be
    // found.
    if (id == -1) return;
    std::lock_guard<std::mutex> guard(mutex_);
    for (const TStringFormat*& entry : formats_) {
      if (entry->FormatId() == id) {
        // Replacing in place keeps one entry per id, so the first match in Find is the only one.
        entry = &format;
        return;
      }
    }
    formats_.push_back(&format);
  }

  const TStringFormat* Find(int id) const {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const TStringFormat* entry : formats_) {
      if (entry->FormatId() == id) return entry;
    }
    return nullptr;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<const TStringFormat*> formats_;  // registration order; entries live forever
};

TRegistry& Registry() {
  // Built on first call, so it is ready even when another file's static initializer registers or
  // looks up an encoding.
  static TRegistry registry;
  return registry;
}

// Resolves the input of FormatEncode / FormatDecode; false for an empty
// result.
bool ResolveInput(const char* data, std::int64_t length, int id, std::string_view& input) {
  // Runs before the id is looked up, so null or empty input gives an empty result even with an
  // unknown id. The resulting view borrows the caller's buffer.
  if (data == nullptr || id == 0) return false;
  if (length < 0) length = static_cast<std::int64_t>(std::strlen(data));
  if (length == 0) return false;
  input = std::string_view(data, static_cast<std::size_t>(length));
  return true;
}

const TStringFormat& RequireFormat(int id) {
  const TStringFormat* format = FindFormat(id);
  if (format == nullptr) {
    throw EStringFormat(TStringFormatErrorKind::kUnknownFormat, id, std::string());
  }
  return *format;
}

}  // namespace

EStringFormat::EStringFormat(TStringFormatErrorKind kind, int format_id, const std::string& format_name)
    : std::runtime_error(StringFormatMessage(kind, format_id, format_name)),
      kind_(kind),
      format_id_(format_id),
      format_name_(format_name) {}

// ---- Plain copy ----------------------------------------------------------

std::string TStringFormat::Decode(std::string_view text) const { return std::string(text); }
std::string TStringFormat::Encode(std::string_view bytes) const { return std::string(bytes); }
std::string TStringFormat::Name() const { return "copy Input to Output"; }
int TStringFormat::FormatId() const { return 1; }
bool TStringFormat::IsValid(std::string_view, bool) const { return true; }

// ---- Hexadecimal ---------------------------------------------------------

std::string TStringFormat_HEX::Encode(std::string_view bytes) const {
  const std::string_view digits = CharacterTable();
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // High half first: byte 0x1F becomes "1F", or "1f" with the lower-case table.
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0F]);
  }
  return text;
}

// Collects digits in pairs and skips other characters. "0x1F" reads 0 as a high half, drops it at
// the x, then pairs 1 and F into 0x1F. A last digit without a partner is dropped, so "123" gives
// the single byte 0x12.
std::string TStringFormat_HEX::Decode(std::string_view text) const {
  std::string bytes;
  bytes.reserve(text.size() / 2);
  bool restarted = false;
  bool have_high = false;
  int high = 0;
  for (char c : text) {
    // Both hexadecimal classes read their digits in either case.
    const int index = IndexIn(kHexTable, kHexRestartCharacters, UpperAscii(c));
    if (index < 0) continue;
    if (index >= kHexDigits) {
      // The first X or $ drops a "0x" or "$" prefix with whatever came before.
      if (!restarted) {
        restarted = true;
        bytes.clear();
        // Without this the 0 of "0x1F" would pair with the 1 and give 0x01.
        have_high = false;
      }
      continue;
    }
    if (!have_high) {
      high = index;
      have_high = true;
    } else {
      bytes.push_back(static_cast<char>((high << 4) | index));
      have_high = false;
    }
  }
  return bytes;
}

std::string TStringFormat_HEX::Name() const { return "Hexadecimal"; }
int TStringFormat_HEX::FormatId() const { return 16; }

bool TStringFormat_HEX::IsValid(std::string_view data, bool decoding) const {
  // Any bytes can be encoded, so only decoding is checked. Base 64 inherits this method and is
  // checked against its own table through the virtual call.
  return !decoding || AllInTable(data, CharacterTable());
}

std::string_view TStringFormat_HEX::CharacterTable() const { return kHexTable; }

std::string TStringFormat_HEXL::Name() const { return "Hexadecimal lowercase"; }
int TStringFormat_HEXL::FormatId() const { return 1016; }
std::string_view TStringFormat_HEXL::CharacterTable() const { return kHexLowerTable; }

// ---- MIME base 64 --------------------------------------------------------

std::string TStringFormat_MIME64::Encode(std::string_view bytes) const {
  const std::string_view alphabet = CharacterTable();
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t pos = 0;
  for (; pos + 3 <= bytes.size(); pos += 3) {
    // Three bytes make 24 bits, cut into four 6-bit indexes from the top: "Man" is 0x4D616E,
    // indexes 19, 22, 5 and 46, giving "TWFu".
    const std::uint32_t group =
        ByteAt(bytes, pos) << 16 | ByteAt(bytes, pos + 1) << 8 | ByteAt(bytes, pos + 2);
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(alphabet[(group >> shift) & 0x3F]);
  }
  const std::size_t rest = bytes.size() - pos;
  // One or two bytes left over still fill four characters, with zero bits and then padding: "M"
  // gives indexes 19 and 16, so "TQ==".
  if (rest > 0) {
    std::uint32_t group = ByteAt(bytes, pos) << 16;
    if (rest == 2) group |= ByteAt(bytes, pos + 1) << 8;
    text.push_back(alphabet[(group >> 18) & 0x3F]);
    text.push_back(alphabet[(group >> 12) & 0x3F]);
    text.push_back(rest == 2 ? alphabet[(group >> 6) & 0x3F] : kBase64Pad);
    text.push_back(kBase64Pad);
  }
  return text;
}

std::string TStringFormat_MIME64::Decode(std::string_view text) const {
  // The output is sized by the alphabet characters actually present, so
  // separators (blanks, line breaks) add nothing; the first "=" ends the data.
  const std::string_view table = CharacterTable();
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (char c : text) {
    if (c == kBase64Pad) break;
    const int index = IndexIn(table, kAlphabetSize, c);
    if (index < 0) continue;
    // At most 6 bits wait from earlier characters, so 12 are in use after this step; the mask only
    // sheds bits already written out.
    bits = (bits << 6 | static_cast<std::uint32_t>(index)) & 0xFFFFFF;
    bit_count += 6;
    // Bits short of a full byte at the end are dropped: "TQ" holds 12 bits, gives the byte 0x4D
    // and leaves 4 zero bits. Missing padding therefore does no harm.
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes.push_back(static_cast<char>((bits >> bit_count) & 0xFF));
    }
  }
  return bytes;
}

std::string TStringFormat_MIME64::Name() const { return "MIME Base 64"; }
int TStringFormat_MIME64::FormatId() const { return 4196; }
std::string_view TStringFormat_MIME64::CharacterTable() const { return kMime64Table; }

// ---- UU and XX coding ----------------------------------------------------

std::string TStringFormat_UU::Encode(std::string_view bytes) const {
  const std::string_view alphabet = CharacterTable();
  std::string text;
  text.reserve(bytes.size() / kMaxLineBytes * 61 + bytes.size() * 4 / 3 + 4);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto count = static_cast<int>(std::min<std::size_t>(kMaxLineBytes, bytes.size() - pos));
    text.push_back(alphabet[static_cast<std::size_t>(count)]);
    std::uint32_t bits = 0;
    int bit_count = 0;
    for (int i = 0; i < count; ++i) {
      // No more than 4 bits wait from the previous byte, so 12 at most are needed and 16 are
      // enough.
      bits = (bits << 8 | ByteAt(bytes, pos + static_cast<std::size_t>(i))) & 0xFFFF;
      bit_count += 8;
      while (bit_count >= 6) {
        bit_count -= 6;
        text.push_back(alphabet[(bits >> bit_count) & 0x3F]);
      }
    }
    // A line whose byte count is not a multiple of 3 ends with 2 or 4 waiting bits, moved up to
    // the top of a last character.
    if (bit_count > 0) text.push_back(alphabet[(bits << (6 - bit_count)) & 0x3F]);
    pos += static_cast<std::size_t>(count);
  }
  return text;
}

// Reads one line per turn of the outer loop. Text that ends inside a line gives the bytes read so
// far; FormatDecode does not get that far, because IsValid refuses such text.
std::string TStringFormat_UU::Decode(std::string_view text) const {
  const std::string_view table = CharacterTable();
  std::string bytes;
  std::size_t pos = 0;
  for (;;) {
    while (pos < text.size() && IndexIn(table, kAlphabetSize, text[pos]) < 0 &&
           table.find(text[pos]) != std::string_view::npos) {
      ++pos;  // separators between lines
    }
    if (pos >= text.size()) break;
    const int count = IndexIn(table, kAlphabetSize, text[pos++]);
    // A character outside the whole table stops the separator loop above and arrives here as -1. A
    // count of 0 is accepted and adds no bytes.
    if (count < 0 || count > kMaxLineBytes) throw NotDecodable(*this);
    int characters_left = CharactersForBytes(count);
    int bytes_left = count;
    std::uint32_t bits = 0;
    int bit_count = 0;
    while (characters_left > 0 && pos < text.size()) {
      const int index = IndexIn(table, kAlphabetSize, text[pos++]);
      // Separators inside a line are skipped without using up its character count.
      if (index < 0) continue;
      --characters_left;
      bits = (bits << 6 | static_cast<std::uint32_t>(index)) & 0xFFFF;
      bit_count += 6;
      if (bit_count >= 8 && bytes_left > 0) {
        bit_count -= 8;
        bytes.push_back(static_cast<char>((bits >> bit_count) & 0xFF));
        --bytes_left;
      }
    }
  }
  return bytes;
}

std::string TStringFormat_UU::Name() const { return "UU Coding"; }
int TStringFormat_UU::FormatId() const { return 21845; }

// Walks the lines as Decode does, but only counts characters.
bool TStringFormat_UU::IsValid(std::string_view data, bool decoding) const {
  if (!decoding) return true;
  const std::string_view table = CharacterTable();
  // Once this has passed, an index of -1 can only mean a separator, so the loop below may skip on
  // that alone.
  if (!AllInTable(data, table)) return false;
  std::size_t pos = 0;
  for (;;) {
    while (pos < data.size() && IndexIn(table, kAlphabetSize, data[pos]) < 0) ++pos;
    if (pos >= data.size()) return true;
    const int count = IndexIn(table, kAlphabetSize, data[pos++]);
    if (count > kMaxLineBytes) return false;
    int characters_left = CharactersForBytes(count);
    while (characters_left > 0 && pos < data.size()) {
      if (IndexIn(table, kAlphabetSize, data[pos++]) >= 0) --characters_left;
    }
    // The text ended inside a line: "#0V%" promises 3 bytes, which take 4 characters, and has only
    // 3.
    if (characters_left > 0) return false;
  }
}

std::string_view TStringFormat_UU::CharacterTable() const { return kUuTable; }

std::string TStringFormat_XX::Name() const { return "XX Coding"; }
int TStringFormat_XX::FormatId() const { return 22616; }
std::string_view TStringFormat_XX::CharacterTable() const { return kXxTable; }

// ---- Registry ------------------------------------------------------------

void RegisterStringFormat(const TStringFormat& format) { Registry().Register(format); }

const TStringFormat* FindFormat(int id) {
  return Registry().Find(id == -1 ? kDefaultStringFormatId : id);
}

std::string FormatEncode(const void* bytes, std::int64_t length, int id) {
  std::string_view input;
  if (!ResolveInput(static_cast<const char*>(bytes), length, id, input)) return std::string();
  const TStringFormat& format = RequireFormat(id);
  // The six built-in encodings accept any bytes here; only another registered encoding can refuse.
  if (!format.IsValid(input, false)) {
    throw EStringFormat(TStringFormatErrorKind::kNotEncodable, format.FormatId(), format.Name());
  }
  return format.Encode(input);
}

std::string FormatDecode(const char* text, std::int64_t length, int id) {
  std::string_view input;
  if (!ResolveInput(text, length, id, input)) return std::string();
  const TStringFormat& format = RequireFormat(id);
  if (!format.IsValid(input, true)) throw NotDecodable(format);
  return format.Decode(input);
}

// The result can be passed as the start value for the next piece, so data hashed in parts gives
// the same value as in one call.
std::uint32_t Crc32(std::uint32_t start, const void* data, std::int64_t length) {
  // zlib returns 0 for a null buffer, which the outer inversion would turn into 0xFFFFFFFF instead
  // of the start value; a negative length would become a huge unsigned one.
  if (data == nullptr || length <= 0) return start;
  // zlib inverts on the way in and out; undo both to get the raw register.
  return ~static_cast<std::uint32_t>(
      crc32_z(~start, static_cast<const Bytef*>(data), static_cast<z_size_t>(length)));
}
