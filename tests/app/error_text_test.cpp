// What a person reads when an action fails: a Bulgarian sentence that says
// what is wrong and where, with the framework's, the database's and the file
// system's technical texts in the details, raised the way the main road
// raises them; the system's own Bulgarian texts as they are.
#include "app/errors/error_text.h"
#include "platform/workbook/workbook_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/schema/database_file.h"
#include "app/module/main_module.h"
#include "app/parts/period_data.h"
#include "app/inputs/read_data_error.h"
#include "app/report/save_report.h"
#include "app/settings/url_download.h"
#include "dbf/base/dbf_error.h"
#include "app/util/component_stream.h"
#include "app/util/int_list.h"
#include "app/util/xml_document.h"
#include "dbf/table/dbf_table.h"
#include "platform/data/currency.h"
#include "platform/data/db_error.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_error.h"
#include "platform/io/stream.h"
#include "platform/io/temp_files.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"
#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/string_format.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/value/variant.h"
#include "tests/app/support/shown_message.h"
#include "tests/app/support/started_module.h"
#include "tests/app/support/test_database.h"
#include "tests/dbf/support/file_size_limit.h"
#include "tests/support/dbf_bytes.h"

namespace {

// The engine's texts of a failed write and read of the database file.
constexpr const char* kFullDiskText =
    "I/O error during \"write\" operation for file \"/d/m.fdb\"\nError while trying to write to file\n"
    "No space left on device";
// Same shape as the write failure: the operation and the file, what was attempted, and the
// system's reason. The tests pass the operation, the file and the system's error number separately
// as well, so the expected sentence can be compared with the codes while this text goes to the
// details unchanged.
constexpr const char* kReadFailureText =
    "I/O error during \"read\" operation for file \"/d/m.fdb\"\nError while trying to read from file\n"
    "Input/output error";

// A row of the engine's table that the entry of `key` speaks for: of its
// kind and text, or of its kind alone with a text no entry names.
const TTesselError* EngineRowFor(std::int64_t key) {
  // Only entries of the engine count, because kinds of different sources may share a number.
  const auto has_entry = [](std::int64_t wanted) {
    for (const TErrorSentence& entry : ErrorSentences()) {
      if (entry.source == TErrorSource::kEngine && entry.kind == wanted) return true;
    }
    return false;
  };
  // The first fitting row in the order of the engine's table is taken; which of several equal ones
  // it is does not matter to the caller, as they lead to the same entry.
  for (const auto& code : tessel_error::kCodes) {
    const TTesselError& row = code.row;
    // The narrow key, made of kind and text, fits just the rows that have both.
    if (EngineErrorKey(row.kind, row.text_id) == key) return &row;
    // The broad key, made of the kind alone, must not pick a row whose kind and text have an entry
    // of their own. Raising such a row is a case for the narrower sentence, and the caller would
    // then compare it with the wrong one.
    if (EngineErrorKey(row.kind) == key && !has_entry(EngineErrorKey(row.kind, row.text_id))) return &row;
  }
  // Null means that no row of the engine leads to this entry; the caller asserts against it.
  return nullptr;
}

// The technical text the error itself carries, as the details show it.
template <typename Error>
std::string Technical(const Error& error) {
  // Used to build an expected value from a second error with the same arguments, so the system's
  // wording for an error number need not be spelled out in the table.
  return error.what();
}

// Each row fixes both halves of what is shown: the sentence and the details. Several rows come in
// pairs that differ in one particular, such as the error number or the raising class, to show
// which part of the error decides the sentence.
TEST(ErrorTextTest, KnownTextsGetTheirSentenceAndTheTechnicalTextGoesToTheDetails) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string text;
    // Compared exactly, so an empty string means that no details may be shown.
    std::string details;
  };
  // Fixed texts stand as literals; where the wording comes from the system or from the engine's
  // code page, the expected details are computed from an equal error instead.
  const Case cases[] = {
      {"a word typed as a row number",
       [] {
         // The order is the value and then the field, and the sentence and the details both depend
         // on it.
         DatabaseError(TDatabaseErrorKind::kInvalidIntegerValue, {"абв", "РЕД №"});
       },
       "„абв“ не е цяло число (поле „РЕД №“).", "'абв' is not a valid integer value for field 'РЕД №'"},
      {"the data set's name before the text", [] { DatabaseError(TDatabaseErrorKind::kNotEditing, {}, "ibdsRazlika"); },
       "Стойността не е записана: записът вече не се редактира. Започнете редакцията отново.",
       "ibdsRazlika: Dataset not in edit or insert mode"},
      {"a value out of the field's range",
       [] {
         // The arguments are the value, the field, the lower limit and the upper limit. The
         // details name the field before the limits just as the sentence does.
         DatabaseError(TDatabaseErrorKind::kFieldRangeError, {"70000", "ROW_NUMBER", "-32768", "32767"});
       },
       "Стойността 70000 на поле „ROW_NUMBER“ е извън допустимите граници (от -32768 до 32767).",
       "70000 is not a valid value for field 'ROW_NUMBER'. The allowed range is -32768 to 32767"},
      {"a two-level column title",
       [] {
         // The bar separates the levels of a column title. The sentence shows it as a slash
         // between spaces, while the details keep the title as it was passed.
         DatabaseError(TDatabaseErrorKind::kInvalidFloatValue, {"1,2,3", "Разпределяне на разликата|Сума"});
       },
       "„1,2,3“ не е число (поле „Разпределяне на разликата / Сума“).",
       "'1,2,3' is not a valid floating point value for field 'Разпределяне на разликата|Сума'"},
      {"a conversion without a field", [] { StrToInt("12a"); }, "„12a“ не е цяло число.",
       "'12a' is not a valid integer value"},
      {"a framework text not known here", [] { throw EDatabaseError("Record not found"); },
       "Грешка при работа с данните.", "Record not found"},
      {"a known English text raised without its kind: the text is not read",
       [] { throw EDatabaseError("Field 'ROW_NUMBER' must have a value"); }, "Грешка при работа с данните.",
       "Field 'ROW_NUMBER' must have a value"},
      {"a value typed in the data's code page",
       [] { DatabaseError(TDatabaseErrorKind::kFieldRequired, {Utf8ToAnsi("Сума")}); },
       "Поле „Сума“ трябва да има стойност.", "Field 'Сума' must have a value"},
      {"an engine error with its arguments", [] { throw ETesselException(kFieldNotFound30115, {Utf8ToAnsi("СУМА")}); },
       "В прочетените данни няма поле „СУМА“.",
       AnsiToUtf8(ETesselException(kFieldNotFound30115, {Utf8ToAnsi("СУМА")}).what())},
      {"an engine error the table does not name", [] { throw ETesselException(kInternalIndexError20020); },
       "Прочетените данни не могат да бъдат обработени.", "Internal index error - Native error: 20020"},
      {"a write refused for a full disk, without a file", [] { throw EOSError(ENOSPC); },
       "Грешка при четене или запис на файл: няма място на диска.", Technical(EOSError(ENOSPC))},
      {"a file written on a full disk", [] { throw EFCreateError("/tmp/отчет.mrf", ENOSPC); },
       "Файлът „/tmp/отчет.mrf“ не може да бъде записан: няма място на диска.",
       Technical(EFCreateError("/tmp/отчет.mrf", ENOSPC))},
      {"a database growing on a full disk",
       [] {
         // Three separate things make the sentence: the operation "write" chooses the verb, the
         // second argument names the file, and ENOSPC gives the reason after the colon.
         throw EFbError(kFullDiskText, -902, kFbIoError, {"write", "/d/m.fdb"}, ENOSPC,
                        {{kFbIoError, {"write", "/d/m.fdb"}}, {kFbIoWriteError, {}}});
       },
       "Файлът на базата от данни „/d/m.fdb“ не може да бъде записан: няма място на диска.", kFullDiskText},
      {"a database page that cannot be read",
       [] {
         // With "read" the verb changes to reading, and EIO gives the reason of a disk failure.
         throw EFbError(kReadFailureText, -902, kFbIoError, {"read", "/d/m.fdb"}, EIO,
                        {{kFbIoError, {"read", "/d/m.fdb"}}, {kFbIoReadError, {}}});
       },
       "Файлът на базата от данни „/d/m.fdb“ не може да бъде прочетен: грешка на диска при четене или запис.",
       kReadFailureText},
      {"a database write refused for no reason the system gives",
       [] {
         // The text still ends with "No space left on device", but the error number is 0, so the
         // sentence stops after the verb. This shows that the reason comes from the number and not
         // from the English text.
         throw EFbError(kFullDiskText, -902, kFbIoError, {"write", "/d/m.fdb"}, 0,
                        {{kFbIoError, {"write", "/d/m.fdb"}}, {kFbIoWriteError, {}}});
       },
       "Файлът на базата от данни „/d/m.fdb“ не може да бъде записан.", kFullDiskText},
      {"a DBF cut short",
       [] {
         // The arguments are the file, the record count, the record size, the bytes needed and the
         // bytes present. Here 10 records of 20 bytes take 200 of the 232 bytes needed, and the
         // file has 120.
         DbfError(kMsgFileShorterThanHeader, {"/d/otchet.dbf", "10", "20", "232", "120"});
       },
       "Таблицата не може да бъде прочетена: файлът е по-къс, отколкото заглавието му казва (10 записа по 20 "
       "байта искат 232 байта, а файлът има 120); вероятно е копиран или записан непълно.",
       "File \"/d/otchet.dbf\" is shorter than its header declares: 10 records of 20 bytes need 232 bytes, the file "
       "has 120."},
      // Every figure of a sentence is written one way: five digits and more
      // in groups of three.
      {"a DBF header whose sizes disagree",
       [] { throw EDbfError(TDbfErrorKind::kDamaged, {"/d/otchet.dbf", "1345", "65535", "1234567"}, "damaged"); },
       "Таблицата не може да бъде прочетена: заглавието на таблицата е повредено: то дава 1345 байта за себе си и "
       "65\u00A0535 байта за запис, а файлът има 1\u00A0234\u00A0567 байта.",
       "damaged"},
      {"a DBF shorter than a header",
       [] { throw EDbfError(TDbfErrorKind::kDamaged, {"/d/otchet.dbf", "", "", "12"}, "short"); },
       "Таблицата не може да бъде прочетена: заглавието на таблицата е повредено: файлът има само 12 байта.", "short"},
      {"a DBF without fields", [] { throw EDbfError(TDbfErrorKind::kNoFields, {"/d/otchet.dbf"}, "none"); },
       "Таблицата не може да бъде прочетена: таблицата няма нито едно поле.", "none"},
      {"a DBF field of width 0",
       [] { throw EDbfError(TDbfErrorKind::kFieldSize, {"/d/otchet.dbf", "KSKT", "N", "0"}, "width"); },
       "Таблицата не може да бъде прочетена: полето „KSKT“ (вид „N“) е с ширина 0 байта, каквато поле от този вид "
       "не може да има.",
       "width"},
      {"a damaged index tag",
       [] { throw EDbfError(TDbfErrorKind::kIndexDamaged, {"/d/OBRTMF.MDX", "BYSM", "its key length is 0"}, "index"); },
       "Таблицата не може да бъде прочетена: индексният файл „/d/OBRTMF.MDX“ на таблицата е повреден в индекса "
       "„BYSM“.",
       "index"},
      {"a sharing violation", [] { throw EFCreateError("/tmp/отчет.mrf", EBUSY, true); },
       "Файлът „/tmp/отчет.mrf“ не може да бъде записан: използва се от друга програма.",
       Technical(EFCreateError("/tmp/отчет.mrf", EBUSY, true))},
      {"no right to read", [] { throw EFOpenError("/tmp/b3.xls", EACCES); },
       "Файлът „/tmp/b3.xls“ не може да бъде отворен: няма право за достъп до него.",
       Technical(EFOpenError("/tmp/b3.xls", EACCES))},
      {"a currency overflow", [] { TCurrency::FromDouble(1e300); }, "Сумата е извън допустимите граници.",
       ShownFor([] {
         // The expected details are obtained by raising the same overflow, passing its text on in
         // a plain runtime_error and taking the details shown for that. The row thus requires the
         // currency failure to keep its own text, without fixing its wording here.
         try {
           TCurrency::FromDouble(1e300);
         } catch (const ECurrencyError& error) {
           throw std::runtime_error(error.what());
         }
       }).details},
      {"a deadlock", [] { throw EFbError("deadlock\nupdate conflicts with concurrent update", -913, kFbDeadlock); },
       "Записът се променя и от друго място; опитайте отново.", "deadlock\nupdate conflicts with concurrent update"},
      {"a repeated key, its server text in the details",
       [] {
         // Neither arguments nor a status list are given, so the code kFbUniqueKey alone must be
         // enough for the sentence. Both lines of the text have to reach the details.
         throw EFbError("violation of PRIMARY or UNIQUE KEY constraint \"PK_SMETKI\" on table \"SMETKI\"\n"
                        "Problematic key value is (\"SMETKI_ID\" = 1)",
                        -803, kFbUniqueKey);
       },
       "Такъв запис вече има: стойността трябва да бъде различна от тези на другите записи.",
       "violation of PRIMARY or UNIQUE KEY constraint \"PK_SMETKI\" on table \"SMETKI\"\n"
       "Problematic key value is (\"SMETKI_ID\" = 1)"},
      {"a NOT NULL column the server names bare",
       [] {
         // The null marker as the second argument makes this a missing value. The same code with
         // another value, such as the -1 in the server test below, is said as a value that is not
         // permitted.
         throw EFbError("validation error for column ROW_NUMBER, value \"*** null ***\"", -625, kFbNotValid,
                        {"ROW_NUMBER", "*** null ***"}, 0, {{kFbNotValid, {"ROW_NUMBER", "*** null ***"}}});
       },
       "Поле „ROW_NUMBER“ трябва да има стойност.",
       "validation error for column ROW_NUMBER, value \"*** null ***\""},
      {"a foreign key whose side its text tells but its codes do not",
       [] {
         // The status holds just the constraint's code, and the second line of the text, which
         // tells the side, has no code beside it. The expected sentence is therefore the general
         // one and claims neither a missing parent nor existing children.
         throw EFbError("violation of FOREIGN KEY constraint \"FK_ROWS\" on table \"ROWS\"\n"
                        "Foreign key references are present for the record",
                        -530, kFbForeignKey, {"FK_ROWS", "ROWS"}, 0, {{kFbForeignKey, {"FK_ROWS", "ROWS"}}});
       },
       "Грешка при работа с базата от данни.",
       "violation of FOREIGN KEY constraint \"FK_ROWS\" on table \"ROWS\"\n"
       "Foreign key references are present for the record"},
      {"a download that failed: the address is the file's name",
       [] { throw EDownloadError("http://example.org/p.mcf", "сървърът не отговаря."); },
       "Файлът „http://example.org/p.mcf“ не може да бъде изтеглен: сървърът не отговаря.", ""},
      {"a reader's own text", [] { throw EReadDataError("Sheet: Отчет не е намерен!"); }, "Sheet: Отчет не е намерен!",
       ""},
      {"a reader's own text with the library's behind it",
       [] { throw EReadDataError("Файлът „/d/a.dbf“ не може да бъде прочетен.", "Invalid header"); },
       "Файлът „/d/a.dbf“ не може да бъде прочетен.", "Invalid header"},
      {"an own text raised as a framework error", [] { throw EDatabaseError("Не трябва да има празни полета!"); },
       "Не трябва да има празни полета!", ""},
      {"a programmer's error", [] { throw std::logic_error("no current row"); }, kUnexpectedErrorMessage,
       "no current row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The raise goes through the same handling as a failed action, and both fields of the result
    // are compared below.
    const TErrorMessage shown = ShownFor(c.raise);
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.details, c.details);
  }
}

