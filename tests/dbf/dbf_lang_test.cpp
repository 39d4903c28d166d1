// Language drivers: the driver table, names built from its rows, names read
// back into ids, and the code pages dBase 7 driver names give.
#include "dbf/dbf_lang.h"

#include <gtest/gtest.h>

#include "platform/text_format.h"

namespace {

TEST(DbfLangTest, DriverNamesOfMatchingRows) {
  struct Case {
    int code_page;
    int locale;
    bool fox_pro;
    const char* name;
  };
  const Case cases[] = {
      {1252, 2057, false, "DBWINWE0"}, {1251, 2057, false, ""},         {866, 0x0419, false, "DB866RU0"},
      {868, 0x0402, false, "BGDB868"}, {850, 0x0414, true, "FOXNO850"}, {1252, 0x0407, true, "FOXDEWIN"},
      {437, 0x0809, false, "DB437UK0"}, {1252, 0, false, "DBWINUS0"},   {866, 0x0419, true, ""},
      {437, 0x0407, true, "FOXDE437"},  {850, 0x0405, true, "FOX850"},  {0, 0, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DriverName(c.code_page, c.locale, c.fox_pro), c.name) << c.code_page << " " << c.locale;
  }
}

TEST(DbfLangTest, DriverIdsByCodePageAndLocaleSearchTheFamilyOnly) {
  EXPECT_EQ(DriverIdFor(1252, 2057, false), 0x58);
  EXPECT_EQ(DriverIdFor(866, 0x0419, false), 0x26);
  EXPECT_EQ(DriverIdFor(1251, 2057, false), 0);
  // 437/0x0407 is dBase 0x0F and FoxPro 0x5E: the family decides.
  EXPECT_EQ(DriverIdFor(437, 0x0407, false), 0x0F);
  EXPECT_EQ(DriverIdFor(437, 0x0407, true), 0x5E);
  EXPECT_EQ(DriverIdFor(1250, 0x0405, true), 0x9B);
  EXPECT_EQ(DriverIdFor(1250, 0x0405, false), 0);
}

TEST(DbfLangTest, DriverNamesReadBackIntoIds) {
  struct Case {
    const char* name;
    uint8_t id;
  };
  const Case cases[] = {
      {"FOXNO850", 0x60}, {"DB866RU0", 0x26}, {"DBWINWE0", 0x58}, {"DB850IT1", 0x12},
      {"FOXDEWIN", 0x61}, {"DB862REW", 0x85}, {"DB437XX0", 0},    {"FOXNO437", 0x5F},
  };
  for (const Case& c : cases) EXPECT_EQ(DriverIdForName(c.name), c.id) << c.name;
}

TEST(DbfLangTest, DriverNameWithoutANumberRaisesTheConversionError) {
  EXPECT_THROW(DriverIdForName("BGDB868"), EConvertError);
  EXPECT_THROW(DriverIdForName("DBXYZUS0"), EConvertError);
}

TEST(DbfLangTest, CodePagesOfDriverTableRows) {
  EXPECT_EQ(DriverCodePage(0x26), 866);
  EXPECT_EQ(DriverCodePage(0x57), 1252);
  EXPECT_EQ(DriverCodePage(0x8E), 868);
  EXPECT_EQ(DriverCodePage(0x00), 0);
  EXPECT_EQ(DriverCodePage(0xC9), 0);
  EXPECT_EQ(DriverCodePage(0x1E), 0);
}

TEST(DbfLangTest, CodePagesOfDBase7DriverNames) {
  struct Case {
    const char* name;
    int code_page;
  };
  const Case cases[] = {
      {"DBWINUS0", 1252}, {"DB866RU0", 866}, {"DBHEBREW", 1255}, {"FOXDEWIN", 1252},
      {"FOXNO850", 850},  {"BGDB868", 0},    {"DBXYZ", 0},       {"", 0},
      {"XX866", 0},       {"FOX", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CodePageOfDriverName(c.name), c.code_page) << c.name;
}

}  // namespace
