// The ids of the reserved words the parsers name, in the engine's shared
// reserved-word table (a word's id is its position there, from 0). A test
// checks each against the table.
#ifndef MIROL_SQLENGINE_SQL_LEXER_RESERVED_WORDS_H
#define MIROL_SQLENGINE_SQL_LEXER_RESERVED_WORDS_H

#include <cstdint>

namespace tessel_word {
inline constexpr std::int16_t kAnd = 6;  // AND
inline constexpr std::int16_t kOr = 155;  // OR
inline constexpr std::int16_t kNot = 145;  // NOT
inline constexpr std::int16_t kIs = 116;  // IS
inline constexpr std::int16_t kNull = 146;  // NULL
inline constexpr std::int16_t kTrue = 214;  // TRUE
inline constexpr std::int16_t kFalse = 83;  // FALSE
inline constexpr std::int16_t kUnknown = 217;  // UNKNOWN
inline constexpr std::int16_t kLike = 126;  // LIKE
inline constexpr std::int16_t kBetween = 16;  // BETWEEN
inline constexpr std::int16_t kIn = 104;  // IN
inline constexpr std::int16_t kExists = 80;  // EXISTS
inline constexpr std::int16_t kSelect = 184;  // SELECT
inline constexpr std::int16_t kInto = 115;  // INTO
inline constexpr std::int16_t kIsnull = 117;  // ISNULL
inline constexpr std::int16_t kMod = 276;  // MOD
inline constexpr std::int16_t kShl = 285;  // SHL
inline constexpr std::int16_t kShr = 286;  // SHR
inline constexpr std::int16_t kXor = 287;  // XOR
inline constexpr std::int16_t kCount = 44;  // COUNT
inline constexpr std::int16_t kAvg = 14;  // AVG
inline constexpr std::int16_t kMax = 130;  // MAX
inline constexpr std::int16_t kMin = 133;  // MIN
inline constexpr std::int16_t kSum = 198;  // SUM
inline constexpr std::int16_t kDistinct = 68;  // DISTINCT
inline constexpr std::int16_t kCast = 24;  // CAST
inline constexpr std::int16_t kAs = 9;  // AS
inline constexpr std::int16_t kPosition = 162;  // POSITION
inline constexpr std::int16_t kPos = 247;  // POS
inline constexpr std::int16_t kLength = 248;  // LENGTH
inline constexpr std::int16_t kLastautoinc = 240;  // LASTAUTOINC
inline constexpr std::int16_t kMemory = 131;  // MEMORY
inline constexpr std::int16_t kUpper = 219;  // UPPER
inline constexpr std::int16_t kLower = 128;  // LOWER
inline constexpr std::int16_t kTrim = 213;  // TRIM
inline constexpr std::int16_t kLtrim = 245;  // LTRIM
inline constexpr std::int16_t kRtrim = 246;  // RTRIM
inline constexpr std::int16_t kTostring = 253;  // TOSTRING
inline constexpr std::int16_t kFrom = 90;  // FROM
inline constexpr std::int16_t kSubstring = 197;  // SUBSTRING
inline constexpr std::int16_t kFor = 87;  // FOR
inline constexpr std::int16_t kToblob = 251;  // TOBLOB
inline constexpr std::int16_t kHex = 98;  // HEX
inline constexpr std::int16_t kMime64 = 132;  // MIME64
inline constexpr std::int16_t kCurrentTimestamp = 50;  // CURRENT_TIMESTAMP
inline constexpr std::int16_t kSysdate = 249;  // SYSDATE
inline constexpr std::int16_t kNow = 250;  // NOW
inline constexpr std::int16_t kCurrentDate = 48;  // CURRENT_DATE
inline constexpr std::int16_t kCurrentTime = 49;  // CURRENT_TIME
inline constexpr std::int16_t kTodate = 252;  // TODATE
inline constexpr std::int16_t kExtract = 82;  // EXTRACT
inline constexpr std::int16_t kYear = 234;  // YEAR
inline constexpr std::int16_t kQuarter = 266;  // QUARTER
inline constexpr std::int16_t kMonth = 137;  // MONTH
inline constexpr std::int16_t kDay = 54;  // DAY
inline constexpr std::int16_t kWeekday = 267;  // WEEKDAY
inline constexpr std::int16_t kDayofweek = 268;  // DAYOFWEEK
inline constexpr std::int16_t kDayname = 269;  // DAYNAME
inline constexpr std::int16_t kMonthname = 270;  // MONTHNAME
inline constexpr std::int16_t kHour = 100;  // HOUR
inline constexpr std::int16_t kMinute = 135;  // MINUTE
inline constexpr std::int16_t kSecond = 182;  // SECOND
inline constexpr std::int16_t kMsecond = 271;  // MSECOND
inline constexpr std::int16_t kAbs = 272;  // ABS
inline constexpr std::int16_t kCeiling = 273;  // CEILING
inline constexpr std::int16_t kCeil = 274;  // CEIL
inline constexpr std::int16_t kFloor = 275;  // FLOOR
inline constexpr std::int16_t kPower = 277;  // POWER
inline constexpr std::int16_t kPow = 278;  // POW
inline constexpr std::int16_t kRandom = 279;  // RANDOM
inline constexpr std::int16_t kRand = 280;  // RAND
inline constexpr std::int16_t kRound = 281;  // ROUND
inline constexpr std::int16_t kSign = 282;  // SIGN
inline constexpr std::int16_t kTruncate = 283;  // TRUNCATE
inline constexpr std::int16_t kTrunc = 284;  // TRUNC
}  // namespace tessel_word

#endif  // MIROL_SQLENGINE_SQL_LEXER_RESERVED_WORDS_H
