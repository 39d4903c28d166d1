// Fuzzes the engine with SQL text, through the components the application
// and sql-shell use. Each run starts a fresh engine holding two memory
// tables: A with a column of every type (a primary key, a secondary and a
// unique index, a row of values and rows of nulls) and B keyed on two
// columns. The input up to the first line "@@" is cut into statements as
// sql-shell cuts them; each runs in a query of its own, a row statement
// opened and read to its end. The lines after "@@" drive the table
// component, one operation a line, its first byte the operation:
//   t NAME       open the table NAME (A at first)
//   f TEXT       filter by TEXT and walk; F drops the filter
//   r NAME       order by the index NAME and walk
//   i / e / a V  insert / edit the current row / append and cancel, the
//                fields in order taking the tab-separated values (\N null)
//   d            delete the current row;  n  move to the next one
//   l F<TAB>V    locate the value V in the field F
//   q SQL|V|V..  prepare SQL and bind its parameters to the values, then
//                open or execute it
//   x            export the table as an SQL script, run the script and
//                check that it rebuilt the same rows
// Errors of the engine (ETesselException) and of the data-set framework
// (EDatabaseError, EConvertError) are answers; anything else escaping, a
// setup that fails or an export that does not rebuild its table is a
// finding.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/data/db_error.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/dataset/query.h"
#include "sqlengine/sql/dataset/table.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/statement/local_sql_processor.h"
#include "sqlengine/storage/base/exception.h"
#include "tools/sql_statements.h"

