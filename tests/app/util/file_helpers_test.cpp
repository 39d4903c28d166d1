// File helpers against real temporary folders: mask matching, the folder
// listing, temporary names that stay taken, and the start of the opener
// program (a stand-in "xdg-open" placed first in PATH, which reports its
// arguments through a named pipe).
#include "app/util/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/util/util_error.h"
#include "platform/io/temp_files.h"

namespace {

namespace fs = std::filesystem;

// Leaves exactly one byte in the file. The temporary stream is closed at the end of the statement,
// so the file is complete when the function returns.
void Touch(const std::string& path) { std::ofstream(path).put('x'); }

// Catches EFileHelperError alone. An exception of another type passes through and fails the test,
// so a match on the text also proves the type.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EFileHelperError& error) {
    return error.what();
  }
  return "(no error)";
}

// ------------------------------------------------------------ masks

TEST(FileMaskTest, WildcardsAndCase) {
  struct TCase {
    const char* name;
    const char* mask;
    bool matches;
  };
  // Several rows need the matcher to go back and try a longer run for '*'. In "aaab" against
  // "*a*ab" the first 'a' must be matched early enough to leave "ab" for the tail. In
  // "mississippi" against "m*iss*ppi" the second '*' has to swallow "issi".
  const TCase cases[] = {
      {"report.fr3", "*.fr3", true},
      {"REPORT.FR3", "*.fr3", true},
      {"report.Fr3", "*.FR3", true},
      {"report.fr3x", "*.fr3", false},
      {"report.fr", "*.fr3", false},
      {".fr3", "*.fr3", true},
      {"a.fr3", "?.fr3", true},
      {"ab.fr3", "?.fr3", false},
      {"ab.fr3", "a*b*.fr3", true},
      {"abc", "a*b*c*", true},
      {"abc", "*", true},
      {"", "*", true},
      {"", "?", false},
      {"abc", "", false},
      {"aaab", "*a*ab", true},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*ppx", false},
      {"x.fr3", "x.fr3", true},
      {"x.fr3", "x?fr3", true},
      // Cyrillic letters, UTF-8: Отчет against its lower case.
      {"\xD0\x9E\xD1\x82\xD1\x87\xD0\xB5\xD1\x82.fr3", "\xD0\xBE\xD1\x82\xD1\x87*", true},
      // '?' takes one character, not one byte.
      {"\xD0\x96.txt", "?.txt", true},
      // A broken UTF-8 byte still matches itself and '?'.
      {"a\xFF.txt", "a\xFF.txt", true},
      {"a\xFF.txt", "a?.txt", true},
      {"a\xFF.txt", "a\xFE.txt", false},
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(MatchesFileMask(test.name, test.mask), test.matches)
        << test.name << " against " << test.mask;
  }
}

// ------------------------------------------------------------ FindFiles

class FindFilesTest : public ::testing::Test {
 protected:
  // The names are created out of order and in mixed case: a plain byte comparison would put
  // "B.FR3" before "a.fr3". The folder "x.fr3" fits the mask by name, and its inner file would
  // show up if the search went into subfolders.
  void SetUp() override {
    Touch(folder_.Path() + "y.fr3");
    Touch(folder_.Path() + "B.FR3");
    Touch(folder_.Path() + "a.fr3");
    Touch(folder_.Path() + "notes.txt");
    Touch(folder_.Path() + ".hidden.fr3");
    fs::create_directory(folder_.Path() + "x.fr3");
    Touch(folder_.Path() + "x.fr3/inner.fr3");
  }

  // The path ends with a delimiter, which is why the tests append file names to it directly.
  TTempFolder folder_{SystemTempFolder()};
};

