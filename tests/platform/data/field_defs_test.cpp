// TFieldDefs finds a definition by name through an index of the names once
// the list is long: every name must be found where a walk of the list finds
// it, whatever the case, after appends, renames, clears and copies, and the
// first of two definitions a rename made alike is the one found. A wide
// select list of 2,000 columns spent most of its time walking the names.
#include "platform/data/field_defs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/data/db_error.h"

namespace {

// The position a walk of the list gives; -1 when absent.
int WalkIndexOf(const TFieldDefs& defs, const std::string& name) {
  for (int i = 0; i < defs.Count(); ++i) {
    if (SameName(defs[i].Name(), name)) return i;
  }
  return -1;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(FieldDefsTest, NamesAreFoundWhereAWalkFindsThemInListsOfEveryLength) {
  for (const int count : {3, 15, 16, 17, 40, 3000}) {
    TFieldDefs defs;
    for (int i = 0; i < count; ++i) defs.Add("COL" + std::to_string(i), TFieldType::ftInteger);
    for (int i = 0; i < count; ++i) {
      const std::string name = "col" + std::to_string(i);
      ASSERT_EQ(defs.IndexOf(name), i) << count;
      ASSERT_EQ(defs.FindDef(Lower(name)), &defs[i]) << count;
    }
    EXPECT_EQ(defs.IndexOf("COL" + std::to_string(count)), -1) << count;
    EXPECT_EQ(defs.IndexOf(""), -1) << count;
    EXPECT_THROW(defs.Add("col0", TFieldType::ftInteger), EDatabaseError) << count;
    EXPECT_EQ(defs.Count(), count);

    // A rename: the old name is gone, the new one found; a second rename to
    // the same name finds the first of the two.
    defs[count - 1].SetName("Renamed");
    EXPECT_EQ(defs.IndexOf("COL" + std::to_string(count - 1)), -1) << count;
    EXPECT_EQ(defs.IndexOf("RENAMED"), count - 1) << count;
    defs[0].SetName("renamed");
    EXPECT_EQ(defs.IndexOf("Renamed"), 0) << count;
    EXPECT_EQ(defs.IndexOf("Renamed"), WalkIndexOf(defs, "Renamed")) << count;
    defs[0].SetName("COL0");
    EXPECT_EQ(defs.IndexOf("renamed"), count - 1) << count;
    EXPECT_EQ(defs.IndexOf("col0"), 0) << count;
    defs.Add("After", TFieldType::ftInteger);
    EXPECT_EQ(defs.IndexOf("after"), count) << count;

    TFieldDefs copy;
    copy.Add("Other", TFieldType::ftInteger);
    copy.Assign(defs);
    EXPECT_EQ(copy.IndexOf("other"), -1) << count;
    for (int i = 0; i < copy.Count(); ++i) ASSERT_EQ(copy.IndexOf(copy[i].Name()), WalkIndexOf(copy, copy[i].Name()));

    defs.Clear();
    EXPECT_EQ(defs.IndexOf("after"), -1) << count;
    defs.Add("after", TFieldType::ftInteger);
    EXPECT_EQ(defs.IndexOf("AFTER"), 0) << count;
  }
}

TEST(FieldDefsTest, CyrillicNamesAreFoundInEitherCase) {
  TFieldDefs defs;
  // "сметка" and "СМЕТКА" in Windows-1251, among enough names to be indexed.
  for (int i = 0; i < 20; ++i) defs.Add("F" + std::to_string(i), TFieldType::ftInteger);
  defs.Add("\xF1\xEC\xE5\xF2\xEA\xE0", TFieldType::ftString);
  EXPECT_EQ(defs.IndexOf("\xD1\xCC\xC5\xD2\xCA\xC0"), 20);
}

}  // namespace
