// A report file made by hand: a text stored as one zlib stream, as the
// program stores a report, for the tests that change or damage one.
#ifndef MIROL_TESTS_APP_SUPPORT_COMPRESSED_FILE_H
#define MIROL_TESTS_APP_SUPPORT_COMPRESSED_FILE_H

#include <string>

void WriteCompressed(const std::string& text, const std::string& path);

#endif  // MIROL_TESTS_APP_SUPPORT_COMPRESSED_FILE_H