TEST_F(FindFilesTest, ListsMatchingFilesSortedWithoutCaseSkippingFoldersAndDotNames) {
  std::vector<std::string> found;
  FindFiles(folder_.Path(), "*.fr3", &found);
  // "B.FR3" is matched without regard to case but reported with its case as it is on disk, and
  // with the folder in front.
  EXPECT_EQ(found, (std::vector<std::string>{folder_.Path() + "a.fr3", folder_.Path() + "B.FR3",
                                             folder_.Path() + "y.fr3"}));
}

// The output list is appended to and not cleared, so a caller can gather several searches in one
// list but must clear it between unrelated ones.
TEST_F(FindFilesTest, AppendsAfterWhatTheListHeld) {
  std::vector<std::string> found = {"kept"};
  FindFiles(folder_.Path(), "*.txt", &found);
  EXPECT_EQ(found, (std::vector<std::string>{"kept", folder_.Path() + "notes.txt"}));
}

TEST_F(FindFilesTest, FolderWithoutTrailingDelimiterGetsOne) {
  std::string folder = folder_.Path();
  // Cuts off the trailing delimiter. The expected result is still built from the full path, so the
  // function has to put the delimiter back.
  folder.pop_back();
  std::vector<std::string> found;
  FindFiles(folder, "a.*", &found);
  EXPECT_EQ(found, (std::vector<std::string>{folder_.Path() + "a.fr3"}));
}

// The target of a link decides. A link to a folder is skipped like a folder, a link to a file is
// listed under the link's own name, and a link to nothing is left out.
TEST_F(FindFilesTest, LinksAreFollowed) {
  fs::create_directory_symlink(folder_.Path() + "x.fr3", folder_.Path() + "dirlink.fr3");
  fs::create_symlink(folder_.Path() + "a.fr3", folder_.Path() + "filelink.fr3");
  fs::create_symlink(folder_.Path() + "missing", folder_.Path() + "broken.fr3");
  std::vector<std::string> found;
  FindFiles(folder_.Path(), "*link.fr3", &found);
  EXPECT_EQ(found, (std::vector<std::string>{folder_.Path() + "filelink.fr3"}));
  // Needed because FindFiles appends: the earlier hit would otherwise make the check for an empty
  // list fail.
  found.clear();
  FindFiles(folder_.Path(), "broken*", &found);
  EXPECT_TRUE(found.empty());
}

// A missing folder, a mask without matches and a regular file given as the folder are treated
// alike: no exception and no entry. One list serves the three calls because none of them may add
// to it.
TEST_F(FindFilesTest, MissingFolderOrNoMatchAddsNothing) {
  std::vector<std::string> found;
  FindFiles(folder_.Path() + "missing/", "*", &found);
  FindFiles(folder_.Path(), "*.xyz", &found);
  FindFiles(folder_.Path() + "notes.txt", "*", &found);
  EXPECT_TRUE(found.empty());
}

// ------------------------------------------------------------ MakeTempFileName

TEST(MakeTempFileNameTest, NameInGivenFolderWithPrefixAndExtension) {
  TTempFolder folder(SystemTempFolder());
  const std::string name = MakeTempFileName(folder.Path(), "TMP", ".dat");
  // The folder's path ends with a delimiter, so taking parent_path of it only strips that
  // delimiter and makes both sides comparable.
  EXPECT_EQ(fs::path(name).parent_path(), fs::path(folder.Path()).parent_path());
  const std::string file = fs::path(name).filename().string();
  EXPECT_EQ(file.substr(0, 3), "TMP");
  EXPECT_EQ(file.substr(file.size() - 4), ".dat");
  // Three characters of prefix, eight generated ones and the four of ".dat", 15 in total.
  EXPECT_EQ(file.size(), 3u + 8u + 4u);
  // The name stays taken: the file is there, and empty.
  struct stat info;
  // Stops the test on failure, since info would be left unfilled for the checks below.
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_size, 0);
}

