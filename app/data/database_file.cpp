// Building database files from the starting schema; see database_file.h.
#include "app/data/database_file.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/data/initial_schema.h"
#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/file_access.h"
#include "platform/io/program_paths.h"
#include "platform/io/settings_store.h"

namespace {

// Makes sure the program has a database file and that the settings name it. EnsureDefaultDatabase
// looks up the configured path first, and builds the file only when the default path is the one in
// use and nothing is there. Building runs the starting schema into a temporary file that is
// renamed at the end. The settings are written last, so a failed build leaves them unchanged.
constexpr std::string_view kDatabaseKey = "SOFTWARE\\Kelvora\\Mirol";

void MakeFolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has no parent path, and then there is no folder to create.
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    throw EDatabaseFileError("Cannot create the folder " + folder.string() + ": " + error.message());
  }
}

void RunInitialSchema(const std::string& path) {
  TFbDatabase database;
  database.SetDatabaseName(path);
  database.CreateDatabase();
  TFbTransaction transaction(database);
  // Each statement is committed on its own: later ones refer to what the
  // earlier ones made.
  for (const std::string_view statement : InitialSchemaStatements()) {
    transaction.StartTransaction();
    transaction.ExecuteImmediate(statement);
    transaction.Commit();
  }
  // Closed here because the caller renames the file as soon as this returns.
  database.Close();
}

// Appends the `Database` value to the user's settings-store file, keeping
// whatever it holds.
void NameDatabaseInUserSettings(const std::string& database_path) {
  const std::string file = TSettingsStore::UserFilePath();
  if (file.empty()) {
    throw EDatabaseFileError("No home folder: the database cannot be named in the settings");
  }
  std::string content;
  {
    // A settings file that does not exist yet leaves the content empty, and the section below
    // becomes its first text.
    std::ifstream existing(file, std::ios::binary);
    std::stringstream text;
    text << existing.rdbuf();
    content = text.str();
  }
  // The section header must begin a line of its own, so a last line without a newline is ended
  // first.
  if (!content.empty() && content.back() != '\n') content += '\n';
  content += "[" + std::string(kDatabaseKey) + "]\nDatabase=" + database_path + "\n";
  MakeFolderOf(file);
  try {
    TAtomicFileWriter writer(file);
    writer.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    writer.Commit();
  } catch (const std::exception& error) {
    // Writer failures are passed on as EDatabaseFileError, the type the other failures raised here
    // have.
    throw EDatabaseFileError(error.what());
  }
}

}  // namespace

void CreateDatabaseFile(const std::string& path) {
  if (std::filesystem::exists(path)) {
    throw EDatabaseFileError("The database file " + path + " exists already");
  }
  MakeFolderOf(path);
  // The temporary file lies beside the final one, so the rename stays in one folder, and the
  // process number keeps two running programs apart: "mirol.mldb" in process 812 is built as
  // "mirol.mldb.new-812".
  const std::string temporary = path + ".new-" + std::to_string(getpid());
  // A file left by an earlier process with the same number would otherwise stand in the way of
  // creating the database.
  std::filesystem::remove(temporary);
  try {
    RunInitialSchema(temporary);
  } catch (...) {
    // The error_code form does not throw for a file that cannot be removed, so the schema's own
    // failure is the one rethrown.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw EDatabaseFileError("Cannot create the database file " + path);
  }
}

std::string DefaultDatabasePath() { return UserDataFolder() + "Kelvora/Mirol/mirol.mldb"; }

TEnsureOutcome EnsureDefaultDatabase() {
  const std::string default_path = DefaultDatabasePath();
  std::string configured;
  if (TSettingsStore::FromEnvironment().ReadString(kDatabaseKey, "Database", &configured)) {
    // A configured path other than the default is accepted even when no file is there; only a
    // missing file at the default path is built again.
    if (configured != default_path || FileExists(configured)) return TEnsureOutcome::kConfigured;
    CreateDatabaseFile(configured);
    return TEnsureOutcome::kCreated;
  }
  TEnsureOutcome outcome = TEnsureOutcome::kNamed;
  if (!FileExists(default_path)) {
    CreateDatabaseFile(default_path);
    outcome = TEnsureOutcome::kCreated;
  }
  // Reached only when the settings named no database, whether the default file was just built or
  // already there.
  NameDatabaseInUserSettings(default_path);
  return outcome;
}
