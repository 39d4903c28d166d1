// Running an import description (app/inputs/import_description.h): the rows of a
// source file (app/inputs/import_source.h) appended to a target data set, and the
// first rows of a source for the wizard's preview.
//
// RunImport reads the whole source before it appends the first row: every
// mapped field is found in the target (by its name, or else by its display
// name, letter case not counting), every source column in the source, and
// every value is converted, so a description that does not fit the target
// or a value that does not fit its field appends nothing. A row is taken
// when its number is FirstRow or more, not every cell of it is empty, and
// no condition skips it. Values by the target field's type:
//   - text fields: the cell's text as the source shows it (Windows-1251 in
//     the field; a text longer than the field is cut to it);
//   - number fields (integer, float, currency): a number cell as it is; a
//     text without blanks at either end, read with the description's
//     decimal and thousand separators (an optional sign, digits, maybe in
//     groups of three split by the thousand separator, the decimal
//     separator and digits, an optional exponent when not grouped); an
//     empty text gives null;
//   - currency fields and the import targets' amounts
//     (app/parts/import_targets.h) take a text or a DBF number straight from
//     its decimal digits, never through a double, so no cent is lost up to
//     the currency type's limit;
//   - date fields: a number or date cell as it is; a text in the
//     description's date format; an empty text gives null.
// The rows are appended in source order through Append and Post.
//
// Failures (EReadDataError, UTF-8): kDescriptionNotUnderstood + the field
// for a mapped field the target lacks or cannot take; the source's own
// failures; kImportValueMessage + the value (its hidden blanks shown,
// ShownValue, and a figure beyond the range grouped), its row and column (a
// DBF source: its record and field) and what it should be; a date, time,
// truth or error value in an amount field is refused as such
// (app/inputs/amount_cells.h). Only a failure of the target itself while appending (a
// required field left null) leaves the rows appended before it.
#ifndef MIROL_APP_IMPORT_RUN_H
#define MIROL_APP_IMPORT_RUN_H

#include <functional>
#include <string>
#include <vector>

#include "app/inputs/import_description.h"

class TDataSet;

inline constexpr const char* kImportValueMessage = "Стойността не може да бъде заредена: ";

// What a long import tells a person while it runs (a source of 150 000
// lines takes seconds): `reading` with the source rows read so far, then
// `appending` with the rows appended and their number. Each is called at
// the start, every kImportProgressStep rows and at the end; either may be
// empty.
inline constexpr int kImportProgressStep = 1000;
struct TImportProgress {
  std::function<void(int read)> reading;
  std::function<void(int appended, int total)> appending;
};

// Appends the rows of `file_name` (UTF-8) to the open `target`; returns how
// many. `source_rows`, when given, gets each appended row's number in the
// source, in the order appended.
int RunImport(const TImportDescription& description, const std::string& file_name, TDataSet& target,
              const TImportProgress& progress = {}, std::vector<int>* source_rows = nullptr);

// The first rows of a source, whatever the description's first row and
// conditions: the texts of the cells (UTF-8), each row with its number.
struct TImportPreview {
  std::vector<std::string> field_names;  // a DBF table's fields; empty otherwise
  std::vector<int> row_numbers;
  std::vector<std::vector<std::string>> rows;
  int column_count = 0;  // of the widest row
};
TImportPreview PreviewImportSource(const TImportDescription& description, const std::string& file_name, int max_rows);

#endif  // MIROL_APP_IMPORT_RUN_H
