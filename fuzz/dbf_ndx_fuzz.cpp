// Fuzzes the DBF reader's single index files (.ndx): the input is cut
// (fuzz_input.h) into T.DBF and T.NDX (the third part is unused).
//
// Each run declares T.NDX among the table's indexes, opens the table
// read-only, orders it by T.NDX, reads every record in the index's order,
// then searches for a key taken from the input's flags and walks a range
// around it. (An index not declared before opening is refused by name, so
// ordering by it alone would never reach the index.) As for the table harness: a
// read-only open changes no file, errors are the data set's own
// exceptions, and no walk runs on past any number the files could hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dbf/table/dbf_table.h"
#include "fuzz/fuzz_input.h"
#include "platform/data/db_error.h"
#include "platform/data/variant.h"
#include "platform/text/text_format.h"

namespace {

constexpr int kMaxSteps = 1'000'000;

void Walk(TDbfTable& table) {
  int steps = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    if (++steps > kMaxSteps) std::abort();
    for (int field_no = 0; field_no < table.Fields().Count(); ++field_no) (void)table.Fields()[field_no].AsString();
  }
}

// A key of each kind an index may hold: text, number, date.
TVariant KeyOf(std::uint8_t flags) {
  switch (flags % 3) {
    case 0: return TVariant(std::string(1 + flags % 7, static_cast<char>('a' + flags % 26)));
    case 1: return TVariant(static_cast<double>(flags) - 100.5);
    default: return TVariant::FromDateTime(static_cast<TDateTime>(flags) * 100.0);
  }
}

void ReadByIndex(std::uint8_t flags) {
  TDbfTable table;
  table.SetReadOnly(true);
  table.SetFilePath(FuzzFolder() + "/");
  table.SetTableName("T.DBF");
  table.Indexes().Add("T.NDX", "");
  table.Open();
  if (table.RecordCount() > kMaxSteps) std::abort();
  table.SetIndexName("T.NDX");
  Walk(table);
  for (TSearchKeyType kind : {TSearchKeyType::stEqual, TSearchKeyType::stGreaterEqual, TSearchKeyType::stGreater}) {
    (void)table.SearchKey(KeyOf(flags), kind);
  }
  table.SetRange(KeyOf(flags), KeyOf(static_cast<std::uint8_t>(flags + 30)));
  Walk(table);
  table.CancelRange();
  table.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TFuzzParts input = SplitFuzzInput(data, size);
  PutFuzzFile("T.DBF", input.parts[0]);
  PutFuzzFile("T.NDX", input.parts[1]);
  try {
    ReadByIndex(input.flags);
  } catch (const EParserException&) {
  } catch (const EDatabaseError&) {
  } catch (const EConvertError&) {
  } catch (const EVariantError&) {
    // A search key of another kind than the index's (text for a numeric
    // key) cannot become a key.
  } catch (const EAbort&) {
  }
  if (GetFuzzFile("T.DBF") != input.parts[0]) std::abort();
  if (GetFuzzFile("T.NDX") != input.parts[1]) std::abort();
  return 0;
}
