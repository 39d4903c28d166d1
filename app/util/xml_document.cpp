// The XML document model, its writer and its forgiving reader; see
// xml_document.h for the text form.
#include "app/util/xml_document.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "app/util/util_error.h"
#include "platform/text/text_case.h"
#include "platform/text/trim.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr int kIndentPerLevel = 2;
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";
// How far after '&' a reference's ';' may lie ("&#x000000FF;" is the
// longest we take).
constexpr std::size_t kMaxReferenceLength = 12;

// AppendAttributes writes this vector in its own order, so the order here is the order in the
// file. LoadFromString also falls back on it.
std::vector<TXmlAttribute> FreshDeclaration() {
  return {{"encoding", "Windows-1251"}, {"version", "1.0"}, {"standalone", "no"}};
}

// ASCII letters only, as the files' names are ASCII.
bool SameName(std::string_view a, std::string_view b) { return SameText(a, b); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ---- Writing ---------------------------------------------------------------

void AppendEscaped(std::string_view text, TXmlEscaping escaping, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    if (AppendXmlEntity(c, out)) continue;
    if (c == '\'') {
      out += "&apos;";
      continue;
    }
    // Plain char may be signed: byte E0 would then be negative, fail the 0x80 test and give a
    // negative index into kHex. As unsigned it splits into E (14) and 0, giving "&#xE0;".
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && escaping == TXmlEscaping::kCharacterReferences) {
      out += "&#x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
      out += ';';
    } else {
      out += c;
    }
  }
}

void AppendAttributes(const std::vector<TXmlAttribute>& attributes, TXmlEscaping escaping, std::string& out) {
  for (const TXmlAttribute& attribute : attributes) {
    out += ' ';
    out += attribute.name;
    out += "=\"";
    AppendEscaped(attribute.value, escaping, out);
    out += '"';
  }
}

// "]]>" cannot stand inside one section: the section ends after "]]" and the
// next one starts with ">".
void AppendCData(std::string_view text, std::string& out) {
  out += kCDataOpen;
  // The text "a]]>b" is found at 1, so "a]]" is written, the section is closed and reopened, and
  // ">b" remains: "<![CDATA[a]]]]><![CDATA[>b]]>". The remainder starts past the "]]", so the same
  // place cannot match again and the loop ends.
  for (std::size_t split = text.find(kCDataClose); split != std::string_view::npos; split = text.find(kCDataClose)) {
    out += text.substr(0, split + 2);
    out += kCDataClose;
    out += kCDataOpen;
    text.remove_prefix(split + 2);
  }
  out += text;
  out += kCDataClose;
}

// Recurses once per level of nesting, so stack use follows the depth of the tree. Each call writes
// whole lines, ending in CRLF, which lets a parent put its children between its own tags without
// knowing their kind.
void AppendNode(const TXmlNode& node, int depth, TXmlEscaping escaping, std::string& out) {
  out.append(static_cast<std::size_t>(depth * kIndentPerLevel), ' ');
  if (!node.IsElement()) {
    AppendCData(node.Text(), out);
    out += kLineEnd;
    return;
  }
  out += '<';
  out += node.Name();
  AppendAttributes(node.Attributes(), escaping, out);
  // A CDATA child counts even when its text is empty, so such an element keeps its start and end
  // tags.
  if (node.ChildCount() == 0 && node.Text().empty()) {
    out += "/>";
    out += kLineEnd;
    return;
  }
  out += '>';
  // Without children the end tag follows the text at once. A line end or indent added here would
  // be read back as part of the text, since ReadEndTag keeps the exact text of a childless
  // element.
  AppendEscaped(node.Text(), escaping, out);
  if (node.ChildCount() != 0) {
    out += kLineEnd;
    for (std::size_t i = 0; i < node.ChildCount(); ++i) {
      AppendNode(node.Child(i), depth + 1, escaping, out);
    }
    out.append(static_cast<std::size_t>(depth * kIndentPerLevel), ' ');
  }
  out += "</";
  out += node.Name();
  out += '>';
  out += kLineEnd;
}

