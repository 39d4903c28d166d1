// New database files, and the default database that `./run` prepares.
//
// A new file is built from the shipped starting schema (app/schema/initial_schema.h)
// under a temporary name in the target's folder and renamed into place when
// complete, so a failure never leaves a half-made ".mldb" that the program
// would later open. The upgrade is not run here: the program runs it at its
// next start, as for any installed database.
//
// The default database: when the settings store names no database, one is
// made at ${XDG_DATA_HOME:-~/.local/share}/Kelvora/Mirol/mirol.mldb and the
// user's settings-store file (platform/io/settings_store.h) gets the value
// `Database` under [SOFTWARE\Kelvora\Mirol]. This is the installer's work,
// reached through "mirol --ensure-default-database"; the program's start-up
// itself never writes that value.
#ifndef MIROL_APP_DATABASE_FILE_H
#define MIROL_APP_DATABASE_FILE_H

#include <string>

#include "app/errors/detailed_error.h"

// A database file that cannot be made or named: the message stays the
// technical text for a log, the person reads `sentence` with the message
// under its details.
class EDatabaseFileError : public EDetailedError {
 public:
  EDatabaseFileError(const std::string& message, const std::string& sentence)
      : EDetailedError(message, sentence, message) {}
};

// Builds a database at path, which must not exist: EDatabaseFileError when
// it does or when its folder cannot be made; the engine's EFbError when a
// statement fails. Creates the folder when needed.
void CreateDatabaseFile(const std::string& path);

// UserDataFolder() + "Kelvora/Mirol/mirol.mldb".
std::string DefaultDatabasePath();

// What EnsureDefaultDatabase did.
enum class TEnsureOutcome {
  kConfigured,  // the settings store already names a database: nothing done
  kCreated,     // the default database was made (or its missing file remade)
  kNamed,       // the default file existed: only the settings value was written
};

// Makes sure the settings store names a database (see above); a configured
// value that names the default path whose file is missing gets the file
// again. Returns what it did. Raises EDatabaseFileError when the settings
// file cannot be written (no home folder, say).
TEnsureOutcome EnsureDefaultDatabase();

#endif  // MIROL_APP_DATABASE_FILE_H
