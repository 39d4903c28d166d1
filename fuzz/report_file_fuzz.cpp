// Fuzzes the reading of saved report files (.mrf) as "Преглед на отчет"
// reads them: TSavedReport::Load, then a walk over the report's rows, each
// move refilling the row's paragraphs, accounts and distributions, every
// field of every table read.
//
// Flag bit 0 of the first byte: the rest is the file as stored (a zlib
// stream), or the rest is the report's XML, which the harness signs and
// saves with its content digest as the program does, so that the runs reach
// past both checks.
// Failures must be the errors the caller's handler shows: the file's and
// the document's (EUtilError), conversions (EConvertError) and the data
// sets' (EDatabaseError).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/report/report_file_view.h"
#include "app/report/save_report.h"
#include "app/ports/ui_port.h"
#include "app/util/util_error.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "fuzz/fuzz_input.h"
#include "platform/data/db_error.h"
#include "platform/text/text_format.h"

namespace {

constexpr int kMaxSteps = 100'000;

// Nobody answers: a message is noted, every question refused.
class TNoPerson : public TUiPort {
 public:
  using TUiPort::ShowMessage;
  void ShowMessage(TMessageKind, const std::string&, const std::string&) override {}
  bool Confirm(TMessageKind, const std::string&) override { return false; }
};

void Walk(TDataSet& data) {
  int steps = 0;
  for (data.First(); !data.Eof(); data.Next()) {
    if (++steps > kMaxSteps) std::abort();
    for (int index = 0; index < data.Fields().Count(); ++index) (void)data.Fields()[index].AsString();
  }
}

// The document of the text, signed as the program signs what it saves;
// false when the text is no document.
bool WriteSigned(std::string_view text, const std::string& path) {
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  try {
    document.LoadFromString(text);
  } catch (const EUtilError&) {
    return false;
  }
  if (!document.HasRoot()) return false;
  const std::string sign = CalcReportSign(document);
  document.Root().AddElement("sign").SetText(sign);
  WriteSealedReportFile(document, path);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = FuzzFolder() + "/r.mrf";
  if ((data[0] & 1) != 0) {
    PutFuzzFile("r.mrf", bytes);
  } else if (!WriteSigned(bytes, path)) {
    return 0;
  }
  TNoPerson person;
  try {
    TSavedReport report;
    if (!report.Load(path, person)) return 0;
    TReportTables& tables = report.Tables();
    int steps = 0;
    for (tables.mdRowsR.First(); !tables.mdRowsR.Eof(); tables.mdRowsR.Next()) {
      if (++steps > kMaxSteps) std::abort();
      Walk(tables.mdParagrafi_data);
      Walk(tables.mdSmetki_data);
      Walk(tables.mdRazlika_data);
      for (int index = 0; index < tables.mdRowsR.Fields().Count(); ++index) {
        (void)tables.mdRowsR.Fields()[index].AsString();
      }
    }
    for (TMemoryDataSet* table : {&tables.mdProfile, &tables.mdPeriod, &tables.mdCurrentRazlika,
                                  &tables.mdDopRazlika, &tables.mdUserSmetki}) {
      Walk(*table);
    }
  } catch (const EUtilError&) {
  } catch (const EConvertError&) {
  } catch (const EDatabaseError&) {
  }
  return 0;
}
