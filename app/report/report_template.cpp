// Report templates and their filling; see report_template.h.
#include "app/report/report_template.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/data/stored_enums.h"
#include "app/util/rtf_text.h"
#include "app/util/xml_document.h"
#include "platform/data/currency.h"
#include "platform/data/dataset.h"
#include "platform/data/db_types.h"
#include "platform/data/field.h"
#include "platform/io/whole_file.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"
#include "platform/text/trim.h"

// Turns a template's markup into a checked tree of these nodes and walks the tree to produce a
// filled report. TTemplateParser builds the tree and rejects unknown elements, unknown data sets
// and undeclared variables, so TFiller can rely on a single body and on repeats that do not nest
// over one data set. TFiller writes HTML and in the same walk feeds TBlockBuilder, which collects
// the content as plain text blocks and tables. Filling moves the cursors of the bound data sets: a
// field is read from the record its set stands on at that moment.
struct TTemplateNode {
  enum class TKind { kElement, kText, kField, kVariable };
  TKind kind = TKind::kElement;
  std::string name;    // element (lower case), literal text, data set or variable
  std::string field;   // kField: the field's name
  std::string format;  // kField, kVariable: the display format, or empty
  std::vector<std::pair<std::string, std::string>> attributes;  // kElement, decoded
  std::vector<std::unique_ptr<TTemplateNode>> children;
  int line = 0;

  // Compares the name exactly, since attribute names keep their case while element names are
  // lowered. A missing attribute and an empty one both give an empty view, and of a repeated
  // attribute the first counts. The view points into the node and is valid as long as the node.
  std::string_view Attribute(std::string_view attribute) const {
    for (const auto& [key, value] : attributes) {
      if (key == attribute) return value;
    }
    return {};
  }
};

namespace {

// The HTML elements a template may use, copied into the document.
constexpr std::string_view kHtmlElements[] = {
    "h1",     "h2", "h3",    "h4",   "h5",     "h6",  "p",          "div", "span",  "b",     "i",     "u",
    "strong", "em", "small", "big",  "sub",    "sup", "br",         "hr",  "table", "thead", "tbody", "tfoot",
    "tr",     "td", "th",    "font", "center", "pre", "blockquote", "ul",  "ol",    "li"};
// The template's own elements.
constexpr std::string_view kOwnElements[] = {"report",     "variables", "variable", "style",
                                             "pagefooter", "body",      "repeat",   "when"};
// These take no content: the parser doesn't put them on its stack of open elements and ignores
// their end tags, and the filler writes them as <br/>.
constexpr std::string_view kVoidElements[] = {"br", "hr", "variable"};
// Outside a table each of these starts a text block of its own in the plain model. Lists appear
// through their items, so ul and ol are absent.
constexpr std::string_view kBlockElements[] = {"p",  "div", "h1",     "h2",  "h3",         "h4",
                                               "h5", "h6",  "center", "pre", "blockquote", "li"};
// The two placeholders that need no declaration. They are allowed in the page footer alone,
// because page numbers are unknown while the body is filled.
constexpr std::string_view kPageNumber = "Page";
constexpr std::string_view kPageCount = "TotalPages";

template <std::size_t N>
bool OneOf(std::string_view name, const std::string_view (&list)[N]) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

bool IsReportDataSet(std::string_view name) {
  for (const char* known : kReportDataSetNames) {
    if (name == known) return true;
  }
  return false;
}

// Changes ASCII letters only, so the bytes of UTF-8 characters pass through unharmed.
std::string Lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// Writes a code point as one to four bytes. The no-break space 0xA0 falls in the second case: 0xC0
// | 2 and 0x80 | 0x20 give the bytes C2 A0. Decode keeps codes at or below 0x10FFFF, which four
// bytes can hold.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// ---- Parsing ------------------------------------------------------------------

class TTemplateParser {
 public:
  // Keeps a view and a reference, so the text and the file name must outlive the parser. Position
  // and stack are not reset, so one parser serves one Parse call.
  TTemplateParser(std::string_view text, const std::string& file_name) : text_(text), file_name_(file_name) {}

  // Reads the text in one pass, with the open elements on stack_, then checks the finished tree.
  // On success it returns the <report> element and has appended the declared variables to
  // variables; any failure throws with the line it concerns.
  std::unique_ptr<TTemplateNode> Parse(std::vector<std::pair<std::string, std::string>>& variables) {
    auto document = std::make_unique<TTemplateNode>();
    document->name = "#document";
    stack_.push_back(document.get());
    while (pos_ < text_.size()) {
      // Comments and declarations must be tested before the plain '<', as StartTag would reject
      // them for having no name. A <!DOCTYPE> is not among them and does fail there.
      if (text_.compare(pos_, 4, "<!--") == 0) {
        SkipPast("-->", "незатворен коментар");
      } else if (text_.compare(pos_, 2, "<?") == 0) {
        SkipPast("?>", "незатворена декларация");
      } else if (text_.compare(pos_, 2, "</") == 0) {
        EndTag();
      } else if (text_[pos_] == '<') {
        StartTag();
      } else {
        Text();
      }
    }
    // The document node stays at the bottom of the stack, so a size above 1 means an element was
    // left open; the innermost one is reported.
    if (stack_.size() > 1) Fail(stack_.back()->line, "незатворен елемент <" + stack_.back()->name + ">");
    std::unique_ptr<TTemplateNode> root;
    for (auto& child : document->children) {
      if (child->kind == TTemplateNode::TKind::kElement) {
        if (root) Fail(child->line, "повече от един елемент <report>");
        root = std::move(child);
      } else if (child->kind != TTemplateNode::TKind::kText ||
                 child->name.find_first_not_of(" \t\r\n") != std::string::npos) {
        Fail(child->line, "текст извън елемента <report>");
      }
    }
    if (!root || root->name != "report") Fail(1, "липсва елементът <report>");
    // Runs on the complete tree because a variable may be used in the text before the place where
    // it is declared.
    CheckStructure(*root, variables);
    return root;
  }