// ---- Reading ---------------------------------------------------------------

// Reverses the escaping: the five entities and numeric references up to 255
// become their byte; any other '&' stays as written.
bool DecodeReference(std::string_view reference, char& byte) {
  if (reference == "lt")
    byte = '<';
  else if (reference == "gt")
    byte = '>';
  else if (reference == "quot")
    byte = '"';
  else if (reference == "amp")
    byte = '&';
  else if (reference == "apos")
    byte = '\'';
  else if (reference.size() >= 2 && reference[0] == '#') {
    std::string_view digits = reference.substr(1);
    int base = 10;
    if (digits[0] == 'x' || digits[0] == 'X') {
      base = 16;
      digits.remove_prefix(1);
    }
    // "&#x;" has nothing left after the prefix; without this test it would decode to a zero byte.
    if (digits.empty()) return false;
    unsigned value = 0;
    for (const char c : digits) {
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return false;
      value = value * base + digit;
      // Tested after each digit, so value stays small and cannot overflow however long the number
      // is. "256" goes 2, 25, 256 and is refused at the last digit; leading zeros do no harm.
      if (value > 0xFF) return false;
    }
    byte = static_cast<char>(value);
  } else {
    return false;
  }
  return true;
}

// Works in one pass and does not look again at what it decoded, so "&amp;lt;" gives the text
// "&lt;" and not "<". This is what makes it the inverse of AppendEscaped.
std::string Unescape(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] == '&') {
      // The position is relative to the '&'. For "&amp;" it is 4, the reference is the 3
      // characters after the '&', and pos moves to the ';', which the loop's own step then passes.
      // The length limit also keeps a text full of bare ampersands from being searched to its end
      // for each one.
      const std::size_t end = text.substr(pos, kMaxReferenceLength).find(';');
      char byte;
      if (end != std::string_view::npos && DecodeReference(text.substr(pos + 1, end - 1), byte)) {
        result += byte;
        pos += end;
        continue;
      }
    }
    result += text[pos];
  }
  return result;
}

// What the reader keeps for an element until its end tag: its character
// data exactly, and with the layout blanks around each run removed (used
// when the element turns out to have children).
struct TOpenElement {
  TXmlNode* node;
  std::string exact_text;
  std::string trimmed_text;
  std::size_t cdata_end = std::string_view::npos;  // where its last CDATA section ended
};

// A single forward pass over the text, with pos_ as the one cursor. The Read and Skip methods
// start at pos_ and leave it after what they took; failures throw through Fail. The views it hands
// out point into the caller's text, which must outlive the reader.
class TXmlReader {
 public:
  explicit TXmlReader(std::string_view text) : text_(text) {}

  // Fills what the text holds; root stays null without a root element.
  void Read(std::vector<TXmlAttribute>& declaration, std::unique_ptr<TXmlNode>& root);

 private:
  [[noreturn]] void Fail(const std::string& what) const;
  // Taking substr first is fine at the very end, where it gives an empty view; pos_ must not go
  // beyond the text's size, or substr throws.
  bool At(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }
  bool AtEnd() const { return pos_ >= text_.size(); }
  void SkipBlanks();
  void SkipPast(std::string_view terminator, const char* what);
  void SkipDoctype();
  void SkipMisc();
  std::string_view ReadName(const char* what);
  std::string ReadQuoted();
  // From '<' to the end of a start tag: the element with its attributes,
  // added to `parent`, or made the root when there is no parent; `empty`
  // for "/>".
  TXmlNode& ReadStartTag(TXmlNode* parent, std::unique_ptr<TXmlNode>& root, bool& empty);
  void ReadAttributes(std::vector<TXmlAttribute>& target, std::string_view end);
  void ReadContent(TXmlNode& root);
  void ReadEndTag(std::vector<TOpenElement>& open);
  void ReadCData(TOpenElement& element);

