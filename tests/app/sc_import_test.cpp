// The other accounting program's data on a started module: the copy of a
// folder of DBF tables written byte by byte (tests/support/dbf_bytes.h), the
// checks that keep the copies when the folder or a table is wrong, the
// rollback of a copy that fails part-way, and the opening balances built
// from the copies.
#include "app/inputs/sc_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/module/main_module.h"
#include "platform/data/dataset.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/text/codepage.h"
#include "tests/app/support/started_module.h"
#include "tests/app/support/test_database.h"
#include "tests/support/dbf_bytes.h"

namespace {

namespace fs = std::filesystem;
using TRows = std::vector<std::vector<std::string>>;

// A number right-aligned in a numeric field of `size` characters.
std::string Num(const std::string& value, int size) {
  return std::string(static_cast<std::size_t>(size) - value.size(), ' ') + value;
}

// Texts of the tables are Windows-1251, as the language driver says.
std::string Ansi(const char* utf8) { return Utf8ToAnsi(utf8); }

// The four tables: a chart of five accounts (one code with a small letter),
// opening balances of two of them, postings before, on and after the cut-off
// day and one without a document, and three documents.
struct TScFolder {
  explicit TScFolder(const std::string& folder) : path(folder) {
    DbfBytes smetplan;
    smetplan.LanguageId(0xC9)
        .Field("SPLAN", 'N', 5)
        .Field("NOMER", 'C', 6)
        .Field("NAME", 'C', 40)
        .Field("TIPS", 'N', 2)
        .Field("A1", 'C', 5)
        .Field("A2", 'C', 5);
    const std::vector<std::vector<std::string>> accounts = {
        {"1", "101", Ansi("Капитал"), "1", "", ""}, {"2", "501", Ansi("Каса"), "2", "x", ""},
        {"3", "6011", Ansi("Заплати"), "3", "", ""}, {"4", "41a", Ansi("Вземания"), "2", "", ""},
        {"5", "7011", Ansi("Приходи"), "4", "", "y"}};
    for (const auto& account : accounts) {
      smetplan.Record({Num(account[0], 5), account[1], account[2], Num(account[3], 2), account[4], account[5]});
    }
    tables["SMETPLAN.DBF"] = smetplan;

    DbfBytes sal;
    sal.Field("SAL", 'N', 5).Field("SPLAN", 'N', 5).Field("DSUM", 'N', 15, 2).Field("KSUM", 'N', 15, 2);
    sal.Record({Num("1", 5), Num("1", 5), Num("0.00", 15), Num("1000.00", 15)});
    sal.Record({Num("2", 5), Num("2", 5), Num("250.50", 15), Num("0.00", 15)});
    tables["Sal.dbf"] = sal;

    DbfBytes kontir;
    kontir.Field("KONTIR", 'N', 5).Field("DNEVNIK", 'N', 5).Field("DT", 'C', 6).Field("KT", 'C', 6).Field(
        "SUMA", 'N', 15, 2);
    const std::vector<std::vector<std::string>> postings = {
        {"1", "1", "501", "101", "100.00"},   // 31.12.2005: counts on both sides
        {"2", "2", "501", "101", "500.00"},   // 03.01.2006: too late
        {"3", "1", "41A", "41A", "7.25"},     // the debit code differs in case
        {"4", "3", "999", "6011", "10.00"},   // 02.01.2006; no account 999
        {"5", "9", "501", "101", "1.00"},     // no such document: no date
    };
    for (const auto& posting : postings) {
      kontir.Record({Num(posting[0], 5), Num(posting[1], 5), posting[2], posting[3], Num(posting[4], 15)});
    }
    tables["kontir.dbf"] = kontir;

    tables["dnevnik.dbf"] = Dnevnik(20);
    Write();
  }

  // The documents, with a counterpart of `kontr_size` characters.
  static DbfBytes Dnevnik(int kontr_size) {
    DbfBytes dnevnik;
    dnevnik.LanguageId(0xC9)
        .Field("DNEVNIK", 'N', 5)
        .Field("COP", 'C', 3)
        .Field("DATAV", 'D', 8)
        .Field("VIDD", 'C', 3)
        .Field("N", 'N', 6)
        .Field("DATAI", 'D', 8)
        .Field("DANN", 'C', 20)
        .Field("KONTR", 'C', kontr_size)
        .Field("ZAB", 'C', 30)
        .Field("KODD", 'C', 3)
        .Field("TYPSD", 'C', 3)
        .Field("KLON", 'C', 3);
    const std::string kontr(static_cast<std::size_t>(kontr_size), 'K');
    dnevnik.Record({Num("1", 5), "01", "20051231", "A", Num("7", 6), "20051231", "", kontr, Ansi("Бележка"), "", "", ""});
    dnevnik.Record({Num("2", 5), "01", "20060103", "A", Num("8", 6), "        ", "", "", "", "", "", ""});
    dnevnik.Record({Num("3", 5), "02", "20060102", "B", Num("9", 6), "20060102", "", "", "", "", "", ""});
    return dnevnik;
  }