int PatternArgCount(std::string_view pattern) {
  // Counts "%s" and no other directive. In "a%sb%s" the first is found at 1, the search goes on
  // from 3 and finds the second at 4, giving 2.
  int count = 0;
  for (std::size_t pos = pattern.find("%s"); pos != std::string_view::npos; pos = pattern.find("%s", pos + 2)) ++count;
  return count;
}

// Walks the table of sentences first on its own and then from the side of each source's kinds, so
// both a faulty entry and a kind without an entry are found.
TEST(ErrorTextTest, EveryKindOfTheTableIsSaidInBulgarianWithTheArgumentsItCarries) {
  // Marks that cannot occur in a real sentence: finding one proves which argument was used. They
  // have no Cyrillic letters, so they cannot satisfy the check for a Bulgarian text by themselves.
  const std::vector<std::string> marks = {"⟦1⟧", "⟦2⟧", "⟦3⟧", "⟦4⟧", "⟦5⟧", "⟦6⟧"};
  // The source is part of the key since the numbers of kinds start afresh in different sources.
  std::set<std::pair<TErrorSource, std::int64_t>> seen;
  for (const TErrorSentence& entry : ErrorSentences()) {
    SCOPED_TRACE("source " + std::to_string(static_cast<int>(entry.source)) + ", kind " +
                 std::to_string(entry.kind));
    EXPECT_TRUE(seen.insert({entry.source, entry.kind}).second) << "twice in the table";
    // Strictly less, so at least one mark stays beyond the declared arguments and an entry that
    // uses one too many is noticed. With six marks, first argument 1 and count 4 pass, while 2 and
    // 4 end the test.
    ASSERT_LT(entry.first_arg + entry.arg_count, static_cast<int>(marks.size()));
    const std::string sentence = entry.sentence(marks);
    // This entry may give no words of its own, so just its uniqueness and its range of arguments
    // are checked.
    if (entry.source == TErrorSource::kFile && entry.kind == 0) continue;  // no reason known
    EXPECT_TRUE(HasCyrillic(sentence)) << sentence;
    EXPECT_EQ(sentence.find("%s"), std::string::npos) << sentence;
    for (int i = 0; i < static_cast<int>(marks.size()); ++i) {
      // A half-open range: first argument 1 and count 2 stand for indexes 1 and 2, that is the
      // second and third marks.
      const bool shown = i >= entry.first_arg && i < entry.first_arg + entry.arg_count;
      // Checked in both directions: a declared argument must appear in the sentence, and one
      // outside the range must not.
      EXPECT_EQ(sentence.find(marks[i]) != std::string::npos, shown) << sentence << " / " << marks[i];
    }
  }
  // The result points into the table and is used after the loop has ended, so ErrorSentences() has
  // to refer to a table that outlives the call.
  const auto find = [&](TErrorSource source, std::int64_t kind) -> const TErrorSentence* {
    for (const TErrorSentence& entry : ErrorSentences()) {
      if (entry.source == source && entry.kind == kind) return &entry;
    }
    return nullptr;
  };
  // Every kind of the framework: in the table, taking the arguments its
  // class-library text is filled with, and said first when it is raised.
  for (int kind = 0; kind < kDatabaseErrorKindCount; ++kind) {
    SCOPED_TRACE("framework kind " + std::to_string(kind));
    const TErrorSentence* entry = find(TErrorSource::kFramework, kind);
    // Fatal, because the entry is dereferenced right below.
    ASSERT_NE(entry, nullptr);
    const auto typed = static_cast<TDatabaseErrorKind>(kind);
    // The general kind just needs its entry; it is left out of the comparison of patterns and
    // arguments.
    if (typed == TDatabaseErrorKind::kOther) continue;
    const std::string_view pattern = DatabaseErrorPattern(typed);
    // Keeps the Bulgarian sentence and the English pattern in step: adding a placeholder to one
    // without the other fails here.
    EXPECT_EQ(entry->arg_count, PatternArgCount(pattern)) << pattern;
    // Four arguments are passed whatever the kind takes, and the expected sentence gets the same
    // four, so surplus ones must not change the result. The data set's name may not show in the
    // sentence.
    const TErrorMessage shown = ShownFor([&] { DatabaseError(typed, {"a", "b", "c", "d"}, "ds"); });
    EXPECT_EQ(shown.text, entry->sentence({"a", "b", "c", "d"}));
    EXPECT_FALSE(shown.details.empty());
  }
  for (int kind = 0; kind < kConvertErrorKindCount; ++kind) {
    SCOPED_TRACE("conversion kind " + std::to_string(kind));
    const TErrorSentence* entry = find(TErrorSource::kConversion, kind);
    ASSERT_NE(entry, nullptr);
    // Kind 0 is required to have an entry but is not raised.
    if (kind == 0) continue;
    // A conversion failure carries a single argument, the text that could not be converted.
    const TErrorMessage shown = ShownFor([&] { throw EConvertError(static_cast<TConvertErrorKind>(kind), "x1"); });
    EXPECT_EQ(shown.text, entry->sentence({"x1"}));
  }
  // Starts at 1, so an entry for kind 0 is not asked for. The DBF kinds are looked up but not
  // raised, as their arguments differ from kind to kind.
  for (int kind = 1; kind < kDbfErrorKindCount; ++kind) {
    SCOPED_TRACE("DBF kind " + std::to_string(kind));
    EXPECT_NE(find(TErrorSource::kDbf, kind), nullptr);
  }
  // The bound is the enumerator kBadAddress and not a count. A kind added after it stays unchecked
  // until this bound is moved.
  for (int kind = 0; kind <= static_cast<int>(TWorkbookErrorKind::kBadAddress); ++kind) {
    SCOPED_TRACE("workbook kind " + std::to_string(kind));
    EXPECT_NE(find(TErrorSource::kWorkbook, kind), nullptr);
  }
  // The engine's kinds, raised under a row of the kind and text with the
  // arguments its format takes.
  for (const TErrorSentence& entry : ErrorSentences()) {
    if (entry.source != TErrorSource::kEngine) continue;
    SCOPED_TRACE("engine key " + std::to_string(entry.kind));
    const TTesselError* row = EngineRowFor(entry.kind);
    ASSERT_NE(row, nullptr);
    // The raise gets the first arg_count marks, counted from the first mark.
    std::vector<TTesselFormatArg> args(marks.begin(), marks.begin() + entry.arg_count);
    const TErrorMessage shown = ShownFor([&] { throw ETesselException::CreateFmt(*row, args); });
    // The expected sentence is given all the marks and the raise just those it declares; they
    // agree only if the entry uses no others.
    EXPECT_EQ(shown.text, entry.sentence(marks));
  }
}

