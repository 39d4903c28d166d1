// Why the database file could not be opened at start-up, said to the person
// as the third line of the start-up message, under the two lines that send
// them looking for a second instance of the program.
//
// The reasons, looked for in this order:
//   - another process has the file open as its database (the engine's lock
//     on the file is held): kDatabaseInUseReason;
//   - the file may not be read: kDatabaseNotReadableReason;
//   - the file may not be written (file permissions, a read-only file
//     system; the engine refuses to attach it): kDatabaseReadOnlyReason;
//   - the file is not a database, or is cut short or damaged (the engine
//     finds no valid header, or cannot read the pages it expects):
//     kNotADatabaseReason;
// each followed by " („" + path + "“)." ; any other failure is said by the
// engine's own text after kOtherOpenFailureReason.
#ifndef MIROL_APP_DATABASE_OPEN_FAILURE_H
#define MIROL_APP_DATABASE_OPEN_FAILURE_H

#include <exception>
#include <string>

inline constexpr const char* kDatabaseInUseReason = "Файлът на базата от данни се използва от друг процес";
inline constexpr const char* kDatabaseNotReadableReason = "Няма право за четене на файла на базата от данни";
inline constexpr const char* kDatabaseReadOnlyReason = "Няма право за запис във файла на базата от данни";
inline constexpr const char* kNotADatabaseReason = "Файлът не е база от данни или е непълен (повреден)";
inline constexpr const char* kOtherOpenFailureReason = "Причина: ";

// `error` is what opening the database at `path` (UTF-8) raised.
std::string DatabaseOpenFailureReason(const std::string& path, const std::exception& error);

// A database that attached but whose pages turn out cut short or broken
// when read (a file cut in half, a copy stopped early): the engine's
// corruption, bad-format and read errors.
bool IsDamagedDatabaseError(const std::exception& error);

// "Файлът на базата от данни „" + path + "“ е повреден или непълен и не може
// да бъде използван." and what to do about it (UTF-8).
std::string DamagedDatabaseMessage(const std::string& path);

#endif  // MIROL_APP_DATABASE_OPEN_FAILURE_H
