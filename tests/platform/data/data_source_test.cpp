// Data sources and data links: the notifications a data set sends, their
// suppression by DisableControls, a link's window of buffered rows, master
// and detail data sets, and circular links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "tests/platform/support/memory_dataset.h"

namespace {

// Records what the data set tells it.
class TRecordingLink : public TDataLink {
 public:
  // One entry for each notification in order of arrival, so a test can compare whole sequences.
  // Tests clear it between steps to see only what the next step sends.
  std::vector<std::string> log;
  std::string pending_name;  // written into NAME by UpdateData when set

 protected:
  void ActiveChanged() override { log.push_back(Active() ? "active" : "inactive"); }
  void CheckBrowseMode() override { log.push_back("checkbrowse"); }
  void DataSetChanged() override { log.push_back("changed"); }
  void DataSetScrolled(int distance) override { log.push_back("scrolled " + std::to_string(distance)); }
  void EditingChanged() override { log.push_back(Editing() ? "editing" : "not editing"); }
  void LayoutChanged() override { log.push_back("layout"); }
  void RecordChanged(TField* field) override {
    // A null field means the record as a whole rather than one field.
    log.push_back(field != nullptr ? "record " + field->FieldName() : "record");
  }
  void UpdateData() override {
    log.push_back("update");
    // This runs inside Post, while the data set still accepts field changes.
    if (!pending_name.empty()) DataSet()->FieldByName("NAME").SetAsString(pending_name);
  }
};

// Five records with ID 1 to 5 and no NAME, positioned on the first. The link is attached after the
// records are made and its log is then cleared, so each test starts with an empty log.
class DataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds_.FieldDefs().Add("ID", TFieldType::ftInteger);
    ds_.FieldDefs().Add("NAME", TFieldType::ftString, 10);
    ds_.Open();
    for (int i = 1; i <= 5; ++i) {
      ds_.Append();
      ds_.FieldByName("ID").SetAsInteger(i);
      ds_.Post();
    }
    ds_.First();
    source_.SetDataSet(&ds_);
    link_.SetDataSource(&source_);
    link_.log.clear();
  }

  int CurrentId() { return ds_.FieldByName("ID").AsInteger(); }

  // Members are destroyed in reverse order: the link goes first, then the source, then the data
  // set they depend on.
  TTestMemoryDataSet ds_;
  TDataSource source_;
  TRecordingLink link_;
};

using Log = std::vector<std::string>;

TEST_F(DataSourceTest, LinksFollowOpeningClosingAndEditing) {
  EXPECT_TRUE(link_.Active());
  ds_.Close();
  EXPECT_EQ(link_.log, (Log{"inactive"}));
  EXPECT_FALSE(link_.Active());
  link_.log.clear();
  ds_.Open();
  EXPECT_EQ(link_.log, (Log{"active"}));
  link_.log.clear();
  ds_.Edit();
  // Links are asked to settle their own state first, then hear of the new mode, then refresh the
  // record.
  EXPECT_EQ(link_.log, (Log{"checkbrowse", "editing", "record"}));
  link_.log.clear();
  ds_.FieldByName("NAME").SetAsString("x");
  EXPECT_EQ(link_.log, (Log{"record NAME"}));
  link_.log.clear();
  ds_.Post();
  // "update" has to come first, since it is the links' chance to hand over typed values before the
  // record is stored.
  EXPECT_EQ(link_.log, (Log{"update", "checkbrowse", "not editing", "changed"}));
}

TEST_F(DataSourceTest, ScrollingAndRereadingAreAnnounced) {
  ds_.Next();
  // Moving one record on is reported as a scroll by 1, so a link can shift its view. First is
  // reported as a full change instead.
  EXPECT_EQ(link_.log, (Log{"checkbrowse", "scrolled 1"}));
  link_.log.clear();
  ds_.First();
  EXPECT_EQ(link_.log, (Log{"checkbrowse", "changed"}));
  link_.log.clear();
  ds_.Prior();  // at the start: no move, no notification but the check
  EXPECT_EQ(link_.log, (Log{"checkbrowse"}));
}

TEST_F(DataSourceTest, PostAsksTheLinksForTheirPendingEdits) {
  ds_.Edit();
  // Nothing is in NAME yet; the text reaches the field only when Post calls the link's UpdateData.
  link_.pending_name = "typed";
  ds_.Post();
  EXPECT_EQ(ds_.FieldByName("NAME").AsString(), "typed");
  // The link's own write is not echoed back to it as a record change.
  EXPECT_EQ(std::count(link_.log.begin(), link_.log.end(), "record NAME"), 0);
}

