// The save-report action; see save_report.h.
#include "app/report/save_report.h"

#include "app/data/configuration.h"
#include "app/data/data_context.h"
#include "app/report/report_document.h"
#include "app/util/transliteration.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "app/util/zlib_stream.h"
#include "platform/io/file_access.h"
#include "platform/io/memory_stream.h"
#include "platform/text/codepage.h"

// Saves the current profile and period as a compressed report file. SaveReport builds the
// document, lets the port choose the path, then writes and reports the file. The sealed and the
// plain writer differ only in how they turn the document into text; both end in
// WriteCompressedText. An exception on the way skips ReportSaved, so the port hears only of files
// that were committed.
std::string ProposedReportFileName(const TCurrentContext& current, const TInstallationContext& installation) {
  // Without a current profile the name part is empty: code "12" then gives "12_.mrf". The
  // transliteration works on ANSI text, hence the conversion from UTF-8 and back.
  const std::string profile_name = current.CurrentProfile() ? current.CurrentProfile()->name : "";
  const std::string& code = installation.Configuration().organisation_code;
  // Without an organisation code the name begins with the profile, not "_".
  return code + (code.empty() ? "" : "_") + AnsiToUtf8(TransliterateCyrillic(Utf8ToAnsi(profile_name))) +
         kReportFileExtension;
}

void SaveReport(TDataContext& context, TSaveReportPort& ui) { SaveReport(context, ui, Now()); }

void SaveReport(TDataContext& context, TSaveReportPort& ui, TDateTime now) {
  if (!context.DatabaseOpen() || !context.CurrentProfile() || !context.CurrentPeriod()) return;
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  BuildReportDocument(context, now, document);
  // The one context serves both as the current selection and as the installation.
  std::string file_name = ProposedReportFileName(context, context);
  if (!ui.ChooseSaveFile(kReportFileFilter, file_name)) return;
  WriteSealedReportFile(document, file_name);
  ui.ReportSaved(file_name);
}

void WriteReportFile(const TXmlDocument& document, const std::string& path) {
  WriteCompressedText(document.SaveToString(), path);
}

void WriteSealedReportFile(const TXmlDocument& document, const std::string& path) {
  // The format's digest leaves parts of the file out; the content digest
  // covers the rest (app/util/xml_sign.h).
  WriteCompressedText(SealReportText(document), path);
}

void WriteCompressedText(const std::string& text, const std::string& path) {
  TMemoryStream source;
  source.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  TAtomicFileWriter file(path);
  ZCompressStream(source, file);
  // Reached only when compression did not throw; before this call nothing replaces the file at
  // path.
  file.Commit();
}
