// The program's own folder and the XDG base folders.
#include "platform/io/program_paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/io/file_access.h"
#include "tests/platform/support/scoped_environment.h"

// Checks where the program finds itself and which folders it derives from HOME and the XDG
// variables. The tables pair a variable's value with the expected folder, and TScopedEnvironment
// sets that value before the lookup. Folders are expected with a trailing slash, whether or not
// the variable had one.
TEST(ProgramPaths, ProgramFileIsThisTestProgram) {
  const std::string file = ProgramFileName();
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(file.front(), '/');
  // The expected name is that of the test binary, so renaming the build target breaks this line.
  EXPECT_EQ(ExtractFileName(file), "tests_platform_io");
  EXPECT_EQ(ProgramFolder(), ExtractFilePath(file));
  EXPECT_TRUE(DirectoryExists(ProgramFolder()));
}

TEST(ProgramPaths, UserFoldersFollowXdgVariablesOrTheirDefaults) {
  TScopedEnvironment home("HOME", "/home/buh");
  struct Case {
    // No value means the variable is unset, while "" means set but empty; both lead to the
    // default, as does a relative path.
    std::optional<std::string> value;
    std::string config;  // with the value in XDG_CONFIG_HOME
    std::string data;    // with the value in XDG_DATA_HOME
  } cases[] = {
      {std::nullopt, "/home/buh/.config/", "/home/buh/.local/share/"},
      {"", "/home/buh/.config/", "/home/buh/.local/share/"},
      {"relative/dir", "/home/buh/.config/", "/home/buh/.local/share/"},
      {"/srv/x", "/srv/x/", "/srv/x/"},
      {"/srv/x/", "/srv/x/", "/srv/x/"},
  };
  for (const Case& c : cases) {
    TScopedEnvironment config("XDG_CONFIG_HOME", c.value);
    TScopedEnvironment data("XDG_DATA_HOME", c.value);
    EXPECT_EQ(UserConfigFolder(), c.config) << c.value.value_or("(unset)");
    EXPECT_EQ(UserDataFolder(), c.data) << c.value.value_or("(unset)");
  }
}

TEST(ProgramPaths, HomeComesFromThePasswordDatabaseWithoutHOME) {
  const passwd* entry = ::getpwuid(::getuid());
  // Without a home folder in the password database there is nothing to compare with.
  if (entry == nullptr || entry->pw_dir == nullptr) GTEST_SKIP() << "no password entry";
  const std::string expected = IncludeTrailingPathDelimiter(entry->pw_dir);
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>("rel")}) {
    TScopedEnvironment home("HOME", value);
    // A value left in XDG_CONFIG_HOME would decide UserConfigFolder and hide the home folder.
    TScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(HomeFolder(), expected);
    EXPECT_EQ(UserConfigFolder(), expected + ".config/");
  }
}

TEST(ProgramPaths, SystemConfigFoldersKeepTheirOrder) {
  struct Case {
    std::optional<std::string> value;
    std::vector<std::string> expected;
  } cases[] = {
      {std::nullopt, {"/etc/xdg/"}}, {"", {"/etc/xdg/"}},
      {"relative", {"/etc/xdg/"}},   {"/opt/conf", {"/opt/conf/"}},
      {"/b:/a/", {"/b/", "/a/"}},    {"/a::relative:/c:", {"/a/", "/c/"}},
  };
  // For "/a::relative:/c:" the empty and relative entries drop out, leaving /a/ and /c/ in that
  // order; when no entry is left, /etc/xdg/ stands in.
  for (const Case& c : cases) {
    TScopedEnvironment dirs("XDG_CONFIG_DIRS", c.value);
    EXPECT_EQ(SystemConfigFolders(), c.expected) << c.value.value_or("(unset)");
  }
}