TEST_F(DataSourceTest, DisableControlsSuppressesNotificationsUntilEnabled) {
  int data_changes = 0;
  source_.OnDataChange = [&data_changes](TDataSource&, TField*) { ++data_changes; };
  // The calls nest: two disables need two enables. The first EnableControls below still sends
  // nothing, and the second sends a single "changed" for all the moves and the edit made in
  // between.
  ds_.DisableControls();
  ds_.DisableControls();
  EXPECT_TRUE(ds_.ControlsDisabled());
  for (ds_.First(); !ds_.Eof(); ds_.Next()) {
  }
  ds_.Edit();
  ds_.FieldByName("NAME").SetAsString("quiet");
  ds_.Post();
  EXPECT_TRUE(link_.log.empty());
  ds_.EnableControls();
  EXPECT_TRUE(link_.log.empty());
  EXPECT_EQ(data_changes, 0);
  ds_.EnableControls();
  EXPECT_FALSE(ds_.ControlsDisabled());
  EXPECT_EQ(link_.log, (Log{"changed"}));
  EXPECT_EQ(data_changes, 1);
  ds_.EnableControls();  // unbalanced: ignored
  EXPECT_EQ(link_.log.size(), 1u);
}

TEST_F(DataSourceTest, StateChangesWhileDisabledAreAnnouncedOnEnabling) {
  ds_.DisableControls();
  ds_.Edit();
  EXPECT_TRUE(link_.log.empty());
  // The data set was browsing when controls were disabled and is editing now, so the new mode is
  // announced before the general change. In the test above the edit was already posted by then,
  // and only "changed" came.
  ds_.EnableControls();
  EXPECT_EQ(link_.log, (Log{"editing", "changed"}));
  ds_.Cancel();
}

TEST_F(DataSourceTest, ClosingIsAnnouncedEvenWhileDisabled) {
  ds_.DisableControls();
  ds_.Close();
  // Closing cannot wait for EnableControls, since a link that still believed itself active could
  // ask for records that are gone.
  EXPECT_EQ(link_.log, (Log{"inactive"}));
  ds_.EnableControls();
}

TEST_F(DataSourceTest, ADisabledSourceSilencesItsLinks) {
  int state_changes = 0;
  source_.OnStateChange = [&state_changes](TDataSource&) { ++state_changes; };
  source_.SetEnabled(false);
  EXPECT_EQ(link_.log, (Log{"inactive"}));
  // The source reports itself inactive although ds_ stays open, and the move below adds nothing to
  // the log.
  EXPECT_EQ(source_.State(), TDataSetState::dsInactive);
  ds_.Next();
  EXPECT_EQ(link_.log.size(), 1u);
  source_.SetEnabled(true);
  EXPECT_EQ(link_.log.back(), "active");
  // One change for switching the source off and one for switching it on again.
  EXPECT_EQ(state_changes, 2);
}

TEST_F(DataSourceTest, AutoEditPutsTheDataSetInEditMode) {
  // A link may start an edit by itself while the source's AutoEdit is on, as it is here without
  // being set. With it off, Edit returns false and the data set stays in browse mode.
  EXPECT_TRUE(link_.Edit());
  EXPECT_EQ(ds_.State(), TDataSetState::dsEdit);
  ds_.Cancel();
  source_.SetAutoEdit(false);
  EXPECT_FALSE(link_.Edit());
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
}

TEST_F(DataSourceTest, ALinkWithSeveralRowsSeesTheBufferedWindow) {
  TRecordingLink grid;
  // The widest link decides how many records the data set buffers: link_ gets by with one, so this
  // raises the count to 3.
  grid.SetBufferCount(3);
  grid.SetDataSource(&source_);
  ds_.First();
  EXPECT_EQ(ds_.BufferCount(), 3);
  EXPECT_EQ(grid.RecordCount(), 3);
  EXPECT_EQ(grid.ActiveRecord(), 0);
  std::vector<int> rows;
  for (int row = 0; row < grid.RecordCount(); ++row) {
    // Choosing a row makes field reads come from that buffered record without moving the data set.
    grid.SetActiveRecord(row);
    rows.push_back(CurrentId());
  }
  // The link has to point at the current record again before the data set is moved.
  grid.SetActiveRecord(0);
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 3}));
  ds_.Next();
  ds_.Next();
  // Two steps from ID 1 reach ID 3, the last row of the window, with no need to move the window.
  EXPECT_EQ(grid.ActiveRecord(), 2);
  ds_.Next();  // the window moves on by one record
  EXPECT_EQ(grid.ActiveRecord(), 2);
  EXPECT_EQ(CurrentId(), 4);
  grid.SetActiveRecord(0);
  // The window now holds 2, 3 and 4, so row 0 is ID 2.
  EXPECT_EQ(CurrentId(), 2);
  grid.SetActiveRecord(2);
  ds_.Last();
  EXPECT_EQ(grid.ActiveRecord(), 2);
  EXPECT_EQ(CurrentId(), 5);
  EXPECT_TRUE(ds_.Eof());
  // Going back passes each record once, both inside the window and where it has to move up.
  for (int id = 4; id >= 1; --id) {
    ds_.Prior();
    EXPECT_EQ(CurrentId(), id);
  }
  ds_.Prior();
  // Bof is set only by the attempt to go before the first record, which stays current.
  EXPECT_TRUE(ds_.Bof());
  EXPECT_EQ(CurrentId(), 1);
  EXPECT_EQ(grid.ActiveRecord(), 0);
}

