// sql-shell: runs SQL text through the engine's public components, for
// checking the engine by hand and in end-to-end tests.
//
//   sql-shell [--marks] [--header] [--stop] [--whole] [--load TABLE=PATH.dbf]...
//             [--param NAME=VALUE]... [--null-param NAME]... [--export TABLE]...
//             [FILE | -]
//
// Input: UTF-8 from FILE or standard input, converted to Windows-1251 (a
// character without a 1251 form is an input error). The text is cut into
// statements at ";" by the lexer's rules (quotes, brackets and comments
// hide a ";"); pieces without a token are skipped. Each statement runs in
// its own query of the default session on "MEMORY": opened when its first
// token is SELECT or "(", else executed. --whole gives the whole text to
// one query. A failing statement does not stop the next unless --stop.
//
// --load TABLE=PATH imports a DBF file (opened read-only) into the memory
// table TABLE before the statements; each line of the import's log prints
// as "log: LINE" and counts as a failure. --param NAME=VALUE binds a decimal
// integer within 32 bits as Integer, a wider one as LargeInt, a number with
// "." as Float, anything else as text ("NAME=" an empty text);
// --null-param NAME binds null. A parameter the text does not name is
// ignored. --export TABLE prints, after the statements, the SQL script of
// the memory table TABLE (its DROP and CREATE TABLE, indexes and rows, with
// BLOB data; lines end in CR LF), which the tool reads back as input.
//
// Output (standard output, UTF-8), in statement order: rows one line each,
// values separated by tabs; with --header first a line of column names; a
// failure as "error NNNNN: MESSAGE" (00000 for an error that is not the
// engine's; the message whole, a zero byte shown as \0; "line N, column M"
// counted in the input, not in the statement). With --marks: "@@ N"
// before statement N (from 1), "ok R" after a statement without rows (R
// rows affected), "rows C" (C columns) before
// the rows of a row statement, "@@ end" at the end. Values: NULL as \N;
// texts with tab, line feed, carriage return and backslash as \t, \n, \r,
// \\; integers in decimal; floating and currency values as the shortest
// text that reads back as the same double ("." as decimal point); Boolean
// 1 / 0; dates yyyy-mm-dd, times hh:nn:ss.zzz, time stamps yyyy-mm-dd
// hh:nn:ss.zzz; binary values as \x and lower-case hex. With --marks an
// exported script follows a line "@@ export TABLE".
//
// Exit status: 0 when every statement and load succeeded and the output
// was written whole, 1 when one failed or the output could not be written
// (a full disk; said on standard error), 2 for a usage or input error.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table/dbf_table.h"
#include "platform/data/db_error.h"
#include "platform/io/file_access.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"
#include "sqlengine/sql/dataset/query.h"
#include "sqlengine/sql/dataset/table.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/statement/local_sql_processor.h"
#include "sqlengine/storage/base/exception.h"
#include "tools/sql_statements.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct TLoad {
  std::string table;
  std::string path;
};

struct TParamArg {
  std::string name;
  std::optional<std::string> value;  // nullopt: null
};

struct TOptions {
  bool marks = false;
  bool header = false;
  bool stop = false;
  bool whole = false;
  std::vector<TLoad> loads;
  std::vector<TParamArg> params;
  std::vector<std::string> exports;  // tables whose scripts are printed
  std::string input;  // empty or "-": standard input
};

class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- Arguments and input -------------------------------------------------------------------------

