#include "sqlengine/storage/base/error_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <string_view>


namespace {

using tessel_error::kCodes;
using tessel_error::kTexts;

// Codes that the engine's published lists give to two places on purpose,
// by the names of both rows.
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
};

TEST(ErrorTableTest, NoCodeIsGivenToTwoPlacesExceptThePublishedOnes) {
  std::map<std::int32_t, std::set<std::string_view>> names_by_code;
  for (const auto& entry : kCodes) names_by_code[entry.code].insert(entry.name);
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
    EXPECT_EQ(named, entry.code) << name;
  }
}

TEST(ErrorTableTest, EveryCodedTextIsATextOfTheTable) {
  std::set<std::string_view> texts;
  for (const auto& entry : kTexts) texts.insert(entry.text);
  for (const auto& entry : kCodes) {
    if (entry.text.empty()) continue;  // the raising place builds it
    EXPECT_TRUE(texts.contains(entry.text)) << entry.name;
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
    const auto found = std::find_if(std::begin(kCodes), std::end(kCodes),
                                    [&](const auto& entry) { return entry.code == c.code; });
    ASSERT_NE(found, std::end(kCodes)) << c.code;
    EXPECT_EQ(found->name, c.name);
    EXPECT_EQ(found->text, c.text);
  }
}

}  // namespace
