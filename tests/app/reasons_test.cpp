// Notes with the reasons for differences on a started module: one note per
// row and period, posted when the row changes, cleared from the box's menu,
// erased for the period with the rows' own notes, and the row's own note
// edited in its editor.
#include "app/reconcile/reasons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/parts/difference_data.h"
#include "app/parts/row_data.h"
#include "app/reconcile/blob_edit_dialog.h"
#include "app/reconcile/distributions.h"
#include "app/module/main_module.h"
#include "platform/text/codepage.h"
#include "platform/data/dataset.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/data/variant.h"
#include "tests/app/support/scripted_difference_dialogs.h"
#include "tests/app/support/started_module.h"
#include "tests/app/support/test_database.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Drives the notes on differences against a started module with a real test database, covering how
// they are written, posted, cleared, erased and edited. Notes in osn_razlika_data belong to a row
// and a period, while each row also carries a note of its own in ROWS. Tests first choose a period
// and a row, since the note functions act on the module's current position. They then check both
// the module's dataset state and the stored rows read by SQL.
class ReasonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = m_.ProfileId();
    period_a_ = m_.PeriodId();
    // Two rows, 3 and 4, so a test can leave one for the other; both start with the own note that
    // later tests expect to find kept, erased or edited.
    for (int number = 3; number <= 4; ++number) {
      rows_.push_back(m_.Insert(
          "insert into \"ROWS\" (profile_id, row_number, row_name, row_osn_razlika) values (" +
          Id(profile_) + ", " + std::to_string(number) + ", 'Ред', 'собствена') returning row_id"));
    }
    m_.Module().AddPeriod(12, 2024);  // period B, current
    period_b_ = m_.PeriodId();
    // Period A stays at index 0 after B is added, and UsePeriod relies on that order.
    m_.Module().SetCurrentPeriod(0);
    ASSERT_EQ(m_.PeriodId(), period_a_);
    m_.Module().Transaction().CommitRetaining();
    m_.Module().ReopenPeriodData();
  }

  static std::string Id(std::int64_t id) { return std::to_string(id); }
  TMainModule& Module() { return m_.Module(); }
  TDataSet& Note() { return Module().DifferenceData().ibdsOSN_Razlica(); }
  void GoToRow(int number) { ASSERT_TRUE(Module().RowData().ibdsRows().Locate("ROW_NUMBER", TVariant(number), {})); }
  // Any id other than period A's selects index 1, so the assertion catches an id that is neither.
  // The reopen comes after the switch so that the datasets load the chosen period.
  void UsePeriod(std::int64_t period) {
    Module().SetCurrentPeriod(period == period_a_ ? 0 : 1);
    ASSERT_EQ(m_.PeriodId(), period);
    Module().ReopenPeriodData();
  }
  // The field holds ANSI text; it is converted so it can be compared with the UTF-8 literals here.
  std::string NoteText() { return AnsiToUtf8(Note().FieldByName("ROW_OSN_RAZLIKA").AsString()); }
  // Reads the table itself, not the module's dataset. The ordering fixes the expected lists: by
  // row, then period A before B.
  TRows Notes() {
    return m_.Query("select r.row_number, d.period_id, d.row_osn_razlika from osn_razlika_data d "
                    "join \"ROWS\" r on r.row_id = d.row_id order by r.row_number, d.period_id");
  }

  TStartedModule m_;
  TScriptedDifferenceDialogs dialogs_;
  std::int64_t profile_ = 0;
  std::int64_t period_a_ = 0;
  std::int64_t period_b_ = 0;
  std::vector<std::int64_t> rows_;
};

TEST_F(ReasonsTest, NoteIsKeptForItsRowAndPeriodOnly) {
  GoToRow(3);
  EXPECT_TRUE(Note().IsEmpty());
  WriteNote(Module(), Module(), "Неплатени фактури");
  EXPECT_EQ(Note().State(), TDataSetState::dsInsert);
  GoToRow(4);  // leaving the row posts the note
  EXPECT_EQ(Notes(), (TRows{{"3", Id(period_a_), "Неплатени фактури"}}));
  EXPECT_TRUE(Note().IsEmpty());

  UsePeriod(period_b_);
  GoToRow(3);
  EXPECT_TRUE(Note().IsEmpty());
  WriteNote(Module(), Module(), "Друг период");
  PostNote(Module());
  UsePeriod(period_a_);
  GoToRow(3);
  EXPECT_EQ(NoteText(), "Неплатени фактури");
  // A note already exists here, so this write must replace it: the table ends with two lines, not
  // three.
  WriteNote(Module(), Module(), "Поправена");
  PostNote(Module());
  EXPECT_EQ(Notes(), (TRows{{"3", Id(period_a_), "Поправена"}, {"3", Id(period_b_), "Друг период"}}));
}

