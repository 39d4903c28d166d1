// Reads Mirol.xml with expat into a small element tree, and writes the tree
// back whole; see user_settings.h for the layout and the rules.
#include "app/user/user_settings.h"

#include <expat.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "app/errors/error_text.h"
#include "app/util/xml_document.h"
#include "platform/io/file_access.h"
#include "platform/io/program_paths.h"
#include "platform/text/case_fold.h"

namespace {

// Keeps settings as a tree of named elements in memory. Load fills the tree once, from the
// constructor; reads walk it by a delimited path, writes change it and set modified_, and Flush
// puts the whole tree back on disk. Path segments pass through ElementName and are matched by a
// folded key, so reading, writing and deleting agree on which element a path means. A file that
// fails to load leaves an empty tree and sets load_error_, which blocks saving.
constexpr std::string_view kRootName = "Configuration";
// Separates the segments of a setting's path, as in "FormAddSmetka\Left".
constexpr char kPathDelimiter = '\\';

// One code point of UTF-8 text at pos; an invalid sequence gives U+FFFD over
// one byte, so a broken name still maps to "_" characters.
char32_t NextCodePoint(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // Needs pos < text.size(). Each way out moves pos on by at least one byte, which is what ends
  // the loop in ElementName.
  const unsigned char lead = byte(pos);
  int length = 0;
  char32_t code = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    ++pos;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text is treated as invalid instead of being read past the
  // end.
  if (pos + length > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: D0 9F starts as 0x10 and becomes 0x41F, the letter
    // "П".
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  pos += length;
  return code;
}

bool IsAsciiLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Letters beyond ASCII that every XML parser takes in names: Latin-1 letters
// and the Cyrillic block, which is what profile names are written in.
bool IsNameLetter(char32_t c) {
  if (IsAsciiLetter(c) || c == '_') return true;
  // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the Latin-1 letters
  // but are not allowed in XML names.
  if (c >= 0xC0 && c <= 0xFF) return c != 0xD7 && c != 0xF7;
  return c >= 0x400 && c <= 0x4FF;
}

bool IsNameChar(char32_t c) { return IsNameLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Empty segments are dropped, so "\A\\B\" gives "A" and "B", and an empty path gives no segments.
// The results are views into `path` and must not outlive it.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find(kPathDelimiter, start), path.size());
    if (end > start) segments.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (AppendXmlEntity(c, out)) continue;
    switch (c) {
      case '\r':
        // A literal carriage return would be turned into a line feed by the XML parser on reading;
        // the character reference survives.
        out += "&#13;";
        break;
      case '\t':
      case '\n':
        out += c;
        break;
      default:
        // XML 1.0 has no way to hold the other control characters at all.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

// One element with its text and children. Children are held by pointer, so a TNode* stays valid
// while siblings are added; the parser's stack and FindOrCreate rely on that.
struct TUserSettings::TNode {
  std::string name;        // the element name as stored
  std::string key;         // UpperCaseBasicCyrillicUtf8(name), the matching key
  std::string value;       // the element's own text
  bool has_value = false;  // text was written or read
  std::vector<std::unique_ptr<TNode>> children;

  // Compares folded keys in stored order; of several children with the same key the first is
  // found.
  TNode* Child(std::string_view element_name) const {
    const std::string folded = UpperCaseBasicCyrillicUtf8(element_name);
    for (const auto& child : children) {
      if (child->key == folded) return child.get();
    }
    return nullptr;
  }

  TNode& AddChild(std::string element_name) {
    auto child = std::make_unique<TNode>();
    child->key = UpperCaseBasicCyrillicUtf8(element_name);
    child->name = std::move(element_name);
    children.push_back(std::move(child));
    return *children.back();
  }

  void Write(std::string& out, int depth) const {
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    out += indent + "<" + name + ">";
    // Text and children are kept apart, so "x<B></B>y" inside an element is written back as
    // "xy<B></B>".
    if (has_value) {
      AppendEscaped(out, value);
      // Mixed content is written without indentation, which would become
      // part of the text when read back.
      for (const auto& child : children) {
        std::string inner;
        child->Write(inner, 0);
        while (!inner.empty() && inner.back() == '\n') inner.pop_back();
        out += inner;
      }
    } else if (!children.empty()) {
      out += "\n";
      for (const auto& child : children) child->Write(out, depth + 1);
      out += indent;
    }
    out += "</" + name + ">\n";
  }
};

namespace {

// Builds the element tree from expat's callbacks.
struct TParseState {
  std::vector<TUserSettings::TNode*> open;  // elements not yet closed
  // Kept apart from root_ until the file has parsed and its root name has been checked.
  std::unique_ptr<TUserSettings::TNode> root;
  std::string error;
};

}  // namespace

// The root gets its name and key before Load, so a missing or unreadable file still leaves a
// usable empty tree.
TUserSettings::TUserSettings(std::string file_name)
    : file_name_(std::move(file_name)), root_(std::make_unique<TNode>()) {
  root_->name = std::string(kRootName);
  root_->key = UpperCaseBasicCyrillicUtf8(kRootName);
  Load();
}

// Defined after TNode, which must be complete for the unique_ptr to delete it.
TUserSettings::~TUserSettings() = default;

std::string TUserSettings::DefaultFileName() { return UserConfigFolder() + "Kelvora/Mirol/Mirol.xml"; }

// Makes a valid XML name from any segment. A first character that cannot start a name gets "_" in
// front, or is replaced by it if it cannot stand in a name at all: "2nd" becomes "_2nd", " a"
// becomes "_a" and "a b" becomes "a_b". Different segments can therefore share one element.
std::string TUserSettings::ElementName(std::string_view segment) {
  std::string name;
  size_t pos = 0;
  bool first = true;
  while (pos < segment.size()) {
    const size_t start = pos;
    const char32_t c = NextCodePoint(segment, pos);
    if (first && !IsNameLetter(c)) name += '_';
    if (IsNameChar(c)) {
      name.append(segment.substr(start, pos - start));
    } else if (!first || IsNameLetter(c)) {
      name += '_';
    }
    first = false;
  }
  return name.empty() ? std::string("_") : name;
}

// Builds a separate tree and puts it in place once everything has succeeded, so an error midway
// leaves the empty root_ as it was. Errors are recorded in load_error_ and not thrown.
void TUserSettings::Load() {
  std::ifstream file(file_name_, std::ios::binary);
  if (!file) return;  // no file yet: an empty store
  std::stringstream content;
  content << file.rdbuf();
  const std::string text = content.str();

  TParseState state;
  state.root = std::make_unique<TNode>();
  // An encoding given here overrides the one in the file's XML declaration.
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* element, const XML_Char**) {
        auto& st = *static_cast<TParseState*>(data);
        // With nothing open this is the document's root, which reuses the node made beforehand.
        // Attributes are ignored, so a saved file has none.
        if (st.open.empty()) {
          st.root->name = element;
          st.root->key = UpperCaseBasicCyrillicUtf8(element);
          st.open.push_back(st.root.get());
          return;
        }
        st.open.push_back(&st.open.back()->AddChild(element));
      },
      [](void* data, const XML_Char*) {
        auto& st = *static_cast<TParseState*>(data);
        TNode* node = st.open.back();
        st.open.pop_back();
        // Whitespace around child elements is layout, not a value.
        if (!node->children.empty() && IsBlank(node->value)) {
          node->value.clear();
          node->has_value = false;
        } else {
          // An element without children keeps its text as it is, so "<A></A>" reads as an existing
          // empty string.
          node->has_value = true;
        }
      });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* chars, int length) {
    auto& st = *static_cast<TParseState*>(data);
    // expat may deliver one text in several pieces, so they are appended.
    if (!st.open.empty()) st.open.back()->value.append(chars, static_cast<size_t>(length));
  });
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  if (!ok) {
    // Must be put together before XML_ParserFree, because the error code and line number come from
    // the parser.
    load_error_ = file_name_ + ": " + XML_ErrorString(XML_GetErrorCode(parser)) + " (line " +
                  std::to_string(XML_GetCurrentLineNumber(parser)) + ")";
  }
  XML_ParserFree(parser);
  if (!ok) return;
  if (state.root->key != UpperCaseBasicCyrillicUtf8(kRootName)) {
    load_error_ = file_name_ + ": the root element is not \"Configuration\"";
    return;
  }
  // The root is a container: without this flag Write puts its children on indented lines and
  // leaves out any text of its own.
  state.root->has_value = false;
  root_ = std::move(state.root);
}

