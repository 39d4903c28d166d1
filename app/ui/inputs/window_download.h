// A download run from the main window (the profile catalogue): the window
// keeps repainting while it waits, and the person can stop it.
//
// Wraps the download that fetches (app/settings/url_download.h). While it
// runs, the reading progress dialog (shown by the caller) is cancellable:
// it offers "Отказ" and its close box and holds the input of the other
// windows. Between the fetching's steps (at most kDownloadStepMs apart) the
// pending events are processed, so the windows repaint; once the person has
// pressed "Отказ", Escape or the close box, the download stops silently
// (EAbort), the file removed. The dialog is a read's again afterwards.
#ifndef MIROL_APP_UI_WINDOW_DOWNLOAD_H
#define MIROL_APP_UI_WINDOW_DOWNLOAD_H

#include "app/settings/url_download.h"

class TQtReadDataPort;

class TWindowDownload : public TUrlDownload {
 public:
  // Both must outlive the object.
  TWindowDownload(TUrlDownload& fetch, TQtReadDataPort& port) : fetch_(fetch), port_(port) {}

  void Download(const std::string& url, const std::string& path, const TDownloadProgress& progress) override;

 private:
  TUrlDownload& fetch_;
  TQtReadDataPort& port_;
};

#endif  // MIROL_APP_UI_WINDOW_DOWNLOAD_H
