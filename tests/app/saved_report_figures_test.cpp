// The figures of a saved report worked out again from its signed data: the
// exact formulas against the row grid's own (app/parts/row_formulas.h),
// amount texts read exactly, hand-made rows whose stored figures agree or
// were changed, rows of a writer that named no formulas or left a figure
// out, and the period's two days.
#include "app/report/saved_report_figures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/parts/row_formulas.h"
#include "app/util/xml_document.h"

namespace {

// The expected side of these tests is read by TCurrency's own parser with a point, so ReportAmount
// is not checked against itself. A fixture text passed here must therefore use a point, as
// paragraph, own and added do.
TCurrency Amount(const char* text) { return TCurrency::Parse(text, '.'); }

// Every difference and rest formula, the fall-back (nullopt) included.
std::vector<std::optional<TCalcDiffType>> DifferenceFormulas() {
  // The list is written by hand, so a new formula stays uncovered by the comparison below until it
  // is added here. The same holds for the rests.
  return {TCalcDiffType::P_Minis_S, TCalcDiffType::S_Minus_P, TCalcDiffType::P_Plus_S, TCalcDiffType::ABSVALD,
          std::nullopt};
}

std::vector<std::optional<TCalcRestType>> RestFormulas() {
  return {TCalcRestType::RAZL_Minis_RSUMA, TCalcRestType::RAZL_Plus_SUMA, TCalcRestType::RSUMA_Minus_RAZL,
          TCalcRestType::ABSVALR, std::nullopt};
}

TEST(SavedReportFigures, ExactFormulasGiveTheCentsOfTheGridsFormulas) {
  // P, A, B, R: sign mixes, zeros, amounts whose doubles are inexact (0.1,
  // 0.2), large ones, and four-decimal inputs that are no tie.
  const char* inputs[][4] = {
      {"100", "60", "15", "20"},
      {"-100", "60", "0", "-20"},
      {"0.1", "-0.2", "0", "0"},
      {"1234567.89", "1234567.88", "0.01", "0"},
      {"-0.01", "0", "-0.01", "0.03"},
      {"0", "0", "0", "0"},
      {"98765432101.23", "-12345678909.87", "4.56", "-333.33"},
      {"12.3456", "0.0049", "-7.5049", "1.2351"},
  };
  for (const auto& row : inputs) {
    // The members are filled by position: P, the two parts of S (own and added accounts), then R.
    // Reordering TRowFormulaInputs would swap amounts here without a compile error.
    const TRowFormulaInputs grid{Amount(row[0]), Amount(row[1]), Amount(row[2]), Amount(row[3])};
    // Each input row runs through 5 x 5 = 25 pairs, since a rest depends on the difference it
    // starts from.
    for (const auto difference : DifferenceFormulas()) {
      for (const auto rest : RestFormulas()) {
        // The fall-back has no enumerator and appears as -1 in the trace.
        SCOPED_TRACE(std::string(row[0]) + " " + row[1] + " " + row[2] + " " + row[3] + " formulas " +
                     std::to_string(difference ? static_cast<int>(*difference) : -1) + " " +
                     std::to_string(rest ? static_cast<int>(*rest) : -1));
        const TRowFormulaResults expected = CalcRowFormulas(grid, difference, rest);
        // An assertion that stops the test, because the three optionals are dereferenced below.
        ASSERT_TRUE(expected.sum_smetka && expected.razlika && expected.calc_ost);
        const TCurrency s = *expected.sum_smetka;
        // The grid's S is the sum of its two parts rounded to cents. In the last input row the
        // four-decimal parts meet at 0.0049 - 7.5049 = -7.5.
        EXPECT_EQ(s, (grid.prkor + grid.dobaveni).RoundTo(2, TRoundingMode::kHalfAwayFromZero));
        // The exact formulas are chained as the grid chains them: S goes into the difference, and
        // that difference into the rest. For the first row with P_Minis_S and RAZL_Minis_RSUMA
        // this is 100 - 75 = 25, then 25 - 20 = 5.
        const TCurrency d = RowDifference(grid.sum_par, s, difference);
        EXPECT_EQ(d, *expected.razlika);
        EXPECT_EQ(RowRest(grid.r_suma, d, rest), *expected.calc_ost);
      }
    }
  }
}

TEST(SavedReportFigures, AmountTextsAreReadExactly) {
  struct Case {
    const char* text;
    std::int64_t raw;  // ten-thousandths
  };
  // Either decimal mark is accepted, and a text that is no number reads as 0 instead of throwing.
  // A tie goes to the even neighbour: 0,00005 is half a ten-thousandth and gives 0, 0,00015 is one
  // and a half and gives 2.
  const Case cases[] = {
      {"1234,5", 12345000},
      {"1234.5", 12345000},
      {"-0,25", -2500},
      {"12.", 120000},
      {"1,16415321826935E-10", 0},  // float noise of an older writer
      {"2,5e2", 2500000},
      {"0,00005", 0},  // beyond four decimals: half to even
      {"0,00015", 2},
      {"922337203685477,5807", INT64_MAX},  // a double would lose the last digits
      {"", 0},
      {"abc", 0},
      {"12,5 ", 0},  // no number: nothing may follow
      {"1 234", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReportAmount(c.text).Raw(), c.raw);
  }
  // The first two lie one ten-thousandth outside the 64-bit range at either end. A number too
  // large must throw, unlike a text that is no number, because a 0 in its place would pass for an
  // amount.
  for (const char* beyond : {"922337203685477,5808", "-922337203685477,5809", "1e999"}) {
    SCOPED_TRACE(beyond);
    EXPECT_THROW(ReportAmount(beyond), ECurrencyError);
  }
}

// A row element: its paragraph, own account, added account and
// distribution amounts, its stored figures and formula names (null: the
// attribute is absent).
struct TRowFixture {
  const char* paragraph = "100";
  const char* own = "60";
  const char* added = "15";
  const char* obdt = "30";    // a distribution on OBDT
  const char* obkt = "10,5";  // and one on OBKT
  // These three are what the row claims, not what is calculated. A case that changes an amount
  // above has to change or drop them too if it is to stay without a fault.
  const char* razlika = "25";
  const char* r_suma = "19,5";
  const char* ostatak = "5,5";
  const char* difference = "P_Minis_S";
  const char* rest = "RAZL_Minis_RSUMA";
};

// Builds the XML of one saved row from a fixture, in the shape CheckSavedRow reads. The document
// owns the nodes, so the reference Row() gives is valid only as long as this object lives.
class TRowDocument {
 public:
  explicit TRowDocument(const TRowFixture& given) : document_(TXmlEscaping::kCharacterReferences) {
    TXmlNode& row = document_.SetRoot("report").AddElement("rows").AddElement("row");
    row.AddAttribute("number", "7");
    Optional(row, "razlika", given.razlika);
    Optional(row, "r_suma", given.r_suma);
    Optional(row, "ostatak", given.ostatak);
    Optional(row, "difference_calc_alg", given.difference);
    Optional(row, "rest_calc_alg", given.rest);
    // The first child carries no amount, so the check has to pass over it to reach the figures.
    row.AddElement("osn_razlika").AddCData("");
    row.AddElement("paragraf").AddAttribute("value", given.paragraph);
    // The tip tells the accounts apart: 1 is an own account and 2 an added one. Both enter S.
    Item(row, "smetka", "OBDT", given.own, "1");
    Item(row, "smetka", "OBKT", given.added, "2");
    // Elements named razlika hold the distributions, while the attribute of the same name holds
    // the stored difference. OBDT adds and OBKT subtracts, so the defaults give 30 - 10.5 = 19.5.
    Item(row, "razlika", "OBDT", given.obdt, "");
    Item(row, "razlika", "OBKT", given.obkt, "");
  }
  const TXmlNode& Row() const { return document_.Root().Child(0).Child(0); }

