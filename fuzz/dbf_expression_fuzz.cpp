// Fuzzes the DBF expression parser as index keys and filters use it: the
// input is an expression text, compiled against a small table's fields
// (text, number, integer, logical, date, memo) and run on each of its
// records. Compile errors are the parser's and the table's exceptions
// (and the class library's conversion error for a number it cannot read);
// a text result never runs past its stated length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "dbf/file/dbf_index_source.h"
#include "dbf/expr/dbf_parser.h"
#include "dbf/table/dbf_table.h"
#include "dbf/expr/expr_defs.h"
#include "fuzz/fuzz_input.h"
#include "platform/data/db_error.h"
#include "platform/text/text_format.h"
#include "tests/support/dbf_bytes.h"

namespace {

struct TFixedTable {
  TFixedTable() {
    DbfBytes bytes;
    bytes.Field("NAME", 'C', 10).Field("CODE", 'C', 5).Field("AMOUNT", 'N', 10, 2).Field("QTY", 'N', 5)
        .Field("FLAG", 'L', 1).Field("DAY", 'D', 8).Field("STR", 'C', 3)
        .Record({"Smith", "ab", "12.25", "42", "T", "20240305", "xyz"})
        .Record({"", "", "", "", "?", "", ""})
        .Record({"\xC0\xE1\xE2", "Z9", "-0.5", "-7", "N", "19991231", "STR"});
    table_bytes = bytes.Build();
    PutFuzzFile("E.DBF", table_bytes);
    table.SetReadOnly(true);
    table.SetFilePath(FuzzFolder() + "/");
    table.SetTableName("E.DBF");
    table.Open();
    source = std::make_unique<TDbfIndexSource>(*table.DbfFile());
    for (int record = 0; record < 3; ++record) {
      const std::size_t offset = static_cast<std::size_t>(bytes.HeaderLength() + record * bytes.RecordLength());
      records[record] = table_bytes.substr(offset, static_cast<std::size_t>(bytes.RecordLength()));
    }
  }

  std::string table_bytes;
  TDbfTable table;
  std::unique_ptr<TDbfIndexSource> source;
  std::string records[3];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TFixedTable fixed;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TDbfParser parser(fixed.source.get());
  try {
    parser.ParseExpression(text);
  } catch (const EParserException&) {
  } catch (const EDatabaseError&) {
    return 0;
  } catch (const EConvertError&) {
    return 0;
  }
  for (const std::string& record : fixed.records) {
    try {
      const char* result = parser.ExtractFromBuffer(reinterpret_cast<const std::uint8_t*>(record.data()));
      if (parser.GetResultType() == TExpressionType::etString) {
        if (parser.ResultLen() < 0 || parser.ResultLen() > TDbfParser::kMaxResultLen) std::abort();
        if (parser.IsExpression()) (void)std::strlen(result);
      }
    } catch (const EParserException&) {
    } catch (const EDatabaseError&) {
    } catch (const EConvertError&) {
    }
  }
  return 0;
}
