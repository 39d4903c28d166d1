// The profile-settings file: the export's document (root attributes in
// order, rows by number, paragraphs and accounts by code, sign last), the
// save dialog and its message, the independent checker
// tests/app/check_report_sign.py on the written file, and the loader of the
// uncompressed file: a round trip, and failures that change nothing.
#include "app/settings/profile_settings_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/module/main_module.h"
#include "app/settings/profile_settings.h"
#include "app/settings/profile_settings_dialog.h"
#include "app/util/util_error.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "app/util/zlib_stream.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/memory_stream.h"
#include "platform/io/stream.h"
#include "platform/io/temp_files.h"
#include "platform/text/codepage.h"
#include "tests/app/support/compressed_file.h"
#include "tests/app/support/file_contents.h"
#include "tests/app/support/started_module.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// The two file dialogs played from a script.
class TScriptedFilePort : public TProfileSettingsFilePort {
 public:
  // Both dialogs go through Answer, with "save " or "open " in front of the filter, so one script
  // covers them in the order they appear.
  bool ChooseSaveFile(const std::string& filter, std::string& file_name) override {
    return Answer("save " + filter, file_name);
  }
  bool ChooseOpenFile(const std::string& filter, std::string& file_name) override {
    return Answer("open " + filter, file_name);
  }
  // An empty optional plays the person's cancel. A path plays a confirmed choice.
  std::vector<std::optional<std::string>> answers;  // taken from the front
  std::vector<std::string> dialogs;                 // "save|open " + filter
  // Holds the file name the program passed in, recorded before an answer replaces it.
  std::vector<std::string> proposed;

 private:
  bool Answer(const std::string& dialog, std::string& file_name) {
    dialogs.push_back(dialog);
    proposed.push_back(file_name);
    // A dialog nobody scripted must not look like a cancel, so it throws instead of returning
    // false.
    if (answers.empty()) throw std::logic_error("unexpected file dialog");
    // Copied, not referenced: the erase on the next line would leave a reference to the front
    // pointing at another answer or at none.
    const std::optional<std::string> answer = answers.front();
    answers.erase(answers.begin());
    // On a cancel the caller's file_name stays as it was.
    if (!answer) return false;
    file_name = *answer;
    return true;
  }
};

// Binary mode keeps the bytes exact, which compressed data and Windows-1251 text need. The stream
// is closed when the function returns, so the file can be read at once.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
}

std::string Decompress(const std::string& bytes) {
  TMemoryStream source;
  source.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TMemoryStream text;
  ZDecompressStream(source, text);
  // A string must not be built from a null pointer, so a stream without memory gives an empty
  // text.
  return std::string(text.Memory() ? text.Memory() : "", static_cast<std::size_t>(text.Size()));
}