TOptions ParseArguments(int argc, char** argv) {
  TOptions options;
  bool input_given = false;
  for (int arg_idx = 1; arg_idx < argc; ++arg_idx) {
    const std::string_view arg = argv[arg_idx];
    auto value = [&]() -> std::string {
      if (arg_idx + 1 >= argc) throw TUsageError(std::string(arg) + " needs a value");
      return argv[++arg_idx];
    };
    if (arg == "--marks") {
      options.marks = true;
    } else if (arg == "--header") {
      options.header = true;
    } else if (arg == "--stop") {
      options.stop = true;
    } else if (arg == "--whole") {
      options.whole = true;
    } else if (arg == "--load" || arg == "--param") {
      const std::string text = value();
      const std::size_t equals = text.find('=');
      if (equals == std::string::npos || equals == 0) throw TUsageError(std::string(arg) + " needs NAME=VALUE");
      if (arg == "--load") {
        options.loads.push_back({text.substr(0, equals), text.substr(equals + 1)});
      } else {
        options.params.push_back({text.substr(0, equals), text.substr(equals + 1)});
      }
    } else if (arg == "--export") {
      options.exports.push_back(value());
    } else if (arg == "--null-param") {
      options.params.push_back({value(), std::nullopt});
    } else if (!input_given && (arg == "-" || !arg.starts_with("--"))) {
      options.input = arg;
      input_given = true;
    } else {
      throw TUsageError("unknown argument " + std::string(arg));
    }
  }
  return options;
}

std::string ReadInput(const std::string& input) {
  if (input.empty() || input == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  std::ifstream file(input, std::ios::binary);
  if (!file) throw TUsageError("cannot read " + input);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw TUsageError("cannot read " + input);
  return text;
}

// UTF-8 to the engine's code page; a character without a 1251 form (or
// bytes that are no UTF-8) would silently change the statement.
std::string ToEngineText(const std::string& utf8) {
  std::string ansi = Utf8ToAnsi(utf8);
  if (AnsiToUtf8(ansi) != utf8) throw TUsageError("the input has a character without a Windows-1251 form");
  return ansi;
}

// ---- Output ---------------------------------------------------------------------------------------

void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      // A zero byte (a wide memo's text is UTF-16) stays visible.
      case '\0': out += "\\0"; break;
      default: out += c;
    }
  }
}

std::string ShortestNumber(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof(text), value);
  return std::string(text, result.ptr);
}

std::string HexText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "\\x";
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

void AppendValue(std::string& line, TField& field) {
  if (field.IsNull()) {
    line += "\\N";
    return;
  }
  switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
      line += std::to_string(field.AsLargeInt());
      return;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
      line += ShortestNumber(field.AsFloat());
      return;
    case TFieldType::ftBoolean:
      line += field.AsBoolean() ? "1" : "0";
      return;
    case TFieldType::ftDate:
      line += FormatDateTime("yyyy\"-\"mm\"-\"dd", field.AsDateTime());
      return;
    case TFieldType::ftTime:
      line += FormatDateTime("hh\":\"nn\":\"ss\".\"zzz", field.AsDateTime());
      return;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
      line += FormatDateTime("yyyy\"-\"mm\"-\"dd hh\":\"nn\":\"ss\".\"zzz", field.AsDateTime());
      return;
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
      line += HexText(field.AsString());
      return;
    default:
      AppendEscaped(line, AnsiToUtf8(field.AsString()));
  }
}

// The first failed write's errno; 0 while every write succeeded. A full
// disk must not pass for a finished run.
int write_error = 0;

void Print(const std::string& line) {
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() && write_error == 0) {
    write_error = errno != 0 ? errno : EIO;
  }
}

// The engine counts the positions in its messages ("line N, column M")
// from the start of the text it was given, which is the statement; a
// person looks for them in the file. Lines below the statement's first keep
// their columns, its first line starts at the statement's column.
std::string PositionsInFile(const std::string& message, const TSqlPiece& piece) {
  static constexpr std::string_view kLine = "line ";
  static constexpr std::string_view kColumn = ", column ";
  std::string moved;
  std::size_t pos = 0;
  for (std::size_t at = message.find(kLine); at != std::string::npos; at = message.find(kLine, pos)) {
    moved.append(message, pos, at + kLine.size() - pos);
    pos = at + kLine.size();
    const char* first = message.data() + pos;
    const char* last = message.data() + message.size();
    int line = 0;
    const auto [line_end, line_ec] = std::from_chars(first, last, line);
    if (line_ec != std::errc() || std::string_view(line_end, static_cast<std::size_t>(last - line_end)).substr(0, kColumn.size()) != kColumn) {
      continue;
    }
    int column = 0;
    const auto [column_end, column_ec] = std::from_chars(line_end + kColumn.size(), last, column);
    if (column_ec != std::errc()) continue;
    if (line == 1) column += piece.column - 1;
    line += piece.line - 1;
    moved += std::to_string(line) + std::string(kColumn) + std::to_string(column);
    pos = static_cast<std::size_t>(column_end - message.data());
  }
  moved.append(message, pos);
  return moved;
}

