// The ".xlsx" reader: a zip archive of XML parts, read with libzip and
// parsed with expat as the parts stream out of the archive.
//
// Parts and what is taken from them:
//   _rels/.rels                the relationship of type .../officeDocument
//                              names the workbook part (xl/workbook.xml)
//   xl/_rels/workbook.xml.rels Id -> Type and Target of the workbook's parts
//   xl/workbook.xml            <workbookPr date1904="1"/>; <sheets><sheet
//                              name="..." r:id="rId1"/>: the sheets in order
//   xl/sharedStrings.xml       <si> per string: its <t> text, or the <t> of
//                              its rich-text runs <r> one after another;
//                              phonetic runs <rPh> are not part of the text
//   xl/styles.xml              <numFmts><numFmt numFmtId formatCode/>;
//                              <cellXfs><xf numFmtId/>: a cell's s attribute
//                              indexes cellXfs
//   xl/worksheets/sheetN.xml   <sheetData><row r><c r s t><v/><is/></c>:
//                              a row or cell without r follows the one
//                              before; t is "s" (shared string index), "str"
//                              (formula text), "inlineStr" (text in <is>),
//                              "b" (1 or 0), "e" (error text), "d" (ISO
//                              date) or "n"/absent (number); <f> formulas
//                              are skipped, <v> is their cached result;
//                              <mergeCells><mergeCell ref="A1:B2"/>
//
// Element names are matched by their local part, whatever namespace or
// prefix a writer used, so both transitional and strict files read.
// Relationship types are matched by their last segment for the same reason.
// Texts are kept as expat gives them (UTF-8), with the "_xHHHH_" escapes of
// the format turned into their characters.
#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/text/text_format.h"
#include "platform/text/trim.h"
#include "platform/workbook/workbook_number_format.h"
#include "platform/workbook/workbook_reader.h"

namespace {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr std::size_t kReadChunk = 1 << 16;
// A part this large is no workbook of this program's inputs but a zip bomb.
constexpr std::uint64_t kMaxPartSize = std::uint64_t{1} << 30;
// The XML of real sheets packs some twenty to one; a part that unpacks to
// more than a hundred times its packed size is a zip bomb that would fill
// the memory from a small file. Parts up to the floor are never refused.
constexpr std::uint64_t kMaxInflation = 100;
constexpr std::uint64_t kInflationFloor = std::uint64_t{16} << 20;
constexpr char kNamespaceSeparator = '|';
constexpr char kDefaultWorkbookPart[] = "xl/workbook.xml";

[[noreturn]] void Damaged(const std::string& what) {
  throw EWorkbookError(TWorkbookErrorKind::kDamaged, "The workbook file is damaged: " + what);
}

// What is wrong with an archive or one of its parts, in words of our own:
// the archive library's texts ("Invalid argument", "No such file") name its
// own calls, not the file.
std::string ZipProblem(int zip_error) {
  switch (zip_error) {
    case ZIP_ER_NOZIP: return "it is no zip archive";
    case ZIP_ER_CRC: return "its contents do not match their checksum";
    case ZIP_ER_COMPNOTSUPP: return "it is packed with a method this reader does not know";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return "it is encrypted";
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return "its packed data are damaged";
    case ZIP_ER_EOF: return "it ends before its data do";
    case ZIP_ER_MEMORY: return "there is not enough memory to read it";
    case ZIP_ER_INVAL:
    case ZIP_ER_INCONS: return "its entries disagree with the archive's directory";
    default: return "its directory or entries are damaged";
  }
}

std::string_view LocalName(const XML_Char* name) {
  const std::string_view full(name);
  const std::size_t separator = full.rfind(kNamespaceSeparator);
  return separator == std::string_view::npos ? full : full.substr(separator + 1);
}

// The value of the attribute whose local name is `name`, or nullptr.
const char* Attribute(const XML_Char** attributes, std::string_view name) {
  for (std::size_t i = 0; attributes[i] != nullptr; i += 2) {
    if (LocalName(attributes[i]) == name) return attributes[i + 1];
  }
  return nullptr;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// "_x" four hexadecimal digits "_" at `pos`: the UTF-16 unit they name.
bool EscapeAt(std::string_view text, std::size_t pos, char16_t& unit) {
  if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') return false;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data() + pos + 2, text.data() + pos + 6, value, 16);
  if (error != std::errc() || end != text.data() + pos + 6) return false;
  unit = static_cast<char16_t>(value);
  return true;
}

// Characters XML cannot carry (control characters) are written as
// "_xHHHH_", and an underscore that would start such a sequence as
// "_x005F_"; surrogate pairs come as two escapes.
std::string DecodeEscapes(std::string text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char16_t unit = 0;
    if (!EscapeAt(text, pos, unit)) {
      out += text[pos++];
      continue;
    }
    pos += 7;
    char32_t code = unit;
    char16_t low = 0;
    if (unit >= 0xD800 && unit < 0xDC00 && EscapeAt(text, pos, low) && low >= 0xDC00 && low < 0xE000) {
      code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
      pos += 7;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      code = 0xFFFD;
    }
    AppendUtf8(out, code);
  }
  return out;
}

// The handler of one XML part. A handler stops the parse by raising; the
// exception is carried across expat and raised again after it returns.
class TXmlHandler {
 public:
  virtual ~TXmlHandler() = default;
  virtual void Start(std::string_view name, const XML_Char** attributes) = 0;
  virtual void End(std::string_view name) = 0;
  virtual void Text(std::string_view text) {}
};

class TXmlParser {
 public:
  explicit TXmlParser(TXmlHandler& handler)
      : parser_(XML_ParserCreateNS(nullptr, kNamespaceSeparator)), handler_(handler) {
    if (parser_ == nullptr) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &TXmlParser::OnStart, &TXmlParser::OnEnd);
    XML_SetCharacterDataHandler(parser_, &TXmlParser::OnText);
  }
  ~TXmlParser() { XML_ParserFree(parser_); }
  TXmlParser(const TXmlParser&) = delete;
  TXmlParser& operator=(const TXmlParser&) = delete;

