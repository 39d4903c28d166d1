// The row formulas: the account sum, every difference and rest formula, the
// fall-backs for empty and unknown names, names in any letter case, and
// amounts whose exact fixed-point forms matter.
#include "app/parts/row_formulas.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

TCurrency Amount(std::string_view text) { return TCurrency::Parse(text, '.'); }

TRowFormulaInputs Inputs(std::string_view p, std::string_view a, std::string_view b,
                         std::string_view r) {
  return {Amount(p), Amount(a), Amount(b), Amount(r)};
}

// A result as text with a point, "none" beyond the currency type.
std::string Text(const std::optional<TCurrency>& value) { return value ? value->ToString('.') : "none"; }

TEST(RowFormulasTest, EachDifferenceAndRestFormulaByItsStoredName) {
  // P = 100, A = 60, B = 15, R = 20: S = 75.
  const TRowFormulaInputs inputs = Inputs("100", "60", "15", "20");
  struct Case {
    const char* difference;
    const char* rest;
    const char* razlika;
    const char* calc_ost;
  };
  const Case cases[] = {
      {"P_Minis_S", "RAZL_Minis_RSUMA", "25", "5"},   // D = P - S, O = D - R
      {"S_Minus_P", "RSUMA_Minus_RAZL", "-25", "45"}, // D = S - P, O = R - D
      {"P_Plus_S", "RAZL_Plus_SUMA", "175", "195"},   // D = S + P, O = D + R
      {"ABSVALD", "ABSVALR", "25", "-5"},             // D = |P| - |S|, O = |R| - |D|
      {"S_Minus_P", "ABSVALR", "-25", "-5"},
      {"P_Minis_S", "RAZL_Plus_SUMA", "25", "45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.difference) + " / " + c.rest);
    const TRowFormulaResults results = CalcRowFormulas(inputs, c.difference, c.rest);
    EXPECT_EQ(Text(results.sum_smetka), "75");
    EXPECT_EQ(Text(results.razlika), c.razlika);
    EXPECT_EQ(Text(results.calc_ost), c.calc_ost);
  }
}

TEST(RowFormulasTest, NamesInAnyCaseAndUnknownOrEmptyNamesFallBackToTheAbsoluteForms) {
  // P = -100, S = 60, R = -30.
  const TRowFormulaInputs inputs = Inputs("-100", "45", "15", "-30");
  struct Case {
    const char* difference;
    const char* rest;
    const char* razlika;
    const char* calc_ost;
  };
  const Case cases[] = {
      {"p_minis_s", "razl_minis_rsuma", "-160", "-130"},
      {"S_MINUS_P", "Rsuma_Minus_Razl", "160", "-190"},
      {"ABSVALD", "ABSVALR", "40", "-10"},
      {"", "", "40", "-10"},
      {"P-Minis-S", "RAZL_Minis_RSUMA ", "40", "-10"},  // near misses are unknown
      {"P_Minis_S2", "whatever", "40", "-10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.difference + "' / '" + c.rest + "'");
    const TRowFormulaResults results = CalcRowFormulas(inputs, c.difference, c.rest);
    EXPECT_EQ(Text(results.sum_smetka), "60");
    EXPECT_EQ(Text(results.razlika), c.razlika);
    EXPECT_EQ(Text(results.calc_ost), c.calc_ost);
  }
  // No value at all is the same fall-back.
  const TRowFormulaResults none = CalcRowFormulas(inputs, std::nullopt, std::nullopt);
  EXPECT_EQ(Text(none.razlika), "40");
  EXPECT_EQ(Text(none.calc_ost), "-10");
}

TEST(RowFormulasTest, ARowWithoutAnyAmountsGivesZeroEverywhere) {
  for (const char* difference : {"P_Minis_S", "S_Minus_P", "P_Plus_S", "ABSVALD", ""}) {
    for (const char* rest : {"RAZL_Minis_RSUMA", "RAZL_Plus_SUMA", "RSUMA_Minus_RAZL", "ABSVALR", ""}) {
      const TRowFormulaResults results = CalcRowFormulas(TRowFormulaInputs{}, difference, rest);
      EXPECT_EQ(Text(results.sum_smetka), "0") << difference << " " << rest;
      EXPECT_EQ(Text(results.razlika), "0") << difference << " " << rest;
      EXPECT_EQ(Text(results.calc_ost), "0") << difference << " " << rest;
    }
  }
}

TEST(RowFormulasTest, FixedPointOperandsEnterExactlyOverTheWholeRange) {
  struct Case {
    const char* name;
    const char* p;
    const char* a;
    const char* b;
    const char* r;
    const char* sum_smetka;
    const char* razlika;   // P_Minis_S
    const char* calc_ost;  // RAZL_Minis_RSUMA
  };
  const Case cases[] = {
      {"binary fractions", "0.25", "0.50", "0.25", "0.75", "0.75", "-0.5", "-1.25"},
      {"negative", "-0.75", "0.25", "-0.5", "0.25", "-0.25", "-0.5", "-0.75"},
      {"near the top of the range", "92233720368547.75", "-92233720368547.75", "-92233720368547.75", "0",
       "-184467440737095.5", "276701161105643.25", "276701161105643.25"},
      // 2^46 + 0.01: a double holds it as ...664.015625, which is ...664.02
      // to the cent, and P - S became -0.01 where the amounts agree.
      {"a cent above 2^46", "70368744177664.01", "70368744177664", "0.01", "0", "70368744177664.01", "0",
       "0"},
      // Where P equals S a double difference showed as -0.
      {"the largest amount of 14 digits", "99999999999999.99", "99999999999999.99", "0", "-99999999999999.99",
       "99999999999999.99", "0", "99999999999999.99"},
      // Beyond the currency type no figure is given rather than a wrong one.
      {"a difference beyond the currency", "-900000000000000", "900000000000000", "0", "0",
       "900000000000000", "none", "none"},
      {"a sum beyond the currency", "0", "500000000000000", "500000000000000", "0", "none", "none", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRowFormulaResults results =
        CalcRowFormulas(Inputs(c.p, c.a, c.b, c.r), TCalcDiffType::P_Minis_S, TCalcRestType::RAZL_Minis_RSUMA);
    EXPECT_EQ(Text(results.sum_smetka), c.sum_smetka);
    EXPECT_EQ(Text(results.razlika), c.razlika);
    EXPECT_EQ(Text(results.calc_ost), c.calc_ost);
  }
}

TEST(RowFormulasTest, EverydayAmountsWithCents) {
  // P = 1234.56, S = 1000.10 + 200.00, R = 34.46: nothing left.
  const TRowFormulaResults results =
      CalcRowFormulas(Inputs("1234.56", "1000.10", "200", "34.46"), "P_Minis_S", "RAZL_Minis_RSUMA");
  EXPECT_EQ(Text(results.sum_smetka), "1200.1");
  EXPECT_EQ(Text(results.razlika), "34.46");
  EXPECT_EQ(Text(results.calc_ost), "0");
}

// Regression: amounts that agree gave a difference of float noise (such as
// 1.16e-11), which the grid, the exports and the signed report carried.
TEST(RowFormulasTest, ResultsAreKeptToTheCentWithoutFloatNoise) {
  struct Case {
    const char* p;
    const char* a;
    const char* b;
    const char* r;
    const char* sum_smetka;
    const char* razlika;   // P_Minis_S; S_Minus_P gives its negative
    const char* calc_ost;  // RAZL_Minis_RSUMA; RAZL_Plus_SUMA gives its negative
  };
  const Case cases[] = {
      {"1234567.89", "1234567.89", "0", "0", "1234567.89", "0", "0"},
      {"1234567.89", "1234567.88", "0.01", "0", "1234567.89", "0", "0"},
      {"98765432.1", "98765432.05", "0", "0.05", "98765432.05", "0.05", "0"},
      {"0.3", "0.1", "0.2", "0", "0.3", "0", "0"},
      {"100000000.07", "0.07", "99999999.99", "0.01", "100000000.06", "0.01", "0"},
      {"-7654321.23", "-7654321.2", "-0.03", "-0.01", "-7654321.23", "0", "0.01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.p) + " " + c.a + " " + c.b + " " + c.r);
    for (const auto& [difference, rest, negated] :
         {std::tuple{TCalcDiffType::P_Minis_S, TCalcRestType::RAZL_Minis_RSUMA, false},
          std::tuple{TCalcDiffType::S_Minus_P, TCalcRestType::RAZL_Plus_SUMA, true}}) {
      const TRowFormulaResults results = CalcRowFormulas(Inputs(c.p, c.a, c.b, c.r), difference, rest);
      const auto sign = [negated](std::string text) {
        if (!negated || text == "0") return text;
        return text.front() == '-' ? text.substr(1) : "-" + text;
      };
      EXPECT_EQ(Text(results.sum_smetka), c.sum_smetka);
      EXPECT_EQ(Text(results.razlika), sign(c.razlika));
      EXPECT_EQ(Text(results.calc_ost), sign(c.calc_ost));
    }
  }
}

// Regression: P = 1 and S = -922 337 203 685 477,58 gave a difference and a
// rest the currency could not hold, shown as 0,00 in the grid; a paragraph
// sum beyond it ended the read in English naming no row. Each figure is
// named, with its exact value, in the order the formulas work them out.
TEST(RowFormulasTest, AFigureBeyondTheRangeIsNamedWithItsValue) {
  constexpr __int128 kLimit = 9223372036854775800;  // 922 337 203 685 477,58
  struct Case {
    const char* name;
    TExactRowSums sums;
    const char* difference;
    const char* rest;
    const char* caption;  // null: every figure fits
    const char* value;
  };
  const Case cases[] = {
      // P = 1: the difference is a unit past the limit.
      {"P - S past", {10000, -kLimit, 0, 0}, "P_Minis_S", "", "Разлика", "922337203685478,58"},
      {"the rest of a difference that fits", {10000, -kLimit + 10000, 0, -10000}, "P_Minis_S", "RSUMA_Minus_RAZL",
       "Остатък", "-922337203685478,58"},
      {"|P| - |S| fits", {10000, -kLimit, 0, 0}, "", "", nullptr, ""},
      {"a rest at the limit fits", {0, 0, 0, kLimit}, "", "RAZL_Plus_SUMA", nullptr, ""},
      {"O = R - D past", {10000, 0, 0, kLimit}, "S_Minus_P", "RSUMA_Minus_RAZL", "Остатък", "922337203685478,58"},
      {"a paragraph sum past", {kLimit + 100, 0, 0, 0}, "", "", "Параграфи", "922337203685477,59"},
      {"a sum of 64 bits and more", {static_cast<__int128>(18) * 100000000000000 * 10000, 0, 0, 0}, "", "",
       "Параграфи", "1800000000000000"},
      {"A + B past", {0, kLimit, 100, 0}, "", "", "Сметки", "922337203685477,59"},
      {"distributions past", {0, 0, 0, -kLimit - 1}, "", "", "Разпределена сума", "-922337203685477,5801"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto beyond = RowFigureBeyondRange(c.sums, c.difference, c.rest);
    if (c.caption == nullptr) {
      EXPECT_FALSE(beyond.has_value());
      continue;
    }
    ASSERT_TRUE(beyond.has_value());
    EXPECT_STREQ(beyond->caption, c.caption);
    EXPECT_EQ(beyond->value, c.value);
  }
}

}  // namespace