// "error NNNNN: MESSAGE", the message without the engine's code suffix
// and with its positions counted in the file when a statement is given.
void PrintError(const std::exception& error, const TSqlPiece* piece = nullptr) {
  std::int32_t code = 0;
  std::string message = error.what();
  if (const auto* engine_error = dynamic_cast<const ETesselException*>(&error)) {
    code = engine_error->NativeError();
    // Whole: a zero byte of a literal would end what() early.
    message = engine_error->Message();
    const std::size_t suffix = message.rfind(" - Native error: ");
    if (suffix != std::string::npos) message.resize(suffix);
    if (piece != nullptr) message = PositionsInFile(message, *piece);
  }
  char number[16];
  std::snprintf(number, sizeof(number), "%05d", static_cast<int>(code));
  std::string line = std::string("error ") + number + ": ";
  AppendEscaped(line, AnsiToUtf8(message));
  Print(line + "\n");
}

// ---- Running ----------------------------------------------------------------------------------------

// A decimal integer within 32 bits is an Integer, a wider one a LargeInt,
// a number with "." a Float, anything else a text.
void BindValue(TParam& param, const std::string& value) {
  const char* first = value.data();
  const char* last = value.data() + value.size();
  std::int64_t integer = 0;
  if (!value.empty()) {
    const auto [ptr, ec] = std::from_chars(first, last, integer);
    if (ec == std::errc() && ptr == last) {
      if (integer >= INT32_MIN && integer <= INT32_MAX) {
        param.SetAsInteger(static_cast<std::int32_t>(integer));
      } else {
        param.SetAsLargeInt(integer);
      }
      return;
    }
  }
  if (value.find('.') != std::string::npos) {
    double number = 0;
    const auto [ptr, ec] = std::from_chars(first, last, number, std::chars_format::fixed);
    if (ec == std::errc() && ptr == last) {
      param.SetAsFloat(number);
      return;
    }
  }
  param.SetAsString(ToEngineText(value));
}

void BindParams(TTesselQuery& query, const TOptions& options) {
  for (const TParamArg& arg : options.params) {
    TParam* param = query.Params().FindParam(ToEngineText(arg.name));
    if (param == nullptr) continue;
    if (arg.value.has_value()) {
      BindValue(*param, *arg.value);
    } else {
      param->Clear();
    }
  }
}

void PrintRows(TTesselQuery& query, const TOptions& options) {
  const int count = query.Fields().Count();
  if (options.marks) Print("rows " + std::to_string(count) + "\n");
  std::string line;
  if (options.header) {
    for (int field_idx = 0; field_idx < count; ++field_idx) {
      if (field_idx > 0) line += '\t';
      AppendEscaped(line, AnsiToUtf8(query.Fields()[field_idx].FieldName()));
    }
    Print(line + "\n");
  }
  for (query.First(); !query.Eof(); query.Next()) {
    line.clear();
    for (int field_idx = 0; field_idx < count; ++field_idx) {
      if (field_idx > 0) line += '\t';
      AppendValue(line, query.Fields()[field_idx]);
    }
    Print(line + "\n");
  }
}

// One statement in a query of its own; false when it failed.
bool RunStatement(const TSqlPiece& statement, const TOptions& options) {
  try {
    TTesselQuery query;
    query.SetSQLText(statement.text);
    BindParams(query, options);
    if (TTesselLocalSQLProcessor::TextReturnsRows(query.SQLText())) {
      query.Open();
      PrintRows(query, options);
      query.Close();
    } else {
      query.ExecSQL();
      if (options.marks) Print("ok " + std::to_string(query.RowsAffected()) + "\n");
    }
    return true;
  } catch (const TUsageError&) {
    throw;
  } catch (const std::exception& error) {
    PrintError(error, &statement);
    return false;
  }
}

