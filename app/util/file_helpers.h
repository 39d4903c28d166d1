// File helpers of the application: listing the files of a folder that match
// a mask, reserving a new temporary file name, and opening a document with
// the desktop's associated program.
//
// Paths and names are file-system names as the system stores them (UTF-8
// here), never converted; messages are UTF-8 as well, so they can carry the
// path. Failures raise EFileHelperError (app/util/util_error.h).
//
// Thread safety: every function may be called from any thread.
#ifndef MIROL_APP_UTIL_FILE_HELPERS_H
#define MIROL_APP_UTIL_FILE_HELPERS_H

#include <string>
#include <string_view>
#include <vector>

// True when `name` matches `mask`, letters compared without regard to case:
// '*' stands for any run of characters (also none), '?' for exactly one.
bool MatchesFileMask(std::string_view name, std::string_view mask);

// Appends folder + name of every entry of `folder` that matches `mask`, is
// not a folder (after following a link) and does not begin with ".". The new
// names are sorted without regard to case; what `target` held before stays
// in front. A folder without a trailing '/' gets one; an empty folder means
// the current one (and the names stay relative). A folder that cannot be
// read adds nothing.
void FindFiles(const std::string& folder, const std::string& mask, std::vector<std::string>* target);

// Creates a new empty file named folder + the first three characters of
// `prefix` + eight hexadecimal digits + `extension`, and returns its path.
// The extension is used as given, so it carries its own point ("tmp" gives
// a name ending in "tmp"). The file is left in place: its name stays taken
// until the caller replaces or removes the file. An empty folder means the
// process's private temporary folder. Raises EFileHelperError
// "Не може да бъде създаден временен файл в папка:\r\n%s" when the file
// cannot be made, or when the prefix or extension contains a '/'.
std::string MakeTempFileName(const std::string& folder, const std::string& prefix, const std::string& extension);

// Opens the file with the desktop's associated program: "xdg-open", found
// in PATH, started detached without a shell, with the absolute path as its
// one argument. Raises EFileHelperError "Не е намерен файл:\r\n%s" when no
// file of that name exists (a folder does not count), "Няма програма,
// настроена да отваря файлове от този вид (<type>). Файлът е в:\r\n<absolute
// path>" when the desktop's MIME database ("xdg-mime", when in PATH) sets no
// program for the file's type, and "Файлът не може да бъде отворен:\r\n%s"
// when the program cannot be started.
void ShellOpenFile(const std::string& path);

#endif  // MIROL_APP_UTIL_FILE_HELPERS_H