  void Parse(const char* data, std::size_t size, bool last, const std::string& part) {
    const XML_Status status = XML_Parse(parser_, data, static_cast<int>(size), last ? 1 : 0);
    if (failure_) std::rethrow_exception(failure_);
    if (status != XML_STATUS_OK) {
      Damaged("part " + part + ": " + XML_ErrorString(XML_GetErrorCode(parser_)) + " at line " +
              std::to_string(XML_GetCurrentLineNumber(parser_)));
    }
  }

 private:
  template <typename Call>
  static void Guarded(void* user_data, Call call) {
    auto* self = static_cast<TXmlParser*>(user_data);
    if (self->failure_) return;
    try {
      call(self->handler_);
    } catch (...) {
      self->failure_ = std::current_exception();
      XML_StopParser(self->parser_, XML_FALSE);
    }
  }
  static void OnStart(void* user_data, const XML_Char* name, const XML_Char** attributes) {
    Guarded(user_data, [&](TXmlHandler& handler) { handler.Start(LocalName(name), attributes); });
  }
  static void OnEnd(void* user_data, const XML_Char* name) {
    Guarded(user_data, [&](TXmlHandler& handler) { handler.End(LocalName(name)); });
  }
  static void OnText(void* user_data, const XML_Char* text, int size) {
    Guarded(user_data, [&](TXmlHandler& handler) { handler.Text(std::string_view(text, static_cast<std::size_t>(size))); });
  }

  XML_Parser parser_;
  TXmlHandler& handler_;
  std::exception_ptr failure_;
};

// The archive over the file's bytes, which it keeps.
class TZipArchive {
 public:
  explicit TZipArchive(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
    if (source != nullptr) {
      archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
      if (archive_ == nullptr) zip_source_free(source);
    }
    if (archive_ == nullptr) {
      const int code = zip_error_code_zip(&error);
      zip_error_fini(&error);
      // The bytes begin as a zip archive does; without its directory at the
      // end the file was cut short.
      const std::string message = "The workbook file is damaged: the zip archive cannot be read: " + ZipProblem(code);
      throw EWorkbookError(code == ZIP_ER_NOZIP ? TWorkbookErrorKind::kTruncated : TWorkbookErrorKind::kDamaged,
                           message);
    }
    zip_error_fini(&error);
  }
  ~TZipArchive() { zip_discard(archive_); }
  TZipArchive(const TZipArchive&) = delete;
  TZipArchive& operator=(const TZipArchive&) = delete;