 private:
  // The callers count on this not returning: after a failed check they go straight on to index the
  // text or use the name just tested.
  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw ETemplateError("Грешка в шаблона \"" + file_name_ + "\", ред " + std::to_string(line) + ": " + what + ".");
  }

  // Moves forward and counts the line ends passed, so to must not lie before pos_. Code that
  // raises pos_ directly does so just over characters that can't be a line end; otherwise the line
  // numbers in the messages would fall behind.
  void Advance(std::size_t to) {
    line_ += static_cast<int>(std::count(text_.begin() + pos_, text_.begin() + to, '\n'));
    pos_ = to;
  }

  void SkipPast(std::string_view end, const char* what) {
    const std::size_t found = text_.find(end, pos_);
    if (found == std::string_view::npos) Fail(line_, what);
    Advance(found + end.size());
  }

  // Attribute names may also hold '_', '.' and ':', which ReportOptions.Name needs; element names
  // may not.
  static bool NameChar(char c, bool attribute) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           (attribute && (c == '_' || c == '.' || c == ':'));
  }

  // Gives an empty string, without moving, when no name starts here; StartTag reports that as an
  // error.
  std::string ReadName(bool attribute) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && NameChar(text_[pos_], attribute)) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  void SkipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n')) {
      Advance(pos_ + 1);
    }
  }

  // Replaces the entities in a piece of text. A bare '&' is an error and not literal text, and the
  // ';' must follow within ten characters, which leaves room for the longest code, &#x10FFFF;.
  // line is where the piece starts and is used for the messages.
  std::string Decode(std::string_view raw, int line) const {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      const std::size_t semi = raw.find(';', i);
      if (semi == std::string_view::npos || semi - i > 10) Fail(line, "неразпознат знак &");
      const std::string_view entity = raw.substr(i + 1, semi - i - 1);
      if (entity == "lt")
        out += '<';
      else if (entity == "gt")
        out += '>';
      else if (entity == "amp")
        out += '&';
      else if (entity == "quot")
        out += '"';
      else if (entity == "apos")
        out += '\'';
      else if (entity == "nbsp")
        AppendUtf8(out, 0xA0);
      else if (entity.size() > 1 && entity[0] == '#') {
        const bool hex = entity[1] == 'x' || entity[1] == 'X';
        std::uint32_t code = 0;
        const std::string_view digits = entity.substr(hex ? 2 : 1);
        if (digits.empty()) Fail(line, "неразпознат знак &" + std::string(entity) + ";");
        for (char c : digits) {
          int digit = -1;
          if (c >= '0' && c <= '9')
            digit = c - '0';
          else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
          else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
          if (digit < 0) Fail(line, "неразпознат знак &" + std::string(entity) + ";");
          // Builds the code digit by digit: &#65; goes 6, 65 and &#x41; goes 4, 4 * 16 + 1 = 65,
          // both 'A'. Checking the limit after each digit keeps the next multiplication well
          // within 32 bits, however many digits follow.
          code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
          if (code > 0x10FFFF) Fail(line, "неразпознат знак &" + std::string(entity) + ";");
        }
        if (code == 0) Fail(line, "неразпознат знак &" + std::string(entity) + ";");
        AppendUtf8(out, code);
      } else {
        Fail(line, "неразпознат знак &" + std::string(entity) + ";");
      }
      // Continues after the ';', so a decoded '&' isn't read again: &amp;lt; gives the text &lt;.
      i = semi;
    }
    return out;
  }

  // Reads a start tag with its attributes, hangs the node under the innermost open element and
  // makes it the open one, unless it is void or closed with "/>". Values must be quoted.
  void StartTag() {
    const int line = line_;
    ++pos_;
    const std::string name = Lower(ReadName(false));
    if (name.empty()) Fail(line, "знак < без име на елемент");
    // A name on neither list stops the parsing, so elements such as script can't get into the
    // filled document.
    if (!OneOf(name, kHtmlElements) && !OneOf(name, kOwnElements)) Fail(line, "непознат елемент <" + name + ">");
    auto node = std::make_unique<TTemplateNode>();
    node->name = name;
    node->line = line;
    bool closed = false;
    for (;;) {
      SkipBlanks();
      if (pos_ >= text_.size()) Fail(line, "незатворен таг <" + name + ">");
      if (text_[pos_] == '>') {
        ++pos_;
        break;
      }
      if (text_.compare(pos_, 2, "/>") == 0) {
        pos_ += 2;
        closed = true;
        break;
      }
      const std::string attribute = ReadName(true);
      if (attribute.empty()) Fail(line_, "неправилен атрибут в <" + name + ">");
      SkipBlanks();
      if (pos_ >= text_.size() || text_[pos_] != '=') Fail(line_, "атрибут без стойност: " + attribute);
      ++pos_;
      SkipBlanks();
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
        Fail(line_, "стойността на атрибута " + attribute + " не е в кавички");
      }
      const char quote = text_[pos_];
      // The value runs to the next quote of the same kind, so the other kind may stand inside it,
      // and so may line ends.
      const std::size_t end = text_.find(quote, pos_ + 1);
      if (end == std::string_view::npos) Fail(line_, "незатворена стойност на атрибута " + attribute);
      // Noted before Advance moves the count, so a wrong entity in a value of several lines is
      // reported at the line where the value begins.
      const int value_line = line_;
      const std::string_view raw = text_.substr(pos_ + 1, end - pos_ - 1);
      Advance(end + 1);
      node->attributes.emplace_back(attribute, Decode(raw, value_line));
    }
    TTemplateNode* parent = stack_.back();
    // The plain pointer stays good after the move: the parent's vector may grow and shift its
    // unique_ptrs, but the nodes themselves stay where they are.
    TTemplateNode* added = node.get();
    parent->children.push_back(std::move(node));
    if (closed || OneOf(name, kVoidElements)) return;
    // The stack includes the document node, so up to kMaxTemplateDepth elements may be open at
    // once. The limit bounds the recursion of CheckContent, of the filler and of the tree's
    // destruction.
    if (static_cast<int>(stack_.size()) > kMaxTemplateDepth) {
      Fail(line, "елементите са вложени по-дълбоко от " + std::to_string(kMaxTemplateDepth) + " нива");
    }
    stack_.push_back(added);
    // Must follow the push, since RawText adds its node to the element on top of the stack.
    if (name == "style") RawText();
  }

  // An end tag has to match the innermost open element, so crossed tags such as <b><i></b></i> are
  // an error and are not repaired.
  void EndTag() {
    const int line = line_;
    pos_ += 2;
    const std::string name = Lower(ReadName(false));
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != '>') Fail(line, "незатворен таг </" + name + ">");
    ++pos_;
    // Lets </br> or <variable ...></variable> pass without touching the stack, where the start tag
    // put nothing.
    if (OneOf(name, kVoidElements)) return;
    if (stack_.size() <= 1 || stack_.back()->name != name) {
      Fail(line, "</" + name + "> не затваря отворен елемент");
    }
    stack_.pop_back();
  }

  // The CSS of <style>: kept as written up to its end tag.
  void RawText() {
    // The CSS is taken without decoding and without looking for placeholders, so '[' and '&' may
    // stand in it. It ends at the first "</" of any kind. When there is none the style element
    // can't be closed, and Parse fails.
    const std::size_t end = text_.find("</", pos_);
    if (end == std::string_view::npos) return;
    auto node = std::make_unique<TTemplateNode>();
    node->kind = TTemplateNode::TKind::kText;
    node->line = line_;
    node->name = std::string(text_.substr(pos_, end - pos_));
    stack_.back()->children.push_back(std::move(node));
    Advance(end);
  }

  // Adds nothing for an empty piece, as between two adjoining placeholders; a piece of blanks is
  // kept, because it may separate two values.
  void AddText(std::string_view raw, int line) {
    if (raw.empty()) return;
    auto node = std::make_unique<TTemplateNode>();
    node->kind = TTemplateNode::TKind::kText;
    node->line = line;
    node->name = Decode(raw, line);
    stack_.back()->children.push_back(std::move(node));
  }

  // Splits the text up to the next tag into literal pieces and placeholders: "Sum [A] of [B]"
  // gives the text "Sum ", the variable A, the text " of " and the variable B. Brackets are looked
  // for before entities are decoded, so &#91; yields a literal '['.
  void Text() {
    const std::size_t end = std::min(text_.find('<', pos_), text_.size());
    std::size_t at = pos_;
    while (at < end) {
      const std::size_t open = text_.find('[', at);
      if (open == std::string_view::npos || open >= end) {
        AddText(text_.substr(at, end - at), line_);
        Advance(end);
        return;
      }
      AddText(text_.substr(at, open - at), line_);
      Advance(open);
      const std::size_t close = text_.find(']', open);
      // A placeholder has to end before the next tag; a ']' found beyond it belongs to other text.
      if (close == std::string_view::npos || close >= end) Fail(line_, "незатворено [");
      Placeholder(text_.substr(open + 1, close - open - 1));
      Advance(close + 1);
      at = pos_;
    }
    Advance(end);
  }

  // Takes the text between the brackets. The characters ." mark a field: set."NAME"|0.00 gives the
  // data set, the field NAME and the format 0.00. Anything else is a variable name up to an
  // optional '|'.
  void Placeholder(std::string_view inside) {
    if (inside.find('[') != std::string_view::npos) Fail(line_, "вложено [");
    auto node = std::make_unique<TTemplateNode>();
    node->line = line_;
    const std::size_t dot = inside.find(".\"");
    std::string_view rest;
    if (dot != std::string_view::npos) {
      node->kind = TTemplateNode::TKind::kField;
      node->name = std::string(inside.substr(0, dot));
      const std::size_t quote = inside.find('"', dot + 2);
      if (quote == std::string_view::npos) Fail(line_, "незатворено име на поле в [" + std::string(inside) + "]");
      node->field = std::string(inside.substr(dot + 2, quote - dot - 2));
      rest = inside.substr(quote + 1);
      if (!IsReportDataSet(node->name)) Fail(line_, "непознат набор от данни " + node->name);
      if (node->field.empty()) Fail(line_, "празно име на поле в [" + std::string(inside) + "]");
    } else {
      node->kind = TTemplateNode::TKind::kVariable;
      const std::size_t bar = inside.find('|');
      node->name = std::string(inside.substr(0, bar));
      rest = bar == std::string_view::npos ? std::string_view() : inside.substr(bar);
      if (node->name.empty()) Fail(line_, "празно []");
    }
    if (!rest.empty()) {
      if (rest[0] != '|') Fail(line_, "неочакван текст в [" + std::string(inside) + "]");
      // The format alone is decoded here, so it can hold characters that would end the placeholder
      // or the text, such as &#93; for ']' or &lt; for '<'.
      node->format = Decode(rest.substr(1), line_);
    }
    stack_.back()->children.push_back(std::move(node));
  }

  // ---- Checks over the whole tree ----

  void CheckStructure(const TTemplateNode& root, std::vector<std::pair<std::string, std::string>>& variables) {
    int bodies = 0;
    for (const auto& child : root.children) {
      if (child->kind != TTemplateNode::TKind::kElement) continue;
      if (child->name == "variables") {
        for (const auto& variable : child->children) {
          if (variable->kind != TTemplateNode::TKind::kElement) continue;
          if (variable->name != "variable" || variable->Attribute("name").empty()) {
            Fail(variable->line, "в <variables> се очаква <variable name=\"...\"/>");
          }
          // The category comes from the enclosing <variables>, the name from the inner element.
          // VariableValue later needs both to pick the value.
          variables.emplace_back(std::string(child->Attribute("category")), std::string(variable->Attribute("name")));
        }
      } else if (child->name == "body") {
        ++bodies;
      } else if (child->name != "style" && child->name != "pagefooter") {
        Fail(child->line, "<" + child->name + "> не може да стои пряко в <report>");
      }
    }
    if (bodies != 1) Fail(root.line, "шаблонът трябва да има точно един елемент <body>");
    // Holds the data sets of the repeats around the node being checked. Each repeat adds its own
    // and takes it off again, so the list is empty between the two top-level elements.
    std::vector<std::string> repeats;
    for (const auto& child : root.children) {
      if (child->kind != TTemplateNode::TKind::kElement) continue;
      if (child->name == "body" || child->name == "pagefooter") {
        CheckContent(*child, variables, repeats, false, child->name == "pagefooter");
      }
    }
  }

  void CheckContent(const TTemplateNode& node, const std::vector<std::pair<std::string, std::string>>& variables,
                    std::vector<std::string>& repeats, bool in_table, bool footer) {
    for (const auto& child : node.children) {
      switch (child->kind) {
        case TTemplateNode::TKind::kText:
        case TTemplateNode::TKind::kField:
          break;
        case TTemplateNode::TKind::kVariable: {
          const bool page = child->name == kPageNumber || child->name == kPageCount;
          if (page && !footer) Fail(child->line, "[" + child->name + "] може да стои само в <pagefooter>");
          // The name is enough here, under any category; which category supplies the value is
          // settled during filling.
          const bool declared =
              std::any_of(variables.begin(), variables.end(), [&](const auto& v) { return v.second == child->name; });
          if (!page && !declared) Fail(child->line, "недекларирана променлива [" + child->name + "]");
          break;
        }
        case TTemplateNode::TKind::kElement: {
          const std::string& name = child->name;
          if (OneOf(name, kOwnElements) && name != "repeat" && name != "when") {
            Fail(child->line, "<" + name + "> не може да стои тук");
          }
          if ((name == "repeat" || name == "when") && !IsReportDataSet(child->Attribute("data"))) {
            Fail(child->line, "<" + name + "> без познат набор от данни в data=\"...\"");
          }
          const std::string data(child->Attribute("data"));
          // Both loops would move the same cursor: the inner one would run it to the end, and the
          // outer would stop after its first record. A repeat over a different data set may be
          // nested.
          if (name == "repeat" && std::find(repeats.begin(), repeats.end(), data) != repeats.end()) {
            Fail(child->line, "вложено повторение на " + data);
          }
          // The plain model has one in_table_ flag and puts cells in the last block, so it can't
          // represent a table inside a table. in_table stays true for everything below a table.
          if (name == "table" && in_table) Fail(child->line, "вложена таблица");
          if (name == "repeat") repeats.push_back(data);
          CheckContent(*child, variables, repeats, in_table || name == "table", footer);
          if (name == "repeat") repeats.pop_back();
          break;
        }
      }
    }
  }

  const std::string_view text_;
  const std::string& file_name_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::vector<TTemplateNode*> stack_;  // open elements; the document first
};

