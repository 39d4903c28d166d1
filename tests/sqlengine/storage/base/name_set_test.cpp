/*
 * Checks that a set of names gives each new name the next number from 0 and returns that same
 * number for later spellings differing only in case. Non-ASCII names are first converted to the
 * ANSI code page, the form in which the set compares them.
 */
#include "sqlengine/storage/base/name_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/text/text_case.h"

namespace {

TEST(NameSetTest, NamesAreOneWhenTheyDifferOnlyInCase) {
  // Nine insertions yield five numbers: "SUM" gets 0 again because "Sum" took it, and the closing
  // "SUM_1" returns 1 from "sum_1".
  const std::vector<std::string> names = {"Sum",   "SUM", "sum_1", "", Utf8ToAnsi("Сметка"), Utf8ToAnsi("СМЕТКА"),
                                          "sum 1", "",    "SUM_1"};
  // The number each name gets, and whether it was new.
  const std::vector<std::pair<std::size_t, bool>> expected = {{0, true}, {0, false}, {1, true}, {2, true}, {3, true},
                                                              {3, false}, {4, true}, {2, false}, {1, false}};
  TTesselNameSet set;
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(set.Insert(names[i]), expected[i]) << i;
  EXPECT_EQ(set.Count(), 5U);
  EXPECT_TRUE(set.Contains(Utf8ToAnsi("сметка")));
  EXPECT_FALSE(set.Contains(Utf8ToAnsi("сметки")));
  EXPECT_FALSE(set.Contains("sum_2"));
  // Names that compare equal must also hash equal, or a lookup could miss one.
  EXPECT_EQ(AnsiUpperHash(Utf8ToAnsi("Сметка")), AnsiUpperHash(Utf8ToAnsi("сМЕТКА")));
}

TEST(NameSetTest, ManyNamesKeepTheirNumbersAsTheSetGrows) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("column" + std::to_string(i));
  TTesselNameSet set(3);
  for (std::size_t i = 0; i < names.size(); ++i) ASSERT_EQ(set.Insert(names[i]), std::make_pair(i, true));
  // The second pass starts only after all insertions, so it sees the numbers as they stand once
  // the set has grown.
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(set.Insert(AnsiUpperCase(names[i])), std::make_pair(i, false));
  }
  EXPECT_EQ(set.Count(), names.size());
  EXPECT_FALSE(set.Contains("column5000"));
}

}  // namespace