// The exit status of the independent checker: 0 valid, 1 a sign that does
// not match, 2 no profile file.
int RunChecker(const std::string& path) {
  // The single quotes protect blanks in the paths, but a path with an apostrophe would break the
  // command. Only the standard output is thrown away, so the checker's errors stay visible in the
  // test log.
  const std::string command = std::string("python3 '") + MIROL_SOURCE_DIR +
                              "/tests/app/check_report_sign.py' '" + path + "' >/dev/null";
  const int status = std::system(command.c_str());
  // std::system gives a wait status, not the exit code, so it has to be unpacked. A checker ended
  // by a signal gives -1, which equals none of the expected codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lists the names directly in the folder, sorted because the iterator's order is not fixed. The
// contents of subfolders are not seen, so a test that cares about them checks them itself.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool PythonAvailable() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

// Starts a module, fills its current profile with known rows, paragraphs and accounts, and commits
// them. Profile, Content and Accounts read the database as text tables, so a test can take a
// picture before an action and compare it afterwards.
class ProfileSettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = std::to_string(m_.ProfileId());
    // The name holds quotes, an ampersand and angle brackets, so the export has to escape it. The
    // column b3_subparagraf_col is not set here, and the export test expects its attribute to be
    // present but empty.
    m_.Exec("update profile set profile_name = 'Община \"Ясна\" & <др>', b3_sheet = 'Б3', "
            "b3_paragraf_col = 'A', b3_name_col = 'B', b3_value_col = 'F', b3_rec_count = 120, "
            "balance_sheet = 'ОВ', balance_smetka_col = 'A', balance_nsdt_col = 'C', "
            "balance_kskt_col = 'H', balance_rec_count = 500, balance_rec_begin = 14, "
            "balance_rec_end = 721, balance_round = 'True', b3_row_prihod_begin = 2, "
            "b3_row_razh_end = 90, b3_data_type = 'B3', balance_data_type = 'BALANCEMAKET' "
            "where profile_id = " + profile_);
    // Row 2 is inserted before row 1, and below 13-01 goes in before 1-01 and account 7011 before
    // 6011. An export in the order of insertion would therefore fail the test.
    const std::string row2 = AddRow(2, "Разходи", "1");
    const std::string row1 = AddRow(1, "Приходи", "null");
    m_.Exec("update \"ROWS\" set rest_calc_alg = 'ABSVALR', difference_calc_alg = 'P_Minis_S' "
            "where row_id = " + row1);
    AddParagraph(row1, "13-01", "Данъци", "F5", "+");
    // The blank in front of the code is deliberate: the exported file must have "1-01" without it.
    AddParagraph(row1, " 1-01", "Заплати", "F3", "-");
    AddParagraph(row2, "10-00", "Издръжка", "F40", "null");
    AddAccount(row1, "7011", "Приходи от данъци", "KSKT", "-", "5", "null");
    AddAccount(row1, "6011", "Разходи", "KSDT", "+", "null", "1");
    // This commit is the state a later rollback returns to. Without it, undoing a load would take
    // the fixture's own data away as well.
    m_.Module().Transaction().CommitRetaining();
    // The data was written by SQL statements, so the module's current profile is read again before
    // a test uses it.
    m_.Module().ReopenCurrentProfile();
  }

  // The last argument is put into the SQL unquoted, so "null" stores a real NULL. The new row's id
  // is returned as text, ready for the following statements.
  std::string AddRow(int number, const char* name, const char* den_add_smetki) {
    return std::to_string(m_.Insert("insert into \"ROWS\" (profile_id, row_number, row_name, "
                                    "den_add_smetki) values (" + profile_ + ", " +
                                    std::to_string(number) + ", '" + name + "', " +
                                    den_add_smetki + ") returning row_id"));
  }
  void AddParagraph(const std::string& row, const char* shif, const char* name,
                    const char* address, const char* sign) {
    // The word "null" becomes SQL's NULL, and other signs are quoted: "+" turns into '+'.
    const std::string sign_value = std::string(sign) == "null" ? "null" : "'" + std::string(sign) + "'";
    m_.Exec("insert into paragraf (row_id, pf_shif, pf_name, pf_address, pf_sign) values (" + row +
            ", '" + shif + "', '" + name + "', '" + address + "', " + sign_value + ")");
  }
  void AddAccount(const std::string& row, const char* code, const char* name, const char* column,
                  const char* sign, const char* id_control, const char* user) {
    // The chart entry comes first because the account in smetki refers to it by sm_id. The column
    // is written in both tables, and the address is the code behind a G, so 7011 gets G7011.
    const std::string sm_id = std::to_string(m_.Insert(
        std::string("insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) "
                    "values ('") + code + "', '" + name + "', '" + column + "') returning sm_id"));
    m_.Exec("insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, smetki__address, "
            "smetki_id_control, smetki_user) values (" + row + ", " + sm_id + ", '" + column +
            "', '" + sign + "', 'G" + code + "', " + id_control + ", " + user + ")");
  }

  // Exports into the test's folder and gives the file's path.
  std::string Export(const std::string& name = "настройки.mcf") {
    const std::string path = m_.Files() + name;
    // The answer has to be in the script before the save starts, since the dialog takes it during
    // the call.
    ui_.answers.push_back(path);
    SaveProfileSettings(m_.Module(), ui_);
    return path;
  }

  TRows Profile() {
    // Only these ten columns are compared. A change in another column of the profile would not be
    // noticed by the tests that use this.
    return m_.Query("select b3_sheet, b3_paragraf_col, b3_value_col, b3_name_col, b3_rec_count, "
                    "balance_sheet, balance_smetka_col, balance_nsdt_col, balance_kskt_col, "
                    "balance_rec_count from profile where profile_id = " + profile_);
  }
  TRows Content() {
    // The left join keeps a row that has no paragraphs, with empty paragraph fields, so an added
    // or lost row shows up in the comparison either way.
    return m_.Query(
        "select r.row_number, r.row_name, p.pf_shif, p.pf_name, p.pf_address from \"ROWS\" r "
        "left join paragraf p on p.row_id = r.row_id where r.profile_id = " + profile_ +
        " order by r.row_number, p.pf_shif");
  }
  TRows Accounts() {
    return m_.Query("select r.row_number, sm.sm_smetka, s.smetki__address, s.smetki_val_col, "
                    "s.smetki_sign from smetki s join \"ROWS\" r on r.row_id = s.row_id "
                    "join smetkoplan sm on sm.sm_id = s.sm_id where r.profile_id = " + profile_ +
                    " order by r.row_number, sm.sm_smetka");
  }

  TStartedModule m_;
  TScriptedFilePort ui_;
  std::string profile_;
};

