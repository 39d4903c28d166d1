// The report and profile-settings digests; see xml_sign.h.
#include "app/util/xml_sign.h"

#include <openssl/evp.h>

#include <array>
#include <initializer_list>
#include <stdexcept>

#include "app/util/xml_document.h"

namespace {

// Builds the digests of report and profile-settings documents and checks those of reports. The
// walkers append chosen attribute and note values to one string, which Md5Hex turns into
// hexadecimal text; the order of the appends is therefore part of the file format, and reordering
// a name list changes the digest of existing files. CheckReportSign recomputes the report digest
// from the parsed document, while SealReportText and CheckContentSign work on the serialized text
// and must agree on hashing it with the digest's digits set to zero.
void AppendAttributes(const TXmlNode& node, std::initializer_list<std::string_view> names, std::string& out) {
  for (const std::string_view name : names) out += node.Attribute(name);
}

void AppendReportRow(const TXmlNode& row, std::string& out) {
  out += row.Attribute("number");
  // A note element without children adds nothing, and the count check keeps Child(0) from being
  // asked of an empty element.
  if (const TXmlNode* note = row.FindElement("osn_razlika"); note && note->ChildCount() != 0) {
    out += note->Child(0).Text();
  }
  for (std::size_t i = 0; i < row.ChildCount(); ++i) {
    const TXmlNode& item = row.Child(i);
    // Text between the elements is skipped, so indentation does not affect the digest.
    if (!item.IsElement()) continue;
    if (item.Name() == "smetka") {
      AppendAttributes(item, {"val_col", "shif", "value", "sign", "tip"}, out);
    } else if (item.Name() == "paragraf") {
      AppendAttributes(item, {"shif", "value", "sign", "address"}, out);
    } else if (item.Name() == "razlika") {
      AppendAttributes(item, {"smetka", "val_col", "value", "tip"}, out);
    }
  }
}

void AppendProfileRow(const TXmlNode& row, std::string& out) {
  for (std::size_t i = 0; i < row.ChildCount(); ++i) {
    const TXmlNode& item = row.Child(i);
    if (!item.IsElement()) continue;
    if (item.Name() == "paragraf") {
      AppendAttributes(item, {"shif", "name", "address", "sign"}, out);
    } else if (item.Name() == "smetka") {
      // The order differs from the report's smetka list, so the two walkers cannot share one.
      AppendAttributes(item, {"shif", "name", "address", "value_col", "sign", "smetki_id"}, out);
    }
  }
}

// Calls `row` for every child of every root child named exactly "rows".
template <typename TRowFunction>
void ForEachRow(const TXmlNode& root, TRowFunction row) {
  for (std::size_t i = 0; i < root.ChildCount(); ++i) {
    const TXmlNode& rows = root.Child(i);
    if (!rows.IsElement() || rows.Name() != "rows") continue;
    for (std::size_t j = 0; j < rows.ChildCount(); ++j) row(rows.Child(j));
  }
}

}  // namespace

std::string Md5Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  // EVP_Digest returns 1 on success and sets `length`, 16 bytes for MD5, which gives the 32 digits
  // that kDigestDigits counts on.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 is not available");
  }
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xD4 gives kHex[13] and kHex[4], "D4".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

std::string CalcReportSign(const TXmlDocument& document) {
  std::string values;
  if (document.HasRoot()) {
    const TXmlNode& root = document.Root();
    AppendAttributes(root, {"division_shif", "division_name"}, values);
    ForEachRow(root, [&values](const TXmlNode& row) { AppendReportRow(row, values); });
  }
  return Md5Hex(values);
}

bool CheckReportSign(const TXmlDocument& document) {
  // Without a root there is no sign to compare, so the check fails even though CalcReportSign
  // would still return a digest.
  if (!document.HasRoot()) return false;
  const TXmlNode* sign = document.Root().FindElement("sign");
  return sign && sign->Text() == CalcReportSign(document);
}

std::string CalcProfileSign(const TXmlDocument& document) {
  std::string values;
  if (document.HasRoot()) {
    const TXmlNode& root = document.Root();
    // Unlike the report, every root attribute counts here, so adding one to the root changes the
    // digest.
    for (const TXmlAttribute& attribute : root.Attributes()) values += attribute.value;
    ForEachRow(root, [&values](const TXmlNode& row) { AppendProfileRow(row, values); });
  }
  return Md5Hex(values);
}

namespace {

constexpr std::string_view kContentSignOpen = "<content_sign>";
constexpr std::string_view kContentSignClose = "</content_sign>";
constexpr std::size_t kDigestDigits = 32;

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string SealReportText(const TXmlDocument& document) {
  std::string text = document.SaveToString();
  // The root's closing tag is the last one: the element goes on its own line
  // before it, indented one level, as SaveToString writes a child.
  const std::size_t root_close = text.rfind("</");
  if (root_close == std::string::npos) throw std::logic_error("a report document has no closing root tag");
  // The zeros hold the digest's place: they are hashed with the rest, then overwritten by the same
  // number of digits, so nothing after them moves.
  const std::string element =
      "  " + std::string(kContentSignOpen) + std::string(kDigestDigits, '0') + std::string(kContentSignClose) + "\r\n";
  text.insert(root_close, element);
  const std::string digest = Md5Hex(text);
  // The 2 skips the element's indentation; with the 14 characters of the opening tag the digits
  // start at root_close + 16.
  text.replace(root_close + 2 + kContentSignOpen.size(), kDigestDigits, digest);
  return text;
}

TContentSign CheckContentSign(std::string_view text) {
  // The last one: a note's text before it may hold anything.
  const std::size_t open = text.rfind(kContentSignOpen);
  if (open == std::string_view::npos) return TContentSign::kAbsent;
  const std::size_t digits = open + kContentSignOpen.size();
  // The length is tested first, so the substr calls below stay within the text when it is cut off
  // inside the element.
  if (text.size() < digits + kDigestDigits + kContentSignClose.size() ||
      text.substr(digits + kDigestDigits, kContentSignClose.size()) != kContentSignClose) {
    return TContentSign::kDiffers;
  }
  const std::string_view stored = text.substr(digits, kDigestDigits);
  for (const char c : stored) {
    // Md5Hex writes upper case only, so a lower-case digit already means a difference and the text
    // need not be hashed.
    if (!IsUpperHex(c)) return TContentSign::kDiffers;
  }
  // `text` is only a view, so the digits are zeroed in a copy; this restores the form that
  // SealReportText hashed.
  std::string zeroed(text);
  zeroed.replace(digits, kDigestDigits, kDigestDigits, '0');
  return Md5Hex(zeroed) == stored ? TContentSign::kMatches : TContentSign::kDiffers;
}