// Imports each DBF file; false when one failed or logged a line.
bool LoadTables(const TOptions& options) {
  bool ok = true;
  for (const TLoad& load : options.loads) {
    try {
      TDbfTable source;
      source.SetReadOnly(true);
      source.SetFilePath(ExtractFilePath(load.path));
      source.SetTableName(ExtractFileName(load.path));
      source.Open();
      TTesselTable target;
      target.SetTableName(ToEngineText(load.table));
      std::string log;
      target.ImportTableWithLog(source, log);
      source.Close();
      std::size_t start = 0;
      while (start < log.size()) {
        std::size_t end = log.find("\r\n", start);
        if (end == std::string::npos) end = log.size();
        std::string line = "log: ";
        AppendEscaped(line, AnsiToUtf8(log.substr(start, end - start)));
        Print(line + "\n");
        ok = false;
        start = end + 2;
      }
    } catch (const TUsageError&) {
      throw;
    } catch (const std::exception& error) {
      PrintError(error);
      ok = false;
    }
  }
  return ok;
}

// Prints the script of each table to export; false when one failed.
bool ExportTables(const TOptions& options) {
  bool ok = true;
  for (const std::string& name : options.exports) {
    if (options.marks) Print("@@ export " + name + "\n");
    try {
      TTesselTable table;
      table.SetTableName(ToEngineText(name));
      // Opening a missing memory table would make an empty one.
      if (!table.Exists()) {
        Print("error 00000: no table " + name + "\n");
        ok = false;
        continue;
      }
      table.Open();
      std::string script;
      table.Cursor()->ExportToSQL(true, true, script, false, true, true, true, true);
      table.Close();
      Print(AnsiToUtf8(script));
    } catch (const TUsageError&) {
      throw;
    } catch (const std::exception& error) {
      PrintError(error);
      ok = false;
    }
  }
  return ok;
}

// An absolute path, so that a table's folder does not resolve below the
// program's folder.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char folder[PATH_MAX];
  if (::getcwd(folder, sizeof(folder)) == nullptr) return path;
  return std::string(folder) + "/" + path;
}

int Run(TOptions options) {
  for (TLoad& load : options.loads) load.path = AbsolutePath(load.path);
  const std::string text = ToEngineText(ReadInput(options.input));
  TTesselEngineScope engine;
  bool ok = LoadTables(options);
  std::vector<TSqlPiece> statements;
  if (options.whole) {
    statements.push_back({text, 1, 1});
  } else {
    statements = SplitStatements(text);
  }
  for (std::size_t statement_idx = 0; statement_idx < statements.size(); ++statement_idx) {
    if (options.marks) Print("@@ " + std::to_string(statement_idx + 1) + "\n");
    if (!RunStatement(statements[statement_idx], options)) {
      ok = false;
      if (options.stop) break;
    }
  }
  if (!ExportTables(options)) ok = false;
  if (options.marks) Print("@@ end\n");
  if (std::fflush(stdout) != 0 && write_error == 0) write_error = errno != 0 ? errno : EIO;
  if (write_error != 0) {
    std::fprintf(stderr, "sql-shell: cannot write output: %s\n", std::strerror(write_error));
    return kExitFailed;
  }
  return ok ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(ParseArguments(argc, argv));
  } catch (const TUsageError& error) {
    std::fprintf(stderr,
                 "sql-shell: %s\nusage: sql-shell [--marks] [--header] [--stop] [--whole] [--load TABLE=PATH.dbf]... "
                 "[--param NAME=VALUE]... [--null-param NAME]... [--export TABLE]... [FILE | -]\n",
                 error.what());
    return kExitUsage;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "sql-shell: %s\n", error.what());
    return kExitFailed;
  }
}
