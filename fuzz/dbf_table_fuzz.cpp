// Fuzzes the DBF reader with its memo and production index: the input is
// cut (fuzz_input.h) into T.DBF, T.DBT and T.MDX; flag bit 0 leaves the
// memo out, bit 1 the index, bit 2 shows deleted records.
//
// Each run opens the table read-only, reads every field of every record in
// natural order, then in the order of every tag, and counts the records.
// Beside the sanitizers it checks what a reader owes its input: a
// read-only open changes no file, errors are the data set's own exceptions,
// and no walk runs on past any number the files could hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dbf/base/dbf_error.h"
#include "dbf/file/dbf_file.h"
#include "dbf/table/dbf_table.h"
#include "dbf/base/dbf_text_codec.h"
#include "dbf/expr/expr_defs.h"
#include "fuzz/fuzz_input.h"
#include "platform/data/db_error.h"
#include "platform/text/text_format.h"

namespace {

// No walk over files of a fuzzer's input size has this many steps.
constexpr int kMaxSteps = 1'000'000;

// A number field whose text is no number is refused where it is read; the
// walk goes on to the other fields and records, which the index walks reach.
void ReadRecord(TDbfTable& table) {
  for (int field_no = 0; field_no < table.Fields().Count(); ++field_no) {
    TField& field = table.Fields()[field_no];
    try {
      ReadFuzzField(field);
    } catch (const EDbfError& error) {
      if (error.DbfKind() != TDbfErrorKind::kNotANumber) throw;
    }
    if (field.DataType() == TFieldType::ftFloat && table.DbfFile()->IsTextCoded(field.FieldNo() - 1)) {
      // The text given for exact conversion is the number the field reads as.
      std::string text;
      try {
        double parsed = 0;
        if (table.NumberText(field, text) &&
            (!ParseFloatText(TText{text.data(), text.size()}, parsed) || parsed != field.AsFloat())) {
          std::abort();
        }
      } catch (const EDbfError& error) {
        if (error.DbfKind() != TDbfErrorKind::kNotANumber) throw;
      }
    }
  }
}

void Walk(TDbfTable& table) {
  int steps = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    if (++steps > kMaxSteps) std::abort();
    ReadRecord(table);
  }
}

void ReadTable(bool show_deleted) {
  TDbfTable table;
  table.SetReadOnly(true);
  table.SetShowDeleted(show_deleted);
  table.SetFilePath(FuzzFolder() + "/");
  table.SetTableName("T.DBF");
  table.Open();
  if (table.RecordCount() > kMaxSteps) std::abort();
  Walk(table);
  for (int tag = 0; tag < table.Indexes().Count(); ++tag) {
    try {
      table.SetIndexName(table.Indexes()[tag].Name());
      if (table.RecordCount() > kMaxSteps) std::abort();
      Walk(table);
    } catch (const EParserException&) {
    } catch (const EDatabaseError&) {
    } catch (const EConvertError&) {
    }
  }
  table.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TFuzzParts input = SplitFuzzInput(data, size);
  const bool memo = (input.flags & 1) == 0;
  const bool index = (input.flags & 2) == 0;
  PutFuzzFile("T.DBF", input.parts[0]);
  PutFuzzFile("T.DBT", input.parts[1], memo);
  PutFuzzFile("T.MDX", input.parts[2], index);
  try {
    ReadTable((input.flags & 4) != 0);
  } catch (const EParserException&) {
  } catch (const EDatabaseError&) {
  } catch (const EConvertError&) {
  } catch (const EAbort&) {
  }
  // A read-only open never writes, never creates a file.
  if (GetFuzzFile("T.DBF") != input.parts[0]) std::abort();
  if (memo ? GetFuzzFile("T.DBT") != input.parts[1] : !GetFuzzFile("T.DBT").empty()) std::abort();
  if (index ? GetFuzzFile("T.MDX") != input.parts[2] : !GetFuzzFile("T.MDX").empty()) std::abort();
  return 0;
}
