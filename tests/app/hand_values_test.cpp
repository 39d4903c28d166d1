// Account values of the current row on a started module: derived values
// that cannot be edited, values entered by hand (inserted, updated, reset to
// 0), the figures of the hand-value dialog, added accounts edited and
// deleted, the action states, and "Всички записи" with its question.
#include "app/reconcile/hand_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/parts/difference_data.h"
#include "app/parts/row_data.h"
#include "app/reconcile/add_smetka_dialog.h"
#include "app/profiles/choose_period.h"
#include "app/module/main_module.h"
#include "app/profiles/period_dialog.h"
#include "app/reconcile/user_sm_value_dialog.h"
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

// Drives the account grid of a started module and checks what reaches the database. SetUp stores
// two rows with their accounts, a trial balance and one added account, commits them and has the
// module read them again. A test then makes a grid line current, queues the answers to dialogs or
// questions beforehand, and edits the line or calls one of the account actions. Results are read
// through m_, which sees the module's uncommitted work, or through a TDbProbe, which sees only
// what was committed. The grid's cursor is shared state: the actions work on whichever line is
// current.
class HandValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = m_.ProfileId();
    period_ = m_.PeriodId();
    rows_[0] = AddRow(1);
    rows_[1] = AddRow(2);
    for (const char* code : {"6011", "6020", "4011"}) {
      chart_[code] = m_.Insert(
          "insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) values ('" +
          std::string(code) + "', 'Сметка " + code + "', 'OBDT') returning sm_id");
    }
    // Row 1: 6011 by hand (OBDT), 6020 derived with a value, 6011 by hand
    // on KSKT; row 2: 6011 by hand (OBDT) holding 50.
    hand_ = Account(rows_[0], "6011", "OBDT", 1);
    derived_ = Account(rows_[0], "6020", "OBKT", 0);
    // This second 6011 line of row 1 differs from the first only in its column, so the code alone
    // does not identify a line.
    Account(rows_[0], "6011", "KSKT", 1);
    other_row_hand_ = Account(rows_[1], "6011", "OBDT", 1);
    // Only these two accounts get a stored value. hand_ has none, so the first edit of it must
    // insert a record and not update one.
    Value(derived_, "33");
    Value(other_row_hand_, "50");
    // The six figures all differ, so a mix-up of columns shows in the dialog test.
    m_.Exec("insert into tbalance (profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, ksdt, "
            "kskt) values (" + Id(profile_) + ", " + Id(period_) + ", '6011', 1, 2, 200, 4, 5, 6)");
    m_.Exec("insert into tbalance (profile_id, period_id, smetka, nsdt, obdt) values (" +
            Id(profile_) + ", " + Id(period_) + ", '4011', 3, 9)");
    // A tip of 1 marks an account added to the row; a razlika record without it counts as a
    // distribution and is treated differently by the delete-all action.
    added_ = m_.Insert("insert into razlika (tip, row_id, sm_id, sm_val_kol, r_value, period_id) "
                       "values (1, " + Id(rows_[0]) + ", " + Id(chart_["4011"]) + ", 'OBDT', 7, " +
                       Id(period_) + ") returning r_id");
    // The commit makes this the state a probe can see, so later differences between m_ and a probe
    // come from the test itself. The module must then reopen its data to show the new records.
    m_.Module().Transaction().CommitRetaining();
    m_.Module().ReopenPeriodData();
  }

  std::int64_t AddRow(int number) {
    // ROWS is a keyword in Firebird SQL, so the table name has to be quoted.
    return m_.Insert("insert into \"ROWS\" (profile_id, row_number, row_name) values (" +
                     Id(profile_) + ", " + std::to_string(number) + ", 'Ред') returning row_id");
  }
  std::int64_t Account(std::int64_t row, const char* code, const char* column, int user) {
    // The code must be one of those SetUp put into chart_: looking up another would quietly add it
    // with id 0.
    return m_.Insert(
        "insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign, smetki_user) values (" +
        Id(row) + ", " + Id(chart_[code]) + ", '" + column + "', '+', " + std::to_string(user) +
        ") returning smetki_id");
  }
  void Value(std::int64_t account, const char* value) {
    // The value goes into the statement as SQL text, so decimals would need a point, although
    // values read back show a comma.
    m_.Exec("insert into smetki_data (smetki_id, sm_value, period_id) values (" + Id(account) +
            ", " + value + ", " + Id(period_) + ")");
  }

  static std::string Id(std::int64_t id) { return std::to_string(id); }
  TMainModule& Module() { return m_.Module(); }
  TDataSet& Lines() { return Module().DifferenceData().ibdsSmetki_data(); }

  // The lines of the grid: kind, code, column, value (two lines of one
  // code come in either order).
  TRows Grid() {
    TRows grid;
    // The walk leaves the cursor at the end of the grid, so a test that goes on to act on a line
    // calls GoToLine first.
    for (Lines().First(); !Lines().Eof(); Lines().Next()) {
      grid.push_back({Lines().FieldByName("TIP").AsString(),
                      Lines().FieldByName("SMETKA_SHIF").AsString(),
                      Lines().FieldByName("SMETKI_VAL_COL").AsString(),
                      Lines().FieldByName("SMETKA_VALUE").AsString()});
    }
    std::sort(grid.begin(), grid.end());
    return grid;
  }
  // Leaves the cursor on the first line matching both code and column. On no match the failure
  // ends this helper only, and the calling test runs on with the cursor at the end.
  void GoToLine(const char* code, const char* column) {
    for (Lines().First(); !Lines().Eof(); Lines().Next()) {
      if (Lines().FieldByName("SMETKA_SHIF").AsString() == code &&
          Lines().FieldByName("SMETKI_VAL_COL").AsString() == column) {
        return;
      }
    }
    FAIL() << "no line " << code << " " << column;
  }
  TRows StoredValues() {
    // Ordering by account id gives the order in which SetUp created them: hand_, derived_,
    // other_row_hand_.
    return m_.Query("select smetki_id, sm_value from smetki_data where period_id = " + Id(period_) +
                    " order by smetki_id");
  }

  TStartedModule m_;
  TScriptedDifferenceDialogs dialogs_;
  std::int64_t profile_ = 0;
  std::int64_t period_ = 0;
  std::int64_t rows_[2] = {};
  std::map<std::string, std::int64_t> chart_;
  std::int64_t hand_ = 0;
  std::int64_t derived_ = 0;
  std::int64_t other_row_hand_ = 0;
  // An r_id from razlika, unlike the three ids above it, which are smetki_id values.
  std::int64_t added_ = 0;
};