  bool Has(const std::string& part) const { return zip_name_locate(archive_, part.c_str(), ZIP_FL_NOCASE) >= 0; }

  // Parses the part (a name without a leading "/") with `handler`; false
  // when the archive has no such part.
  bool ParsePart(const std::string& part, TXmlHandler& handler) const {
    const zip_int64_t index = zip_name_locate(archive_, part.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return false;
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
        zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0), &zip_fclose);
    if (!file) Damaged("part " + part + " cannot be opened: " + ZipProblem(zip_error_code_zip(zip_get_error(archive_))));
    zip_stat_t stat;
    zip_stat_init(&stat);
    const std::uint64_t packed =
        zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_SIZE)
            ? stat.comp_size
            : 0;
    // The packed size is the archive's word; a product past the cap is the cap.
    const std::uint64_t inflation_limit =
        std::max(kInflationFloor, packed > kMaxPartSize / kMaxInflation ? kMaxPartSize : packed * kMaxInflation);
    TXmlParser parser(handler);
    std::vector<char> chunk(kReadChunk);
    std::uint64_t total = 0;
    for (;;) {
      const zip_int64_t got = zip_fread(file.get(), chunk.data(), chunk.size());
      if (got < 0) {
        Damaged("part " + part + " cannot be read: " + ZipProblem(zip_error_code_zip(zip_file_get_error(file.get()))));
      }
      total += static_cast<std::uint64_t>(got);
      if (total > kMaxPartSize) Damaged("part " + part + " is too large");
      if (total > inflation_limit) {
        Damaged("part " + part + " unpacks to more than " + std::to_string(kMaxInflation) + " times its packed size");
      }
      parser.Parse(chunk.data(), static_cast<std::size_t>(got), got == 0, part);
      if (got == 0) return true;
    }
  }

 private:
  std::vector<std::uint8_t> bytes_;  // the source reads them; must outlive archive_
  zip_t* archive_ = nullptr;
};

// ---- Relationships -----------------------------------------------------------

struct TRelationship {
  std::string type;
  std::string target;  // part name, resolved against the source part
};

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    unsigned value = 0;
    if (text[pos] == '%' && pos + 2 < text.size() &&
        std::from_chars(text.data() + pos + 1, text.data() + pos + 3, value, 16).ptr == text.data() + pos + 3) {
      out += static_cast<char>(value);
      pos += 2;
    } else {
      out += text[pos];
    }
  }
  return out;
}

