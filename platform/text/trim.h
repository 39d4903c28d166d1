// Trimming: the text without the blanks at its ends, as a view into the
// argument (valid as long as the argument's bytes are).
//
// Which bytes count as blank is behaviour, not taste: a workbook cell keeps
// a leading tab that a settings line drops, and the class library's Trim
// dropped every control byte. Each function below names its blank set, and
// each caller picks the one its input was always trimmed with.
//
// Thread safety: every function may be called from any thread.
#ifndef MIROL_PLATFORM_TEXT_TRIM_H
#define MIROL_PLATFORM_TEXT_TRIM_H

#include <string_view>

// Only ' ' (the padding of fixed-width text fields).
std::string_view TrimSpaces(std::string_view text);
// ' ' and '\t' (a line of typed text: settings, number text, names).
std::string_view TrimBlanks(std::string_view text);
// ' ', '\t', '\r' and '\n' (XML white space).
std::string_view TrimWhiteSpace(std::string_view text);
// Every byte up to and including ' ' (0x00..0x20), as the class library's
// Trim and TrimLeft did; bytes from 0x80 up are text, never blank.
std::string_view TrimControls(std::string_view text);
std::string_view TrimControlsLeft(std::string_view text);

#endif  // MIROL_PLATFORM_TEXT_TRIM_H
