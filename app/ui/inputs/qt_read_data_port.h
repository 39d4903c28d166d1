// The reading side of the UI port drawn with Qt (app/ports/read_data_port.h): the
// busy main window, the reading progress dialog, the file and folder
// choosers and opening a document with the desktop's program.
//
// Busy: the window stops repainting (dialogs, being windows of their own,
// still paint) and the hourglass cursor shows; nested busy states end with
// their last EndBusy. The progress dialog is made on first use and belongs
// to the window.
#ifndef MIROL_APP_UI_QT_READ_DATA_PORT_H
#define MIROL_APP_UI_QT_READ_DATA_PORT_H

#include <QPointer>
#include <QWidget>

#include "app/ports/read_data_port.h"

class TProgressDialogWidget;

class TQtReadDataPort : public TReadDataPort {
 public:
  // `window` is the main window; the port does not own it and does nothing
  // to it once it is gone.
  explicit TQtReadDataPort(QWidget* window) : window_(window) {}

  void BeginBusy() override;
  void EndBusy() override;
  void ShowProgress(const TProgressState& state) override;
  void HideProgress() override;
  bool ChooseOpenFile(const std::string& filter, std::string& file_name) override;
  bool ChooseFolder(std::string& folder) override;
  // Failures of the opening are raised with their message for the person.
  void OpenDocument(const std::string& file_name) override;

  // The progress dialog, null until a read first showed it.
  TProgressDialogWidget* ProgressDialog() const;
  int BusyDepth() const { return busy_depth_; }

 private:
  QWidget* Parent() const;

  QPointer<QWidget> window_;
  QPointer<TProgressDialogWidget> progress_;
  int busy_depth_ = 0;
};

#endif  // MIROL_APP_UI_QT_READ_DATA_PORT_H