// ---- The plain model ------------------------------------------------------------

class TBlockBuilder {
 public:
  // A text block still open is finished first, because it has to be the last block while text is
  // added to it.
  void OpenTable() {
    CloseText();
    blocks_.push_back({TReportBlock::TKind::kTable});
    in_table_ = true;
  }
  void CloseTable() {
    CloseCell();
    in_table_ = false;
  }
  void OpenRow() {
    if (!in_table_) return;
    CloseCell();
    blocks_.back().rows.emplace_back();
  }
  // Starts a cell in the last row, or in a new row when the table has none yet. The counters that
  // decide whether the cell is a number start afresh. A colspan of 0 becomes 1 and one of 1000
  // becomes 256.
  void OpenCell(bool header, int colspan) {
    if (!in_table_) return;
    CloseCell();
    if (blocks_.back().rows.empty()) blocks_.back().rows.emplace_back();
    TReportCell cell;
    cell.header = header;
    cell.bold = header || bold_ > 0;
    cell.colspan = std::clamp(colspan, 1, 256);
    blocks_.back().rows.back().push_back(std::move(cell));
    in_cell_ = true;
    cell_values_ = 0;
    cell_literal_ = false;
    cell_number_.reset();
  }
  void CloseCell() {
    if (!in_cell_) return;
    TReportCell& cell = blocks_.back().rows.back().back();
    cell.text = Trimmed(cell.text);
    // The cell counts as a number when it holds exactly one placeholder and no other visible text.
    // [A] alone keeps its amount; "[A] kg" or two placeholders leave text only. A lone variable
    // has no number either, as it is passed in without one.
    if (cell_values_ == 1 && !cell_literal_) cell.number = cell_number_;
    in_cell_ = false;
  }
  // Inside a table this does nothing, so the text of a <p> in a cell goes into the cell. Elsewhere
  // it ends the open block, even one of an enclosing element, so nested blocks become a flat
  // sequence.
  void OpenText(int heading) {
    if (in_table_) return;
    CloseText();
    blocks_.push_back({TReportBlock::TKind::kText});
    blocks_.back().heading = heading;
    blocks_.back().bold = heading > 0 || bold_ > 0;
    text_open_ = true;
  }
  void CloseText() {
    if (!text_open_) return;
    text_open_ = false;
    TReportBlock& block = blocks_.back();
    block.text = Trimmed(block.text);
    // A block without visible text is dropped, which removes the blanks between tags and empty
    // wrappers such as an outer <div>.
    if (block.text.empty()) blocks_.pop_back();
  }
  // A counter and not a flag, so that in <b><strong>..</strong>..</b> the inner end tag doesn't
  // switch bold off. It is read when a cell or a text block is opened.
  void Bold(int change) { bold_ += change; }

