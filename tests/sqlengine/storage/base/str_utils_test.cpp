#include "sqlengine/storage/base/str_utils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TCaseRow {
  std::u16string lower;
  std::u16string upper;
};

TEST(TesselStrUtilsTest, WideCaseOfCyrillicLatinAndOthers) {
  const TCaseRow rows[] = {
      {u"", u""},
      {u"\u0430", u"\u0410"},                                   // а / А
      {u"\u0441\u043c\u0435\u0442\u043a\u0430", u"\u0421\u041c\u0415\u0422\u041a\u0410"},
      {u"\u0451\u0457\u0454\u045e", u"\u0401\u0407\u0404\u040e"},  // ё ї є ў
      {u"abc xyz", u"ABC XYZ"},
      {u"0123456789 .,;:-+*/()[]", u"0123456789 .,;:-+*/()[]"},
      {u"\u03b1\u03b2", u"\u0391\u0392"},                       // Greek
  };
  for (const TCaseRow& row : rows) {
    EXPECT_EQ(UpperCaseWide(row.lower), row.upper);
    EXPECT_EQ(LowerCaseWide(row.upper), row.lower);
  }
}

TEST(TesselStrUtilsTest, LengthIsKept) {
  // Sharp s has no one-character upper case; it stays as it is.
  EXPECT_EQ(UpperCaseWide(u"stra\u00dfe"), u"STRA\u00dfE");
  // A lone surrogate unit is not a character and passes unchanged.
  const std::u16string lone = u"a\xD800" u"b";
  EXPECT_EQ(UpperCaseWide(lone), u"A\xD800" u"B");
}

TEST(TesselStrUtilsTest, InputIsNotModified) {
  const std::u16string input = u"\u043c\u0438\u0440\u043e\u043b";
  const std::u16string copy = input;
  const std::u16string upper = UpperCaseWide(input);
  EXPECT_EQ(input, copy);
  EXPECT_EQ(upper, u"\u041c\u0418\u0420\u041e\u041b");
}

}  // namespace
