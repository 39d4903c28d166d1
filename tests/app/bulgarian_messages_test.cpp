// Every message a failure shows is Bulgarian: no Latin-script word stands in
// its text outside the names of files, folders, fields and the forms and
// formats a person knows by their Latin names. What the framework, the
// database, the file system or a library said goes to the details. The walk
// covers the table of sentences, every kind of error the table tells, raised
// as its source raises it, and the failures of the main flows as they reach
// the message box.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/errors/error_text.h"
#include "app/parts/period_data.h"
#include "app/settings/url_download.h"
#include "app/user/user_settings.h"
#include "app/desktop/database_open_failure.h"
#include "app/inputs/read_data.h"
#include "app/inputs/read_data_error.h"
#include "app/inputs/workbook_readers.h"
#include "app/report/report_file_view.h"
#include "app/report/save_report.h"
#include "app/util/xml_document.h"
#include "dbf/base/dbf_error.h"
#include "platform/data/currency.h"
#include "platform/data/db_error.h"
#include "platform/data/variant.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/stream.h"
#include "platform/text/text_format.h"
#include "sqlengine/storage/base/exception.h"
#include "tests/app/support/balance_export_profile.h"
#include "tests/app/support/scripted_report_port.h"
#include "tests/app/support/shown_message.h"
#include "tests/app/support/started_module.h"
#include "tests/dbf/support/file_size_limit.h"

namespace {

// Latin words a message may carry: the forms, formats and programs a person
// knows by these names, and the one setting named by its stored name.
const std::set<std::string> kKnownNames = {
    "B3",  "BO3", "DBF", "DBF_FIELD_NAME", "MS",  "Excel", "TRIAL-BALANCE", "BALANCE-MAKET",
    "BcomS2001", "xls", "xlsx", "XML", "mrf", "mcf", "smi", "mldb",
};

// The ranges are plain ASCII, so no locale takes part: each byte of a Cyrillic letter in UTF-8
// falls outside them and counts as a separator.
bool IsLatinLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Digits, underscore and hyphen hold a word together, so DBF_FIELD_NAME and TRIAL-BALANCE are each
// looked up as one entry of the known names.
bool IsWordChar(char c) { return IsLatinLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

// The Latin words of `text` once the names it was given are taken out.
std::vector<std::string> LatinWords(std::string text, const std::vector<std::string>& names) {
  // Names go first, as plain substrings, because a path such as "/tmp/a.dbf" would otherwise break
  // into "tmp", "a" and "dbf". The space put in place of a name keeps the words on both sides of
  // it apart.
  for (const std::string& name : names) {
    // An empty name would be found at each position again after every insertion, and the loop
    // below would not end.
    if (name.empty()) continue;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, name.size(), " ");
    }
  }
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!IsWordChar(text[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    // A run counts as a Latin word once it holds one letter; a run of digits such as 20020 does
    // not.
    bool latin = false;
    for (; end < text.size() && IsWordChar(text[end]); ++end) {
      if (IsLatinLetter(text[end])) latin = true;
    }
    // Trailing hyphens are trimmed before the lookup. In "DBF-файл" the run is "DBF-", since
    // Cyrillic ends it, and it must still match "DBF".
    std::string word = text.substr(pos, end - pos);
    while (!word.empty() && word.back() == '-') word.pop_back();
    // The lookup is case-sensitive: "Excel" is spared, "excel" is reported.
    if (latin && !kKnownNames.contains(word)) words.push_back(word);
    // Continue from the end of the whole run, not of the trimmed word, so that the hyphens cut off
    // are not scanned again.
    pos = end;
  }
  return words;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : ", ") + word;
  return joined;
}

// The message's text is Bulgarian outside `names`.
void ExpectBulgarian(const std::string& text, const std::vector<std::string>& names = {}) {
  // A text of digits and signs alone has no Latin words and would pass the second check, so
  // Cyrillic letters are required as well.
  EXPECT_TRUE(HasCyrillic(text)) << text;
  const std::vector<std::string> words = LatinWords(text, names);
  EXPECT_TRUE(words.empty()) << text << "\n  Latin: " << Joined(words);
}

