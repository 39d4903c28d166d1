// The file association on a temporary XDG home: the files it writes, the
// desktop's own tools reading them back (desktop-file-validate, xdg-mime),
// the quoting of the program's path, the other lines of mimeapps.list, a
// second run, and failures that show no success.
#include "app/desktop/file_association.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/util/program_runner.h"
#include "platform/io/temp_files.h"
#include "tests/app/support/scripted_ui_port.h"

namespace {

namespace fs = std::filesystem;

// Runs the file association against a throwaway home and checks what it leaves there. The fixture
// points HOME and the XDG folders into home_, a test calls AssociateFileTypes or
// RegisterFileTypes, and the results are read back as raw text or through the desktop's
// command-line tools by way of Capture. The environment belongs to the whole process, so changes
// go through Set, which remembers the first value of each name for TearDown to put back. Reading a
// file that cannot be opened gives an empty text here, not an error.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The standard output of a command line run by the shell, and its status.
std::pair<int, std::string> Capture(const std::string& command) {
  std::string output;
  // The pipe carries standard output only, so a caller that wants the error text as well adds 2>&1
  // to the command.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, output};
  char chunk[256];
  while (const size_t got = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
  // pclose gives the raw wait status, not the exit code: 0 still means a normal exit with code 0,
  // but an exit code of 1 does not arrive as 1.
  return {pclose(pipe), output};
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A home of the test's own: HOME and the XDG user folders point into a
// temporary folder, and nothing names a desktop session, so the desktop's
// tools take their generic paths. Everything is restored afterwards.
class FileAssociationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Path() is joined to the names without a separator, here and in Data and Config, so it has to
    // end in a slash.
    Set("HOME", home_.Path());
    Set("XDG_DATA_HOME", home_.Path() + "data");
    Set("XDG_CONFIG_HOME", home_.Path() + "config");
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP"}) {
      Set(name, std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  void Set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first change of a name records its old value. A test that sets PATH twice therefore
    // still gets the original back in TearDown, not its own first setting.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      // An empty optional records that the variable was not set at all, which TearDown must tell
      // apart from one set to an empty text. The value is copied because a later setenv may
      // invalidate the pointer from getenv.
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

  std::string Data(const std::string& name) const { return home_.Path() + "data/" + name; }
  std::string Config(const std::string& name) const { return home_.Path() + "config/" + name; }
  std::string DesktopFile() const { return Data("applications/" + std::string(kDesktopFileName)); }

  // Every file the association writes itself, by path, with its bytes.
  std::map<std::string, std::string> WrittenFiles() const {
    std::map<std::string, std::string> files;
    std::vector<std::string> paths = {Data("mime/packages/" + std::string(kMimePackageName)), DesktopFile(),
                                      Config("mimeapps.list"),
                                      Data("icons/hicolor/scalable/apps/kelvora-mirol.svg")};
    for (const char* icon : {"application-x-mirol-report", "application-x-mirol-config",
                             "application-x-mirol-database"}) {
      paths.push_back(Data("icons/hicolor/scalable/mimetypes/" + std::string(icon) + ".svg"));
    }
    // A missing file gets a marker instead of being left out, so the map has the same keys on
    // every call; ReadText alone would make it look like an empty file.
    for (const std::string& path : paths) files[path] = fs::exists(path) ? ReadText(path) : "<missing>";
    return files;
  }

  std::string ExecLine() const {
    std::istringstream lines(ReadText(DesktopFile()));
    std::string line;
    while (std::getline(lines, line)) {
      // rfind with position 0 matches only at the start of the line, so a TryExec= line is not
      // taken for this one.
      if (line.rfind("Exec=", 0) == 0) return line;
    }
    return "<none>";
  }

  TTempFolder home_{""};
  TScriptedUiPort port_;
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(FileAssociationTest, RegistersTheThreeTypesAndMakesTheProgramTheirDefaultForTheUser) {
  // The blank in the folder name makes the Exec check below depend on the quoting.
  const std::string program = "/opt/Mirol Ravnenie/bin/mirol";
  AssociateFileTypes(port_, program);

  EXPECT_EQ(port_.Messages(), (std::vector<TShownMessage>{{TMessageKind::kInformation, kAssociatedMessage}}));
  for (const auto& [path, content] : WrittenFiles()) EXPECT_NE(content, "<missing>") << path;
  EXPECT_EQ(ExecLine(), "Exec=\"/opt/Mirol Ravnenie/bin/mirol\" %f");
  const auto [valid, validation] = Capture("desktop-file-validate " + ShellQuoted(DesktopFile()) + " 2>&1");
  EXPECT_EQ(valid, 0) << validation;
  // The validator can print warnings and still exit with 0, so its output must be empty too.
  EXPECT_EQ(validation, "");

  // The desktop's databases were brought up to date.
  const std::string globs = ReadText(Data("mime/globs2"));
  for (const TFileTypeSpec& type : kFileTypes) {
    SCOPED_TRACE(type.mime_type);
    // A globs2 line starts with a weight, as in 50:type:*.extension. The search begins at the type
    // and leaves the weight open.
    EXPECT_NE(globs.find(std::string(type.mime_type) + ":*." + std::string(type.extension)), std::string::npos);
    // The desktop file must follow the equals sign directly, so it has to be the first program
    // listed for the type.
    EXPECT_NE(ReadText(Data("applications/mimeinfo.cache"))
                  .find(std::string(type.mime_type) + "=" + std::string(kDesktopFileName) + ";"),
              std::string::npos);
    const auto [status, name] = Capture("xdg-mime query default " + std::string(type.mime_type));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(name, std::string(kDesktopFileName) + "\n");
  }
  EXPECT_TRUE(fs::exists(Data("mime/mime.cache")));
}

TEST_F(FileAssociationTest, RunningItTwiceWritesTheSameFiles) {
  AssociateFileTypes(port_, "/usr/bin/mirol");
  const auto first = WrittenFiles();
  AssociateFileTypes(port_, "/usr/bin/mirol");
  EXPECT_EQ(WrittenFiles(), first);
  // The port collects messages over both calls, so the second run must report success as well,
  // even though the files end up the same.
  EXPECT_EQ(port_.Messages().size(), 2u);
  // No temporary file is left beside them.
  for (const auto& entry : fs::recursive_directory_iterator(home_.Path())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

// The path was written unquoted in front of the placeholder, so a program in
// a folder with blanks was started as a different program with its pieces
// as arguments: it is now one quoted argument, escaped as desktop entries
// require.
TEST_F(FileAssociationTest, QuotesAndEscapesTheProgramPathInExec) {
  struct Case {
    const char* path;
    const char* exec;  // the value as written in the file
  };
  // Two layers of escaping add up. Quoting puts a backslash before $, a backquote, a double quote
  // or a backslash, and the string rules of desktop entries then double each backslash. So $
  // becomes \\$, and one backslash in the path becomes four in the file. A percent sign is doubled
  // to keep it from starting a field code, while an apostrophe or semicolon needs nothing inside
  // double quotes.
  const Case cases[] = {
      {"/usr/bin/mirol", R"("/usr/bin/mirol" %f)"},
      {"/home/ana/Мирол Равнение/mirol", R"("/home/ana/Мирол Равнение/mirol" %f)"},
      {"/opt/a$HOME/mirol", R"("/opt/a\\$HOME/mirol" %f)"},
      {"/opt/say \"hi\"/mirol", R"("/opt/say \\"hi\\"/mirol" %f)"},
      {"/opt/back\\slash/mirol", R"("/opt/back\\\\slash/mirol" %f)"},
      {"/opt/`date`/mirol", R"("/opt/\\`date\\`/mirol" %f)"},
      {"/opt/100%/mirol", R"("/opt/100%%/mirol" %f)"},
      {"/opt/it's; rm -rf ~/mirol", R"("/opt/it's; rm -rf ~/mirol" %f)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DesktopExecValue(c.path), c.exec);
    // Each case overwrites the desktop file of the case before, so ExecLine reads this case's path
    // and shows that the file holds the same value the function returned.
    RegisterFileTypes(c.path);
    EXPECT_EQ(ExecLine(), std::string("Exec=") + c.exec);
    const auto [valid, validation] = Capture("desktop-file-validate " + ShellQuoted(DesktopFile()) + " 2>&1");
    EXPECT_EQ(valid, 0) << validation;
  }
}

TEST_F(FileAssociationTest, KeepsTheOtherLinesOfMimeAppsListAndReplacesItsOwnInPlace) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  const std::string ours_report = "application/x-mirol-report=kelvora-mirol.desktop;\n";
  const std::string ours_config = "application/x-mirol-config=kelvora-mirol.desktop;\n";
  const std::string ours_database = "application/x-mirol-database=kelvora-mirol.desktop;\n";
  // In the last case the first x-mirol-config line is replaced where it stands, although it has
  // blanks around the equals sign, and its duplicate is dropped. The two types not yet listed go
  // to the end of the section, before the blank line that separates it from the next one.
  const Case cases[] = {
      {"no file", "", "[Default Applications]\n" + ours_report + ours_config + ours_database},
      {"other sections only, no final line feed",
       "[Added Associations]\ntext/plain=gedit.desktop;",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n" + ours_report +
           ours_config + ours_database},
      {"earlier entries of ours and others'",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
       "[Default Applications]\ntext/html=firefox.desktop;\n"
       "application/x-mirol-config = other.desktop;\napplication/x-mirol-config=again.desktop;\n"
       "image/png=gimp.desktop;\n\n"
       "[Removed Associations]\nimage/gif=gimp.desktop;\n",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
       "[Default Applications]\ntext/html=firefox.desktop;\n" + ours_config +
           "image/png=gimp.desktop;\n" + ours_report + ours_database +
           "\n[Removed Associations]\nimage/gif=gimp.desktop;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without the list left by the one before; removing a file that does not
    // exist is no error.
    fs::remove(Config("mimeapps.list"));
    if (!c.before.empty()) {
      fs::create_directories(Config(""));
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before the registration reads it.
      std::ofstream(Config("mimeapps.list"), std::ios::binary) << c.before;
    }
    RegisterFileTypes("/usr/bin/mirol");
    EXPECT_EQ(ReadText(Config("mimeapps.list")), c.after);
    // The second run meets its own entries and must neither repeat nor move them.
    RegisterFileTypes("/usr/bin/mirol");
    EXPECT_EQ(ReadText(Config("mimeapps.list")), c.after);
  }
}

TEST_F(FileAssociationTest, FailuresShowNoSuccessAndAMissingToolChangesNothing) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string program;
    std::string message_start;
  };
  const TTempFolder empty_bin("");
  const std::string data_home = Data("");
  // Only the start of each message is compared, so text after it may vary. The last case leaves a
  // plain file named applications in the data folder, which would block any case placed after it.
  const Case cases[] = {
      {"no MIME database tool", [&] { Set("PATH", empty_bin.Path()); }, "/usr/bin/mirol",
       "Не е намерена програмата update-mime-database (пакет shared-mime-info)"},
      {"a relative program path", [] {}, "mirol", "Не е известен пътят до програмата"},
      {"a file where a folder must be",
       [&] {
         fs::create_directories(data_home);
         std::ofstream(data_home + "applications") << "x";
       },
       "/usr/bin/mirol", "Папката не може да бъде създадена:\r\n" + data_home + "applications/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The value is copied before prepare runs, since prepare may replace PATH.
    const auto saved_path = std::getenv("PATH") ? std::optional<std::string>(std::getenv("PATH")) : std::nullopt;
    c.prepare();
    // This text stays if the call returns without throwing, so a missing error fails the
    // comparison below.
    std::string message = "<no error>";
    try {
      AssociateFileTypes(port_, c.program);
    } catch (const EFileAssociationError& error) {
      message = error.what();
    }
    // PATH comes back before the next case, which must fail for its own reason and not for a
    // missing tool.
    Set("PATH", saved_path);
    EXPECT_EQ(message.substr(0, c.message_start.size()), c.message_start) << message;
    EXPECT_TRUE(port_.Messages().empty());
  }
  // The refusals before the first file left the home without the program's files.
  EXPECT_FALSE(fs::exists(Config("mimeapps.list")));
  EXPECT_FALSE(fs::exists(DesktopFile()));
}

}  // namespace
