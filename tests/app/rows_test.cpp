// Reconciliation rows, paragraphs and accounts on temporary databases: the
// row sums and formulas over the period's stored data, the paragraph values,
// re-filtering by another period, the defaults and checks of new paragraphs
// and accounts, picking a paragraph from the list, and what the fields keep.
#include <gtest/gtest.h>

#include "app/profiles/choose_period.h"
#include "app/data/data_set_helpers.h"
#include "app/module/main_module.h"
#include "app/parts/reference_data.h"
#include "app/profiles/period_dialog.h"
#include "app/parts/row_data.h"
#include "platform/text/codepage.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_transaction.h"
#include "tests/app/support/module_fixture.h"

namespace {

using TMessages = std::vector<TShownMessage>;
using TStrings = std::vector<std::string>;

// Seeds a temporary database with SQL, lets the module read it, and compares the dataset fields,
// and in places the stored tables, with sums worked out by hand. Inserts made through the fixture
// bypass the open datasets, so a test reopens the profile, the periods or the chart before it
// reads. Rows() is the master: paragraphs, their values and accounts follow its current record,
// and moving it changes what they show. Answers to dialogs and questions are queued on the port
// before the action that asks for them.
class RowsTest : public ::testing::Test {
 protected:
  TMainModule& Module() { return fixture_.Module(); }
  TScriptedUiPort& Port() { return fixture_.Port(); }
  TDataSet& Rows() { return Module().RowData().ibdsRows(); }
  TDataSet& Paragraphs() { return Module().RowData().ibdsParagrafi(); }
  TDataSet& Accounts() { return Module().RowData().ibdsSmetki(); }

  // Keys are returned as text because they are spliced into SQL; a profile must be current, since
  // the pointer is dereferenced unchecked.
  std::string ProfileKey() { return std::to_string(Module().CurrentProfile()->id); }
  std::string PeriodKey() { return std::to_string(Module().CurrentPeriod()->id); }

  // A row of the current profile with its two formulas (NULL when empty).
  void AddRow(int id, int number, const std::string& difference, const std::string& rest) {
    // The value is quoted as it stands, so a formula name must not contain an apostrophe.
    const auto text = [](const std::string& value) { return value.empty() ? "null" : "'" + value + "'"; };
    // ROWS is a Firebird keyword, so the table name has to stay in double quotes.
    fixture_.Execute("insert into \"ROWS\" (row_id, profile_id, row_number, difference_calc_alg, "
                     "rest_calc_alg) values (" +
                     std::to_string(id) + ", " + ProfileKey() + ", " + std::to_string(number) + ", " +
                     text(difference) + ", " + text(rest) + ")");
  }

  // The values of the row's amount fields, as the grid's number texts.
  std::vector<double> Amounts() {
    // Reads only the record Rows() stands on and does not move it. The order is P, S, D, R, O, and
    // expected lists must follow it; exact comparison of doubles works because the tests use whole
    // amounts.
    std::vector<double> amounts;
    for (const char* name : {"SUM_PAR", "SUM_SMETKA", "RAZLIKA", "R_SUMA", "CALC_OST"}) {
      amounts.push_back(Rows().FieldByName(name).AsFloat());
    }
    return amounts;
  }