TEST(BulgarianMessagesTest, TheWordCheckFindsLatinWordsAndSparesNames) {
  // The path is spared because it is given as a name, DBF and xlsx because they are known names.
  EXPECT_EQ(LatinWords("Файлът „/tmp/a.dbf“ е DBF, не xlsx.", {"/tmp/a.dbf"}), std::vector<std::string>{});
  // Quotes, blank lines and Cyrillic all end a word, and even the single letter "a" is reported.
  EXPECT_EQ(LatinWords("„абв“ не е цяло число.\n\n'абв' is not a valid integer", {}),
            (std::vector<std::string>{"is", "not", "a", "valid", "integer"}));
  EXPECT_EQ(LatinWords("Грешка 20020 в ред 7", {}), std::vector<std::string>{});
}

TEST(BulgarianMessagesTest, EverySentenceOfTheTableIsBulgarian) {
  // The placeholders contain no Latin letters, so any Latin word found belongs to the sentence
  // itself and not to its arguments.
  const std::vector<std::string> marks = {"⟦1⟧", "⟦2⟧", "⟦3⟧", "⟦4⟧", "⟦5⟧", "⟦6⟧"};
  for (const TErrorSentence& entry : ErrorSentences()) {
    SCOPED_TRACE("source " + std::to_string(static_cast<int>(entry.source)) + ", kind " + std::to_string(entry.kind));
    const std::string sentence = entry.sentence(marks);
    if (entry.source == TErrorSource::kFile && entry.kind == 0) continue;  // no reason known
    ExpectBulgarian(sentence);
  }
}