  void Write() const {
    for (const auto& [name, bytes] : tables) bytes.WriteTo(path + name);
  }
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : tables) files[name] = ReadFileBytes(path + name);
    return files;
  }

  std::string path;
  std::map<std::string, DbfBytes> tables;
};

class ScImportTest : public ::testing::Test {
 protected:
  ScImportTest() : folder_(started_.Files()) {}

  void Read() {
    started_.Ui().QueueChoice(started_.Files());
    ReadScData(started_.Module().Port(), started_.Module(), started_.Ui());
  }
  // The rows of the four tables, on the module's transaction.
  std::vector<std::string> Counts() {
    std::vector<std::string> counts;
    for (const char* table : {"sc_smetplan", "sc_sal", "sc_kontir", "sc_dnevnik"}) {
      counts.push_back(started_.Scalar(std::string("select count(*) from ") + table));
    }
    return counts;
  }
  std::vector<std::string> CommittedCounts() {
    TDbProbe probe(started_.DatabasePath());
    std::vector<std::string> counts;
    for (const char* table : {"sc_smetplan", "sc_sal", "sc_kontir", "sc_dnevnik"}) {
      counts.push_back(probe.Scalar(std::string("select count(*) from ") + table));
    }
    return counts;
  }

  TStartedModule started_;
  TScFolder folder_;
};

const std::vector<std::string> kFullCounts = {"5", "2", "5", "3"};

TEST_F(ScImportTest, CopiesTheFourTablesAndASecondCopyReplacesTheFirst) {
  const auto files_before = folder_.Files();
  Read();
  EXPECT_EQ(Counts(), kFullCounts);
  EXPECT_EQ(CommittedCounts(), kFullCounts);
  EXPECT_EQ(started_.Port().Messages(), (std::vector<TShownMessage>{{TMessageKind::kInformation, "OK"}}));
  EXPECT_EQ(started_.Ui().ProgressTexts(),
            (std::vector<std::string>{"Сметкоплан", "Начално салдо", "Контировки", "Документи"}));
  EXPECT_FALSE(started_.Ui().ProgressShown());
  EXPECT_EQ(started_.Ui().Progress().back().position, 3);
  EXPECT_EQ(started_.Ui().Progress().back().max, 3);

  EXPECT_EQ(started_.Query("select splan, nomer, name, tips, a1, a2 from sc_smetplan where splan = 2"),
            (TRows{{"2", "501", "Каса", "2", "x", "<null>"}}));
  EXPECT_EQ(started_.Query("select sal, splan, dsum, ksum from sc_sal order by sal"),
            (TRows{{"1", "1", "0", "1000"}, {"2", "2", "250,5", "0"}}));
  EXPECT_EQ(started_.Query("select dt, kt, suma from sc_kontir where kontir = 3"), (TRows{{"41A", "41A", "7,25"}}));
  EXPECT_EQ(started_.Query("select dnevnik, cop, datav, n, datai, zab from sc_dnevnik order by dnevnik"),
            (TRows{{"1", "01", "31.12.2005", "7", "31.12.2005", "Бележка"},
                   {"2", "01", "03.01.2006", "8", "<null>", "<null>"},
                   {"3", "02", "02.01.2006", "9", "02.01.2006", "<null>"}}));
  EXPECT_EQ(started_.Query("select datav, kontir, dnevnik, dt, kt, suma from view_sc_kontir where kontir = 5"),
            (TRows{{"<null>", "5", "9", "501", "101", "1"}}));

  Read();
  EXPECT_EQ(Counts(), kFullCounts);
  EXPECT_EQ(CommittedCounts(), kFullCounts);
  // The other program's files were only read.
  EXPECT_EQ(folder_.Files(), files_before);
}

TEST_F(ScImportTest, ACancelledChooserChangesNothing) {
  started_.Ui().QueueChoice(std::nullopt);
  ReadScData(started_.Module().Port(), started_.Module(), started_.Ui());
  EXPECT_EQ(Counts(), (std::vector<std::string>{"0", "0", "0", "0"}));
  EXPECT_TRUE(started_.Port().Messages().empty());
  EXPECT_TRUE(started_.Ui().Progress().empty());
}

