// The association of the program's three file types with the desktop
// ("Помощ → Асоцииране"), so that opening a report (*.mrf), a
// profile-settings file (*.mcf) or a database (*.mldb) from a file manager
// starts the program with that file as its first argument. It is done the
// freedesktop.org way, for the current user only and without root:
//
//   1. $XDG_DATA_HOME/mime/packages/kelvora-mirol.xml: a shared-mime-info
//      package with the three types (kFileTypes: name, glob, comments and
//      icon);
//   2. $XDG_DATA_HOME/icons/hicolor/scalable/: one icon per type under
//      mimetypes/ and the program's icon under apps/ (SVG);
//   3. $XDG_DATA_HOME/applications/kelvora-mirol.desktop: the program's
//      desktop entry, whose Exec is the program's path quoted and escaped
//      (DesktopExecValue) followed by the file placeholder "%f", and whose
//      MimeType lists the three types;
//   4. $XDG_CONFIG_HOME/mimeapps.list: its section [Default Applications]
//      names the desktop entry for the three types; every other line of the
//      file stays as it was, and an earlier entry for one of the types is
//      replaced in place;
//   5. "update-mime-database" over $XDG_DATA_HOME/mime and
//      "update-desktop-database" over $XDG_DATA_HOME/applications, which
//      announce the change to the desktop.
// Every file is written to a temporary file beside it and renamed into
// place, and running the association again writes the same bytes.
//
// Failures raise EFileAssociationError (or the file layer's EFCreateError for
// a file that cannot be written). The two tools are looked for before
// anything is written, so a missing one changes nothing; a failure after
// that leaves the files written before it, as a later run replaces them.
#ifndef MIROL_APP_FILE_ASSOCIATION_H
#define MIROL_APP_FILE_ASSOCIATION_H

#include <stdexcept>
#include <string>
#include <string_view>

#include "app/errors/detailed_error.h"

class TUiPort;

class EFileAssociationError : public EDetailedError {
 public:
  using EDetailedError::EDetailedError;
};

// One of the program's file types.
struct TFileTypeSpec {
  std::string_view extension;   // without the point
  std::string_view mime_type;   // the type the MIME package defines
  std::string_view comment;     // its description, as the success text names it
  std::string_view comment_bg;  // its description in Bulgarian
};

inline constexpr TFileTypeSpec kFileTypes[] = {
    {"mrf", "application/x-mirol-report", "Mirol Report File", "Отчет на МИРОЛ Равнение"},
    {"mcf", "application/x-mirol-config", "Mirol Config file", "Настройки на профил на МИРОЛ Равнение"},
    {"mldb", "application/x-mirol-database", "Mirol DB file", "База от данни на МИРОЛ Равнение"},
};

// The names of the files the association writes.
inline constexpr std::string_view kMimePackageName = "kelvora-mirol.xml";
inline constexpr std::string_view kDesktopFileName = "kelvora-mirol.desktop";
inline constexpr std::string_view kProgramIconName = "kelvora-mirol";

// The information shown when the association succeeded.
inline constexpr const char* kAssociatedMessage =
    "Файловите формати:\r\n"
    "Mirol Report File (*.mrf) , Mirol Config file (*.mcf) и Mirol DB file (*.mldb)\r\n"
    "успешно са асоциирани с ПП \"МИРОЛ Равнение\".";

// The Exec value of the desktop entry for a program at `program_path`: the
// path as one quoted argument (a '"', '`', '$' or '\' escaped with a
// backslash, '%' doubled), the whole then escaped as a desktop-entry string
// (backslash, line feed, tab and carriage return), then " %f".
std::string DesktopExecValue(const std::string& program_path);

// Steps 1 to 5 above for the program at `program_path` (an absolute path).
void RegisterFileTypes(const std::string& program_path);

// The action: RegisterFileTypes, then kAssociatedMessage (information). A
// failure passes to the caller, and no message is shown.
void AssociateFileTypes(TUiPort& port, const std::string& program_path);

#endif  // MIROL_APP_FILE_ASSOCIATION_H
