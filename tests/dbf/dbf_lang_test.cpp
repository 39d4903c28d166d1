// Language drivers: the driver table, names built from its rows, names read
// back into ids, and the code pages dBase 7 driver names give.
#include "dbf/base/dbf_lang.h"

#include <gtest/gtest.h>

#include <iterator>

#include "platform/text/text_format.h"

namespace {

// Every filled row of the driver table, written out from the format's list:
// its code page and locale, and the name built from it. A row shares its
// code page and locale with an earlier row of its family only for 0x56,
// whose look-up finds 0x13 first.
TEST(DbfLangTest, EveryDriverRowHasItsCodePageLocaleAndName) {
  // The family flag belongs to the key, since a code page and locale can occur in both families:
  // 1250 with 0x0405 is 0x9B for FoxPro and 0xC8 otherwise.
  struct Row {
    uint8_t id;
    bool fox_pro;
    int code_page;
    int locale;
    const char* name;
  };
  // The rows need not be in id order, as each is checked alone: 0x7C to 0x7E stand after 0x9C.
  // Names are spelled out in full because code page and locale do not settle the last character:
  // DB850ES0 ends in 0, DB850IT1 in 1.
  const Row rows[] = {
      {0x08, false, 865, 0x0406, "DB865DA0"}, {0x09, false, 437, 0x0413, "DB437NL0"}, {0x0A, false, 850, 0x0413, "DB850NL0"},
      {0x0B, false, 437, 0x040B, "DB437FI0"}, {0x0C, false, 850, 0x040B, "DB850FI0"}, {0x0D, false, 437, 0x040C, "DB437FR0"},
      {0x0E, false, 850, 0x040C, "DB850FR0"}, {0x0F, false, 437, 0x0407, "DB437DE0"}, {0x10, false, 850, 0x0407, "DB850DE0"},
      {0x11, false, 437, 0x0410, "DB437IT0"}, {0x12, false, 850, 0x0410, "DB850IT1"}, {0x13, false, 932, 0x0411, "DB932JP0"},
      {0x14, false, 850, 0x040A, "DB850ES0"}, {0x15, false, 437, 0x041D, "DB437SV0"}, {0x16, false, 850, 0x041D, "DB850SV1"},
      {0x17, false, 865, 0x0414, "DB865NO0"}, {0x18, false, 437, 0x040A, "DB437ES1"}, {0x19, false, 437, 0x0809, "DB437UK0"},
      {0x1A, false, 850, 0x0809, "DB850UK0"}, {0x1B, false, 437, 0x0409, "DB437US0"}, {0x1C, false, 863, 0x0C0C, "DB863CF1"},
      {0x1D, false, 850, 0x0C0C, "DB850CF1"}, {0x1F, false, 852, 0x0405, "DB852CZ0"}, {0x20, false, 867, 0x0405, "DB867CZ0"},
      {0x22, false, 852, 0x040E, "DB852HDC"}, {0x23, false, 852, 0x0415, "DB852PO0"}, {0x24, false, 860, 0x0416, "DB860PT0"},
      {0x25, false, 850, 0x0416, "DB850PT0"}, {0x26, false, 866, 0x0419, "DB866RU0"}, {0x37, false, 850, 0x0409, "DB850US0"},
      {0x4D, false, 936, 0x0804, "DB936CN0"}, {0x4E, false, 949, 0x0412, "DB949KO0"}, {0x4F, false, 950, 0x0404, "DB950TW0"},
      {0x50, false, 874, 0x041E, "DB874TH0"}, {0x56, false, 932, 0x0411, "DB932JP1"}, {0x57, false, 1252, 0x0000, "DBWINUS0"},
      {0x58, false, 1252, 0x0809, "DBWINWE0"}, {0x59, false, 1252, 0x040A, "DBWINES0"}, {0x5E, true, 437, 0x0407, "FOXDE437"},
      {0x5F, true, 437, 0x0414, "FOXNO437"}, {0x60, true, 850, 0x0414, "FOXNO850"}, {0x61, true, 1252, 0x0407, "FOXDEWIN"},
      {0x62, true, 1252, 0x0414, "FOXNOWIN"}, {0x69, false, 620, 0x0415, "DB620PO1"}, {0x85, false, 862, 0x040D, "DB862REW"},
      {0x86, false, 437, 0x0408, "DB437GR0"}, {0x87, false, 852, 0x041B, "DB852SL0"}, {0x88, false, 857, 0x041F, "DB857TR0"},
      {0x8E, false, 868, 0x0402, "BGDB868"}, {0x9B, true, 1250, 0x0405, "FOX1250"}, {0x9C, true, 850, 0x0405, "FOX850"},
      {0x7C, false, 874, 0x041E, "DB874TH0"}, {0x7D, false, 1255, 0x040D, "DB1255"}, {0x7E, false, 1256, 0x0401, "DB1256"},
      {0xC8, false, 1250, 0x0405, "DB1250"}, {0xC9, false, 1251, 0x0419, "DB1251"}, {0xCA, false, 1254, 0x041F, "DB1254"},
      {0xCB, false, 1253, 0x0408, "DB1253"}, {0xCC, false, 1257, 0x0426, "DB1257"},
  };
  int filled = 0;
  // The whole byte range is probed, so a row added to the driver table but not to this list fails
  // the test. The counter is an int because a uint8_t would wrap from 255 to 0 and never end the
  // loop.
  for (int id = 0; id < 256; ++id) filled += DriverCodePage(static_cast<uint8_t>(id)) != 0 ? 1 : 0;
  EXPECT_EQ(filled, static_cast<int>(std::size(rows)));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DriverCodePage(row.id), row.code_page);
    EXPECT_EQ(DriverLocale(row.id), row.locale);
    // Where two rows share a code page and locale, the search finds the lower one.
    const uint8_t first = row.id == 0x56 ? 0x13 : row.id == 0x7C ? 0x50 : row.id;
    // 0x7C has 874 and 0x041E just as 0x50 does, so the search must return 0x50 for both rows.
    EXPECT_EQ(DriverIdFor(row.code_page, row.locale, row.fox_pro), first);
    // The name is looked up by the same three values, so one call cannot give both DB932JP0 and
    // DB932JP1; rows hidden behind an earlier one are left out here.
    if (first == row.id) EXPECT_EQ(DriverName(row.code_page, row.locale, row.fox_pro), row.name);
  }
}