// The copy emptied the four tables before it looked at the folder, and a
// missing folder left them empty for the next commit to store: the folder
// and its tables are now checked first, and a refusal deletes nothing.
TEST_F(ScImportTest, AWrongFolderOrTableIsRefusedBeforeAnythingIsDeleted) {
  Read();
  ASSERT_EQ(CommittedCounts(), kFullCounts);
  started_.Port().ClearMessages();
  struct Case {
    const char* what;
    std::function<std::string()> prepare;  // gives the folder to choose
    std::string message;
  };
  const std::string folder = started_.Files();
  const Case cases[] = {
      {"missing folder", [&] { return folder + "no-such-folder"; },
       std::string(kScFolderMissing) + folder + "no-such-folder"},
      {"missing table",
       [&] {
         fs::remove(folder + "kontir.dbf");
         return folder;
       },
       std::string(kScTableMissing) + "„kontir.dbf“:\r\n" + folder},
      {"missing field",
       [&] {
         DbfBytes kontir;
         kontir.Field("KONTIR", 'N', 5).Field("DNEVNIK", 'N', 5).Field("DT", 'C', 6).Field("KT", 'C', 6);
         kontir.WriteTo(folder + "kontir.dbf");
         return folder;
       },
       std::string(kScFieldMissing) + "„suma“:\r\n" + folder + "kontir.dbf"},
      {"damaged table",
       [&] {
         WriteFileBytes(folder + "kontir.dbf", std::string(40, '\x03'));
         return folder;
       },
       std::string(kScTableUnreadable) + folder + "kontir.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    started_.Ui().QueueChoice(c.prepare());
    std::string message = "<no error>";
    try {
      ReadScData(started_.Module().Port(), started_.Module(), started_.Ui());
    } catch (const EScDataError& error) {
      message = error.what();
    }
    EXPECT_EQ(message.substr(0, c.message.size()), c.message);
    EXPECT_EQ(Counts(), kFullCounts);
    EXPECT_TRUE(started_.Port().Messages().empty());
    folder_.Write();
  }
  // Nothing is pending that a commit would store.
  started_.Module().Transaction().CommitRetaining();
  EXPECT_EQ(CommittedCounts(), kFullCounts);
}

// A copy that failed part-way left what it had copied pending, and the next
// commit stored a mixture: the copy runs under a savepoint now.
TEST_F(ScImportTest, ACopyThatFailsPartWayLeavesTheTablesAsTheyWere) {
  Read();
  started_.Exec("delete from sc_smetplan where splan = 5");
  const std::vector<std::string> before = {"4", "2", "5", "3"};
  ASSERT_EQ(Counts(), before);
  started_.Port().ClearMessages();
  // The last table's counterpart is too long for its column.
  TScFolder::Dnevnik(120).WriteTo(started_.Files() + "dnevnik.dbf");
  EXPECT_THROW(Read(), EFbError);
  EXPECT_EQ(Counts(), before);
  EXPECT_TRUE(started_.Port().Messages().empty());
  EXPECT_FALSE(started_.Ui().ProgressShown());
  started_.Module().Transaction().CommitRetaining();
  EXPECT_EQ(CommittedCounts(), before);
}

// FormOBSC as the port is shown it: every line of the balances.
class TRecordingBalancesPort : public TOpeningBalancesPort {
 public:
  void ShowOpeningBalances(TDataSet& balances) override {
    ++shown;
    on_first = balances.RecNo() == 1;
    for (balances.First(); !balances.Eof(); balances.Next()) {
      std::vector<std::string> line;
      for (const char* field : {"smetka", "name", "type", "nsdt", "nskt", "obdt", "obkt", "ksdt", "kskt"}) {
        const TField& value = balances.FieldByName(field);
        line.push_back(value.IsNull() ? "<null>" : AnsiToUtf8(value.AsString()));
      }
      lines.push_back(line);
    }
  }
  int shown = 0;
  bool on_first = false;
  TRows lines;
};

TEST_F(ScImportTest, OpeningBalancesAddTheEarlierPostingsOnTheirSides) {
  Read();
  TRecordingBalancesPort port;
  ShowScOpeningBalances(started_.Module(), port);
  EXPECT_EQ(port.shown, 1);
  EXPECT_TRUE(port.on_first);
  const std::string n = "<null>";
  EXPECT_EQ(port.lines, (TRows{
                            // 1000 opening credit, the first posting's 100.
                            {"101", "Капитал", "1", "0", "1100", n, n, n, n},
                            // Only the credit side compares without regard to case.
                            {"41a", "Вземания", "2", n, "7,25", n, n, n, n},
                            {"501", "Каса", "2", "350,5", "0", n, n, n, n},
                            // No opening balance; a posting's credit, its debit account unknown.
                            {"6011", "Заплати", "3", n, "10", n, n, n, n},
                            {"7011", "Приходи", "4", n, n, n, n, n, n},
                        }));
}

}  // namespace
