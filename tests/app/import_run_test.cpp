// Running import descriptions into the platform's memory data set, as the
// engine's Par and TB tables will take them: the same rows from delimited
// text (Windows-1251, UTF-8 with and without its mark, tabs), a workbook and
// a DBF table; the conditions; the conversions of every field type; the
// preview; and the failures, which append nothing.
#include "app/inputs/import_run.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/parts/import_targets.h"
#include "app/data/parse_amount.h"
#include "app/inputs/read_data_error.h"
#include "platform/data/memory_dataset.h"
#include "platform/io/temp_files.h"
#include "platform/text/codepage.h"
#include "platform/text/text_format.h"
#include "tests/app/support/amount_texts.h"
#include "tests/app/support/import_target_rows.h"
#include "tests/support/dbf_bytes.h"

namespace {

// The helpers write one small trial balance as text, workbook or DBF, and Description gives the
// settings that should bring the same rows out of each. RunImport then appends to tb_, or to a
// target a test defines itself. GoogleTest builds a new fixture for each test, so tb_ starts empty
// there, but a loop over cases inside one test has to empty it between successful imports.
class ImportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The field definitions have to exist before Open, and the labels are put on the data set once
    // it is open.
    DefineImportTarget(tb_, TImportSide::kTrialBalance);
    tb_.Open();
    SetImportTargetLabels(tb_, TImportSide::kTrialBalance);
  }

  // The name is appended directly, so this relies on the folder's path ending in a separator.
  std::string File(const std::string& name) const { return folder_.Path() + name; }

  // The trial balance the sources below hold, under one header row:
  // account, name, opening debit, closing credit.
  static TRows SourceRows() {
    // The name of 6010 holds both a semicolon and quotes, so it only survives a text file if it is
    // quoted and its quotes are doubled. The last three rows are there to be dropped: a blank one,
    // a total, and an amount without an account.
    return {{"Сметка", "Име", "НС Дебит", "КС Кредит"},
            {"6010", "Каса; лева \"БГН\"", "1 234,50", ""},
            {"60101", "Подсметка", "10", "2,25"},
            {"", "", "", ""},
            {"ОБЩО", "", "1 244,50", "2,25"},
            {"", "бележка без сметка", "5", ""}};
  }

  // The description the sources share; DBF columns are field names.
  static TImportDescription Description(TImportSourceKind source) {
    TImportDescription d;
    d.source = source;
    const bool dbf = source == TImportSourceKind::kDbf;
    // WriteDbf leaves the header row out, because a DBF table carries its column names as fields.
    // Data therefore starts at record 1 there and at row 2 elsewhere.
    d.header_rows = dbf ? 0 : 1;
    d.first_row = dbf ? 1 : 2;
    d.thousand_separator = ' ';
    // The spellings differ on purpose of coverage: a column is given by letter or by number ("4"
    // is the closing credit), and "kskt" has to find the DBF field KSKT whatever its case.
    d.mappings = {{"Сметка", dbf ? "SM" : "A"},
                  {"nsdt", dbf ? "NSDT" : "C"},
                  {"кс кредит", dbf ? "kskt" : "4"}};
    // Drops the blank row and also the last one, which has an amount of 5 but no account.
    d.skip_empty = {dbf ? "SM" : "A"};
    // The cell reads "ОБЩО" and the column is given as "a", so both comparisons must ignore case.
    // If the row were kept, its 1 244,50 would arrive as a third row.
    d.skip_texts = {{dbf ? "SM" : "a", "Общо"}};
    return d;
  }

  // Only the account, the opening debit and the closing credit are mapped, so the four fields
  // between them stay null. The closing credit of 6010 is null too, because an empty amount is not
  // stored as 0.
  static TRows Expected() {
    return {{"6010", "1234,5", "<null>", "<null>", "<null>", "<null>", "<null>"},
            {"60101", "10", "<null>", "<null>", "<null>", "<null>", "2,25"}};
  }

  std::string WriteText(const std::string& name, const std::string& prefix, bool utf8, char delimiter) {
    std::string text = prefix;
    for (const auto& row : SourceRows()) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) text += delimiter;
        // Decided on the value before its quotes are doubled. A tab inside a cell would not cause
        // quoting, so SourceRows must not hold one while the tab-delimited case uses this helper.
        const bool quote = row[i].find_first_of(";\"") != std::string::npos;
        std::string value = row[i];
        // Doubles each quote. The new one goes in at the found position and pushes the old one to
        // at + 1, so the search resumes at at + 2; resuming any earlier would find the same quote
        // again and never end. The name of 6010 ends up as "Каса; лева ""БГН""".
        for (std::size_t at = value.find('"'); at != std::string::npos; at = value.find('"', at + 2)) {
          value.insert(at, "\"");
        }
        text += quote ? "\"" + value + "\"" : value;
      }
      text += "\r\n";
    }
    WriteFileBytes(File(name), utf8 ? text : Utf8ToAnsi(text));
    return File(name);
  }

  std::string WriteWorkbook() {
    const std::string path = File("оборотна.xlsx");
    lxw_workbook* workbook = workbook_new(path.c_str());
    // An empty first sheet, so that an import which ignored the sheet name and took the first one
    // would find no rows.
    workbook_add_worksheet(workbook, "Друг");
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Ведомост");
    const TRows rows = SourceRows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        const std::string& value = rows[r][c];
        double number = 0;
        std::string plain = value;
        std::erase(plain, ' ');
        // Texts that parse as numbers are stored as number cells, accounts included. The expected
        // "6010" therefore also checks that a number cell comes back as account text without a
        // decimal part. The header row is kept as text.
        if (r > 0 && !plain.empty() && TryStrToFloat(plain, number)) {
          worksheet_write_number(sheet, r, c, number, nullptr);
        } else if (!value.empty()) {
          worksheet_write_string(sheet, r, c, value.c_str(), nullptr);
        }
      }
    }
    // Closing is what writes the file and frees the workbook, so the path is of no use to a reader
    // before this call.
    EXPECT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    return path;
  }

  std::string WriteDbf() {
    DbfBytes bytes;
    // The language id tells the reader how to decode the text, so it has to agree with the code
    // page 866 used for the values below.
    bytes.LanguageId(0x26).Field("SM", 'C', 8).Field("NAME", 'C', 20).Field("NSDT", 'N', 12, 2)
        .Field("KSKT", 'N', 12, 2);
    const TRows rows = SourceRows();
    // Skips the header, so record n holds row n of SourceRows, counted from 0 at the header.
    for (std::size_t r = 1; r < rows.size(); ++r) {
      std::vector<std::string> values;
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        std::string value = Utf8ToCodePage(866, rows[r][c]);
        if (c >= 2) {
          // Amounts are laid out as a numeric field holds them: no group blanks, a decimal point,
          // right-aligned. "1 234,50" becomes "1234.50" with five blanks before it, and an empty
          // amount becomes twelve blanks.
          std::erase(value, ' ');
          std::replace(value.begin(), value.end(), ',', '.');
          // The 12 is the width declared for NSDT and KSKT. The subtraction is unsigned, so a
          // longer amount in SourceRows would wrap round instead of giving no padding.
          value.insert(0, 12 - value.size(), ' ');
        }
        values.push_back(value);
      }
      bytes.Record(values);
    }
    const std::string path = File("oborot.dbf");
    bytes.WriteTo(path);
    return path;
  }

  TTempFolder folder_{""};
  TMemoryDataSet tb_;
};

