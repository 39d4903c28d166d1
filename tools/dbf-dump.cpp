// dbf-dump [--deleted] PATH: prints a DBF table as the DBF data set reads it,
// for checking files by hand and in tests.
//
// The table is opened read-only (the file is never changed), by its folder
// and file name as the application opens exports. Output, UTF-8:
//   - the field names, separated by tabs;
//   - one line per visible record (with --deleted, deleted records too),
//     values separated by tabs: NULL as \N; tab, line feed, carriage return
//     and backslash inside values as \t, \n, \r, \\; numbers with "." and
//     no exponent; Booleans T / F; dates yyyy-mm-dd, date-times
//     yyyy-mm-dd hh:nn:ss; memo text in full.
// Any error prints its message to standard error and exits with 1.
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "dbf/dbf_table.h"
#include "platform/text/codepage.h"
#include "platform/data/db_error.h"
#include "platform/io/file_access.h"
#include "platform/text/text_format.h"

namespace {

void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
}

std::string NumberText(double value) {
  char text[400];
  // The shortest fixed-point text that reads back as the same double.
  const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed);
  if (result.ec != std::errc()) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  return std::string(text, result.ptr);
}

std::string DateText(TDateTime value, bool with_time) {
  return FormatDateTime(with_time ? "yyyy\"-\"mm\"-\"dd hh\":\"nn\":\"ss" : "yyyy\"-\"mm\"-\"dd", value);
}

std::string ValueText(TField& field) {
  switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
      return std::to_string(field.AsLargeInt());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
      return NumberText(field.AsFloat());
    case TFieldType::ftBoolean:
      return field.AsBoolean() ? "T" : "F";
    case TFieldType::ftDate:
      return DateText(field.AsDateTime(), false);
    case TFieldType::ftDateTime:
      return DateText(field.AsDateTime(), true);
    default:
      return AnsiToUtf8(field.AsString());
  }
}

// An absolute path, so that the table's folder does not resolve below the
// program's folder.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char folder[PATH_MAX];
  if (::getcwd(folder, sizeof(folder)) == nullptr) return path;
  return std::string(folder) + "/" + path;
}

int Dump(const std::string& path, bool show_deleted) {
  TDbfTable table;
  const std::string full = AbsolutePath(path);
  table.SetReadOnly(true);
  table.SetShowDeleted(show_deleted);
  table.SetFilePath(ExtractFilePath(full));
  table.SetTableName(ExtractFileName(full));
  table.Open();
  std::string line;
  for (int i = 0; i < table.Fields().Count(); ++i) {
    if (i > 0) line += '\t';
    AppendEscaped(line, AnsiToUtf8(table.Fields()[i].FieldName()));
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  for (; !table.Eof(); table.Next()) {
    line.clear();
    for (int i = 0; i < table.Fields().Count(); ++i) {
      TField& field = table.Fields()[i];
      if (i > 0) line += '\t';
      if (field.IsNull()) {
        line += "\\N";
      } else {
        AppendEscaped(line, ValueText(field));
      }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  table.Close();
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool show_deleted = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--deleted") {
      show_deleted = true;
    } else if (path.empty() && !arg.empty()) {
      path = arg;
    } else {
      path.clear();
      break;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr, "usage: dbf-dump [--deleted] PATH\n");
    return 1;
  }
  try {
    return Dump(path, show_deleted);
  } catch (const EAbort&) {
    std::fprintf(stderr, "%s: the table has no header or no records to read\n", path.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  return 1;
}
