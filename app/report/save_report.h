// The action "Запис на отчет" (acSaveReport): saves the reconciliation of
// the current profile and period as a report file (*.mrf).
//
// SaveReport:
//   1. Without an open database, a current profile and a current period it
//      does nothing.
//   2. Builds the signed report document (app/report/report_document.h); it is
//      built before the dialog opens, also when the person then cancels.
//   3. Offers the save dialog (TSaveReportPort::ChooseSaveFile) with the
//      filter kReportFileFilter and the proposed name
//      ProposedReportFileName. Cancel ends the action: nothing is written
//      and no message shown. A name typed without an extension is used as
//      it is.
//   4. Writes the file with its content digest (WriteSealedReportFile),
//      replacing an existing one, and
//      tells the port where (TSaveReportPort::ReportSaved), for the window
//      to confirm it without a box.
// Beside that the only message of the action is the dialog itself; a file
// that cannot be written raises its error (EStreamError) to the caller's
// handler.
//
// WriteReportFile: the document's text form (in the document's own escaping;
// the profile-settings export writes through it as well) as one zlib
// stream (app/util/zlib_stream.h), written to a temporary file in the same
// folder that is renamed into place only once it is whole: a failed write
// leaves any earlier file of that name as it was and no partial report.
#ifndef MIROL_APP_SAVE_REPORT_H
#define MIROL_APP_SAVE_REPORT_H

#include <string>

#include "platform/text/text_format.h"

class TCurrentContext;
class TDataContext;
class TInstallationContext;
class TXmlDocument;

inline constexpr const char* kReportFileFilter = "Отчети на МИРОЛ (*.mrf)|*.mrf";
inline constexpr const char* kReportFileExtension = ".mrf";

// What saving a report needs of a person beyond message boxes. Texts and
// names are UTF-8.
class TSaveReportPort {
 public:
  virtual ~TSaveReportPort() = default;
  // The modal save dialog. `filter` lists caption and mask pairs separated
  // by "|"; `file_name` comes in as the proposed name and goes out as the
  // chosen path. False when the person cancels.
  virtual bool ChooseSaveFile(const std::string& filter, std::string& file_name) = 0;
  // The report was written whole to `file_name`.
  virtual void ReportSaved(const std::string& file_name) {}
};

// The organisation code, "_", the profile's name transliterated to Latin
// letters (app/util/transliteration.h; the code itself is not) and ".mrf".
std::string ProposedReportFileName(const TCurrentContext& current, const TInstallationContext& installation);

void SaveReport(TDataContext& context, TSaveReportPort& ui);
// The same with the creation time given.
void SaveReport(TDataContext& context, TSaveReportPort& ui, TDateTime now);

// Raises EStreamError (EFCreateError, EWriteError, ...) when the file cannot
// be written.
void WriteReportFile(const TXmlDocument& document, const std::string& path);
// WriteReportFile of the report document with its content digest added
// (SealReportText, app/util/xml_sign.h): how the save-report action writes.
void WriteSealedReportFile(const TXmlDocument& document, const std::string& path);
// WriteReportFile's writing of a text already made.
void WriteCompressedText(const std::string& text, const std::string& path);

#endif  // MIROL_APP_SAVE_REPORT_H