  // Literal template text: blanks and line ends collapse as HTML does.
  void Literal(std::string_view text) {
    std::string* target = Target();
    if (target == nullptr) return;
    for (char c : text) {
      const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
      if (blank) {
        // A blank is left out at the start and after another blank or a line break, so "a", a line
        // end and three spaces before "b" give "a b", also when the run is split over two pieces.
        if (!target->empty() && target->back() != ' ' && target->back() != '\n') *target += ' ';
      } else {
        *target += c;
        if (in_cell_) cell_literal_ = true;
      }
    }
  }
  void LineBreak() {
    std::string* target = Target();
    if (target == nullptr) return;
    while (!target->empty() && target->back() == ' ') target->pop_back();
    *target += '\n';
  }
  // Appends the value as it is, without collapsing its blanks as Literal does. An empty value
  // still counts as a placeholder.
  void Value(const std::string& text, std::optional<TCurrency> number) {
    std::string* target = Target();
    if (target == nullptr) return;
    *target += text;
    if (in_cell_) {
      ++cell_values_;
      cell_number_ = number;
    }
  }

  // Closes whatever is still open, so the last text block is trimmed or dropped too, and hands the
  // blocks over. The builder is finished after this.
  std::vector<TReportBlock> Take() {
    CloseTable();
    CloseText();
    return std::move(blocks_);
  }

