// The reading side of the UI port drawn with Qt (app/read_data_port.h): the
// busy main window (no repainting, hourglass cursor), the progress dialog,
// the file and folder choosers and opening a document with the desktop's
// program.
#ifndef MIROL_APP_UI_QT_READ_DATA_PORT_H
#define MIROL_APP_UI_QT_READ_DATA_PORT_H

#include <QPointer>
#include <QWidget>

#include <memory>

#include "app/read_data_port.h"

class TProgressDialogWidget;

class TQtReadDataPort : public TReadDataPort {
 public:
  // The window that is busy and owns the choosers; not owned.
  explicit TQtReadDataPort(QWidget* window);
  ~TQtReadDataPort() override;

  void BeginBusy() override;
  void EndBusy() override;
  void ShowProgress(const TProgressState& state) override;
  void HideProgress() override;
  bool ChooseOpenFile(const std::string& filter, std::string& file_name) override;
  bool ChooseFolder(std::string& folder) override;
  void OpenDocument(const std::string& file_name) override;

 private:
  QWidget* Parent() const;

  QPointer<QWidget> window_;
  std::unique_ptr<TProgressDialogWidget> progress_;
  int busy_depth_ = 0;
};

#endif  // MIROL_APP_UI_QT_READ_DATA_PORT_H