 private:
  // Null and an empty text are different cases: null leaves the attribute out, so any formula may
  // have given the figure, while "" is written and counts as an unknown name, which means the
  // fall-back formula.
  static void Optional(TXmlNode& node, const char* name, const char* value) {
    if (value != nullptr) node.AddAttribute(name, value);
  }
  static void Item(TXmlNode& row, const char* name, const char* column, const char* value, const char* tip) {
    TXmlNode& item = row.AddElement(name);
    item.AddAttribute("val_col", column);
    item.AddAttribute("value", value);
    item.AddAttribute("tip", tip);
  }

  TXmlDocument document_;
};

TEST(SavedReportFigures, StoredFiguresAreCheckedAgainstTheRowsSignedData) {
  // P = 100, S = 60 + 15 = 75, R = 30 - 10.5 = 19.5; P_Minis_S gives 25,
  // RAZL_Minis_RSUMA 5.5.
  struct Case {
    const char* name;
    TRowFixture given;
    // One fault is reported even when several figures disagree, and the difference comes before
    // the rest.
    std::optional<TSavedFigure> fault;
    std::optional<const char*> razlika;  // shown, when there is no fault
    std::optional<const char*> ostatak;
  };
  // Starts from the consistent default row and applies one change, so a case states just what sets
  // it apart.
  const auto with = [](auto change) {
    TRowFixture given;
    change(given);
    return given;
  };
  const Case cases[] = {
      {"as written", {}, std::nullopt, "25", "5.5"},
      {"difference changed", with([](TRowFixture& s) { s.razlika = "26"; }), TSavedFigure::kDifference, {}, {}},
      {"difference off by a cent", with([](TRowFixture& s) { s.razlika = "25,01"; }), TSavedFigure::kDifference, {}, {}},
      {"distributed sum changed", with([](TRowFixture& s) { s.r_suma = "20"; }), TSavedFigure::kDistributedSum, {}, {}},
      {"rest changed", with([](TRowFixture& s) { s.ostatak = "-5,5"; }), TSavedFigure::kRest, {}, {}},
      {"another formula's difference",
       with([](TRowFixture& s) {
         // The two figures agree with each other, as -25 - 19.5 = -44.5, but the row names
         // P_Minis_S, which gives 25.
         s.razlika = "-25";
         s.ostatak = "-44,5";
       }),
       TSavedFigure::kDifference, {}, {}},
      {"the formula named changed, not the figures", with([](TRowFixture& s) { s.difference = "S_Minus_P"; }),
       TSavedFigure::kDifference, {}, {}},
      {"a formula name in lower case", with([](TRowFixture& s) { s.difference = "p_minis_s"; }), std::nullopt, "25",
       "5.5"},
      {"unknown names are the fall-back formulas",
       with([](TRowFixture& s) {
         s.difference = "xyz";
         s.rest = "";
         s.ostatak = "-5,5";  // |19.5| - |25|
       }),
       std::nullopt, "25", "-5.5"},
      {"sub-cent float noise of an older writer",
       with([](TRowFixture& s) {
         // P equals S here, so the difference is 0 and the noise has to read as 0. The rest is
         // then 0 - 19.5.
         s.paragraph = "75";
         s.razlika = "1,16415321826935E-10";
         s.ostatak = "-19,5";
       }),
       std::nullopt, "0", "-19.5"},
      // A writer that named no formulas: any formula may have given a figure.
      {"no names, S_Minus_P and RSUMA_Minus_RAZL",
       with([](TRowFixture& s) {
         // 75 - 100 = -25, and 19.5 - (-25) = 44.5.
         s.difference = s.rest = nullptr;
         s.razlika = "-25";
         s.ostatak = "44,5";
       }),
       std::nullopt, "-25", "44.5"},
      {"no names, a difference no formula gives",
       with([](TRowFixture& s) {
         // For this P and S both 25 and -25 pass when no name is given. 24 is the result of none
         // of the formulas.
         s.difference = s.rest = nullptr;
         s.razlika = "24";
       }),
       TSavedFigure::kDifference, {}, {}},
      {"no names, a rest of another difference",
       with([](TRowFixture& s) {
         s.difference = s.rest = nullptr;
         s.ostatak = "-44,5";  // D - R for D = -25, but the row shows 25
       }),
       TSavedFigure::kRest, {}, {}},
      // Figures left out are not refused and not shown as 0.
      {"no figures, named formulas",
       with([](TRowFixture& s) { s.razlika = s.r_suma = s.ostatak = nullptr; }), std::nullopt, "25", "5.5"},
      {"no figures, no names: the formulas disagree",
       with([](TRowFixture& s) { s.razlika = s.r_suma = s.ostatak = s.difference = s.rest = nullptr; }), std::nullopt,
       std::nullopt, std::nullopt},
      {"no figures, no names, nothing to tell apart",
       with([](TRowFixture& s) {
         // With all amounts 0 every formula gives 0, so the figure can be shown although no
         // formula is named, unlike in the case before.
         s.razlika = s.r_suma = s.ostatak = s.difference = s.rest = nullptr;
         s.paragraph = s.own = s.added = s.obdt = s.obkt = "0";
       }),
       std::nullopt, "0", "0"},
      // Above 10^13 an older writer's 15 significant digits hold no cents.
      {"a difference beyond 10^13 as an older writer rounds it",
       with([](TRowFixture& s) {
         // 12345678901309.56 - 75 is 12345678901234.56, which 15 digits hold as 12345678901234,6.
         // The stored text is accepted as that rounding, but the exact figure is the one shown.
         s.paragraph = "12345678901309.56";
         s.razlika = "12345678901234,6";
         s.ostatak = "12345678901215,1";
       }),
       std::nullopt, "12345678901234.56", "12345678901215.06"},
      {"a difference beyond 10^13 changed in its last digit",
       with([](TRowFixture& s) {
         // 12345678901234.56 rounds to ,6 at 15 digits, so ,8 is a change and not a rounding.
         s.paragraph = "12345678901309.56";
         s.razlika = "12345678901234,8";
         s.ostatak = "12345678901215,1";
       }),
       TSavedFigure::kDifference, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRowDocument document(c.given);
    const TSavedRowFigures figures = CheckSavedRow(document.Row());
    EXPECT_EQ(figures.fault, c.fault);
    if (c.fault) continue;
    EXPECT_EQ(figures.sum_par, Amount(c.given.paragraph));
    EXPECT_EQ(figures.sum_smetka, Amount(c.given.own) + Amount(c.given.added));
    // The distribution on OBKT is written with a comma in the fixture, hence the other parser
    // call.
    EXPECT_EQ(figures.r_suma, Amount(c.given.obdt) - TCurrency::Parse(c.given.obkt, ','));
    // No text means that the figure itself must be absent, not 0.
    const auto shown = [](std::optional<const char*> text) {
      return text ? std::optional<TCurrency>(Amount(*text)) : std::nullopt;
    };
    EXPECT_EQ(figures.razlika, shown(c.razlika));
    EXPECT_EQ(figures.calc_ost, shown(c.ostatak));
  }
}

TEST(SavedReportFigures, AccountsOfEveryTipCountButOnlyOwnAndAddedOnesMakeTheDifference) {
  TXmlDocument document(TXmlEscaping::kCharacterReferences);
  TXmlNode& row = document.SetRoot("report").AddElement("rows").AddElement("row");
  // There is no paragraph, so P counts as 0, and the difference is 0 - (1 + 2) = -3. Were the
  // account of tip 3 included, it would be -7 and the row would be refused.
  row.AddAttribute("razlika", "-3");
  row.AddAttribute("difference_calc_alg", "P_Minis_S");
  for (const auto& [value, tip] : {std::pair{"1", "1"}, {"2", "2"}, {"4", "3"}}) {
    TXmlNode& account = row.AddElement("smetka");
    account.AddAttribute("value", value);
    account.AddAttribute("tip", tip);
  }
  const TSavedRowFigures figures = CheckSavedRow(row);
  EXPECT_EQ(figures.fault, std::nullopt);
  EXPECT_EQ(figures.prkor, TCurrency(1));
  EXPECT_EQ(figures.dobaveni, TCurrency(2));
  EXPECT_EQ(figures.sum_smetka, TCurrency(7));
}

TEST(SavedReportFigures, APeriodIsTheFirstOfJanuaryAndTheLastDayOfAPeriodOfThatYear) {
  struct Case {
    const char* begin;
    const char* end;
    bool period;
  };
  // The year is compared as text in its plain form: 02024 is refused although both days carry it,
  // while -5 is accepted. An empty last day passes with or without a first day, but a last day
  // alone does not.
  const Case cases[] = {
      {"01.01.2024", "31.03.2024", true},
      {"01.01.2024", "30.06.2024", true},
      {"01.01.2024", "30.09.2024", true},
      {"01.01.2024", "31.12.2024", true},
      {"01.01.2024", "", true},  // a period of another type has no last day
      {"", "", true},            // nor one without a year
      {"01.01.-5", "31.12.-5", true},
      {"01.01.2024", "30.09.2025", false},
      {"01.01.2024", "31.09.2024", false},
      {"01.01.2024", "30.09.24", false},
      {"01.01.2024", "30.09.2024 ", false},
      {"02.01.2024", "30.09.2024", false},
      {"01.01.02024", "30.09.02024", false},
      {"01.01.", "30.09.", false},
      {"", "30.09.2024", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.begin) + " - " + c.end);
    EXPECT_EQ(IsSavedPeriod(c.begin, c.end), c.period);
  }
}

}  // namespace