TEST_F(DataSourceTest, EditingWorksInsideAWindowOfSeveralRows) {
  TRecordingLink grid;
  grid.SetBufferCount(4);
  grid.SetDataSource(&source_);
  // From ID 1 this reaches ID 3. Insert then places 30 in front of it, and deleting 30 makes 3
  // current again.
  ds_.MoveBy(2);
  ds_.Insert();
  ds_.FieldByName("ID").SetAsInteger(30);
  ds_.Post();
  EXPECT_EQ(CurrentId(), 30);
  ds_.Delete();
  EXPECT_EQ(CurrentId(), 3);
  std::vector<int> ids;
  for (ds_.First(); !ds_.Eof(); ds_.Next()) ids.push_back(CurrentId());
  // The walk must find the original five, with none lost or repeated by the buffered rows.
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
  TBookmark fourth;
  ds_.First();
  ds_.MoveBy(3);
  fourth = ds_.GetBookmark();
  ds_.First();
  // The bookmark must lead to its record from a different position of the window.
  ds_.GotoBookmark(fourth);
  EXPECT_EQ(CurrentId(), 4);
  grid.SetDataSource(nullptr);  // the window shrinks back to one record
  EXPECT_EQ(ds_.BufferCount(), 1);
  // The current record must survive the smaller window; it was not in the first buffered row when
  // all four rows were in use.
  EXPECT_EQ(CurrentId(), 4);
  ds_.Next();
  EXPECT_EQ(CurrentId(), 5);
}

TEST_F(DataSourceTest, DestroyingTheDataSetFirstLeavesTheLinksInactive) {
  TDataSource source;
  TRecordingLink link;
  {
    // This data set dies at the end of the block while the source and the link outlive it. Its
    // destruction has to clear the source's pointer and tell the link, or both would be left
    // pointing at a dead object.
    TTestMemoryDataSet temporary;
    temporary.FieldDefs().Add("ID", TFieldType::ftInteger);
    temporary.Open();
    source.SetDataSet(&temporary);
    link.SetDataSource(&source);
    EXPECT_TRUE(link.Active());
  }
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.log.back(), "inactive");
}

TEST_F(DataSourceTest, DestroyingTheSourceFirstDetachesItsLinks) {
  auto source = std::make_unique<TDataSource>(&ds_);
  TRecordingLink link;
  link.SetDataSource(source.get());
  // The link outlives its source here, so the source must take itself out of the link as it goes.
  source.reset();
  EXPECT_EQ(link.DataSource(), nullptr);
  EXPECT_FALSE(link.Active());
  ds_.Next();  // no dangling notification
}

// Master rows (ROW_ID) and detail paragraphs (PF_ID, ROW_ID) that follow the
// master's current row.
class MasterDetailTest : public ::testing::Test {
 protected:
  // Master row 1 has details 1 to 3, row 2 has details 4 and 5, and row 3 has none.
  void SetUp() override {
    master_.FieldDefs().Add("ROW_ID", TFieldType::ftInteger);
    master_.Open();
    for (int row : {1, 2, 3}) {
      master_.Append();
      master_.FieldByName("ROW_ID").SetAsInteger(row);
      master_.Post();
    }
    master_.First();
    master_source_.SetDataSet(&master_);

    detail_.FieldDefs().Add("PF_ID", TFieldType::ftInteger);
    detail_.FieldDefs().Add("ROW_ID", TFieldType::ftInteger);
    detail_.Open();
    for (int pf = 1; pf <= 5; ++pf) {
      detail_.Append();
      detail_.FieldByName("PF_ID").SetAsInteger(pf);
      detail_.FieldByName("ROW_ID").SetAsInteger(pf <= 3 ? 1 : 2);
      detail_.Post();
    }
    // The link is made only after all the details are stored, because a linked detail shows just
    // the matching records and gives new ones the master's key.
    detail_.SetMasterFields("ROW_ID");
    detail_.SetDetailFields("ROW_ID");
    detail_.SetMasterSource(&master_source_);
  }

