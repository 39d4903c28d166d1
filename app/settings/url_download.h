// Fetching a web address into a file, for the profile catalogue
// (app/settings/profile_catalogue.h). TUrlDownload is the interface the flows call;
// TCurlDownload fetches with libcurl.
//
// What a download guarantees:
//   - Only http and https are fetched, also at every redirect a server
//     answers with; any other scheme (file://, ftp://, ...) fails, so an
//     address from the network cannot make the program read local files.
//   - An HTTP status of 400 or more fails: an error page is never taken
//     for the file.
//   - A server that does not connect within connect_timeout_seconds, or
//     sends not one byte for idle_seconds, fails: silence ends a download,
//     not its length, so a slow server that keeps sending is waited for
//     and the program never waits without end.
//   - The download runs in the calling thread in steps of at most
//     kDownloadStepMs: after each step `progress` is called, so a window
//     can repaint and take a cancel between steps.
//   - A body of more than max_bytes fails as soon as it is known (its
//     announced length) or reached.
//   - The file at `path` is created or emptied and, on success, holds the
//     whole body; on any failure it is removed.
// Failures raise EDownloadError, whose message is "Грешка при изтегляне от адреса: "
// and the address; its Sentence() says in Bulgarian what went wrong, and a
// person is told "Файлът „<address>“ не може да бъде изтеглен: " and that
// sentence, with no details: the address is all there is behind it.
// Proxies are taken from the environment (http_proxy, https_proxy,
// no_proxy), as other programs of the desktop take them.
//
// Thread safety: one download per object at a time.
#ifndef MIROL_APP_URL_DOWNLOAD_H
#define MIROL_APP_URL_DOWNLOAD_H

#include <cstdint>
#include <functional>
#include <string>

#include "app/errors/detailed_error.h"

class EDownloadError : public EDetailedError {
 public:
  EDownloadError(const std::string& url, std::string sentence);

  // Why, for the person (UTF-8).
  const std::string& Sentence() const { return sentence_; }
  const std::string& Url() const { return url_; }

 private:
  std::string url_;
  std::string sentence_;
};

inline constexpr int kDownloadStepMs = 50;

struct TDownloadLimits {
  long connect_timeout_seconds = 20;
  long idle_seconds = 30;
  std::int64_t max_bytes = 16 << 20;  // far above a catalogue or a profile file
  long max_redirects = 5;
};

// Bytes received so far and the announced total (0 while unknown).
using TDownloadProgress = std::function<void(std::int64_t done, std::int64_t total)>;

class TUrlDownload {
 public:
  virtual ~TUrlDownload() = default;
  // Fetches `url` into the file `path`; `progress` (may be empty) is called
  // after every step and once more when the body is whole. An exception
  // from `progress` (a cancel) stops the download and goes on to the
  // caller, the file removed.
  virtual void Download(const std::string& url, const std::string& path, const TDownloadProgress& progress) = 0;
};

class TCurlDownload : public TUrlDownload {
 public:
  explicit TCurlDownload(TDownloadLimits limits = {}) : limits_(limits) {}

  void Download(const std::string& url, const std::string& path, const TDownloadProgress& progress) override;

 private:
  const TDownloadLimits limits_;
};

#endif  // MIROL_APP_URL_DOWNLOAD_H
