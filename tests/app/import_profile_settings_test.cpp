// Importing a profile-settings file as a new profile: an export of another
// database comes back whole, the same name asks first, and a file that is
// refused or fails part-way leaves nothing behind.
#include "app/settings/import_profile_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/module/main_module.h"
#include "app/parts/row_data.h"
#include "app/settings/profile_settings_file.h"
#include "app/report/save_report.h"
#include "app/util/util_error.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "app/util/zlib_stream.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/memory_stream.h"
#include "platform/io/stream.h"
#include "platform/io/temp_files.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"
#include "tests/app/support/started_module.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

class TSaveTo : public TProfileSettingsFilePort {
 public:
  explicit TSaveTo(std::string path) : path_(std::move(path)) {}
  bool ChooseSaveFile(const std::string&, std::string& file_name) override {
    file_name = path_;
    return true;
  }
  bool ChooseOpenFile(const std::string&, std::string&) override { return false; }

 private:
  std::string path_;
};

// What a profile holds, by names and values only (no keys), in a fixed order.
TRows ProfileColumns(TStartedModule& m, const std::string& name) {
  return m.Query(
      "select b3_sheet, b3_paragraf_col, b3_subparagraf_col, b3_name_col, b3_subname_col, "
      "b3_value_col, b3_rec_count, balance_sheet, balance_smetka_col, balance_nsdt_col, "
      "balance_nskt_col, balance_obdt_col, balance_obkt_col, balance_ksdt_col, balance_kskt_col, "
      "balance_name_col, balance_rec_count, balance_rec_begin, balance_rec_end, balance_round, "
      "b3_row_prihod_begin, b3_row_prihod_end, b3_row_trans_begin, b3_row_trans_end, "
      "b3_row_fin_begin, b3_row_fin_end, b3_row_razh_begin, b3_row_razh_end, read_data_from_dbf, "
      "paragraf_type, b3_data_type, balance_data_type, b3_rpar_marker "
      "from profile where profile_name = '" + name + "'");
}
TRows ProfileRows(TStartedModule& m, const std::string& name) {
  return m.Query("select r.row_number, r.row_name, r.den_add_smetki, r.rest_calc_alg, "
                 "r.difference_calc_alg from \"ROWS\" r join profile p on p.profile_id = r.profile_id "
                 "where p.profile_name = '" + name + "' order by r.row_number");
}
TRows ProfileParagraphs(TStartedModule& m, const std::string& name) {
  return m.Query("select r.row_number, f.pf_shif, f.pf_name, f.pf_address, f.pf_sign "
                 "from paragraf f join \"ROWS\" r on r.row_id = f.row_id "
                 "join profile p on p.profile_id = r.profile_id where p.profile_name = '" + name +
                 "' order by r.row_number, f.pf_shif");
}
TRows ProfileAccounts(TStartedModule& m, const std::string& name) {
  return m.Query("select r.row_number, sm.sm_smetka, sm.sm_smetka_name, s.smetki__address, "
                 "s.smetki_val_col, s.smetki_sign, s.smetki_id_control, s.smetki_user "
                 "from smetki s join smetkoplan sm on sm.sm_id = s.sm_id "
                 "join \"ROWS\" r on r.row_id = s.row_id join profile p on p.profile_id = r.profile_id "
                 "where p.profile_name = '" + name + "' order by r.row_number, sm.sm_smetka");
}
std::string ProfileCount(TStartedModule& m) { return m.Scalar("select count(*) from profile"); }
std::string RowCount(TStartedModule& m) { return m.Scalar("select count(*) from \"ROWS\""); }

// A signed, compressed file of the document.
void WriteSigned(TXmlDocument& document, const std::string& path) {
  document.Root().AddElement("sign").SetText(CalcProfileSign(document));
  WriteReportFile(document, path);
}

// A hand-built profile: `name` and the attributes given (UTF-8), one rows
// element with the rows the caller adds.
struct THandFile {
  TXmlDocument document{TXmlEscaping::kEntities};
  TXmlNode* rows = nullptr;