// A target relative to the folder of `source` ("xl/workbook.xml") or
// absolute ("/xl/worksheets/sheet1.xml"), as a part name without the
// leading "/"; ".." never climbs above the package root.
std::string ResolveTarget(std::string_view source, std::string_view target) {
  std::vector<std::string> segments;
  std::string path;
  if (!target.empty() && target[0] == '/') {
    path = PercentDecoded(target.substr(1));
  } else {
    const std::size_t slash = source.rfind('/');
    path = std::string(slash == std::string_view::npos ? std::string_view() : source.substr(0, slash + 1)) +
           PercentDecoded(target);
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string resolved;
  for (const std::string& segment : segments) {
    if (!resolved.empty()) resolved += '/';
    resolved += segment;
  }
  return resolved;
}

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string RelationshipsPart(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

class TRelationshipsHandler final : public TXmlHandler {
 public:
  explicit TRelationshipsHandler(std::string source) : source_(std::move(source)) {}

  void Start(std::string_view name, const XML_Char** attributes) override {
    if (name != "Relationship") return;
    const char* id = Attribute(attributes, "Id");
    const char* type = Attribute(attributes, "Type");
    const char* target = Attribute(attributes, "Target");
    const char* mode = Attribute(attributes, "TargetMode");
    if (id == nullptr || type == nullptr || target == nullptr) return;
    if (mode != nullptr && std::string_view(mode) == "External") return;
    relationships_.emplace(id, TRelationship{type, ResolveTarget(source_, target)});
  }
  void End(std::string_view) override {}

  const std::map<std::string, TRelationship>& Relationships() const { return relationships_; }
  // The target of the first relationship whose type ends in "/<kind>".
  const std::string* TargetOfType(std::string_view kind) const {
    const std::string suffix = "/" + std::string(kind);
    for (const auto& [id, relationship] : relationships_) {
      if (EndsWith(relationship.type, suffix)) return &relationship.target;
    }
    return nullptr;
  }

 private:
  const std::string source_;
  std::map<std::string, TRelationship> relationships_;  // by Id
};

// ---- Workbook part -------------------------------------------------------------

class TWorkbookPartHandler final : public TXmlHandler {
 public:
  struct TSheet {
    std::string name;
    std::string relationship_id;
  };

  void Start(std::string_view name, const XML_Char** attributes) override {
    if (name == "workbookPr") {
      const char* value = Attribute(attributes, "date1904");
      date1904_ = value != nullptr && (std::string_view(value) == "1" || std::string_view(value) == "true");
    } else if (name == "sheet") {
      const char* sheet_name = Attribute(attributes, "name");
      const char* id = Attribute(attributes, "id");
      if (sheet_name == nullptr || id == nullptr) Damaged("a sheet of the workbook has no name or no part");
      sheets_.push_back(TSheet{sheet_name, id});
    }
  }
  void End(std::string_view) override {}

  bool Date1904() const { return date1904_; }
  const std::vector<TSheet>& Sheets() const { return sheets_; }

 private:
  bool date1904_ = false;
  std::vector<TSheet> sheets_;
};

// ---- Shared strings --------------------------------------------------------------

// Collects the text of <t> elements inside one container (<si> or <is>),
// leaving out phonetic runs.
class TRichTextCollector {
 public:
  void Start(std::string_view name) {
    if (name == "rPh") ++phonetic_depth_;
    if (name == "t" && phonetic_depth_ == 0) in_text_ = true;
  }
  void End(std::string_view name) {
    if (name == "rPh" && phonetic_depth_ > 0) --phonetic_depth_;
    if (name == "t") in_text_ = false;
  }
  void Text(std::string_view text) {
    if (in_text_) text_.append(text);
  }
  std::string Take() {
    std::string text = DecodeEscapes(std::move(text_));
    text_.clear();
    in_text_ = false;
    phonetic_depth_ = 0;
    return text;
  }

 private:
  std::string text_;
  bool in_text_ = false;
  int phonetic_depth_ = 0;
};

class TSharedStringsHandler final : public TXmlHandler {
 public:
  explicit TSharedStringsHandler(std::vector<std::string>& strings) : strings_(strings) {}

  void Start(std::string_view name, const XML_Char**) override {
    if (name == "si") {
      in_item_ = true;
    } else if (in_item_) {
      collector_.Start(name);
    }
  }
  void End(std::string_view name) override {
    if (name == "si" && in_item_) {
      strings_.push_back(collector_.Take());
      in_item_ = false;
    } else if (in_item_) {
      collector_.End(name);
    }
  }
  void Text(std::string_view text) override {
    if (in_item_) collector_.Text(text);
  }

 private:
  std::vector<std::string>& strings_;
  TRichTextCollector collector_;
  bool in_item_ = false;
};

// ---- Styles ----------------------------------------------------------------------

class TStylesHandler final : public TXmlHandler {
 public:
  void Start(std::string_view name, const XML_Char** attributes) override {
    if (name == "numFmts") {
      in_formats_ = true;
    } else if (name == "cellXfs") {
      in_cell_formats_ = true;
    } else if (name == "numFmt" && in_formats_) {
      const char* id = Attribute(attributes, "numFmtId");
      const char* code = Attribute(attributes, "formatCode");
      int value = 0;
      if (id != nullptr && code != nullptr && ParseNumber(std::string_view(id), value)) {
        format_is_date_[value] = IsDateFormatCode(code);
      }
    } else if (name == "xf" && in_cell_formats_) {
      const char* id = Attribute(attributes, "numFmtId");
      int value = 0;
      if (id != nullptr && !ParseNumber(std::string_view(id), value)) value = 0;
      xf_formats_.push_back(value);
    }
  }
  void End(std::string_view name) override {
    if (name == "numFmts") in_formats_ = false;
    if (name == "cellXfs") in_cell_formats_ = false;
  }

  // Per cell format: does it show a date or a time?
  std::vector<bool> DateFormats() const {
    std::vector<bool> dates;
    dates.reserve(xf_formats_.size());
    for (const int id : xf_formats_) {
      const auto found = format_is_date_.find(id);
      dates.push_back(found != format_is_date_.end() ? found->second : IsBuiltInDateFormat(id));
    }
    return dates;
  }

 private:
  bool in_formats_ = false;
  bool in_cell_formats_ = false;
  std::unordered_map<int, bool> format_is_date_;  // custom formats by id
  std::vector<int> xf_formats_;                   // format id per cell format
};

// ---- Sheets -----------------------------------------------------------------------

bool ParseIsoDateTime(std::string_view text, TDateTime& value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0;
  if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !ParseNumber(text.substr(0, 4), year) ||
      !ParseNumber(text.substr(5, 2), month) || !ParseNumber(text.substr(8, 2), day)) {
    return false;
  }
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date)) return false;
  if (text.size() > 10) {
    if (text.size() < 19 || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        !ParseNumber(text.substr(11, 2), hour) || !ParseNumber(text.substr(14, 2), minute) ||
        !ParseNumber(text.substr(17), second) || hour > 23 || minute > 59 || !(second >= 0 && second < 60)) {
      return false;
    }
  }
  value = date + (hour * 3600 + minute * 60 + second) / 86400;
  return true;
}

