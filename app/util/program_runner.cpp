// Programs found in PATH and run to their end; see program_runner.h.
#include "app/util/program_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

// Looks up a program in the folders of PATH, and starts one with posix_spawn, keeps part of what
// it writes and waits for it. RunProgram and RunProgramForOutput differ only in which standard
// stream Run ties to its pipe. Run drains that pipe to the end before it calls waitpid, because a
// child stuck on a full pipe would never exit. A failed start is reported in start_error, not
// thrown.
extern char** environ;

namespace {

constexpr char kDefaultSearchPath[] = "/usr/local/bin:/usr/bin:/bin";
constexpr std::size_t kReadChunk = 512;

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  // stat follows links, so a link to a regular file counts. The S_ISREG test is needed because a
  // folder can pass X_OK too.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Reads the pipe to its end, keeping the first kMaxErrorOutput bytes: the
// program must never block on a full pipe while we wait for it.
std::string DrainPipe(int fd) {
  std::string kept;
  char chunk[kReadChunk];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Once 4096 bytes are kept, room is 0 and append adds nothing, but reading goes on until the
    // pipe ends.
    const std::size_t room = kMaxErrorOutput - kept.size();
    kept.append(chunk, std::min(room, static_cast<std::size_t>(got)));
  }
  return kept;
}

// A file-actions list that frees itself.
class TSpawnActions {
 public:
  TSpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~TSpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  TSpawnActions(const TSpawnActions&) = delete;
  TSpawnActions& operator=(const TSpawnActions&) = delete;
  posix_spawn_file_actions_t* Get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

std::string FindProgramInPath(std::string_view name) {
  // A name with a slash would be a path of its own and could lead outside the folder it is joined
  // to.
  if (name.empty() || name.find('/') != std::string_view::npos) return {};
  const char* search_path = std::getenv("PATH");
  std::string_view dirs = search_path != nullptr ? search_path : kDefaultSearchPath;
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    // Steps past the entry just taken: "/a:/b" leaves "/b", and the last entry leaves an empty
    // view, which ends the loop.
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

namespace {

// The stream of the program whose start RunProgram keeps.
enum class TKeptStream { kError, kOutput };

TProgramResult Run(const std::string& path, const std::vector<std::string>& arguments, TKeptStream kept) {
  TProgramResult result;
  int error_pipe[2];
  // Close-on-exec keeps both ends out of programs that other threads start meanwhile; a stray copy
  // of the write end would hold back end-of-file.
  if (pipe2(error_pipe, O_CLOEXEC) != 0) {
    result.start_error = errno;
    return result;
  }
  std::vector<std::string> argv_text;
  argv_text.push_back(path.substr(path.rfind('/') + 1));
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into argv_text, which must not grow or change until posix_spawn has
  // returned.
  for (std::string& argument : argv_text) argv.push_back(argument.data());
  argv.push_back(nullptr);

  TSpawnActions actions;
  posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // dup2 leaves the copy without close-on-exec, so only the kept stream
  // reaches the program; the other goes nowhere.
  const int kept_fd = kept == TKeptStream::kError ? STDERR_FILENO : STDOUT_FILENO;
  const int dropped_fd = kept == TKeptStream::kError ? STDOUT_FILENO : STDERR_FILENO;
  posix_spawn_file_actions_addopen(actions.Get(), dropped_fd, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(actions.Get(), error_pipe[1], kept_fd);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, path.c_str(), actions.Get(), nullptr, argv.data(), environ);
  // The parent's write end has to go before the draining starts, or read would never see the end
  // of the pipe.
  close(error_pipe[1]);
  if (spawned != 0) {
    close(error_pipe[0]);
    result.start_error = spawned;
    return result;
  }
  (kept == TKeptStream::kError ? result.error_output : result.output) = DrainPipe(error_pipe[0]);
  close(error_pipe[0]);
  int status = 0;
  // An interrupted wait is repeated; any other failure returns with exit_code still -1, so
  // Succeeded() is false.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace

TProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments) {
  return Run(path, arguments, TKeptStream::kError);
}

TProgramResult RunProgramForOutput(const std::string& path, const std::vector<std::string>& arguments) {
  return Run(path, arguments, TKeptStream::kOutput);
}
