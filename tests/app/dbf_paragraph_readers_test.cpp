// The paragraph DBF export readers through the read-data action: exports
// made byte by byte (tests/support/dbf_bytes.h) with names on disk in other
// letter cases than the program looks for, in code pages 866 and 1251; the
// per-paragraph sums they store; the exports' bytes after the read; and the
// refusals of the check phase, which delete nothing.
#include "app/inputs/dbf_paragraph_readers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/module/main_module.h"
#include "app/parts/row_data.h"
#include "app/inputs/read_data.h"
#include "app/ports/ui_port.h"
#include "platform/data/dataset.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_transaction.h"
#include "tests/app/support/read_data_failure.h"
#include "tests/app/support/started_module.h"
#include "tests/support/dbf_bytes.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

std::string Num(const std::string& text, int width) {
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// One export record: key, selector (1 other, 2 expenditure; for PFSDDBF the
// file: 1 "BSPPR3.DBF", 2 "BSPR3.DBF"), ottr, otm.
struct TRecord {
  const char* key;
  const char* selector;
  const char* ottr;
  const char* otm;
};

// The records every kind reads; what each paragraph sums is in Expected().
const std::vector<TRecord> kRecords = {
    {"101", "1", "10.50", "1"},   {"101", "1", "2", "2"},     {"101", "2", "1000", "9"},
    {"102", "2", "-7.25", "3"},   {"102", "1", "99", "9"},    {"4000", "2", "40", "4"},
    {"4000", "1", "500", "9"},    {"777", "1", "1", "1"},
};

struct TKindCase {
  const char* name;
  const char* kind;          // B3_DATA_TYPE
  std::uint8_t language_id;  // 0x26 code page 866, 0xC9 code page 1251
  const char* cyrillic_a;    // "А" in that code page
};

const TKindCase kKindCases[] = {
    {"PFSDDBF, code page 866", "PFSDDBF", 0x26, "\x80"},
    {"PBcomS2001, code page 1251", "PBcomS2001", 0xC9, "\xC0"},
    {"PFSDDBF2, code page 1251", "PFSDDBF2", 0xC9, "\xC0"},
};

class DbfParagraphReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = m_.ProfileId();
    period_ = m_.PeriodId();
    m_.Exec("update profile set b3_row_razh_begin = 20, b3_row_razh_end = 30, "
            "balance_data_type = null where profile_id = " + Id(profile_));
    const std::int64_t row = m_.Insert(
        "insert into \"ROWS\" (profile_id, row_number, row_name) values (" + Id(profile_) +
        ", 1, 'Ред') returning row_id");
    // Row 19 is above the expenditure rows, 20 and 30 are their bounds, 31 below.
    paragraphs_.push_back(AddParagraph(row, "01-01", "F19", "+"));
    paragraphs_.push_back(AddParagraph(row, "01-02", "F20", ""));
    paragraphs_.push_back(AddParagraph(row, " 4000", "AA30", "-"));
    paragraphs_.push_back(AddParagraph(row, "05-00", "F31", "+"));
    m_.Module().Transaction().CommitRetaining();
    folder_ = m_.Files() + "износ/";
    std::filesystem::create_directory(folder_);
  }

  std::int64_t AddParagraph(std::int64_t row, const char* code, const char* address, const char* sign) {
    return m_.Insert("insert into paragraf (row_id, pf_shif, pf_address, pf_sign) values (" + Id(row) +
                     ", '" + code + "', '" + address + "', '" + sign + "') returning pf_id");
  }

  static std::string Id(std::int64_t id) { return std::to_string(id); }

  // The export of `kind` with `records`, written in `folder_`; the paths
  // written, and the paragraph input path set.
  std::vector<std::string> WriteExports(const TKindCase& kind, const std::vector<TRecord>& records) {
    const std::string name = kind.kind;
    std::vector<std::string> paths;
    auto table = [&](const char* key, const char* selector, const char* value, const char* second) {
      DbfBytes bytes;
      bytes.LanguageId(kind.language_id).Field(key, 'N', 6).Field("NAME", 'C', 10);
      if (selector != nullptr) bytes.Field(selector, 'N', 1);
      bytes.Field(value, 'N', 15, 2);
      if (second != nullptr) bytes.Field(second, 'N', 15, 2);
      return bytes;
    };
    auto add = [&](DbfBytes& bytes, const TRecord& r, bool selector, bool second) {
      std::vector<std::string> values = {Num(r.key, 6), std::string(kind.cyrillic_a) + "з"};
      if (selector) values.push_back(r.selector);
      values.push_back(Num(r.ottr, 15));
      if (second) values.push_back(Num(r.otm, 15));
      bytes.Record(values);
    };
    if (name == "PFSDDBF") {
      DbfBytes other = table("PAR", nullptr, "OTTR", "OTM");
      DbfBytes expenditure = table("par", nullptr, "ottr", "otm");
      for (const TRecord& r : records) add(std::string(r.selector) == "2" ? expenditure : other, r, false, true);
      paths = {folder_ + "bsppr3.dbf", folder_ + "Bspr3.DBF"};
      other.WriteTo(paths[0]);
      expenditure.WriteTo(paths[1]);
      m_.Module().SetParagraphInputPath(m_.Files() + "износ");
    } else if (name == "PBcomS2001") {
      DbfBytes bytes = table("SHIF", "PGROUP", "OB_PVALUE", nullptr);
      for (const TRecord& r : records) add(bytes, r, true, false);
      paths = {folder_ + "OTCHET.dbf"};
      bytes.WriteTo(paths[0]);
      m_.Module().SetParagraphInputPath(folder_);
    } else {
      DbfBytes bytes = table("P1", "A4", "IZ", nullptr);
      for (const TRecord& r : records) add(bytes, r, true, false);
      paths = {folder_ + "изход.dbf"};
      bytes.WriteTo(paths[0]);
      m_.Module().SetParagraphInputPath(paths[0]);
    }
    m_.Exec(std::string("update profile set b3_data_type = '") + kind.kind + "'");
    return paths;
  }

  TRows ParagraphValues() {
    return m_.Query("select pf_id, pd_value from paragraf_data where period_id = " + Id(period_) +
                    " order by pf_id");
  }
  std::string CommittedValues() {
    return TDbProbe(m_.DatabasePath()).Scalar("select count(*) from paragraf_data");
  }
  // The sums of kRecords: 01-01 above the expenditure rows takes the other
  // records of 101, 01-02 and 40-00 on the bounds the expenditure records,
  // with their signs; 05-00 has no record and gets no value.
  TRows Expected(const char* first, const char* second, const char* third) {
    return {{Id(paragraphs_[0]), first}, {Id(paragraphs_[1]), second}, {Id(paragraphs_[2]), third}};
  }

  TStartedModule m_;
  std::int64_t profile_ = 0;
  std::int64_t period_ = 0;
  std::vector<std::int64_t> paragraphs_;
  std::string folder_;
};