 private:
  // Chooses where text goes: the open cell, or the open text block, which is started when there is
  // none. Between the cells of a table there is no place for it, and the caller drops the text.
  std::string* Target() {
    if (in_table_) return in_cell_ ? &blocks_.back().rows.back().back().text : nullptr;
    if (!text_open_) OpenText(0);
    return &blocks_.back().text;
  }
  // Trims plain blanks and line breaks; no-break spaces from the template or from a number stay.
  static std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \n");
    return text.substr(first, last - first + 1);
  }

  std::vector<TReportBlock> blocks_;
  // When in_cell_ is set, the open cell is the last one of the last row of the last block; when
  // text_open_ is set, the open text is the last block. New blocks, rows and cells may be added
  // only after closing these.
  bool in_table_ = false;
  bool in_cell_ = false;
  bool text_open_ = false;
  int bold_ = 0;
  int cell_values_ = 0;                // placeholders in the open cell
  bool cell_literal_ = false;          // the open cell has literal text
  std::optional<TCurrency> cell_number_;  // the last placeholder's number
};

// ---- Filling ---------------------------------------------------------------------

// A number's text with no-break spaces between its digit groups: a line
// broken there reads as another figure ("460 000 000 000" over "000,01"),
// on the page, in the preview and in every export laid out from the text.
std::string UnbrokenNumber(std::string text) {
  static constexpr std::string_view kNoBreakSpace = "\u00A0";
  // The search goes on after the inserted character, which is two bytes long in UTF-8. The text
  // must already be UTF-8 here, so Value converts it first.
  for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + kNoBreakSpace.size())) {
    text.replace(at, 1, kNoBreakSpace);
  }
  return text;
}