  const std::string_view text_;
  std::size_t pos_ = 0;
};

void TXmlReader::Fail(const std::string& what) const {
  // The position in the message counts from 1 and is wherever pos_ stands, so a method that wants
  // to point at the start of a faulty construct must not have moved past it, or must set pos_ back
  // first.
  throw EXmlError("Грешка в XML документа на позиция " + std::to_string(pos_ + 1) + ": " + what);
}

void TXmlReader::SkipBlanks() {
  while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
}

void TXmlReader::SkipPast(std::string_view terminator, const char* what) {
  // The cursor moves only on success, so for an unfinished comment the error names the place where
  // it begins.
  const std::size_t end = text_.find(terminator, pos_);
  if (end == std::string_view::npos) Fail(std::string("незавършен ") + what);
  pos_ = end + terminator.size();
}

void TXmlReader::SkipDoctype() {
  int brackets = 0;
  for (; !AtEnd(); ++pos_) {
    const char c = text_[pos_];
    if (c == '[')
      ++brackets;
    else if (c == ']')
      --brackets;
    else if (c == '>' && brackets <= 0) {
      ++pos_;
      return;
    }
  }
  Fail("незавършен DOCTYPE");
}

// Blanks, comments, processing instructions and a DOCTYPE outside the root.
void TXmlReader::SkipMisc() {
  for (;;) {
    SkipBlanks();
    if (At("<!--")) {
      SkipPast("-->", "коментар");
    } else if (At("<?")) {
      SkipPast("?>", "инструкция за обработка");
    } else if (At("<!DOCTYPE") || At("<!doctype")) {
      SkipDoctype();
    } else {
      return;
    }
  }
}

// Takes everything up to a delimiter without checking which characters a name may hold. An empty
// name is an error, which also guarantees that the loop in ReadAttributes advances or throws on a
// stray '/' or quote.
std::string_view TXmlReader::ReadName(const char* what) {
  const std::size_t start = pos_;
  while (!AtEnd()) {
    const char c = text_[pos_];
    if (IsBlank(c) || c == '/' || c == '>' || c == '<' || c == '=' || c == '?' || c == '"' || c == '\'') {
      break;
    }
    ++pos_;
  }
  if (pos_ == start) Fail(std::string("очаква се име на ") + what);
  return text_.substr(start, pos_ - start);
}

std::string TXmlReader::ReadQuoted() {
  if (AtEnd() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
    Fail("стойността на атрибут трябва да е в кавички");
  }
  const char quote = text_[pos_];
  // Just the same kind of quote ends the value, so the other kind, '<', '>' and raw line breaks
  // may stand inside it and are kept.
  const std::size_t end = text_.find(quote, pos_ + 1);
  if (end == std::string_view::npos) Fail("незавършена стойност на атрибут");
  std::string value = Unescape(text_.substr(pos_ + 1, end - pos_ - 1));
  pos_ = end + 1;
  return value;
}

// Stops before the closing mark and leaves it unread. It stops at "/>" and ">" whatever `end` is,
// so the caller has to check which mark it met: a declaration closed by a bare ">" is refused in
// Read, not here. Repeated names are all kept, in order.
void TXmlReader::ReadAttributes(std::vector<TXmlAttribute>& target, std::string_view end) {
  for (;;) {
    SkipBlanks();
    if (AtEnd()) Fail("незавършен таг");
    if (At(end) || At("/>") || At(">")) return;
    std::string name(ReadName("атрибут"));
    SkipBlanks();
    if (AtEnd() || text_[pos_] != '=') Fail("атрибутът \"" + name + "\" няма стойност");
    ++pos_;
    SkipBlanks();
    target.push_back({std::move(name), ReadQuoted()});
  }
}

