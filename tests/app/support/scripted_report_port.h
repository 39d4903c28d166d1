// The report flows' port played from a script: it records the template
// lists it was shown, every filled report previewed and every file handed
// to the desktop, and answers the list and the open dialog from the test.
#ifndef MIROL_TESTS_APP_SUPPORT_SCRIPTED_REPORT_PORT_H
#define MIROL_TESTS_APP_SUPPORT_SCRIPTED_REPORT_PORT_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/report/report_template.h"
#include "app/report/report_templates.h"

class TScriptedReportPort : public TReportPort {
 public:
  bool ShowTemplateChoice(TReportTemplateChoice& choice) override;
  void ShowReportPreview(const TFilledReport& report) override;
  void OpenDocument(const std::string& path) override { opened.push_back(path); }
  bool ChooseOpenFile(const std::string& filter, std::string& file_name) override;

  // The list's answer: the entry to choose (by position), or none to close
  // the window.
  std::optional<int> choose = 0;
  // What the person does in the list before answering.
  std::function<void(TReportTemplateChoice&)> in_choice;
  std::optional<std::string> open_file;

  std::vector<std::vector<std::string>> lists_shown;  // the names of each list
  std::vector<TFilledReport> previews;
  std::vector<std::string> opened;
  std::vector<std::string> open_filters;
};

#endif  // MIROL_TESTS_APP_SUPPORT_SCRIPTED_REPORT_PORT_H
