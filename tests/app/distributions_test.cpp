// Distributions of a row's difference and accounts added to a row, on a
// started module: the value column taken from the chosen account's own
// trial-balance line, the refusal of an incomplete line, the sign of "OBKT"
// in the row's distributed sum and rest, the amounts "Сума"/"Остатък" fill
// in, erasing all distributions, and adding an account.
#include "app/reconcile/distributions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/parts/difference_data.h"
#include "app/parts/trial_balance_queries.h"
#include "app/reconcile/add_smetka_dialog.h"
#include "app/reconcile/blob_edit_dialog.h"
#include "app/profiles/choose_period.h"
#include "app/module/main_module.h"
#include "app/profiles/period_dialog.h"
#include "app/settings/profile_settings.h"
#include "app/settings/profile_settings_dialog.h"
#include "app/inputs/read_data.h"
#include "app/reconcile/reasons.h"
#include "app/reconcile/typed_amount.h"
#include "app/parts/row_data.h"
#include "platform/data/currency.h"
#include "platform/data/dataset.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/data/variant.h"
#include "tests/app/support/scripted_difference_dialogs.h"
#include "tests/app/support/started_module.h"
#include "tests/app/support/test_database.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

class DistributionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = m_.ProfileId();
    period_ = m_.PeriodId();
    // Row 1: paragraphs 100.00, its own account 6010 with 60.00; row 2 empty.
    rows_[0] = AddRow(1, "Приходи");
    rows_[1] = AddRow(2, "Разходи");
    const std::int64_t paragraph = m_.Insert(
        "insert into paragraf (row_id, pf_shif, pf_sign) values (" + Id(rows_[0]) +
        ", '1-01', '+') returning pf_id");
    m_.Exec("insert into paragraf_data (pf_id, pd_value, period_id) values (" + Id(paragraph) +
            ", 100, " + Id(period_) + ")");
    // 4011: no opening balance; 4012: an opening credit; 6010: not a "4"
    // account; 4500: excluded from distributions.
    const char* lines[][4] = {
        {"4011", "0", "0", "5"}, {"4012", "0", "12", "1"}, {"6010", "3", "0", "7"},
        {"4500", "1", "0", "1"}};
    for (const auto& line : lines) {
      chart_[line[0]] = m_.Insert(
          "insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) values ('" +
          std::string(line[0]) + "', 'Сметка " + line[0] + "', 'KSDT') returning sm_id");
      m_.Exec("insert into tbalance (profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, ksdt, "
              "kskt) values (" + Id(profile_) + ", " + Id(period_) + ", '" + line[0] + "', " +
              line[1] + ", " + line[2] + ", " + line[3] + ", 0, 1, 0)");
    }
    const std::int64_t account = m_.Insert(
        "insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, smetki_user) values (" +
        Id(rows_[0]) + ", " + Id(chart_["6010"]) + ", 'OBDT', '+', 0) returning smetki_id");
    m_.Exec("insert into smetki_data (smetki_id, sm_value, period_id) values (" + Id(account) +
            ", 60, " + Id(period_) + ")");
    m_.Module().Transaction().CommitRetaining();
    Module().ReopenPeriodData();
  }

  // Difference P - S, rest D - R.
  std::int64_t AddRow(int number, const char* name) {
    return m_.Insert("insert into \"ROWS\" (profile_id, row_number, row_name, "
                     "difference_calc_alg, rest_calc_alg) values (" + Id(profile_) + ", " +
                     std::to_string(number) + ", '" + name +
                     "', 'P_Minis_S', 'RAZL_Minis_RSUMA') returning row_id");
  }

  static std::string Id(std::int64_t id) { return std::to_string(id); }
  TMainModule& Module() { return m_.Module(); }
  TDataSet& Lines() { return Module().DifferenceData().ibdsRazlika(); }
  TDataSet& Rows() { return Module().RowData().ibdsRows(); }

  void GoToRow(int number) {
    ASSERT_TRUE(Rows().Locate("ROW_NUMBER", TVariant(number), {}));
  }

  // A distribution of the current row, posted through the data set.
  void Distribute(const char* code, const char* column, const char* value) {
    Lines().Append();
    Lines().FieldByName("SM_ID").SetAsLargeInt(chart_[code]);
    Lines().FieldByName("SM_VAL_KOL").SetAsString(column);
    Lines().FieldByName("R_VALUE").SetAsString(value);
    Lines().Post();
  }

  TRows Stored() {
    return m_.Query("select s.sm_smetka, d.sm_val_kol, d.r_value, coalesce(d.tip, 0) from razlika d "
                    "join smetkoplan s on s.sm_id = d.sm_id order by d.r_id");
  }

  TStartedModule m_;
  TScriptedDifferenceDialogs dialogs_;
  std::int64_t profile_ = 0;
  std::int64_t period_ = 0;
  std::int64_t rows_[2] = {};
  std::map<std::string, std::int64_t> chart_;
};