  explicit THandFile(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& attributes = {}) {
    TXmlNode& root = document.SetRoot("profile");
    root.AddAttribute("profile_name", Utf8ToAnsi(name));
    for (const auto& [key, value] : attributes) root.AddAttribute(key, Utf8ToAnsi(value));
    rows = &root.AddElement("rows");
  }
  TXmlNode& Row(const std::string& number, const std::string& name,
                const std::string& den_add_smetki = "0") {
    TXmlNode& row = rows->AddElement("row");
    row.AddAttribute("number", number);
    row.AddAttribute("name", Utf8ToAnsi(name));
    row.AddAttribute("den_add_smetki", den_add_smetki);
    return row;
  }
  static void Paragraph(TXmlNode& row, const std::string& shif, const std::string& address) {
    TXmlNode& paragraph = row.AddElement("paragraf");
    paragraph.AddAttribute("shif", shif);
    paragraph.AddAttribute("name", Utf8ToAnsi("Параграф " + shif));
    paragraph.AddAttribute("address", address);
    paragraph.AddAttribute("sign", "+");
  }
  static void Account(TXmlNode& row, const std::string& shif, const std::string& smetki_id,
                      const std::string& smetki_user) {
    TXmlNode& account = row.AddElement("smetka");
    account.AddAttribute("shif", shif);
    account.AddAttribute("name", Utf8ToAnsi("Сметка " + shif));
    account.AddAttribute("address", "G1");
    account.AddAttribute("value_col", "KSDT");
    account.AddAttribute("sign", "-");
    account.AddAttribute("smetki_id", smetki_id);
    account.AddAttribute("smetki_user", smetki_user);
  }
  std::string Write(const std::string& path) {
    WriteSigned(document, path);
    return path;
  }
};

class ImportProfileSettingsTest : public ::testing::Test {
 protected:
  // The source database's profile, filled in every column the file carries.
  void FillSource() {
    const std::string profile = std::to_string(source_.ProfileId());
    source_.Exec(
        "update profile set profile_name = 'Община \"Ясна\" & <др>', b3_sheet = 'Б3', "
        "b3_paragraf_col = 'A', b3_subparagraf_col = 'B', b3_name_col = 'C', b3_subname_col = 'D', "
        "b3_value_col = 'F', b3_rec_count = 120, balance_sheet = 'ОВ', balance_smetka_col = 'A', "
        "balance_nsdt_col = 'C', balance_nskt_col = 'D', balance_obdt_col = 'E', "
        "balance_obkt_col = 'F', balance_ksdt_col = 'G', balance_kskt_col = 'H', "
        "balance_name_col = 'B', balance_rec_count = 500, balance_rec_begin = 12, "
        "balance_rec_end = 700, balance_round = 'True', b3_row_prihod_begin = 2, "
        "b3_row_prihod_end = 20, b3_row_trans_begin = 21, b3_row_fin_begin = 40, "
        "b3_row_razh_end = 90, read_data_from_dbf = 'False', b3_data_type = 'BO3', "
        "balance_data_type = 'SSMI', b3_rpar_marker = 'Р' where profile_id = " + profile);
    const std::string row1 = std::to_string(source_.Insert(
        "insert into \"ROWS\" (profile_id, row_number, row_name) values (" + profile +
        ", 1, 'Приходи') returning row_id"));
    const std::string row2 = std::to_string(source_.Insert(
        "insert into \"ROWS\" (profile_id, row_number, row_name, den_add_smetki, rest_calc_alg, "
        "difference_calc_alg) values (" + profile + ", 2, 'Разходи', 1, 'ABSVALR', 'S_Minus_P') "
        "returning row_id"));
    source_.Exec("insert into paragraf (row_id, pf_shif, pf_name, pf_address, pf_sign) values (" +
                 row1 + ", '13-01', 'Данъци', 'F5', '+')");
    source_.Exec("insert into paragraf (row_id, pf_shif, pf_name, pf_address, pf_sign) values (" +
                 row2 + ", '10-00', 'Издръжка', 'F40', '-')");
    // Made in the program: no control id. Read from an older file: one.
    AddSourceAccount(row1, "7011", "KSKT", "null", "0");
    AddSourceAccount(row2, "6011", "KSDT", "17", "1");
    source_.Module().Transaction().CommitRetaining();
  }
  void AddSourceAccount(const std::string& row, const char* code, const char* column,
                        const char* id_control, const char* user) {
    const std::string sm_id = std::to_string(source_.Insert(
        std::string("insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) "
                    "values ('") + code + "', 'Сметка " + code + "', '" + column + "') returning sm_id"));
    source_.Exec("insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, smetki__address, "
                 "smetki_id_control, smetki_user) values (" + row + ", " + sm_id + ", '" + column +
                 "', '+', 'G" + code + "', " + id_control + ", " + user + ")");
  }
  std::string Export() {
    const std::string path = source_.Files() + "profile.mcf";
    TSaveTo port(path);
    SaveProfileSettings(source_.Module(), port);
    return path;
  }
  void ImportThroughMenu(const std::string& path) {
    m_.Ui().QueueChoice(path);
    AddProfileFromFile(m_.Module(), m_.Module(), m_.Ui());
  }