class TSheetHandler final : public TXmlHandler {
 public:
  TSheetHandler(const std::vector<std::string>& shared_strings, const std::vector<bool>& date_formats,
                bool date1904, TWorksheetBuilder& cells)
      : shared_strings_(shared_strings), date_formats_(date_formats), date1904_(date1904), cells_(cells) {}

  void Start(std::string_view name, const XML_Char** attributes) override {
    if (in_cell_) {
      StartInCell(name);
    } else if (name == "sheetData") {
      in_sheet_data_ = true;
    } else if (name == "row" && in_sheet_data_) {
      StartRow(attributes);
    } else if (name == "c" && in_sheet_data_) {
      StartCell(attributes);
    } else if (name == "mergeCell") {
      AddMerge(attributes);
    }
  }

  void End(std::string_view name) override {
    if (name == "sheetData") in_sheet_data_ = false;
    if (!in_cell_) return;
    if (name == "c") {
      EndCell();
    } else if (name == "v") {
      in_value_ = false;
    } else if (name == "is") {
      in_inline_ = false;
    } else if (in_inline_) {
      inline_text_.End(name);
    }
  }

  void Text(std::string_view text) override {
    if (in_value_) value_.append(text);
    if (in_inline_) inline_text_.Text(text);
  }

 private:
  static std::uint32_t RowNumber(const char* text) {
    std::uint32_t row = 0;
    if (!ParseNumber(std::string_view(text), row) || row < 1 || row > kMaxRows) Damaged("bad row number");
    return row;
  }

  void StartRow(const XML_Char** attributes) {
    const char* number = Attribute(attributes, "r");
    row_ = number != nullptr ? RowNumber(number) : row_ + 1;
    if (row_ > kMaxRows) Damaged("too many rows");
    next_column_ = 1;
  }