TEST_F(ImportRunTest, EverySourceKindAppendsTheMappedRowsItsConditionsKeep) {
  struct Case {
    const char* name;
    TImportSourceKind source;
    std::string file;
    std::function<void(TImportDescription&)> adjust;
  };
  // The files are written while this array is built, before the first case runs, so each needs a
  // name of its own.
  const Case cases[] = {
      {"CSV in Windows-1251", TImportSourceKind::kText, WriteText("ведомост.csv", "", false, ';'),
       nullptr},
      {"CSV in UTF-8 with its mark", TImportSourceKind::kText,
       WriteText("bom.csv", "\xEF\xBB\xBF", true, ';'), nullptr},
      {"CSV in UTF-8 without a mark", TImportSourceKind::kText, WriteText("utf8.csv", "", true, ';'),
       [](TImportDescription& d) { d.encoding = TTextEncoding::kUtf8; }},
      {"TSV", TImportSourceKind::kText, WriteText("tabs.txt", "", false, '\t'),
       [](TImportDescription& d) { d.delimiter = '\t'; }},
      {"workbook", TImportSourceKind::kExcel, WriteWorkbook(),
       [](TImportDescription& d) { d.sheet = "ВЕДОМОСТ"; }},
      {"DBF table in code page 866", TImportSourceKind::kDbf, WriteDbf(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // RunImport appends, so without this the second case would find four rows instead of two.
    tb_.EmptyTable();
    TImportDescription description = Description(c.source);
    if (c.adjust) c.adjust(description);
    // The bytes are compared again after the run, to show that importing leaves the source file as
    // it was.
    const std::string before = ReadFileBytes(c.file);
    EXPECT_EQ(RunImport(description, c.file, tb_), 2);
    EXPECT_EQ(Contents(tb_), Expected());
    EXPECT_EQ(ReadFileBytes(c.file), before);
  }
}

TEST_F(ImportRunTest, ValuesBecomeWhatTheirFieldsHold) {
  TMemoryDataSet target;
  // The size counts characters, not bytes: "текст на ред" is cut to its first six, "текст " with
  // the blank at the end.
  target.FieldDefs().Add("T", TFieldType::ftString, 6);
  target.FieldDefs().Add("N", TFieldType::ftFloat);
  target.FieldDefs().Add("C", TFieldType::ftCurrency);
  target.FieldDefs().Add("I", TFieldType::ftInteger);
  target.FieldDefs().Add("D", TFieldType::ftDate);
  target.Open();
  TImportDescription d;
  d.mappings = {{"T", "1"}, {"N", "2"}, {"C", "3"}, {"I", "4"}, {"D", "5"}};
  // None of these is the comma and dd.mm.yyyy that the other tests rely on, so the values only
  // convert if the description's own settings are used.
  d.decimal_separator = '.';
  d.thousand_separator = '\'';
  d.date_format = "d/m/yy";
  const std::string file = File("values.csv");
  // The two-digit years fall in different centuries: 24 gives 2024 and 99 gives 1999. The currency
  // 0.00006 is rounded to four decimals, 0,0001. An empty cell is null in the integer and date
  // fields but an empty text in the string field.
  WriteFileBytes(file, Utf8ToAnsi("текст на ред;1'234.5;-0.125;+42;1/2/24\n"
                                  "\"дълъг текст\";1e3;  7  ;;31/12/99\n"
                                  ";-.5;0.00006;-3;\n"));
  EXPECT_EQ(RunImport(d, file, target), 3);
  EXPECT_EQ(Contents(target),
            (TRows{{"текст ", "1234,5", "-0,125", "42", "01.02.2024"},
                   {"дълъг ", "1000", "7", "<null>", "31.12.1999"},
                   {"", "-0,5", "0,0001", "-3", "<null>"}}));
}

// Regression: the thousand separator was dropped wherever it stood, so with
// it a point "7.00" read as 700; a no-break space was no blank to
// ThousandSeparator=Space; and a currency went through a double.
TEST_F(ImportRunTest, ThousandSeparatorsStandBetweenGroupsOfThreeDigits) {
  struct Case {
    const char* text;         // UTF-8; the file is written in `encoding`
    TTextEncoding encoding;
    char decimal;
    char thousand;
    const char* amount;       // as the currency field shows it; null: refused
  };
  constexpr TTextEncoding k1251 = TTextEncoding::kWindows1251;
  constexpr TTextEncoding kUtf8 = TTextEncoding::kUtf8;
  // In "1234 567" the first group is too long, and "1 234e2" mixes groups with an exponent, though
  // "1e3" alone is taken. The sixteen digits of "99 999 999 999 999,99" show an exact conversion:
  // doubles of that size lie 1/64 apart, so going through one would give ,9844.
  const Case cases[] = {
      {"12 345,67", k1251, ',', ' ', "12345,67"},
      {"12\u00a0345,67", k1251, ',', ' ', "12345,67"},         // the byte A0
      {"-1\u00a0234\u00a0567,5", kUtf8, ',', ' ', "-1234567,5"},
      {"8\u202f765,43", kUtf8, ',', ' ', "8765,43"},
      {"99 999 999 999 999,99", k1251, ',', ' ', "99999999999999,99"},
      {"1.234,5", k1251, ',', '.', "1234,5"},
      {"1'234.56", k1251, '.', '\'', "1234,56"},
      {"1234,5", k1251, ',', ' ', "1234,5"},                    // no groups at all
      {"1e3", k1251, ',', ' ', "1000"},
      {"7.00", k1251, ',', '.', nullptr},                       // a group of two
      {"1.50", k1251, ',', '.', nullptr},
      {"1 2 3", k1251, ',', ' ', nullptr},
      {"1234 567", k1251, ',', ' ', nullptr},
      {"1\t234", k1251, ',', ' ', nullptr},
      {"1 234e2", k1251, ',', ' ', nullptr},
      {"1 234,5 6", k1251, ',', ' ', nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tb_.EmptyTable();
    TImportDescription d;
    d.mappings = {{"nsdt", "A"}};
    // With a semicolon between columns, the commas and the tab in these texts stay inside column A
    // and reach the amount conversion whole.
    d.delimiter = ';';
    d.encoding = c.encoding;
    d.decimal_separator = c.decimal;
    d.thousand_separator = c.thousand;
    const std::string line = std::string(c.text) + "\r\n";
    // The narrow no-break space U+202F has no byte in Windows-1251, so a case that uses it must be
    // written as UTF-8.
    WriteFileBytes(File("amount.csv"), c.encoding == kUtf8 ? line : Utf8ToAnsi(line));
    if (c.amount == nullptr) {
      try {
        RunImport(d, File("amount.csv"), tb_);
        // Reached only when RunImport returns normally. An exception of another type is not caught
        // here and fails the test by itself.
        ADD_FAILURE() << "no failure";
      } catch (const EReadDataError& error) {
        // The message is UTF-8 whatever the file's encoding, and ShownValue makes hidden blanks
        // visible: "1\t234" is reported as "1[U+0009]234".
        EXPECT_EQ(error.what(), "Стойността не може да бъде заредена: „" + ShownValue(c.text) + "“ (файл „" +
                                    File("amount.csv") + "“, ред 1, колона A) не е число.");
      }
      continue;
    }
    EXPECT_EQ(RunImport(d, File("amount.csv"), tb_), 1);
    EXPECT_EQ(Contents(tb_), (TRows{{"<null>", c.amount, "<null>", "<null>", "<null>", "<null>", "<null>"}}));
  }
}

// Regression: an import read ",5" as 0,50 where a workbook refused it, a
// no-break space after an amount was refused where a space was taken, and a
// refusal named the row and column but not the file. Every text of the one
// table goes through a text source as through a workbook cell.
TEST_F(ImportRunTest, AnAmountTextReadsTheOneGrammarAndARefusalNamesTheFile) {
  TImportDescription d;
  d.mappings = {{"nsdt", "A"}};
  d.encoding = TTextEncoding::kUtf8;
  d.thousand_separator = ' ';
  const std::string path = File("суми.csv");
  for (const TAmountTextCase& c : kAmountTexts) {
    SCOPED_TRACE(c.text);
    tb_.EmptyTable();
    WriteFileBytes(path, std::string(c.text) + "\r\n");
    if (c.expected == TExpectedAmount::kAmount) {
      // An assertion, not an expectation, because the lines after it read the first row and need
      // one to be there.
      ASSERT_EQ(RunImport(d, path, tb_), 1);
      tb_.First();
      // Compares the raw integer of the currency, so a difference in the last decimal cannot be
      // lost in formatting.
      EXPECT_EQ(tb_.FieldByName("nsdt").AsLargeInt(), c.raw);
      continue;
    }
    const std::string should_be = c.expected == TExpectedAmount::kNotAnAmount
                                      ? "не е число"
                                      : "е извън допустимите граници на сумите (по абсолютна стойност до "
                                        "922 337 203 685 477,58)";
    try {
      RunImport(d, path, tb_);
      ADD_FAILURE() << "no failure";
    } catch (const EReadDataError& error) {
      // Shown with its hidden blanks, and a figure beyond the range grouped
      // as the limit beside it.
      const std::string shown = c.expected == TExpectedAmount::kNotAnAmount ? ShownValue(c.text)
                                                                            : GroupedFigure(ShownValue(c.text));
      EXPECT_EQ(error.what(), "Стойността не може да бъде заредена: „" + shown + "“ (файл „" + path +
                                  "“, ред 1, колона A) " + should_be + ".");
    }
    // Accepted texts have already left through the continue above, so this checks refusals only.
    EXPECT_TRUE(tb_.IsEmpty());
  }
}

// Regression: a DBF source's amount beyond the range was shown as the double
// it becomes ("922337203685478"), not as the field holds it.
TEST_F(ImportRunTest, ADbfAmountBeyondTheRangeIsShownAsTheFieldHoldsIt) {
  const std::string path = File("голяма.dbf");
  // Both values fill the 22 characters of NS exactly. The first record stands at the limit and is
  // accepted, while the second passes it by 0.0008. The error must therefore name record 2, and
  // the table must still be empty although record 1 was good.
  DbfBytes()
      .LanguageId(0x26)
      .Field("SM", 'C', 8)
      .Field("NS", 'N', 22, 4)
      .Record({"6010", "    922337203685477.58"})
      .Record({"6020", " -922337203685477.5808"})
      .WriteTo(path);
  TImportDescription d;
  d.source = TImportSourceKind::kDbf;
  d.mappings = {{"smetka", "SM"}, {"nsdt", "NS"}};
  try {
    RunImport(d, path, tb_);
    ADD_FAILURE() << "no failure";
  } catch (const EReadDataError& error) {
    EXPECT_EQ(error.what(), "Стойността не може да бъде заредена: „-922 337 203 685 477.5808“ (файл „" + path +
                                "“, запис 2, поле NS) е извън допустимите граници на сумите (по абсолютна "
                                "стойност до 922 337 203 685 477,58).");
  }
  EXPECT_TRUE(tb_.IsEmpty());
}

TEST_F(ImportRunTest, AValueThatDoesNotFitItsFieldAppendsNothing) {
  TMemoryDataSet target;
  target.FieldDefs().Add("C", TFieldType::ftCurrency);
  target.FieldDefs().Add("I", TFieldType::ftInteger);
  target.FieldDefs().Add("D", TFieldType::ftDate);
  target.Open();
  // Separators and date format stay at their defaults, which is why "1.5" and "1 000" are refused:
  // the decimal mark is a comma and no thousand separator is set.
  TImportDescription d;
  d.mappings = {{"C", "A"}, {"I", "B"}, {"D", "C"}};
  struct Case {
    const char* line;
    std::string message;
  };
  const std::string prefix = "Стойността не може да бъде заредена: ";
  const std::string in_file = " (файл „" + File("bad.csv") + "“, ";
  const Case cases[] = {
      {"12а;1;", prefix + "„12а“" + in_file + "ред 2, колона A) не е число."},
      {"1.5;1;", prefix + "„1.5“" + in_file + "ред 2, колона A) не е число."},
      {"1 000;1;", prefix + "„1 000“" + in_file + "ред 2, колона A) не е число."},
      {"inf;1;", prefix + "„inf“" + in_file + "ред 2, колона A) не е число."},
      {"1e300;1;", prefix + "„1e300“" + in_file +
                       "ред 2, колона A) е извън допустимите граници на сумите (по абсолютна стойност до "
                       "922 337 203 685 477,58)."},
      {"1;2,5;", prefix + "„2,5“" + in_file + "ред 2, колона B) не е цяло число."},
      {"1;1;31.02.2024", prefix + "„31.02.2024“" + in_file + "ред 2, колона C) не е дата във вида dd.mm.yyyy."},
      {"1;1;1.2.2024г", prefix + "„1.2.2024г“" + in_file + "ред 2, колона C) не е дата във вида dd.mm.yyyy."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A good line comes before the bad one. The message must then name row 2, and an empty target
    // proves that the good row was not left behind.
    WriteFileBytes(File("bad.csv"), Utf8ToAnsi("1;1;01.01.2024\n" + std::string(c.line) + "\n"));
    try {
      RunImport(d, File("bad.csv"), target);
      ADD_FAILURE() << "no failure";
    } catch (const EReadDataError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_TRUE(target.IsEmpty());
  }
}

TEST_F(ImportRunTest, ASourceOrDescriptionThatDoesNotFitFailsWithItsReason) {
  const std::string csv = WriteText("ведомост.csv", "", false, ';');
  const std::string xlsx = WriteWorkbook();
  const std::string dbf = WriteDbf();
  const std::string open_quote = File("quote.csv");
  // The quote takes in the line break and everything after it, so the error names record 1, where
  // it was opened, not the end of the file.
  WriteFileBytes(open_quote, "6010;\"Каса\n6020;1\n");
  const std::string not_understood = "Описанието за зареждане не може да бъде прочетено: ";
  struct Case {
    const char* name;
    TImportSourceKind source;
    std::string file;
    std::function<void(TImportDescription&)> adjust;
    std::string message;  // its beginning
  };
  // The sources are sound by themselves except the unclosed quote; the rest fail through a
  // mismatch with the description, a wrong format or a path that is no file. The SMETKA case
  // leaves the mappings valid, so columns named only in a condition must be checked too.
  const Case cases[] = {
      {"a field the target lacks", TImportSourceKind::kText, csv,
       [](TImportDescription& d) { d.mappings.push_back({"Параграф", "B"}); },
       not_understood + "полето „Параграф“ не е поле на таблицата, в която се зарежда."},
      {"a sheet the workbook lacks", TImportSourceKind::kExcel, xlsx,
       [](TImportDescription& d) { d.sheet = "Лист 3"; },
       "Листът „Лист 3“ липсва в работната книга „" + xlsx + "“."},
      {"a text file read as a workbook", TImportSourceKind::kExcel, csv, nullptr,
       "Работната книга „" + csv + "“ не може да бъде прочетена: файлът не е работна книга (.xls или .xlsx)."},
      {"a field the DBF table lacks", TImportSourceKind::kDbf, dbf,
       [](TImportDescription& d) { d.skip_empty = {"SMETKA"}; },
       "В DBF файла липсва нужното поле: SMETKA (файл „" + dbf + "“)"},
      {"a workbook read as a DBF table", TImportSourceKind::kDbf, xlsx, nullptr,
       "Файлът не може да бъде прочетен като DBF таблица: „" + xlsx + "“"},
      {"a missing file", TImportSourceKind::kText, File("няма.csv"), nullptr,
       "Файлът „" + File("няма.csv") + "“ не може да бъде прочетен: няма такъв файл."},
      {"a folder", TImportSourceKind::kText, folder_.Path(), nullptr,
       "Файлът „" + folder_.Path() + "“ не може да бъде прочетен: това не е файл."},
      {"a quote left open", TImportSourceKind::kText, open_quote, nullptr,
       "Във файла „" + open_quote + "“ кавичките, отворени в запис 1, не са затворени."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImportDescription description = Description(c.source);
    if (c.adjust) c.adjust(description);
    try {
      RunImport(description, c.file, tb_);
      ADD_FAILURE() << "no failure";
    } catch (const EReadDataError& error) {
      // Only the beginning is compared, so a case may leave out whatever detail follows it in the
      // message.
      EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message);
    }
    EXPECT_TRUE(tb_.IsEmpty());
  }
}

TEST_F(ImportRunTest, ThePreviewShowsTheFirstRowsAsTheSourceHasThem) {
  const std::string csv = WriteText("ведомост.csv", "", false, ';');
  // The header counts towards the three rows, and cells stay as text: the amount is still "1
  // 234,50", with neither the conditions nor the conversions applied.
  TImportPreview preview = PreviewImportSource(Description(TImportSourceKind::kText), csv, 3);
  EXPECT_TRUE(preview.field_names.empty());
  EXPECT_EQ(preview.row_numbers, (std::vector<int>{1, 2, 3}));
  const TRows rows = SourceRows();
  EXPECT_EQ(preview.rows, TRows(rows.begin(), rows.begin() + 3));
  EXPECT_EQ(preview.column_count, 4);

  // The limit of 100 exceeds the table, so all five records come back, including the blank one and
  // the total that an import would skip.
  preview = PreviewImportSource(Description(TImportSourceKind::kDbf), WriteDbf(), 100);
  EXPECT_EQ(preview.field_names, (std::vector<std::string>{"SM", "NAME", "NSDT", "KSKT"}));
  EXPECT_EQ(preview.row_numbers, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(preview.rows[0][0], "6010");
}

}  // namespace
