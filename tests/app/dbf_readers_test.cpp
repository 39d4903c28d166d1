// The DBF trial-balance readers through the read-data action: exports made
// byte by byte (tests/support/dbf_bytes.h) with lower-case names on disk, in
// code pages 866 and 1251, and what they leave in TBALANCE and SMETKI_DATA;
// the export's bytes after the read; and every refusal, which changes
// nothing. DigitsToInt by a table of cases.
#include "app/inputs/dbf_readers.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/inputs/read_data.h"
#include "app/ports/ui_port.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/file_access.h"
#include "platform/text/text_format.h"
#include "tests/app/support/started_module.h"
#include "tests/support/dbf_bytes.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// A numeric value as a DBF numeric field stores it: right-aligned.
std::string Num(const std::string& text, int width = 20) {
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

struct TExportKind {
  const char* name;
  const char* kind;            // BALANCE_DATA_TYPE
  const char* file_on_disk;    // the export's name as it lies in the folder
  const char* account_field;
  std::vector<const char*> amount_fields;
  std::uint8_t language_id;    // 0x26 code page 866, 0xC9 code page 1251
  const char* cyrillic_a;      // "А" in the export's code page
  std::uint8_t index_flag;     // 1: the header names a production index, not there
};

const TExportKind kKinds[] = {
    {"SFSDDBF, code page 866", "SFSDDBF", "obrtmf.dbf", "SM",
     {"NSD1", "NSK1", "DO1", "KO1", "KSD1", "KSK1"}, 0x26, "\x80", 0},
    {"SBcomS2001, code page 1251, its index missing", "SBcomS2001", "OBOROTNA.dbf", "SHIF",
     {"NSDT", "NSKT", "OBDT", "OBKT", "KSDT", "KSKT"}, 0xC9, "\xC0", 1},
};

// An export of `kind` with the given records (account, six amounts; the
// deletion flag last when "*").
DbfBytes Export(const TExportKind& kind, const TRows& records, int account_size = 8) {
  DbfBytes bytes;
  bytes.LanguageId(kind.language_id).IndexFlag(kind.index_flag);
  bytes.Field(kind.account_field, 'C', account_size).Field("NAME", 'C', 10);
  for (const char* field : kind.amount_fields) bytes.Field(field, 'N', 20, 2);
  for (const auto& record : records) {
    std::vector<std::string> values = {record[0], "Name"};
    for (int column = 1; column <= 6; ++column) values.push_back(Num(record[column]));
    bytes.Record(values, record.size() > 7 && record[7] == "*");
  }
  return bytes;
}

class DbfReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = m_.ProfileId();
    period_ = m_.PeriodId();
    m_.Exec("update profile set b3_data_type = 'B3', b3_sheet = 'Отчет B3' where profile_id = " +
            Id(profile_));
    const std::int64_t row = m_.Insert(
        "insert into \"ROWS\" (profile_id, row_number, row_name) values (" + Id(profile_) +
        ", 1, 'Ред') returning row_id");
    m_.Exec("insert into paragraf (row_id, pf_shif, pf_address, pf_sign) values (" + Id(row) +
            ", '1-01', 'F10', '+')");
    for (const char* code : {"6010", "6030"}) {
      const std::int64_t chart = m_.Insert(
          "insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) values ('" +
          std::string(code) + "', 'Сметка', 'OBDT') returning sm_id");
      accounts_.push_back(m_.Insert(
          "insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign) values (" + Id(row) +
          ", " + Id(chart) + ", 'KSKT', '+') returning smetki_id"));
    }
    // What an earlier read left for the period.
    m_.Exec("insert into tbalance (profile_id, period_id, smetka, nsdt) values (" + Id(profile_) +
            ", " + Id(period_) + ", '6999', 1)");
    m_.Module().Transaction().CommitRetaining();

    b3_ = m_.Files() + "b3.xlsx";
    lxw_workbook* workbook = workbook_new(b3_.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Отчет B3");
    worksheet_write_number(sheet, CELL("F10"), 5, nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    folder_ = m_.Files() + "износ";
    std::filesystem::create_directory(folder_);
    m_.Module().SetParagraphInputPath(b3_);
    m_.Module().SetBalanceInputPath(folder_);
  }

  static std::string Id(std::int64_t id) { return std::to_string(id); }

  void UseKind(const TExportKind& kind) {
    m_.Exec(std::string("update profile set balance_data_type = '") + kind.kind + "'");
  }

  TRows BalanceLines() {
    return m_.Query("select smetka, nsdt, nskt, obdt, obkt, ksdt, kskt from tbalance "
                    "where profile_id = " + Id(profile_) + " and period_id = " + Id(period_) +
                    " order by tb_id");
  }
  TRows AccountValues() {
    return m_.Query("select smetki_id, sm_value from smetki_data where period_id = " +
                    Id(period_) + " order by smetki_id");
  }
  std::string CommittedLines() {
    TDbProbe probe(m_.DatabasePath());
    return probe.Scalar("select count(*) from tbalance");
  }

  TStartedModule m_;
  std::int64_t profile_ = 0;
  std::int64_t period_ = 0;
  std::vector<std::int64_t> accounts_;
  std::string b3_;
  std::string folder_;
};

TEST_F(DbfReadersTest, EachTrialBalanceExportStoresItsNonZeroRecordsWithTrimmedAccounts) {
  for (const TExportKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    m_.Port().ClearMessages();
    const std::string path = folder_ + "/" + kind.file_on_disk;
    Export(kind, {
                     {" 6010", "100.50", "0", "250", "20", "330.50", "1.25"},
                     {"6020", "0.004", "-0.005", "0", "0", "0", "0"},  // below half a cent
                     {"6030  ", "0", "0", "0", "0", "0", "7.25"},      // only the last amount
                     {"6040", "1", "1", "1", "1", "1", "1", "*"},      // deleted
                     {"6010", "1", "0", "0", "0", "0", "99"},          // the same account again
                     {std::string(kind.cyrillic_a) + "1", "-3", "0", "0", "0", "0", "0"},
                     {"  ", "0", "0", "0", "0", "0", "0.006"},         // no account
                 })
        .WriteTo(path);
    const std::string before = ReadFileBytes(path);
    UseKind(kind);
    ReadData(m_.Module(), m_.Ui());

    // The records of an account are summed into one line where it first
    // stood, and the read says so; the record without an account is left
    // out, and named.
    EXPECT_EQ(m_.Port().Messages(),
              (std::vector<TShownMessage>{
                  {TMessageKind::kInformation,
                   "1 сметка е на няколко реда; сумирани са всичките ѝ редове.\n\n"
                   "1 запис има суми, но няма сметка, и не е прочетен: запис 7."}}));
    EXPECT_EQ(BalanceLines(), (TRows{{"6010", "101,5", "0", "250", "20", "330,5", "100,25"},
                                     {"6030", "0", "0", "0", "0", "0", "7,25"},
                                     {"А1", "-3", "0", "0", "0", "0", "0"}}));
    EXPECT_EQ(AccountValues(), (TRows{{Id(accounts_[0]), "100,25"}, {Id(accounts_[1]), "7,25"}}));
    EXPECT_EQ(CommittedLines(), "3");
    // The export is the user's: not a byte of it changed.
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(m_.Ui().BusyDepth(), 0);
    std::filesystem::remove(path);
  }
}

// Regression: the amounts went through a double, so from 2^46
// (70 368 744 177 664) up each lost or gained a cent: 99 999 999 999 999,99
// was stored as ...,98.
TEST_F(DbfReadersTest, AmountsComeFromTheirDigitsToTheLastCent) {
  for (const TExportKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const std::string path = folder_ + "/" + kind.file_on_disk;
    Export(kind, {
                     {"6010", "99999999999999.99", "0", "0", "0", "0", "460000000000000.01"},
                     {"6030", "70368744177664.01", "1,5", ".5", "1.5E+3", "-0.00", "0"},
                     {"6010", "0", "0", "0", "0", "0", "460000000000000.02"},
                 })
        .WriteTo(path);
    UseKind(kind);
    ReadData(m_.Module(), m_.Ui());
    // By hand: 460 000 000 000 000,01 + 460 000 000 000 000,02 = 920 000 000 000 000,03,
    // which needs all 17 digits the currency type keeps to the cent.
    EXPECT_EQ(BalanceLines(), (TRows{{"6010", "99999999999999,99", "0", "0", "0", "0", "920000000000000,03"},
                                     {"6030", "70368744177664,01", "1,5", "0,5", "1500", "0", "0"}}));
    EXPECT_EQ(AccountValues(), (TRows{{Id(accounts_[0]), "920000000000000,03"}}));
    std::filesystem::remove(path);
  }
}

TEST_F(DbfReadersTest, AnExportThatCannotBeReadChangesNothing) {
  const TExportKind& fsd = kKinds[0];
  const std::string path = folder_ + "/obrtmf.dbf";
  const std::string file_missing =
      "Избраният път до \"Оборотна ведомост\" не съдържа нужните файлове!";
  struct Case {
    std::string name;
    std::string bytes;       // empty: no export in the folder
    std::string input_path;  // empty: the folder
    std::string message;     // the refusal shown, or the failure raised
    bool shown;
  };
  std::vector<Case> cases = {
      // Each names the export and the folder looked in.
      {"no export in the folder", "", "",
       file_missing + "\nФайлът „OBRTMF.DBF“ липсва в папка „" + IncludeTrailingPathDelimiter(folder_) + "“.", true},
      {"a file chosen in place of the folder", Export(fsd, {}).Build(), path,
       file_missing + "\nИзбраният път „" + path + "“ е файл, а трябва да е папката, в която е „OBRTMF.DBF“.",
       true},
      {"a folder that is not there", Export(fsd, {}).Build(), "/не е избрана/",
       file_missing + "\nПапката „/не е избрана/“ не съществува; в нея трябва да е „OBRTMF.DBF“.", true},
      {"no folder chosen", Export(fsd, {}).Build(), "/не е избран/",
       file_missing + "\nНе е избрана папка. Изберете я с бутона „Избор“.", true},
      {"an account longer than the lines keep",
       Export(fsd, {{"6010", "1", "0", "0", "0", "0", "0"}, {" 60101 ", "1", "0", "0", "0", "0", "0"}})
           .Build(),
       "", "Сметката в оборотната ведомост е по-дълга от 4 знака: 60101 (запис 2)", false},
      {"an amount the currency cannot hold",
       Export(fsd, {{"6010", "0", "0", "0", "0", "1000000000000000", "0"}}).Build(), "",
       "Сумата е извън допустимите граници (по абсолютна стойност до 922 337 203 685 477,58): "
       "файл „" + path + "“, запис 1, поле KSD1.",
       false},
      {"an export without a field of the layout",
       DbfBytes().Field("SM", 'C', 8).Field("NSD1", 'N', 20, 2).Record({"6010", Num("1")}).Build(),
       "", "В DBF файла липсва нужното поле: NSK1 (файл „" + path + "“)", false},
      {"no DBF table at all", "Това не е таблица, а бележка.\n", "",
       "Файлът не може да бъде прочетен като DBF таблица: „" + path + "“", false},
      // Five records declared, the last cut by 60 bytes: read as it lies,
      // account 6004 was lost without a word.
      {"an export shorter than its header declares",
       [&] {
         std::string bytes = Export(fsd, {{"6000", "1", "0", "0", "0", "0", "0"},
                                          {"6001", "1", "0", "0", "0", "0", "0"},
                                          {"6002", "1", "0", "0", "0", "0", "0"},
                                          {"6003", "1", "0", "0", "0", "0", "0"},
                                          {"6004", "1", "0", "0", "0", "0", "0"}})
                                 .Build();
         bytes.resize(bytes.size() - 60);
         return bytes;
       }(),
       "", "Файлът не може да бъде прочетен като DBF таблица: „" + path +
               "“ (файлът е по-къс, отколкото заглавието му казва (5 записа по 139 байта искат ",
       false},
  };
  // An amount whose text is no number read as 0: account 6010, all six of
  // its amounts so, lost its line without a word.
  const std::pair<std::string, std::string> no_numbers[] = {
      {"***************", "***************"},
      {"1 000.00", "1 000.00"},
      {"12a45.00", "12a45.00"},
      {std::string("12.50\0\0\0", 8), "12.50\\x00\\x00\\x00"},
      {"1.2.3", "1.2.3"},
      {"-", "-"},
  };
  for (const auto& [stored, shown] : no_numbers) {
    cases.push_back({"an amount of \"" + shown + "\"",
                     Export(fsd, {{"6000", "1", "0", "0", "0", "0", "0"},
                                  {"6010", stored, stored, stored, stored, stored, stored}})
                         .Build(),
                     "", "Стойност в DBF файла не е число: „" + shown + "“ (файл „" + path + "“, запис 2, поле NSD1).",
                     false});
  }
  // A header size 32 bytes short read every record shifted (the amounts'
  // blanks became the account); one a byte long, every record but the first.
  const DbfBytes good = Export(fsd, {{"6010", "1", "0", "0", "0", "0", "0"}, {"6020", "1", "0", "0", "0", "0", "0"}});
  // The sentence names the sizes the header gives and the file's length.
  const auto damaged = [&path](const std::string& bytes) {
    const auto u16_at = [&bytes](size_t offset) {
      return std::to_string(static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1]) << 8);
    };
    return "Файлът не може да бъде прочетен като DBF таблица: „" + path +
           "“ (заглавието на таблицата е повредено: то дава " + u16_at(8) + " байта за себе си и " + u16_at(10) +
           " байта за запис, а файлът има " + std::to_string(bytes.size()) + " байта).";
  };
  const std::string short_header = DbfBytes(good).HeaderSize(static_cast<uint16_t>(good.HeaderLength() - 32)).Build();
  cases.push_back({"a header size 32 bytes short", short_header, "", damaged(short_header), false});
  const std::string long_record = DbfBytes(good).RecordSize(static_cast<uint16_t>(good.RecordLength() + 1)).Build();
  cases.push_back({"a record size a byte long", long_record, "", damaged(long_record), false});
  // A header size one byte off passed every check: a byte short (the
  // terminator 0x0D at the header size) stored 6010 as 601; a byte long over
  // an export with its end mark 0x1A stored its amounts a digit out.
  for (const int slip : {-1, +1}) {
    std::string bytes = DbfBytes(good).Trailer("\x1A").Build();
    bytes.replace(8, 2, U16Le(static_cast<uint16_t>(good.HeaderLength() + slip)));
    cases.push_back({"a header size a byte " + std::string(slip < 0 ? "short" : "long"), bytes, "", damaged(bytes),
                     false});
  }
  UseKind(fsd);
  const TRows lines = BalanceLines();
  const std::string committed = CommittedLines();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    if (!c.bytes.empty()) WriteFileBytes(path, c.bytes);
    m_.Module().SetBalanceInputPath(c.input_path.empty() ? folder_ : c.input_path);
    const std::size_t shown = m_.Port().Messages().size();
    if (c.shown) {
      ReadData(m_.Module(), m_.Ui());
      ASSERT_EQ(m_.Port().Messages().size(), shown + 1);
      EXPECT_EQ(m_.Port().Messages().back(), (TShownMessage{TMessageKind::kWarning, c.message}));
      EXPECT_EQ(m_.Ui().BusyCount(), 0);
    } else {
      try {
        ReadData(m_.Module(), m_.Ui());
        ADD_FAILURE() << "no failure";
      } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message);
      }
      EXPECT_EQ(m_.Port().Messages().size(), shown);
    }
    EXPECT_EQ(m_.Ui().BusyDepth(), 0);
    EXPECT_EQ(BalanceLines(), lines);
    EXPECT_EQ(CommittedLines(), committed);
    if (!c.bytes.empty()) {
      EXPECT_EQ(ReadFileBytes(path), c.bytes);
    }
  }
}

TEST(DigitsToIntTest, JoinsTheDigitsAndDropsEverythingElse) {
  struct Case {
    const char* text;
    int value;  // -1: EConvertError
  };
  const Case cases[] = {
      {"01-02", 102}, {"1-01", 101}, {" 0101 ", 101}, {"7", 7}, {"§ 40-00 а", 4000},
      {"2147483647", 2147483647}, {"2147483648", -1}, {"", -1}, {"нов-", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int value = 0;
    if (c.value < 0) {
      EXPECT_THROW(DigitsToInt(c.text), EConvertError);
      EXPECT_FALSE(TryDigitsToInt(c.text, value));
    } else {
      EXPECT_EQ(DigitsToInt(c.text), c.value);
      EXPECT_TRUE(TryDigitsToInt(c.text, value));
      EXPECT_EQ(value, c.value);
    }
  }
}

}  // namespace