  void StartCell(const XML_Char** attributes) {
    const char* reference = Attribute(attributes, "r");
    if (reference != nullptr) {
      int row = 0;
      int column = 0;
      if (!ParseCellAddress(reference, row, column) || row > kMaxRows || column > kMaxColumns) {
        Damaged(std::string("bad cell reference '") + reference + "'");
      }
      cell_row_ = static_cast<std::uint32_t>(row);
      cell_column_ = static_cast<std::uint32_t>(column);
    } else {
      cell_row_ = row_ == 0 ? 1 : row_;
      cell_column_ = next_column_;
      if (cell_column_ > kMaxColumns) Damaged("too many cells in a row");
    }
    next_column_ = cell_column_ + 1;
    const char* style = Attribute(attributes, "s");
    style_ = 0;
    if (style != nullptr && !ParseNumber(std::string_view(style), style_)) Damaged("bad cell style");
    const char* type = Attribute(attributes, "t");
    type_ = type != nullptr ? type : "n";
    in_cell_ = true;
    has_value_ = false;
    has_inline_ = false;
    value_.clear();
  }

  void StartInCell(std::string_view name) {
    if (name == "v") {
      in_value_ = true;
      has_value_ = true;
    } else if (name == "is") {
      in_inline_ = true;
      has_inline_ = true;
    } else if (in_inline_) {
      inline_text_.Start(name);
    }
  }

  void EndCell() {
    in_cell_ = false;
    in_value_ = false;
    in_inline_ = false;
    if (type_ == "inlineStr") {
      std::string text = inline_text_.Take();
      if (has_inline_) {
        cells_.AddText(cell_row_, cell_column_, std::move(text));
      } else if (has_value_) {
        cells_.AddText(cell_row_, cell_column_, DecodeEscapes(value_));
      }
      return;
    }
    if (!has_value_) return;
    if (type_ == "s") {
      std::uint32_t index = 0;
      if (!ParseNumber(Trimmed(), index) || index >= shared_strings_.size()) {
        Damaged("a cell names a shared string that does not exist");
      }
      cells_.AddText(cell_row_, cell_column_, shared_strings_[index]);
    } else if (type_ == "str") {
      cells_.AddText(cell_row_, cell_column_, DecodeEscapes(value_));
    } else if (type_ == "b") {
      const std::string_view value = Trimmed();
      cells_.AddBoolean(cell_row_, cell_column_, value == "1" || value == "true");
    } else if (type_ == "e") {
      std::uint8_t code = 0x2A;
      ErrorValueCode(Trimmed(), code);
      cells_.AddError(cell_row_, cell_column_, code, std::string(Trimmed()));
    } else if (type_ == "d") {
      TDateTime date = 0;
      if (!ParseIsoDateTime(Trimmed(), date)) Damaged("bad date value");
      cells_.AddNumber(cell_row_, cell_column_, date, true);
    } else {
      AddNumber();
    }
  }

  void AddNumber() {
    double value = 0;
    const std::string_view text = Trimmed();
    if (text.empty()) return;
    if (!ParseNumber(text, value)) Damaged("bad number '" + std::string(text) + "'");
    double date_time = 0;
    if (style_ < date_formats_.size() && date_formats_[style_] && SerialToDateTime(value, date1904_, date_time)) {
      cells_.AddNumber(cell_row_, cell_column_, date_time, true);
    } else {
      cells_.AddNumber(cell_row_, cell_column_, value, false);
    }
  }

  void AddMerge(const XML_Char** attributes) {
    const char* reference = Attribute(attributes, "ref");
    if (reference == nullptr) return;
    const std::string_view range(reference);
    const std::size_t colon = range.find(':');
    const std::string_view first = range.substr(0, colon);
    const std::string_view last = colon == std::string_view::npos ? first : range.substr(colon + 1);
    int first_row = 0, first_column = 0, last_row = 0, last_column = 0;
    if (!ParseCellAddress(first, first_row, first_column) || !ParseCellAddress(last, last_row, last_column)) {
      Damaged("bad merged range '" + std::string(range) + "'");
    }
    cells_.AddMerge(static_cast<std::uint32_t>(first_row), static_cast<std::uint32_t>(first_column),
                    static_cast<std::uint32_t>(last_row), static_cast<std::uint32_t>(last_column));
  }

  std::string_view Trimmed() const { return TrimWhiteSpace(value_); }