TEST_F(DistributionsTest, ListsTheMovedAccountsThatCanTakeADifferenceOrBeAdded) {
  const auto codes = [](TDataSet& accounts) {
    std::vector<std::string> result;
    for (accounts.First(); !accounts.Eof(); accounts.Next()) {
      result.push_back(accounts.FieldByName("SM_SMETKA").AsString());
    }
    return result;
  };
  EXPECT_EQ(codes(Module().TrialBalanceData().ibqTBalance_r()), (std::vector<std::string>{"4011", "4012"}));
  EXPECT_EQ(codes(Module().TrialBalanceData().ibqTBalance_d()),
            (std::vector<std::string>{"4011", "4012", "4500", "6010"}));
}

// A distribution's column came from whatever line of the account list was
// current, not from the account the line names.
TEST_F(DistributionsTest, ValueColumnComesFromTheChosenAccountsOwnLine) {
  struct TCase {
    const char* list_current;  // the line the drop-down shows
    const char* chosen;
    const char* column;
  };
  const TCase cases[] = {
      {"4012", "4011", "OBDT"},  // opening debit and credit both 0
      {"4011", "4012", "OBKT"},  // an opening credit of 12.00
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.chosen);
    ASSERT_TRUE(
        Module().TrialBalanceData().ibqTBalance_r().Locate("SM_SMETKA", TVariant(std::string(c.list_current)), {}));
    Lines().Append();
    Lines().FieldByName("SM_ID").SetAsLargeInt(chart_[c.chosen]);
    EXPECT_EQ(Lines().FieldByName("SM_VAL_KOL").AsString(), c.column);
    EXPECT_EQ(Lines().FieldByName("LU_SMETKA").AsString(), c.chosen);
    Lines().Cancel();
  }
}

TEST_F(DistributionsTest, IncompleteDistributionIsRefusedAndStaysInEditing) {
  struct TCase {
    const char* account;  // nullptr: none
    const char* column;
    const char* value;
  };
  const TCase cases[] = {
      {"4011", "OBDT", nullptr},
      {nullptr, "OBDT", "10"},
      {"4011", "", "10"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.column) + (c.value ? c.value : "-"));
    m_.Port().ClearMessages();
    Lines().Append();
    if (c.account) Lines().FieldByName("SM_ID").SetAsLargeInt(chart_[c.account]);
    Lines().FieldByName("SM_VAL_KOL").SetAsString(c.column);
    if (c.value) Lines().FieldByName("R_VALUE").SetAsString(c.value);
    EXPECT_THROW(Lines().Post(), EAbort);
    EXPECT_EQ(Lines().State(), TDataSetState::dsInsert);
    EXPECT_EQ(m_.Port().Messages(),
              (std::vector<TShownMessage>{{TMessageKind::kWarning, kEmptyFieldsMessage}}));
    Lines().Cancel();
  }
  EXPECT_EQ(m_.Scalar("select count(*) from razlika"), "0");
}

