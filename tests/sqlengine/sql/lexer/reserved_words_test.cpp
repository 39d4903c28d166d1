// The parsers' reserved-word ids name the words of the engine's table.
#include "sqlengine/sql/lexer/reserved_words.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "sqlengine/storage/base/const.h"

namespace {

// Each constant is used as an id to look up a text, and that text must be the word the constant is
// meant for. A constant that lands on another entry reads another word and fails. Only the words
// listed here are checked, so a new constant needs a pair of its own.
TEST(ReservedWordsTest, IdsNameTheirWords) {
  namespace w = tessel_word;
  // Words close in meaning, such as POS and POSITION or CEIL and CEILING, have separate pairs
  // because each has its own text. Holding the words as string_view makes the comparison one of
  // characters, not of addresses, and upper case has to match exactly.
  const std::vector<std::pair<std::int16_t, std::string_view>> ids = {
      {w::kAnd, "AND"}, {w::kOr, "OR"}, {w::kNot, "NOT"}, {w::kIs, "IS"}, {w::kNull, "NULL"}, {w::kTrue, "TRUE"},
      {w::kFalse, "FALSE"}, {w::kUnknown, "UNKNOWN"}, {w::kLike, "LIKE"}, {w::kBetween, "BETWEEN"}, {w::kIn, "IN"},
      {w::kExists, "EXISTS"}, {w::kSelect, "SELECT"}, {w::kInto, "INTO"}, {w::kIsnull, "ISNULL"}, {w::kMod, "MOD"}, {w::kShl, "SHL"},
      {w::kShr, "SHR"}, {w::kXor, "XOR"}, {w::kCount, "COUNT"}, {w::kAvg, "AVG"}, {w::kMax, "MAX"}, {w::kMin, "MIN"},
      {w::kSum, "SUM"}, {w::kDistinct, "DISTINCT"}, {w::kCast, "CAST"}, {w::kAs, "AS"}, {w::kPosition, "POSITION"},
      {w::kPos, "POS"}, {w::kLength, "LENGTH"}, {w::kLastautoinc, "LASTAUTOINC"}, {w::kMemory, "MEMORY"},
      {w::kUpper, "UPPER"}, {w::kLower, "LOWER"}, {w::kTrim, "TRIM"}, {w::kLtrim, "LTRIM"}, {w::kRtrim, "RTRIM"},
      {w::kTostring, "TOSTRING"}, {w::kFrom, "FROM"}, {w::kSubstring, "SUBSTRING"}, {w::kFor, "FOR"},
      {w::kToblob, "TOBLOB"}, {w::kHex, "HEX"}, {w::kMime64, "MIME64"}, {w::kCurrentTimestamp, "CURRENT_TIMESTAMP"},
      {w::kSysdate, "SYSDATE"}, {w::kNow, "NOW"}, {w::kCurrentDate, "CURRENT_DATE"},
      {w::kCurrentTime, "CURRENT_TIME"}, {w::kTodate, "TODATE"}, {w::kExtract, "EXTRACT"}, {w::kYear, "YEAR"},
      {w::kQuarter, "QUARTER"}, {w::kMonth, "MONTH"}, {w::kDay, "DAY"}, {w::kWeekday, "WEEKDAY"},
      {w::kDayofweek, "DAYOFWEEK"}, {w::kDayname, "DAYNAME"}, {w::kMonthname, "MONTHNAME"}, {w::kHour, "HOUR"},
      {w::kMinute, "MINUTE"}, {w::kSecond, "SECOND"}, {w::kMsecond, "MSECOND"}, {w::kAbs, "ABS"},
      {w::kCeiling, "CEILING"}, {w::kCeil, "CEIL"}, {w::kFloor, "FLOOR"}, {w::kPower, "POWER"}, {w::kPow, "POW"},
      {w::kRandom, "RANDOM"}, {w::kRand, "RAND"}, {w::kRound, "ROUND"}, {w::kSign, "SIGN"},
      {w::kTruncate, "TRUNCATE"}, {w::kTrunc, "TRUNC"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all the wrong ids, each
  // printed as a number.
  for (const auto& [id, word] : ids) EXPECT_EQ(ReservedWordText(id), word) << id;
}

}  // namespace