TEST_F(HandValuesTest, ListsOwnAccountsThenAddedOnesWithTheirActionStates) {
  // Row 1 is current after SetUp. Its 6011 lines show 0 though nothing is stored for them, and the
  // added account appears with kind 2 in the grid although its record has tip 1.
  EXPECT_EQ(Grid(), (TRows{{"1", "6011", "KSKT", "0"},
                           {"1", "6011", "OBDT", "0"},
                           {"1", "6020", "OBKT", "33"},
                           {"2", "4011", "OBDT", "7"}}));
  struct TCase {
    const char* code;
    const char* column;
    bool edit;
    bool remove;
    const char* caption;
  };
  const TCase cases[] = {
      {"6011", "OBDT", true, true, kResetCaption},
      {"6020", "OBKT", false, false, ""},
      {"4011", "OBDT", true, true, kDeleteCaption},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.code);
    GoToLine(c.code, c.column);
    EXPECT_EQ(EditAccountLineState(Module())->enabled, c.edit);
    EXPECT_EQ(DeleteAccountLineState(Module())->enabled, c.remove);
    EXPECT_EQ(DeleteAccountLineState(Module())->caption, c.caption);
  }
  // An empty grid leaves the actions as they are.
  ASSERT_TRUE(Module().RowData().ibdsRows().Locate("ROW_ID", TVariant(rows_[1]), {}));
  // Row 2 has this one account and no added ones, so its grid becomes empty.
  m_.Exec("delete from smetki where row_id = " + Id(rows_[1]));
  Module().ReopenPeriodData();
  // Reopening reads the rows anew, so row 2 is located again instead of being presumed current.
  ASSERT_TRUE(Module().RowData().ibdsRows().Locate("ROW_ID", TVariant(rows_[1]), {}));
  EXPECT_TRUE(Lines().IsEmpty());
  EXPECT_FALSE(EditAccountLineState(Module()).has_value());
  EXPECT_FALSE(DeleteAccountLineState(Module()).has_value());
}

