// What tests read back of the files and commands the program's flows leave
// behind: a whole file, one part of a zip archive (a workbook), a command's
// standard output.
#ifndef MIROL_TESTS_APP_SUPPORT_FILE_CONTENTS_H
#define MIROL_TESTS_APP_SUPPORT_FILE_CONTENTS_H

#include <string>

// The file's bytes; empty where it cannot be read.
std::string ReadFile(const std::string& path);
// One part of a zip archive as text; empty where the archive or part is missing.
std::string ZipPart(const std::string& path, const char* part);
// The standard output of a shell command.
std::string Output(const std::string& command);

#endif  // MIROL_TESTS_APP_SUPPORT_FILE_CONTENTS_H