TEST_F(DistributionsTest, CreditDistributionLowersTheRowsDistributedSumAndKeepsTheRow) {
  GoToRow(1);
  // P 100, A 60: the difference 40; the rest 40 before any distribution.
  EXPECT_DOUBLE_EQ(Rows().FieldByName("RAZLIKA").AsFloat(), 40);
  Distribute("4011", "OBDT", "30");
  Distribute("4012", "OBKT", "50");
  EXPECT_EQ(Rows().FieldByName("ROW_NUMBER").AsInteger(), 1);
  EXPECT_EQ(Rows().FieldByName("R_SUMA").AsCurrency(), TCurrency(-20));
  EXPECT_DOUBLE_EQ(Rows().FieldByName("CALC_OST").AsFloat(), 60);
  // The distribution just posted stays current.
  EXPECT_EQ(Lines().FieldByName("SM_SMETKA").AsString(), "4012");
  EXPECT_DOUBLE_EQ(Lines().FieldByName("CALC_R_VALUE").AsFloat(), -50);
  double footer = 0;
  for (Lines().First(); !Lines().Eof(); Lines().Next()) {
    footer += Lines().FieldByName("CALC_R_VALUE").AsFloat();
  }
  EXPECT_DOUBLE_EQ(footer, -20);
  EXPECT_EQ(Stored(), (TRows{{"4011", "OBDT", "30", "0"}, {"4012", "OBKT", "50", "0"}}));

  // Deleting re-reads the row too.
  ASSERT_TRUE(Lines().Locate("SM_SMETKA", TVariant(std::string("4012")), {}));
  Lines().Delete();
  EXPECT_EQ(Rows().FieldByName("R_SUMA").AsCurrency(), TCurrency(30));
  EXPECT_DOUBLE_EQ(Rows().FieldByName("CALC_OST").AsFloat(), 10);
}

TEST_F(DistributionsTest, FilledAmountsRoundToFourDecimalsHalfToEven) {
  GoToRow(1);
  const std::pair<double, const char*> cases[] = {
      {1234.56789, "1234,5679"}, {0.03125, "0,0312"}, {0.03135, "0,0314"}, {-2.5, "-2,5"}};
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(expected);
    Lines().Append();
    FillDistributionValue(Module(), TCurrency::FromDouble(value));
    // A distribution already being written is only filled in.
    EXPECT_EQ(Lines().State(), TDataSetState::dsInsert);
    EXPECT_EQ(Lines().FieldByName("R_VALUE").AsString(), expected);
    Lines().Cancel();
  }
}

TEST_F(DistributionsTest, SumAndRestFillTheCurrentDistributionAndPostIt) {
  GoToRow(1);
  Distribute("4011", "OBDT", "1");
  FillDistribution(Module().Port(), Module(), TDistributionFill::kDifference);
  EXPECT_EQ(Lines().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Stored(), (TRows{{"4011", "OBDT", "40", "0"}}));
  EXPECT_DOUBLE_EQ(Rows().FieldByName("CALC_OST").AsFloat(), 0);

  Lines().Edit();
  Lines().FieldByName("R_VALUE").SetAsString("30");
  Lines().Post();
  Distribute("4012", "OBKT", "1");  // R 29: the rest is now 11
  EXPECT_DOUBLE_EQ(Rows().FieldByName("CALC_OST").AsFloat(), 11);
  // The credit line's own 1,00 comes out before the rest is made up: R must
  // become 40, so the line goes from -1 to +10 in the sum, -10 on "OBKT".
  FillDistribution(Module().Port(), Module(), TDistributionFill::kRest);
  EXPECT_EQ(Stored(), (TRows{{"4011", "OBDT", "30", "0"}, {"4012", "OBKT", "-10", "0"}}));
  EXPECT_EQ(Rows().FieldByName("CALC_OST").AsCurrency(), TCurrency());
}

