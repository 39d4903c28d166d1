// A reconciliation ready to print: a started module whose first profile
// reads the committed workbooks (tests/app/fixtures/b3.xls and
// trial_balance.xls) into two rows with paragraphs, accounts, a
// distribution and a note, and a template folder holding the shipped
// template.
#ifndef MIROL_TESTS_APP_SUPPORT_REPORT_RECONCILIATION_H
#define MIROL_TESTS_APP_SUPPORT_REPORT_RECONCILIATION_H

#include <string>

#include "platform/io/temp_files.h"
#include "tests/app/support/scripted_report_port.h"
#include "tests/app/support/started_module.h"

class TReportReconciliation {
 public:
  TReportReconciliation();

  TStartedModule& Started() { return m_; }
  TMainModule& Module() { return m_.Module(); }
  TScriptedReportPort& ReportPort() { return report_port_; }
  // The folder with the templates, with a trailing '/'.
  const std::string& Templates() const { return templates_.Path(); }
  // Copies the shipped template, or writes a template, into the folder.
  void AddShippedTemplate();
  void AddTemplate(const std::string& file_name, const std::string& text);

  static constexpr const char* kNote = "Разлика от закръгляне & <курс>";

 private:
  TStartedModule m_;
  TTempFolder templates_{""};
  TScriptedReportPort report_port_;
};

#endif  // MIROL_TESTS_APP_SUPPORT_REPORT_RECONCILIATION_H