TXmlNode& TXmlReader::ReadStartTag(TXmlNode* parent, std::unique_ptr<TXmlNode>& root, bool& empty) {
  ++pos_;  // '<'
  std::string name(ReadName("елемент"));
  TXmlNode* node;
  if (parent) {
    // The node joins the tree before its attributes are read. If they fail, a partial tree is left
    // behind, which LoadFromString discards with its local root.
    node = &parent->AddElement(std::move(name));
  } else {
    root = std::make_unique<TXmlNode>(TXmlNodeKind::kElement, std::move(name));
    node = root.get();
  }
  std::vector<TXmlAttribute> attributes;
  ReadAttributes(attributes, ">");
  for (TXmlAttribute& attribute : attributes) {
    node->AddAttribute(std::move(attribute.name), std::move(attribute.value));
  }
  empty = At("/>");
  if (!empty && !At(">")) Fail("незавършен таг на елемент \"" + node->Name() + "\"");
  pos_ += empty ? 2 : 1;
  return *node;
}

void TXmlReader::ReadCData(TOpenElement& element) {
  const std::size_t start = pos_;
  const std::size_t content = pos_ + kCDataOpen.size();
  const std::size_t end = text_.find(kCDataClose, content);
  if (end == std::string_view::npos) Fail("незавършена CDATA секция");
  const std::string_view text = text_.substr(content, end - content);
  TXmlNode& node = *element.node;
  // Equal positions mean nothing at all was read since the last section, so the last child is that
  // section's node. The writer puts separate CDATA nodes on separate lines, so the CRLF and indent
  // between them keep them from being joined. The initial npos matches no position.
  if (element.cdata_end == start) {
    // The continuation of a text that held "]]>". Appended in place: a copy
    // per section made a text of many short sections cost quadratic time.
    node.Child(node.ChildCount() - 1).AppendText(text);
  } else {
    node.AddCData(std::string(text));
  }
  pos_ = end + kCDataClose.size();
  element.cdata_end = pos_;
}

void TXmlReader::ReadEndTag(std::vector<TOpenElement>& open) {
  const std::size_t start = pos_;
  pos_ += 2;  // "</"
  const std::string_view name = ReadName("затварящ таг");
  SkipBlanks();
  if (AtEnd() || text_[pos_] != '>') Fail("незавършен затварящ таг");
  ++pos_;
  TOpenElement& element = open.back();
  if (!SameName(name, element.node->Name())) {
    // Set back to the "</" so that the error points at the end tag itself and not behind it.
    pos_ = start;
    Fail("затварящият таг \"" + std::string(name) + "\" не съответства на \"" + element.node->Name() + "\"");
  }
  // Only at the end tag is it known whether there were children. "<a>  </a>" keeps its two blanks,
  // while in "<a>CRLF  <b/>CRLF</a>" the blanks are layout and the text becomes empty. A CDATA
  // child counts as a child here too.
  element.node->SetText(element.node->ChildCount() == 0 ? std::move(element.exact_text)
                                                        : std::move(element.trimmed_text));
  open.pop_back();
}

// Keeps the open elements on a heap stack instead of recursing, and returns when the root's end
// tag has emptied it. The node pointers in it stay good while children are added, because each
// node is held by its own unique_ptr.
void TXmlReader::ReadContent(TXmlNode& root) {
  std::vector<TOpenElement> open;
  open.push_back({&root, {}, {}});
  while (!open.empty()) {
    if (AtEnd()) Fail("незатворен елемент \"" + open.back().node->Name() + "\"");
    // The order of these tests matters: "</", CDATA, comments and instructions all begin with '<',
    // so the general "<!" and "<" cases must come after them.
    if (At("</")) {
      ReadEndTag(open);
    } else if (At(kCDataOpen)) {
      ReadCData(open.back());
    } else if (At("<!--")) {
      SkipPast("-->", "коментар");
    } else if (At("<?")) {
      SkipPast("?>", "инструкция за обработка");
    } else if (At("<!")) {
      Fail("неочаквано \"<!\" в елемент \"" + open.back().node->Name() + "\"");
    } else if (At("<")) {
      // The stack includes the root, so with 1000 elements open the next one would be level 1001
      // and is refused, even if it is written as an empty "/>" element.
      if (static_cast<int>(open.size()) >= kXmlMaxDepth) Fail("твърде дълбоко влагане на елементи");
      bool empty = false;
      std::unique_ptr<TXmlNode> unused;
      TXmlNode& child = ReadStartTag(open.back().node, unused, empty);
      if (!empty) open.push_back({&child, {}, {}});
    } else {
      const std::size_t end = std::min(text_.find('<', pos_), text_.size());
      const std::string text = Unescape(text_.substr(pos_, end - pos_));
      open.back().exact_text += text;
      // Each run is trimmed on its own, after decoding, and the runs are joined with nothing
      // between them. A comment or a child splits the text into runs.
      open.back().trimmed_text += TrimWhiteSpace(text);
      pos_ = end;
    }
  }
}

