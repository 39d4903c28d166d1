/*
 * Checks how a date pattern is cut into tokens and how the tokens then write a date as text, read
 * it back and bound the length of the text. A formatter is built from the pattern once and can be
 * used for many values. Month and day names come from process-wide settings, so a fixture swaps in
 * the English names around each test. Dates are doubles with the days in the whole part and the
 * time of day in the fraction.
 */
#include "sqlengine/storage/value/date_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/format_settings.h"
#include "platform/text/text_format.h"
#include "sqlengine/storage/base/exception.h"

namespace {

// Month and day names come from the settings; the tests fix them to the
// English ones and put the user's back afterwards.
class TesselDateFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A full copy is kept, since one of the tests also changes a name in the settings. TearDown
    // runs after a failed assertion too, so the change never reaches other tests.
    saved_ = FormatSettings().local_names;
    FormatSettings().local_names = EnglishCalendarNames();
  }
  void TearDown() override { FormatSettings().local_names = saved_; }

  static double At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                   int millisecond = 0) {
    // The plain sum holds from 30 December 1899 on. Before that the fraction counts away from
    // zero: 06:00 on the day before is -1.25, while this sum would give -0.75, so that case is
    // written out as a number.
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, millisecond);
  }

  TCalendarNames saved_;
};

// Puts each token in brackets and adds a ' to literals, so one string comparison checks the cuts,
// the texts and the kinds together.
std::string Describe(const TDateFormater& formater) {
  std::string text;
  for (const TDateFormatToken& token : formater.Tokens()) {
    text += "[" + token.text + (token.kind == TDateFormatKind::kLiteral ? "'" : "") + "]";
  }
  return text;
}

TEST_F(TesselDateFormatTest, PatternsAreCutIntoTokens) {
  struct TCase {
    const char* pattern;
    const char* tokens;  // literal tokens marked with '
  };
  // At each position the longest word wins, so DDDD is DDD and D, and MONTHS is MONTH and S. Case
  // does not matter for a match, but the token keeps the spelling of the pattern. Characters that
  // start no word are gathered into one literal.
  const TCase cases[] = {
      {"dd.mm.yyyy", "[dd][.'][mm][.'][yyyy]"},
      {"'Year' YYYY", "[Year'][ '][YYYY]"},
      {"MONTHS", "[MONTH][S]"},
      {"HH24:NN:SS.ZZZ", "[HH24][:'][NN][:'][SS][.'][ZZZ]"},
      {"hh12h24h", "[hh12][h24][h]"},
      {"\"it's\" Q", "[it's'][ '][Q]"},
      {"'Q'''", "[Q'][']"},  // an empty quoted text is a token too
      {"DDDD", "[DDD][D]"},
      {"AMPM ampm", "[AMPM][ '][ampm]"},
      {"RMon", "[RM][o'][n]"},  // no word starts at "o"; "n" is minutes
      {"@#", "[@#']"},
      {"'open", "[open']"},  // an unclosed quote takes the rest
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Describe(TDateFormater(c.pattern)), c.tokens) << c.pattern;
  }
}

TEST_F(TesselDateFormatTest, FormatsByThePattern) {
  struct TCase {
    const char* pattern;
    double value;
    const char* text;
  };
  // HH and H12 count hours from 0 to 11, so noon gives 00 and 15 o'clock gives 3, while HH24 and
  // H24 run on. DW counts from Monday as 1 to Sunday as 7, and DDD reaches 366 in a leap year.
  const TCase cases[] = {
      {"dd.mm.yyyy", At(2024, 3, 5), "05.03.2024"},
      {"d.m.yy", At(2024, 3, 5), "5.3.24"},
      {"YEAR-Q", At(2024, 3, 31), "2024-1"},
      {"Q", At(2024, 4, 1), "2"},
      {"Q", At(2024, 12, 31), "4"},
      {"RM", At(2024, 4, 1), "IV"},
      {"RM", At(2024, 9, 1), "IX"},
      {"RM", At(2024, 8, 1), "VIII"},
      {"MONTH MON", At(2024, 9, 1), "September Sep"},
      {"DAY DY DW", At(2024, 3, 10), "Sunday Sun 7"},
      {"DW", At(2024, 3, 11), "1"},
      {"DDD", At(2024, 12, 31), "366"},
      {"DDD", At(2023, 1, 1), "1"},
      {"HH", At(2024, 1, 1, 0, 30), "00"},
      {"HH", At(2024, 1, 1, 12, 30), "00"},
      {"HH24", At(2024, 1, 1, 12, 30), "12"},
      {"H12 H24 H", At(2024, 1, 1, 15, 5), "3 15 3"},
      {"NN N SS S", At(2024, 1, 1, 1, 5, 7), "05 5 07 7"},
      {"ZZZ Z", At(2024, 1, 1, 1, 1, 1, 42), "042 42"},
      {"AMPM", At(2024, 1, 1, 11, 59), "AM"},
      {"AMPM", At(2024, 1, 1, 12, 0), "PM"},
      {"'Year' YYYY", At(5, 1, 1), "Year 0005"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TDateFormater(c.pattern).FormatDateTime(c.value), c.text) << c.pattern;
  }
}

