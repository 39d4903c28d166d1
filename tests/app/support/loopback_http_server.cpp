/*
 * Serves registered replies over real loopback sockets, one connection at a time. The constructor
 * binds, listens and starts the thread; Run accepts a client, Answer reads its request and sends
 * the reply, and Run closes the socket. The test's thread and the server's share the reply table
 * and the request log under one mutex, and an atomic flag ends the waits. Since a stalled or slow
 * reply holds the only thread, other clients wait until it is over.
 */
#include "tests/app/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// Each wait on a socket is this short so that the loops look at the stop flag again soon.
constexpr int kPollMs = 20;

// Port 0 lets the system pick a free port, which PortOf then reads back. The caller owns the
// descriptor.
int BoundLoopbackSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished client
// into a false result instead of a SIGPIPE that would end the test program.
bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
  }
}

}  // namespace

TLoopbackHttpServer::TLoopbackHttpServer() {
  listener_ = BoundLoopbackSocket();
  ::listen(listener_, 8);
  port_ = PortOf(listener_);
  // Started last, as Run uses the listening socket. Clients can connect as soon as the constructor
  // returns, even before the first accept.
  thread_ = std::thread([this] { Run(); });
}

TLoopbackHttpServer::~TLoopbackHttpServer() {
  stop_ = true;
  // The thread must be finished before the listener it polls is closed.
  thread_.join();
  ::close(listener_);
}

void TLoopbackHttpServer::Serve(const std::string& path, THttpReply reply) {
  const std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

std::string TLoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> TLoopbackHttpServer::Requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

void TLoopbackHttpServer::Run() {
  while (!Stopping()) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMs) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Answer(client);
    ::close(client);
  }
}

void TLoopbackHttpServer::Answer(int client) {
  std::string request;
  char buffer[4096];
  // The headers may arrive in several pieces; reading goes on until the blank line that ends them.
  while (request.find("\r\n\r\n") == std::string::npos && !Stopping()) {
    pollfd waiting{client, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMs) <= 0) continue;
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<size_t>(got));
  }
  const size_t start = request.find(' ');
  // "GET /a HTTP/1.1" has its spaces at 3 and 6, giving "/a".
  const size_t end = request.find(' ', start + 1);
  if (start == std::string::npos || end == std::string::npos) return;
  const std::string path = request.substr(start + 1, end - start - 1);
  THttpReply reply;
  {
    // The reply is copied under the lock and sent after its release, so a slow reply does not
    // block Serve or Requests.
    const std::lock_guard lock(mutex_);
    requests_.push_back(path);
    const auto found = replies_.find(path);
    if (found != replies_.end()) {
      reply = found->second;
    } else {
      reply.status = 404;
      reply.body = "<html>not here</html>";
    }
  }
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                     "\r\nConnection: close\r\n";
  for (const std::string& line : reply.headers) head += line + "\r\n";
  if (reply.chunked) {
    head += "Transfer-Encoding: chunked\r\n\r\n";
  } else {
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
  }
  if (reply.silent || reply.stall) {
    // The headers announce the full body, so after one byte the client keeps waiting for the rest.
    if (!reply.silent && !SendAll(client, head + reply.body.substr(0, 1))) return;
    // Nothing more, until the client gives up or the server stops.
    while (!Stopping()) {
      pollfd waiting{client, POLLIN, 0};
      // Bytes the client still sends are dropped; a result of 0 or less means it has gone.
      if (::poll(&waiting, 1, kPollMs) > 0 && ::recv(client, buffer, sizeof buffer, 0) <= 0) return;
    }
    return;
  }
  if (reply.trickle_ms > 0) {
    if (!SendAll(client, head)) return;
    for (const char byte : reply.body) {
      if (Stopping()) return;
      ::poll(nullptr, 0, reply.trickle_ms);
      if (!SendAll(client, std::string(1, byte))) return;
    }
    return;
  }
  if (!reply.chunked) {
    SendAll(client, head + reply.body);
    return;
  }
  if (!SendAll(client, head)) return;
  constexpr size_t kChunk = 1000;
  // A body of 2500 bytes goes out as chunks of 1000, 1000 and 500, their sizes written in
  // hexadecimal as 3e8, 3e8 and 1f4.
  for (size_t pos = 0; pos < reply.body.size(); pos += kChunk) {
    const std::string piece = reply.body.substr(pos, kChunk);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    if (!SendAll(client, size + piece + "\r\n")) return;
  }
  // The chunk of size zero tells the client that the body is complete.
  SendAll(client, "0\r\n\r\n");
}

int ClosedLoopbackPort() {
  const int fd = BoundLoopbackSocket();
  const int port = PortOf(fd);
  ::close(fd);
  return port;
}

void ClearProxyEnvironment() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    ::unsetenv(name);
  }
}
