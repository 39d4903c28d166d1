// The program's version, fixed when it is built. The about box shows it as
// "версия: " + kProgramVersion and the report preview hands the same text to
// its templates. Its first character is also what a saved report's version
// is compared against, so it stays at 3.0 or above.
#ifndef MIROL_APP_VERSION_H
#define MIROL_APP_VERSION_H

inline constexpr const char* kProgramVersion = "3.0.0";

#endif  // MIROL_APP_VERSION_H