TEST_F(HandValuesTest, DerivedValueCannotBeEditedOrReset) {
  GoToLine("6020", "OBKT");
  // The refusal comes as an EAbort and shows no message of its own: the two messages expected
  // below belong to the two actions that follow.
  EXPECT_THROW(Lines().Edit(), EAbort);
  EXPECT_EQ(Lines().State(), TDataSetState::dsBrowse);
  EditAccountLine(Module(), dialogs_);
  DeleteAccountLine(Module().Port(), Module(), Module());
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kInformation, kCannotEditMessage},
                                        {TMessageKind::kInformation, kCannotDeleteMessage}}));
  EXPECT_EQ(StoredValues(), (TRows{{Id(derived_), "33"}, {Id(other_row_hand_), "50"}}));
}

TEST_F(HandValuesTest, HandValueIsInsertedThenUpdatedThenResetToZero) {
  GoToLine("6011", "OBDT");
  Lines().Edit();
  Lines().FieldByName("SMETKA_VALUE").SetAsString("120");
  Lines().Post();
  // hand_ had no record before, so posting adds a third one.
  EXPECT_EQ(StoredValues(),
            (TRows{{Id(hand_), "120"}, {Id(derived_), "33"}, {Id(other_row_hand_), "50"}}));
  // The rows were read again: the row's account sum has the new value, and
  // the line stays current.
  EXPECT_EQ(Module().RowData().ibdsRows().FieldByName("PRKOR").AsCurrency(), TCurrency(153));
  EXPECT_EQ(Lines().FieldByName("SMETKA_SHIF").AsString(), "6011");
  EXPECT_EQ(Lines().FieldByName("SMETKI_VAL_COL").AsString(), "OBDT");

  // No GoToLine is needed, because the line stayed current. This time the record exists, so the
  // count stays at three.
  Lines().Edit();
  Lines().FieldByName("SMETKA_VALUE").SetAsString("80");
  Lines().Post();
  EXPECT_EQ(StoredValues(),
            (TRows{{Id(hand_), "80"}, {Id(derived_), "33"}, {Id(other_row_hand_), "50"}}));

  DeleteAccountLine(Module().Port(), Module(), Module());
  // Resetting keeps the record and stores 0 in it, where deleting an added account removes its
  // record.
  EXPECT_EQ(StoredValues(),
            (TRows{{Id(hand_), "0"}, {Id(derived_), "33"}, {Id(other_row_hand_), "50"}}));
  TDbProbe probe(m_.DatabasePath());
  // SetUp committed no value for hand_, so a count of 0 shows that the insert, the update and the
  // reset are all still pending.
  EXPECT_EQ(probe.Scalar("select count(*) from smetki_data where smetki_id = " + Id(hand_)), "0")
      << "nothing is committed";
}

TEST_F(HandValuesTest, DialogComparesWithTheTrialBalanceAndOtherRowsByHand) {
  GoToLine("6011", "OBDT");
  Lines().Edit();
  Lines().FieldByName("SMETKA_VALUE").SetAsString("100");
  Lines().Post();
  // The callback stands in for the person at the dialog: it runs when EditAccountLine opens it,
  // and its result says whether the dialog was accepted.
  dialogs_.QueueUserSmValue([](TUserSmValueDialog& dialog) {
    EXPECT_EQ(dialog.account, "6011 Сметка 6011");
    EXPECT_EQ(dialog.value, TCurrency(100));
    // The order is NSDT, NSKT, OBDT, OBKT, KSDT, KSKT, so index 2 is the debit turnover and index
    // 3 the credit turnover.
    const int balance[] = {1, 2, 200, 4, 5, 6};
    for (int column = 0; column < TUserSmValueDialog::kColumns; ++column) {
      EXPECT_EQ(dialog.balance[column], TCurrency(balance[column])) << column;
    }
    // РАЗНЕСЕНИ: rows 1 and 2 hold 100.00 and 50.00 by hand in OBDT.
    EXPECT_EQ(dialog.entered[2], TCurrency(150));
    // The difference is the trial balance less the hand values: 200 - 150 = 50. In column 3
    // nothing is entered by hand, so the whole 4 remains.
    EXPECT_EQ(dialog.Difference(2), TCurrency(50));
    EXPECT_EQ(dialog.entered[3], TCurrency(0));
    EXPECT_EQ(dialog.Difference(3), TCurrency(4));
    // Four decimals go in and two are stored, 75,12.
    dialog.value = TCurrency::Parse("75,1235");
    return true;
  });
  EditAccountLine(Module(), dialogs_);
  EXPECT_EQ(m_.Scalar("select sm_value from smetki_data where smetki_id = " + Id(hand_)), "75,12");

  // Cancel changes nothing; an account without a trial-balance line shows
  // empty figures there.
  dialogs_.QueueUserSmValue([](TUserSmValueDialog& dialog) {
    dialog.value = 1;
    return false;
  });
  EditAccountLine(Module(), dialogs_);
  EXPECT_EQ(m_.Scalar("select sm_value from smetki_data where smetki_id = " + Id(hand_)), "75,12");
  m_.Exec("delete from tbalance where smetka = '6011'");
  Module().ReopenPeriodData();
  GoToLine("6011", "OBDT");
  dialogs_.QueueUserSmValue([](TUserSmValueDialog& dialog) {
    EXPECT_FALSE(dialog.balance[2].has_value());
    // A missing trial-balance figure counts as zero in the difference: 0 - (75,12 + 50) = -125,12.
    EXPECT_EQ(dialog.Difference(2), TCurrency::Parse("-125,12"));
    return false;
  });
  EditAccountLine(Module(), dialogs_);
}

