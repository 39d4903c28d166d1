// A small HTTP/1.1 server for the download tests, bound to 127.0.0.1 on a
// port of the system's choice and served by one thread of its own: each
// connection gets the reply registered for its path (404 for others) and
// is closed. A stalling reply sends its headers and the first byte of its
// body, then nothing until the client goes or the server stops; a silent
// one sends nothing at all; a trickling one sends its body a byte at a
// time.
#ifndef MIROL_TESTS_APP_SUPPORT_LOOPBACK_HTTP_SERVER_H
#define MIROL_TESTS_APP_SUPPORT_LOOPBACK_HTTP_SERVER_H

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct THttpReply {
  int status = 200;
  std::string body;
  std::vector<std::string> headers;  // further header lines, without CRLF
  bool chunked = false;              // no length announced: chunked encoding
  bool stall = false;
  bool silent = false;  // accepts the request and answers nothing at all
  int trickle_ms = 0;   // > 0: the body one byte at a time, this far apart
};

class TLoopbackHttpServer {
 public:
  TLoopbackHttpServer();
  ~TLoopbackHttpServer();
  TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
  TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

  void Serve(const std::string& path, THttpReply reply);
  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path) const;
  // The paths asked for, in order.
  std::vector<std::string> Requests() const;

 private:
  void Run();
  void Answer(int client);
  bool Stopping() const { return stop_.load(); }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, THttpReply> replies_;  // guarded by mutex_
  std::vector<std::string> requests_;          // guarded by mutex_
  std::thread thread_;
};

// A port on 127.0.0.1 on which nothing listens (bound once, then closed).
int ClosedLoopbackPort();

// Clears the proxy variables, so a download goes straight to the loopback
// server whatever the machine's settings.
void ClearProxyEnvironment();

#endif  // MIROL_TESTS_APP_SUPPORT_LOOPBACK_HTTP_SERVER_H
