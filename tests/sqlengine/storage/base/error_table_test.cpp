#include "sqlengine/storage/base/error_table.h"

#include <gtest/gtest.h>

#include "sqlengine/storage/base/exception.h"

#include <algorithm>
#include <initializer_list>
#include <type_traits>
#include <charconv>
#include <map>
#include <set>
#include <string_view>


namespace {

using tessel_error::kCodes;
using tessel_error::kTexts;

// Codes that the engine's published lists give to two places on purpose,
// and codes that one place raises with two texts (a row each), by the
// names of their rows.
const std::map<std::int32_t, std::set<std::string_view>> kSharedOnPurpose = {
    {10115, {"kBlobAlreadyOpened10115", "kReadOnlyWrite10115"}},
    {10454, {"kInvalidRecordNo10454", "kInvalidVersion10454"}},
    {11165, {"kNotExclusive11165", "kInsideTransaction11165"}},
    {11301, {"kNotSupported11301", "kIndexTableAfterMemory11301"}},
    {30316, {"kUnknownConstraintType30316", "kWriteKeyTableName30316"}},
    {30317, {"kReadKeyTargetId30317", "kWriteKeyPartnerNameLength30317"}},
    {30318, {"kWriteKeyTargetId30318", "kWriteKeyPartnerName30318"}},
    {20034, {"kIndexIntegrity20034", "kNoSqlLines20034"}},
    {20059, {"kCheapestCondition20059", "kConditionNotInList20059"}},
    {11202, {"kReadPageCount11202", "kPageCountMismatch11202", "kPageInMap11202"}},
    {11245, {"kCannotOpenDatabase11245", "kCannotOpenDatabaseBecause11245"}},
    {11458, {"kForeignKeyCheck11458", "kForeignKeyCheckField11458"}},
    {30197, {"kOperatorFieldNotFound30197", "kOperatorFieldAmbiguous30197"}},
    {30960, {"kInsertColumnCount30960", "kInsertValueCount30960"}},
    {30214, {"kInsertValuesParenthesis30214", "kInsertValuesExpected30214"}},
};

TEST(ErrorTableTest, NoCodeIsGivenToTwoPlacesExceptThePublishedOnes) {
  std::map<std::int32_t, std::set<std::string_view>> names_by_code;
  for (const auto& entry : kCodes) names_by_code[entry.row.code].insert(entry.name);
  for (const auto& [code, names] : names_by_code) {
    if (names.size() == 1) continue;
    const auto shared = kSharedOnPurpose.find(code);
    ASSERT_NE(shared, kSharedOnPurpose.end()) << code << " is given to " << names.size() << " places";
    EXPECT_EQ(names, shared->second) << code;
  }
  // A shared code that stopped being shared leaves the list above stale.
  for (const auto& [code, names] : kSharedOnPurpose) EXPECT_EQ(names_by_code[code], names) << code;
}

TEST(ErrorTableTest, NoTextIsDefinedTwice) {
  std::map<std::string_view, std::string_view> name_by_text;
  for (const auto& entry : kTexts) {
    const auto [it, inserted] = name_by_text.emplace(entry.text, entry.name);
    EXPECT_TRUE(inserted) << entry.name << " repeats " << it->second << ": \"" << entry.text << "\"";
  }
}

TEST(ErrorTableTest, NamesAreUniqueAndEachCodeNameEndsWithItsCode) {
  std::set<std::string_view> names;
  for (const auto& entry : kTexts) EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
  for (const auto& entry : kCodes) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    // The digits at the end of the name are the code, so a raise shows its
    // code where it is written.
    const std::string_view name = entry.name;
    const auto digits = name.find_last_not_of("0123456789") + 1;
    std::int32_t named = -1;
    std::from_chars(name.data() + digits, name.data() + name.size(), named);
    EXPECT_EQ(named, entry.row.code) << name;
  }
}

TEST(ErrorTableTest, EveryCodedTextIsATextOfTheTable) {
  std::set<std::string_view> texts;
  for (const auto& entry : kTexts) texts.insert(entry.text);
  for (const auto& entry : kCodes) {
    if (entry.row.text.empty()) continue;  // the raising place builds it
    EXPECT_TRUE(texts.contains(entry.row.text)) << entry.name;
  }
}