TEST_F(HandValuesTest, AddedAccountIsEditedAndDeletedHere) {
  GoToLine("4011", "OBDT");
  dialogs_.QueueAddSmetka([&](TAddSmetkaDialog& dialog) {
    EXPECT_EQ(dialog.ButtonCaption(), kSaveButtonCaption);
    EXPECT_EQ(dialog.sm_id, chart_["4011"]);
    EXPECT_EQ(dialog.val_col, "OBDT");
    EXPECT_EQ(dialog.value, 7);
    // Changing the column moves the same record from OBDT to OBKT, so the later steps look for the
    // line under OBKT.
    dialog.val_col = kCreditTurnover;
    dialog.value = TCurrency::Parse("8,5");
    return dialog.Accept();
  });
  EditAccountLine(Module(), dialogs_);
  EXPECT_EQ(m_.Query("select sm_val_kol, r_value from razlika where r_id = " + Id(added_)),
            (TRows{{"OBKT", "8,5"}}));
  // The row's sum already shows the new value, so the rows were read again after the dialog.
  EXPECT_EQ(Module().RowData().ibdsRows().FieldByName("DOBAVENI").AsCurrency(), TCurrency::Parse("8,5"));

  // Typed into the grid.
  GoToLine("4011", "OBKT");
  Lines().Edit();
  Lines().FieldByName("SMETKA_VALUE").SetAsString("9");
  Lines().Post();
  // For an added account the typed value goes to its razlika record, not to smetki_data.
  EXPECT_EQ(m_.Scalar("select r_value from razlika where r_id = " + Id(added_)), "9");

  GoToLine("4011", "OBKT");
  DeleteAccountLine(Module().Port(), Module(), Module());
  EXPECT_EQ(m_.Scalar("select count(*) from razlika"), "0");
  // The three accounts of the row itself remain.
  EXPECT_EQ(Grid().size(), 3u);
}

// "Всички записи" deleted every value of the profile in the period, those
// entered by hand included, without a question.
TEST_F(HandValuesTest, DeletingAllValuesAsksFirst) {
  // The kind of the current line decides what the action deletes. On one of the row's own accounts
  // it takes the stored values, on an added account the added ones.
  GoToLine("6011", "OBDT");
  Lines().Edit();
  Lines().FieldByName("SMETKA_VALUE").SetAsString("120");
  Lines().Post();
  m_.Port().QueueConfirm(false);
  DeleteAllAccountLines(Module());
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kWarning, kDeleteAllValuesQuestion}}));
  // The refusal leaves all three: 120, 33 and 50.
  EXPECT_EQ(StoredValues().size(), 3u);

  m_.Port().QueueConfirm(true);
  DeleteAllAccountLines(Module());
  // The value of row 2 is gone too, though row 1 is current: the action covers more than the
  // current row.
  EXPECT_TRUE(StoredValues().empty());
  TDbProbe probe(m_.DatabasePath());
  EXPECT_EQ(probe.Scalar("select count(*) from smetki_data"), "0") << "committed";
  EXPECT_EQ(m_.Scalar("select count(*) from razlika"), "1") << "added accounts stay";
}