  TStartedModule source_;
  TStartedModule m_;
};

constexpr const char* kSourceName = "Община \"Ясна\" & <др>";

TEST_F(ImportProfileSettingsTest, ExportOfAnotherDatabaseComesBackWhole) {
  FillSource();
  const std::string path = Export();
  const std::string name = kSourceName;
  const std::string before_period = std::to_string(m_.PeriodId());
  m_.Port().ClearMessages();
  ImportThroughMenu(path);

  EXPECT_EQ(m_.Ui().Choosers(), std::vector<std::string>{kProfileSettingsFileFilter});
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kInformation,
                                         std::string("Профилът „") + kSourceName + "“ е успешно добавен."}}));
  EXPECT_EQ(ProfileColumns(m_, name), ProfileColumns(source_, name));
  EXPECT_EQ(ProfileRows(m_, name), ProfileRows(source_, name));
  EXPECT_EQ(ProfileParagraphs(m_, name), ProfileParagraphs(source_, name));
  const TRows accounts = ProfileAccounts(m_, name);
  EXPECT_EQ(accounts, ProfileAccounts(source_, name));
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0][6], "<null>");

  // Committed, and the window's data reopened on the new profile, first
  // tab, with the person's period kept.
  m_.Module().Transaction().RollbackRetaining();
  EXPECT_EQ(ProfileRows(m_, name).size(), 2u);
  ASSERT_FALSE(m_.Module().ProfileTabs().empty());
  EXPECT_EQ(m_.Module().ProfileTabs().front(), kSourceName);
  ASSERT_TRUE(m_.Module().CurrentProfile().has_value());
  EXPECT_EQ(m_.Module().CurrentProfile()->name, kSourceName);
  EXPECT_EQ(std::to_string(m_.PeriodId()), before_period);
  EXPECT_EQ(m_.Module().RowData().ibdsRows().RecordCount(), 2);
  EXPECT_EQ(m_.Ui().BusyDepth(), 0);
}

TEST_F(ImportProfileSettingsTest, SameNameAsksFirstCancelKeepsAndOkReplaces) {
  FillSource();
  const std::string path = Export();
  const std::string name = kSourceName;
  ImportThroughMenu(path);
  const std::string first_key = m_.Scalar("select profile_id from profile where profile_name = '" + name + "'");
  const std::string profiles = ProfileCount(m_);
  const std::string rows = RowCount(m_);

  m_.Port().ClearMessages();
  m_.Port().QueueConfirm(false);
  ImportThroughMenu(path);
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kWarning, SameNameQuestion(kSourceName)}}));
  EXPECT_EQ(SameNameQuestion("X"),
            "ВНИМАНИЕ! Вече съществува профил със същото наименование - X\n"
            "Всички данни от текущия профил ще бъдат изтрити!\n"
            "Ако желаете да продължите, натиснете „Добре“, в противен случай натиснете „Отказ“.");
  EXPECT_EQ(ProfileCount(m_), profiles);
  EXPECT_EQ(RowCount(m_), rows);

  m_.Port().QueueConfirm(true);
  ImportThroughMenu(path);
  EXPECT_EQ(ProfileCount(m_), profiles);
  EXPECT_EQ(RowCount(m_), rows);
  EXPECT_NE(m_.Scalar("select profile_id from profile where profile_name = '" + name + "'"), first_key);
  EXPECT_EQ(ProfileAccounts(m_, name), ProfileAccounts(source_, name));
}

