// The plain text of rich text: what a stored rich-text value shows as.
#include "app/util/rtf_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs RichTextToPlain over a table of inputs, well-formed and cut off, and then probes IsRichText
// at the edge of its signature. Text without that signature passes through untouched, braces and
// backslashes included.
TEST(RtfTextTest, GivesTheDocumentsTextOnly) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain text stays", "Заключение {без} \\rtf", "Заключение {без} \\rtf"},
      {"tables and hidden groups go",
       "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\*\\generator W;}\\f0\\fs20 Text}", "Text"},
      {"paragraphs, lines and tabs", "{\\rtf1 a\\par b\\line c\\tab d\\par}", "a\r\nb\r\nc\td"},
      {"hex bytes are the code page's", "{\\rtf1 \\'c4\\'e0}", "\xc4\xe0"},
      {"unicode with its substitute skipped", "{\\rtf1\\uc1 \\u1044?\\u-3968?}", "\xc4?"},
      {"escaped braces and backslash", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
      {"a control word's blank is its delimiter", "{\\rtf1\\b bold\\b0  plain}", "bold plain"},
      {"cut off after a backslash", "{\\rtf1 abc\\", "abc"},
      {"cut off inside a hex byte", "{\\rtf1 abc\\'c", "abc"},
      {"more closing braces than opening", "{\\rtf1 a}}}b", "ab"},
      {"an endless control word", "{\\rtf1 \\" + std::string(1000, 'x') + "}", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RichTextToPlain(c.in), c.out);
  }
  EXPECT_TRUE(IsRichText("{\\rtf1}"));
  // One letter short of "{\rtf" is not yet rich text.
  EXPECT_FALSE(IsRichText("{\\rt"));
}

}  // namespace