// The server's refusals as the embedded server raises them, told by the
// codes of its status vector and their arguments.
TEST(ErrorTextTest, TheServersRefusalsAreToldByTheCodesOfItsStatus) {
  // A database of its own, so the refusals come from a real server and the tables can be shaped to
  // break one rule at a time.
  TTestDatabase db;
  TDbProbe probe(db.Path());
  // The check on the domain is there for the row that stores -1 in pieces.
  probe.Execute("create domain positive as integer check (value > 0)");
  probe.Execute("create table kinds (id integer not null constraint pk_kinds primary key)");
  // Each constraint serves a row below. The quoted Cyrillic column keeps its spelling, while the
  // unquoted id is folded to upper case and appears as „ID“ in the expected sentence.
  probe.Execute(
      "create table items (id integer not null constraint pk_items primary key, "
      "kind_id integer constraint fk_items_kinds references kinds (id), \"Сума\" integer not null, "
      "pieces positive)");
  // Kind 1 is the parent that the next insert refers to. Without that child row, deleting or
  // renumbering the kind would succeed and nothing would be raised.
  probe.Execute("insert into kinds values (1)");
  probe.Execute("insert into items values (1, 1, 5, 1)");
  struct Case {
    const char* sql;
    std::string text;
    // Searched for as a piece, so the rest of the server's wording is not fixed by the test.
    const char* server;  // a piece of the server's text, for the details
  };
  // The inserts meant to break another rule use id 2, or null, so that the taken key 1 is not the
  // reason of the refusal. The one foreign key is broken from both sides: kind 9 does not exist,
  // while kind 1 is still referred to, and the two sides need different sentences.
  const Case cases[] = {
      {"insert into items values (2, 1, null, 1)", "Поле „Сума“ трябва да има стойност.", "validation error"},
      {"insert into items (id, \"Сума\") values (null, 1)", "Поле „ID“ трябва да има стойност.",
       "\"ITEMS\".\"ID\""},
      {"insert into items values (2, 1, 5, -1)", "Стойността не е допустима за полето.", "value \"-1\""},
      {"insert into items values (2, 9, 5, 1)", "Избраната стойност я няма в списъка, от който трябва да бъде.",
       "FK_ITEMS_KINDS"},
      {"delete from kinds", "Записът не може да бъде изтрит или променен: към него има свързани данни.",
       "FK_ITEMS_KINDS"},
      {"update kinds set id = 2", "Записът не може да бъде изтрит или променен: към него има свързани данни.",
       "FK_ITEMS_KINDS"},
      {"insert into items values (1, 1, 5, 1)",
       "Такъв запис вече има: стойността трябва да бъде различна от тези на другите записи.", "PK_ITEMS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const TErrorMessage shown = ShownFor([&] { probe.Execute(c.sql); });
    EXPECT_EQ(shown.text, c.text);
    // Tells apart refusals with the same sentence by the constraint or value the server names.
    EXPECT_NE(shown.details.find(c.server), std::string::npos) << shown.details;
  }
}

TEST(ErrorTextTest, TheMainRoadsFailuresAreSaidInBulgarianWithTheirTechnicalTextInTheDetails) {
  // One started module serves all the blocks, so a block must leave nothing behind that the next
  // would stumble over.
  TStartedModule m;
  {
    SCOPED_TRACE("a word typed into an integer field");
    TDataSet& periods = m.Module().PeriodData().ibdsPeriod();
    // The field takes a value only in edit mode; without this the failure would be the one about a
    // record not being edited.
    periods.Edit();
    // The grid hands the field what was typed in the data's code page.
    const TErrorMessage shown =
        ShownFor([&] { periods.FieldByName("PERIOD_YEAR").SetAsString(Utf8ToAnsi("две")); });
    // Leaves edit mode after the refused value, before any expectation and before the blocks that
    // follow.
    periods.Cancel();
    // The sentence names the field by the caption „Година“, although the code reached it as
    // PERIOD_YEAR.
    EXPECT_EQ(shown.text, "„две“ не е цяло число (поле „Година“).");
    EXPECT_NE(shown.details.find("is not a valid integer value"), std::string::npos);
  }
  {
    SCOPED_TRACE("a key that refers to nothing");
    const TErrorMessage shown = ShownFor([&] {
      // The period is a real one, so the key -5 is the one that refers to nothing.
      m.Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (-5, 1, " +
             std::to_string(m.PeriodId()) + ")");
    });
    EXPECT_EQ(shown.text, "Избраната стойност я няма в списъка, от който трябва да бъде.");
    EXPECT_NE(shown.details.find("FOREIGN KEY"), std::string::npos);
  }
  {
    SCOPED_TRACE("a required column left empty");
    const TErrorMessage shown = ShownFor([&] {
      // The null is written out, since a column left out of the list could be filled from a
      // default. ROWS is quoted because it is a keyword of Firebird's SQL.
      m.Exec("insert into \"ROWS\" (profile_id, row_number) values (" +
             std::to_string(m.ProfileId()) + ", null)");
    });
    EXPECT_EQ(shown.text, "Поле „ROW_NUMBER“ трябва да има стойност.");
  }
  {
    SCOPED_TRACE("a key that is taken");
    const TErrorMessage shown = ShownFor([&] {
      // Repeats the key of the period the module already has, so the primary key refuses it.
      m.Exec("insert into period (period_id, period_type, period_year) values (" +
             std::to_string(m.PeriodId()) + ", 3, 2020)");
    });
    EXPECT_EQ(shown.text,
              "Такъв запис вече има: стойността трябва да бъде различна от тези на другите записи.");
  }
  {
    SCOPED_TRACE("a report saved on a full disk");
    // Said "Грешка при четене или запис на файл." without the file or why.
    TXmlDocument document(TXmlEscaping::kCharacterReferences);
    // Letters that do not compress, so the file outgrows the limit.
    std::string letters(200000, 'a');
    // A fixed seed gives the same letters on every run, so the size of the file does not vary.
    unsigned state = 12345;
    for (char& c : letters) {
      state = state * 1103515245u + 12345u;
      // The upper bits are used because the low bits of such a generator repeat after a few steps.
      // From the seed 12345 the first state is 3554416254; shifted by 16 it is 54236, which
      // divides by 26 without a remainder and gives 'a'. Letters spread over 26 values hold about
      // 4.7 bits each, so 200000 of them still need roughly 117500 bytes when compressed.
      c = static_cast<char>('a' + (state >> 16) % 26);
    }
    document.SetRoot("report").AddElement("rows").SetText(letters);
    const std::string path = m.Files() + "пълен.mrf";
    // Declared outside the block so that the result outlives the limit.
    TErrorMessage shown;
    {
      // The limit is in force just for the write; it ends with the block, before the expectations
      // can print anything.
      ScopedFileSizeLimit full(256);
      shown = ShownFor([&] { WriteReportFile(document, path); });
    }
    // The expected reason is that the file grew too large, a different one from the missing space
    // of the full-disk rows above.
    EXPECT_EQ(shown.text,
              "Файлът „" + path + "“ не може да бъде записан: файлът стана по-голям, отколкото дискът позволява.");
  }
  {
    SCOPED_TRACE("a report saved into a folder that is not there");
    TXmlDocument document(TXmlEscaping::kCharacterReferences);
    document.SetRoot("report");
    // The folder „няма“ is not created beforehand, so the write fails when the file is to be
    // created. The sentence still has to name the whole path and speak of writing.
    const std::string path = m.Files() + "няма/отчет.mrf";
    const TErrorMessage shown = ShownFor([&] { WriteReportFile(document, path); });
    EXPECT_EQ(shown.text,
              "Файлът „" + path + "“ не може да бъде записан: папката или файлът не съществува.");
  }
}

// The engine raises one failure from many places, each under its own code:
// the person reads the same sentence, with the arguments of the raise,
// whichever place it was.
TEST(ErrorTextTest, TheEnginesFailuresOfOneKindGetOneSentenceWhateverTheirCode) {
  struct TCase {
    // A reference to the engine's own constant, so its code, kind and text are those the program
    // raises with.
    const TTesselError& row;
    // Cyrillic arguments are given in the data's code page, as the engine carries them; the
    // expected sentences are in UTF-8, so the conversion is tested along the way.
    std::vector<TTesselFormatArg> args;
    std::string expected;
  };
  // Shared by the rows of one kind: a code that came to have a sentence of its own would differ
  // from this text.
  const std::string field = "В прочетените данни няма поле „СУМА“.";
  const std::string table = "В прочетените данни няма таблица „ПЛАН“.";
  const std::string unique = "Стойност се повтаря, а трябва да е една (ограничение „PK_PLAN“).";
  const std::string range = "Резултатът от действието „+“ е извън допустимите граници.";
  // Codes of one kind may carry different arguments. The two rows with the extra "T" must still
  // give the plain sentence about the field, without the table. The not-null rows pass the
  // constraint first and the field second, while the sentence names them the other way round.
  const TCase cases[] = {
      {kFieldNotFound30115, {Utf8ToAnsi("СУМА")}, field},
      {kFieldNameNotFound11419, {Utf8ToAnsi("СУМА")}, field},
      {kFieldNameNotFound30343, {Utf8ToAnsi("СУМА")}, field},
      {kOperatorFieldNotFound30197, {Utf8ToAnsi("СУМА")}, field},
      {kDropFieldNotFound30349, {Utf8ToAnsi("СУМА")}, field},
      {kLastAutoincFieldNotFound30337, {Utf8ToAnsi("СУМА")}, field},
      {kFieldNotFoundInTable11447, {Utf8ToAnsi("СУМА"), "T"}, field},
      {kGroupSelectFieldNotFound10341, {Utf8ToAnsi("СУМА"), "T"}, field},
      {kCannotFindField10305, {Utf8ToAnsi("СУМА")}, field},
      {kIndexFieldMissing20047, {Utf8ToAnsi("СУМА")}, field},
      {kTableNotFound10028, {Utf8ToAnsi("ПЛАН")}, table},
      {kTableNotExists11505, {Utf8ToAnsi("ПЛАН")}, table},
      {kPrimaryKeyDuplicate30319, {"PK_PLAN"}, unique},
      {kUniqueDuplicate30320, {"PK_PLAN"}, unique},
      {kNotNullViolated30026,
       {"NN_SUM", Utf8ToAnsi("СУМА")},
       "Поле „СУМА“ трябва да има стойност (ограничение „NN_SUM“)."},
      {kNotNullViolated30330,
       {"NN_SUM", Utf8ToAnsi("СУМА")},
       "Поле „СУМА“ трябва да има стойност (ограничение „NN_SUM“)."},
      {kCheckBelowMinimum30029,
       {"CK_SUM", Utf8ToAnsi("СУМА"), "0"},
       "Стойността в поле „СУМА“ не може да е по-малка от 0 (ограничение „CK_SUM“)."},
      {kArithmeticFailed30125, {"+", "Range check error"}, range},
      {kIntegerOverflow30122, {"+", "Integer"}, range},
      {kMemoryLimitExceeded30004, {1000000}, "Прочетените данни не се събират в паметта (най-много 1000000 байта)."},
      {kGetMemError30015, {"out of memory"}, "Прочетените данни не се събират в паметта."},
      {kCannotCreateFile10104, {"/tmp/t.tmp"}, "Файлът „/tmp/t.tmp“ не може да бъде създаден."},
      {kCannotOpenFile10105, {"/tmp/t.tmp", 2}, "Файлът „/tmp/t.tmp“ не може да бъде отворен."},
  };
  for (const TCase& c : cases) {
    // Names the failing code in the report, since many rows expect the same sentence.
    SCOPED_TRACE(c.row.code);
    const TErrorMessage shown = ShownFor([&] { throw ETesselException::CreateFmt(c.row, c.args); });
    EXPECT_EQ(shown.text, c.expected);
    // The engine's own text, in full, for whoever looks into the details.
    EXPECT_EQ(shown.details, AnsiToUtf8(ETesselException::CreateFmt(c.row, c.args).what()));
  }
}

// The text with every quoted particular (a file, an expression, a word of
// it) taken out: what the program itself says.
std::string OwnWords(std::string text) {
  // The search starts again from the beginning after each removal, which ends because every pass
  // takes out one opening quote. For example, "поле „SUMA“ липсва" becomes "поле  липсва".
  for (std::size_t open = text.find("„"); open != std::string::npos; open = text.find("„")) {
    const std::size_t close = text.find("“", open);
    // An opening quote without its closing one would be found again forever, so the rest of the
    // text is left as it is.
    if (close == std::string::npos) break;
    // The closing quote takes several bytes in UTF-8, so its whole length is added; adding 1 would
    // leave broken bytes behind.
    text.erase(open, close + std::string("“").size() - open);
  }
  return text;
}

bool HasLatinLetter(const std::string& text) {
  for (const char c : text) {
    // Byte by byte is enough: the bytes of a Cyrillic letter in UTF-8 lie outside ASCII and cannot
    // fall into these ranges.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  }
  return false;
}

// The failures of the code pages, the DBF reader's expressions, the engine's
// values and encodings, the application's helpers and its database files,
// raised by the calls that raise them in the program: each is said in a
// Bulgarian sentence with what it is about, its own English text only in
// the details.
TEST(ErrorTextTest, TheLayersOwnFailuresAreSaidInBulgarianWithWhatTheyAreAbout) {
  // Declared before the rows, whose callables refer to it, so the folder and its files are still
  // there whenever a row is raised.
  TTempFolder folder("");
  const std::string table_file = folder.Path() + "oborot.dbf";
  // A small table with one number field and one text field: enough for a filter to name a field
  // that exists, miss one that does not, and compare a number with a text.
  DbfBytes()
      .LanguageId(0xC9)
      .Field("SUMA", 'N', 10, 2)
      .Field("IME", 'C', 10)
      .Record({"12.50", "abc"})
      .WriteTo(table_file);
  // A filter set on the open table compiles at once.
  const auto filter = [&](const std::string& text) {
    // The text is captured by value because the parameter is gone once the callable has been
    // returned; the folder is captured by reference and outlives the rows.
    return [&folder, text] {
      // A new table for each call, so the second raise of a row does not meet a table left open by
      // the first.
      TDbfTable table;
      table.SetFilePath(folder.Path());
      table.SetTableName("oborot.dbf");
      table.SetReadOnly(true);
      // Opened before the filter is set, so the expression is checked against the fields of the
      // table and fails in SetFilter, inside the call.
      table.Open();
      table.SetFilter(text);
    };
  };
  const std::string taken = folder.Path() + "taken.mldb";
  // The temporary stream is closed at the end of the statement, so the file is on the disk before
  // any row runs.
  std::ofstream(taken) << "mine";
  // An ordinary file that a row below uses as if it were a folder, so no folder can be created
  // beneath it.
  std::ofstream(folder.Path() + "plain") << "x";
  struct Case {
    const char* name;
    std::function<void()> raise;
    // The details have no column here: the loop takes them from the failure itself.
    std::string text;
  };
  // The rows go through the calls that really fail, except for the workbook ones, which raise the
  // error directly. What they name, such as a file, an expression or a number, must come back in
  // the sentence.
  const Case cases[] = {
      // "'10C' не е ..." opens with Latin text and was shown as an unexpected error.
      {"a cell address that names no cell",
       [] { throw EWorkbookError(TWorkbookErrorKind::kBadAddress, "'10C' не е валиден адрес на клетка"); },
       "Невалиден адрес на клетка: адресът не сочи клетка на листа. Адресът е буквите на колоната и след тях "
       "номерът на реда."},
      {"a workbook that is damaged", [] { throw EWorkbookError(TWorkbookErrorKind::kDamaged, "damaged: SST"); },
       "Работната книга не може да бъде прочетена: файлът е повреден."},
      {"a code page no conversion knows", [] { CodePageToUtf8(620, "abc"); },
       "Кодовата страница 620 не се поддържа: текстът в нея не може да бъде превърнат."},
      {"a filter naming no field of the table", filter("NOPE = 1"),
       "Таблицата не може да бъде прочетена: изразът „NOPE = 1“ назовава поле „NOPE“, а в таблицата такова няма."},
      {"a filter with a text in the table's code page", filter(Utf8ToAnsi("NOPE = 'сметка'")),
       "Таблицата не може да бъде прочетена: изразът „NOPE = 'сметка'“ назовава поле „NOPE“, а в таблицата такова "
       "няма."},
      {"a filter with a bracket left open", filter("(SUMA > 1"),
       "Таблицата не може да бъде прочетена: в израза „(SUMA > 1“ има скоба без своята двойка."},
      {"a filter with two values side by side", filter("SUMA 1 > 0"),
       // The field as the expression's words name it.
       "Таблицата не може да бъде прочетена: в израза „SUMA 1 > 0“ липсва действие между „suma“ и „1“."},
      {"a filter with empty brackets", filter("SUMA > ()"),
       "Таблицата не може да бъде прочетена: в израза „SUMA > ()“ има празни скоби."},
      {"a filter comparing a number with a text", filter("SUMA > 'a'"),
       "Таблицата не може да бъде прочетена: в израза „SUMA > 'a'“ „>“ получава стойност от неподходящ вид."},
      {"a filter whose value is no condition", filter("SUMA"),
       "Таблицата не може да бъде прочетена: условието „SUMA“ не дава отговор „да“ или „не“."},
      {"an engine integer that overflows",
       [] {
         TTesselVariant sum;
         // The largest 32-bit integer; adding the 1 below would need 2147483648, which the type
         // cannot hold.
         sum.SetAsInteger(2147483647);
         TTesselVariant one;
         one.SetAsInteger(1);
         sum.Add(one);
       },
       "Прочетените данни не могат да бъдат обработени: цяло число излиза извън допустимите граници."},
      {"an engine position past its range",
       [] {
         TTesselInt64Array positions(3, 10, 100);
         // The 1 is made 64 bits wide before the shift, as shifting a 32-bit integer by 40 is
         // undefined. The position is 1099511627776.
         positions.Item(std::int64_t{1} << 40);
       },
       "Прочетените данни не могат да бъдат обработени: стойност излиза извън допустимите граници."},
      {"a text that is no hexadecimal", [] { FormatDecode(std::string_view("01G"), 16); },
       "Текстът не е записан в кодирането „Hexadecimal“ и не може да бъде превърнат в двоични данни."},
      {"an encoding no one registered", [] { FormatDecode(std::string_view("01"), 7); },
       "Няма кодиране на двоични данни с номер 7."},
      {"an index outside a list",
       [] {
         TIntList list;
         // The list has one element, so index 5 is outside it, and the sentence has to repeat that
         // number.
         list.Add(1);
         list.Items(5);
       },
       "В списъка няма елемент с номер 5."},
      {"a duplicate a list refuses",
       [] {
         TIntList list;
         // Order and the refusal of duplicates are set while the list is empty, so the first 3 is
         // accepted and the second one raises.
         list.SetSorted(true);
         list.SetDuplicates(TDuplicates::kError);
         list.Add(3);
         list.Add(3);
       },
       "Списъкът не допуска повтарящи се стойности."},
      {"stored settings that end inside a value",
       [] {
         // No bytes at all, so the very first read runs past the end. The vector is declared
         // before the reader and outlives it.
         const std::vector<std::uint8_t> none;
         TComponentReader reader(none);
         reader.ReadInt64();
       },
       "Записаните настройки свършват по-рано, отколкото трябва."},
      {"a database file that exists", [&] { CreateDatabaseFile(taken); },
       "Файлът на базата от данни „" + taken + "“ вече съществува."},
      {"a database folder under a file", [&] { CreateDatabaseFile(folder.Path() + "plain/sub/db.mldb"); },
       "Папката „" + folder.Path() + "plain/sub“ не може да бъде създадена: папката или файлът не съществува."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first of two raises of the row; the second, below, fetches the technical text. A row
    // must therefore fail the same way twice.
    const TErrorMessage shown = ShownFor(c.raise);
    EXPECT_EQ(shown.text, c.text);
    // Latin letters are allowed inside the quotes, where names and expressions stand; elsewhere
    // they would mean that an English text got into the sentence.
    EXPECT_FALSE(HasLatinLetter(OwnWords(shown.text))) << shown.text;
    // The failure's own text, for whoever looks into the details.
    std::string own;
    try {
      c.raise();
    } catch (const std::exception& error) {
      // If the second raise did not happen, this stays empty and the check below reports it.
      own = error.what();
    }
    EXPECT_FALSE(own.empty());
    // Texts of some layers are already in UTF-8 and others are in the data's code page, so either
    // form is accepted, but nothing may be added or cut.
    EXPECT_TRUE(shown.details == own || shown.details == AnsiToUtf8(own)) << shown.details;
  }
}

}  // namespace
