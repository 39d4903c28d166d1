// Finding a program in PATH and running it to its end: the desktop's tools
// the application calls (the MIME and desktop-entry databases' updaters)
// and the opener of documents.
//
// A program is found only in the absolute folders of PATH (by default
// "/usr/local/bin:/usr/bin:/bin"): an empty or relative entry would mean
// whatever folder the user is in, and a program that merely lies there is
// never run. Arguments go to the program as they are, without a shell.
//
// Thread safety: every function may be called from any thread.
#ifndef MIROL_APP_UTIL_PROGRAM_RUNNER_H
#define MIROL_APP_UTIL_PROGRAM_RUNNER_H

#include <string>
#include <string_view>
#include <vector>

// The full path of the executable file `name` in PATH; "" when there is none.
std::string FindProgramInPath(std::string_view name);

// How a program run by RunProgram ended.
struct TProgramResult {
  int start_error = 0;       // errno when the program could not be started, else 0
  int exit_code = -1;        // its exit status; -1 when a signal ended it
  std::string error_output;  // the start of what it wrote to its standard error
  std::string output;        // the start of its standard output (RunProgramForOutput)
  bool Succeeded() const { return start_error == 0 && exit_code == 0; }
};

// The most of a program's standard error that RunProgram keeps.
inline constexpr std::size_t kMaxErrorOutput = 4096;

// Runs the program at `path` with `arguments` (argv[0] is the path's file
// name) and waits for it to end. It reads nothing (standard input is
// /dev/null), its standard output is dropped, and the first kMaxErrorOutput
// bytes of its standard error are kept; the environment is the process's.
TProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments);

// The same for a program asked a question: the first kMaxErrorOutput bytes
// of its standard output are kept in output, its standard error is
// dropped.
TProgramResult RunProgramForOutput(const std::string& path, const std::vector<std::string>& arguments);

#endif  // MIROL_APP_UTIL_PROGRAM_RUNNER_H