  // GoogleTest builds a new fixture object for each test, so tests can reuse ids such as 1 without
  // clashing.
  TModuleFixture fixture_;
};

TEST_F(RowsTest, EachRowSumsItsStoredDataOfTheCurrentPeriodThroughItsFormulas) {
  // Kept as text from the start, so the data stays tied to this period even after the test
  // switches to period 900.
  const std::string period = PeriodKey();
  fixture_.Execute("insert into period (period_id, period_type, period_year) values (900, 12, 2025)");
  fixture_.Execute("insert into smetkoplan (sm_id, sm_smetka, sm_smetka_value_col) values (1, '4011', 'KSDT')");
  AddRow(1, 1, "P_Minis_S", "RAZL_Minis_RSUMA");
  AddRow(2, 2, "s_minus_p", "rsuma_minus_razl");
  AddRow(3, 3, "", "");
  // Row 1: P = 100 (70 + 30), A = 60, B = 15, R = 30 on OBDT - 10 on OBKT.
  fixture_.Execute("insert into paragraf (pf_id, row_id, pf_shif, pf_name) values (11, 1, '1-01', 'Данъци')");
  fixture_.Execute("insert into paragraf (pf_id, row_id, pf_shif, pf_name) values (12, 1, '2-01', 'Такси')");
  fixture_.Execute("insert into paragraf (pf_id, row_id, pf_shif, pf_name) values (13, 1, '3-01', 'Други')");
  fixture_.Execute("insert into paragraf_data (pf_id, pd_value, period_id) values (11, 70, " + period + ")");
  fixture_.Execute("insert into paragraf_data (pf_id, pd_value, period_id) values (12, 30, " + period + ")");
  // A decoy for the first half of the test: without the period filter P would be 70 + 30 + 999 =
  // 1099. It becomes the expected P once period 900 is chosen.
  fixture_.Execute("insert into paragraf_data (pf_id, pd_value, period_id) values (12, 999, 900)");
  fixture_.Execute("insert into smetki (smetki_id, row_id, sm_id) values (41, 1, 1)");
  fixture_.Execute("insert into smetki_data (smetki_id, period_id, sm_value) values (41, " + period + ", 60)");
  fixture_.Execute("insert into smetki_data (smetki_id, period_id, sm_value) values (41, 900, 5)");
  // The last value but one is the amount and the last is tip: 1 counts the line as an added
  // account (B), null as a distribution (R). Both kinds use OBDT here, so only tip can tell 15
  // from 30.
  for (const char* line : {"1, 1, 'OBDT', 15, 1", "1, 1, 'OBDT', 30, null", "1, 1, 'OBKT', 10, null"}) {
    fixture_.Execute("insert into razlika (row_id, sm_id, sm_val_kol, r_value, tip, period_id) values (" +
                     std::string(line) + ", " + period + ")");
  }
  fixture_.Execute("insert into razlika (row_id, sm_id, sm_val_kol, r_value, period_id) values (1, 1, 'OBDT', 7, 900)");
  // Row 2: the same amounts with the other two formulas.
  fixture_.Execute("insert into paragraf (pf_id, row_id, pf_shif) values (21, 2, '1-01')");
  // Here S is one stored account value of 75 instead of 60 + 15, so the totals match row 1 by
  // another route.
  fixture_.Execute("insert into paragraf_data (pf_id, pd_value, period_id) values (21, 100, " + period + ")");
  fixture_.Execute("insert into smetki (smetki_id, row_id, sm_id) values (42, 2, 1)");
  fixture_.Execute("insert into smetki_data (smetki_id, period_id, sm_value) values (42, " + period + ", 75)");
  fixture_.Execute("insert into razlika (row_id, sm_id, sm_val_kol, r_value, period_id) values (2, 1, 'OBDT', 20, " +
                   period + ")");
  // Period 900 was inserted by SQL, so the period list is reopened for the dialog to offer it, and
  // then the profile for its rows.
  Module().OpenPeriods();
  Module().ReopenCurrentProfile();

  ASSERT_EQ(TModuleFixture::Values(Rows(), "ROW_NUMBER"), (TStrings{"1", "2", "3"}));
  Rows().First();
  EXPECT_EQ(Rows().FieldByName("PRKOR").AsCurrency(), TCurrency(60));
  EXPECT_EQ(Rows().FieldByName("DOBAVENI").AsCurrency(), TCurrency(15));
  EXPECT_EQ(Rows().FieldByName("R_SUMA").AsCurrency(), TCurrency(20));
  // S = 60 + 15 = 75, D = P - S = 100 - 75 = 25, O = D - R = 25 - 20 = 5.
  EXPECT_EQ(Amounts(), (std::vector<double>{100, 75, 25, 20, 5}));
  // The paragraph values of the row: the period's amounts, 0 for none.
  TDataSet& values = Module().RowData().ibdsParagrafi_data();
  EXPECT_EQ(TModuleFixture::Values(values, "PD_VALUE"), (TStrings{"70", "30", "0"}));
  EXPECT_EQ(TModuleFixture::Values(values, "PF_NAME"), (TStrings{"Данъци", "Такси", "Други"}));
  Rows().Next();
  // The reversed formulas give D = S - P = 75 - 100 = -25 and O = R - D = 20 - (-25) = 45, so the
  // sign of D is carried into O.
  EXPECT_EQ(Amounts(), (std::vector<double>{100, 75, -25, 20, 45}));
  EXPECT_EQ(TModuleFixture::Values(values, "PD_VALUE"), TStrings{"100"});
  Rows().Next();
  EXPECT_EQ(Amounts(), (std::vector<double>{0, 0, 0, 0, 0}));
  // A row without paragraphs has no value records at all, unlike paragraph 13, which exists
  // without data and is listed with 0.
  EXPECT_TRUE(values.IsEmpty());

  // Choosing the other period re-filters the rows and the values.
  Port().QueuePeriodDialog([](TPeriodDialog& dialog) {
    // Which period stands at index 1 depends on the list's order; the check for id 900 after the
    // choice confirms it.
    dialog.SetCurrent(1);
    EXPECT_TRUE(dialog.Choose());
  });
  ChoosePeriod(Module().Port(), Module(), Module(), Module(), Port());
  ASSERT_EQ(Module().CurrentPeriod()->id, 900);
  Rows().First();
  // Nothing is reopened by the test in between. Period 900 has no added account, so S is 5 alone:
  // D = 999 - 5 = 994 and O = 994 - 7 = 987.
  EXPECT_EQ(Amounts(), (std::vector<double>{999, 5, 994, 7, 987}));
  EXPECT_EQ(TModuleFixture::Values(values, "PD_VALUE"), (TStrings{"0", "999", "0"}));
}

TEST_F(RowsTest, TheComputedAmountsCannotBeEditedAndARowDeletionAsksFirst) {
  AddRow(1, 1, "P_Minis_S", "");
  Module().ReopenCurrentProfile();
  for (const char* name : {"SUM_PAR", "PRKOR", "DOBAVENI", "R_SUMA", "SUM_SMETKA", "RAZLIKA", "CALC_OST"}) {
    EXPECT_FALSE(Rows().FieldByName(name).CanModify()) << name;
  }
  EXPECT_TRUE(Rows().FieldByName("ROW_NAME").CanModify());
  // The row is put in edit state first, so the exceptions come from the computed fields and not
  // from a dataset that is merely browsing.
  Rows().Edit();
  EXPECT_THROW(Rows().FieldByName("R_SUMA").SetAsCurrency(TCurrency(5)), EDatabaseError);
  EXPECT_THROW(Rows().FieldByName("CALC_OST").SetAsFloat(5), EDatabaseError);
  Rows().Cancel();

  // Deleting asks once; Cancel leaves the row.
  Port().QueueConfirm(false);
  // A refused question ends in EAbort, so callers of Delete must expect an exception and not a
  // silent return.
  EXPECT_THROW(Rows().Delete(), EAbort);
  EXPECT_EQ(Rows().RecordCount(), 1);
  Port().QueueConfirm(true);
  Rows().Delete();
  EXPECT_TRUE(Rows().IsEmpty());
  EXPECT_EQ(Port().Messages(), (TMessages{{TMessageKind::kWarning, kDeleteRowQuestion},
                                         {TMessageKind::kWarning, kDeleteRowQuestion}}));
  // The table is queried as well, because an empty dataset alone would not prove that the deletion
  // reached the database.
  EXPECT_EQ(fixture_.Column("select count(*) from \"ROWS\""), TStrings{"0"});
}

TEST_F(RowsTest, ParagraphsAndAccountsNeedASavedRowAndBelongToIt) {
  // No row: the message, and nothing is added.
  ASSERT_TRUE(Rows().IsEmpty());
  EXPECT_THROW(Paragraphs().Append(), EAbort);
  EXPECT_THROW(Accounts().Insert(), EAbort);
  EXPECT_EQ(Port().Messages(), (TMessages{{TMessageKind::kError, "Не в въведен ред!"},
                                         {TMessageKind::kError, "Не в въведен ред!"}}));
  // The refused Append must not leave the dataset in insert state with a half-made record.
  EXPECT_EQ(Paragraphs().State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(Paragraphs().IsEmpty());

  // A new row belongs to the profile; it is saved before a paragraph or an
  // account goes into it.
  Rows().Append();
  EXPECT_EQ(Rows().FieldByName("PROFILE_ID").AsLargeInt(), Module().CurrentProfile()->id);
  Rows().FieldByName("ROW_NUMBER").SetAsInteger(1);
  // Fields hold text in the ANSI code page while the literals here are UTF-8, hence the
  // conversion.
  Rows().FieldByName("ROW_NAME").SetAsString(Utf8ToAnsi("Приходи"));
  // Appending the paragraph posts the pending row first; the paragraph needs the row's ROW_ID as
  // its owner.
  Paragraphs().Append();
  EXPECT_EQ(Rows().State(), TDataSetState::dsBrowse);
  const std::int64_t row = Rows().FieldByName("ROW_ID").AsLargeInt();
  EXPECT_EQ(fixture_.Column("select row_name from \"ROWS\" where row_id = " + std::to_string(row)),
            TStrings{"Приходи"});
  EXPECT_EQ(Paragraphs().FieldByName("ROW_ID").AsLargeInt(), row);
  // The leading space is deliberate: the bracketed query at the end shows that the code is stored
  // without it.
  Paragraphs().FieldByName("PF_SHIF").SetAsString(" 1-01");
  Paragraphs().FieldByName("PF_SIGN").SetAsString("+");
  Paragraphs().Post();

  fixture_.Execute("insert into smetkoplan (sm_id, sm_smetka, sm_smetka_name, sm_smetka_value_col) "
                   "values (5, '4011', 'Вземания', 'KSDT')");
  // The chart entry was added by SQL, so the lookup fields find account 5 only after this
  // reopening.
  Reopen(Module().ReferenceData().ibdsSMETKOPLAN());
  // The same rule for a row already stored: inserting an account posts the pending edit of its
  // name.
  Rows().Edit();
  Rows().FieldByName("ROW_NAME").SetAsString(Utf8ToAnsi("Приходи общо"));
  Accounts().Insert();
  EXPECT_EQ(Rows().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Accounts().FieldByName("ROW_ID").AsLargeInt(), row);
  EXPECT_EQ(Accounts().FieldByName("SMETKI_USER").AsInteger(), 0);
  Accounts().FieldByName("SM_ID").SetAsInteger(5);
  Accounts().FieldByName("SMETKI_VAL_COL").SetAsString("OBKT");
  Accounts().Post();
  EXPECT_EQ(TModuleFixture::Text(Accounts(), "LU_SMETKA"), "4011");
  EXPECT_EQ(TModuleFixture::Text(Accounts(), "LU_SMETKA_NAME"), "Вземания");

  EXPECT_EQ(fixture_.Column("select row_name from \"ROWS\""), TStrings{"Приходи общо"});
  EXPECT_EQ(fixture_.Column("select '[' || pf_shif || ']' from paragraf where row_id = " + std::to_string(row)),
            TStrings{"[1-01]"});
  EXPECT_EQ(fixture_.Column("select smetki_user from smetki where row_id = " + std::to_string(row)),
            TStrings{"0"});
}

TEST_F(RowsTest, APickedListEntryGivesCodeNameAndAddressButATypedCodeOnlyTheCode) {
  AddRow(1, 1, "", "");
  const std::string long_name(60, 'x');
  fixture_.Execute("insert into paragraf_list (profile_id, pl_shif, pl_name, pl_type, pl_address) values (" +
                   ProfileKey() + ", '1-01', 'Данък върху доходите', 'Приход', 'E12')");
  fixture_.Execute("insert into paragraf_list (profile_id, pl_shif, pl_name, pl_type, pl_address) values (" +
                   ProfileKey() + ", '10-20', 'Разходи за " + long_name + "', 'Разход', 'F40')");
  Module().ReopenCurrentProfile();
  TFbDataSet& list = Module().ReferenceData().ibdsParagrafList();
  ASSERT_EQ(TModuleFixture::Values(list, "CALC_SHIF_TYPE"), (TStrings{"1-01 Приход", "10-20 Разход"}));

  // The entry 1-01 of "Приход": its code (the field keeps 5 characters),
  // name and address.
  ASSERT_TRUE(list.Locate("PL_SHIF", TVariant("1-01"), {}));
  // The paragraph must be in insert state before the pick, which writes into the current record.
  Paragraphs().Append();
  PickParagraph(Module().RowData(), list);
  EXPECT_EQ(TModuleFixture::Text(Paragraphs(), "PF_SHIF"), "1-01 ");
  EXPECT_EQ(Paragraphs().FieldByName("LU_PF_SHIF").DisplayText(), "1-01 ");
  EXPECT_EQ(TModuleFixture::Text(Paragraphs(), "PF_NAME"), "Данък върху доходите");
  EXPECT_EQ(TModuleFixture::Text(Paragraphs(), "PF_ADDRESS"), "E12");
  Paragraphs().Post();

  // Regression: typing a code by hand copied the name and address of the
  // entry picked last.
  Paragraphs().Append();
  // The list still stands on 1-01, so a copy triggered by the code field would show up in the name
  // and address.
  Paragraphs().FieldByName("PF_SHIF").SetAsString("5-05");
  EXPECT_TRUE(Paragraphs().FieldByName("PF_NAME").IsNull());
  EXPECT_TRUE(Paragraphs().FieldByName("PF_ADDRESS").IsNull());
  Paragraphs().Post();

  // A long name is cut to the 50 characters of the paragraph's name.
  ASSERT_TRUE(list.Locate("PL_SHIF", TVariant("10-20"), {}));
  Paragraphs().Append();
  PickParagraph(Module().RowData(), list);
  EXPECT_EQ(TModuleFixture::Text(Paragraphs(), "PF_SHIF"), "10-20");
  const std::string name = TModuleFixture::Text(Paragraphs(), "PF_NAME");
  // "Разходи за " takes 11 characters, which leaves 50 - 11 = 39 for the x's. The limit counts
  // characters, not UTF-8 bytes.
  EXPECT_EQ(name, "Разходи за " + long_name.substr(0, 39));
  Paragraphs().Post();

  // Concatenating a null gives null in SQL, so coalesce keeps the typed paragraph visible. Codes
  // sort as text, which puts 10-20 before 5-05, and the padding space of "1-01 " is not stored.
  EXPECT_EQ(fixture_.Column("select pf_shif || '|' || coalesce(pf_name, '-') || '|' || "
                            "coalesce(pf_address, '-') from paragraf order by pf_shif"),
            (TStrings{"1-01|Данък върху доходите|E12", "10-20|Разходи за " + long_name.substr(0, 39) + "|F40",
                      "5-05|-|-"}));
}

}  // namespace
