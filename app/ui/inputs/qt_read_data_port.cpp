// The Qt reading port; see qt_read_data_port.h.
#include "app/ui/inputs/qt_read_data_port.h"

#include <QApplication>

#include "app/ui/common/file_dialogs.h"
#include "app/ui/inputs/progress_dialog_widget.h"
#include "app/util/file_helpers.h"

void TQtReadDataPort::BeginBusy() {
  if (busy_depth_++ > 0) return;
  if (window_ != nullptr) window_->setUpdatesEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TQtReadDataPort::EndBusy() {
  if (busy_depth_ == 0 || --busy_depth_ > 0) return;
  QApplication::restoreOverrideCursor();
  if (window_ != nullptr) window_->setUpdatesEnabled(true);
}

void TQtReadDataPort::ShowProgress(const TProgressState& state) {
  if (progress_ == nullptr) progress_ = new TProgressDialogWidget(window_.data());
  progress_->ShowState(state);
}

void TQtReadDataPort::HideProgress() {
  if (progress_ != nullptr) progress_->hide();
}

// A chooser opened from a modal dialog (the profile settings load the chart
// of accounts) stands over that dialog, not behind it over the window.
QWidget* TQtReadDataPort::Parent() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return window_.data();
}

bool TQtReadDataPort::ChooseOpenFile(const std::string& filter, std::string& file_name) {
  return RunOpenFileDialog(Parent(), filter, file_name);
}

bool TQtReadDataPort::ChooseFolder(std::string& folder) { return RunFolderDialog(Parent(), folder); }

void TQtReadDataPort::OpenDocument(const std::string& file_name) { ShellOpenFile(file_name); }

TProgressDialogWidget* TQtReadDataPort::ProgressDialog() const { return progress_.data(); }
