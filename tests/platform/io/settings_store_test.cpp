// The settings store over temporary files: the user's file before the
// system's, missing and unreadable files, case-insensitive keys and names,
// malformed lines, the size limit, and the XDG folders from the environment.
#include "platform/io/settings_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/io/temp_files.h"

namespace {

namespace fs = std::filesystem;

// Checks lookups by key and name in ini-style text, first through TSettingsFile for one file and
// then through TSettingsStore, which asks a user file and falls back to a system file. The fixture
// writes the input below a temporary folder, and ValueIn does the writing, loading and lookup in
// one call. A derived fixture clears the environment variables before a test and puts them back
// after it, so path lookups start from a known state.
constexpr char kKey[] = "SOFTWARE\\Kelvora\\Mirol\\";

class SettingsStoreTest : public ::testing::Test {
 protected:
  // Writes `content` to a new file in the test's folder and returns its path.
  std::string WriteFile(const std::string& name, const std::string& content) {
    const std::string path = folder_.Path() + name;
    // An ofstream does not create folders, and names such as "second/Kelvora/Mirol/registry.ini"
    // need theirs first.
    fs::create_directories(fs::path(path).parent_path());
    // The unnamed stream is destroyed at the end of this statement, which closes the file, so the
    // content can be read as soon as the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // The value of `name` under `key` in a file holding `content`.
  std::optional<std::string> ValueIn(const std::string& content, const std::string& key,
                                     const std::string& name) {
    // Repeated calls in one test overwrite the same one.ini, so the result depends on the content
    // passed in and not on earlier calls.
    const TSettingsFile file(WriteFile("one.ini", content));
    std::string value;
    // Keeps "no such value" apart from a value that is present but empty, which comes back as "".
    if (!file.ReadString(key, name, &value)) return std::nullopt;
    return value;
  }

  TTempFolder folder_{SystemTempFolder()};
};

TEST_F(SettingsStoreTest, UserValueIsReadBeforeTheSystemValue) {
  const std::string user = WriteFile("user.ini", "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=/home/u.mldb\n");
  const std::string system = WriteFile("system.ini", "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=/srv/s.mldb\n");
  // The user file is the first argument and the system file the second; swapping them would turn
  // the precedence around.
  const TSettingsStore store(user, system);
  std::string value;
  ASSERT_TRUE(store.ReadString(kKey, "Database", &value));
  EXPECT_EQ(value, "/home/u.mldb");
}

TEST_F(SettingsStoreTest, SystemValueServesWhenTheUserHasNone) {
  const std::string system = WriteFile("system.ini", "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=/srv/s.mldb\n");
  struct TCase {
    const char* name;
    std::string user_file;
  };
  // The fallback works per value and not per file: a user file that exists, even one with the
  // right key, must not hide the system value when it lacks the name.
  const TCase cases[] = {
      {"user file missing", folder_.Path() + "missing.ini"},
      {"no user file at all", ""},
      {"user key without the value", WriteFile("key-only.ini", "[SOFTWARE\\Kelvora\\Mirol]\nOther=1\n")},
      {"user value under another key", WriteFile("other-key.ini", "[SOFTWARE\\Kelvora]\nDatabase=/x\n")},
  };
  for (const TCase& test : cases) {
    const TSettingsStore store(test.user_file, system);
    std::string value;
    ASSERT_TRUE(store.ReadString(kKey, "Database", &value)) << test.name;
    EXPECT_EQ(value, "/srv/s.mldb") << test.name;
  }
}

TEST_F(SettingsStoreTest, NoValueAnywhereLeavesTheOutputUntouched) {
  const std::string user = WriteFile("user.ini", "[SOFTWARE\\Kelvora\\Mirol]\nOther=1\n");
  const TSettingsStore stores[] = {
      TSettingsStore(user, folder_.Path() + "missing.ini"),
      TSettingsStore(folder_.Path() + "missing.ini", ""),
      TSettingsStore("", ""),
  };
  for (const TSettingsStore& store : stores) {
    // A preset text shows whether a failed lookup writes to the output; callers can put a default
    // there before asking.
    std::string value = "untouched";
    EXPECT_FALSE(store.ReadString(kKey, "Database", &value));
    EXPECT_EQ(value, "untouched");
  }
}

TEST_F(SettingsStoreTest, KeysAndNamesAreComparedWithoutCase) {
  // The second key and name are Cyrillic, so folding case for ASCII letters alone would not find
  // them.
  const std::string content =
      "[Software\\KELVORA\\mirol]\n"
      "DataBase=/a.mldb\n"
      "[\\SOFTWARE\\Кирилица\\]\n"
      "Път=/b.mldb\n";
  struct TCase {
    const char* key;
    const char* name;
    const char* value;
  };
  // Backslashes at either end of a key do not count, in the file or in the request:
  // "\SOFTWARE\KELVORA\MIROL\\" finds the section written without them.
  const TCase cases[] = {
      {"SOFTWARE\\Kelvora\\Mirol\\", "Database", "/a.mldb"},
      {"software\\kelvora\\mirol", "DATABASE", "/a.mldb"},
      {"\\SOFTWARE\\KELVORA\\MIROL\\\\", "database", "/a.mldb"},
      {"software\\КИРИЛИЦА", "път", "/b.mldb"},
      {"SOFTWARE\\кирилица\\", "ПЪТ", "/b.mldb"},
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(ValueIn(content, test.key, test.name), test.value) << test.key << " " << test.name;
  }
  // A match has to be whole: neither the parent key, a key below it nor a shortened name finds the
  // value.
  EXPECT_EQ(ValueIn(content, "SOFTWARE\\Kelvora", "Database"), std::nullopt);
  EXPECT_EQ(ValueIn(content, "SOFTWARE\\Kelvora\\Mirol\\Sub", "Database"), std::nullopt);
  EXPECT_EQ(ValueIn(content, kKey, "Databas"), std::nullopt);
}

TEST_F(SettingsStoreTest, MalformedLinesAreIgnored) {
  // The header without its closing bracket matters most. If it were merely skipped, the line after
  // it would fall into the key still open and Database would be found; the lookup below expects
  // nothing.
  const std::string content =
      "Database=/outside-any-key\n"
      "[SOFTWARE\\Kelvora\\Mirol]\n"
      "just some words\n"
      "=/no-name\n"
      "   \t  \n"
      "; Database=/commented\n"
      "# Database=/commented too\n"
      "Before=1\n"
      "[SOFTWARE\\Kelvora\\Mirol\n"
      "Database=/after-unclosed-key\n"
      "[SOFTWARE\\Kelvora\\Mirol]\n"
      "Good=yes\n";
  EXPECT_EQ(ValueIn(content, kKey, "Database"), std::nullopt);
  // The line "=/no-name" must not become a value with an empty name.
  EXPECT_EQ(ValueIn(content, kKey, ""), std::nullopt);
  EXPECT_EQ(ValueIn(content, kKey, "just some words"), std::nullopt);
  // Lines read before the broken header stay valid, and the repeated header further down opens the
  // key again for Good.
  EXPECT_EQ(ValueIn(content, kKey, "Before"), "1");
  EXPECT_EQ(ValueIn(content, kKey, "Good"), "yes");
}

TEST_F(SettingsStoreTest, LineFormDetails) {
  struct TCase {
    const char* name;
    std::string content;
    std::optional<std::string> value;
  };
  // The rows are all looked up as key "k" and name "Database". Where both are repeated the earlier
  // line wins, even when the second header is "[K]", and only the first '=' splits a line, so
  // "Database=a=b" gives "a=b".
  const TCase cases[] = {
      {"blanks around name and value", "[k]\n  Database \t=  /a b.mldb \t\n", "/a b.mldb"},
      {"CRLF lines", "[k]\r\nDatabase=/crlf.mldb\r\n", "/crlf.mldb"},
      {"byte-order mark", "\xEF\xBB\xBF[k]\nDatabase=/bom.mldb\n", "/bom.mldb"},
      {"no final line end", "[k]\nDatabase=/last", "/last"},
      {"'=' inside the value", "[k]\nDatabase=a=b\n", "a=b"},
      {"empty value", "[k]\nDatabase=\n", ""},
      {"first of two wins", "[k]\nDatabase=/first\nDatabase=/second\n", "/first"},
      {"first of two keys wins", "[k]\nDatabase=/first\n[K]\nDATABASE=/second\n", "/first"},
      {"blanks inside the brackets", "[  k  ]\nDatabase=/x\n", "/x"},
      {"UTF-8 text kept as is", "[k]\nDatabase=/дом/база.mldb\n", "/дом/база.mldb"},
      {"empty file", "", std::nullopt},
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(ValueIn(test.content, "k", "Database"), test.value) << test.name;
  }
}

TEST_F(SettingsStoreTest, FilesThatCannotBeReadCountAsMissing) {
  const std::string folder_as_file = folder_.Path() + "folder.ini";
  // The path exists but is a folder, so a check for existence alone would not be enough.
  fs::create_directory(folder_as_file);
  const TSettingsFile folder_file(folder_as_file);
  EXPECT_FALSE(folder_file.Loaded());
  const TSettingsFile missing(folder_.Path() + "missing.ini");
  EXPECT_FALSE(missing.Loaded());
  const TSettingsFile none("");
  EXPECT_FALSE(none.Loaded());
  // An empty file counts as loaded: Loaded tells whether the file could be read, not whether it
  // holds values.
  const TSettingsFile present(WriteFile("present.ini", ""));
  EXPECT_TRUE(present.Loaded());
}

TEST_F(SettingsStoreTest, SizeLimitOnBothSides) {
  // The closing ';' turns the padding that follows into one comment line, so the value above it
  // stays readable.
  const std::string head = "[k]\nDatabase=/x\n;";
  // The head is 17 bytes long; taking it off the limit makes the file exactly kMaxSettingsFileSize
  // bytes.
  const std::string at_limit(kMaxSettingsFileSize - head.size(), 'p');
  const TSettingsFile largest(WriteFile("largest.ini", head + at_limit));
  EXPECT_TRUE(largest.Loaded());
  std::string value;
  EXPECT_TRUE(largest.ReadString("k", "Database", &value));

  // One byte more refuses the file as a whole, so even the value near its start is not found.
  const TSettingsFile too_large(WriteFile("too-large.ini", head + at_limit + "p"));
  EXPECT_FALSE(too_large.Loaded());
  EXPECT_FALSE(too_large.ReadString("k", "Database", &value));
}

// ------------------------------------------------------------ environment

// Saves and restores the variables the store reads.
class SettingsEnvironmentTest : public SettingsStoreTest {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // The text is copied before unsetenv, since the pointer from getenv may not outlive the
      // change. An unset variable is kept apart from an empty one so that TearDown can restore
      // either.
      saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }

