// A download that leaves the window responsive; see window_download.h.
#include "app/ui/inputs/window_download.h"

#include <QCoreApplication>
#include <QPointer>

#include "app/ui/inputs/progress_dialog_widget.h"
#include "app/ui/inputs/qt_read_data_port.h"
#include "platform/data/db_error.h"
#include "platform/io/scope_guard.h"

// Runs the wrapped download and, at its progress calls, handles pending events and then checks
// whether the person cancelled.
void TWindowDownload::Download(const std::string& url, const std::string& path, const TDownloadProgress& progress) {
  const QPointer<TProgressDialogWidget> dialog = port_.ProgressDialog();
  if (dialog != nullptr) dialog->SetCancellable(true);
  // Also runs when the fetch or Abort throws, so the dialog does not stay cancellable.
  const TScopeGuard settle([&dialog] {
    if (dialog != nullptr) dialog->SetCancellable(false);
  });
  fetch_.Download(url, path, [&](std::int64_t done, std::int64_t total) {
    if (progress) progress(done, total);
    // Cancel clicks arrive here, so the check must follow.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Stopped by the person: nothing to tell them.
    if (dialog != nullptr && dialog->Cancelled()) Abort();
  });
}
