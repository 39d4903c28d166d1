// Downloads through libcurl; see url_download.h.
#include "app/settings/url_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/io/file_descriptor.h"

namespace {

constexpr const char* kAllowedSchemes = "http,https";

// curl_global_init is not thread-safe and must run once before any handle.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TCurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// What the callbacks share with the call that started them. An exception
// may not cross libcurl's C frames: a callback keeps it here and asks curl
// to stop, and the caller raises it once curl has returned.
struct TTransfer {
  int file = -1;  // the target, open for writing
  std::int64_t max_bytes = 0;
  std::int64_t written = 0;
  bool too_large = false;     // the body passed max_bytes
  bool write_failed = false;  // the file refused bytes
  int write_errno = 0;
  const TDownloadProgress* progress = nullptr;
  std::exception_ptr failure;  // raised by the progress handler
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<TTransfer*>(user);
  const size_t bytes = size * count;
  if (static_cast<std::int64_t>(bytes) > transfer.max_bytes - transfer.written) {
    transfer.too_large = true;
    return 0;
  }
  size_t done = 0;
  while (done < bytes) {
    const ssize_t put = ::write(transfer.file, data + done, bytes - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      transfer.write_failed = true;
      transfer.write_errno = errno;
      return 0;
    }
    done += static_cast<size_t>(put);
  }
  transfer.written += static_cast<std::int64_t>(bytes);
  return bytes;
}

int ReportProgress(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<TTransfer*>(user);
  if (transfer.progress == nullptr || !*transfer.progress) return 0;
  try {
    (*transfer.progress)(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
  } catch (...) {
    transfer.failure = std::current_exception();
    return 1;
  }
  return 0;
}

std::string FailureSentence(CURLcode code, const TTransfer& transfer, long status) {
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) return "файлът е твърде голям.";
  if (transfer.write_failed) return "файлът не може да бъде записан на диска.";
  switch (code) {
    case CURLE_HTTP_RETURNED_ERROR:
      return "сървърът отговори с грешка " + std::to_string(status) + ".";
    case CURLE_OPERATION_TIMEDOUT:
      return "сървърът не отговаря.";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "адресът не започва с http:// или https://.";
    case CURLE_URL_MALFORMAT:
      return "адресът не е верен.";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "сървърът не е намерен.";
    case CURLE_COULDNT_CONNECT:
      return "няма връзка със сървъра.";
    case CURLE_TOO_MANY_REDIRECTS:
      return "сървърът пренасочва твърде много пъти.";
    default:
      return std::string("връзката прекъсна (") + curl_easy_strerror(code) + ").";
  }
}

void SetOptions(CURL* handle, const std::string& url, const TDownloadLimits& limits, TTransfer& transfer,
                char* error_buffer) {
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedSchemes);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedSchemes);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_seconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.low_speed_seconds);
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  // Timeouts by signal would disturb the rest of the program.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
}

}  // namespace

EDownloadError::EDownloadError(const std::string& url, std::string sentence)
    : EDetailedError("Грешка при изтегляне от адреса: " + url,
                     "Файлът „" + url + "“ не може да бъде изтеглен: " + sentence, {}),
      url_(url),
      sentence_(std::move(sentence)) {}

void TCurlDownload::Download(const std::string& url, const std::string& path, const TDownloadProgress& progress) {
  InitCurlOnce();
  const std::unique_ptr<CURL, TCurlDeleter> handle(curl_easy_init());
  if (!handle) throw EDownloadError(url, "мрежовата библиотека не може да започне.");
  TTransfer transfer;
  transfer.max_bytes = limits_.max_bytes;
  transfer.progress = &progress;
  CURLcode code = CURLE_OK;
  long status = 0;
  {
    const TFileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file.IsOpen()) throw EDownloadError(url, "файлът не може да бъде записан на диска.");
    transfer.file = file.Get();
    char error_buffer[CURL_ERROR_SIZE] = {};
    SetOptions(handle.get(), url, limits_, transfer, error_buffer);
    code = curl_easy_perform(handle.get());
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  }
  if (code == CURLE_OK && !transfer.failure) return;
  ::unlink(path.c_str());
  if (transfer.failure) std::rethrow_exception(transfer.failure);
  throw EDownloadError(url, FailureSentence(code, transfer, status));
}
