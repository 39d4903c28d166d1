// Building database files from the starting schema; see database_file.h.
#include "app/schema/database_file.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/errors/error_text.h"
#include "app/schema/initial_schema.h"
#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/file_access.h"
#include "platform/io/program_paths.h"
#include "platform/io/settings_store.h"

namespace {

// Creates database files from the starting schema and records the default one in the user's
// settings. CreateDatabaseFile runs the schema into a temporary file and renames it to the target.
// EnsureDefaultDatabase reads the configured path first, creates the default file where it is
// missing and, if no path was configured, has NameDatabaseInUserSettings rewrite the settings text
// line by line. The file is made before it is named, so a failed creation leaves the settings as
// they were.
constexpr std::string_view kDatabaseKey = "SOFTWARE\\Kelvora\\Mirol";

void MakeFolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has no parent part and belongs to the current folder, so there is nothing to
  // create.
  if (folder.empty()) return;
  std::error_code error;
  // A folder that already exists is no error here, so callers need not test for it first.
  std::filesystem::create_directories(folder, error);
  if (error) {
    const std::string reason = FileFailureReason(error.value());
    throw EDatabaseFileError(
        "Cannot create the folder " + folder.string() + ": " + error.message(),
        "Папката „" + folder.string() + "“ не може да бъде създадена" + (reason.empty() ? "." : ": " + reason + "."));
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
  database.Close();
}

bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for negative values, which bytes of non-ASCII text
    // become where char is signed.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Returns a view into the caller's text, valid only as long as that text. Dropping '\r' lets lines
// of a CRLF file compare equal to plain ones.
std::string_view TrimLine(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The name of a "[name]" line, or nothing for another line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = TrimLine(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  // An unclosed heading gives an empty name, not nullopt: it still ends the section before it but
  // matches no key.
  if (close == std::string_view::npos) return std::string_view();
  return TrimLine(line.substr(1, close - 1));
}

// Names the database in the user's settings-store file, keeping whatever
// else it holds: the `Database` line of the program's section is set (or
// added as the section's last line, or the section is added at the end),
// so a section holding the organisation's lines gets no second heading that
// a reader would take or leave at its whim.
void NameDatabaseInUserSettings(const std::string& database_path) {
  const std::string file = TSettingsStore::UserFilePath();
  if (file.empty()) {
    throw EDatabaseFileError("No home folder: the database cannot be named in the settings",
                             "Няма домашна папка: базата от данни не може да бъде записана в настройките.");
  }
  std::string content;
  {
    // A settings file that does not exist yet reads as empty content, and the section is then
    // added below.
    std::ifstream existing(file, std::ios::binary);
    std::stringstream text;
    text << existing.rdbuf();
    content = text.str();
  }
  std::vector<std::string> lines;
  // Splits at '\n' without an extra empty line at the end: "a\nb\n" gives "a" and "b". Any '\r'
  // stays in its line, so untouched lines are written back with it.
  for (std::size_t begin = 0; begin < content.size();) {
    const std::size_t end = content.find('\n', begin);
    lines.emplace_back(content.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    begin = end == std::string::npos ? content.size() : end + 1;
  }
  const std::string database_line = "Database=" + database_path;
  bool named = false;
  // Setting named ends the search, so only the first section with this name is changed.
  for (std::size_t line_idx = 0; line_idx < lines.size() && !named; ++line_idx) {
    const std::optional<std::string_view> section = SectionOf(lines[line_idx]);
    if (!section || !SameAsciiText(*section, kDatabaseKey)) continue;
    std::size_t value_idx = line_idx + 1;
    // Stops at the next heading or the end of the file; value_idx is then one past the section's
    // last line.
    for (; value_idx < lines.size() && !SectionOf(lines[value_idx]); ++value_idx) {
      const std::string_view line = TrimLine(lines[value_idx]);
      const std::size_t equals = line.find('=');
      if (equals != std::string_view::npos && SameAsciiText(TrimLine(line.substr(0, equals)), "Database")) {
        lines[value_idx] = database_line;
        named = true;
        break;
      }
    }
    // With the heading at 0, "A=1" at 1, a blank at 2 and the next heading at 3, value_idx is 3
    // and after steps back to 2. The new line lands before the blank, which still separates the
    // sections.
    if (!named) {
      // After the section's last line, so its own lines keep their order.
      std::size_t after = value_idx;
      while (after > line_idx + 1 && TrimLine(lines[after - 1]).empty()) --after;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), database_line);
      named = true;
    }
  }
  if (!named) {
    lines.push_back("[" + std::string(kDatabaseKey) + "]");
    lines.push_back(database_line);
  }
  content.clear();
  // Each line gets its '\n' back; a last line that had none gains one.
  for (const std::string& line : lines) content += line + "\n";
  MakeFolderOf(file);
  try {
    TAtomicFileWriter writer(file);
    writer.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    writer.Commit();
  } catch (const std::exception& error) {
    // The writer's own failure says which file and why.
    throw EDatabaseFileError(error.what(),
                             "Базата от данни не може да бъде записана в настройките. " + ExceptionText(error));
  }
}

}  // namespace

void CreateDatabaseFile(const std::string& path) {
  if (std::filesystem::exists(path)) {
    throw EDatabaseFileError("The database file " + path + " exists already",
                             "Файлът на базата от данни „" + path + "“ вече съществува.");
  }
  MakeFolderOf(path);
  // The process id keeps two processes building the same target off each other's file. Staying in
  // the target's folder lets the rename work within one file system.
  const std::string temporary = path + ".new-" + std::to_string(getpid());
  // Clears what an earlier process with the same id may have left; a missing file is no error.
  std::filesystem::remove(temporary);
  try {
    RunInitialSchema(temporary);
  } catch (...) {
    // The error_code form does not throw for a failed removal, so the schema's own exception is
    // the one that reaches the caller.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    // The reason is taken before the clean-up, because remove reuses error and overwrites the
    // rename's code.
    const std::string reason = FileFailureReason(error.value());
    std::filesystem::remove(temporary, error);
    throw EDatabaseFileError("Cannot create the database file " + path,
                             "Файлът на базата от данни „" + path + "“ не може да бъде създаден" +
                                 (reason.empty() ? "." : ": " + reason + "."));
  }
}

std::string DefaultDatabasePath() { return UserDataFolder() + "Kelvora/Mirol/mirol.mldb"; }

TEnsureOutcome EnsureDefaultDatabase() {
  const std::string default_path = DefaultDatabasePath();
  std::string configured;
  // An empty value names nothing: the default is named in its place.
  if (TSettingsStore::FromEnvironment().ReadString(kDatabaseKey, "Database", &configured) && !configured.empty()) {
    // A configured path other than the default is accepted without looking whether its file
    // exists; only the default path is recreated.
    if (configured != default_path || FileExists(configured)) return TEnsureOutcome::kConfigured;
    CreateDatabaseFile(configured);
    return TEnsureOutcome::kCreated;
  }
  TEnsureOutcome outcome = TEnsureOutcome::kNamed;
  if (!FileExists(default_path)) {
    CreateDatabaseFile(default_path);
    outcome = TEnsureOutcome::kCreated;
  }
  // If this fails, the database file stays, and the next call finds it and only has to name it.
  NameDatabaseInUserSettings(default_path);
  return outcome;
}