  // Returns the details visible under the current master row, in data set order. The walk leaves
  // the detail at its end, so a check on its current record has to come before this call.
  std::vector<int> DetailIds() {
    std::vector<int> ids;
    for (detail_.First(); !detail_.Eof(); detail_.Next()) ids.push_back(detail_.FieldByName("PF_ID").AsInteger());
    return ids;
  }

  TTestMemoryDataSet master_;
  TDataSource master_source_;
  TTestMemoryDataSet detail_;
};

TEST_F(MasterDetailTest, DetailFollowsTheMastersCurrentRecord) {
  EXPECT_EQ(DetailIds(), (std::vector<int>{1, 2, 3}));
  master_.Next();
  // The detail has already moved to the first record of row 2 by itself.
  EXPECT_EQ(detail_.FieldByName("PF_ID").AsInteger(), 4);
  EXPECT_EQ(DetailIds(), (std::vector<int>{4, 5}));
  master_.Next();
  EXPECT_TRUE(detail_.IsEmpty());
  // Locate moves the master as a scroll does, so the detail must follow it too.
  master_.Locate("ROW_ID", TVariant(1), {});
  EXPECT_EQ(DetailIds(), (std::vector<int>{1, 2, 3}));
}

TEST_F(MasterDetailTest, ClosingTheMasterShowsEveryDetailRecord) {
  master_.Close();
  // Without an active master there is no key to match, so no record is held back. Reopening puts
  // the master on row 1 and the restriction returns.
  EXPECT_EQ(DetailIds(), (std::vector<int>{1, 2, 3, 4, 5}));
  master_.Open();
  EXPECT_EQ(DetailIds(), (std::vector<int>{1, 2, 3}));
}

TEST_F(MasterDetailTest, TheMasterScrollingPostsThePendingDetailEdit) {
  detail_.Edit();
  detail_.FieldByName("PF_ID").SetAsInteger(10);
  // The detail is about to show other records, so its open edit is stored first. The value 10
  // found after going back shows that it was posted and not dropped.
  master_.Next();
  EXPECT_EQ(detail_.State(), TDataSetState::dsBrowse);
  master_.First();
  EXPECT_EQ(DetailIds(), (std::vector<int>{10, 2, 3}));
}

TEST_F(MasterDetailTest, NewDetailRecordsTakeTheMastersKey) {
  master_.Next();
  detail_.Append();
  detail_.FieldByName("PF_ID").SetAsInteger(6);
  detail_.Post();
  // The test never sets ROW_ID; the 2 comes from the master's current row. Without it the new
  // record would not show among that row's details.
  EXPECT_EQ(detail_.FieldByName("ROW_ID").AsInteger(), 2);
  EXPECT_EQ(DetailIds(), (std::vector<int>{4, 5, 6}));
}

TEST_F(MasterDetailTest, DisabledMasterControlsHoldTheDetailUntilEnabled) {
  master_.DisableControls();
  master_.Next();
  // The master is on row 2 already, but the detail still shows row 1 until the controls are
  // enabled.
  EXPECT_EQ(detail_.FieldByName("PF_ID").AsInteger(), 1);
  master_.EnableControls();
  EXPECT_EQ(detail_.FieldByName("PF_ID").AsInteger(), 4);
}

TEST_F(MasterDetailTest, ChangingAMasterKeyFieldRefreshesTheDetail) {
  master_.Edit();
  // The changed field alone moves the detail to the records of key 2, before any Post. Cancel
  // restores key 1, and the detail returns with it.
  master_.FieldByName("ROW_ID").SetAsInteger(2);
  EXPECT_EQ(detail_.FieldByName("PF_ID").AsInteger(), 4);
  master_.Cancel();
  EXPECT_EQ(detail_.FieldByName("PF_ID").AsInteger(), 1);
}

TEST_F(MasterDetailTest, CircularLinksAreRefused) {
  TDataSource detail_source(&detail_);
  try {
    // detail_ already follows master_ through master_source_, so this link would make each wait on
    // the other.
    master_.SetMasterSource(&detail_source);
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Circular datalinks are not allowed");
  }
  // Linking the master to the detail's source would lead back to the master.
  EXPECT_TRUE(master_.IsLinkedTo(&detail_source));
  EXPECT_FALSE(detail_.IsLinkedTo(&master_source_));
  // The source belongs to detail_ itself, which makes this the shortest possible circle.
  EXPECT_THROW(detail_.SetMasterSource(&detail_source), EDatabaseError);
  EXPECT_TRUE(master_source_.IsLinkedTo(&detail_));
  // The circle can also be closed from the source's side. The refusal must come before anything
  // changes, so the old data set is still in place afterwards.
  EXPECT_THROW(master_source_.SetDataSet(&detail_), EDatabaseError);
  EXPECT_EQ(master_source_.DataSet(), &master_);
}

}  // namespace
