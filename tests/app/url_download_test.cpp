// Downloads over a loopback server: the file arrives whole; an error page,
// a closed port, a stalling or silent server, an oversized body and a
// scheme other than http(s), also behind a redirect, fail with the
// system's text and leave no file; a slow server is waited for.
#include "app/settings/url_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/io/temp_files.h"
#include "tests/app/support/file_contents.h"
#include "tests/app/support/loopback_http_server.h"

namespace {

// Short limits, so a stall ends quickly; nothing here measures time.
TDownloadLimits TestLimits() {
  TDownloadLimits limits;
  limits.connect_timeout_seconds = 5;
  limits.idle_seconds = 1;
  limits.max_bytes = 4000;
  return limits;
}

class UrlDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearProxyEnvironment(); }

  TLoopbackHttpServer server_;
  TTempFolder folder_{""};
  TCurlDownload download_{TestLimits()};
};

TEST_F(UrlDownloadTest, FetchesTheBodyIntoTheFileAndReportsProgress) {
  std::string body;
  for (int line = 0; line < 300; ++line) body += "line " + std::to_string(line) + "\n";
  ASSERT_LT(body.size(), 4000u);
  server_.Serve("/a.mcf", {200, body, {}, false, false});
  server_.Serve("/moved", {302, "", {"Location: /a.mcf"}, false, false});
  server_.Serve("/chunked", {200, body, {}, true, false});
  for (const char* path : {"/a.mcf", "/moved", "/chunked"}) {
    SCOPED_TRACE(path);
    const std::string target = folder_.Path() + "file.tmp";
    std::int64_t last_done = -1;
    download_.Download(server_.Url(path), target,
                       [&](std::int64_t done, std::int64_t) { last_done = done; });
    EXPECT_EQ(ReadFile(target), body);
    EXPECT_EQ(last_done, static_cast<std::int64_t>(body.size()));
  }
  // Exactly the limit is still taken.
  server_.Serve("/full", {200, std::string(4000, 'x'), {}, true, false});
  download_.Download(server_.Url("/full"), folder_.Path() + "full.tmp", {});
  EXPECT_EQ(ReadFile(folder_.Path() + "full.tmp").size(), 4000u);
}

TEST_F(UrlDownloadTest, FailuresRaiseTheSystemTextAndLeaveNoFile) {
  server_.Serve("/stall", {200, std::string(100, 's'), {}, false, true});
  server_.Serve("/big", {200, std::string(4001, 'b'), {}, false, false});
  server_.Serve("/big-chunked", {200, std::string(4001, 'b'), {}, true, false});
  server_.Serve("/to-file", {302, "", {"Location: file:///etc/passwd"}, false, false});
  server_.Serve("/error", {500, "<html>broken</html>", {}, false, false});
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/x";
  struct TCase {
    std::string url;
    std::string sentence;
  };
  const TCase cases[] = {
      {server_.Url("/missing.mcf"), "сървърът отговори с грешка 404."},
      {server_.Url("/error"), "сървърът отговори с грешка 500."},
      {closed, "няма връзка със сървъра."},
      {server_.Url("/stall"), "сървърът не изпрати нищо за 1 секунда."},
      {server_.Url("/big"), "файлът е твърде голям."},
      {server_.Url("/big-chunked"), "файлът е твърде голям."},
      {server_.Url("/to-file"), "адресът не започва с http:// или https://."},
      {"file:///etc/passwd", "адресът не започва с http:// или https://."},
      {"", "адресът не е верен."},
  };
  for (const TCase& failing : cases) {
    SCOPED_TRACE(failing.url);
    const std::string target = folder_.Path() + "file.tmp";
    try {
      download_.Download(failing.url, target, {});
      ADD_FAILURE() << "no error";
    } catch (const EDownloadError& error) {
      EXPECT_EQ(std::string(error.what()), "Грешка при изтегляне от адреса: " + failing.url);
      EXPECT_EQ(error.Sentence(), failing.sentence);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Path()));
  }
}

TEST_F(UrlDownloadTest, AFileThatCannotBeWrittenFailsTheDownload) {
  server_.Serve("/a", {200, "body", {}, false, false});
  const std::string target = folder_.Path() + "missing-folder/file.tmp";
  try {
    download_.Download(server_.Url("/a"), target, {});
    ADD_FAILURE() << "no error";
  } catch (const EDownloadError& error) {
    EXPECT_EQ(std::string(error.what()), "Грешка при изтегляне от адреса: " + server_.Url("/a"));
    EXPECT_EQ(error.Sentence(), "файлът не може да бъде записан на диска.");
  }
}

// A server that took the request and answered nothing kept the program
// waiting with its window frozen; one that sent a byte a second was cut
// as silent though it was answering. Silence ends a download, not its
// length, and the caller hears from it between steps all the while.
TEST_F(UrlDownloadTest, SilenceEndsADownloadAndASlowServerIsWaitedFor) {
  server_.Serve("/silent", {200, "never", {}, false, false, true});
  const std::string slow_body = "12345678";
  server_.Serve("/slow", {200, slow_body, {}, false, false, false, 300});  // 2.4 s in all, idle 1 s
  const std::string target = folder_.Path() + "file.tmp";
  int steps = 0;
  try {
    download_.Download(server_.Url("/silent"), target, [&](std::int64_t, std::int64_t) { ++steps; });
    ADD_FAILURE() << "no error";
  } catch (const EDownloadError& error) {
    EXPECT_EQ(error.Sentence(), "сървърът не изпрати нищо за 1 секунда.");
  }
  EXPECT_GT(steps, 1);  // the window was let to repaint while it waited
  EXPECT_FALSE(std::filesystem::exists(target));

  std::vector<std::int64_t> received;
  download_.Download(server_.Url("/slow"), target, [&](std::int64_t done, std::int64_t) {
    if (received.empty() || received.back() != done) received.push_back(done);
  });
  EXPECT_EQ(ReadFile(target), slow_body);
  EXPECT_EQ(received.back(), static_cast<std::int64_t>(slow_body.size()));
  EXPECT_GT(received.size(), 2u);  // it arrived in pieces, each reported
}

TEST_F(UrlDownloadTest, AFailingProgressHandlerStopsTheDownload) {
  server_.Serve("/a", {200, std::string(3000, 'a'), {}, true, false});
  const std::string target = folder_.Path() + "file.tmp";
  EXPECT_THROW(download_.Download(server_.Url("/a"), target,
                                  [](std::int64_t, std::int64_t) { throw std::logic_error("stop"); }),
               std::logic_error);
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
