// The template list ("Избор на справка", TFormSPR over mdSPR) and what the
// report flows need of a person: choosing a template, the modal preview,
// and opening a file with the desktop's program.
//
// ListReportTemplates: every "*.fr3" file of the folder (not of its
// subfolders), in name order, each with the report name its text carries
// in ReportOptions.Name="..." (the first such attribute whose value ends on
// its line, taken as written: character references stay as they are; empty
// without one). Only the first kMaxTemplateSize bytes of a file are
// searched, so a huge file neither fills the memory nor stops the list (its
// loading then refuses it).
//
// ChooseReportTemplate: no template, no choice (empty); exactly one, that
// one without a question; more, the modal list (TReportPort::
// ShowTemplateChoice): OK gives the current entry's path, closing the
// window the empty text.
#ifndef MIROL_APP_REPORT_TEMPLATES_H
#define MIROL_APP_REPORT_TEMPLATES_H

#include <string>
#include <string_view>
#include <vector>

struct TFilledReport;

// One line of mdSPR.
struct TReportTemplateEntry {
  std::string name;  // SPRName (at most 256 bytes)
  std::string path;  // SPRPath (at most 1024 bytes)
};

// The report name in a template's text, or empty.
std::string ReportNameOf(std::string_view text);

std::vector<TReportTemplateEntry> ListReportTemplates(const std::string& folder);

class TReportPort;

// TFormSPR's data and handlers; the window draws it.
class TReportTemplateChoice {
 public:
  // `port` must outlive the choice.
  TReportTemplateChoice(TReportPort& port, std::string folder);

  const std::vector<TReportTemplateEntry>& Entries() const { return entries_; }
  int Current() const { return current_; }
  void SetCurrent(int index);
  // "Редакция": opens the current entry's template with the desktop's
  // program and reads the list again, keeping the current entry's path
  // current where it still exists.
  void EditCurrent();

 private:
  TReportPort& port_;
  const std::string folder_;
  std::vector<TReportTemplateEntry> entries_;
  int current_ = 0;  // -1 with no entry
};

class TReportPort {
 public:
  virtual ~TReportPort() = default;
  // "Избор на справка", modal; true when it ended with OK ("Избор", Enter
  // or a double click), false when it was closed.
  virtual bool ShowTemplateChoice(TReportTemplateChoice& choice) = 0;
  // The modal preview of a filled report, with printing and export.
  virtual void ShowReportPreview(const TFilledReport& report) = 0;
  // Opens a file with the desktop's associated program (ShellOpenFile).
  virtual void OpenDocument(const std::string& path) = 0;
  // The modal open dialog; `filter` as the save dialog's. False when
  // cancelled.
  virtual bool ChooseOpenFile(const std::string& filter, std::string& file_name) = 0;
};

// The chosen template's path, or empty.
std::string ChooseReportTemplate(TReportPort& port, const std::string& folder);

#endif  // MIROL_APP_REPORT_TEMPLATES_H
