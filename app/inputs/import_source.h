// The sources an import description reads (app/inputs/import_description.h): a
// delimited text file, a workbook sheet or a DBF table, each seen as rows of
// cells. The file is only read: a DBF table is opened read-only and stays
// byte for byte as it was, a workbook is read straight from its bytes.
//
// Rows are numbered from 1 as the source counts them: text records (a
// quoted value may span lines), sheet rows, DBF records (deleted ones are
// left out, as every walk over a table leaves them out). Columns are
// numbered from 0: text values in order, sheet columns from A, DBF fields in
// their order.
//
// Delimited text: a Windows-1251 file, or UTF-8 (the description's code page,
// or a UTF-8 byte-order mark at the start, which is dropped). Values are
// separated by the delimiter; a value that begins with the quote runs to
// the next single quote, a doubled quote standing for one; CR LF, LF and CR
// end a record outside quotes.
//
// Failures (EReadDataError, UTF-8, naming the file): a file that cannot be
// read, a quote left open, a workbook that cannot be read or lacks the
// sheet, a DBF file the reader refuses.
#ifndef MIROL_APP_IMPORT_SOURCE_H
#define MIROL_APP_IMPORT_SOURCE_H

#include <memory>
#include <string>
#include <vector>

#include "app/inputs/amount_cells.h"
#include "app/inputs/import_description.h"
#include "platform/data/currency.h"

// One cell of a source row. Intentionally copyable.
struct TSourceCell {
  TInputValueKind kind = TInputValueKind::kEmpty;  // what the source holds
  std::string text;  // as the source shows it, UTF-8
  bool has_number = false;
  bool is_date = false;     // number is a date (days since 30.12.1899)
  double number = 0;        // a workbook number or a DBF numeric or date value
  bool has_amount = false;  // a DBF number read exactly into amount
  TCurrency amount;         // number to the last cent, from the stored digits

  // The cell for the amount decision (app/inputs/amount_cells.h); `text`
  // stands for the text a kText cell holds. Valid while the cell and `text` are.
  TInputValue Input(std::string_view text) const {
    TInputValue input;
    input.kind = kind;
    input.number = number;
    input.exact = has_amount;
    input.amount = amount;
    input.text = text;
    return input;
  }
};

class TImportSource {
 public:
  virtual ~TImportSource() = default;

  // The next row into `cells` (resized to the row's cells), false at the
  // end. `row_number` is the row's number in the source.
  virtual bool NextRow(std::vector<TSourceCell>& cells, int& row_number) = 0;
  // A DBF table's field names, in order; empty for the other sources.
  virtual std::vector<std::string> FieldNames() const { return {}; }
};

// The source `file_name` (UTF-8) as `description` says to read it.
std::unique_ptr<TImportSource> OpenImportSource(const TImportDescription& description, const std::string& file_name);

// The worksheet names of the workbook `file_name`, for the wizard.
std::vector<std::string> WorkbookSheetNames(const std::string& file_name);

#endif  // MIROL_APP_IMPORT_SOURCE_H
