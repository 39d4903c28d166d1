// A byte-level XML document of our own for the report and profile-settings
// files. A standard XML parser would normalise line ends and blanks in
// attribute values and turn text into Unicode, which would change the bytes
// the files' digests cover; this one keeps every byte.
//
// Text form (what SaveToString writes; LoadFromString reads it back
// unchanged):
//
//   <?xml encoding="Windows-1251" version="1.0" standalone="no"?>CRLF
//   <report profile="..." version="3.0">CRLF          the root, not indented
//     <rows>CRLF                                      two blanks per level
//       <row number="1">CRLF
//         <osn_razlika>CRLF
//           <![CDATA[raw note text]]>CRLF             a CDATA node, own line
//         </osn_razlika>CRLF
//         <paragraf shif="1-01" value="12,5"/>CRLF    no children, no text
//       </row>CRLF
//     </rows>CRLF
//     <sign>0123...</sign>CRLF                        text, no children
//   </report>CRLF
//
//   - Texts are 8-bit Windows-1251 bytes; nothing here converts them.
//   - Attributes are written in the order they were added.
//   - The declaration of a fresh document has encoding, version and
//     standalone in that order; a loaded document keeps the order its file
//     had (a file without one gets the fresh declaration).
//   - Escaping (TXmlEscaping) of attribute values and element texts: the
//     five characters < > " & ' become &lt; &gt; &quot; &amp; &apos;; with
//     kCharacterReferences every byte of 128 or more becomes &#xHH; (two
//     upper-case digits of the byte itself: Cyrillic а, byte E0, is
//     "&#xE0;"). Every other byte, CR, LF and tab included, is written raw.
//     Names are written as they are.
//   - A CDATA node is never escaped. Its text may hold "]]>": the writer then
//     ends the section after "]]" and opens the next one before ">" on the
//     same line, and the reader joins sections that follow one another
//     directly into one node again, so the node's text (and a digest over
//     it) survives.
//   - An element's own text beside child nodes is written right after its
//     opening tag; the reader takes it back without the layout blanks and
//     line ends around it. The files of this program never mix the two.
//
// Reading is forgiving where the files' other writers differ: declaration
// attributes in any order, either quote around a value, blanks around "=",
// comments, processing instructions and a DOCTYPE skipped, end tags matched
// without regard to ASCII case. The five entities and every numeric
// character reference, decimal or hexadecimal, up to 255 stand for one byte;
// an ampersand that starts no such reference (an unknown entity, a number
// above 255) is kept as written. Text that is no XML raises EXmlError
// (app/util/util_error.h) with the byte position, and the document is left
// as it was. Elements nested deeper than kXmlMaxDepth levels are refused
// the same way, so no hostile file can exhaust the stack of the code that
// walks, writes or frees a document.
//
// Look-ups: FindElement and Attribute match names without regard to ASCII
// case, the first match winning, and an absent attribute reads as the empty
// text. Code that walks the children and compares names (the digests, the
// imports) compares them exactly through Name().
//
// Thread safety: none; a document belongs to one thread.
#ifndef MIROL_APP_UTIL_XML_DOCUMENT_H
#define MIROL_APP_UTIL_XML_DOCUMENT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kXmlMaxDepth = 1000;  // levels of elements a read accepts

enum class TXmlNodeKind : std::uint8_t { kElement, kCData };

// How attribute values and element texts are escaped when written.
enum class TXmlEscaping : std::uint8_t {
  kCharacterReferences,  // report files: the five entities and &#xHH; for bytes >= 128
  kEntities,             // profile-settings files: the five entities, other bytes raw
};

struct TXmlAttribute {
  std::string name;
  std::string value;  // unescaped bytes
  bool operator==(const TXmlAttribute&) const = default;
};

// An element (name, attributes, own text, children) or a CDATA section
// (its raw text only). A node owns its children; references to them stay
// valid until the child is removed or the node is destroyed.
class TXmlNode {
 public:
  TXmlNode(TXmlNodeKind kind, std::string name_or_text);
  TXmlNode(const TXmlNode&) = delete;
  TXmlNode& operator=(const TXmlNode&) = delete;
  ~TXmlNode();

  TXmlNodeKind Kind() const { return kind_; }
  bool IsElement() const { return kind_ == TXmlNodeKind::kElement; }
  // The element's name; empty for a CDATA node.
  const std::string& Name() const { return name_; }
  // The element's own text, or the CDATA section's content.
  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  void AppendText(std::string_view more) { text_ += more; }

  // ---- Attributes (elements only) ----
  const std::vector<TXmlAttribute>& Attributes() const { return attributes_; }
  // Appended after the others, also when the name is already there.
  void AddAttribute(std::string name, std::string value);
  // Changes the first attribute of that name (any case), or appends one.
  void SetAttribute(std::string_view name, std::string value);
  // The first attribute of that name without regard to case; null if none.
  const TXmlAttribute* FindAttribute(std::string_view name) const;
  // Its value, or the empty text when there is none.
  std::string_view Attribute(std::string_view name) const;

  // ---- Children (elements only) ----
  std::size_t ChildCount() const { return children_.size(); }
  TXmlNode& Child(std::size_t index) { return *children_.at(index); }
  const TXmlNode& Child(std::size_t index) const { return *children_.at(index); }
  TXmlNode& AddElement(std::string name);
  TXmlNode& AddCData(std::string text);
  // The first child element of that name without regard to case; null if
  // none.
  TXmlNode* FindElement(std::string_view name);
  const TXmlNode* FindElement(std::string_view name) const;
  void RemoveChild(std::size_t index);

 private:
  const TXmlNodeKind kind_;
  const std::string name_;                           // empty for CDATA
  std::string text_;                                 // own text / CDATA content
  std::vector<TXmlAttribute> attributes_;            // in the order added
  std::vector<std::unique_ptr<TXmlNode>> children_;  // in document order
};

class TXmlDocument {
 public:
  explicit TXmlDocument(TXmlEscaping escaping);
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;
  ~TXmlDocument();

  TXmlEscaping Escaping() const { return escaping_; }

  // No root, and the fresh declaration.
  void Clear();

  // The declaration's attributes in their written order.
  const std::vector<TXmlAttribute>& Declaration() const { return declaration_; }
  // Changes the declaration attribute of that name (any case) in place, or
  // appends it.
  void SetDeclarationAttribute(std::string_view name, std::string value);

  bool HasRoot() const { return root_ != nullptr; }
  // REQUIRES: HasRoot().
  TXmlNode& Root() { return *root_; }
  const TXmlNode& Root() const { return *root_; }
  // A new, empty root element in place of the old one.
  TXmlNode& SetRoot(std::string name);

  // The text form; empty for a document without a root.
  std::string SaveToString() const;
  // Replaces the document by the one the text holds. Text without a root
  // element (empty, blanks, only a declaration) gives a document without a
  // root. Raises EXmlError, leaving the document unchanged.
  void LoadFromString(std::string_view text);

 private:
  const TXmlEscaping escaping_;
  std::vector<TXmlAttribute> declaration_;
  std::unique_ptr<TXmlNode> root_;  // null: an empty document
};

// The escaped form of an attribute value or element text.
std::string EscapeXmlText(std::string_view text, TXmlEscaping escaping);
// The entity of one of & < > " (which every XML or HTML text this program
// writes escapes alike), appended; false, and nothing appended, for any
// other character. Writers with rules of their own for the rest (line
// breaks, control characters) start from it.
bool AppendXmlEntity(char c, std::string& out);

#endif  // MIROL_APP_UTIL_XML_DOCUMENT_H