// "Остатък" on a line that already held an amount counted that amount twice:
// with the difference 500,00 and 4011 "ОБ Кредит" 0,50 it filled -499,50 and
// left a rest of -0,50. Every way into a fill, under every rest formula and
// on both columns, must leave the rest at 0,00 ("Остатък"), or give the line
// alone the whole difference ("Сума"); the rests are worked here in whole
// cents from the stored lines, not by the program's formulas.
TEST_F(DistributionsTest, FillLeavesNoRestThroughEveryPath) {
  enum class TPath { kNewLine, kStoredLine, kEditedLine, kAmongOthers };
  const char* const formulas[] = {"RAZL_Minis_RSUMA", "RAZL_Plus_SUMA", "RSUMA_Minus_RAZL", "ABSVALR", ""};
  const auto rest_of = [](const std::string& formula, std::int64_t r, std::int64_t d) -> std::int64_t {
    if (formula == "RAZL_Minis_RSUMA") return d - r;
    if (formula == "RAZL_Plus_SUMA") return d + r;
    if (formula == "RSUMA_Minus_RAZL") return r - d;
    return std::llabs(r) - std::llabs(d);
  };
  // The row: P 500,00 and no account (formula P - S), so D is 500,00.
  m_.Exec("delete from smetki_data");
  m_.Exec("update paragraf_data set pd_value = 500");
  const std::int64_t difference = 50000;
  for (const char* formula : formulas) {
    for (const char* column : {"OBDT", "OBKT"}) {
      for (const TPath path : {TPath::kNewLine, TPath::kStoredLine, TPath::kEditedLine, TPath::kAmongOthers}) {
        for (const TDistributionFill fill : {TDistributionFill::kRest, TDistributionFill::kDifference}) {
          SCOPED_TRACE(std::string(formula) + " " + column + " path " + std::to_string(static_cast<int>(path)) +
                       (fill == TDistributionFill::kRest ? " Остатък" : " Сума"));
          m_.Exec("delete from razlika");
          m_.Exec("update \"ROWS\" set rest_calc_alg = '" + std::string(formula) + "' where row_id = " + Id(rows_[0]));
          RereadRows(Module(), Module());
          GoToRow(1);
          if (path == TPath::kAmongOthers) {
            Distribute("4012", "OBDT", "120,25");
            Distribute("4012", "OBKT", "7,10");
          }
          if (path == TPath::kNewLine) {
            Lines().Append();
            Lines().FieldByName("SM_ID").SetAsLargeInt(chart_["4011"]);
            Lines().FieldByName("SM_VAL_KOL").SetAsString(column);
          } else {
            Distribute("4011", column, "0,50");
            if (path == TPath::kEditedLine) {
              Lines().Edit();
              Lines().FieldByName("R_VALUE").SetAsString("3");
            }
          }
          FillDistribution(Module().Port(), Module(), fill);
          if (Lines().State() != TDataSetState::dsBrowse) Lines().Post();
          ASSERT_EQ(Lines().State(), TDataSetState::dsBrowse);

          std::int64_t r = 0;
          std::int64_t line = 0;
          for (const auto& stored : m_.Query("select s.sm_smetka, d.sm_val_kol, cast(d.r_value * 100 as bigint) "
                                             "from razlika d join smetkoplan s on s.sm_id = d.sm_id")) {
            const std::int64_t share = (stored[1] == "OBKT" ? -1 : 1) * std::stoll(stored[2]);
            r += share;
            if (stored[0] == "4011") line = share;
          }
          if (fill == TDistributionFill::kRest) {
            EXPECT_EQ(rest_of(formula, r, difference), 0);
            EXPECT_EQ(Rows().FieldByName("CALC_OST").AsCurrency(), TCurrency());
          } else {
            EXPECT_EQ(rest_of(formula, line, difference), 0);
          }
        }
      }
    }
  }
}

// Where the rest could only be made up by an amount beyond the program's
// range, nothing is filled and the person is told.
TEST_F(DistributionsTest, FillBeyondTheAmountRangeIsRefused) {
  m_.Exec("delete from smetki_data");
  m_.Exec("update paragraf_data set pd_value = 900000000000000");
  RereadRows(Module(), Module());
  GoToRow(1);
  // D 9e14 and R 0, so the rest is 9e14; but the debit line's own 9e14 comes
  // out first, and the 9e14 the rest needs on top make 1,8e15.
  Distribute("4012", "OBKT", "900000000000000");
  Distribute("4011", "OBDT", "900000000000000");
  ASSERT_EQ(Rows().FieldByName("CALC_OST").AsCurrency(), TCurrency::FromInt64(900000000000000));
  m_.Port().ClearMessages();
  FillDistribution(Module().Port(), Module(), TDistributionFill::kRest);
  EXPECT_EQ(m_.Port().Messages(), (std::vector<TShownMessage>{{TMessageKind::kWarning, kFillBeyondRangeMessage}}));
  EXPECT_EQ(m_.Scalar("select max(r_value) from razlika"), "900000000000000");
}