TEST_F(ProfileSettingsFileTest, ExportWritesTheSignedDocumentWhereThePersonChose) {
  const std::string path = Export();

  EXPECT_EQ(ui_.dialogs, std::vector<std::string>{std::string("save ") + kProfileSettingsFileFilter});
  EXPECT_EQ(ui_.proposed, std::vector<std::string>{"profile.mcf"});
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{
                {TMessageKind::kInformation, "Файлът „" + path + "“ е успешно записан."}}));
  const std::string bytes = ReadFile(path);
  ASSERT_GE(bytes.size(), 2u);
  // These two bytes are the zlib header for a 32K window at the highest compression level.
  EXPECT_EQ(bytes.substr(0, 2), "\x78\xDA");

  TXmlDocument document(TXmlEscaping::kEntities);
  const std::string text = Decompress(bytes);
  document.LoadFromString(text);
  const TXmlNode& root = document.Root();
  EXPECT_EQ(root.Name(), "profile");
  // The sizes must agree before the loop, which indexes both lists with the same number.
  ASSERT_EQ(root.Attributes().size(), kProfileFileAttributes.size());
  for (std::size_t index = 0; index < kProfileFileAttributes.size(); ++index) {
    EXPECT_EQ(root.Attributes()[index].name, kProfileFileAttributes[index]);
  }
  EXPECT_EQ(AnsiToUtf8(std::string(root.Attribute("profile_name"))), "Община \"Ясна\" & <др>");
  EXPECT_EQ(root.Attribute("b3_rec_count"), "120");
  EXPECT_EQ(root.Attribute("b3_subparagraf_col"), "");
  EXPECT_EQ(root.Attribute("balance_round"), "True");
  // Entities only: the Cyrillic stays raw Windows-1251.
  EXPECT_NE(text.find("&quot;\xDF\xF1\xED\xE0&quot; &amp; &lt;"), std::string::npos);

  ASSERT_EQ(root.ChildCount(), 2u);
  const TXmlNode& rows = root.Child(0);
  ASSERT_EQ(rows.ChildCount(), 2u);
  const TXmlNode& row1 = rows.Child(0);
  // Whole lists are compared, so the order of the attributes counts too. The row's den_add_smetki
  // was stored as NULL and is written as "0".
  EXPECT_EQ(row1.Attributes(), (std::vector<TXmlAttribute>{
                                   {"number", "1"},
                                   {"name", Utf8ToAnsi("Приходи")},
                                   {"den_add_smetki", "0"},
                                   {"rest_calc_alg", "ABSVALR"},
                                   {"difference_calc_alg", "P_Minis_S"}}));
  // Two paragraphs come first and two accounts after them, each pair ordered by code.
  ASSERT_EQ(row1.ChildCount(), 4u);
  EXPECT_EQ(row1.Child(0).Attributes(),
            (std::vector<TXmlAttribute>{
                {"shif", "1-01"}, {"name", Utf8ToAnsi("Заплати")}, {"address", "F3"}, {"sign", "-"}}));
  EXPECT_EQ(row1.Child(1).Attribute("shif"), "13-01");
  // NULL is written differently by column: an empty smetki_id stays empty, while on account 7011
  // an empty smetki_user becomes "0".
  EXPECT_EQ(row1.Child(2).Attributes(), (std::vector<TXmlAttribute>{{"shif", "6011"},
                                                                    {"name", Utf8ToAnsi("Разходи")},
                                                                    {"address", "G6011"},
                                                                    {"value_col", "KSDT"},
                                                                    {"sign", "+"},
                                                                    {"smetki_id", ""},
                                                                    {"smetki_user", "1"}}));
  EXPECT_EQ(row1.Child(3).Attribute("smetki_id"), "5");
  EXPECT_EQ(row1.Child(3).Attribute("smetki_user"), "0");
  EXPECT_EQ(rows.Child(1).Attribute("den_add_smetki"), "1");
  EXPECT_EQ(rows.Child(1).Child(0).Attribute("sign"), "");

  const TXmlNode& sign = root.Child(1);
  EXPECT_EQ(sign.Name(), "sign");
  // The sign is calculated again on a document that already contains it and must come out the
  // same, so its own text cannot be part of what it covers.
  EXPECT_EQ(sign.Text(), CalcProfileSign(document));
}