TEST_F(TesselDateFormatTest, MaximumTextLength) {
  struct TCase {
    const char* pattern;
    int length;
  };
  // The result is the sum of the longest text of each token. The time pattern gives
  // 2+1+2+1+2+1+3+1+2 = 15, and MONTH gives 9 for September.
  const TCase cases[] = {
      {"dd.mm.yyyy", 10},
      {"RM", 4},  // VIII has four characters
      {"DAY", 12},
      {"MONTH", 9},
      {"Q YY", 4},
      {"HH24:NN:SS.ZZZ AMPM", 15},
      {"'literal'", 7},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TDateFormater(c.pattern).GetMaxTextLength(), c.length) << c.pattern;
  }
}

TEST_F(TesselDateFormatTest, MaximumLengthCoversEveryFormattedValue) {
  // Regression: RM counted 2 while VIII takes 4, so a buffer sized by the
  // maximum overflowed in August.
  const TDateFormater formater("RM DAY MONTH DDD");
  for (int month = 1; month <= 12; ++month) {
    // Seven days in a row cover every weekday, so each month name meets each day name.
    for (int day = 1; day <= 7; ++day) {
      const std::string text = formater.FormatDateTime(At(2023, month, day));
      EXPECT_LE(static_cast<int>(text.size()), formater.GetMaxTextLength()) << text;
    }
  }
  FormatSettings().local_names.long_day_names[0] = "An unusually long day name";
  // The changed name has 26 characters. The maximum must follow the current settings and not a
  // fixed figure.
  EXPECT_GE(TDateFormater("DAY").GetMaxTextLength(), 26);
}

TEST_F(TesselDateFormatTest, ReadsTextBack) {
  struct TCase {
    const char* pattern;
    const char* text;
    double value;
  };
  // Two-digit years turn between 29, read as 2029, and 30, read as 1930. With AMPM an hour of 12
  // counts as 0 before PM adds 12, so 00:15 PM and 12:15 PM are the same time. Roman numerals are
  // read in either case.
  const TCase cases[] = {
      {"YY-MM-DD", "29-02-03", At(2029, 2, 3)},
      {"YY-MM-DD", "30-02-03", At(1930, 2, 3)},
      {"dd.mm.yyyy", "05.03.2024", At(2024, 3, 5)},
      {"d.m.yyyy", "5.3.2024", At(2024, 3, 5)},
      {"RM/YYYY/DD", "IV/2024/01", At(2024, 4, 1)},
      {"RM/YYYY/DD", "ix/2024/01", At(2024, 9, 1)},
      {"RM.YYYY.DD", "X.2024.01", At(2024, 10, 1)},
      {"RM.YYYY.DD", "XII.2024.01", At(2024, 12, 1)},
      {"HH24:NN", "13:45", At(1899, 12, 30, 13, 45)},  // no day: 30 December 1899
      {"HH:NN AMPM", "01:15 pm", At(1899, 12, 30, 13, 15)},
      {"HH:NN AMPM", "00:15 PM", At(1899, 12, 30, 12, 15)},
      {"HH:NN AMPM", "12:15 PM", At(1899, 12, 30, 12, 15)},
      {"HH:NN AMPM", "12:15 AM", At(1899, 12, 30, 0, 15)},
      {"DAY DD.MM.YYYY", "Mon 05.03.2024", At(2024, 3, 5)},  // DAY skips three characters
      {"YYYY Q DD", "2024 2 10", At(2024, 4, 10)},  // a quarter reads as its first month
      {"YYYY Q DD", "2024 1 10", At(2024, 1, 10)},
      {"YYYY-MM-DD HH24:NN:SS.ZZZ", "2024-03-05 23:59:58.123", At(2024, 3, 5, 23, 59, 58, 123)},
      {"YYYY-MM-DD", "1890-06-01", At(1890, 6, 1)},
      {"YYYY-MM-DD HH24", "1899-12-29 06", -1.25},  // before 1899 the time counts forward
      // The calendar's ends and a leap day; blanks after the text read nothing.
      {"dd.mm.yyyy", "01.01.0001", At(1, 1, 1)},
      {"dd.mm.yyyy", "31.12.9999", At(9999, 12, 31)},
      {"dd.mm.yyyy", "29.02.2024  ", At(2024, 2, 29)},
  };
  for (const TCase& c : cases) {
    // Times are fractions of a day that binary doubles mostly cannot hold exactly, so the
    // comparison allows for rounding in the last places.
    EXPECT_DOUBLE_EQ(TDateFormater(c.pattern).ParseDateTime(c.text), c.value)
        << c.pattern << " / " << c.text;
  }
}

