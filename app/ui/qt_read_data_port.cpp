// The Qt reading port; see qt_read_data_port.h.
#include "app/ui/qt_read_data_port.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "app/progress_dialog.h"
#include "app/ui/file_dialogs.h"
#include "app/ui/progress_dialog_widget.h"

// Shows a reading run's busy state, progress and choosers around one window. BeginBusy and EndBusy
// nest through busy_depth_, so only the outermost pair switches the cursor and the repainting.
TQtReadDataPort::TQtReadDataPort(QWidget* window) : window_(window) {}

// Defined here, where TProgressDialogWidget is complete, as the unique_ptr needs to delete it.
TQtReadDataPort::~TQtReadDataPort() = default;

QWidget* TQtReadDataPort::Parent() const {
  // A chooser must open over the modal dialog on top, or it would be blocked by it.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return window_.data();
}

void TQtReadDataPort::BeginBusy() {
  if (busy_depth_++ > 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (window_) window_->setUpdatesEnabled(false);
}

void TQtReadDataPort::EndBusy() {
  // An end without a begin is ignored, so the depth never falls below 0.
  if (busy_depth_ == 0 || --busy_depth_ > 0) return;
  if (window_) window_->setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
}

void TQtReadDataPort::ShowProgress(const TProgressState& state) {
  // Created on first use; HideProgress only hides it for reuse.
  if (!progress_) progress_ = std::make_unique<TProgressDialogWidget>();
  progress_->ShowState(state);
}

void TQtReadDataPort::HideProgress() {
  if (progress_) progress_->hide();
}

bool TQtReadDataPort::ChooseOpenFile(const std::string& filter, std::string& file_name) {
  return RunOpenFileDialog(Parent(), filter, file_name);
}

bool TQtReadDataPort::ChooseFolder(std::string& folder) { return RunFolderDialog(Parent(), folder); }

void TQtReadDataPort::OpenDocument(const std::string& file_name) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file_name)));
}
