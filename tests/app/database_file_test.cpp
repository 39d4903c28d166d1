// New database files and the default database that ./run prepares, with
// the XDG folders pointed at temporary ones.
#include "app/schema/database_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/io/settings_store.h"
#include "tests/app/support/test_database.h"

namespace {

// Runs EnsureDefaultDatabase and CreateDatabaseFile against temporary folders and checks the
// outcome returned, the files on disk and the exact text of the user's settings file. The fixture
// redirects the XDG variables before a test and puts them back afterwards, so the paths the
// program works out lead into those folders. Most checks call EnsureDefaultDatabase from a
// prepared state, then read the settings both as raw text and through TSettingsStore. The last two
// tests need no settings and call CreateDatabaseFile directly.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  // A file that cannot be opened gives an empty string here, not an error.
  text << file.rdbuf();
  return text.str();
}

// Points XDG_DATA_HOME and XDG_CONFIG_HOME at temporary folders for one test.
class DefaultDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateFirebirdLock();
    Save("XDG_DATA_HOME", data_.Path());
    Save("XDG_CONFIG_HOME", config_.Path());
    // Names a folder that is not created here, so that settings installed for the whole machine do
    // not reach the tests.
    Save("XDG_CONFIG_DIRS", config_.Path() + "none");
  }
  void TearDown() override {
    // Goes through the list in the order saved, so a name saved twice would end up with its
    // temporary value; save each variable once per test.
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        // A variable that was not set before is removed, since an empty value is not the same as
        // none.
        unsetenv(name.c_str());
      }
    }
  }

  void Save(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid after it.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }

  std::string UserIni() const { return config_.Path() + "Kelvora/Mirol/registry.ini"; }
  std::string Configured() const {
    std::string path;
    // The store is built anew at each call, so the answer follows the variables set by the
    // fixture.
    TSettingsStore::FromEnvironment().ReadString("SOFTWARE\\Kelvora\\Mirol", "Database", &path);
    return path;
  }

  // Members are destroyed after TearDown, so the variables no longer point at these folders when
  // they go.
  TTempFolder data_{""};
  TTempFolder config_{""};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DefaultDatabaseTest, FirstUseCreatesTheDatabaseAndNamesItForTheUser) {
  const std::string expected = data_.Path() + "Kelvora/Mirol/mirol.mldb";
  EXPECT_EQ(DefaultDatabasePath(), expected);
  EXPECT_EQ(EnsureDefaultDatabase(), TEnsureOutcome::kCreated);
  EXPECT_TRUE(std::filesystem::is_regular_file(expected));
  EXPECT_EQ(Configured(), expected);
  // The new file is the shipped database: not yet upgraded.
  EXPECT_EQ(TDbProbe(expected).Scalar("select param_value from parameters"), "1.0");
  // Nothing but the database is left in its folder.
  int files = 0;
  // Counts whatever lies in the folder, so a working file left behind by the creation would make
  // it two.
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(data_.Path() + "Kelvora/Mirol")) {
    ++files;
  }
  EXPECT_EQ(files, 1);
  const std::string ini = ReadText(UserIni());
  // With the database in place and named, a second call reports kConfigured and leaves the
  // settings file as it is, byte for byte.
  EXPECT_EQ(EnsureDefaultDatabase(), TEnsureOutcome::kConfigured);
  EXPECT_EQ(ReadText(UserIni()), ini);
}

TEST_F(DefaultDatabaseTest, TheUsersOtherSettingsAreKept) {
  std::filesystem::create_directories(config_.Path() + "Kelvora/Mirol");
  // The last line has no line end on purpose: the check below expects one after 42, so the added
  // text must not run on from the value.
  std::ofstream(UserIni()) << "; mine\n[SOFTWARE\\Kelvora\\Mirol]\nOrganisationCode=42";
  EXPECT_EQ(EnsureDefaultDatabase(), TEnsureOutcome::kCreated);
  // With a start position of 0, rfind can match only at the beginning, so 0 means the old text is
  // still the start of the file.
  EXPECT_EQ(ReadText(UserIni()).rfind("; mine\n[SOFTWARE\\Kelvora\\Mirol]\nOrganisationCode=42\n", 0),
            0u);
  std::string code;
  TSettingsStore::FromEnvironment().ReadString("SOFTWARE\\Kelvora\\Mirol", "OrganisationCode",
                                               &code);
  EXPECT_EQ(code, "42");
  EXPECT_EQ(Configured(), DefaultDatabasePath());
}

