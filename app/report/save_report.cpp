// The save-report action; see save_report.h.
#include "app/report/save_report.h"

#include "app/data/main_module.h"
#include "app/report/report_document.h"
#include "app/util/transliteration.h"
#include "app/util/xml_document.h"
#include "app/util/zlib_stream.h"
#include "platform/text/codepage.h"
#include "platform/io/file_access.h"
#include "platform/io/memory_stream.h"

std::string ProposedReportFileName(const TMainModule& module) {
  const std::string profile_name = module.CurrentProfile() ? module.CurrentProfile()->name : "";
  return module.Configuration().organisation_code + "_" +
         AnsiToUtf8(TransliterateCyrillic(Utf8ToAnsi(profile_name))) + kReportFileExtension;
}

void SaveReport(TMainModule& module, TSaveReportPort& ui) { SaveReport(module, ui, Now()); }

void SaveReport(TMainModule& module, TSaveReportPort& ui, TDateTime now) {
  if (!module.DatabaseOpen() || !module.CurrentProfile() || !module.CurrentPeriod()) return;
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  BuildReportDocument(module, now, document);
  std::string file_name = ProposedReportFileName(module);
  if (!ui.ChooseSaveFile(kReportFileFilter, file_name)) return;
  WriteReportFile(document, file_name);
}

void WriteReportFile(const TXmlDocument& document, const std::string& path) {
  const std::string text = document.SaveToString();
  TMemoryStream source;
  source.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  TAtomicFileWriter file(path);
  ZCompressStream(source, file);
  file.Commit();
}
