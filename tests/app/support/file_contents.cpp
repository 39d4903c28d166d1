/*
 * Reads files, zip entries and command output whole into strings. Failure to open any of them
 * gives an empty string, which a caller cannot tell from empty content.
 */
#include "tests/app/support/file_contents.h"

#include <zip.h>

#include <cstdio>
#include <fstream>
#include <iterator>

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string ZipPart(const std::string& path, const char* part) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return {};
  std::string text;
  if (zip_file_t* file = zip_fopen(archive, part, 0)) {
    char buffer[4096];
    // Zero marks the end of the part and a negative count an error; either ends the loop, keeping
    // what was read so far.
    zip_int64_t got = 0;
    while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    zip_fclose(file);
  }
  zip_close(archive);
  return text;
}

// Standard error is not captured and the exit status is dropped.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}