// Gives null for a missing element and also for a path without segments, since the root is not a
// setting. Creates nothing.
TUserSettings::TNode* TUserSettings::Find(std::string_view path) const {
  TNode* node = root_.get();
  for (const auto segment : SplitPath(path)) {
    node = node->Child(ElementName(segment));
    if (node == nullptr) return nullptr;
  }
  return node == root_.get() ? nullptr : node;
}

// A path without segments gives the root itself, so WriteString rejects such paths first. It does
// not set modified_; the caller does.
TUserSettings::TNode& TUserSettings::FindOrCreate(std::string_view path) {
  TNode* node = root_.get();
  for (const auto segment : SplitPath(path)) {
    std::string name = ElementName(segment);
    TNode* child = node->Child(name);
    node = child != nullptr ? child : &node->AddChild(std::move(name));
  }
  return *node;
}

bool TUserSettings::ValueExists(std::string_view path) const {
  const TNode* node = Find(path);
  // An element with neither text nor children counts as an empty value, the same as it would after
  // being saved and read back. One that has only children is a group and has no value.
  return node != nullptr && (node->has_value || node->children.empty());
}

std::string TUserSettings::ReadString(std::string_view path, std::string_view default_value) const {
  if (!ValueExists(path)) return std::string(default_value);
  return Find(path)->value;
}