void TXmlReader::Read(std::vector<TXmlAttribute>& declaration, std::unique_ptr<TXmlNode>& root) {
  SkipBlanks();
  // The character after "<?xml" is tested so that an instruction such as "<?xml-stylesheet ...?>"
  // is not taken for the declaration; SkipMisc skips it instead.
  if (At("<?xml") && pos_ + 5 < text_.size() && (IsBlank(text_[pos_ + 5]) || text_[pos_ + 5] == '?')) {
    pos_ += 5;
    ReadAttributes(declaration, "?>");
    if (!At("?>")) Fail("незавършена XML декларация");
    pos_ += 2;
  }
  SkipMisc();
  // Reaching the end here is no error: root stays null and the caller gets a document without a
  // root.
  if (AtEnd()) return;
  if (!At("<")) Fail("текст извън основния елемент");
  bool empty = false;
  TXmlNode& top = ReadStartTag(nullptr, root, empty);
  if (!empty) ReadContent(top);
  SkipMisc();
  if (!AtEnd()) Fail("текст след основния елемент");
}

}  // namespace

// ---- TXmlNode -----------------------------------------------------------------

TXmlNode::TXmlNode(TXmlNodeKind kind, std::string name_or_text)
    : kind_(kind),
      name_(kind == TXmlNodeKind::kElement ? std::move(name_or_text) : std::string()),
      text_(kind == TXmlNodeKind::kCData ? std::move(name_or_text) : std::string()) {}

// Destroying a node destroys its children through their unique_ptrs, recursively, one stack level
// per level of nesting.
TXmlNode::~TXmlNode() = default;

void TXmlNode::AddAttribute(std::string name, std::string value) {
  // The assertion disappears when NDEBUG is defined, so callers must themselves keep attributes
  // and children off CDATA nodes; AppendNode would not write them.
  assert(IsElement());
  attributes_.push_back({std::move(name), std::move(value)});
}

// A changed attribute keeps its place and its stored spelling: setting "VALUE" on value="1"
// changes the 1 and leaves the name "value". Later attributes of the same name are not touched.
void TXmlNode::SetAttribute(std::string_view name, std::string value) {
  for (TXmlAttribute& attribute : attributes_) {
    if (SameName(attribute.name, name)) {
      attribute.value = std::move(value);
      return;
    }
  }
  AddAttribute(std::string(name), std::move(value));
}

// The pointer leads into the attribute vector, so adding an attribute may invalidate it.
const TXmlAttribute* TXmlNode::FindAttribute(std::string_view name) const {
  for (const TXmlAttribute& attribute : attributes_) {
    if (SameName(attribute.name, name)) return &attribute;
  }
  return nullptr;
}

// Returns a view of the stored value, not a copy; do not hold it across a change to the node's
// attributes. Use FindAttribute where an absent attribute must be told from an empty one.
std::string_view TXmlNode::Attribute(std::string_view name) const {
  const TXmlAttribute* attribute = FindAttribute(name);
  return attribute ? std::string_view(attribute->value) : std::string_view();
}