TEST(DbfLangTest, DriverNamesOfMatchingRows) {
  struct Case {
    int code_page;
    int locale;
    bool fox_pro;
    const char* name;
  };
  // A row matches only as a whole. 1251 and 2057 (0x0809) both occur in the table but not
  // together, and 866 with 0x0419 exists only outside the FoxPro family, so neither finds a row.
  // Locale 0 is a real key: with 1252 it finds 0x57.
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
  // 0 means that no row fits. It cannot be mistaken for a driver, since id 0x00 has no code page.
  EXPECT_EQ(DriverIdFor(1251, 2057, false), 0);
  // 437/0x0407 is dBase 0x0F and FoxPro 0x5E: the family decides.
  EXPECT_EQ(DriverIdFor(437, 0x0407, false), 0x0F);
  EXPECT_EQ(DriverIdFor(437, 0x0407, true), 0x5E);
  EXPECT_EQ(DriverIdFor(1250, 0x0405, true), 0x9B);
  EXPECT_EQ(DriverIdFor(1250, 0x0405, false), 0xC8);
  EXPECT_EQ(DriverIdFor(1251, 0x0419, false), 0xC9);
}

TEST(DbfLangTest, DriverNamesReadBackIntoIds) {
  struct Case {
    const char* name;
    uint8_t id;
  };
  // The code page stands after DB in DB866RU0 but at the end in FOXNO850, and WIN takes the place
  // of the number 1252. DB437XX0 has a readable number but matches no row, which gives 0 and no
  // exception.
  const Case cases[] = {
      {"FOXNO850", 0x60}, {"DB866RU0", 0x26}, {"DBWINWE0", 0x58}, {"DB850IT1", 0x12},
      {"FOXDEWIN", 0x61}, {"DB862REW", 0x85}, {"DB437XX0", 0},    {"FOXNO437", 0x5F},
  };
  for (const Case& c : cases) EXPECT_EQ(DriverIdForName(c.name), c.id) << c.name;
}

TEST(DbfLangTest, DriverNameWithoutANumberRaisesTheConversionError) {
  // BGDB868 is the name that row 0x8E itself yields, yet it does not read back, so a caller must
  // handle the exception as well as the result 0.
  EXPECT_THROW(DriverIdForName("BGDB868"), EConvertError);
  EXPECT_THROW(DriverIdForName("DBXYZUS0"), EConvertError);
}

TEST(DbfLangTest, CodePagesOfDriverTableRows) {
  EXPECT_EQ(DriverCodePage(0x26), 866);
  EXPECT_EQ(DriverCodePage(0x57), 1252);
  EXPECT_EQ(DriverCodePage(0x8E), 868);
  EXPECT_EQ(DriverCodePage(0x00), 0);
  EXPECT_EQ(DriverCodePage(0xC9), 1251);
  EXPECT_EQ(DriverCodePage(0xC8), 1250);
  EXPECT_EQ(DriverCodePage(0x1E), 0);
}

TEST(DbfLangTest, CodePagesOfDBase7DriverNames) {
  struct Case {
    const char* name;
    int code_page;
  };
  // This reading is more lenient than DriverIdForName: BGDB868 gives 0 here where the other
  // throws. It also knows DBHEBREW, which is no row's name, and the digits in XX866 are not enough
  // without a known prefix.
  const Case cases[] = {
      {"DBWINUS0", 1252}, {"DB866RU0", 866}, {"DBHEBREW", 1255}, {"FOXDEWIN", 1252},
      {"FOXNO850", 850},  {"BGDB868", 0},    {"DBXYZ", 0},       {"", 0},
      {"XX866", 0},       {"FOX", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CodePageOfDriverName(c.name), c.code_page) << c.name;
}

}  // namespace