TEST_F(ProfileSettingsFileTest, ExportedFilePassesTheIndependentChecker) {
  if (!PythonAvailable()) GTEST_SKIP() << "python3 is not installed";
  const std::string path = Export();
  EXPECT_EQ(RunChecker(path), 0);
  // One byte of a paragraph's name changed: the sign no longer matches.
  std::string text = Decompress(ReadFile(path));
  // The text is raw Windows-1251, so the name is converted before the search. A UTF-8 search would
  // find nothing.
  const std::size_t name = text.find(Utf8ToAnsi("Заплати"));
  ASSERT_NE(name, std::string::npos);
  // One byte replaces another, so the XML stays well formed and only the sign can fail.
  text[name] = 'X';
  const std::string tampered = m_.Files() + "tampered.mcf";
  // Compressed again, because the checker is given files in the form the export writes.
  WriteCompressed(text, tampered);
  EXPECT_EQ(RunChecker(tampered), 1);
}

TEST(ProfileSignCheckerTest, AgreesWithTheProgramOnHostileValues) {
  if (!PythonAvailable()) GTEST_SKIP() << "python3 is not installed";
  // Every byte but NUL in covered and uncovered places: raw in the file
  // (entities only), so the checker must read them as the program does.
  std::string every_byte;
  // The loop variable is an int because a char could not count up to 255.
  for (int byte = 1; byte < 256; ++byte) every_byte.push_back(static_cast<char>(byte));
  TXmlDocument document(TXmlEscaping::kEntities);
  TXmlNode& root = document.SetRoot("profile");
  root.AddAttribute("profile_name", every_byte);
  root.AddAttribute("b3_sheet", "\t<&>\"'\r\n");
  TXmlNode& rows = root.AddElement("rows");
  TXmlNode& row = rows.AddElement("row");
  row.AddAttribute("number", "1");
  row.AddAttribute("name", every_byte);  // not covered
  TXmlNode& paragraph = row.AddElement("paragraf");
  for (const char* name : {"shif", "name", "address", "sign"}) paragraph.AddAttribute(name, every_byte);
  TXmlNode& account = row.AddElement("smetka");
  for (const char* name : {"shif", "name", "address", "value_col", "sign", "smetki_id", "smetki_user"}) {
    // Each value begins with its attribute's name, so no two are equal. A checker that took them
    // in another order would arrive at a different sign.
    account.AddAttribute(name, name + every_byte);
  }
  // An element that differs from rows only by its capital letter. Program and checker must treat
  // it alike, or their signs part here.
  root.AddElement("Rows").AddElement("row").AddElement("paragraf").AddAttribute("shif", "x");
  root.AddElement("sign").SetText(CalcProfileSign(document));
  TTempFolder folder("");
  const std::string path = folder.Path() + "hostile.mcf";
  WriteCompressed(document.SaveToString(), path);
  EXPECT_EQ(RunChecker(path), 0);
  // The uncovered smetki_user changed: still valid; a covered value: not.
  account.SetAttribute("smetki_user", "1");
  WriteCompressed(document.SaveToString(), path);
  EXPECT_EQ(RunChecker(path), 0);
  // The sign is not calculated again after either change. Status 0 above and 1 here therefore mark
  // the border between an attribute the sign leaves out and one it covers.
  account.SetAttribute("smetki_id", "1");
  WriteCompressed(document.SaveToString(), path);
  EXPECT_EQ(RunChecker(path), 1);
}