TEST(MakeTempFileNameTest, EmptyFolderMeansThePrivateFolder) {
  const std::string name = MakeTempFileName("", "TMP", "tmp");
  // Searching backwards from position 0 can match only at the start, so this is a test for "begins
  // with".
  EXPECT_EQ(name.rfind(PrivateTempFolder(), 0), 0u) << name;
  const std::string file = fs::path(name).filename().string();
  EXPECT_EQ(file.substr(0, 3), "TMP");
  EXPECT_EQ(file.substr(file.size() - 3), "tmp");
  EXPECT_EQ(file.size(), 3u + 8u + 3u);
  // The extension is appended just as given. "tmp" without a dot yields a name without a dot, so a
  // caller who wants one must pass it.
  EXPECT_EQ(file.find('.'), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(name));
  // Nobody else can look into the private folder.
  struct stat info;
  ASSERT_EQ(stat(PrivateTempFolder().c_str(), &info), 0);
  // The mask 077 selects the permission bits of the group and of others; zero means that neither
  // has any.
  EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(MakeTempFileNameTest, OnlyTheFirstThreeCharactersOfThePrefixCount) {
  TTempFolder folder(SystemTempFolder());
  struct TCase {
    const char* prefix;
    const char* kept;
  };
  const TCase cases[] = {
      {"", ""},
      {"AB", "AB"},
      {"ABCDEF", "ABC"},
      // Three Cyrillic letters (UTF-8) of "Отчет", not three bytes.
      {"\xD0\x9E\xD1\x82\xD1\x87\xD0\xB5\xD1\x82", "\xD0\x9E\xD1\x82\xD1\x87"},
  };
  // The sizes are in bytes. The three Cyrillic letters take two bytes each, so that name is 6 + 8
  // + 2 = 16 bytes long. A cut after three bytes would split the second letter.
  for (const TCase& test : cases) {
    const std::string file =
        fs::path(MakeTempFileName(folder.Path(), test.prefix, ".x")).filename().string();
    const std::string kept = test.kept;
    EXPECT_EQ(file.substr(0, kept.size()), kept) << test.prefix;
    // The total length catches a prefix that was cut too late: with "ABCDEF" kept whole, the start
    // would still match "ABC" but the name would be 16 bytes instead of 13.
    EXPECT_EQ(file.size(), kept.size() + 8u + 2u) << test.prefix;
  }
}

TEST(MakeTempFileNameTest, NamesAreNeverHandedOutTwice) {
  TTempFolder folder(SystemTempFolder());
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back(MakeTempFileName(folder.Path(), "T", ""));
  // Sorting brings equal names next to each other, so adjacent_find sees a repeat wherever it
  // occurred among the 200.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST(MakeTempFileNameTest, FailuresRaiseWithTheFolder) {
  TTempFolder folder(SystemTempFolder());
  const std::string missing = folder.Path() + "missing/";
  const std::string message = "Не може да бъде създаден временен файл в папка:\r\n";
  // The message repeats the folder as the caller passed it, trailing delimiter included.
  EXPECT_EQ(ErrorOf([&] { MakeTempFileName(missing, "TMP", ".tmp"); }), message + missing);
  // A slash in the prefix or in the extension would turn the name into a path through other
  // folders. Both are reported as a failure in the given folder.
  EXPECT_EQ(ErrorOf([&] { MakeTempFileName(folder.Path(), "a/b", ".tmp"); }),
            message + folder.Path());
  EXPECT_EQ(ErrorOf([&] { MakeTempFileName(folder.Path(), "TMP", "/../x"); }),
            message + folder.Path());
  // The refused calls must not leave a partly made file behind.
  EXPECT_TRUE(fs::is_empty(folder.Path()));
}

// ------------------------------------------------------------ ShellOpenFile

// Makes a folder holding the stand-in opener the whole PATH, and restores
// PATH afterwards.
class ShellOpenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    // Copied into a string before PATH is replaced, because setenv may invalidate the text that
    // getenv points to. If PATH is not set, saved_path_ stays empty.
    if (path != nullptr) saved_path_ = path;
    fifo_ = bin_.Path() + "report";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    setenv("MIROL_TEST_OPEN_REPORT", fifo_.c_str(), 1);
    // With this one folder as the search path, an opener installed on the machine cannot be found
    // and started by a test.
    setenv("PATH", bin_.Path().c_str(), 1);
  }

  void TearDown() override {
    // An unset PATH is restored by unsetting it again. That differs from setting it to an empty
    // string.
    if (saved_path_) {
      setenv("PATH", saved_path_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    unsetenv("MIROL_TEST_OPEN_REPORT");
  }

  void WriteOpener(const std::string& script) {
    const std::string opener = bin_.Path() + "xdg-open";
    // The stream closes at the end of this statement, so the script is on disk in full before it
    // becomes executable.
    std::ofstream(opener) << script;
    fs::permissions(opener, fs::perms::owner_all);
  }

  // Blocks until the stand-in has written its report and closed the pipe.
  std::string ReadReport() {
    // Opening a named pipe for reading waits until someone opens it for writing, and the data ends
    // when the writer closes it. This synchronises the test with the started program, but it hangs
    // if no opener runs, so call it only after a successful start.
    std::ifstream report(fifo_);
    return std::string(std::istreambuf_iterator<char>(report), {});
  }

  TTempFolder bin_{SystemTempFolder()};
  // Documents live apart from bin_, so a test file does not land in the folder that PATH searches.
  TTempFolder documents_{SystemTempFolder()};
  std::string fifo_;
  std::optional<std::string> saved_path_;
};

TEST_F(ShellOpenFileTest, StartsOpenerWithThePathAsOneArgument) {
  // The script reports the number of arguments and then the first one. A path split at its blanks
  // would give a count above 1.
  WriteOpener("#!/bin/sh\nprintf '%s|' \"$#\" \"$1\" > \"$MIROL_TEST_OPEN_REPORT\"\n");
  // Blanks, quotes and a command substitution must reach the program as
  // they are: no shell sees the path.
  const std::string document = documents_.Path() + "-my report '$(touch pwned)'.xls";
  Touch(document);
  ShellOpenFile(document);
  EXPECT_EQ(ReadReport(), "1|" + document + "|");
  // Had a shell expanded the name, "touch pwned" would have made a file in the current folder.
  // Both the document's folder and the test's own are checked.
  EXPECT_FALSE(fs::exists(documents_.Path() + "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(ShellOpenFileTest, RelativePathReachesTheOpenerAbsolute) {
  WriteOpener("#!/bin/sh\nprintf '%s|' \"$#\" \"$1\" > \"$MIROL_TEST_OPEN_REPORT\"\n");
  Touch(documents_.Path() + "-v");
  // The current folder belongs to the whole process, so it is put back right after the call,
  // before the expectation is evaluated.
  const fs::path saved_cwd = fs::current_path();
  fs::current_path(documents_.Path());
  // A name that looks like an option must not reach the program as one.
  ShellOpenFile("-v");
  fs::current_path(saved_cwd);
  EXPECT_EQ(ReadReport(), "1|" + documents_.Path() + "-v|");
}

TEST_F(ShellOpenFileTest, MissingFileOrFolderRaisesWithThePathOnTheSecondLine) {
  // A working opener is in place, so the errors below come from the check of the path and not from
  // a failed start.
  WriteOpener("#!/bin/sh\nexit 0\n");
  const std::string missing = documents_.Path() + "missing.xls";
  EXPECT_EQ(ErrorOf([&] { ShellOpenFile(missing); }), "Не е намерен файл:\r\n" + missing);
  // A folder is refused with the same text as a missing file: the path has to name a file.
  EXPECT_EQ(ErrorOf([&] { ShellOpenFile(documents_.Path()); }),
            "Не е намерен файл:\r\n" + documents_.Path());
  // An empty path still gives the two-line message, with nothing on the second line.
  EXPECT_EQ(ErrorOf([&] { ShellOpenFile(""); }), "Не е намерен файл:\r\n");
}

TEST_F(ShellOpenFileTest, NoProgramSetForTheTypeIsSaidWithTheFilesPlace) {
  // The opener ran detached, found no program and ended: nothing at all
  // happened on the screen after Ctrl+E or "Преглед".
  WriteOpener("#!/bin/sh\nprintf '%s|' \"$#\" \"$1\" > \"$MIROL_TEST_OPEN_REPORT\"\n");
  const std::string document = documents_.Path() + "отчет.xlsx";
  Touch(document);
  struct Case {
    const char* name;
    const char* default_program;  // what the MIME database answers
    bool opened;
  };
  for (const Case& c : {Case{"no program", "", false}, Case{"a program", "calc.desktop", true}}) {
    SCOPED_TRACE(c.name);
    const std::string mime = bin_.Path() + "xdg-mime";
    // The script looks at its second and third arguments: "filetype" yields the type, "default"
    // together with that type yields the program, and other calls fail with status 1. The second
    // round overwrites the script of the first.
    std::ofstream(mime) << "#!/bin/sh\n"
                           "if [ \"$2\" = filetype ]; then echo application/x-book; exit 0; fi\n"
                           "if [ \"$2\" = default ] && [ \"$3\" = application/x-book ]; then echo '"
                        << c.default_program << "'; exit 0; fi\nexit 1\n";
    fs::permissions(mime, fs::perms::owner_all);
    if (c.opened) {
      ShellOpenFile(document);
      EXPECT_EQ(ReadReport(), "1|" + document + "|");
    } else {
      // The pipe is not read in this branch: no opener is expected to write to it, and the read
      // would wait for one.
      EXPECT_EQ(ErrorOf([&] { ShellOpenFile(document); }),
                "Няма програма, настроена да отваря файлове от този вид (application/x-book). Файлът е в:\r\n" +
                    document);
    }
  }
}

TEST_F(ShellOpenFileTest, OpenerThatCannotStartRaises) {
  const std::string document = documents_.Path() + "book.xls";
  Touch(document);
  // The three causes below share one message, so the caller learns which document failed but not
  // why the start did.
  const std::string message = "Файлът не може да бъде отворен:\r\n" + document;
  // No opener in PATH at all.
  EXPECT_EQ(ErrorOf([&] { ShellOpenFile(document); }), message);
  // An opener whose interpreter does not exist: exec itself fails.
  WriteOpener("#!/nonexistent/interpreter\n");
  // The script is found and executable here, so the search in PATH succeeds. The failure of exec
  // has to travel back from the started process to the caller.
  EXPECT_EQ(ErrorOf([&] { ShellOpenFile(document); }), message);
  // An opener that is not executable is passed over.
  WriteOpener("#!/bin/sh\nexit 0\n");
  // Takes away the execute permission that WriteOpener gave.
  fs::permissions(bin_.Path() + "xdg-open", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ErrorOf([&] { ShellOpenFile(document); }), message);
}

TEST_F(ShellOpenFileTest, RelativeEntriesOfPathAreNotSearched) {
  WriteOpener("#!/bin/sh\nexit 0\n");
  const std::string document = documents_.Path() + "book.xls";
  Touch(document);
  const fs::path saved_cwd = fs::current_path();
  fs::current_path(bin_.Path());
  // An empty entry in PATH conventionally means the current folder, and so does ".". Both lead to
  // bin_, where a working opener lies, yet the call must fail. TearDown restores PATH.
  setenv("PATH", ":.", 1);
  // The text is kept and compared only after the current folder is back, so a failed check cannot
  // leave the process in bin_.
  const std::string error = ErrorOf([&] { ShellOpenFile(document); });
  fs::current_path(saved_cwd);
  EXPECT_EQ(error, "Файлът не може да бъде отворен:\r\n" + document);
}

}  // namespace