// Gives the amount behind a numeric field, or nothing when TCurrency can't hold it. The caller
// makes sure the field is numeric and not null.
std::optional<TCurrency> ExactNumber(const TField& field) {
  TCurrency value;
  switch (field.DataType()) {
    case TFieldType::ftBCD:
      return field.AsCurrency();
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint: {
      // TCurrency multiplies by 10^4, so whole numbers beyond 922337203685477 in either direction
      // would overflow; they are refused before the conversion.
      constexpr std::int64_t kWholeLimit = INT64_MAX / TCurrency::kScale;
      const std::int64_t whole = field.AsLargeInt();
      if (whole > kWholeLimit || whole < -kWholeLimit) return std::nullopt;
      return TCurrency::FromInt64(whole);
    }
    default:
      if (!TCurrency::TryFromDouble(field.AsFloat(), value)) return std::nullopt;
      return value;
  }
}

// With breaks, meant for data values, a line feed becomes <br/> and a carriage return is dropped,
// so a CR LF pair gives one break. Without breaks, for template text and attributes, both are kept
// as written.
void AppendEscaped(std::string& out, std::string_view text, bool breaks) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (AppendXmlEntity(c, out)) continue;
    switch (c) {
      case '\r':
        if (!breaks) out += c;
        break;
      case '\n':
        out += breaks ? "<br/>" : "\n";
        break;
      default:
        out += c;
    }
  }
}

bool IsDate(TFieldType type) {
  return type == TFieldType::ftDate || type == TFieldType::ftDateTime || type == TFieldType::ftTimeStamp;
}

// Fills one template once: the HTML and the blocks are moved out at the end, and the three
// arguments are held by reference, so they must live until Fill returns.
class TFiller {
 public:
  TFiller(const TReportTemplate& report_template, const TReportData& data, const TReportVariables& variables)
      : template_(report_template), data_(data), variables_(variables) {}

  TFilledReport Fill() {
    TFilledReport result;
    result.name = template_.Name();
    const TTemplateNode& root = template_.Root();
    result.landscape = root.Attribute("orientation") == "landscape";
    double margin = 0;
    // A margin that is missing, unreadable or outside 0 to 50 leaves the default of TFilledReport.
    if (TryStrToFloat(root.Attribute("margin"), margin, '.') && margin >= 0 && margin <= 50) {
      result.margin_mm = margin;
    }
    std::string style;
    const TTemplateNode* body = nullptr;
    for (const auto& child : root.children) {
      if (child->kind != TTemplateNode::TKind::kElement) continue;
      if (child->name == "style") {
        for (const auto& text : child->children) style += text->name;
      } else if (child->name == "pagefooter") {
        // Filled during this loop, before the body moves any cursor, so fields in the footer show
        // the records the data sets stood on when filling began, even if <pagefooter> comes after
        // <body>.
        result.page_footer = FooterText(*child);
      } else if (child->name == "body") {
        body = child.get();
      }
    }
    html_ = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/><title>";
    AppendEscaped(html_, result.name, false);
    html_ += "</title>";
    if (!style.empty()) {
      // The CSS is copied as written; only an end tag inside it could break
      // out of the element, and the parser stopped the text before any.
      html_ += "<style>" + style + "</style>";
    }
    html_ += "</head>\n<body>";
    // body can't be null here: a template reaches the filler through the parser, which insists on
    // exactly one body. It is filled after the loop so that the styles are in the head wherever
    // they stood.
    Children(*body);
    html_ += "</body></html>\n";
    result.html = std::move(html_);
    result.blocks = builder_.Take();
    return result;
  }

