// The import description's text form: what a description written by the
// wizard says comes back whole, defaults, and every text this reader does
// not understand refused with what it did not understand.
#include "app/inputs/import_description.h"

#include <gtest/gtest.h>

#include <string>

#include "app/inputs/read_data_error.h"

namespace {

constexpr const char* kHead = "[Common]\nFormat=MirolImport\nVersion=1\n";

TImportDescription FullDescription() {
  TImportDescription d;
  d.source = TImportSourceKind::kExcel;
  d.file_name = "/home/счетоводител/Оборотна ведомост.xlsx";
  d.sheet = "Лист 1";
  d.header_rows = 2;
  d.first_row = 4;
  d.mappings = {{"Сметка", "A"}, {"nsdt", "3"}, {"КС Кредит", "ab"}};
  d.delimiter = '\t';
  d.quote.reset();
  d.encoding = TTextEncoding::kUtf8;
  d.decimal_separator = '.';
  d.thousand_separator = ' ';
  d.date_format = "d/m/yy";
  d.skip_empty = {"A", "C"};
  d.skip_texts = {{"B", "Общо за клас"}, {"A", "x=y;z"}};
  return d;
}

TEST(ImportDescriptionTest, AWrittenDescriptionReadsBackAsItWas) {
  TImportDescription d = FullDescription();
  const std::string text = ImportDescriptionText(d);
  // Windows-1251, as the profile keeps its texts: "С" is the byte 0xD1.
  EXPECT_NE(text.find("\r\n[Mappings]\r\n\xD1\xEC\xE5\xF2\xEA\xE0=A\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(0, 3), "[Co");
  EXPECT_EQ(ParseImportDescription(text), d);

  // A character Windows-1251 lacks: the text becomes UTF-8 with its mark.
  d.mappings[0].field = "Сметка ∑";
  const std::string utf8 = ImportDescriptionText(d);
  EXPECT_EQ(utf8.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(ParseImportDescription(utf8), d);

  const TImportDescription defaults;
  TImportDescription minimal = defaults;
  minimal.mappings = {{"Shif", "A"}};
  EXPECT_EQ(ParseImportDescription(ImportDescriptionText(minimal)), minimal);
}

TEST(ImportDescriptionTest, MissingKeysTakeTheirDefaults) {
  const TImportDescription d = ParseImportDescription(
      "; made by hand\n"
      "[COMMON]\n"
      "  format = MirolImport \n"
      "version=1\n"
      "HeaderRows=3\n"
      "\n"
      "[mappings]\n"
      "Параграф=b\n");
  EXPECT_EQ(d.source, TImportSourceKind::kText);
  EXPECT_EQ(d.header_rows, 3);
  EXPECT_EQ(d.first_row, 4);
  EXPECT_EQ(d.mappings, (std::vector<TImportMapping>{{"Параграф", "b"}}));
  EXPECT_EQ(d.delimiter, ';');
  EXPECT_EQ(d.quote, '"');
  EXPECT_EQ(d.encoding, TTextEncoding::kWindows1251);
  EXPECT_EQ(d.decimal_separator, ',');
  EXPECT_FALSE(d.thousand_separator.has_value());
  EXPECT_EQ(d.date_format, "dd.mm.yyyy");
  EXPECT_TRUE(d.skip_empty.empty());
  EXPECT_TRUE(d.skip_texts.empty());
}

TEST(ImportDescriptionTest, ATextThisReaderDoesNotUnderstandIsRefusedNamingWhat) {
  const std::string map = "[Mappings]\nShif=A\n";
  struct Case {
    std::string text;
    std::string what;
  };
  const Case cases[] = {
      // A description of another import program.
      {"[Common]\nImportType=1\nFileName=c:\\b3.xls\n[Mappings]\nShif=A\n",
       "непознат ключ „ImportType“ в раздел [Common]"},
      {"[Common]\nFileName=b3.csv\n" + map,
       "липсват ключовете Format=MirolImport и Version=1 в раздел [Common] (описание на друга "
       "програма?)"},
      {"[Common]\nFormat=SMImport\nVersion=1\n" + map, "непознат вид описание „SMImport“"},
      {"[Common]\nFormat=MirolImport\nVersion=2\n" + map, "непозната версия на описанието „2“"},
      {std::string(kHead) + "[Options]\n" + map, "непознат раздел [Options]"},
      {std::string(kHead) + "SourceType=Access\n" + map, "непознат вид на източника „Access“"},
      {std::string(kHead) + "HeaderRows=две\n" + map,
       "стойността „две“ на ключа HeaderRows не е цяло число от 0 до 1000"},
      {std::string(kHead) + "HeaderRows=1001\n" + map,
       "стойността „1001“ на ключа HeaderRows не е цяло число от 0 до 1000"},
      {std::string(kHead) + "HeaderRows=2\nFirstRow=2\n" + map,
       "първият ред с данни (FirstRow) е заглавен ред"},
      {std::string(kHead) + "Sheet=A\nsheet=B\n" + map, "ключът „sheet“ е даден два пъти"},
      {std::string(kHead) + map + "shif=B\n", "полето „shif“ е назовано два пъти"},
      {std::string(kHead) + "[Mappings]\n", "няма нито едно поле в раздел [Mappings]"},
      {std::string(kHead) + "[Mappings]\nShif=A1\n", "„A1“ не е буква или номер на колона"},
      {std::string(kHead) + "[Mappings]\nShif=0\n", "„0“ не е буква или номер на колона"},
      {std::string(kHead) + "[Mappings]\nShif=\n", "ключът Shif не назовава колона"},
      {std::string(kHead) + "SourceType=DBF\n[Mappings]\nShif=PAR-1\n",
       "„PAR-1“ не е име на поле на DBF таблица"},
      {std::string(kHead) + map + "[Text]\nDelimiter=;;\n",
       "стойността „;;“ на ключа Delimiter не е един знак"},
      {std::string(kHead) + map + "[Text]\nQuote=\x01\n",
       "стойността „\x01“ на ключа Quote не е един знак"},
      {std::string(kHead) + map + "[DataFormat]\nDecimalSeparator=ю\n",
       "стойността „ю“ на ключа DecimalSeparator не е един знак"},
      {std::string(kHead) + map + "[Text]\nCodePage=866\n", "непозната кодова таблица „866“"},
      {std::string(kHead) + map + "[DataFormat]\nDateFormat=\n", "празен формат на датите"},
      {std::string(kHead) + map + "[Condition]\nSkipText0=A;x\n",
       "непознат ключ „SkipText0“ в раздел [Condition]"},
      {std::string(kHead) + map + "[Condition]\nSkipText100=A;x\n",
       "непознат ключ „SkipText100“ в раздел [Condition]"},
      {std::string(kHead) + map + "[Condition]\nSkipText1=A\n",
       "условието SkipText1 не е от вида колона;текст"},
      {std::string(kHead) + map + "[Condition]\nSkipEmpty=A;;B\n",
       "ключът SkipEmpty не назовава колона"},
      {std::string(kHead) + "Shif\n", "ред 4 „Shif“ не е от вида ключ=стойност"},
      {"Format=MirolImport\n", "ред 1 „Format=MirolImport“ е извън раздел"},
      {std::string(kHead) + "[Mappings\n", "ред 4 не е име на раздел"},
      // One mark for both read 7.00 as 700 and 1.50 as 150.
      {std::string(kHead) + map + "[DataFormat]\nDecimalSeparator=.\nThousandSeparator=.\n",
       "ключовете DecimalSeparator и ThousandSeparator в раздел [DataFormat] са един и същ знак „.“ "
       "(десетичният знак и разделителят на хилядите трябва да са различни)"},
      {std::string(kHead) + map + "[DataFormat]\nThousandSeparator=,\n",
       "ключовете DecimalSeparator и ThousandSeparator в раздел [DataFormat] са един и същ знак „,“ "
       "(десетичният знак и разделителят на хилядите трябва да са различни)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseImportDescription(c.text);
      ADD_FAILURE() << "not refused";
    } catch (const EReadDataError& error) {
      EXPECT_EQ(error.what(), "Описанието за зареждане не може да бъде прочетено: " + c.what + ".");
    }
  }
}

// A separator equal to the field delimiter was taken: with Delimiter=; and
// DecimalSeparator=; the line "6010;7;50" stored 7, and with
// ThousandSeparator=; "6010;1;234,50" stored 1. Every pair of the four marks
// is refused, named by its keys; marks that differ, however spelled, pass.
TEST(ImportDescriptionTest, EveryPairOfEqualMarksIsRefusedNamingTheKeys) {
  const std::string head = std::string(kHead) + "[Mappings]\nShif=A\n";
  const std::string numbers_reason = " (знак от числата не може да е и разделител на полетата или кавички)";
  struct Case {
    std::string text;
    std::string what;
  };
  const Case refused[] = {
      {head + "[Text]\nDelimiter=;\n[DataFormat]\nDecimalSeparator=;\n",
       "ключът Delimiter в раздел [Text] и ключът DecimalSeparator в раздел [DataFormat] са един и същ знак „;“" +
           numbers_reason},
      {head + "[Text]\nDelimiter=;\n[DataFormat]\nThousandSeparator=;\n",
       "ключът Delimiter в раздел [Text] и ключът ThousandSeparator в раздел [DataFormat] са един и същ знак „;“" +
           numbers_reason},
      {head + "[Text]\nDelimiter=,\n",  // the decimal mark's default
       "ключът Delimiter в раздел [Text] и ключът DecimalSeparator в раздел [DataFormat] са един и същ знак „,“" +
           numbers_reason},
      {head + "[Text]\nDelimiter=Tab\nQuote=.\n[DataFormat]\nDecimalSeparator=.\n",
       "ключът Quote в раздел [Text] и ключът DecimalSeparator в раздел [DataFormat] са един и същ знак „.“" +
           numbers_reason},
      {head + "[Text]\nQuote='\n[DataFormat]\nThousandSeparator='\n",
       "ключът Quote в раздел [Text] и ключът ThousandSeparator в раздел [DataFormat] са един и същ знак „'“" +
           numbers_reason},
      {head + "[Text]\nDelimiter=|\nQuote=|\n",
       "ключовете Delimiter и Quote в раздел [Text] са един и същ знак „|“ "
       "(разделителят на полетата и кавичките трябва да са различни)"},
      {head + "[Text]\nDelimiter=tab\n[DataFormat]\nThousandSeparator=Space\nDecimalSeparator=Space\n",
       "стойността „Space“ на ключа DecimalSeparator не е един знак"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    try {
      ParseImportDescription(c.text);
      ADD_FAILURE() << "not refused";
    } catch (const EReadDataError& error) {
      EXPECT_EQ(error.what(), "Описанието за зареждане не може да бъде прочетено: " + c.what + ".");
    }
  }
  const std::string accepted[] = {
      head + "[Text]\nDelimiter=Tab\n[DataFormat]\nThousandSeparator=Space\n",
      head + "[Text]\nDelimiter=;\nQuote=\n[DataFormat]\nDecimalSeparator=\"\nThousandSeparator=.\n",
      head + "[Text]\nDelimiter=.\n[DataFormat]\nDecimalSeparator=,\nThousandSeparator=\n",
  };
  for (const std::string& text : accepted) {
    SCOPED_TRACE(text);
    EXPECT_NO_THROW(ParseImportDescription(text));
  }
}

// A delimiter or quote that can stand inside a number was taken and cut
// amounts: Delimiter=5 stored 1 for "6010515.00", Delimiter=- dropped the
// middle of "6010--15.00". A digit, a sign or the exponent letter is refused
// in either key, naming it and the number marks it must differ from.
TEST(ImportDescriptionTest, ADelimiterOrQuoteThatStandsInNumbersIsRefused) {
  const std::string head = std::string(kHead) + "[Mappings]\nShif=A\n[DataFormat]\nDecimalSeparator=.\n";
  const std::string tail =
      ", който стои в числата (цифра, знак + или -, буквата E на степента); разделителят на полетата и кавичките "
      "трябва да се различават от тях и от DecimalSeparator и ThousandSeparator в раздел [DataFormat].";
  struct Case {
    const char* text;
    const char* key;
    const char* mark;
  };
  const Case refused[] = {
      {"Delimiter=5", "Delimiter", "5"}, {"Delimiter=0", "Delimiter", "0"}, {"Delimiter=-", "Delimiter", "-"},
      {"Delimiter=+", "Delimiter", "+"}, {"Delimiter=e", "Delimiter", "e"}, {"Delimiter=E", "Delimiter", "E"},
      {"Quote=9", "Quote", "9"},         {"Quote=-", "Quote", "-"},         {"Quote=E", "Quote", "E"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    try {
      ParseImportDescription(head + "[Text]\n" + c.text + "\n");
      ADD_FAILURE() << "not refused";
    } catch (const EReadDataError& error) {
      EXPECT_EQ(error.what(), std::string("Описанието за зареждане не може да бъде прочетено: ключът ") + c.key +
                                  " в раздел [Text] е знакът „" + c.mark + "“" + tail);
    }
  }
  // The marks next to them pass: a comma delimiter with the point as the
  // decimal mark is the common CSV, and other letters stand in no number.
  for (const char* text : {"Delimiter=,", "Delimiter=Tab", "Delimiter=d", "Delimiter=|\nQuote='", "Quote="}) {
    SCOPED_TRACE(text);
    EXPECT_NO_THROW(ParseImportDescription(head + "[Text]\n" + text + "\n"));
  }
}

TEST(ImportDescriptionTest, ColumnsAreLettersOrNumbers) {
  struct Case {
    const char* column;
    int index;
  };
  const Case cases[] = {{"A", 0},      {"z", 25},     {"AA", 26},   {"ab", 27}, {"XFD", 16383},
                        {"XFE", -1},   {"1", 0},      {"16384", 16383}, {"16385", -1},
                        {"0", -1},     {"", -1},      {"A1", -1},   {"Б", -1},  {"AAAAAA", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(ColumnIndex(c.column), c.index);
    if (c.index >= 0 && c.column[0] > '9') {
      EXPECT_EQ(ColumnIndex(ColumnLetters(c.index)), c.index);
    }
  }
  EXPECT_EQ(ColumnLetters(0), "A");
  EXPECT_EQ(ColumnLetters(26), "AA");
  EXPECT_EQ(ColumnLetters(16383), "XFD");
}

}  // namespace
