// The address scans' Qt port; see qt_address_scan_port.h.
#include "app/ui/inputs/qt_address_scan_port.h"

#include "app/ui/common/file_dialogs.h"
#include "app/ui/inputs/missing_window.h"
#include "app/ui/inputs/paragraph_choice_window.h"

// Puts the questions and results of an address scan to the person, with calls that block until
// their window closes and keep nothing for the next one.
bool TQtAddressScanPort::ChooseWorkbook(const std::string& filter, std::string& file_name) {
  return RunOpenFileDialog(parent_.data(), filter, file_name);
}

std::size_t TQtAddressScanPort::ChooseParagraph(const TParagraphChoice& choice) {
  TParagraphChoiceWindow window(choice, parent_.data());
  window.exec();
  // The result of exec is not looked at, so closing with Escape also returns the current row.
  return window.CurrentCandidate();
}

void TQtAddressScanPort::ShowMissing(const std::vector<std::string>& lines) {
  TMissingWindow window(lines, parent_.data());
  window.exec();
}