TEST_F(DistributionsTest, ErasingAllDistributionsAsksAndKeepsAddedAccountsAndOtherPeriods) {
  GoToRow(1);
  Distribute("4011", "OBDT", "30");
  GoToRow(2);
  Distribute("4012", "OBKT", "50");
  m_.Exec("insert into razlika (tip, row_id, sm_id, sm_val_kol, r_value, period_id) values (1, " +
          Id(rows_[0]) + ", " + Id(chart_["6010"]) + ", 'OBKT', 7, " + Id(period_) + ")");
  m_.Exec("insert into period (period_type, period_year) values (12, 2023)");
  const std::string other = m_.Scalar("select max(period_id) from period");
  m_.Exec("insert into razlika (row_id, sm_id, sm_val_kol, r_value, period_id) values (" +
          Id(rows_[0]) + ", " + Id(chart_["4011"]) + ", 'OBDT', 9, " + other + ")");

  m_.Port().QueueConfirm(false);
  EraseDistributions(Module());
  EXPECT_EQ(m_.Scalar("select count(*) from razlika"), "4");

  m_.Port().QueueConfirm(true);
  EraseDistributions(Module());
  EXPECT_EQ(m_.Port().Messages().back(),
            (TShownMessage{TMessageKind::kConfirmation, kEraseDistributionsQuestion}));
  const TRows left = {{"6010", "OBKT", "7", "1"}, {"4011", "OBDT", "9", "0"}};
  EXPECT_EQ(Stored(), left);
  TDbProbe probe(m_.DatabasePath());
  EXPECT_EQ(probe.Scalar("select count(*) from razlika"), "2") << "committed";
  EXPECT_TRUE(Lines().IsEmpty());
  EXPECT_EQ(Rows().FieldByName("ROW_NUMBER").AsInteger(), 2);
}

// A distribution attributes a difference to an account of the period's
// trial balance. Every way a distribution line is written (the grid's new
// line, a changed account, "Сума" and "Остатък") posts through the
// distributions, whose post refuses an account the trial balance of the
// line's period lacks, naming it; the line stays for the person to mend.
TEST_F(DistributionsTest, ADistributionsAccountIsInThePeriodsTrialBalance) {
  GoToRow(1);
  chart_["7777"] = m_.Insert(
      "insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) values ('7777', 'Извън', 'OBDT') "
      "returning sm_id");
  // In another period's trial balance only.
  m_.Exec("insert into period (period_type, period_year) values (12, 2023)");
  m_.Exec("insert into tbalance (profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, ksdt, kskt) values (" +
          Id(profile_) + ", " + m_.Scalar("select max(period_id) from period") + ", '7777', 1, 0, 1, 0, 1, 0)");
  const auto refused = [&](const std::string& code, const std::function<void()>& step) {
    m_.Port().ClearMessages();
    EXPECT_THROW(step(), EAbort);
    EXPECT_EQ(m_.Port().Messages(),
              (std::vector<TShownMessage>{
                  {TMessageKind::kWarning, "Сметка " + code +
                                               " я няма в оборотната ведомост на периода: разлика се отнася само "
                                               "към сметка от нея. Изберете сметка от списъка или откажете реда с "
                                               "Esc."}}));
    EXPECT_NE(Lines().State(), TDataSetState::dsBrowse);  // left for the person to mend
    Lines().Cancel();
  };
  refused("7777", [&] { Distribute("7777", "OBDT", "10"); });
  Distribute("4011", "OBDT", "10");
  refused("7777", [&] {
    Lines().Edit();
    Lines().FieldByName("SM_ID").SetAsLargeInt(chart_["7777"]);
    Lines().Post();
  });
  // The trial balance read again without the account: the line is kept as
  // it was, but nothing more is attributed to it.
  m_.Exec("delete from tbalance where smetka = '4011' and period_id = " + Id(period_));
  refused("4011", [&] { FillDistribution(Module().Port(), Module(), TDistributionFill::kDifference); });
  EXPECT_EQ(m_.Scalar("select r_value from razlika"), "10");
}

// A distribution could be started, and stored, without a row to belong to.
TEST_F(DistributionsTest, DistributionNeedsARow) {
  m_.Exec("delete from \"ROWS\"");
  Module().ReopenPeriodData();
  EXPECT_THROW(Lines().Append(), EAbort);
  EXPECT_EQ(Lines().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kError, kNoRowMessage}}));
  EXPECT_FALSE(CanAddAccount(Module()));
}

TEST_F(DistributionsTest, AddAccountIsEnabledUnlessTheRowForbidsIt) {
  GoToRow(1);
  EXPECT_TRUE(CanAddAccount(Module()));
  m_.Exec("update \"ROWS\" set den_add_smetki = 1 where row_id = " + Id(rows_[0]));
  RereadRows(Module(), Module());
  EXPECT_FALSE(CanAddAccount(Module()));
  GoToRow(2);
  EXPECT_TRUE(CanAddAccount(Module()));
}