// Regression: "--ensure-default-database" appended a second
// [SOFTWARE\Kelvora\Mirol] heading to a file that had one; the value goes
// into the section there is, and an empty value is replaced.
TEST_F(DefaultDatabaseTest, TheDatabaseIsNamedInTheSectionThereIs) {
  std::filesystem::create_directories(config_.Path() + "Kelvora/Mirol");
  const std::string expected = DefaultDatabasePath();
  struct TCase {
    const char* name;
    std::string before;
    std::string after;
  };
  // The first case finds the section in other letter case and puts the new line before the blank
  // line, ending it with a bare line feed though its neighbours use CR LF. The second fills the
  // empty value where it stands, ahead of OrganisationName. The third closes the unfinished line
  // A=1 before it adds a section.
  const TCase cases[] = {
      {"section with other values", "[software\\kelvora\\mirol]\r\nOrganisationCode=42\r\n\n[Other]\nA=1\n",
       "[software\\kelvora\\mirol]\r\nOrganisationCode=42\r\nDatabase=" + expected + "\n\n[Other]\nA=1\n"},
      {"empty value", "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=\nOrganisationName=Община\n",
       "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=" + expected + "\nOrganisationName=Община\n"},
      {"no section", "[Other]\nA=1", "[Other]\nA=1\n[SOFTWARE\\Kelvora\\Mirol]\nDatabase=" + expected + "\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(UserIni(), std::ios::binary | std::ios::trunc) << c.before;
    // The outcome differs between rounds: the first creates the database, the later ones find that
    // file still there and only name it.
    EXPECT_NE(EnsureDefaultDatabase(), TEnsureOutcome::kConfigured);
    EXPECT_EQ(ReadText(UserIni()), c.after);
    EXPECT_EQ(Configured(), expected);
    EXPECT_EQ(EnsureDefaultDatabase(), TEnsureOutcome::kConfigured);
    EXPECT_EQ(ReadText(UserIni()), c.after) << "a second run changes nothing";
  }
}

TEST_F(DefaultDatabaseTest, AnExistingDefaultFileIsOnlyNamed) {
  CreateDatabaseFile(DefaultDatabasePath());
  // The row marks this file: a count of 1 below shows that it was kept, as a newly made database
  // would not hold it.
  TDbProbe(DefaultDatabasePath()).Execute("insert into period (period_type) values (3)");
  EXPECT_EQ(EnsureDefaultDatabase(), TEnsureOutcome::kNamed);
  EXPECT_EQ(TDbProbe(DefaultDatabasePath()).Scalar("select count(*) from period"), "1");
  EXPECT_EQ(Configured(), DefaultDatabasePath());
}

TEST_F(DefaultDatabaseTest, AnotherConfiguredDatabaseIsLeftAlone) {
  std::filesystem::create_directories(config_.Path() + "Kelvora/Mirol");
  const std::string other = data_.Path() + "elsewhere.mldb";
  // The file named here does not exist, and the outcome is still kConfigured: neither it nor the
  // default database is created.
  std::ofstream(UserIni()) << "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=" << other << "\n";
  EXPECT_EQ(EnsureDefaultDatabase(), TEnsureOutcome::kConfigured);
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_FALSE(std::filesystem::exists(DefaultDatabasePath()));
}

TEST_F(DefaultDatabaseTest, AConfiguredDefaultWhoseFileWentIsMadeAgain) {
  EXPECT_EQ(EnsureDefaultDatabase(), TEnsureOutcome::kCreated);
  std::filesystem::remove(DefaultDatabasePath());
  const std::string ini = ReadText(UserIni());
  // Unlike a missing file elsewhere, a missing default file is created although the settings
  // already name it; they need no change, so their text stays the same.
  EXPECT_EQ(EnsureDefaultDatabase(), TEnsureOutcome::kCreated);
  EXPECT_TRUE(std::filesystem::is_regular_file(DefaultDatabasePath()));
  EXPECT_EQ(ReadText(UserIni()), ini);
}

TEST(DatabaseFileTest, AnExistingFileIsNeverReplaced) {
  TTempFolder folder("");
  const std::string path = folder.Path() + "kept.mldb";
  std::ofstream(path) << "mine";
  // The refusal is an exception, and the check after it makes sure the old content was not cut off
  // before the throw.
  EXPECT_THROW(CreateDatabaseFile(path), EDatabaseFileError);
  EXPECT_EQ(ReadText(path), "mine");
}

TEST(DatabaseFileTest, AFolderThatCannotBeMadeIsReported) {
  TTempFolder folder("");
  // A plain file stands where the path needs a folder, so plain/sub cannot be made; the failure
  // must arrive as EDatabaseFileError.
  std::ofstream(folder.Path() + "plain") << "x";
  EXPECT_THROW(CreateDatabaseFile(folder.Path() + "plain/sub/db.mldb"), EDatabaseFileError);
}

}  // namespace
