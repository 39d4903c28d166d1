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
// Any error, a failed write of the output included, prints its message to
// standard error and exits with 1; the records before it stay printed. A
// number field whose text is no number ("*****", "1 000.50") is such an
// error, naming the file, the record, the field and the text, as is a
// header whose sizes disagree with its field descriptors.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table/dbf_table.h"
#include "platform/text/codepage.h"
#include "platform/data/db_error.h"
#include "platform/data/string_field.h"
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

void AppendNumber(std::string& out, double value) {
  char text[400];
  // The shortest fixed-point text that reads back as the same double.
  const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed);
  if (result.ec != std::errc()) {
    out += std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    return;
  }
  out.append(text, result.ptr);
}

std::string NumberText(double value) {
  std::string text;
  AppendNumber(text, value);
  return text;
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

// Text fields go through a table of each ANSI byte's UTF-8 form, escapes
// included, into one output buffer: no allocation and no call per byte.
class TTextWriter {
 public:
  TTextWriter() {
    for (int byte = 0; byte < 256; ++byte) {
      std::string form;
      AppendEscaped(form, AnsiToUtf8(std::string(1, static_cast<char>(byte))));
      forms_[byte].length = static_cast<std::uint8_t>(std::min<std::size_t>(form.size(), sizeof(forms_[byte].bytes)));
      std::memcpy(forms_[byte].bytes, form.data(), forms_[byte].length);
    }
  }
  void Append(std::string& out, std::string_view ansi) const {
    const std::size_t at = out.size();
    out.resize(at + ansi.size() * sizeof(forms_[0].bytes));
    char* write = out.data() + at;
    for (char byte : ansi) {
      const TForm& form = forms_[static_cast<std::uint8_t>(byte)];
      std::memcpy(write, form.bytes, sizeof(form.bytes));
      write += form.length;
    }
    out.resize(static_cast<std::size_t>(write - out.data()));
  }

 private:
  struct TForm {
    char bytes[4];       // UTF-8 of one ANSI byte (at most 3) or an escape (2)
    std::uint8_t length;
  };
  TForm forms_[256];
};

// How a field is printed, decided once per field before the walk.
enum class TFieldKind : std::uint8_t { kText, kFloat, kOther };

TFieldKind KindOf(TField& field) {
  switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: return dynamic_cast<TStringField*>(&field) != nullptr ? TFieldKind::kText : TFieldKind::kOther;
    case TFieldType::ftFloat: return field.DataSize() == sizeof(double) ? TFieldKind::kFloat : TFieldKind::kOther;
    default: return TFieldKind::kOther;
  }
}

constexpr std::size_t kFlushSize = std::size_t{1} << 20;

// The first failed write's errno, for the message; 0 while all went well.
int write_error = 0;

bool Flush(std::string& out) {
  const bool written = out.empty() || std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
  if (!written && write_error == 0) write_error = errno != 0 ? errno : EIO;
  out.clear();
  return written;
}

void WriteRecords(TDbfTable& table, const std::vector<TField*>& fields, const std::vector<TFieldKind>& kinds,
                  const TTextWriter& writer, std::string& out, bool& written) {
  std::string text;
  for (; !table.Eof(); table.Next()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      TField& field = *fields[i];
      if (i > 0) out += '\t';
      switch (kinds[i]) {
        case TFieldKind::kText:
          if (static_cast<TStringField&>(field).GetValue(text)) {
            writer.Append(out, text);
          } else if (field.IsNull()) {
            out += "\\N";
          }
          break;
        case TFieldKind::kFloat:
          // The native value and the null test in one read.
          if (double value = 0; field.GetData(&value)) {
            AppendNumber(out, value);
          } else {
            out += "\\N";
          }
          break;
        case TFieldKind::kOther:
          if (field.IsNull()) {
            out += "\\N";
          } else {
            AppendEscaped(out, ValueText(field));
          }
          break;
      }
    }
    out += '\n';
    if (out.size() >= kFlushSize) written = Flush(out) && written;
  }
}

// Prints the table; a failure part-way leaves the records before it printed.
int Dump(const std::string& path, bool show_deleted) {
  TDbfTable table;
  const std::string full = AbsolutePath(path);
  table.SetReadOnly(true);
  table.SetShowDeleted(show_deleted);
  table.SetFilePath(ExtractFilePath(full));
  table.SetTableName(ExtractFileName(full));
  table.Open();
  const TTextWriter writer;
  std::string out;
  out.reserve(kFlushSize + 65536);
  std::vector<TField*> fields;
  std::vector<TFieldKind> kinds;
  for (int i = 0; i < table.Fields().Count(); ++i) {
    if (i > 0) out += '\t';
    AppendEscaped(out, AnsiToUtf8(table.Fields()[i].FieldName()));
    fields.push_back(&table.Fields()[i]);
    kinds.push_back(KindOf(table.Fields()[i]));
  }
  out += '\n';
  bool written = true;
  try {
    WriteRecords(table, fields, kinds, writer, out, written);
  } catch (...) {
    // What was read before the failure is printed, as record by record.
    Flush(out);
    throw;
  }
  table.Close();
  written = Flush(out) && written;
  if (std::fflush(stdout) != 0) {
    if (write_error == 0) write_error = errno != 0 ? errno : EIO;
    written = false;
  }
  if (written) return 0;
  std::fprintf(stderr, "dbf-dump: cannot write output: %s\n", std::strerror(write_error != 0 ? write_error : EIO));
  return 1;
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