TEST_F(ImportProfileSettingsTest, RefusedFilesChangeNothing) {
  const std::string folder = m_.Files();
  // Signed, but without a profile name: a nameless profile would follow.
  THandFile("").Write(folder + "nameless.mcf");
  THandFile("  ").Write(folder + "blank.mcf");
  // No sign element: refused like an edited file, also when a profile of
  // its name exists (the scripted port fails on a question it was not told
  // to expect).
  THandFile unsigned_file("Без подпис");
  WriteReportFile(unsigned_file.document, folder + "unsigned.mcf");
  ASSERT_EQ(m_.Scalar("select count(*) from profile where profile_name = 'Профил 1'"), "1");
  THandFile unsigned_existing("Профил 1");
  THandFile::Account(unsigned_existing.Row("1", "Ред"), "6010", "", "0");
  WriteReportFile(unsigned_existing.document, folder + "unsigned_existing.mcf");
  // A sign that does not match: one covered value changed after signing.
  THandFile tampered("Подправен");
  tampered.document.Root().AddElement("sign").SetText(CalcProfileSign(tampered.document));
  tampered.document.Root().SetAttribute("b3_sheet", "X");
  WriteReportFile(tampered.document, folder + "tampered.mcf");

  // Cut in the middle of its compressed bytes: damaged in transit.
  {
    THandFile whole("Прекъснат");
    const std::string path = whole.Write(folder + "cut.mcf");
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  }

  struct TCase {
    const char* file;
    std::string message;
  };
  const std::string invalid = "Невалиден файл с настройки !";
  const auto changed = [&](const char* file) {
    return "Файлът с настройки „" + folder + file +
           "“ е повреден или е променен след записа си и не може да бъде зареден.";
  };
  // Regression: an integer that is none ended the import with the raw
  // conversion text, naming no file. Signed, so only the integer is wrong.
  {
    THandFile number("Номер", {{"b3_rec_count", "x"}});
    WriteSigned(number.document, folder + "root_integer.mcf");
  }
  {
    THandFile number("Номер");
    number.Row("", "Без номер");
    WriteSigned(number.document, folder + "row_number.mcf");
  }
  {
    THandFile user("Потребител");
    THandFile::Account(user.Row("1", "Ред"), "6010", "", "да");
    WriteSigned(user.document, folder + "smetki_user.mcf");
  }
  {
    THandFile control("Контролен");
    THandFile::Account(control.Row("1", "Ред"), "6010", "1,5", "0");
    WriteSigned(control.document, folder + "smetki_id.mcf");
  }
  const TCase cases[] = {
      {"nameless.mcf", invalid},
      {"blank.mcf", invalid},
      {"unsigned.mcf", changed("unsigned.mcf")},
      {"unsigned_existing.mcf", changed("unsigned_existing.mcf")},
      {"tampered.mcf", changed("tampered.mcf")},
      {"cut.mcf", changed("cut.mcf")},
      {"root_integer.mcf", changed("root_integer.mcf")},
      {"row_number.mcf", changed("row_number.mcf")},
      {"smetki_user.mcf", changed("smetki_user.mcf")},
      {"smetki_id.mcf", changed("smetki_id.mcf")},
  };
  const std::string profiles = ProfileCount(m_);
  for (const TCase& refused : cases) {
    SCOPED_TRACE(refused.file);
    m_.Port().ClearMessages();
    EXPECT_FALSE(ImportProfileSettings(m_.Module().Port(), m_.Module(), folder + refused.file));
    EXPECT_EQ(m_.Port().Messages(), (std::vector<TShownMessage>{{TMessageKind::kError, refused.message}}));
    EXPECT_EQ(ProfileCount(m_), profiles);
  }
}