TEST_F(ProfileSettingsFileTest, CancelledOrFailedExportWritesNothingAndSaysNothing) {
  const std::vector<std::string> before = FolderEntries(m_.Files());
  ui_.answers.push_back(std::nullopt);
  // The empty answer ends the save quietly: no error, no message and no new file.
  SaveProfileSettings(m_.Module(), ui_);
  EXPECT_EQ(FolderEntries(m_.Files()), before);

  // The chosen name is a folder: the whole file is written beside it and
  // renaming it into place fails, leaving no partial file.
  std::filesystem::create_directory(m_.Files() + "taken.mcf");
  // The listing is taken again because the new folder is now part of what must stay unchanged.
  const std::vector<std::string> with_folder = FolderEntries(m_.Files());
  ui_.answers.push_back(m_.Files() + "taken.mcf");
  EXPECT_THROW(SaveProfileSettings(m_.Module(), ui_), EStreamError);
  // The folder listing does not look inside taken.mcf, so this is checked separately.
  EXPECT_TRUE(std::filesystem::is_empty(m_.Files() + "taken.mcf"));
  EXPECT_EQ(FolderEntries(m_.Files()), with_folder);
  // Covers both attempts: the success message may appear only once the file is in its place.
  EXPECT_TRUE(m_.Port().Messages().empty());
}

TEST_F(ProfileSettingsFileTest, LoaderTakesBackAnExportedProfile) {
  const TRows content = Content();
  const TRows accounts = Accounts();
  const std::string plain = m_.Files() + "plain.mcf";
  // The export is compressed, and this loader takes the plain text, so the file is unpacked first.
  // Export queues and uses up its own answer, so the script is empty again afterwards.
  WriteFile(plain, Decompress(ReadFile(Export())));

  m_.Exec("delete from \"ROWS\" where profile_id = " + profile_);
  // These columns get other values, one of them NULL, so that finding the old ones after the load
  // proves they came from the file.
  m_.Exec("update profile set b3_sheet = 'друг', b3_rec_count = 7, balance_nsdt_col = 'Z', "
          "balance_rec_count = null where profile_id = " + profile_);
  // Committed so that the rollback at the end undoes the load alone and returns to the profile
  // without rows.
  m_.Module().Transaction().CommitRetaining();
  const TRows before_rows = Content();
  ui_.answers.push_back(plain);
  LoadProfileSettings(m_.Module(), m_.Module(), m_.Module(), ui_);

  EXPECT_EQ(ui_.dialogs.back(), std::string("open ") + kPlainSettingsFileFilter);
  EXPECT_EQ(Profile(), (TRows{{"Б3", "A", "F", "B", "120", "ОВ", "A", "C", "H", "500"}}));
  // Codes come back as the file has them: without their blanks.
  TRows trimmed = content;
  // Index 2 is pf_shif in Content's columns. Both tables are sorted afterwards, because removing
  // the blank can change where a line belongs.
  for (auto& line : trimmed) {
    if (line[2] == " 1-01") line[2] = "1-01";
  }
  std::sort(trimmed.begin(), trimmed.end());
  TRows loaded = Content();
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, trimmed);
  EXPECT_EQ(Accounts(), accounts);
  // Every account found its chart entry: none was added.
  EXPECT_EQ(m_.Scalar("select count(*) from smetkoplan where sm_smetka in ('7011', '6011')"), "2");
  // Left pending for the settings dialog's "Запис" or "Отказ": a rollback
  // takes the loaded rows back.
  m_.Module().Transaction().RollbackRetaining();
  EXPECT_EQ(Content(), before_rows);
}

TEST_F(ProfileSettingsFileTest, LoaderAddsAChartEntryForAnUnknownCode) {
  const std::string plain = m_.Files() + "plain.mcf";
  // The second account has neither name nor sign, and the root attribute is in capitals. The load
  // must accept this, and the missing sign reads back as empty.
  WriteFile(plain, Utf8ToAnsi(
      "<profile B3_SHEET=\"Б3\"><rows><row number=\"4\" name=\"Нов\">"
      "<smetka shif=\"AB99\" name=\"Нова сметка\" address=\"E9\" value_col=\"OBDT\" sign=\"-\"/>"
      "<smetka shif=\"7011\" address=\"H9\" value_col=\"KSKT\"/>"
      "<paragraf shif=\"55-55\" name=\"П\" address=\"F9\"/></row></rows></profile>"));
  // The chart now has the code in small letters while the file says AB99. The load must find it
  // regardless of case and link to it, so the accounts below show the chart's spelling.
  m_.Exec("update smetkoplan set sm_smetka = 'ab99' where sm_smetka = '6011'");
  ui_.answers.push_back(plain);
  LoadProfileSettings(m_.Module(), m_.Module(), m_.Module(), ui_);
  // Only row 4 is left: the load replaces the profile's rows and does not add to them.
  EXPECT_EQ(Accounts(), (TRows{{"4", "7011", "H9", "KSKT", ""}, {"4", "ab99", "E9", "OBDT", "-"}}));
  ui_.answers.push_back(plain);
  // With the entry renamed, no code in the chart matches AB99, so the second load has to create
  // it, taking the name and the value column from the file.
  m_.Exec("update smetkoplan set sm_smetka = 'XY99' where sm_smetka = 'ab99'");
  LoadProfileSettings(m_.Module(), m_.Module(), m_.Module(), ui_);
  EXPECT_EQ(m_.Query("select sm_smetka_name, sm_smetka_value_col from smetkoplan "
                     "where sm_smetka = 'AB99'"),
            (TRows{{"Нова сметка", "OBDT"}}));
}