int TUserSettings::ReadInteger(std::string_view path, int default_value) const {
  if (!ValueExists(path)) return default_value;
  const std::string& text = Find(path)->value;
  int value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // std::from_chars does not accept a leading plus sign, so "+15" is read from the "1".
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // The whole text must be a number that fits an int: "15 px" and "99999999999" both give the
  // default.
  if (error != std::errc() || end != last || first == last) return default_value;
  return value;
}

bool TUserSettings::ReadBoolean(std::string_view path, bool default_value) const {
  if (!ValueExists(path)) return default_value;
  // Folded like the names before comparing; any other text, such as "1", gives the default.
  const std::string text = UpperCaseBasicCyrillicUtf8(Find(path)->value);
  if (text == "TRUE" || text == "YES" || text == "Y") return true;
  if (text == "FALSE" || text == "NO" || text == "N") return false;
  return default_value;
}

void TUserSettings::WriteString(std::string_view path, std::string_view value) {
  if (SplitPath(path).empty()) return;
  TNode& node = FindOrCreate(path);
  // Writing the same value again does not cause a save. has_value is checked too, so that a new
  // element given an empty string still counts as a change.
  if (node.has_value && node.value == value) return;
  node.value = std::string(value);
  node.has_value = true;
  modified_ = true;
}

void TUserSettings::WriteInteger(std::string_view path, int value) { WriteString(path, std::to_string(value)); }

void TUserSettings::WriteBoolean(std::string_view path, bool value) { WriteString(path, value ? "TRUE" : "FALSE"); }

// Removes the element together with everything below it. Missing parents are not created, and a
// path that is not found leaves modified_ alone.
void TUserSettings::DeleteValue(std::string_view path) {
  const auto segments = SplitPath(path);
  if (segments.empty()) return;
  TNode* parent = root_.get();
  for (size_t i = 0; i + 1 < segments.size(); ++i) {
    parent = parent->Child(ElementName(segments[i]));
    if (parent == nullptr) return;
  }
  // The last segment is looked up here and not through Child, because erasing needs its position
  // in the parent's list.
  const std::string key = UpperCaseBasicCyrillicUtf8(ElementName(segments.back()));
  auto& children = parent->children;
  for (auto it = children.begin(); it != children.end(); ++it) {
    if ((*it)->key == key) {
      children.erase(it);
      modified_ = true;
      return;
    }
  }
}

void TUserSettings::Flush() {
  // After a failed load the tree does not hold the file's contents, so saving it would overwrite
  // settings that could not be read.
  if (!modified_ || !load_error_.empty()) return;
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  root_->Write(text, 0);
  const std::filesystem::path folder = std::filesystem::path(file_name_).parent_path();
  try {
    // A bare file name has an empty parent path, and then there is no folder to create.
    if (!folder.empty()) std::filesystem::create_directories(folder);
    TAtomicFileWriter writer(file_name_);
    writer.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    writer.Commit();
  } catch (const std::filesystem::filesystem_error& error) {
    const std::string reason = FileFailureReason(error.code().value());
    throw EUserSettingsError(std::string(kSettingsNotSavedMessage) + "Папката „" + folder.string() +
                                 "“ не може да бъде създадена" + (reason.empty() ? "" : ": " + reason) + ".",
                             error.what());
  } catch (const std::exception& error) {
    const TErrorMessage message = ExceptionMessage(error);
    throw EUserSettingsError(kSettingsNotSavedMessage + message.text, message.details);
  }
  // Reached only after Commit; a failed save throws first and leaves the flag set, so a later
  // Flush tries again.
  modified_ = false;
}