TEST_F(TesselDateFormatTest, FormatsAndReadsEveryMonthAsRomanNumeral) {
  // One formatter serves both directions. Going through all twelve months catches numerals that
  // begin alike, such as V, VI, VII and VIII.
  const TDateFormater formater("DD RM YYYY");
  for (int month = 1; month <= 12; ++month) {
    const double value = At(2001, month, 9);
    EXPECT_DOUBLE_EQ(formater.ParseDateTime(formater.FormatDateTime(value)), value) << month;
  }
}

TEST_F(TesselDateFormatTest, ReadingFailures) {
  struct TCase {
    const char* pattern;
    const char* text;
  };
  // Refused are values out of range, such as quarter 5 or hour 25, text that ends too early, and
  // text left over after the pattern. A month and year without a day are refused as well, although
  // a time with no date at all is read. MON can be written but not read.
  const TCase conversion_errors[] = {
      {"YYYY", "20x4"},        {"DD.MM.YYYY", "31.02.2024"}, {"HH24:NN", "25:00"},
      {"DD.MM.YYYY", "05.03."}, {"YYYY-MM-DD", ""},          {"DD RM YYYY", "01 IIII 2024"},
      {"YYYY Q DD", "2024 5 01"},
      // No date of the calendar: once read as 30.12.1899 or with a digit dropped.
      {"DD.MM.YYYY", "00.12.2024"}, {"DD.MM.YYYY", "31.00.2024"}, {"DD.MM.YYYY", "31.12.20245"},
      {"DD.MM.YYYY", "01.01.0000"}, {"DD.MM.YYYY", "29.02.2023"}, {"MM.YYYY", "12.2024"},
      {"DD MON YYYY", "05 Mar 2024"}, {"HH24:NN", "10:30x"},
  };
  for (const TCase& c : conversion_errors) {
    EXPECT_THROW(TDateFormater(c.pattern).ParseDateTime(c.text), EConvertError)
        << c.pattern << " / " << c.text;
  }
  try {
    // A wrong AM/PM word is reported as an engine error with its own number, and the message
    // quotes the word found.
    TDateFormater("HH AMPM").ParseDateTime("10 XM");
    ADD_FAILURE() << "XM was accepted";
  } catch (const ETesselException& error) {
    EXPECT_EQ(error.NativeError(), 30129);
    EXPECT_STREQ(error.what(), "AM/PM word expected, but 'XM' found - Native error: 30129");
  }
}

TEST_F(TesselDateFormatTest, CalendarHelpers) {
  const double value = At(2024, 3, 5, 14, 30);
  EXPECT_EQ(YearOfDate(value), 2024);
  EXPECT_EQ(MonthOfDate(value), 3);
  EXPECT_DOUBLE_EQ(FirstDayOfYear(value), EncodeDate(2024, 1, 1));
  // 2024 is a leap year: 31 days of January, 29 of February and 5 of March make 65.
  EXPECT_EQ(DayNumberInYear(value), 31 + 29 + 5);
  EXPECT_EQ(DayOfWeekMondayFirst(value), 2);  // a Tuesday
  // The same Tuesday is 2 when the week starts on Monday and 3 when it starts on Sunday.
  EXPECT_EQ(DayOfWeekSundayFirst(value), 3);
  EXPECT_EQ(HourOfTime(value), 14);
  EXPECT_EQ(DayOfWeekMondayFirst(EncodeDate(1, 1, 1)), 1);  // day 1 was a Monday
  // The names are indexed from 0 with Sunday first, so neither of the two weekday numbers above,
  // which start at 1, is an index into them as it stands.
  EXPECT_EQ(kEnglishDayNames[0], "Sunday");
  EXPECT_EQ(kEnglishMonthNames[11], "December");
}

}  // namespace
