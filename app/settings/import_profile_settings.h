// A new profile from a profile-settings file (*.mcf, the format in
// app/settings/profile_settings_file.h): "Файл" → "От Файл" (acAddProfileFromFile)
// and the profile catalogue (app/settings/profile_catalogue.h).
//
// ImportProfileSettings(path), port calls on `port`:
//   1. The file (at most kMaxProfileFileBytes) inflated (at most
//      kMaxInflatedSize of text, app/util/zlib_stream.h) and read as XML; a
//      file that cannot be read or is no XML raises its error (EFOpenError,
//      EXmlError) before anything changes; one that is no zlib stream or
//      inflates beyond that is refused as in 3.
//   2. No root: the error box kInvalidSettingsFileMessage, and false.
//   3. No child "sign" of the root (any case), or one that is not
//      CalcProfileSign of the document: the error box
//      SettingsFileChangedMessage naming `source` (the file is damaged or
//      was changed; a file without its sign vouches for nothing), and
//      false.
//   4. An empty profile_name: the same error box as in 2, and false; a
//      nameless profile would have no tab caption and no input-path keys.
//   5. A profile of that name exists: the warning with OK and Cancel
//      (SameNameQuestion); Cancel gives false.
//   6. Under a savepoint (app/profiles/action_savepoint.h): every profile of that
//      name deleted (their rows and data go by the database's cascades);
//      the profile inserted from the root attributes (any letter case;
//      absent ones are empty; a text column takes the text as it is, an
//      integer column NULL for an empty text and the server's conversion
//      otherwise; BALANCE_REC_BEGIN 14, BALANCE_REC_END 721, B3_DATA_TYPE
//      "B3" and BALANCE_DATA_TYPE "BALANCEMAKET" in place of empty ones);
//      then per child of each root child named exactly "rows", in document
//      order, a row through PROC_ADD_ROW (number as an integer), its flag
//      den_add_smetki when it is exactly "1", its formulas when not empty,
//      and per child of the row named exactly "paragraf" a paragraph, per
//      child named exactly "smetka" an account on the chart entry
//      PROC_ADD_SMETKA gives (smetki_id NULL when empty, smetki_user as an
//      integer).
//   7. The information box ProfileAddedMessage, and true.
//   Any failure in 6 (a number that is no integer, a text too long for its
//   column) rolls back to the savepoint, so neither the old profile's
//   deletion nor a part of the new one stays pending, and the exception
//   goes on. Nothing is committed here.
//
// FinishProfileImport (port: BeginBusy/EndBusy): what follows an import,
// also one that stopped silently: the transaction is committed (ending
// it); with the window busy, the periods are opened again on the period
// that was current and every data set of the main window is opened in a
// new transaction (TProfileSession::OpenAllDatasets), which rebuilds the
// profile tabs with the new profile first and opens it. The window is
// released also when reopening fails.
//
// AddProfileFromFile (port: ChooseOpenFile with kProfileSettingsFileFilter):
// pending edits posted, the file chosen (Cancel ends the action), imported
// and finished as above. Without an open database it does nothing.
#ifndef MIROL_APP_IMPORT_PROFILE_SETTINGS_H
#define MIROL_APP_IMPORT_PROFILE_SETTINGS_H

#include <cstdint>
#include <string>

class TCurrentContext;
class TDataContext;
class TDatabaseContext;
class TPartsContext;
class TProfileSession;
class TReadDataPort;
class TUiPort;

// The size a profile-settings file may have: far above any real profile,
// low enough that a hostile file cannot exhaust the memory.
inline constexpr std::uint64_t kMaxProfileFileBytes = 16u << 20;

// The question before a profile of the same name is replaced (UTF-8).
std::string SameNameQuestion(const std::string& profile_name);

// "Профилът „<name>“ е успешно добавен." (UTF-8).
std::string ProfileAddedMessage(const std::string& profile_name);

// The refusal of a file whose sign does not match its content (UTF-8).
std::string SettingsFileChangedMessage(const std::string& path);

// True when a profile was added; see the file comment. `source` names the
// file for the person (the web address of a downloaded one); empty: `path`.
bool ImportProfileSettings(TUiPort& port, TDatabaseContext& database, const std::string& path,
                           const std::string& source = {});

void FinishProfileImport(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts,
                         TProfileSession& session, TReadDataPort& ui);

void AddProfileFromFile(TDataContext& context, TProfileSession& session, TReadDataPort& ui);

#endif  // MIROL_APP_IMPORT_PROFILE_SETTINGS_H