// The loader runs inside the profile-settings dialog, whose "Отказ" undoes
// it with the rest of the dialog's work.
TEST_F(ProfileSettingsFileTest, TheSettingsDialogsCancelUndoesTheLoader) {
  const TRows profile = Profile();
  const TRows content = Content();
  const std::string plain = m_.Files() + "plain.mcf";
  WriteFile(plain, Utf8ToAnsi("<profile B3_SHEET=\"Друг\"><rows><row number=\"9\" name=\"Нов\">"
                              "<paragraf shif=\"55-55\" name=\"П\" address=\"F9\"/></row></rows>"
                              "</profile>"));
  ui_.answers.push_back(plain);
  m_.Port().QueueProfileSettingsDialog([&](TProfileSettingsDialog& dialog) {
    LoadProfileSettings(m_.Module(), m_.Module(), m_.Module(), ui_);
    // Without these two checks the test would also pass if the load had done nothing, since the
    // comparisons after the cancel would hold anyway.
    EXPECT_NE(Profile(), profile);
    EXPECT_NE(Content(), content);
    // The dialog's cancel. The undoing happens in EditProfileSettings, not in the loader.
    return false;
  });
  EditProfileSettings(m_.Module(), m_.Module(), m_.Port());
  EXPECT_EQ(Profile(), profile);
  EXPECT_EQ(Content(), content);
}

TEST_F(ProfileSettingsFileTest, LoaderFailuresChangeNothing) {
  const TRows profile = Profile();
  const TRows content = Content();
  struct TCase {
    const char* name;
    const char* text;
  };
  // The cases fail at different depths. The fourth has a good row with a paragraph before the bad
  // one, so what was already taken from the file must be undone as well.
  const TCase cases[] = {
      {"no XML", "<profile><rows>"},
      {"no rows element", "<profile B3_SHEET=\"X\"/>"},
      {"a profile integer that is no number", "<profile B3_REC_COUNT=\"много\"><rows/></profile>"},
      {"a row number that is no number, after a good row",
       "<profile B3_SHEET=\"X\"><rows><row number=\"1\" name=\"А\">"
       "<paragraf shif=\"01-01\"/></row><row number=\"втори\"/></rows></profile>"},
      {"a code too long for its column",
       "<profile><rows><row number=\"1\"><paragraf shif=\"1234567\"/></row></rows></profile>"},
  };
  for (const TCase& failing : cases) {
    SCOPED_TRACE(failing.name);
    const std::string path = m_.Files() + "bad.mcf";
    WriteFile(path, Utf8ToAnsi(failing.text));
    ui_.answers.push_back(path);
    // The kind of error is left open here. What counts is that one gets out and that the profile
    // and its rows equal the pictures taken at the start.
    EXPECT_ANY_THROW(LoadProfileSettings(m_.Module(), m_.Module(), m_.Module(), ui_));
    EXPECT_EQ(Profile(), profile);
    EXPECT_EQ(Content(), content);
  }
  // The message of a file without rows is the settings file's own.
  const std::string path = m_.Files() + "norows.mcf";
  WriteFile(path, "<profile/>");
  ui_.answers.push_back(path);
  try {
    LoadProfileSettings(m_.Module(), m_.Module(), m_.Module(), ui_);
    // FAIL leaves the test by a return and not by an exception, so the catch below cannot swallow
    // it.
    FAIL() << "no error";
  } catch (const EProfileSettingsFileError& error) {
    EXPECT_STREQ(error.what(), kInvalidSettingsFileMessage);
  }
}

}  // namespace
