// The import description's text form; see import_description.h.
#include "app/inputs/import_description.h"

#include <charconv>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

#include "app/inputs/read_data_error.h"
#include "platform/text/codepage.h"
#include "platform/text/text_case.h"
#include "platform/text/trim.h"

namespace {

// These bytes are U+FEFF in UTF-8. Decode takes them as proof of the encoding and strips them;
// ImportDescriptionText puts them before a text that Windows-1251 cannot hold.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr int kAnsiCodePage = 1251;
// X, F and D count as 24, 6 and 4, so XFD is 24*676 + 6*26 + 4 = 16384. The bound is one-based;
// the greatest index ColumnIndex returns is 16383.
constexpr int kMaxColumns = 16384;  // the widest sheet grid (XFD)

// Sections and the keys each knows, lower-case.
constexpr std::string_view kCommon = "common";
constexpr std::string_view kMappings = "mappings";
constexpr std::string_view kText = "text";
constexpr std::string_view kDataFormat = "dataformat";
constexpr std::string_view kCondition = "condition";

// The refusals below all end here. The closing full stop is added here, so `what` comes without
// one; and since this does not return, code after a failed check may rely on the check having
// held.
[[noreturn]] void Refuse(const std::string& what) {
  throw EReadDataError(std::string(kDescriptionNotUnderstood) + what + ".");
}

std::string Quoted(std::string_view text) { return "„" + std::string(text) + "“"; }


// One "key=value" line, with its section, as written (UTF-8).
struct TEntry {
  std::string section;  // lower-case
  std::string key;      // as written
  // Trimmed at both ends and possibly empty; whether an empty value is allowed is for the reader
  // of the key to decide.
  std::string value;
  // One-based, counting blank and comment lines too, so it matches what an editor shows.
  int line;
};

// A Windows-1251 text with Cyrillic letters is as good as never valid UTF-8
// (its capitals would need continuation bytes that are no letters), so a
// text that is valid UTF-8 was written as UTF-8: by hand in an editor.
std::string Decode(std::string_view text) {
  if (text.starts_with(kUtf8Bom)) return std::string(text.substr(kUtf8Bom.size()));
  // The round trip is the validity test: the text counts as UTF-8 only if it comes back byte for
  // byte. Pure ASCII reads the same under either encoding, so it does not matter which branch
  // takes it.
  if (Utf16ToUtf8(Utf8ToUtf16(text)) == text) return std::string(text);
  return CodePageToUtf8(kAnsiCodePage, text);
}

// Gives the entries in file order with the section each stood in. A section may be opened more
// than once, and one without entries leaves no trace. Keys are not checked here, only the shape of
// the lines and the section names.
std::vector<TEntry> SplitEntries(std::string_view text) {
  std::vector<TEntry> entries;
  std::string section;
  int line_no = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // On a last line without a line feed `end` is npos, and substr then takes all that is left, so
    // that line is read as well.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_no;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = TrimBlanks(line);
    // A semicolon starts a comment only at the front of a line. Further on it belongs to the
    // value, since SkipEmpty and SkipText use it as their separator.
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // This also refuses a line that is a lone "[", so at least two characters are left and
      // size() - 2 below cannot wrap around.
      if (line.back() != ']') Refuse("ред " + std::to_string(line_no) + " не е име на раздел");
      section = LowerCase(TrimBlanks(line.substr(1, line.size() - 2)));
      if (section != kCommon && section != kMappings && section != kText && section != kDataFormat &&
          section != kCondition) {
        Refuse("непознат раздел " + std::string(line));
      }
      continue;
    }
    // The first equals sign splits the line, so a value may hold more of them: "SkipText1=A;x=y"
    // has the value "A;x=y". A key can hold none.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      Refuse("ред " + std::to_string(line_no) + " " + Quoted(line) + " не е от вида ключ=стойност");
    }
    if (section.empty()) Refuse("ред " + std::to_string(line_no) + " " + Quoted(line) + " е извън раздел");
    entries.push_back({section, std::string(TrimBlanks(line.substr(0, equals))),
                       std::string(TrimBlanks(line.substr(equals + 1))), line_no});
  }
  return entries;
}

