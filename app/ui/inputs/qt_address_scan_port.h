// The address scans' port drawn with Qt (app/inputs/address_scan_port.h): the
// file-open dialog, the paragraph-choice window and the window "Липсващи",
// each modal over the window that started the scan.
#ifndef MIROL_APP_UI_QT_ADDRESS_SCAN_PORT_H
#define MIROL_APP_UI_QT_ADDRESS_SCAN_PORT_H

#include <QPointer>
#include <QWidget>

#include "app/inputs/address_scan_port.h"

class TQtAddressScanPort : public TAddressScanPort {
 public:
  // `parent` (the profile-settings dialog, say) is not owned; the windows
  // open without a parent once it is gone.
  explicit TQtAddressScanPort(QWidget* parent) : parent_(parent) {}

  bool ChooseWorkbook(const std::string& filter, std::string& file_name) override;
  std::size_t ChooseParagraph(const TParagraphChoice& choice) override;
  void ShowMissing(const std::vector<std::string>& lines) override;

 private:
  QPointer<QWidget> parent_;
};

#endif  // MIROL_APP_UI_QT_ADDRESS_SCAN_PORT_H