TEST_F(DistributionsTest, AddingAnAccountWithoutTrialBalanceShowsNoData) {
  m_.Exec("delete from tbalance");
  Module().ReopenPeriodData();
  AddAccount(Module(), dialogs_);
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kInformation, kNoDataMessage}}));
  EXPECT_EQ(m_.Scalar("select count(*) from razlika"), "0");
}

TEST_F(DistributionsTest, AddedAccountNeedsEveryFieldAndIsLeftUncommitted) {
  GoToRow(2);
  dialogs_.QueueAddSmetka([&](TAddSmetkaDialog& dialog) {
    EXPECT_EQ(dialog.ButtonCaption(), kAddButtonCaption);
    EXPECT_FALSE(dialog.sm_id.has_value());
    dialog.sm_id = chart_["6010"];
    dialog.val_col = kCreditTurnover;
    EXPECT_FALSE(dialog.Accept());
    dialog.value = TCurrency::Parse("12,3457");
    return dialog.Accept();
  });
  AddAccount(Module(), dialogs_);
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kError, kFillAllFieldsMessage}}));
  EXPECT_EQ(Stored(), (TRows{{"6010", "OBKT", "12,35", "1"}}));
  EXPECT_EQ(m_.Scalar("select row_id from razlika"), Id(rows_[1]));
  EXPECT_EQ(Rows().FieldByName("ROW_NUMBER").AsInteger(), 2);
  EXPECT_EQ(Rows().FieldByName("DOBAVENI").AsCurrency(), TCurrency::Parse("12,35"));
  EXPECT_EQ(Module().DifferenceData().ibdsSmetki_data().FieldByName("SMETKA_SHIF").AsString(), "6010");
  TDbProbe probe(m_.DatabasePath());
  EXPECT_EQ(probe.Scalar("select count(*) from razlika"), "0");

  dialogs_.QueueAddSmetka([](TAddSmetkaDialog&) { return false; });
  AddAccount(Module(), dialogs_);
  EXPECT_EQ(m_.Scalar("select count(*) from razlika"), "1");
}

// A sum beyond the amount type (or not a number at all) closed the dialog
// and then failed with an English overflow text, the typed line lost. Typed
// text is read from its digits: what the type cannot hold is refused naming
// it, the dialog staying; no sum at all still asks for every field.
TEST_F(DistributionsTest, AnAddedAccountsSumMustFitTheAmountType) {
  struct TCase {
    const char* typed;
    TTypedAmount read;
  };
  const TCase cases[] = {{"nan", TTypedAmount::kNotAnAmount},
                         {"inf", TTypedAmount::kNotAnAmount},
                         {"1e300", TTypedAmount::kOutOfRange},
                         {"-1e16", TTypedAmount::kOutOfRange},
                         {"922 337 203 685 477,59", TTypedAmount::kOutOfRange},
                         {"12,5 лв", TTypedAmount::kNotAnAmount}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typed);
    m_.Port().ClearMessages();
    TAddSmetkaDialog dialog(m_.Port(), Module().TrialBalanceData().ibqTBalance_d());
    dialog.sm_id = chart_["6010"];
    dialog.val_col = kDebitTurnover;
    EXPECT_FALSE(dialog.SetTypedSum(c.typed));
    EXPECT_FALSE(dialog.value.has_value());
    EXPECT_EQ(m_.Port().Messages(),
              (std::vector<TShownMessage>{{TMessageKind::kError, TypedAmountError(c.read, c.typed)}}));
    EXPECT_FALSE(dialog.Accept());
  }
  TAddSmetkaDialog dialog(m_.Port(), Module().TrialBalanceData().ibqTBalance_d());
  dialog.sm_id = chart_["6010"];
  dialog.val_col = kDebitTurnover;
  EXPECT_TRUE(dialog.SetTypedSum("   "));
  EXPECT_FALSE(dialog.value.has_value()) << "an empty text is no sum";
  EXPECT_TRUE(dialog.SetTypedSum("-922 337 203 685 477,58"));
  EXPECT_TRUE(dialog.Accept());
  EXPECT_EQ(dialog.Amount(), TCurrency::Parse("-922337203685477,58"));
}