TEST_F(HandValuesTest, DeletingAllAddedAccountsAsksAndKeepsDistributions) {
  // Without a tip this record is a distribution, the one that must survive.
  m_.Exec("insert into razlika (row_id, sm_id, sm_val_kol, r_value, period_id) values (" +
          Id(rows_[0]) + ", " + Id(chart_["4011"]) + ", 'OBDT', 3, " + Id(period_) + ")");
  // An added account on the other row shows that the deletion reaches beyond the current one.
  m_.Exec("insert into razlika (tip, row_id, sm_id, sm_val_kol, r_value, period_id) values (1, " +
          Id(rows_[1]) + ", " + Id(chart_["4011"]) + ", 'OBDT', 3, " + Id(period_) + ")");
  Module().ReopenPeriodData();
  GoToLine("4011", "OBDT");
  m_.Port().QueueConfirm(false);
  DeleteAllAccountLines(Module());
  // SetUp's record and the two inserted above.
  EXPECT_EQ(m_.Scalar("select count(*) from razlika"), "3");
  m_.Port().QueueConfirm(true);
  DeleteAllAccountLines(Module());
  EXPECT_EQ(m_.Port().Messages().back(),
            (TShownMessage{TMessageKind::kWarning, kDeleteAllAddedQuestion}));
  EXPECT_EQ(m_.Query("select coalesce(tip, 0) from razlika"), (TRows{{"0"}}));
  EXPECT_EQ(StoredValues().size(), 2u) << "account values stay";
  TDbProbe probe(m_.DatabasePath());
  EXPECT_EQ(probe.Scalar("select count(*) from razlika"), "1") << "committed";
}

// The value column of the account grid takes a hand value typed in place.
// The line stayed in editing, and another profile, another period or
// closing the window dropped it without a word.
TEST_F(HandValuesTest, AValueTypedIntoTheGridIsKeptWhenTheWindowMovesOn) {
  m_.Exec("insert into profile (profile_id, profile_name) values (101, 'Втори')");
  Module().AddProfileTab("Втори", 101);
  struct TCase {
    const char* name;
    const char* typed;
    std::function<void()> leave;
  };
  // Each case types a different value, so one stored by an earlier case cannot pass for the
  // current one. Closing comes last because it shuts the module down.
  const TCase cases[] = {
      {"profile", "12",
       [&] {
         // Going to the second tab is the step that leaves the line; coming back restores the
         // profile for the next case.
         Module().SelectTab(1);
         Module().SelectTab(0);
       }},
      {"period", "13",
       [&] {
         m_.Port().QueuePeriodDialog([](TPeriodDialog& dialog) { EXPECT_TRUE(dialog.Choose()); });
         ChoosePeriod(Module().Port(), Module(), Module(), Module(), m_.Port());
       }},
      {"closing", "14", [&] { Module().Shutdown(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before had the data read again, so the row and the line are found afresh.
    ASSERT_TRUE(Module().RowData().ibdsRows().Locate("ROW_ID", TVariant(rows_[0]), {}));
    GoToLine("6011", "OBDT");
    Lines().Edit();
    // There is no Post here: leaving must store the value by itself, under the period in which it
    // was typed.
    Lines().FieldByName("SMETKA_VALUE").SetAsString(c.typed);
    c.leave();
    EXPECT_EQ(m_.Scalar("select sm_value from smetki_data where smetki_id = " + Id(hand_) +
                        " and period_id = " + Id(period_)),
              c.typed);
  }
}

// A value typed into the grid gives way to the line's own actions, which
// post the window's pending edits when they read the rows again: the added
// account's dialog keeps the value it saved, and "Всички записи" takes the
// typed value with the rest instead of storing it afterwards.
TEST_F(HandValuesTest, AValueTypedIntoTheGridGivesWayToTheLinesOwnActions) {
  GoToLine("4011", "OBDT");
  Lines().Edit();
  Lines().FieldByName("SMETKA_VALUE").SetAsString("8");
  dialogs_.QueueAddSmetka([](TAddSmetkaDialog& dialog) {
    // The dialog opens with the typed 8, not the stored 7, so the pending edit is taken over
    // before the dialog is filled.
    EXPECT_EQ(dialog.value, 8);
    dialog.value = 9;
    return dialog.Accept();
  });
  EditAccountLine(Module(), dialogs_);
  // A pending 8 posted after the dialog had saved would have replaced this 9.
  EXPECT_EQ(m_.Scalar("select r_value from razlika where r_id = " + Id(added_)), "9");

  GoToLine("6011", "OBDT");
  Lines().Edit();
  Lines().FieldByName("SMETKA_VALUE").SetAsString("5");
  m_.Port().QueueConfirm(true);
  DeleteAllAccountLines(Module());
  // The unposted 5 must not appear as a new record once the deletion is done, so the table is
  // empty and not left with one value.
  EXPECT_TRUE(StoredValues().empty());
}

}  // namespace
