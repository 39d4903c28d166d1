// The import description: how an input of any other format is read into a
// target table (the paragraph amounts into Par, the trial balance into TB).
// The profile keeps it as text (B3_SMI, BALANCE_SMI); the import wizard
// writes it (app/ui/inputs/import_wizard_dialog.h) and app/inputs/import_run.h runs it.
//
// The text is INI-like, in Windows-1251 as the profile keeps it (a text that
// begins with a UTF-8 byte-order mark, or is valid UTF-8 throughout, is read
// as UTF-8), lines ending in CR LF or LF. Blank lines and lines beginning with ";" are comments.
// Section and key names do not depend on letter case. Every key may appear
// once; a key or section this reader does not know, a line that is no
// "key=value", a value out of its range or a missing marker makes the whole
// description refused (EReadDataError kDescriptionNotUnderstood + what, in
// Bulgarian, naming it): a description is never half read.
//
//   [Common]
//   Format=MirolImport      required: marks a description of this program
//   Version=1               required: the only version there is
//   SourceType=Text         Text (delimited text: CSV, TSV), Excel (.xls,
//                           .xlsx), DBF (a DBF table)
//   FileName=...            the file the description was made with; a read
//                           takes the input file chosen for the profile
//   Sheet=...               Excel: the worksheet, letter case not counting;
//                           empty or missing: the first worksheet
//   HeaderRows=1            rows at the top that are headers, not data
//                           (0 to 1000, default 0); the last of them names
//                           the columns in the wizard
//   FirstRow=2              the first data row, 1-based (default
//                           HeaderRows + 1, never a header row)
//   [Mappings]
//   <field>=<column>        a field of the target (its name or its display
//                           name) takes the value of a source column: a
//                           column letter ("C") or number ("3") for Text and
//                           Excel, a field name for DBF. Fields not named
//                           stay null.
//   [Text]                  (Text sources only)
//   Delimiter=;             one character, or Tab (default ";")
//   Quote="                 one character, empty for none (default '"');
//                           a quote inside a quoted value is doubled
//   CodePage=1251           1251 or UTF-8 (default 1251)
//   [DataFormat]            how text cells become numbers and dates
//   DecimalSeparator=,      one character (default ",")
//   ThousandSeparator=      one character, Space for a blank (which takes
//                           the no-break spaces U+00A0 and U+202F too), empty
//                           for none (default none); never the decimal
//                           separator. It stands only between groups of
//                           three digits ("1 234 567,89")
//   DateFormat=dd.mm.yyyy   d, dd, m, mm, yy, yyyy and separators (default
//                           dd.mm.yyyy); a two-digit year below 50 is of
//                           the 2000s, any other of the 1900s
//   [Condition]
//   SkipEmpty=A;C           a row is skipped when one of these columns is
//                           empty
//   SkipText1=B;Общо        a row is skipped when the column's text, without
//                           blanks at either end, is this text (letter case
//                           not counting); SkipText1 .. SkipText99
//
// Rows whose every cell is empty are no data and are always skipped.
#ifndef MIROL_APP_IMPORT_DESCRIPTION_H
#define MIROL_APP_IMPORT_DESCRIPTION_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kDescriptionNotUnderstood = "Описанието за зареждане не може да бъде прочетено: ";
inline constexpr const char* kDescriptionFormatName = "MirolImport";
inline constexpr int kDescriptionVersion = 1;
inline constexpr int kMaxHeaderRows = 1000;
inline constexpr int kMaxSkipTexts = 99;

enum class TImportSourceKind : std::uint8_t { kText, kExcel, kDbf };
enum class TTextEncoding : std::uint8_t { kWindows1251, kUtf8 };

struct TImportMapping {
  std::string field;   // target field name or display name, UTF-8
  std::string column;  // source column: letters or number, or a DBF field name
  bool operator==(const TImportMapping&) const = default;
};

struct TSkipText {
  std::string column;
  std::string text;  // UTF-8, compared without blanks at either end
  bool operator==(const TSkipText&) const = default;
};

// Texts are UTF-8. Intentionally copyable.
struct TImportDescription {
  TImportSourceKind source = TImportSourceKind::kText;
  std::string file_name;
  std::string sheet;
  int header_rows = 0;
  int first_row = 1;                     // > header_rows
  std::vector<TImportMapping> mappings;  // in the order written
  char delimiter = ';';
  std::optional<char> quote = '"';
  TTextEncoding encoding = TTextEncoding::kWindows1251;
  char decimal_separator = ',';
  std::optional<char> thousand_separator;
  std::string date_format = "dd.mm.yyyy";
  std::vector<std::string> skip_empty;  // columns
  std::vector<TSkipText> skip_texts;    // SkipText1, SkipText2, ... in order
  bool operator==(const TImportDescription&) const = default;
};

// The description in `text` (the stored bytes). Raises EReadDataError
// kDescriptionNotUnderstood + what it did not understand.
TImportDescription ParseImportDescription(std::string_view text);

// The stored text of `description` (CR LF; Windows-1251, or UTF-8 with its
// byte-order mark when a text has a character Windows-1251 lacks); parsing
// it gives `description` back.
std::string ImportDescriptionText(const TImportDescription& description);

// The 0-based index of a column given as letters ("A", "ab": 0, 27) or as
// a 1-based number ("3": 2); -1 for anything else or beyond 16384 columns.
int ColumnIndex(std::string_view column);
// The letters of a 0-based column index.
std::string ColumnLetters(int index);

#endif  // MIROL_APP_IMPORT_DESCRIPTION_H