// Reading the rows again reopens their details, which dropped a distribution
// being written without a word: choosing a period, another profile,
// cancelling the profile settings, adding an account or erasing the
// period's data lost it.
TEST_F(DistributionsTest, ADistributionBeingWrittenIsPostedBeforeTheRowsAreReadAgain) {
  m_.Exec("insert into profile (profile_id, profile_name) values (101, 'Втори')");
  Module().AddProfileTab("Втори", 101);
  struct TCase {
    const char* name;
    std::function<void()> leave;
  };
  const TCase cases[] = {
      {"period", [&] {
         m_.Port().QueuePeriodDialog([](TPeriodDialog& dialog) { EXPECT_TRUE(dialog.Choose()); });
         ChoosePeriod(Module().Port(), Module(), Module(), Module(), m_.Port());
       }},
      {"profile", [&] {
         Module().SelectTab(1);
         Module().SelectTab(0);
       }},
      {"settings cancelled", [&] {
         m_.Port().QueueProfileSettingsDialog([](TProfileSettingsDialog&) { return false; });
         EditProfileSettings(Module(), Module(), m_.Port());
       }},
      {"account added", [&] {
         dialogs_.QueueAddSmetka([&](TAddSmetkaDialog& dialog) {
           dialog.sm_id = chart_["6010"];
           dialog.val_col = kCreditTurnover;
           dialog.value = 1;
           return dialog.Accept();
         });
         AddAccount(Module(), dialogs_);
       }},
      {"data erased", [&] {  // last: it deletes the trial balance
         m_.Port().QueueConfirm(true);
         EraseData(Module().Port(), Module(), Module());
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    GoToRow(1);
    Lines().Append();
    Lines().FieldByName("SM_ID").SetAsLargeInt(chart_["4011"]);
    Lines().FieldByName("R_VALUE").SetAsString("10");
    c.leave();
    EXPECT_EQ(m_.Query("select r.row_id, r.period_id, r.r_value from razlika r where r.tip is null"),
              (TRows{{Id(rows_[0]), Id(period_), "10"}}));
    m_.Exec("delete from razlika");
    Module().ReopenPeriodData();
  }
}

TEST_F(DistributionsTest, AnIncompleteDistributionKeepsTheProfileOpen) {
  m_.Exec("insert into profile (profile_id, profile_name) values (101, 'Втори')");
  Module().AddProfileTab("Втори", 101);
  GoToRow(1);
  Lines().Append();
  Lines().FieldByName("SM_ID").SetAsLargeInt(chart_["4011"]);
  EXPECT_THROW(Module().SelectTab(1), EAbort);
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kWarning, kEmptyFieldsMessage}}));
  EXPECT_EQ(Module().SelectedTab(), 0);
  EXPECT_EQ(Module().CurrentProfile()->id, profile_);
  EXPECT_EQ(Lines().State(), TDataSetState::dsInsert);
  Lines().FieldByName("R_VALUE").SetAsString("7");
  Module().SelectTab(1);
  EXPECT_EQ(Module().CurrentProfile()->id, 101);
  EXPECT_EQ(m_.Scalar("select r_value from razlika"), "7");
}

// The row's own note was posted with a distribution still being written:
// the row's post posted the distribution, whose re-read of the rows came in
// the middle of that post, and the note ended in a key violation, lost.
TEST_F(DistributionsTest, TheRowsNoteIsStoredWhileADistributionIsBeingWritten) {
  GoToRow(1);
  Lines().Append();
  Lines().FieldByName("SM_ID").SetAsLargeInt(chart_["4011"]);
  Lines().FieldByName("R_VALUE").SetAsString("10");
  dialogs_.QueueBlobEdit([](TBlobEditDialog& dialog) {
    dialog.text = "Бележка";
    return true;
  });
  EditRowNote(Module().Port(), Module(), Module(), dialogs_);
  EXPECT_EQ(Rows().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Rows().FieldByName("ROW_NUMBER").AsInteger(), 1);
  EXPECT_EQ(m_.Query("select row_osn_razlika from \"ROWS\" order by row_number"),
            (TRows{{"Бележка"}, {"<null>"}}));
  EXPECT_EQ(m_.Query("select row_id, r_value from razlika"), (TRows{{Id(rows_[0]), "10"}}));
}

}  // namespace