 private:
  // Joins the footer's text without markup. The page placeholders are put back in brackets, as
  // [Page] and [TotalPages], for the numbers are not known at this point.
  std::string FooterText(const TTemplateNode& footer) {
    std::string text;
    for (const auto& child : footer.children) {
      switch (child->kind) {
        case TTemplateNode::TKind::kText:
          text += child->name;
          break;
        case TTemplateNode::TKind::kField:
          text += Value(*child).first;
          break;
        case TTemplateNode::TKind::kVariable:
          text +=
              child->name == kPageNumber || child->name == kPageCount ? "[" + child->name + "]" : VariableValue(*child);
          break;
        case TTemplateNode::TKind::kElement:
          text += FooterText(*child);
          break;
      }
    }
    return text;
  }

  void Children(const TTemplateNode& node) {
    for (const auto& child : node.children) Node(*child);
  }

  // Sends the content to the HTML and to the block builder side by side; a new kind of node has to
  // feed both, or the two forms of the report would differ.
  void Node(const TTemplateNode& node) {
    switch (node.kind) {
      case TTemplateNode::TKind::kText:
        AppendEscaped(html_, node.name, false);
        builder_.Literal(node.name);
        return;
      case TTemplateNode::TKind::kVariable: {
        const std::string value = VariableValue(node);
        AppendEscaped(html_, value, true);
        builder_.Value(value, std::nullopt);
        return;
      }
      case TTemplateNode::TKind::kField: {
        const auto [text, number] = Value(node);
        AppendEscaped(html_, text, true);
        builder_.Value(text, number);
        return;
      }
      case TTemplateNode::TKind::kElement:
        Element(node);
        return;
    }
  }

  void Element(const TTemplateNode& node) {
    const std::string& name = node.name;
    if (name == "repeat") {
      TDataSet* dataset = data_.Find(node.Attribute("data"));
      // A data set that is not bound or not open counts as one without records, so the part is
      // left out without an error.
      if (dataset == nullptr || !dataset->Active()) return;
      // The children are filled once per record, reading the record the cursor is on. Afterwards
      // the set is left at its end and isn't moved back.
      for (dataset->First(); !dataset->Eof(); dataset->Next()) Children(node);
      return;
    }
    if (name == "when") {
      TDataSet* dataset = data_.Find(node.Attribute("data"));
      if (dataset != nullptr && dataset->Active() && !dataset->IsEmpty()) Children(node);
      return;
    }
    html_ += "<" + name;
    for (const auto& [attribute, value] : node.attributes) {
      html_ += " " + attribute + "=\"";
      // The parser decoded the value, so it must be escaped again; a quote inside it would
      // otherwise end the attribute.
      AppendEscaped(html_, value, false);
      html_ += "\"";
    }
    if (OneOf(name, kVoidElements)) {
      html_ += "/>";
      // Void elements skip Open and Close. Of them only br reaches the plain model; a rule has no
      // counterpart there.
      if (name == "br") builder_.LineBreak();
      return;
    }
    html_ += ">";
    Open(node);
    Children(node);
    Close(node);
    html_ += "</" + name + ">";
  }

  void Open(const TTemplateNode& node) {
    const std::string& name = node.name;
    if (name == "table")
      builder_.OpenTable();
    else if (name == "tr")
      builder_.OpenRow();
    else if (name == "td" || name == "th") {
      int colspan = 1;
      TryStrToInt(node.Attribute("colspan"), colspan);
      builder_.OpenCell(name == "th", colspan);
    } else if (OneOf(name, kBlockElements)) {
      // The heading level is the digit of the name: h3 gives 3, p and li give 0. hr has the same
      // shape but isn't a block element.
      builder_.OpenText(name.size() == 2 && name[0] == 'h' ? name[1] - '0' : 0);
    }
    if (name == "b" || name == "strong") builder_.Bold(1);
  }

  void Close(const TTemplateNode& node) {
    const std::string& name = node.name;
    if (name == "table")
      builder_.CloseTable();
    else if (name == "td" || name == "th")
      builder_.CloseCell();
    else if (OneOf(name, kBlockElements))
      builder_.CloseText();
    // Must mirror the test in Open; a missed decrease would leave the rest of the report bold.
    if (name == "b" || name == "strong") builder_.Bold(-1);
  }

  // Takes the first category that the template declares with this name and that has a value for
  // it, so a name known in another category alone isn't used. Without a value the placeholder is
  // left empty.
  std::string VariableValue(const TTemplateNode& node) const {
    for (const auto& [category, names] : variables_) {
      if (!template_.HasVariable(category, node.name)) continue;
      const auto found = names.find(node.name);
      if (found != names.end()) return found->second;
    }
    return {};
  }

