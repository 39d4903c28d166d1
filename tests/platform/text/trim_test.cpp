// The four blank sets of trim.h, each against the bytes that tell them apart.
#include "platform/text/trim.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using TTrim = std::string_view (*)(std::string_view);

struct TTrimCase {
  const char* name;
  TTrim trim;
  std::string text;
  std::string expected;
};

// One row per trim and per byte class: ' ', '\t', '\r'/'\n', another
// control byte, a byte of 0x80 or above, inner blanks, nothing but blanks.
const TTrimCase kCases[] = {
    {"spaces: spaces go", TrimSpaces, "  ab c  ", "ab c"},
    {"spaces: a tab stays", TrimSpaces, "\t ab \t", "\t ab \t"},
    {"spaces: only spaces", TrimSpaces, "   ", ""},
    {"spaces: empty", TrimSpaces, "", ""},
    {"blanks: spaces and tabs go", TrimBlanks, " \t ab\tc \t", "ab\tc"},
    {"blanks: line ends stay", TrimBlanks, "\r\nab\n", "\r\nab\n"},
    {"blanks: only blanks", TrimBlanks, " \t\t ", ""},
    {"white space: line ends go", TrimWhiteSpace, "\r\n\t ab c \n\r", "ab c"},
    {"white space: other controls stay", TrimWhiteSpace, std::string("\x01 ab\0", 5), std::string("\x01 ab\0", 5)},
    {"white space: only white space", TrimWhiteSpace, " \r\n\t", ""},
    {"controls: every control byte goes", TrimControls, std::string("\0\x01\x1F ab \x0B\0", 9), "ab"},
    {"controls: high bytes are text", TrimControls, "\xA0\xE0 \xFF", "\xA0\xE0 \xFF"},
    {"controls: only controls", TrimControls, "\x1F\x20\x10", ""},
    {"controls left: the right end stays", TrimControlsLeft, "\x01\t ab \t", "ab \t"},
    {"controls left: only controls", TrimControlsLeft, " \n", ""},
};

TEST(TrimTest, EachTrimDropsExactlyItsBlankSetFromBothEnds) {
  for (const TTrimCase& test_case : kCases) {
    EXPECT_EQ(test_case.trim(test_case.text), test_case.expected) << test_case.name;
  }
}

TEST(TrimTest, TheResultIsAViewIntoTheArgument) {
  const std::string text = "  ab  ";
  const std::string_view trimmed = TrimBlanks(text);
  EXPECT_EQ(trimmed.data(), text.data() + 2);
  EXPECT_EQ(trimmed.size(), 2u);
}

}  // namespace
