// The scripted report port; see scripted_report_port.h.
#include "tests/app/support/scripted_report_port.h"

bool TScriptedReportPort::ShowTemplateChoice(TReportTemplateChoice& choice) {
  std::vector<std::string> names;
  for (const TReportTemplateEntry& entry : choice.Entries()) names.push_back(entry.name);
  lists_shown.push_back(names);
  // Runs after the names are recorded, so changes it makes to the choice do not appear in
  // lists_shown.
  if (in_choice) in_choice(choice);
  // An unset choose plays Cancel, and the current entry is not set here.
  if (!choose) return false;
  choice.SetCurrent(*choose);
  return true;
}

void TScriptedReportPort::ShowReportPreview(const TFilledReport& report) { previews.push_back(report); }

bool TScriptedReportPort::ChooseOpenFile(const std::string& filter, std::string& file_name) {
  open_filters.push_back(filter);
  // The filter is recorded even when the answer is Cancel, which leaves file_name untouched.
  if (!open_file) return false;
  file_name = *open_file;
  return true;
}