  // The field's text (UTF-8) and, for a number, its exact value: an
  // amount in the currency, a whole number as itself, a double rounded to
  // four decimals as the currency takes it; a number the currency cannot
  // hold is text only.
  std::pair<std::string, std::optional<TCurrency>> Value(const TTemplateNode& node) const {
    TDataSet* dataset = data_.Find(node.name);
    if (dataset == nullptr || !dataset->Active()) return {};
    TField* field = dataset->FindField(node.field);
    // Tested before looking for records, so a misspelled field name is reported even when the data
    // set happens to be empty.
    if (field == nullptr) {
      throw ETemplateError("Грешка в шаблона \"" + template_.FileName() + "\", ред " + std::to_string(node.line) +
                           ": наборът " + node.name + " няма поле " + node.field + ".");
    }
    if (dataset->IsEmpty() || field->IsNull()) return {};
    const TFieldType type = field->DataType();
    // Templates are UTF-8, while the formatting routines work in the ANSI code page like the
    // stored texts; the result is converted back with AnsiToUtf8.
    const std::string format = Utf8ToAnsi(node.format);
    if (IsNumericFieldType(type)) {
      std::optional<TCurrency> number = ExactNumber(*field);
      if (format.empty()) return {UnbrokenNumber(AnsiToUtf8(field->AsString())), number};
      // A fixed-point amount is written from its ten-thousandths: through the
      // double the largest would show a cent off.
      constexpr int kScaleDigits = 4;  // TCurrency::kScale is 10^4
      // An amount of 1234.5 is passed as 12345000 with four scale digits, so no rounding through a
      // double takes place. The other numeric types go through AsFloat.
      const std::string text = type == TFieldType::ftBCD ? FormatFloat(format, field->AsCurrency().Raw(), kScaleDigits)
                                                         : FormatFloat(format, field->AsFloat());
      return {UnbrokenNumber(AnsiToUtf8(text)), number};
    }
    if (IsDate(type) && !format.empty()) return {AnsiToUtf8(FormatDateTime(format, field->AsDateTime())), {}};
    std::string text = field->AsString();
    if (node.format == kColumnCaptionFormat) {
      // A trial-balance column is stored by its key ("OBDT"); the person
      // reads its name ("ОБ Дебит").
      if (const auto column = ParseStoredName<TBAlanceCols>(TrimBlanks(text))) {
        return {std::string(StoredCaption(*column)), {}};
      }
    }
    // Reached by texts, by dates without a format and by column keys that were not recognised.
    // Rich text is reduced to its plain text before the conversion to UTF-8.
    if (IsRichText(text)) text = RichTextToPlain(text);
    return {AnsiToUtf8(text), {}};
  }

  const TReportTemplate& template_;
  const TReportData& data_;
  const TReportVariables& variables_;
  std::string html_;
  TBlockBuilder builder_;
};

}  // namespace

// ---- TReportTemplate ---------------------------------------------------------------

TReportTemplate::TReportTemplate() = default;
TReportTemplate::TReportTemplate(TReportTemplate&&) noexcept = default;
TReportTemplate& TReportTemplate::operator=(TReportTemplate&&) noexcept = default;
// The destructor and the moves are defined here because root_ owns a TTemplateNode, and that type
// is complete only in this file.
TReportTemplate::~TReportTemplate() = default;

// The bytes need to live just until Parse returns, since the nodes keep copies of their texts. A
// file over the size limit gets its own message; other read errors share one.
TReportTemplate TReportTemplate::Load(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  const int error = ReadWholeFile(path, kMaxTemplateSize, bytes);
  if (error == EFBIG) {
    throw ETemplateError("Шаблонът \"" + path + "\" е по-голям от " + std::to_string(kMaxTemplateSize / 1024) +
                         " KB и не се зарежда.");
  }
  if (error != 0) throw ETemplateError("Шаблонът \"" + path + "\" не може да бъде прочетен.");
  return Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}

TReportTemplate TReportTemplate::Parse(std::string_view text, const std::string& file_name) {
  // Repeated here for callers that pass text directly instead of a path.
  if (text.size() > kMaxTemplateSize) {
    throw ETemplateError("Шаблонът \"" + file_name + "\" е по-голям от " + std::to_string(kMaxTemplateSize / 1024) +
                         " KB и не се зарежда.");
  }
  TReportTemplate result;
  result.file_name_ = file_name;
  // The parser is a temporary that refers to text and file_name, both alive for the whole
  // statement. If it throws, the half-made result is discarded.
  result.root_ = TTemplateParser(text, file_name).Parse(result.variables_);
  result.name_ = std::string(result.root_->Attribute("ReportOptions.Name"));
  return result;
}

bool TReportTemplate::HasVariable(std::string_view category, std::string_view name) const {
  return std::any_of(variables_.begin(), variables_.end(),
                     [&](const auto& v) { return v.first == category && v.second == name; });
}

// Returns null for a name that was not set; the filler treats that like a closed data set. The
// name is compared exactly.
TDataSet* TReportData::Find(std::string_view user_name) const {
  const auto found = sets_.find(user_name);
  return found == sets_.end() ? nullptr : found->second;
}

// Leaves the data sets on whatever record the template's loops ended at, so a caller that shows
// the same sets must restore their position. Throws ETemplateError when the template names a field
// that an open data set doesn't have.
TFilledReport FillReport(const TReportTemplate& report_template, const TReportData& data,
                         const TReportVariables& variables) {
  return TFiller(report_template, data, variables).Fill();
}