TEST_F(ImportProfileSettingsTest, UnreadableFilesAreRefusedBeforeAnythingChanges) {
  const std::string folder = m_.Files();
  std::ofstream(folder + "plain.mcf") << "<profile profile_name=\"x\"><rows/></profile>";
  {
    TXmlDocument broken(TXmlEscaping::kEntities);
    broken.SetRoot("profile");
    WriteReportFile(broken, folder + "empty_root.mcf");
  }
  // A few kilobytes that inflate beyond what any profile needs.
  {
    TMemoryStream text;
    const std::string head = "<profile>";
    text.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
    text.SetSize(kMaxInflatedSize + 1);
    TMemoryStream packed;
    ZCompressStream(text, packed);
    packed.SaveToFile(folder + "bomb.mcf");
  }
  const std::string profiles = ProfileCount(m_);
  EXPECT_THROW(ImportProfileSettings(m_.Module().Port(), m_.Module(), folder + "missing.mcf"), EFOpenError);
  // No zlib stream, or one that inflates beyond any profile: refused with a
  // message, as a damaged file is.
  EXPECT_FALSE(ImportProfileSettings(m_.Module().Port(), m_.Module(), folder + "plain.mcf"));
  EXPECT_FALSE(ImportProfileSettings(m_.Module().Port(), m_.Module(), folder + "bomb.mcf"));
  EXPECT_THROW(ImportProfileSettings(m_.Module().Port(), m_.Module(), folder), EFOpenError);
  EXPECT_FALSE(ImportProfileSettings(m_.Module().Port(), m_.Module(), folder + "empty_root.mcf"));
  EXPECT_EQ(ProfileCount(m_), profiles);
}

TEST_F(ImportProfileSettingsTest, FailurePartWayLeavesNothingForTheNextCommit) {
  // The profile of that name exists already and is replaced on OK: a
  // failure must bring it back too.
  THandFile good("Заместван");
  THandFile::Paragraph(good.Row("1", "Първи"), "01-01", "F1");
  const std::string good_path = good.Write(m_.Files() + "good.mcf");
  ASSERT_TRUE(ImportProfileSettings(m_.Module().Port(), m_.Module(), good_path));
  m_.Module().Transaction().CommitRetaining();
  const TRows kept_rows = ProfileRows(m_, "Заместван");
  const std::string profiles = ProfileCount(m_);
  const std::string rows = RowCount(m_);

  struct TCase {
    const char* name;
    void (*fill)(THandFile&);
    bool refused_first;  // an integer that is none: refused, named, before anything is stored
  };
  const TCase cases[] = {
      {"a row number that is no integer, after a good row",
       [](THandFile& file) {
         THandFile::Paragraph(file.Row("1", "Първи"), "01-01", "F1");
         file.Row("две", "Втори");
       },
       true},
      {"a paragraph code too long for its column",
       [](THandFile& file) { THandFile::Paragraph(file.Row("1", "Първи"), "1234567", "F1"); }, false},
      {"an account's hand flag that is empty",
       [](THandFile& file) { THandFile::Account(file.Row("1", "Първи"), "7011", "", ""); }, true},
      {"an account's control id that is no integer",
       [](THandFile& file) { THandFile::Account(file.Row("1", "Първи"), "7011", "пет", "0"); }, true},
      {"a profile integer that is no number",
       [](THandFile& file) {
         file.document.Root().AddAttribute("b3_rec_count", "много");
         file.Row("1", "Първи");
       },
       true},
  };
  for (const TCase& failing : cases) {
    SCOPED_TRACE(failing.name);
    THandFile file("Заместван");
    failing.fill(file);
    const std::string path = file.Write(m_.Files() + "failing.mcf");
    if (failing.refused_first) {
      m_.Port().ClearMessages();
      EXPECT_FALSE(ImportProfileSettings(m_.Module().Port(), m_.Module(), path));
      EXPECT_EQ(m_.Port().Messages(),
                (std::vector<TShownMessage>{{TMessageKind::kError, SettingsFileChangedMessage(path)}}));
    } else {
      m_.Port().QueueConfirm(true);
      EXPECT_ANY_THROW(ImportProfileSettings(m_.Module().Port(), m_.Module(), path));
    }
    m_.Module().Transaction().CommitRetaining();
    EXPECT_EQ(ProfileCount(m_), profiles);
    EXPECT_EQ(RowCount(m_), rows);
    EXPECT_EQ(ProfileRows(m_, "Заместван"), kept_rows);
  }
}