TEST_F(DbfParagraphReadersTest, EachKindStoresThePerParagraphSumsWithTheirSigns) {
  for (const TKindCase& kind : kKindCases) {
    SCOPED_TRACE(kind.name);
    const std::vector<std::string> paths = WriteExports(kind, kRecords);
    std::vector<std::string> before;
    for (const std::string& path : paths) before.push_back(ReadFileBytes(path));

    ReadData(m_.Module(), m_.Ui());

    EXPECT_TRUE(m_.Port().Messages().empty());
    EXPECT_EQ(ParagraphValues(), Expected("12,5", "-7,25", "-40"));
    EXPECT_EQ(CommittedValues(), "3");
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(ReadFileBytes(paths[i]), before[i]);
    EXPECT_EQ(m_.Ui().BusyDepth(), 0);
    EXPECT_EQ(m_.Ui().Progress().back().text, "Прочитане на касов отчет (B3).");
    EXPECT_EQ(m_.Ui().Progress().back().max, 4);
    EXPECT_EQ(m_.Ui().Progress().back().position, 4);
    for (const std::string& path : paths) std::filesystem::remove(path);
  }
}

TEST_F(DbfParagraphReadersTest, TheValueFieldOfFsdExportsIsTheProfilesOrOttr) {
  const TKindCase& fsd = kKindCases[0];
  struct Case {
    const char* setting;  // SQL literal
    TRows expected;
  };
  const Case cases[] = {
      {"null", Expected("12,5", "-7,25", "-40")},
      {"''", Expected("12,5", "-7,25", "-40")},
      {"'OTM'", Expected("3", "3", "-4")},
      {"' otm '", Expected("3", "3", "-4")},
  };
  WriteExports(fsd, kRecords);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    m_.Exec(std::string("update profile set dbf_field_name = ") + c.setting);
    ReadData(m_.Module(), m_.Ui());
    EXPECT_TRUE(m_.Port().Messages().empty());
    EXPECT_EQ(ParagraphValues(), c.expected);
  }
}