// The BLOB free of the table data and the BLOB close of the local cursor,
// and the value's stream form and the cursor's whole-BLOB read, once shared a
// code each; the second place of each pair has its own now.
TEST(ErrorTableTest, SplitPlacesKeepTheirTextsUnderCodesOfTheirOwn) {
  struct TCase {
    std::string_view name;
    std::int32_t code;
    std::string_view text;
  };
  const TCase cases[] = {
      {"kNilPointer10118", 10118, "Nil pointer occured"},
      {"kInvalidFieldNumber20910", 20910, "Invalid field number - FieldNo = %d, FieldCount = %d"},
      {"kReadData10186", 10186, tessel_error::kMsgStreamRead},
      {"kReadBlob10970", 10970, tessel_error::kMsgStreamRead},
  };
  for (const TCase& c : cases) {
    const auto found =
        std::find_if(std::begin(kCodes), std::end(kCodes), [&](const auto& entry) { return entry.row.code == c.code; });
    ASSERT_NE(found, std::end(kCodes)) << c.code;
    EXPECT_EQ(found->name, c.name);
    EXPECT_EQ(found->row.text, c.text);
  }
}

// A raise names a row of the table: the exception takes no bare code, so a
// code without a row, or a text beside a row's own, does not compile.
using TArgList = std::initializer_list<TTesselFormatArg>;
static_assert(std::is_constructible_v<ETesselException, const TTesselError&>);
static_assert(std::is_constructible_v<ETesselException, const TTesselError&, TArgList>);
static_assert(!std::is_constructible_v<ETesselException, std::int32_t>);
static_assert(!std::is_constructible_v<ETesselException, std::int32_t, std::string_view>);
static_assert(!std::is_constructible_v<ETesselException, std::int32_t, std::string_view, TArgList>);
static_assert(!std::is_constructible_v<ETesselException, const TTesselError&, std::string_view>);
static_assert(!std::is_constructible_v<ETesselException, const TTesselError&, std::string_view, TArgList>);

TEST(ErrorTableTest, EveryRowHasAKindAndTheTextItNames) {
  for (const auto& entry : kCodes) {
    const TTesselError& row = entry.row;
    EXPECT_LE(row.kind, TTesselErrorKind::kNotSupported) << entry.name;
    if (row.text_id == TTesselErrorText::kComposed) {
      EXPECT_TRUE(row.text.empty()) << entry.name;
      continue;
    }
    // The text's name and its text are one entry of the table.
    const auto index = static_cast<std::size_t>(row.text_id) - 1;
    ASSERT_LT(index, std::size(kTexts)) << entry.name;
    EXPECT_EQ(row.text.data(), kTexts[index].text.data()) << entry.name << " / " << kTexts[index].name;
  }
}

// The exception carries the row's kind and text beside its code, in every
// form of raise, and a text of the raising place's own is not taken for
// the row's.
TEST(ErrorTableTest, TheExceptionCarriesItsRowsKindAndText) {
  const ETesselException finished(kNilPointer10009);
  EXPECT_EQ(finished.Kind(), TTesselErrorKind::kInternal);
  EXPECT_EQ(finished.Text(), TTesselErrorText::kNilPointer);

  const ETesselException format(kFieldNotFound30115, {"SUMA"});
  EXPECT_EQ(format.NativeError(), 30115);
  EXPECT_EQ(format.Kind(), TTesselErrorKind::kNotFound);
  EXPECT_EQ(format.Text(), TTesselErrorText::kFieldNameNotFound);

  // A standard text under a row chosen at run time keeps its own name.
  const ETesselException standard =
      ETesselException::WithFormat(kReadCount10159, tessel_error::kMsgStreamRead, {1, 2, 3, 4});
  EXPECT_EQ(standard.Kind(), TTesselErrorKind::kIO);
  EXPECT_EQ(standard.Text(), TTesselErrorText::kStreamRead);

  const ETesselException composed =
      ETesselException::WithText(kSubQueryAlias11655, std::string(tessel_error::kMsgAOSubQueryAlias) + "x");
  EXPECT_EQ(composed.NativeError(), 11655);
  EXPECT_EQ(composed.Text(), TTesselErrorText::kComposed);
}

}  // namespace