  const std::vector<std::string>& shared_strings_;
  const std::vector<bool>& date_formats_;
  const bool date1904_;
  TWorksheetBuilder& cells_;

  bool in_sheet_data_ = false;     // rows and cells count only there
  std::uint32_t row_ = 0;          // current row element's number
  std::uint32_t next_column_ = 1;  // column of a following cell without r
  // The cell being read.
  bool in_cell_ = false;
  bool in_value_ = false;
  bool in_inline_ = false;
  bool has_value_ = false;
  bool has_inline_ = false;
  std::uint32_t cell_row_ = 0;
  std::uint32_t cell_column_ = 0;
  std::uint32_t style_ = 0;
  std::string type_;
  std::string value_;
  TRichTextCollector inline_text_;
};

// ---- The reader ----------------------------------------------------------------------

class TXlsxReader final : public TWorkbookReader {
 public:
  explicit TXlsxReader(std::vector<std::uint8_t> bytes) : archive_(std::move(bytes)) { ReadWorkbook(); }

  TWorkbookFormat Format() const override { return TWorkbookFormat::kXlsx; }
  const std::vector<std::string>& SheetNames() const override { return sheet_names_; }
  int MaxRows() const override { return kMaxRows; }
  int MaxColumns() const override { return kMaxColumns; }

  void ReadSheet(std::size_t index, TWorksheetBuilder& cells) override {
    const std::string& part = sheet_parts_.at(index);
    TSheetHandler handler(shared_strings_, date_formats_, date1904_, cells);
    if (!archive_.ParsePart(part, handler)) Damaged("part " + part + " is missing");
  }

 private:
  void ReadWorkbook() {
    const std::string workbook_part = FindWorkbookPart();
    TRelationshipsHandler relationships(workbook_part);
    archive_.ParsePart(RelationshipsPart(workbook_part), relationships);
    TWorkbookPartHandler workbook;
    archive_.ParsePart(workbook_part, workbook);
    date1904_ = workbook.Date1904();
    for (const TWorkbookPartHandler::TSheet& sheet : workbook.Sheets()) {
      const auto found = relationships.Relationships().find(sheet.relationship_id);
      // A relationship whose target names no part (an empty or folder target)
      // is as good as none; read on, it said "part  is missing".
      if (found == relationships.Relationships().end() || found->second.target.empty() ||
          found->second.target.back() == '/') {
        Damaged("sheet \"" + sheet.name + "\" has no part");
      }
      if (!EndsWith(found->second.type, "/worksheet")) continue;
      sheet_names_.push_back(sheet.name);
      sheet_parts_.push_back(found->second.target);
    }
    if (const std::string* part = relationships.TargetOfType("sharedStrings")) {
      TSharedStringsHandler handler(shared_strings_);
      archive_.ParsePart(*part, handler);
    }
    if (const std::string* part = relationships.TargetOfType("styles")) {
      TStylesHandler handler;
      archive_.ParsePart(*part, handler);
      date_formats_ = handler.DateFormats();
    }
  }

  std::string FindWorkbookPart() const {
    TRelationshipsHandler package("");
    archive_.ParsePart("_rels/.rels", package);
    const std::string* part = package.TargetOfType("officeDocument");
    if (part != nullptr && archive_.Has(*part)) return *part;
    // Without package relationships the workbook sits where every writer
    // puts it.
    if (part == nullptr && archive_.Has(kDefaultWorkbookPart)) return kDefaultWorkbookPart;
    throw EWorkbookError(TWorkbookErrorKind::kNotAWorkbook, "The file is not a workbook: the archive has no workbook part");
  }

  TZipArchive archive_;
  bool date1904_ = false;
  std::vector<std::string> sheet_names_;  // worksheets, in order
  std::vector<std::string> sheet_parts_;  // their part names
  std::vector<std::string> shared_strings_;
  std::vector<bool> date_formats_;        // per cell format (s attribute)
};

}  // namespace

std::unique_ptr<TWorkbookReader> OpenXlsxWorkbook(std::vector<std::uint8_t> bytes) {
  return std::make_unique<TXlsxReader>(std::move(bytes));
}