// Both bounds are inclusive.
int ParseInt(const TEntry& entry, int min, int max) {
  int value = 0;
  const char* first = entry.value.data();
  const char* last = first + entry.value.size();
  const auto [end, error] = std::from_chars(first, last, value);
  // from_chars stops at the first character that is no digit, so "12a" is caught by end != last.
  // An empty value, a leading plus sign and a number too big for int are caught as well, instead
  // of passing as 0 or as a part of the number.
  if (error != std::errc() || end != last || value < min || value > max) {
    Refuse("стойността " + Quoted(entry.value) + " на ключа " + entry.key + " не е цяло число от " +
           std::to_string(min) + " до " + std::to_string(max));
  }
  return value;
}

// One printable ASCII character, or a named one (blanks and tabs only by
// name: the value is trimmed).
char ParseChar(const TEntry& entry, std::string_view named, char named_char) {
  // An empty `named` means that the key has no named character; without the first test an empty
  // value would match it and return named_char.
  if (!named.empty() && SameText(entry.value, named)) return named_char;
  const auto c = entry.value.empty() ? 0 : static_cast<unsigned char>(entry.value[0]);
  // The size is in UTF-8 bytes, so a Cyrillic letter, which takes two, is refused. The range 0x21
  // to 0x7E leaves out the blank, the control characters and DEL.
  if (entry.value.size() != 1 || c < 0x21 || c > 0x7E) {
    Refuse("стойността " + Quoted(entry.value) + " на ключа " + entry.key + " не е един знак");
  }
  return entry.value[0];
}

// Only the presence of a name is checked here. Its form depends on SourceType, which may stand
// further down in the file, so CheckColumns looks at that once everything is read.
std::string CheckedColumn(const TEntry& entry, std::string_view column) {
  if (column.empty()) Refuse("ключът " + entry.key + " не назовава колона");
  return std::string(column);
}

// A mark as the description spells it.
std::string MarkText(char mark) {
  if (mark == '\t') return "Tab";
  if (mark == ' ') return "Space";
  return std::string(1, mark);
}

// One mark for two roles gives a text no single reading: with the decimal
// mark equal to the thousand separator 7.00 reads as 700, and with either
// equal to the delimiter (or the quote) "6010;7;50" splits into other fields
// than the person wrote, so an amount is silently cut to its whole part.
void CheckMarksDiffer(const TImportDescription& description) {
  struct TMark {
    const char* key;
    const char* section;
    // Empty for a quote or thousand separator that is switched off; such a mark clashes with
    // nothing.
    std::optional<char> mark;
  };
  const TMark marks[] = {
      {"Delimiter", "[Text]", description.delimiter},
      {"Quote", "[Text]", description.quote},
      {"DecimalSeparator", "[DataFormat]", description.decimal_separator},
      {"ThousandSeparator", "[DataFormat]", description.thousand_separator},
  };
  constexpr std::size_t kMarkCount = std::size(marks);
  for (std::size_t first = 0; first < kMarkCount; ++first) {
    // Starting after `first` compares each pair once: four marks give six pairs. The first clash
    // found is the one reported.
    for (std::size_t second = first + 1; second < kMarkCount; ++second) {
      const TMark& a = marks[first];
      const TMark& b = marks[second];
      if (!a.mark || !b.mark || *a.mark != *b.mark) continue;
      const std::string mark = Quoted(MarkText(*a.mark));
      // The comparison goes through string_view because two const char* would be compared by
      // address, not by text.
      if (std::string_view(a.section) == b.section) {
        const char* reason = std::string_view(a.section) == "[Text]"
                                 ? "разделителят на полетата и кавичките трябва да са различни"
                                 : "десетичният знак и разделителят на хилядите трябва да са различни";
        Refuse(std::string("ключовете ") + a.key + " и " + b.key + " в раздел " + a.section +
               " са един и същ знак " + mark + " (" + reason + ")");
      }
      Refuse(std::string("ключът ") + a.key + " в раздел " + a.section + " и ключът " + b.key + " в раздел " +
             b.section + " са един и същ знак " + mark +
             " (знак от числата не може да е и разделител на полетата или кавички)");
    }
  }
}