TEST_F(ImportProfileSettingsTest, EmptySettingsTakeTheirDefaultsAndFlagsFollowTheFile) {
  THandFile file("Ръчен", {{"B3_DATA_TYPE", ""}, {"BALANCE_DATA_TYPE", "SSMI"}, {"B3_SHEET", "Лист"}});
  file.Row("1", "Свободен", "0");
  TXmlNode& barred = file.Row("2", "Затворен", "1");
  barred.AddAttribute("rest_calc_alg", "RAZL_Plus_SUMA");
  barred.AddAttribute("difference_calc_alg", "P_Plus_S");
  THandFile::Account(barred, "AB12", "", "1");
  // Only lower-case element names count.
  TXmlNode& other = file.document.Root().AddElement("Rows");
  other.AddElement("row").AddAttribute("number", "9");
  barred.AddElement("Paragraf").AddAttribute("shif", "99-99");
  ASSERT_TRUE(ImportProfileSettings(m_.Module().Port(), m_.Module(), file.Write(m_.Files() + "hand.mcf")));

  EXPECT_EQ(m_.Query("select balance_rec_begin, balance_rec_end, b3_data_type, balance_data_type, "
                     "b3_sheet, b3_rec_count from profile where profile_name = 'Ръчен'"),
            (TRows{{"14", "721", "B3", "SSMI", "Лист", "<null>"}}));
  const TRows rows = ProfileRows(m_, "Ръчен");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0][2], "1");
  EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "Затворен", "1", "RAZL_Plus_SUMA", "P_Plus_S"}));
  EXPECT_TRUE(ProfileParagraphs(m_, "Ръчен").empty());
  EXPECT_EQ(ProfileAccounts(m_, "Ръчен"),
            (TRows{{"2", "AB12", "Сметка AB12", "G1", "KSDT", "-", "<null>", "1"}}));

  // No rows at all, and attribute names in capitals.
  TXmlDocument bare(TXmlEscaping::kEntities);
  bare.SetRoot("profile").AddAttribute("PROFILE_NAME", Utf8ToAnsi("Празен"));
  WriteSigned(bare, m_.Files() + "bare.mcf");
  ASSERT_TRUE(ImportProfileSettings(m_.Module().Port(), m_.Module(), m_.Files() + "bare.mcf"));
  EXPECT_EQ(m_.Scalar("select count(*) from profile where profile_name = 'Празен'"), "1");
  EXPECT_TRUE(ProfileRows(m_, "Празен").empty());
}

TEST_F(ImportProfileSettingsTest, CancelledChoiceDoesNothing) {
  const std::string profiles = ProfileCount(m_);
  m_.Ui().QueueChoice(std::nullopt);
  m_.Port().ClearMessages();
  AddProfileFromFile(m_.Module(), m_.Module(), m_.Ui());
  EXPECT_EQ(ProfileCount(m_), profiles);
  EXPECT_TRUE(m_.Port().Messages().empty());
  EXPECT_EQ(m_.Ui().BusyCount(), 0);
}

}  // namespace
