// The user's settings file: values by path, case-blind keys, element-name
// replacement, Boolean spellings, round trips through the file and the
// protection of a file that could not be read.
#include "app/user/user_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/io/temp_files.h"

namespace {

// Exercises a settings store that keeps its values in an XML file and finds them by
// backslash-separated paths. Every test gets its own temporary folder, and path_ names a file two
// folders below it that is absent until a test creates it. Reads see earlier writes of the same
// store at once, while the file is compared only after Flush. To prove that a value reached the
// disk, a test builds a second store on the same path and reads from that.
class UserSettingsTest : public ::testing::Test {
 protected:
  // Binary mode keeps line ends as they are, so comparisons are byte for byte. A file that is
  // absent gives an empty string, not an error.
  std::string FileText() const {
    std::ifstream file(path_, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Creates no folders, and a failed open goes unnoticed, so the folder must exist first. The
  // temporary stream closes at the end of the statement, which puts the text on disk before a
  // store reads it.
  void WriteFileText(const std::string& text) const {
    std::ofstream(path_, std::ios::binary) << text;
  }

  // Must stay declared before path_, whose initializer calls folder_.Path(); members are
  // initialized in declaration order.
  TTempFolder folder_{""};
  const std::string path_ = folder_.Path() + "Kelvora/Mirol/Mirol.xml";
};

TEST_F(UserSettingsTest, MissingFileIsAnEmptyStoreAndIsCreatedWithItsFolderOnFlush) {
  TUserSettings settings(path_);
  EXPECT_TRUE(settings.LoadError().empty());
  EXPECT_FALSE(settings.ValueExists("FormMain\\PanelRows.Height"));
  EXPECT_EQ(settings.ReadInteger("FormMain\\PanelRows.Height", 17), 17);
  settings.WriteInteger("FormMain\\PanelRows.Height", 240);
  settings.Flush();
  // The whole text is pinned: each path segment becomes a nested element, indented by two spaces,
  // and the dot stays in the name.
  EXPECT_EQ(FileText(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Configuration>\n"
            "  <FormMain>\n"
            "    <PanelRows.Height>240</PanelRows.Height>\n"
            "  </FormMain>\n"
            "</Configuration>\n");
}

TEST_F(UserSettingsTest, ValuesSurviveARoundTripThroughTheFile) {
  // Mixes markup characters, both quotes, Cyrillic, a tab and outer blanks. A conforming XML
  // parser turns a literal CR LF into LF alone, so the value comes back equal only if the carriage
  // return is written in another form.
  const std::string awkward = "a & b < c > d \"q\" 'r'\r\n  трети ред\t ";
  {
    TUserSettings settings(path_);
    settings.WriteString("FormMain\\Профил_1eParagraficaption", "/home/и/B3.xls");
    // A value of one blank must not be lost as whitespace between elements.
    settings.WriteString("FormMain\\Profil_2eSmetkicaption", " ");
    settings.WriteString("Other\\Text", awkward);
    settings.WriteBoolean("Other\\Flag", true);
    settings.WriteInteger("Other\\Negative", -5);
    settings.Flush();
  }
  TUserSettings settings(path_);
  EXPECT_TRUE(settings.LoadError().empty());
  EXPECT_EQ(settings.ReadString("FormMain\\Профил_1eParagraficaption"), "/home/и/B3.xls");
  EXPECT_EQ(settings.ReadString("FormMain\\Profil_2eSmetkicaption"), " ");
  EXPECT_EQ(settings.ReadString("Other\\Text"), awkward);
  EXPECT_TRUE(settings.ReadBoolean("Other\\Flag", false));
  EXPECT_EQ(settings.ReadInteger("Other\\Negative", 0), -5);
}

TEST_F(UserSettingsTest, KeysMatchWithoutRegardToLatinOrCyrillicCase) {
  TUserSettings settings(path_);
  settings.WriteString("FormMain\\Профил_1eParagraficaption", "x");
  EXPECT_EQ(settings.ReadString("formmain\\ПРОФИЛ_1eParagrafiCaption"), "x");
  EXPECT_EQ(settings.ReadString("FORMMAIN\\профил_1EPARAGRAFICAPTION"), "x");
  // Writing under another spelling replaces the value, it adds no second one.
  settings.WriteString("FORMMAIN\\ПРОФИЛ_1EPARAGRAFICAPTION", "y");
  EXPECT_EQ(settings.ReadString("FormMain\\Профил_1eParagraficaption"), "y");
  settings.Flush();
  const std::string text = FileText();
  // The element keeps the spelling of its first write; the later one changes only the value.
  EXPECT_EQ(text.find("<FORMMAIN>"), std::string::npos);
  EXPECT_NE(text.find("<Профил_1eParagraficaption>y<"), std::string::npos);
}

TEST_F(UserSettingsTest, CharactersThatCannotStandInAnElementNameBecomeUnderscores) {
  struct Case {
    const char* segment;
    const char* element;
  };
  // Each forbidden character becomes one underscore, so "A:B/C&D" gives "A_B_C_D". A digit or dot
  // is allowed in a name but not as its start, so it is kept behind an added underscore: "1abc"
  // gives "_1abc". A leading blank is itself replaced and needs no second one. The byte 0xff never
  // occurs in valid UTF-8.
  const Case cases[] = {
      {"Profil 1eParagraficaption", "Profil_1eParagraficaption"},
      {"A:B/C&D", "A_B_C_D"},
      {"PanelRows.Height", "PanelRows.Height"},
      {"Профил-1", "Профил-1"},
      {"1abc", "_1abc"},
      {".x", "_.x"},
      {" lead", "_lead"},
      {"x\xff", "x_"},
      {"", "_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TUserSettings::ElementName(c.segment), c.element) << c.segment;
  }
  TUserSettings settings(path_);
  settings.WriteString("FormMain\\A B", "v");
  // Replacement applies to lookups too, so "A B" and "A_B" are the same key, and a write to one
  // overwrites the other.
  EXPECT_EQ(settings.ReadString("FormMain\\A_B"), "v");
  settings.Flush();
  TUserSettings reread(path_);
  EXPECT_EQ(reread.ReadString("FormMain\\A B"), "v");
}

TEST_F(UserSettingsTest, BooleansReadTheirSpellingsAndFallBackOnAnythingElse) {
  struct Case {
    const char* text;
    bool default_value;
    bool expected;
  };
  // "1" stands here with both defaults: the result follows the default each time, which shows it
  // is not recognized as true. An empty value also gives the default, although it exists.
  const Case cases[] = {
      {"TRUE", false, true},  {"yes", false, true},  {"Y", false, true},
      {"FALSE", true, false}, {"No", true, false},   {"n", true, false},
      {"1", false, false},    {"1", true, true},     {"", true, true},
  };
  TUserSettings settings(path_);
  for (const auto& c : cases) {
    settings.WriteString("B\\Value", c.text);
    EXPECT_EQ(settings.ReadBoolean("B\\Value", c.default_value), c.expected) << c.text;
  }
  settings.WriteBoolean("B\\Value", false);
  EXPECT_EQ(settings.ReadString("B\\Value"), "FALSE");
}

TEST_F(UserSettingsTest, IntegersThatAreNotWholeNumbersGiveTheDefault) {
  TUserSettings settings(path_);
  // The text must be a number from end to end, so even a leading blank is refused. 99999999999
  // exceeds 2147483647, the largest 32-bit int, and gives the default instead of a truncated
  // number.
  for (const char* text : {"", "12a", "1.5", " 3", "99999999999"}) {
    settings.WriteString("I\\Value", text);
    EXPECT_EQ(settings.ReadInteger("I\\Value", 7), 7) << text;
  }
  settings.WriteString("I\\Value", "+42");
  EXPECT_EQ(settings.ReadInteger("I\\Value", 7), 42);
}

TEST_F(UserSettingsTest, DeletedValuesAreGone) {
  TUserSettings settings(path_);
  settings.WriteString("A\\B", "1");
  settings.WriteString("A\\C", "2");
  settings.DeleteValue("a\\b");
  // Deleting a missing value, or one under a missing parent, does nothing and raises nothing.
  settings.DeleteValue("A\\Missing");
  settings.DeleteValue("Missing\\B");
  EXPECT_FALSE(settings.ValueExists("A\\B"));
  EXPECT_EQ(settings.ReadString("A\\C"), "2");
}

TEST_F(UserSettingsTest, AValueAndChildValuesOfOneElementBothComeBack) {
  {
    TUserSettings settings(path_);
    // The blanks around the text belong to the value and must stay apart from any layout around
    // the child element.
    settings.WriteString("A", " text ");
    settings.WriteString("A\\B", "child");
    settings.Flush();
  }
  TUserSettings settings(path_);
  EXPECT_EQ(settings.ReadString("A"), " text ");
  EXPECT_EQ(settings.ReadString("A\\B"), "child");
}

TEST_F(UserSettingsTest, AFileThatCannotBeReadIsReportedAndNeverOverwritten) {
  const std::string bad_files[] = {
      "<Configuration><FormMain>",                 // cut short
      "<?xml version=\"1.0\"?><Other><A>1</A></Other>",  // another root
      "not xml at all",
  };
  for (const auto& bad : bad_files) {
    // Does nothing when the folders already exist, as on the second and third pass.
    std::filesystem::create_directories(folder_.Path() + "Kelvora/Mirol");
    WriteFileText(bad);
    TUserSettings settings(path_);
    // A bad file does not make the constructor throw; the store starts empty and the message names
    // the path.
    EXPECT_FALSE(settings.LoadError().empty()) << bad;
    EXPECT_NE(settings.LoadError().find(path_), std::string::npos);
    EXPECT_FALSE(settings.ValueExists("Other\\A"));
    settings.WriteString("FormMain\\X", "1");
    // Flush raises nothing here, yet the written value must not reach the disk: the user's damaged
    // file stays byte for byte as it was.
    settings.Flush();
    EXPECT_EQ(FileText(), bad);
  }
}

TEST_F(UserSettingsTest, AFileInAFolderThatCannotBeMadeRaisesOnFlush) {
  // A regular file takes the name that the settings path needs for its folder, so the folder
  // cannot be created.
  std::ofstream(folder_.Path() + "plain") << "x";
  TUserSettings settings(folder_.Path() + "plain/Mirol.xml");
  settings.WriteString("A", "1");
  try {
    settings.Flush();
    ADD_FAILURE() << "no failure";
  } catch (const EUserSettingsError& error) {
    // Was the English "Cannot create file ..." alone.
    const std::string text = error.what();
    // Only the part before the first blank line is compared; whatever follows it is left open.
    // Without a blank line, find gives npos and the whole text is compared.
    EXPECT_EQ(text.substr(0, text.find("\n\n")),
              "Настройките на програмата не могат да бъдат запазени.\nПапката „" + folder_.Path() +
                  "plain“ не може да бъде създадена: папката или файлът не съществува.");
  }
}

TEST_F(UserSettingsTest, AFolderThatMayNotBeWrittenIsSaidInBulgarianOnFlush) {
  // Permission bits do not stop root, so Flush would succeed and the test would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes everywhere";
  const std::string locked = folder_.Path() + "locked/";
  std::filesystem::create_directory(locked);
  TUserSettings settings(locked + "Mirol.xml");
  settings.WriteString("A", "1");
  // Reading and entering stay allowed, but no file can be created inside.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Declared outside the try so that the check can wait until the permissions are restored. If
  // Flush raises nothing, it stays empty and the comparison fails.
  std::string text;
  try {
    settings.Flush();
  } catch (const EUserSettingsError& error) {
    text = error.what();
  }
  // Restored before the check, so that the temporary folder can be cleared whatever the outcome.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_EQ(text.substr(0, text.find("\n\n")),
            "Настройките на програмата не могат да бъдат запазени.\nФайлът „" + locked +
                "Mirol.xml“ не може да бъде записан: няма право за запис в папката.");
}

}  // namespace