// A delimiter or quote that can stand inside a number cuts the number
// where it stands: with Delimiter=5 the value "6010515.00" becomes the
// fields 6010, 1 and .00, with Delimiter=- "6010--15.00" loses its middle.
// The marks that numbers are written with are refused as they stand (a
// digit, a sign, the exponent letter); the description's own decimal and
// thousand separators by CheckMarksDiffer.
void CheckMarksOutsideNumbers(const TImportDescription& description) {
  // The exponent letter counts in both cases, since 1e5 and 1E5 are both ways to write a number.
  const auto in_numbers = [](char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E'; };
  const std::pair<const char*, std::optional<char>> marks[] = {{"Delimiter", description.delimiter},
                                                               {"Quote", description.quote}};
  for (const auto& [key, mark] : marks) {
    if (!mark || !in_numbers(*mark)) continue;
    Refuse(std::string("ключът ") + key + " в раздел [Text] е знакът " + Quoted(MarkText(*mark)) +
           ", който стои в числата (цифра, знак + или -, буквата E на степента); разделителят на полетата и "
           "кавичките трябва да се различават от тях и от DecimalSeparator и ThousandSeparator в раздел [DataFormat]");
  }
}

// The three flags carry to ParseImportDescription what the description itself cannot show: that
// Format and Version were present, and whether FirstRow was given or has to be derived from
// HeaderRows.
void ReadCommon(const TEntry& entry, TImportDescription& description, bool& marked, bool& versioned,
                bool& first_row_given) {
  const std::string& key = entry.key;
  if (SameText(key, "Format")) {
    // Unlike the keys and the source names, this value is compared exactly, letter case included.
    if (entry.value != kDescriptionFormatName) Refuse("непознат вид описание " + Quoted(entry.value));
    marked = true;
  } else if (SameText(key, "Version")) {
    // Compared as text, so a version written with a leading zero is refused too.
    if (entry.value != std::to_string(kDescriptionVersion)) {
      Refuse("непозната версия на описанието " + Quoted(entry.value));
    }
    versioned = true;
  } else if (SameText(key, "SourceType")) {
    if (SameText(entry.value, "Text")) {
      description.source = TImportSourceKind::kText;
    } else if (SameText(entry.value, "Excel")) {
      description.source = TImportSourceKind::kExcel;
    } else if (SameText(entry.value, "DBF")) {
      description.source = TImportSourceKind::kDbf;
    } else {
      Refuse("непознат вид на източника " + Quoted(entry.value));
    }
  } else if (SameText(key, "FileName")) {
    description.file_name = entry.value;
  } else if (SameText(key, "Sheet")) {
    description.sheet = entry.value;
  } else if (SameText(key, "HeaderRows")) {
    description.header_rows = ParseInt(entry, 0, kMaxHeaderRows);
  } else if (SameText(key, "FirstRow")) {
    // The upper bound is 2^30 = 1 073 741 824, about half of what a 32-bit int holds.
    description.first_row = ParseInt(entry, 1, 1 << 30);
    first_row_given = true;
  } else {
    Refuse("непознат ключ " + Quoted(key) + " в раздел [Common]");
  }
}

void ReadText(const TEntry& entry, TImportDescription& description) {
  if (SameText(entry.key, "Delimiter")) {
    description.delimiter = ParseChar(entry, "Tab", '\t');
  } else if (SameText(entry.key, "Quote")) {
    // An empty value switches quoting off. That differs from leaving the key out, which keeps the
    // value TImportDescription starts with.
    if (entry.value.empty()) {
      description.quote.reset();
    } else {
      description.quote = ParseChar(entry, "", 0);
    }
  } else if (SameText(entry.key, "CodePage")) {
    if (entry.value == "1251") {
      description.encoding = TTextEncoding::kWindows1251;
    } else if (SameText(entry.value, "UTF-8")) {
      description.encoding = TTextEncoding::kUtf8;
    } else {
      Refuse("непозната кодова таблица " + Quoted(entry.value));
    }
  } else {
    Refuse("непознат ключ " + Quoted(entry.key) + " в раздел [Text]");
  }
}

void ReadDataFormat(const TEntry& entry, TImportDescription& description) {
  if (SameText(entry.key, "DecimalSeparator")) {
    description.decimal_separator = ParseChar(entry, "", 0);
  } else if (SameText(entry.key, "ThousandSeparator")) {
    // As with Quote, an empty value means no separator, while a missing key keeps the initial one.
    // A blank has to be spelled Space because values are trimmed.
    if (entry.value.empty()) {
      description.thousand_separator.reset();
    } else {
      description.thousand_separator = ParseChar(entry, "Space", ' ');
    }
  } else if (SameText(entry.key, "DateFormat")) {
    // Only emptiness is refused here; the format itself is stored unchecked.
    if (entry.value.empty()) Refuse("празен формат на датите");
    description.date_format = entry.value;
  } else {
    Refuse("непознат ключ " + Quoted(entry.key) + " в раздел [DataFormat]");
  }
}

// SkipText<n>: the number, or 0 when the key is no such key.
int SkipTextNumber(std::string_view key) {
  constexpr std::string_view kPrefix = "skiptext";
  const std::string lower = LowerCase(key);
  // The size test refuses a bare "SkipText" and guarantees that *first below points at a
  // character.
  if (!std::string_view(lower).starts_with(kPrefix) || lower.size() == kPrefix.size()) return 0;
  int number = 0;
  const char* first = lower.data() + kPrefix.size();
  const char* last = lower.data() + lower.size();
  const auto [end, error] = std::from_chars(first, last, number);
  // Refusing a leading zero gives each number a single spelling. Otherwise SkipText1 and
  // SkipText01 would pass the duplicate check, which goes by the key's text, and the later one
  // would silently replace the earlier. It also keeps SkipText0 from being a key, which frees 0 to
  // mean "no such key".
  if (error != std::errc() || end != last || *first == '0' || number > kMaxSkipTexts) return 0;
  return number;
}

void ReadCondition(const TEntry& entry, TImportDescription& description, std::map<int, TSkipText>& skip_texts) {
  if (SameText(entry.key, "SkipEmpty")) {
    std::string_view rest = entry.value;
    while (true) {
      const std::size_t semicolon = rest.find(';');
      // "A;C" gives two columns. An empty piece is refused by CheckedColumn, so "A;;C", "A;" and
      // an empty value all fail.
      description.skip_empty.push_back(CheckedColumn(entry, TrimBlanks(rest.substr(0, semicolon))));
      if (semicolon == std::string_view::npos) break;
      rest = rest.substr(semicolon + 1);
    }
    return;
  }
  const int number = SkipTextNumber(entry.key);
  if (number == 0) Refuse("непознат ключ " + Quoted(entry.key) + " в раздел [Condition]");
  // Only the first semicolon separates, so the text may hold others: "B;x;y" means column B and
  // text "x;y". The text may be empty, the column may not.
  const std::size_t semicolon = entry.value.find(';');
  if (semicolon == std::string::npos) {
    Refuse("условието " + entry.key + " не е от вида колона;текст");
  }
  const std::string_view value = entry.value;
  // Kept by number, as the conditions may stand in any order in the file; ParseImportDescription
  // moves them into the description in ascending order.
  skip_texts[number] = {CheckedColumn(entry, TrimBlanks(value.substr(0, semicolon))),
                        std::string(TrimBlanks(value.substr(semicolon + 1)))};
}

// Column references must suit the source: letters or numbers for text and
// workbooks, field names for DBF tables.
void CheckColumn(const TImportDescription& description, const std::string& column) {
  if (description.source == TImportSourceKind::kDbf) {
    // This checks the characters only, not whether the table has such a field. The column is not
    // empty here, since CheckedColumn refused that while reading.
    for (char c : column) {
      const bool name_char = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
      if (!name_char) Refuse(Quoted(column) + " не е име на поле на DBF таблица");
    }
  } else if (ColumnIndex(column) < 0) {
    Refuse(Quoted(column) + " не е буква или номер на колона");
  }
}

void CheckColumns(const TImportDescription& description) {
  for (const TImportMapping& mapping : description.mappings) CheckColumn(description, mapping.column);
  for (const std::string& column : description.skip_empty) CheckColumn(description, column);
  for (const TSkipText& skip : description.skip_texts) CheckColumn(description, skip.column);
}

// Spells a mark for the file. Tab goes by name because the reader trims values and would lose the
// character itself; a blank goes by name only where the key has one.
std::string CharText(char c, std::string_view space_name) {
  if (c == '\t') return "Tab";
  if (c == ' ' && !space_name.empty()) return std::string(space_name);
  return std::string(1, c);
}

}  // namespace

