// Downloads through libcurl; see url_download.h.
#include "app/settings/url_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/io/file_descriptor.h"

namespace {

// Downloads an address into a file through libcurl and turns a failure into an EDownloadError with
// a Bulgarian sentence. Download opens the target and sets up the handle, and Perform drives it
// step by step on the calling thread, so progress can be reported between steps. TTransfer carries
// the state between curl's callbacks and that loop: the callbacks note bytes, times and errors,
// and FailureSentence reads them afterwards. On a failed transfer or an exception from `progress`,
// the target file is removed.
constexpr const char* kAllowedSchemes = "http,https";

// curl_global_init is not thread-safe and must run once before any handle.
void InitCurlOnce() {
  // A thread that arrives during the first call waits here until the initialization is done.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TCurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct TCurlMultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

using TClock = std::chrono::steady_clock;

// What the callbacks share with the call that started them. A callback
// never throws (an exception may not cross libcurl's C frames): it notes
// what went wrong here and asks curl to stop.
struct TTransfer {
  // Borrowed from the TFileDescriptor in Download, which closes it.
  int file = -1;  // the target, open for writing
  std::int64_t max_bytes = 0;
  // Grows by whole blocks, only after all bytes of a block are in the file.
  std::int64_t written = 0;
  bool too_large = false;     // the body passed max_bytes
  bool write_failed = false;  // the file refused bytes
  int write_errno = 0;
  TClock::time_point last_byte = TClock::now();  // of the headers or the body
  bool silent = false;                           // nothing came for idle_seconds
};

// Drops the header and only notes that the server is alive. Returning anything but size * count
// would make curl abort the transfer.
size_t ReadHeader(char*, size_t size, size_t count, void* user) {
  static_cast<TTransfer*>(user)->last_byte = TClock::now();
  return size * count;
}

// Writes the whole block or returns 0, which curl takes as a write error because it differs from
// the block's size.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<TTransfer*>(user);
  const size_t bytes = size * count;
  transfer.last_byte = TClock::now();
  // Counts the bytes that really arrive, so the limit also holds when the server announces no
  // length. With max_bytes 100 and 90 written, a block of 10 passes and one of 11 is refused
  // before any of it is written.
  if (static_cast<std::int64_t>(bytes) > transfer.max_bytes - transfer.written) {
    transfer.too_large = true;
    return 0;
  }
  size_t done = 0;
  while (done < bytes) {
    // write may take only a part of the block, so the loop goes on from `done`.
    const ssize_t put = ::write(transfer.file, data + done, bytes - done);
    // A signal interrupted the call before it wrote anything; the same bytes are tried again.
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

// The singular is for 1 alone: "1 секунда", but "30 секунди".
std::string Seconds(long seconds) { return std::to_string(seconds) + (seconds == 1 ? " секунда" : " секунди"); }

// The flags are tested before the code because curl's code says less: a refused block is just a
// write error, and silence shares CURLE_OPERATION_TIMEDOUT with a failed connect. `status` matters
// only for CURLE_HTTP_RETURNED_ERROR.
std::string FailureSentence(CURLcode code, const TTransfer& transfer, long status, const TDownloadLimits& limits) {
  if (transfer.silent) {
    return "сървърът не изпрати нищо за " + Seconds(limits.idle_seconds) + ".";
  }
  // The flag comes from WriteBody's count, the code from curl's own check against
  // CURLOPT_MAXFILESIZE_LARGE.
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
  // Redirects have a protocol list of their own; this one keeps them from leading to schemes such
  // as ftp.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedSchemes);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, limits.max_redirects);
  // Without this, the page a server sends with a 404 would be saved as the file and count as
  // success.
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  // Limits connecting only. The whole transfer has no time limit, so a slow one may go on while
  // bytes keep coming; Perform watches for silence.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_seconds);
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  // Timeouts by signal would disturb the rest of the program.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &ReadHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
}

// The announced length of the body, 0 while unknown.
std::int64_t AnnouncedLength(CURL* handle) {
  curl_off_t length = -1;
  // curl reports -1 when the server gave no length; callers get 0 for that.
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) return 0;
  return static_cast<std::int64_t>(length);
}

// Runs the transfer in steps of at most kDownloadStepMs, calling `progress`
// between them, until it ends, falls silent for idle_seconds or `progress`
// throws (the exception goes on; the transfer is dropped by the caller).
CURLcode Perform(CURL* handle, const TDownloadLimits& limits, TTransfer& transfer,
                 const TDownloadProgress& progress) {
  // With the multi interface `progress` is called from this loop and not from a curl callback, so
  // its exception never crosses C frames.
  const std::unique_ptr<CURLM, TCurlMultiDeleter> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  // Declared after `multi` and so destroyed before it: the handle is detached before the multi
  // handle is cleaned up, on each return and on an exception.
  struct TDetach {
    CURLM* multi;
    CURL* handle;
    ~TDetach() { curl_multi_remove_handle(multi, handle); }
  } detach{multi.get(), handle};
  const auto idle = std::chrono::seconds(limits.idle_seconds);
  transfer.last_byte = TClock::now();
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return CURLE_RECV_ERROR;
    if (running == 0) break;
    // The time spent connecting counts too. With idle_seconds 30 and the last byte at second 10,
    // the first pass after second 40 gives up.
    if (TClock::now() - transfer.last_byte > idle) {
      transfer.silent = true;
      return CURLE_OPERATION_TIMEDOUT;
    }
    if (progress) progress(transfer.written, AnnouncedLength(handle));
    // Returns early when the connection has activity, so the step is the longest wait, not a fixed
    // pace.
    curl_multi_poll(multi.get(), nullptr, 0, kDownloadStepMs, nullptr);
  }
  int queued = 0;
  // No running transfer means only that it ended; whether it succeeded stands in its DONE message.
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == handle) return message->data.result;
  }
  return CURLE_RECV_ERROR;
}

}  // namespace

// The base is initialized before the members, so it still reads `sentence` before the move into
// sentence_.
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
  CURLcode code = CURLE_OK;
  long status = 0;
  // Opened only once the handle exists, so a failed start leaves an earlier file alone. From here
  // on its old content is gone, since O_TRUNC empties it. Mode 0600 lets only the owner read a
  // newly created file.
  const TFileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!file.IsOpen()) throw EDownloadError(url, "файлът не може да бъде записан на диска.");
  transfer.file = file.Get();
  try {
    char error_buffer[CURL_ERROR_SIZE] = {};
    SetOptions(handle.get(), url, limits_, transfer, error_buffer);
    code = Perform(handle.get(), limits_, transfer, progress);
    // Asked for after a failure as well, because the sentence for an HTTP error names the status.
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    // The closing report never has a total below the bytes written: with no announced length and
    // 500 bytes it is (500, 500). If `progress` throws here, the finished file is removed too.
    if (code == CURLE_OK && progress) progress(transfer.written, std::max(transfer.written, AnnouncedLength(handle.get())));
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
  if (code == CURLE_OK) return;
  ::unlink(path.c_str());
  throw EDownloadError(url, FailureSentence(code, transfer, status, limits_));
}