namespace {

// No walk over what a fuzzer's input can make has this many steps.
constexpr int kMaxSteps = 200'000;

// Windows-1251: "Сметка", "Сума".
constexpr std::string_view kSetup =
    "CREATE TABLE A (ID INTEGER, C CHAR(6), S VARCHAR(20), WC WIDECHAR(4), WS WIDESTRING(10), I8 SHORTINT,"
    " I16 SMALLINT, I64 LARGEINT, W WORD, BT BYTE, U CARDINAL, AI AUTOINC, F FLOAT, SG SINGLE, X EXTENDED,"
    " L BOOLEAN, M CURRENCY, D DATE, T TIME, DT DATETIME, TS TIMESTAMP, BY BYTES(4), VB VARBYTES(8), BL BLOB,"
    " G GRAPHIC, ME MEMO, FM FORMATTEDMEMO, WM WIDEMEMO, PRIMARY KEY PK_A (ID));\n"
    "CREATE INDEX A_S ON A (S NOCASE, D DESC);\n"
    "CREATE UNIQUE INDEX A_I64 ON A (I64);\n"
    "INSERT INTO A (ID, C, S, WC, WS, I8, I16, I64, W, BT, U, F, SG, X, L, M, D, T, DT, TS, BL, ME, FM, WM)"
    " VALUES (1, 'abc', '\xD1\xEC\xE5\xF2\xEA\xE0', 'w', 'wide', -8, -16, 9000000000, 65535, 255, 4000000000,"
    " 1.5, -2.25, 3.125, TRUE, 1234.5678, TODATE('29.02.2024', 'dd.mm.yyyy'),"
    " TODATE('13:14:15', 'hh24:nn:ss'), TODATE('31.12.1999 23:59:58', 'dd.mm.yyyy hh24:nn:ss'),"
    " TODATE('01.01.2000 00:00:01', 'dd.mm.yyyy hh24:nn:ss'), TOBLOB('AAEC/w==', MIME64), '\xD1\xF3\xEC\xE0',"
    " 'fm', 'wm');\n"
    "INSERT INTO A (ID) VALUES (2);\n"
    "INSERT INTO A (ID, S, I64, M, D) VALUES (3, 'x', -5, -0.01, TODATE('01.02.2024', 'dd.mm.yyyy'));\n"
    "INSERT INTO A (ID, S) VALUES (4, NULL);\n"
    "CREATE TABLE B (AID INTEGER, N INTEGER, NAME VARCHAR(10), AMOUNT CURRENCY, PRIMARY KEY PK_B (AID, N));\n"
    "INSERT INTO B VALUES (1, 1, 'one', 1.5);\n"
    "INSERT INTO B VALUES (1, 2, NULL, NULL);\n"
    "INSERT INTO B VALUES (3, 1, 'three', -2);\n";

// The framework's and the engine's own errors, which a caller shows.
#define MIROL_ANSWERS                 \
  catch (const ETesselException&) {   \
  }                                   \
  catch (const EDatabaseError&) {     \
  }                                   \
  catch (const EConvertError&) {      \
  }                                   \
  catch (const EAbort&) {             \
  }

// Every value of every row, as text: what an export must give back.
std::string Walk(TDataSet& data) {
  std::string rows;
  int steps = 0;
  for (data.First(); !data.Eof(); data.Next()) {
    if (++steps > kMaxSteps) std::abort();
    for (int index = 0; index < data.Fields().Count(); ++index) {
      TField& field = data.Fields()[index];
      ReadFuzzField(field);
      rows += field.IsNull() ? std::string("\\N") : field.AsString();
      rows += '\t';
    }
    rows += '\n';
  }
  return rows;
}

void RunStatement(const std::string& text) {
  TTesselQuery query;
  query.SetSQLText(text);
  if (TTesselLocalSQLProcessor::TextReturnsRows(query.SQLText())) {
    query.Open();
    Walk(query);
    query.Close();
  } else {
    query.ExecSQL();
  }
}

void RunScript(std::string_view script, bool must_succeed) {
  for (const TSqlPiece& piece : SplitStatements(std::string(script))) {
    if (must_succeed) {
      RunStatement(piece.text);
      continue;
    }
    try {
      RunStatement(piece.text);
    }
    MIROL_ANSWERS
  }
}

std::vector<std::string> Cut(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

void SetFields(TDataSet& data, const std::string& values) {
  const std::vector<std::string> parts = Cut(values, '\t');
  for (std::size_t index = 0; index < parts.size() && index < static_cast<std::size_t>(data.Fields().Count()); ++index) {
    TField& field = data.Fields()[static_cast<int>(index)];
    if (parts[index] == "\\N") {
      field.Clear();
    } else {
      field.SetAsString(parts[index]);
    }
  }
}

// The values a parameter takes by its position: texts, numbers, dates and
// null, so that every conversion of a bound value is reached.
void BindParam(TParam& param, const std::string& value, std::size_t position) {
  if (value == "\\N") {
    param.Clear();
    return;
  }
  switch (position % 5) {
    case 0: param.SetAsString(value); return;
    case 1: param.SetAsInteger(static_cast<std::int32_t>(std::strtol(value.c_str(), nullptr, 10))); return;
    case 2: param.SetAsFloat(std::strtod(value.c_str(), nullptr)); return;
    case 3: param.SetAsLargeInt(std::strtoll(value.c_str(), nullptr, 10)); return;
    default: param.SetAsDateTime(static_cast<TDateTime>(std::strtod(value.c_str(), nullptr))); return;
  }
}

void RunPrepared(const std::string& argument) {
  const std::vector<std::string> parts = Cut(argument, '|');
  TTesselQuery query;
  query.SetSQLText(parts[0]);
  query.Prepare();
  for (int index = 0; index < query.Params().Count(); ++index) {
    const std::size_t at = static_cast<std::size_t>(index) + 1;
    BindParam(query.Params()[index], at < parts.size() ? parts[at] : "\\N", at);
  }
  if (TTesselLocalSQLProcessor::TextReturnsRows(query.SQLText())) {
    query.Open();
    Walk(query);
    query.Close();
  } else {
    query.ExecSQL();
  }
}

// The script of an open table, run again, gives the table back row for
// row, and exports the same script again.
void ExportAndRebuild(TTesselTable& table) {
  const std::string name = table.TableName();
  std::string script;
  table.Cursor()->ExportToSQL(true, true, script, false, true, true, true, true);
  const std::string rows = Walk(table);
  table.Close();
  RunScript(script, true);
  table.SetTableName(name);
  table.Open();
  if (Walk(table) != rows) std::abort();
  std::string again;
  table.Cursor()->ExportToSQL(true, true, again, false, true, true, true, true);
  if (again != script) std::abort();
}

void RunOperation(TTesselTable& table, char operation, const std::string& argument) {
  if (operation == 't') {
    table.Close();
    table.SetTableName(argument);
    if (table.Exists()) table.Open();
    return;
  }
  if (operation == 'q') {
    RunPrepared(argument);
    return;
  }
  if (!table.Active()) return;
  switch (operation) {
    case 'f':
      table.SetFilter(argument);
      table.SetFiltered(true);
      Walk(table);
      break;
    case 'F': table.SetFiltered(false); break;
    case 'r':
      table.SetIndexName(argument);
      Walk(table);
      break;
    case 'i':
      table.Insert();
      SetFields(table, argument);
      table.Post();
      break;
    case 'e':
      table.Edit();
      SetFields(table, argument);
      table.Post();
      break;
    case 'a':
      table.Append();
      SetFields(table, argument);
      table.Cancel();
      break;
    case 'd': table.Delete(); break;
    case 'n': table.Next(); break;
    case 'l': {
      const std::vector<std::string> parts = Cut(argument, '\t');
      if (parts.size() >= 2) table.Locate(parts[0], TVariant(parts[1]), TLocateOptions());
      break;
    }
    case 'x': ExportAndRebuild(table); break;
    default: break;
  }
}

void RunOperations(std::string_view operations) {
  TTesselTable table;
  table.SetTableName("A");
  try {
    // The statements may have dropped it.
    if (table.Exists()) table.Open();
  }
  MIROL_ANSWERS
  int count = 0;
  for (const std::string& line : Cut(operations, '\n')) {
    if (line.empty()) continue;
    if (++count > 64) break;
    try {
      RunOperation(table, line[0], line.substr(1));
    }
    MIROL_ANSWERS
    // A failed post leaves the row being edited; the next operation starts
    // from a browsing table.
    try {
      if (table.Active()) table.Cancel();
    }
    MIROL_ANSWERS
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view sql = input;
  std::string_view operations;
  if (input.starts_with("@@\n")) {
    sql = {};
    operations = input.substr(3);
  } else if (const std::size_t mark = input.find("\n@@\n"); mark != std::string_view::npos) {
    sql = input.substr(0, mark);
    operations = input.substr(mark + 4);
  }
  TTesselEngineScope engine;
  RunScript(kSetup, true);
  RunScript(sql, false);
  RunOperations(operations);
  return 0;
}