// Gives the zero-based index of a column written as letters in either case or as a one-based
// number, and -1 for anything else: "A" and "1" give 0, "AB" and "28" give 27. Mixed forms such as
// "A1" or "1A" are refused.
int ColumnIndex(std::string_view column) {
  // Five characters are enough for 16384 and keep the sums below far inside int: "ZZZZZ" comes to
  // 12 356 630.
  if (column.empty() || column.size() > 5) return -1;
  int index = 0;
  if (column.front() >= '0' && column.front() <= '9') {
    for (char c : column) {
      if (c < '0' || c > '9') return -1;
      index = index * 10 + (c - '0');
    }
    return index >= 1 && index <= kMaxColumns ? index - 1 : -1;
  }
  for (char c : column) {
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper < 'A' || upper > 'Z') return -1;
    // Letters count from 1 to 26 with no zero, which is why AA (1*26 + 1 = 27) comes right after Z
    // (26).
    index = index * 26 + (upper - 'A' + 1);
  }
  return index <= kMaxColumns ? index - 1 : -1;
}

std::string ColumnLetters(int index) {
  std::string letters;
  // The inverse of the letter form of ColumnIndex. Taking 1 off before each division allows for
  // the missing zero: index 27 is number 28, 27 % 26 = 1 gives B, then 27 / 26 = 1 gives A in
  // front, so "AB". A negative index gives an empty text.
  for (int number = index + 1; number > 0; number = (number - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (number - 1) % 26));
  }
  return letters;
}