TEST_F(ReasonsTest, ClearingTheBoxStoresAnEmptyNote) {
  GoToRow(3);
  WriteNote(Module(), Module(), "Текст");
  PostNote(Module());
  // No PostNote follows, because clearing must post by itself and leave the dataset browsing.
  ClearNote(Module(), Module());
  EXPECT_EQ(Note().State(), TDataSetState::dsBrowse);
  // A null note would come back as the marker, so the check tells a cleared text from a null one.
  EXPECT_EQ(m_.Scalar("select coalesce(row_osn_razlika, '<празно>') from osn_razlika_data"), "");
}

TEST_F(ReasonsTest, ErasingNotesKeepsOtherPeriodsAndClearsAllOwnNotes) {
  // Two periods times two rows gives the four notes counted below.
  for (std::int64_t period : {period_a_, period_b_}) {
    UsePeriod(period);
    for (int number : {3, 4}) {
      GoToRow(number);
      WriteNote(Module(), Module(), "бележка");
      PostNote(Module());
    }
  }
  UsePeriod(period_a_);
  GoToRow(4);
  // A declined confirmation must leave all four notes in place.
  m_.Port().QueueConfirm(false);
  EraseNotes(Module());
  EXPECT_EQ(Notes().size(), 4u);

  m_.Port().QueueConfirm(true);
  EraseNotes(Module());
  EXPECT_EQ(m_.Port().Messages().back(),
            (TShownMessage{TMessageKind::kConfirmation, kEraseNotesQuestion}));
  // The cursor stood on row 4, yet row 3's note for period A is gone too: erasing covers the
  // period, not just the current row.
  EXPECT_EQ(Notes(), (TRows{{"3", Id(period_b_), "бележка"}, {"4", Id(period_b_), "бележка"}}));
  EXPECT_EQ(m_.Query("select row_osn_razlika from \"ROWS\""), (TRows{{"<null>"}, {"<null>"}}));
  // The probe opens the database by its path, apart from the module, so the count of 2 (4 less
  // period A's 2) shows the erase was committed.
  TDbProbe probe(m_.DatabasePath());
  EXPECT_EQ(probe.Scalar("select count(*) from osn_razlika_data"), "2") << "committed";
  EXPECT_TRUE(Note().IsEmpty());
}

TEST_F(ReasonsTest, RowNoteIsEditedInItsEditor) {
  GoToRow(4);
  dialogs_.QueueBlobEdit([](TBlobEditDialog& dialog) {
    EXPECT_EQ(dialog.text, "собствена");
    dialog.text = "Нова";
    return false;
  });
  EditRowNote(Module().Port(), Module(), Module(), dialogs_);
  // This run returns true, and its text, line break included, is what the query finds in row 4,
  // while row 3 keeps its text from SetUp.
  dialogs_.QueueBlobEdit([](TBlobEditDialog& dialog) {
    dialog.text = "Нова\nвтори ред";
    return true;
  });
  EditRowNote(Module().Port(), Module(), Module(), dialogs_);
  EXPECT_EQ(m_.Query("select row_osn_razlika from \"ROWS\" order by row_number"),
            (TRows{{"собствена"}, {"Нова\nвтори ред"}}));
  EXPECT_EQ(Module().RowData().ibdsRows().State(), TDataSetState::dsBrowse);
}

TEST_F(ReasonsTest, RowNoteEditorNeedsARow) {
  m_.Exec("delete from \"ROWS\"");
  // The rows were deleted by SQL, so the open datasets must be reloaded to see that none is left.
  Module().ReopenPeriodData();
  EditRowNote(Module().Port(), Module(), Module(), dialogs_);
  EXPECT_EQ(m_.Port().Messages(),
            (std::vector<TShownMessage>{{TMessageKind::kWarning, kNoDataMessage}}));
  WriteNote(Module(), Module(), "без ред");
  // With no row to attach to, writing starts no insert, unlike the dsInsert state seen when row 3
  // had no note.
  EXPECT_EQ(Note().State(), TDataSetState::dsBrowse);
}

}  // namespace