TEST(BulgarianMessagesTest, EveryKindOfErrorIsToldInBulgarianWithItsOwnTextInTheDetails) {
  // A case holds the throwing code instead of running it, so that all the cases go through the one
  // loop at the end, each under its own trace.
  struct Case {
    std::string name;
    std::function<void()> raise;
    std::vector<std::string> names;  // file names and values the text may show
  };
  std::vector<Case> cases;
  for (int kind = 0; kind < kDatabaseErrorKindCount; ++kind) {
    // The lambda copies `kind` because it runs after this loop has ended. The last argument, "ds",
    // is left out of the allowed names, so a message that shows it fails the check; "1" and "9"
    // need no entry because they have no letters.
    cases.push_back({"framework kind " + std::to_string(kind),
                     [kind] { DatabaseError(static_cast<TDatabaseErrorKind>(kind), {"x1", "FIELD", "1", "9"}, "ds"); },
                     {"x1", "FIELD"}});
  }
  for (int kind = 0; kind < kConvertErrorKindCount; ++kind) {
    cases.push_back({"conversion kind " + std::to_string(kind),
                     [kind] { throw EConvertError(static_cast<TConvertErrorKind>(kind), "x1"); }, {"x1"}});
  }
  for (const TErrorSentence& entry : ErrorSentences()) {
    if (entry.source == TErrorSource::kEngine) {
      // A row of the entry's kind and text (or of its kind alone).
      const TTesselError* row = nullptr;
      // An exact match of kind and text replaces whatever was found before. A match by kind alone
      // is taken just while nothing has been found, so it serves as the fallback wherever it
      // stands in the table. The loop variable must be a reference, since `row` keeps the address
      // of the element.
      for (const auto& code : tessel_error::kCodes) {
        if (EngineErrorKey(code.row.kind, code.row.text_id) == entry.kind ||
            (row == nullptr && EngineErrorKey(code.row.kind) == entry.kind)) {
          row = &code.row;
        }
      }
      // With no code to give this key there is nothing to raise, so the entry gets no case here;
      // the test of the sentences still reads it.
      if (row == nullptr) continue;
      cases.push_back({"engine key " + std::to_string(entry.kind),
                       [row] {
                         throw ETesselException(*row, {"x1", "x2", "x3"});
                       },
                       {"x1", "x2", "x3"}});
    }
    if (entry.source == TErrorSource::kDatabase) {
      // The English text and the table name "T" are not among the allowed names, so a message that
      // shows either one fails; the value "x1" may appear.
      cases.push_back({"database code " + std::to_string(entry.kind), [code = entry.kind] {
                         throw EFbError("violation of something on table \"T\"", -803, code, {"T", "x1"}, 0);
                       },
                       {"x1"}});
    }
    if (entry.source == TErrorSource::kFile) {
      // Entry 0 is not left out here, so the full message for a failure with no known reason is
      // checked too, although its bare sentence is skipped in the test above.
      const int code = static_cast<int>(entry.kind);
      cases.push_back({"a file not written, errno " + std::to_string(code),
                       [code] { throw EFCreateError("/tmp/отчет.mrf", code); }, {"/tmp/отчет.mrf"}});
      cases.push_back({"a file not opened, errno " + std::to_string(code),
                       [code] { throw EFOpenError("/tmp/b3.xls", code); }, {"/tmp/b3.xls"}});
      // No path comes with a bare system call, so no name is allowed in its message.
      cases.push_back({"a system call, errno " + std::to_string(code), [code] { throw EOSError(code); }, {}});
    }
  }
  // The same list serves as the arguments of the error and as the names its message may show.
  const std::vector<std::string> dbf_args = {"/d/otchet.dbf", "10", "20", "232", "120"};
  // Kind 0 is left out. The English text passed with the others must not reach the message:
  // "Invalid" and "file" are not known names.
  for (int kind = 1; kind < kDbfErrorKindCount; ++kind) {
    cases.push_back({"DBF kind " + std::to_string(kind), [kind, dbf_args] {
                       throw EDbfError(static_cast<TDbfErrorKind>(kind), dbf_args, "Invalid DBF file.");
                     },
                     dbf_args});
  }
  cases.push_back({"an engine code no sentence names", [] { throw ETesselException(kInternalIndexError20020); }, {}});
  cases.push_back({"a database code no sentence names", [] { throw EFbError("unknown", -1, 335544000); }, {}});
  cases.push_back({"an unknown system error", [] { throw EOSError(EXDEV); }, {}});
  cases.push_back({"a stream", [] { throw EReadError(); }, {}});
  // The amount is far beyond what a currency value can hold, so the conversion itself raises the
  // error.
  cases.push_back({"an amount", [] { TCurrency::FromDouble(1e300); }, {}});
  cases.push_back({"a value of the wrong kind", [] { throw EVariantError("Invalid variant type conversion"); }, {}});
  // The reason given is already Bulgarian and may be shown as it is; the address is allowed as a
  // name.
  cases.push_back({"a download", [] { throw EDownloadError("http://example.org/p.mcf", "сървърът не отговаря."); },
                   {"http://example.org/p.mcf"}});
  cases.push_back({"a fault of the program", [] { throw std::logic_error("no current row"); }, {}});
  cases.push_back({"nothing but English from a library", [] { throw std::runtime_error("Out of memory"); }, {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text alone is checked here; the flow tests below look into the details.
    ExpectBulgarian(ShownFor(c.raise).text, c.names);
  }
}

// The main flows' failures, as the person meets them.
class BulgarianFlowMessagesTest : public ::testing::Test {
 protected:
  // The one message the flow left, checked; its details returned.
  std::string ExpectOneBulgarianMessage(const std::vector<std::string>& names) {
    // A function that returns a value cannot use ASSERT_EQ, so the check lets the run go on and
    // the next line keeps back() away from an empty list.
    EXPECT_EQ(m_.Port().Messages().size(), 1u);
    if (m_.Port().Messages().empty()) return {};
    // Taken by value, because the list it comes from is cleared before the details are returned.
    const TShownMessage message = m_.Port().Messages().back();
    ExpectBulgarian(message.text, names);
    // Clearing lets a test run several flows and still expect exactly one message after each.
    m_.Port().ClearMessages();
    return message.details;
  }

  void RunFlow(const std::function<void()>& flow) { RunGuarded(m_.Port(), flow); }

  TStartedModule m_;
};

TEST_F(BulgarianFlowMessagesTest, TheDatabaseAndTheFrameworkRefusingWhatWasTyped) {
  // The id of a period that already exists, so the insert below breaks the primary key.
  const std::string period = std::to_string(m_.PeriodId());
  RunFlow([&] { m_.Exec("insert into period (period_id, period_type, period_year) values (" + period + ", 3, 2020)"); });
  EXPECT_NE(ExpectOneBulgarianMessage({}).find("PRIMARY"), std::string::npos);
  // No parent row has the id -5, so the foreign key refuses the insert.
  RunFlow([&] { m_.Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (-5, 1, " + period + ")"); });
  EXPECT_NE(ExpectOneBulgarianMessage({}).find("FOREIGN KEY"), std::string::npos);
  // ROWS is a keyword in Firebird and must be quoted as a table name. The null breaks the NOT NULL
  // rule of a column, and that column's name is the one Latin word allowed in the message.
  RunFlow([&] {
    m_.Exec("insert into \"ROWS\" (profile_id, row_number) values (" + std::to_string(m_.ProfileId()) + ", null)");
  });
  ExpectOneBulgarianMessage({"ROW_NUMBER"});
  TDataSet& periods = m_.Module().PeriodData().ibdsPeriod();
  periods.Edit();
  RunFlow([&] { periods.FieldByName("PERIOD_YEAR").SetAsString("2x24"); });
  // The refused value leaves the record in edit state; Cancel ends that before the checks.
  periods.Cancel();
  EXPECT_NE(ExpectOneBulgarianMessage({"2x24"}).find("is not a valid integer value"), std::string::npos);
}

TEST_F(BulgarianFlowMessagesTest, ReadingACutOrForeignExportNamesTheFile) {
  SetUpBalanceExportProfile(m_, 20);
  const std::string folder = m_.Files() + "export/";
  const std::string balance = folder + "oborotna.dbf";
  // With 40 bytes cut from its end, the table holds less data than its header promises.
  std::filesystem::resize_file(balance, std::filesystem::file_size(balance) - 40);
  RunFlow([&] { ReadData(m_.Module(), m_.Ui()); });
  EXPECT_NE(ExpectOneBulgarianMessage({balance}).find("shorter than its header"), std::string::npos);

  // The temporary stream closes at the end of this statement, so the new content is on disk before
  // the file is read.
  std::ofstream(balance, std::ios::binary | std::ios::trunc) << "no table at all";
  RunFlow([&] { ReadData(m_.Module(), m_.Ui()); });
  ExpectOneBulgarianMessage({balance});
}

TEST_F(BulgarianFlowMessagesTest, SavingAReportThatCannotBeWrittenNamesTheFile) {
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  std::string letters(200000, 'a');
  // A fixed seed gives the same letters on each run, and mixed letters stay large even if
  // compressed, unlike 200000 times 'a'. The higher bits are used because the low bits of such a
  // generator repeat quickly. The first step gives 3429651764; shifted by 16 that is 52332, and
  // 52332 % 26 = 20, the letter 'u'.
  unsigned state = 7;
  for (char& c : letters) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>('a' + (state >> 16) % 26);
  }
  document.SetRoot("report").AddElement("rows").SetText(letters);
  const std::string full = m_.Files() + "пълен.mrf";
  {
    // The limit holds for this block alone, so the checks after it can write freely.
    ScopedFileSizeLimit limit(256);
    RunFlow([&] { WriteReportFile(document, full); });
  }
  EXPECT_FALSE(ExpectOneBulgarianMessage({full}).empty());
  // The folder "няма" does not exist, so the file cannot be created in it.
  const std::string nowhere = m_.Files() + "няма/profile.mcf";
  RunFlow([&] { WriteReportFile(document, nowhere); });
  EXPECT_FALSE(ExpectOneBulgarianMessage({nowhere}).empty());
}

TEST_F(BulgarianFlowMessagesTest, ADamagedReportFileNamesItAndKeepsWhatWasFoundInTheDetails) {
  const std::string path = m_.Files() + "отчет.mrf";
  std::ofstream(path, std::ios::binary) << "not a report";
  TScriptedReportPort report_port;
  // Called without RunFlow: the function has to put the message on the port itself and not let the
  // error out.
  OpenReportFile(m_.Module(), report_port, path, m_.Files());
  EXPECT_FALSE(ExpectOneBulgarianMessage({path}).empty());
}

TEST_F(BulgarianFlowMessagesTest, SettingsThatCannotBeSavedNameTheFolder) {
  // A file where the settings' folder should be: the folder cannot be made.
  const std::string blocker = m_.Files() + "Kelvora";
  std::ofstream(blocker) << "x";
  TUserSettings settings(blocker + "/Mirol/Mirol.xml");
  settings.WriteString("A", "1");
  // The failure is expected on Flush, when the file is written; setting the value before it runs
  // unguarded.
  RunFlow([&] { settings.Flush(); });
  // The allowed name ends at the folder. If the message showed the full file path, the file's own
  // name would remain after the removal and be reported as Latin.
  EXPECT_FALSE(ExpectOneBulgarianMessage({blocker + "/Mirol"}).empty());
}

TEST(BulgarianMessagesTest, TheDatabaseFileMessagesNameTheFile) {
  const std::string path = "/home/счетоводител/Mirol.mldb";
  ExpectBulgarian(DamagedDatabaseMessage(path), {path});
  // The English "I/O error" is not allowed, so the reason must be put in Bulgarian and not copied
  // from the exception.
  ExpectBulgarian(DatabaseOpenFailureReason(path, EFbError("I/O error", -902, kFbIoError)), {path});
}

}  // namespace