// Entries are applied one by one, and the checks that span several keys wait until after the loop,
// because sections and keys may come in any order. The first refusal throws, so the caller gets
// either a complete description or none.
TImportDescription ParseImportDescription(std::string_view text) {
  TImportDescription description;
  bool marked = false;
  bool versioned = false;
  bool first_row_given = false;
  std::map<std::string, int> seen;  // section + key, lower-case
  std::map<int, TSkipText> skip_texts;
  for (const TEntry& entry : SplitEntries(Decode(text))) {
    const std::string id = entry.section + "/" + LowerCase(entry.key);
    // Mappings are left out because the loop below finds their repeats and names the field in its
    // own message. The counter starts at 0 when the key is first looked up, so only the second
    // time is refused.
    if (entry.section != kMappings && seen[id]++ > 0) {
      Refuse("ключът " + Quoted(entry.key) + " е даден два пъти");
    }
    if (entry.section == kCommon) {
      ReadCommon(entry, description, marked, versioned, first_row_given);
    } else if (entry.section == kMappings) {
      if (entry.key.empty()) Refuse("ред " + std::to_string(entry.line) + " не назовава поле");
      for (const TImportMapping& mapping : description.mappings) {
        if (SameText(mapping.field, entry.key)) {
          Refuse("полето " + Quoted(entry.key) + " е назовано два пъти");
        }
      }
      description.mappings.push_back({entry.key, CheckedColumn(entry, entry.value)});
    } else if (entry.section == kText) {
      ReadText(entry, description);
    } else if (entry.section == kDataFormat) {
      ReadDataFormat(entry, description);
    } else {
      ReadCondition(entry, description, skip_texts);
    }
  }
  if (!marked || !versioned) {
    Refuse("липсват ключовете Format=" + std::string(kDescriptionFormatName) +
           " и Version=" + std::to_string(kDescriptionVersion) + " в раздел [Common] (описание на друга програма?)");
  }
  // Has to wait for the whole file, as HeaderRows may follow any other key. With HeaderRows=2 the
  // data starts at row 3.
  if (!first_row_given) description.first_row = description.header_rows + 1;
  if (description.first_row <= description.header_rows) {
    Refuse("първият ред с данни (FirstRow) е заглавен ред");
  }
  if (description.mappings.empty()) Refuse("няма нито едно поле в раздел [Mappings]");
  CheckMarksDiffer(description);
  CheckMarksOutsideNumbers(description);
  // The map yields ascending numbers, so SkipText2 comes before SkipText10, and gaps close up.
  // This must precede CheckColumns, which looks at description.skip_texts.
  for (auto& [number, skip] : skip_texts) description.skip_texts.push_back(std::move(skip));
  CheckColumns(description);
  return description;
}