  void TearDown() override {
    // Entry i of saved_ belongs to entry i of kVariables because SetUp filled it in that order.
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i]) {
        setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
  }

  static constexpr const char* kVariables[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(SettingsEnvironmentTest, UserFileComesFromConfigHomeOrHome) {
  const std::string suffix = "/Kelvora/Mirol/registry.ini";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(TSettingsStore::UserFilePath(), "/home/someone/.config" + suffix);
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(TSettingsStore::UserFilePath(), "/cfg" + suffix);
  // A relative path is ignored like an empty one, and HOME decides again.
  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  EXPECT_EQ(TSettingsStore::UserFilePath(), "/home/someone/.config" + suffix);
  setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(TSettingsStore::UserFilePath(), "/home/someone/.config" + suffix);
  // XDG_CONFIG_HOME is still empty at this point, so with HOME gone no folder is left and the path
  // is empty.
  unsetenv("HOME");
  EXPECT_EQ(TSettingsStore::UserFilePath(), "");
}

TEST_F(SettingsEnvironmentTest, SystemFileIsTheFirstThatExists) {
  const std::string first = folder_.Path() + "first";
  const std::string second = folder_.Path() + "second";
  const std::string third = folder_.Path() + "third";
  WriteFile("second/Kelvora/Mirol/registry.ini", "");
  WriteFile("third/Kelvora/Mirol/registry.ini", "");
  // Passed over in turn are a relative entry, a folder without the file and an empty entry; second
  // then wins over third by its place in the list.
  setenv("XDG_CONFIG_DIRS", ("relative:" + first + "::" + second + ":" + third).c_str(), 1);
  EXPECT_EQ(TSettingsStore::SystemFilePath(), second + "/Kelvora/Mirol/registry.ini");
  setenv("XDG_CONFIG_DIRS", first.c_str(), 1);
  EXPECT_EQ(TSettingsStore::SystemFilePath(), "");
}

TEST_F(SettingsEnvironmentTest, StoreFromEnvironmentReadsBothFiles) {
  WriteFile("home/Kelvora/Mirol/registry.ini", "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=/user.mldb\n");
  WriteFile("etc/Kelvora/Mirol/registry.ini",
            "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=/system.mldb\nOnlySystem=s\n");
  setenv("XDG_CONFIG_HOME", (folder_.Path() + "home").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (folder_.Path() + "etc").c_str(), 1);
  const TSettingsStore store = TSettingsStore::FromEnvironment();
  std::string value;
  ASSERT_TRUE(store.ReadString(kKey, "Database", &value));
  EXPECT_EQ(value, "/user.mldb");
  // The user file was loaded but lacks this name, so the value has to come from the system file.
  ASSERT_TRUE(store.ReadString(kKey, "OnlySystem", &value));
  EXPECT_EQ(value, "s");
}

}  // namespace