TXmlNode& TXmlNode::AddElement(std::string name) {
  assert(IsElement());
  children_.push_back(std::make_unique<TXmlNode>(TXmlNodeKind::kElement, std::move(name)));
  return *children_.back();
}

TXmlNode& TXmlNode::AddCData(std::string text) {
  assert(IsElement());
  children_.push_back(std::make_unique<TXmlNode>(TXmlNodeKind::kCData, std::move(text)));
  return *children_.back();
}

// Looks at direct children only, not deeper, and passes over CDATA nodes.
TXmlNode* TXmlNode::FindElement(std::string_view name) {
  for (const auto& child : children_) {
    if (child->IsElement() && SameName(child->name_, name)) return child.get();
  }
  return nullptr;
}

const TXmlNode* TXmlNode::FindElement(std::string_view name) const {
  // Casting const away is sound here because the other overload changes nothing; the result is
  // const again on return.
  return const_cast<TXmlNode*>(this)->FindElement(name);
}

// REQUIRES: index < ChildCount(); unlike Child(), it does not check. The child's whole subtree is
// destroyed and the later children move down by one, so a loop that removes while counting up must
// not advance after a removal.
void TXmlNode::RemoveChild(std::size_t index) {
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
}

// ---- TXmlDocument -------------------------------------------------------------

TXmlDocument::TXmlDocument(TXmlEscaping escaping) : escaping_(escaping), declaration_(FreshDeclaration()) {}

TXmlDocument::~TXmlDocument() = default;

void TXmlDocument::Clear() {
  declaration_ = FreshDeclaration();
  root_.reset();
}

void TXmlDocument::SetDeclarationAttribute(std::string_view name, std::string value) {
  for (TXmlAttribute& attribute : declaration_) {
    if (SameName(attribute.name, name)) {
      attribute.value = std::move(value);
      return;
    }
  }
  declaration_.push_back({std::string(name), std::move(value)});
}

// The old tree is destroyed, and with it every reference into it.
TXmlNode& TXmlDocument::SetRoot(std::string name) {
  root_ = std::make_unique<TXmlNode>(TXmlNodeKind::kElement, std::move(name));
  return *root_;
}

std::string TXmlDocument::SaveToString() const {
  // The declaration alone is not written: without a root the result has no bytes at all.
  if (!root_) return {};
  std::string out = "<?xml";
  AppendAttributes(declaration_, escaping_, out);
  out += "?>";
  out += kLineEnd;
  AppendNode(*root_, 0, escaping_, out);
  return out;
}

void TXmlDocument::LoadFromString(std::string_view text) {
  std::vector<TXmlAttribute> declaration;
  std::unique_ptr<TXmlNode> root;
  // Reads into locals, so an exception leaves both members as they were. On success the old tree
  // goes, and references into it with it.
  TXmlReader(text).Read(declaration, root);
  // An empty list means the text had no declaration or one without attributes, "<?xml?>"; both get
  // the fresh one.
  declaration_ = declaration.empty() ? FreshDeclaration() : std::move(declaration);
  root_ = std::move(root);
}

// The apostrophe is left to the caller: AppendEscaped adds "&apos;" itself after this function
// returns false.
bool AppendXmlEntity(char c, std::string& out) {
  switch (c) {
    case '&':
      out += "&amp;";
      return true;
    case '<':
      out += "&lt;";
      return true;
    case '>':
      out += "&gt;";
      return true;
    case '"':
      out += "&quot;";
      return true;
    default:
      return false;
  }
}

std::string EscapeXmlText(std::string_view text, TXmlEscaping escaping) {
  std::string out;
  // A first guess for text with little to escape; the string grows as needed, since one byte can
  // become six ("&#xE0;", "&quot;").
  out.reserve(text.size());
  AppendEscaped(text, escaping, out);
  return out;
}