// Writes the form that ParseImportDescription reads. Nothing is checked here, so a description
// filled in by other means is written as it stands.
std::string ImportDescriptionText(const TImportDescription& d) {
  // Indexed by the numeric value of TImportSourceKind, so the order here must follow the
  // enumerators.
  static constexpr const char* kSourceNames[] = {"Text", "Excel", "DBF"};
  std::string text;
  const auto line = [&text](std::string_view key, std::string_view value) {
    text.append(key).append("=").append(value).append("\r\n");
  };
  text += "[Common]\r\n";
  line("Format", kDescriptionFormatName);
  line("Version", std::to_string(kDescriptionVersion));
  line("SourceType", kSourceNames[static_cast<int>(d.source)]);
  line("FileName", d.file_name);
  line("Sheet", d.sheet);
  line("HeaderRows", std::to_string(d.header_rows));
  line("FirstRow", std::to_string(d.first_row));
  text += "\r\n[Mappings]\r\n";
  for (const TImportMapping& mapping : d.mappings) line(mapping.field, mapping.column);
  text += "\r\n[Text]\r\n";
  line("Delimiter", CharText(d.delimiter, ""));
  // A missing quote is written as an empty value and not left out, so that it reads back as "no
  // quote" and not as the initial value.
  line("Quote", d.quote ? std::string(1, *d.quote) : std::string());
  line("CodePage", d.encoding == TTextEncoding::kUtf8 ? "UTF-8" : "1251");
  text += "\r\n[DataFormat]\r\n";
  line("DecimalSeparator", std::string(1, d.decimal_separator));
  line("ThousandSeparator", d.thousand_separator ? CharText(*d.thousand_separator, "Space") : "");
  line("DateFormat", d.date_format);
  text += "\r\n[Condition]\r\n";
  // Left out when there are no columns, because an empty SkipEmpty would be refused on reading for
  // naming no column.
  if (!d.skip_empty.empty()) {
    std::string columns;
    for (const std::string& column : d.skip_empty) {
      if (!columns.empty()) columns += ';';
      columns += column;
    }
    line("SkipEmpty", columns);
  }
  for (std::size_t i = 0; i < d.skip_texts.size(); ++i) {
    // Numbered afresh from 1 in the order held, so conditions read as SkipText2 and SkipText5 are
    // written as SkipText1 and SkipText2.
    line("SkipText" + std::to_string(i + 1), d.skip_texts[i].column + ";" + d.skip_texts[i].text);
  }
  // Windows-1251 as the profile keeps its texts, unless a character would be lost.
  const std::string ansi = Utf8ToCodePage(kAnsiCodePage, text);
  // Converting back and comparing shows whether any character was lost on the way to Windows-1251;
  // only an exact match is returned in that encoding.
  if (CodePageToUtf8(kAnsiCodePage, ansi) == text) return ansi;
  return std::string(kUtf8Bom) + text;
}
