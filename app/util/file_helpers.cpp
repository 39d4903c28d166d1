// File helpers: mask matching over case-folded code points, the folder
// listing, the temporary name and the detached start of "xdg-open".
#include "app/util/file_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/util/program_runner.h"
#include "app/util/util_error.h"
#include "platform/io/stream.h"
#include "platform/io/temp_files.h"
#include "platform/text/case_fold.h"

namespace {

constexpr size_t kPrefixCharacters = 3;
constexpr char kOpenerName[] = "xdg-open";
constexpr char kMimeQueryName[] = "xdg-mime";

// Glob match with one remembered star: on a mismatch the last '*' takes one
// more character and the match resumes after it. Linear in practice, at
// worst name length times mask length, and never recursive.
bool MatchFolded(const std::u32string& name, const std::u32string& mask) {
  size_t name_pos = 0;
  size_t mask_pos = 0;
  size_t star_pos = std::u32string::npos;
  size_t star_name_pos = 0;
  while (name_pos < name.size()) {
    if (mask_pos < mask.size() && mask[mask_pos] == U'*') {
      star_pos = mask_pos++;
      star_name_pos = name_pos;
    } else if (mask_pos < mask.size() && (mask[mask_pos] == U'?' || mask[mask_pos] == name[name_pos])) {
      ++mask_pos;
      ++name_pos;
    } else if (star_pos != std::u32string::npos) {
      mask_pos = star_pos + 1;
      name_pos = ++star_name_pos;
    } else {
      return false;
    }
  }
  while (mask_pos < mask.size() && mask[mask_pos] == U'*') ++mask_pos;
  return mask_pos == mask.size();
}

std::string WithDelimiter(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + '/';
}

// The first `count` characters of UTF-8 text (a broken byte counts as one).
std::string LeadingCharacters(const std::string& text, size_t count) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  int32_t offset = 0;
  for (size_t taken = 0; taken < count && offset < length; ++taken) {
    const int32_t start = offset;
    UChar32 code_point;
    U8_NEXT(bytes, offset, length, code_point);
    if (code_point < 0) offset = start + 1;
  }
  return text.substr(0, static_cast<size_t>(offset));
}

[[noreturn]] void RaiseCreateError(const std::string& folder) {
  throw EFileHelperError("Не може да бъде създаден временен файл в папка:\r\n" + folder);
}

[[noreturn]] void ReportAndExit(int report_fd, int error) {
  [[maybe_unused]] const ssize_t written = write(report_fd, &error, sizeof error);
  _exit(127);
}

// The intermediate child: starts the grandchild in a session of its own and
// exits at once. Only async-signal-safe calls: the application may have other
// threads, whose locks a forked child must not touch.
[[noreturn]] void RunIntermediateChild(const char* program_path, char* const argv[], char* const envp[],
                                       int report_fd) {
  setsid();
  const pid_t grandchild = fork();
  if (grandchild < 0) ReportAndExit(report_fd, errno);
  if (grandchild > 0) _exit(0);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigprocmask(SIG_SETMASK, &no_signals, nullptr);
  signal(SIGPIPE, SIG_DFL);
  const int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd > 0) {
    dup2(null_fd, STDIN_FILENO);
    close(null_fd);
  }
  execve(program_path, argv, envp);
  ReportAndExit(report_fd, errno);
}

// Runs `program` with one argument in a grandchild that belongs to a session
// of its own: the program outlives us and leaves no zombie behind, since the
// intermediate child exits at once and is reaped here. The grandchild
// reports a failed exec through a close-on-exec pipe; end of file on it
// means the exec succeeded. Returns 0 or the errno of the failure.
int StartDetached(const std::string& program, const std::string& argument) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  // Everything the children use is made before fork.
  std::string name = kOpenerName;
  std::string argument_copy = argument;
  char* argv[] = {name.data(), argument_copy.data(), nullptr};

  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    RunIntermediateChild(program.c_str(), argv, environ, report[1]);
  }
  const int fork_error = child < 0 ? errno : 0;
  close(report[1]);
  if (fork_error != 0) {
    close(report[0]);
    return fork_error;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

bool MatchesFileMask(std::string_view name, std::string_view mask) {
  return MatchFolded(FoldedCodePoints(name), FoldedCodePoints(mask));
}

void FindFiles(const std::string& folder, const std::string& mask, std::vector<std::string>* target) {
  const std::string prefix = WithDelimiter(folder);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(prefix.empty() ? "." : prefix.c_str()), closedir);
  if (!dir) return;

  const std::u32string folded_mask = FoldedCodePoints(mask);
  struct TFound {
    std::u32string folded;  // sort key
    std::string name;       // tie-breaker and result
  };
  std::vector<TFound> found;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name.front() == '.') continue;
    std::u32string folded = FoldedCodePoints(name);
    if (!MatchFolded(folded, folded_mask)) continue;
    struct stat info;
    // A link that leads nowhere names no file to open either.
    if (stat((prefix + name).c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    found.push_back({std::move(folded), name});
  }
  std::sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
    return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
  });
  for (const TFound& file : found) target->push_back(prefix + file.name);
}

std::string MakeTempFileName(const std::string& folder, const std::string& prefix, const std::string& extension) {
  // The private folder is the process's own; a message names the system's
  // temporary folder it lives in, which is what a user can check.
  const std::string shown_folder = folder.empty() ? SystemTempFolder() : folder;
  const std::string short_prefix = LeadingCharacters(prefix, kPrefixCharacters);
  // A separator would put the file outside the folder asked for.
  if (short_prefix.find('/') != std::string::npos || extension.find('/') != std::string::npos) {
    RaiseCreateError(shown_folder);
  }
  try {
    return CreateUniqueFile(WithDelimiter(folder), short_prefix, extension);
  } catch (const EFCreateError&) {
    RaiseCreateError(shown_folder);
  }
}

namespace {

std::string FirstLine(const std::string& text) {
  const std::size_t end = text.find_first_of("\r\n");
  return text.substr(0, end);
}

// The file's type when the desktop's MIME database knows no program for
// it; "" when one is set, or when the database cannot be asked (then the
// opener is left to find out).
std::string NoProgramOpens(const std::string& absolute) {
  const std::string query = FindProgramInPath(kMimeQueryName);
  if (query.empty()) return {};
  const TProgramResult type = RunProgramForOutput(query, {"query", "filetype", absolute});
  const std::string type_name = FirstLine(type.output);
  if (!type.Succeeded() || type_name.empty()) return {};
  const TProgramResult program = RunProgramForOutput(query, {"query", "default", type_name});
  if (!program.Succeeded() || !FirstLine(program.output).empty()) return {};
  return type_name;
}

}  // namespace

void ShellOpenFile(const std::string& path) {
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
    throw EFileHelperError("Не е намерен файл:\r\n" + path);
  }
  const std::string opener = FindProgramInPath(kOpenerName);
  if (opener.empty()) throw EFileHelperError("Файлът не може да бъде отворен:\r\n" + path);
  // Absolute, so a name that begins with '-' cannot pass for an option and
  // the program finds the file whatever its own working folder.
  const std::string absolute = std::filesystem::absolute(path).string();
  // The opener runs detached and says nothing when no program takes the
  // file, so the person would see nothing happen: ask the desktop first.
  const std::string type = NoProgramOpens(absolute);
  if (!type.empty()) {
    throw EFileHelperError("Няма програма, настроена да отваря файлове от този вид (" + type + "). Файлът е в:\r\n" +
                           absolute);
  }
  if (StartDetached(opener, absolute) != 0) {
    throw EFileHelperError("Файлът не може да бъде отворен:\r\n" + path);
  }
}
