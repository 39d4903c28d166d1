/*
 * Checks how an engine exception builds its message and how the engine's formatter fills
 * placeholders. A finished text is kept as it is and gets a zero-padded code, while a format is
 * filled from its arguments and gets a blank-padded one. Arguments that do not fit never stop a
 * raise: the exception keeps the raw format and adds a note. The formatter tests call
 * TryTesselFormat directly, where refusal shows as a false return.
 */
#include "sqlengine/storage/base/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/format_settings.h"
#include "sqlengine/storage/base/error_table.h"

namespace {

// A row of the raising place's own text under any code.
constexpr TTesselError Row(std::int32_t code) {
  // The tests that use this row read back only the message and the code, so the kind chosen here
  // has no bearing on them.
  return {code, tessel_error::kMsgComposed, TTesselErrorText::kComposed, TTesselErrorKind::kInternal};
}

TEST(TesselExceptionTest, FinishedTextEndsWithZeroPaddedCode) {
  struct TCase {
    std::int32_t code;
    const char* text;
    const char* expected;
  };
  // Five digits is a minimum width, not a limit: 301 becomes 00301 and 123456 stays whole. The
  // sign is not counted, so -5 becomes -00005.
  const TCase cases[] = {
      {30286, "Cannot alocate 0 bytes", "Cannot alocate 0 bytes - Native error: 30286"},
      {301, "Low code", "Low code - Native error: 00301"},
      {0, "", " - Native error: 00000"},
      {-5, "Negative", "Negative - Native error: -00005"},
      {123456, "Six digits", "Six digits - Native error: 123456"},
      // A finished text is never read as a format.
      {10009, "100% done %d", "100% done %d - Native error: 10009"},
  };
  for (const TCase& c : cases) {
    ETesselException error = ETesselException::WithText(Row(c.code), c.text);
    EXPECT_STREQ(error.what(), c.expected) << c.code;
    EXPECT_EQ(error.NativeError(), c.code);
  }
}

TEST(TesselExceptionTest, FormatFormEndsWithBlankPaddedCode) {
  ETesselException limit(kMemoryLimitExceeded30004, {1000000});
  EXPECT_STREQ(limit.what(),
               "Memory limit exceeded (Limit = 1000000 bytes) - Native error: 30004");
  EXPECT_EQ(limit.NativeError(), 30004);

  // The code is padded to five places, so 301 gets two blanks on top of the one that follows the
  // colon.
  ETesselException low = ETesselException::WithFormat(Row(301), "Value %d", {7});
  EXPECT_STREQ(low.what(), "Value 7 - Native error:   301");

  ETesselException no_args(kNotSupported11301, {});
  EXPECT_STREQ(no_args.what(), "Error - operation is not supported - Native error: 11301");
}

TEST(TesselExceptionTest, NumbersUseTheDecimalSeparatorOfTheSettings) {
  // The separator is shared state, so it is saved and restored. Both messages are compared after
  // the restore, which also shows that the text is fixed when the exception is constructed.
  const char saved = FormatSettings().decimal_separator;
  FormatSettings().decimal_separator = ',';
  ETesselException comma(kInvalidVersion10162, {3.6, 3.5});
  FormatSettings().decimal_separator = '.';
  ETesselException point(kInvalidVersion10162, {3.6, 3.5});
  FormatSettings().decimal_separator = saved;
  EXPECT_STREQ(comma.what(), "Invalid version number = 3,60. Should be 3,50 - Native error: 10162");
  EXPECT_STREQ(point.what(), "Invalid version number = 3.60. Should be 3.50 - Native error: 10162");
}

TEST(TesselExceptionTest, ArgumentsThatDoNotFitKeepTheUnfilledFormat) {
  struct TCase {
    const char* format;
    std::vector<TTesselFormatArg> args;
  };
  // An integer is not converted for %f or %s, and a format with one argument missing is not filled
  // in part: "%d and %d" with only 1 comes back with both placeholders.
  const std::vector<TCase> cases = {
      {"%d", {TTesselFormatArg("text")}},
      {"Field '%s' not found", {TTesselFormatArg(5)}},
      {"%d and %d", {TTesselFormatArg(1)}},
      {"%f", {TTesselFormatArg(3)}},
      {"bad type %q", {TTesselFormatArg(3)}},
      {"dangling %", {}},
  };
  for (const TCase& c : cases) {
    ETesselException error = ETesselException::WithFormat(Row(12345), c.format, c.args);
    EXPECT_EQ(std::string(error.what()),
              std::string(c.format) + " Arguments are invalid! - Native error: 12345")
        << c.format;
    EXPECT_EQ(error.NativeError(), 12345);
  }
}

TEST(TesselExceptionTest, IsCaughtAsStandardException) {
  try {
    // Caught through the standard base class, the exception must still give its full text with the
    // code.
    throw ETesselException(kMemoryOverrun30137);
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Memory overrun detected - Native error: 30137");
  }
}

TEST(TesselFormatTest, FillsTheEngineFormats) {
  struct TCase {
    const char* format;
    std::vector<TTesselFormatArg> args;
    const char* expected;
  };
  // Precision pads digits with zeros and leaves the sign out of the count, so %.3d turns -7 into
  // -007; on a string it cuts, so %.2s turns "abcdef" into "ab". A plain %f gives two decimals,
  // and %.0f gives 2 for 2.5. An index such as %1:s moves the argument position: after %0:s the
  // plain %s takes argument 1, hence "b a b". A star takes its width or precision from the
  // arguments, ahead of the value.
  const std::vector<TCase> cases = {
      {"Cannot set stream position to %d. Position = %d, Size = %d",
       {std::int64_t{5000000000}, -1, 0u},
       "Cannot set stream position to 5000000000. Position = -1, Size = 0"},
      {"%s and %s", {"a", std::string("b")}, "a and b"},
      {"%.5d|%5d|%-5d|%.3d", {301, 301, 301, -7}, "00301|  301|301  |-007"},
      {"%x %.4x", {255, 10}, "FF 000A"},
      {"%u", {42}, "42"},
      {"%f %.3f %.0f", {3.5, 2.0, 2.5}, "3.50 2.000 2"},
      {"%e", {1000.0}, "1.00000000000000E+003"},
      {"%g", {0.25}, "0.25"},
      {"%.2s|%5s|%-4s|", {"abcdef", "ab", "x"}, "ab|   ab|x   |"},
      {"100%% %s", {"sure"}, "100% sure"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%*d|%.*d", {4, 7, 3, 7}, "   7|007"},
      {"%s", {'c'}, "c"},
      {"%d", {true}, "1"},
      {"%D %S", {1, "x"}, "1 x"},
  };
  for (const TCase& c : cases) {
    std::string out;
    ASSERT_TRUE(TryTesselFormat(c.format, c.args, out)) << c.format;
    EXPECT_EQ(out, c.expected) << c.format;
  }
}

TEST(TesselFormatTest, WritesTheGivenDecimalSeparator) {
  std::string out;
  const TTesselFormatArg args[] = {3.5};
  // The separator is passed in here, so the shared settings need no change.
  ASSERT_TRUE(TryTesselFormat("%f", args, out, ','));
  EXPECT_EQ(out, "3,50");
}

TEST(TesselFormatTest, RejectsAbsurdWidths) {
  std::string out;
  const TTesselFormatArg args[] = {1};
  // The width must be refused, not honoured with a string of almost a hundred million characters.
  EXPECT_FALSE(TryTesselFormat("%99999999d", args, out));
}

TEST(TesselErrorsTest, ConstantsCarryTheirCode) {
  // A row compares directly with a number through its code, and the message texts are matched
  // letter for letter.
  EXPECT_EQ(kInvalidItemNumber11638, 11638);
  EXPECT_STREQ(tessel_error::kMsgInvalidItemNumber, "Invalid item number - ItemNo = %d, ItemCount = %d");
  EXPECT_EQ(kStreamPosition10103, 10103);
  EXPECT_STREQ(tessel_error::kMsgAllocateZeroBytes, "Cannot alocate 0 bytes");
}

}  // namespace
