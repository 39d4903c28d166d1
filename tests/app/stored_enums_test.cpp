// The stored enumerations: every value's name and caption in order, and
// reading a stored name back without regard to the letter case of ASCII.
#include "app/data/stored_enums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the names for a whole-list comparison and checks on the way that each entry's
// enumerator value equals its place in the table. The names alone would not show an enumerator
// whose number had moved away from its entry.
template <typename E>
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& entry : StoredEnumValues<E>()) {
    // The size is read before the name is pushed, so it is the entry's index: 0 for the first, 1
    // for the second.
    EXPECT_EQ(static_cast<std::size_t>(entry.value), names.size()) << entry.name;
    names.emplace_back(entry.name);
  }
  return names;
}

TEST(StoredEnumsTest, ValuesAreListedInDeclarationOrderWithTheirStoredNames) {
  using V = std::vector<std::string>;
  // Whole vectors are compared, so an added, dropped or moved entry fails as well as a changed
  // spelling.
  EXPECT_EQ(Names<TPDataType>(), (V{"B3", "BO3", "PFSDDBF", "PBcomS2001", "PSMI", "PFSDDBF2"}));
  EXPECT_EQ(Names<TSDataType>(), (V{"BALANCEMAKET", "SFSDDBF", "SBcomS2001", "SSMI"}));
  EXPECT_EQ(Names<TBAlanceCols>(), (V{"NSDT", "NSKT", "OBDT", "OBKT", "KSDT", "KSKT"}));
  EXPECT_EQ(Names<TCalcDiffType>(), (V{"P_Minis_S", "S_Minus_P", "P_Plus_S", "ABSVALD"}));
  EXPECT_EQ(Names<TCalcRestType>(),
            (V{"RAZL_Minis_RSUMA", "RAZL_Plus_SUMA", "RSUMA_Minus_RAZL", "ABSVALR"}));
}

TEST(StoredEnumsTest, CaptionsAreTheDialogsTexts) {
  EXPECT_EQ(StoredCaption(TPDataType::BO3), "БО 3 - работна книга (преди 2013)");
  EXPECT_EQ(StoredCaption(TPDataType::PFSDDBF2), "Общини - ФСД - DBF");
  EXPECT_EQ(StoredCaption(TSDataType::BALANCEMAKET), "BALANCE-MAKET - работна книга (.xls, .xlsx)");
  EXPECT_EQ(StoredCaption(TBAlanceCols::OBKT), "ОБ Кредит");
  EXPECT_EQ(StoredCaption(TCalcDiffType::ABSVALD), "abs[Параграфи] - abs[Сметки]");
  EXPECT_EQ(StoredCaption(TCalcRestType::RSUMA_Minus_RAZL), "[Разпределена сума]-[Разлика]");
  EXPECT_EQ(StoredName(TCalcRestType::RAZL_Plus_SUMA), "RAZL_Plus_SUMA");
}

TEST(StoredEnumsTest, StoredNamesAreReadWithoutRegardToAsciiCase) {
  struct Case {
    const char* text;
    std::optional<TCalcDiffType> expected;
  };
  // Only the whole name matches: the empty text, a prefix and a name with a space before or after
  // it give no value. "P_Minus_S" is refused because the stored spelling is "P_Minis_S".
  const Case cases[] = {
      {"P_Minis_S", TCalcDiffType::P_Minis_S}, {"p_minis_s", TCalcDiffType::P_Minis_S},
      {"s_MINUS_p", TCalcDiffType::S_Minus_P}, {"absvald", TCalcDiffType::ABSVALD},
      {"", std::nullopt},                      {"P_Minis", std::nullopt},
      {"P_Minis_S ", std::nullopt},            {" P_Minis_S", std::nullopt},
      {"P_Minus_S", std::nullopt},             {"ABSVALR", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseStoredName<TCalcDiffType>(c.text), c.expected) << "'" << c.text << "'";
  }
  EXPECT_EQ(ParseStoredName<TBAlanceCols>("obkt"), TBAlanceCols::OBKT);
  EXPECT_EQ(ParseStoredName<TPDataType>("pbcoms2001"), TPDataType::PBcomS2001);
  EXPECT_EQ(ParseStoredName<TSDataType>("Balancemaket"), TSDataType::BALANCEMAKET);
  // ABSVALD is a name of TCalcDiffType; the lookup stays within the enumeration asked for, whose
  // nearest name is ABSVALR.
  EXPECT_EQ(ParseStoredName<TCalcRestType>("ABSVALD"), std::nullopt);
}

}  // namespace