// Regression: DBF_FIELD_NAME went into the SQL text as it stood, and a bad
// address or code failed only after the period's values were deleted.
TEST_F(DbfParagraphReadersTest, ABadSettingAddressOrCodeEndsTheReadBeforeAnythingIsDeleted) {
  const TKindCase& fsd = kKindCases[0];
  const std::vector<std::string> paths = WriteExports(fsd, kRecords);
  ReadData(m_.Module(), m_.Ui());
  const TRows stored = ParagraphValues();
  ASSERT_EQ(stored.size(), 3U);
  const std::string files = "„" + folder_ + "bsppr3.dbf“";
  struct Case {
    const char* name;
    std::string sql;      // the change that makes the read fail
    std::string message;  // the start of the failure's text
  };
  const Case cases[] = {
      {"a value field with SQL in it", "update profile set dbf_field_name = 'ottr) from dbf;--'",
       "Настройката „Поле за стойност“ (DBF_FIELD_NAME) не е име на поле от DBF файла: "
       "„ottr) from dbf;--“ (файл " + files + ")"},
      {"a value field the export lacks", "update profile set dbf_field_name = 'OTX'",
       "Настройката „Поле за стойност“ (DBF_FIELD_NAME) не е име на поле от DBF файла: „OTX“"},
      {"an address without a column", "update paragraf set pf_address = '20' where pf_shif = '01-02'",
       "Невалиден адрес на параграф в касовия отчет: „20“ (ред 1 „Ред“, параграф 01-02)"},
      {"an address without a row", "update paragraf set pf_address = 'AB' where pf_shif = '01-02'",
       "Невалиден адрес на параграф в касовия отчет: „AB“ (ред 1 „Ред“, параграф 01-02)"},
      {"no address", "update paragraf set pf_address = null where pf_shif = '01-02'",
       "Невалиден адрес на параграф в касовия отчет: няма адрес (ред 1 „Ред“, параграф 01-02)"},
      {"a code without digits", "update paragraf set pf_shif = 'нов' where pf_shif = '01-02'",
       "Кодът на параграф не съдържа цифри: „нов“ (ред 1 „Ред“, параграф нов)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_.Exec("update profile set dbf_field_name = null");
    m_.Exec("update paragraf set pf_address = 'F20', pf_shif = '01-02' where pf_id = " + Id(paragraphs_[1]));
    m_.Module().Transaction().CommitRetaining();
    m_.Exec(c.sql);
    const std::string failure = ReadDataFailure(m_);
    EXPECT_EQ(failure.substr(0, c.message.size()), c.message);
    EXPECT_EQ(ParagraphValues(), stored);
    EXPECT_EQ(CommittedValues(), "3");
    EXPECT_EQ(m_.Ui().BusyDepth(), 0);
  }
}

// A line whose amount is no number was summed as 0: paragraph 101 was stored
// short by its lines of "***************" and "1 000.00" without a word.
// Every kind ends the read naming the file, the record, the field and the
// text, and the values stored before stay.
TEST_F(DbfParagraphReadersTest, AnAmountThatIsNoNumberEndsTheReadNamingIt) {
  const std::pair<const char*, const char*> texts[] = {{"***************", "***************"},
                                                       {"1 000.00", "1 000.00"},
                                                       {"12a45.00", "12a45.00"}};
  for (const TKindCase& kind : kKindCases) {
    SCOPED_TRACE(kind.name);
    std::vector<std::string> paths = WriteExports(kind, kRecords);
    ReadData(m_.Module(), m_.Ui());
    const TRows stored = ParagraphValues();
    ASSERT_EQ(stored.size(), 3U);
    for (const auto& [text, shown] : texts) {
      SCOPED_TRACE(text);
      std::vector<TRecord> records = kRecords;
      records.insert(records.begin() + 1, TRecord{"101", "1", text, "5"});
      paths = WriteExports(kind, records);
      std::vector<std::string> before;
      for (const std::string& path : paths) before.push_back(ReadFileBytes(path));
      // The line is the second of the file of the other paragraphs.
      const std::string field = std::string(kind.kind) == "PFSDDBF"      ? "OTTR"
                                : std::string(kind.kind) == "PBcomS2001" ? "OB_PVALUE"
                                                                         : "IZ";
      const std::string message = "Стойност в DBF файла не е число: „" + std::string(shown) + "“ (файл „" +
                                  paths[0] + "“, запис 2, поле " + field + ").";
      EXPECT_EQ(ReadDataFailure(m_), message);
      EXPECT_EQ(ParagraphValues(), stored);
      EXPECT_EQ(CommittedValues(), "3");
      EXPECT_EQ(m_.Ui().BusyDepth(), 0);
      for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(ReadFileBytes(paths[i]), before[i]);
    }
    for (const std::string& path : paths) std::filesystem::remove(path);
  }
}

// Regression: the export's amounts went into the engine as doubles and were
// summed as doubles, so from 2^46 up each lost or gained a cent.
TEST_F(DbfParagraphReadersTest, SumsReachTheDatabaseToTheLastCent) {
  const std::string path = folder_ + "изход.dbf";
  const auto write = [&](const std::vector<std::vector<std::string>>& records) {
    DbfBytes bytes;
    // Wide enough for the currency type's least value with its four decimals.
    bytes.LanguageId(0xC9).Field("P1", 'N', 6).Field("A4", 'N', 1).Field("IZ", 'N', 22, 4);
    for (const auto& r : records) bytes.Record({Num(r[0], 6), r[1], Num(r[2], 22)});
    bytes.WriteTo(path);
  };
  m_.Module().SetParagraphInputPath(path);
  m_.Exec("update profile set b3_data_type = 'PFSDDBF2'");
  write({{"101", "1", "460000000000000.01"},
         {"101", "1", "460000000000000.02"},
         {"102", "2", "-99999999999999.99"},
         {"4000", "2", "70368744177664.01"},
         {"4000", "2", ""}});  // no value
  ReadData(m_.Module(), m_.Ui());
  EXPECT_TRUE(m_.Port().Messages().empty());
  // By hand: 460 000 000 000 000,01 + 460 000 000 000 000,02 = 920 000 000 000 000,03.
  EXPECT_EQ(ParagraphValues(), Expected("920000000000000,03", "-99999999999999,99", "-70368744177664,01"));
  // The row's paragraph sum, by hand: 920 000 000 000 000,03 - 99 999 999 999 999,99
  // - 70 368 744 177 664,01 = 749 631 255 822 336,03.
  TDataSet& rows = m_.Module().RowData().ibdsRows();
  rows.First();
  EXPECT_EQ(rows.FieldByName("SUM_PAR").AsCurrency().ToString(), "749631255822336,03");
  // No accounts and no formula set: D = |P| - |S|, O = |R| - |D|.
  EXPECT_EQ(rows.FieldByName("RAZLIKA").AsCurrency().ToString(), "749631255822336,03");
  EXPECT_EQ(rows.FieldByName("CALC_OST").AsCurrency().ToString(), "-749631255822336,03");

  // A sum, or an amount, the currency type cannot hold ends the read.
  const TRows stored = ParagraphValues();
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> records;
    std::string message;
  };
  const std::string beyond = "Сумата е извън допустимите граници (по абсолютна стойност до 922 337 203 685 477,58): ";
  const Case cases[] = {
      {"a sum", {{"101", "1", "500000000000000"}, {"101", "1", "500000000000000"}},
       beyond + "сборът на параграф 01-01, ред 1, файл „" + path + "“."},
      {"an amount", {{"102", "2", "1000000000000000.00"}}, beyond + "файл „" + path + "“, запис 1, поле IZ."},
      // Regression: this ended the read with "Floating point overflow" in
      // English, naming nothing: the type holds it, its sign turned it does not.
      {"the type's least value", {{"101", "1", "1"}, {"102", "2", "-922337203685477.5808"}},
       beyond + "файл „" + path + "“, запис 2, поле IZ."},
      {"one cent past the limit", {{"101", "1", "922337203685477.59"}},
       beyond + "файл „" + path + "“, запис 1, поле IZ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.records);
    EXPECT_EQ(ReadDataFailure(m_), c.message);
    EXPECT_EQ(ParagraphValues(), stored);
    EXPECT_EQ(CommittedValues(), "3");
  }
  // Regression: a sum that passes the limit and comes back was refused, as
  // the engine's SUM checked every step. By hand: 922 337 203 685 477,58
  // + 0,01 - 0,01 = 922 337 203 685 477,58, the limit itself.
  write({{"101", "1", "922337203685477.58"}, {"101", "1", "0.01"}, {"101", "1", "-0.01"}});
  ReadData(m_.Module(), m_.Ui());
  EXPECT_EQ(ParagraphValues(), (TRows{{Id(paragraphs_[0]), "922337203685477,58"}}));
}

// The message names the file that is missing and the folder looked in: it
// said only that some file was missing somewhere.
TEST_F(DbfParagraphReadersTest, MissingExportsAreNamedAndChangeNothing) {
  const std::string message = "Избраният път до \"Касов отчет\" не съдържа нужните файлове!\n";
  const std::string missing[] = {"Файлът „BSPR3.DBF“ липсва в папка „" + folder_ + "“.",
                                 "Файлът „otchet.DBF“ липсва в папка „" + folder_ + "“.",
                                 "Файлът „изход.dbf“ липсва в папка „" + folder_ + "“."};
  for (std::size_t kind_idx = 0; kind_idx < std::size(kKindCases); ++kind_idx) {
    const TKindCase& kind = kKindCases[kind_idx];
    SCOPED_TRACE(kind.name);
    const std::vector<std::string> paths = WriteExports(kind, kRecords);
    ReadData(m_.Module(), m_.Ui());
    const TRows stored = ParagraphValues();
    ASSERT_EQ(stored.size(), 3U);
    std::filesystem::remove(paths.back());
    const std::size_t shown = m_.Port().Messages().size();
    ReadData(m_.Module(), m_.Ui());
    ASSERT_EQ(m_.Port().Messages().size(), shown + 1);
    EXPECT_EQ(m_.Port().Messages().back(), (TShownMessage{TMessageKind::kWarning, message + missing[kind_idx]}));
    EXPECT_EQ(ParagraphValues(), stored);
    for (const std::string& path : paths) std::filesystem::remove(path);
  }
  // Both exports of PFSDDBF missing: both named.
  SCOPED_TRACE("PFSDDBF, neither export");
  WriteExports(kKindCases[0], kRecords);
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directory(folder_);
  ReadData(m_.Module(), m_.Ui());
  EXPECT_EQ(m_.Port().Messages().back(),
            (TShownMessage{TMessageKind::kWarning, message + "Файловете „BSPPR3.DBF“ и „BSPR3.DBF“ липсват в папка „" +
                                                       folder_ + "“."}));
}

}  // namespace
