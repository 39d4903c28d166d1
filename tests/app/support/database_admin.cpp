/*
 * Runs shell commands and gives back what they print, and builds the gfix calls for validation and
 * sweep on top of that. Failures come back as text rather than exceptions, so a test can compare
 * the result with the empty string.
 */
#include "tests/app/support/database_admin.h"

#include <array>
#include <cstdio>
#include <sstream>

std::string RunCommand(const std::string& command) {
  std::string output;
  // A pipe opened for reading carries standard output only, so the errors are redirected into it.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "cannot run " + command;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  const int status = pclose(pipe);
  if (status != 0) output += "\n(exit " + std::to_string(status) + ")";
  return output;
}

std::string ValidationErrors(const std::string& database) {
  const std::string report = RunCommand("gfix -v -full -n -user SYSDBA '" + database + "'");
  std::string errors;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.find("Summary of validation") != std::string::npos) continue;
    // Both parts must match: a "Number of" line that counts errors is kept.
    if (line.find("Number of ") != std::string::npos && line.find(" warnings") != std::string::npos) continue;
    errors += line + "\n";
  }
  return errors;
}

std::string SweepByHand(const std::string& database) {
  return RunCommand("gfix -sweep -user SYSDBA '" + database + "'");
}
