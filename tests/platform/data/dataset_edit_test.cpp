// Editing through the data-set framework: insert, append, edit, post,
// cancel and delete with the order of their events, silent aborts, leaving
// edit mode, required and read-only fields, validation and the error
// handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "tests/platform/support/memory_dataset.h"

namespace {

// ID integer, NAME string(10); every event appends its name to log_.
class DataSetEditTest : public ::testing::Test {
 protected:
  // Only the definitions are set up here. The set stays closed so that a test can still change a
  // definition or hook BeforeOpen before the first Open().
  void SetUp() override {
    ds_.FieldDefs().Add("ID", TFieldType::ftInteger);
    ds_.FieldDefs().Add("NAME", TFieldType::ftString, 10);
  }

  // Rows get the IDs 1 to count and the names "n1", "n2" and so on, and the first one ends up
  // current. Fill(0) gives an open, empty set. Every row goes through Append() and Post(), so
  // handlers hooked earlier would run here and internal_post_calls grows by count.
  void Fill(int count) {
    ds_.Open();
    for (int i = 1; i <= count; ++i) AppendRow(i, "n" + std::to_string(i));
    ds_.First();
  }

  // Needs an open set and leaves the new record current, not the one that was current before.
  void AppendRow(int id, const std::string& name) {
    ds_.Append();
    ds_.FieldByName("ID").SetAsInteger(id);
    ds_.FieldByName("NAME").SetAsString(name);
    ds_.Post();
  }

  // Call it after the preparation whose events should stay out of log_. The handlers remain hooked
  // until replaced, and log_ is not cleared here.
  void LogEvents() {
    // Only the pointer to the name is captured, which holds because each call below passes a
    // string literal.
    auto logger = [this](const char* name) {
      return [this, name](TDataSet&) { log_.push_back(name); };
    };
    ds_.BeforeInsert = logger("BeforeInsert");
    ds_.AfterInsert = logger("AfterInsert");
    ds_.BeforeEdit = logger("BeforeEdit");
    ds_.AfterEdit = logger("AfterEdit");
    ds_.BeforePost = logger("BeforePost");
    ds_.AfterPost = logger("AfterPost");
    ds_.BeforeCancel = logger("BeforeCancel");
    ds_.AfterCancel = logger("AfterCancel");
    ds_.BeforeDelete = logger("BeforeDelete");
    ds_.AfterDelete = logger("AfterDelete");
    ds_.BeforeScroll = logger("BeforeScroll");
    ds_.AfterScroll = logger("AfterScroll");
    ds_.OnNewRecord = logger("OnNewRecord");
  }

  // Walks the set itself and leaves it at Eof, so CurrentId() has to be checked before this is
  // called.
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (ds_.First(); !ds_.Eof(); ds_.Next()) ids.push_back(ds_.FieldByName("ID").AsInteger());
    return ids;
  }

  int CurrentId() { return ds_.FieldByName("ID").AsInteger(); }

  TTestMemoryDataSet ds_;
  std::vector<std::string> log_;
};

using Log = std::vector<std::string>;

// Next() makes record 2 current, so the new ID 10 has to land between 1 and 2. Starting on the
// first record would not tell this apart from storing at the front.
TEST_F(DataSetEditTest, InsertPostRunsTheEventsInOrderAndStoresBeforeTheCurrentRecord) {
  Fill(3);
  ds_.Next();
  LogEvents();
  ds_.Insert();
  EXPECT_EQ(ds_.State(), TDataSetState::dsInsert);
  EXPECT_EQ(log_, (Log{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
  // Emptied so that the next comparison covers the events of Post() alone.
  log_.clear();
  ds_.FieldByName("ID").SetAsInteger(10);
  ds_.Post();
  EXPECT_EQ(log_, (Log{"BeforePost", "AfterPost"}));
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(CurrentId(), 10);
  // Ids() moves through the set, and each move would add scroll entries to log_.
  ds_.BeforeScroll = nullptr;
  ds_.AfterScroll = nullptr;
  EXPECT_EQ(Ids(), (std::vector<int>{1, 10, 2, 3}));
}

// Fill() leaves record 1 current, so ID 7 arriving after 2 shows that the position before Append()
// has no influence.
TEST_F(DataSetEditTest, AppendStoresAfterTheLastRecord) {
  Fill(2);
  AppendRow(7, "x");
  EXPECT_EQ(CurrentId(), 7);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 7}));
}

TEST_F(DataSetEditTest, InsertIntoAnEmptyDataSetStoresTheFirstRecord) {
  Fill(0);
  ds_.Insert();
  ds_.FieldByName("ID").SetAsInteger(5);
  ds_.Post();
  EXPECT_FALSE(ds_.IsEmpty());
  EXPECT_EQ(Ids(), (std::vector<int>{5}));
}

// No scroll event belongs in the log, because the same record stays current from Edit() to Post().
// The row count of 3 tells a replacement from an added row.
TEST_F(DataSetEditTest, EditPostReplacesTheRecordAndKeepsItCurrent) {
  Fill(3);
  ds_.Next();
  LogEvents();
  ds_.Edit();
  EXPECT_EQ(ds_.State(), TDataSetState::dsEdit);
  ds_.FieldByName("NAME").SetAsString("changed");
  EXPECT_TRUE(ds_.Modified());
  ds_.Post();
  EXPECT_EQ(log_, (Log{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));
  EXPECT_EQ(CurrentId(), 2);
  EXPECT_EQ(ds_.FieldByName("NAME").AsString(), "changed");
  EXPECT_EQ(ds_.RowCount(), 3);
}

// With no record to edit, Edit() falls through to an insert instead of raising an error.
TEST_F(DataSetEditTest, EditOnAnEmptyDataSetInserts) {
  Fill(0);
  ds_.Edit();
  EXPECT_EQ(ds_.State(), TDataSetState::dsInsert);
}

TEST_F(DataSetEditTest, CancelRestoresTheEditedValues) {
  Fill(2);
  ds_.Edit();
  ds_.FieldByName("NAME").SetAsString("zzz");
  // OldValue() still gives the stored "n1" while the field itself already reads "zzz".
  EXPECT_EQ(ds_.FieldByName("NAME").OldValue().AsString(), "n1");
  LogEvents();
  ds_.Cancel();
  EXPECT_EQ(log_, (Log{"BeforeCancel", "AfterCancel"}));
  EXPECT_EQ(ds_.FieldByName("NAME").AsString(), "n1");
  EXPECT_EQ(ds_.internal_cancel_calls, 1);
}

// Unlike the cancel of an edit, this one changes the current record, from the new one back to
// record 2, so the scroll events run as well.
TEST_F(DataSetEditTest, CancelOfAnInsertReturnsToTheRecordThatWasCurrent) {
  Fill(3);
  ds_.Next();
  ds_.Insert();
  ds_.FieldByName("ID").SetAsInteger(99);
  // A record being inserted has no stored version, so its old value is null.
  EXPECT_TRUE(ds_.FieldByName("NAME").OldValue().IsNull());
  LogEvents();
  ds_.Cancel();
  EXPECT_EQ(log_, (Log{"BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll"}));
  EXPECT_EQ(CurrentId(), 2);
  EXPECT_EQ(ds_.RowCount(), 3);
}

// Record 1 was current before Append(), yet record 3 is shown afterwards: a cancelled append stays
// at the end, where a cancelled insert goes back.
TEST_F(DataSetEditTest, CancelOfAnAppendShowsTheLastRecord) {
  Fill(3);
  ds_.Append();
  ds_.FieldByName("ID").SetAsInteger(99);
  ds_.Cancel();
  EXPECT_EQ(CurrentId(), 3);
}

// Not even BeforeCancel runs when there is nothing to cancel.
TEST_F(DataSetEditTest, CancelInBrowseStateDoesNothing) {
  Fill(1);
  LogEvents();
  ds_.Cancel();
  EXPECT_TRUE(log_.empty());
}

TEST_F(DataSetEditTest, PostInBrowseStateRaisesNotEditing) {
  Fill(1);
  try {
    ds_.Post();
    // Ends the test if Post() returns normally; without it a missing exception would go unnoticed.
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Dataset not in edit or insert mode");
  }
}

TEST_F(DataSetEditTest, WritingAFieldInBrowseStateRaisesNotEditing) {
  Fill(1);
  EXPECT_THROW(ds_.FieldByName("NAME").SetAsString("x"), EDatabaseError);
  EXPECT_EQ(ds_.FieldByName("NAME").AsString(), "n1");
}

// The abort comes before the record reaches the internal post, so the counter stays at 2 and the
// edit remains open. Once the handler is removed, the same edit can be posted without entering the
// value again.
TEST_F(DataSetEditTest, AbortInBeforePostEndsThePostSilentlyAndKeepsTheEdit) {
  Fill(2);
  ds_.Edit();
  ds_.FieldByName("NAME").SetAsString("kept");
  ds_.BeforePost = [](TDataSet&) { Abort(); };
  EXPECT_THROW(ds_.Post(), EAbort);
  EXPECT_EQ(ds_.State(), TDataSetState::dsEdit);
  EXPECT_EQ(ds_.FieldByName("NAME").AsString(), "kept");
  EXPECT_EQ(ds_.internal_post_calls, 2);  // only the two rows of Fill
  ds_.BeforePost = nullptr;
  ds_.Post();
  EXPECT_EQ(ds_.FieldByName("NAME").AsString(), "kept");
}

// Both ways of starting a new record must undo themselves when the handler aborts: the state
// returns to browsing, record 2 is current again and no row is added.
TEST_F(DataSetEditTest, AbortInOnNewRecordDropsTheInsert) {
  Fill(2);
  ds_.Next();
  ds_.OnNewRecord = [](TDataSet&) { Abort(); };
  EXPECT_THROW(ds_.Append(), EAbort);
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(CurrentId(), 2);
  EXPECT_EQ(ds_.RowCount(), 2);
  EXPECT_THROW(ds_.Insert(), EAbort);
  EXPECT_EQ(CurrentId(), 2);
}

TEST_F(DataSetEditTest, AbortInBeforeDeleteKeepsTheRecord) {
  Fill(2);
  ds_.BeforeDelete = [](TDataSet&) { Abort(); };
  EXPECT_THROW(ds_.Delete(), EAbort);
  EXPECT_EQ(ds_.RowCount(), 2);
  EXPECT_EQ(CurrentId(), 1);
}

// From rows 1, 2, 3 with 2 current, the first delete shows 3. Deleting 3 leaves nothing after it,
// so 1 is shown. Deleting 1 empties the set, and a fourth call raises an error.
TEST_F(DataSetEditTest, DeleteShowsTheFollowingRecordOrThePrecedingAtTheEnd) {
  Fill(3);
  ds_.Next();
  LogEvents();
  ds_.Delete();
  EXPECT_EQ(log_, (Log{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
  EXPECT_EQ(CurrentId(), 3);
  ds_.Delete();
  EXPECT_EQ(CurrentId(), 1);
  ds_.Delete();
  EXPECT_TRUE(ds_.IsEmpty());
  // An empty set is at its beginning and its end at once, so loops that test Eof() do not enter
  // their body.
  EXPECT_TRUE(ds_.Bof() && ds_.Eof());
  try {
    ds_.Delete();
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Cannot perform this operation on an empty dataset");
  }
}

// The unposted record is simply dropped. The count of 0 internal deletes shows that neither stored
// row was touched.
TEST_F(DataSetEditTest, DeleteWhileInsertingCancelsTheInsert) {
  Fill(2);
  ds_.Insert();
  ds_.Delete();
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds_.RowCount(), 2);
  EXPECT_EQ(ds_.internal_delete_calls, 0);
}

// Next() posts the changed record before it moves, which is why "moved" is still there after going
// back with First().
TEST_F(DataSetEditTest, MovingPostsAModifiedRecordAndDropsAnUnmodifiedInsert) {
  Fill(2);
  ds_.Edit();
  ds_.FieldByName("NAME").SetAsString("moved");
  ds_.Next();
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  ds_.First();
  EXPECT_EQ(ds_.FieldByName("NAME").AsString(), "moved");

  // Values set in OnNewRecord do not count as a modification.
  ds_.OnNewRecord = [](TDataSet& dataset) { dataset.FieldByName("ID").SetAsInteger(50); };
  ds_.Append();
  EXPECT_FALSE(ds_.Modified());
  // The record counts as unmodified, so moving away discards it instead of posting a row with ID
  // 50.
  ds_.First();
  EXPECT_EQ(ds_.RowCount(), 2);
}

// Close() cancels a pending edit and does not post it, unlike a move to another record. The rows
// survive closing, so the second Open() can show the old "n1".
TEST_F(DataSetEditTest, CloseDropsAPendingEdit) {
  Fill(1);
  ds_.Edit();
  ds_.FieldByName("NAME").SetAsString("lost");
  ds_.Close();
  EXPECT_EQ(ds_.internal_cancel_calls, 1);
  ds_.Open();
  EXPECT_EQ(ds_.FieldByName("NAME").AsString(), "n1");
}

TEST_F(DataSetEditTest, RequiredFieldMustHaveAValue) {
  // Must precede Fill(), since the fields take this setting from the definitions when the set
  // opens.
  ds_.FieldDefs()[1].SetRequired(true);
  Fill(0);
  ds_.Append();
  ds_.FieldByName("ID").SetAsInteger(1);
  try {
    ds_.Post();
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Field 'NAME' must have a value");
  }
  // The refused post leaves the insert open with its ID, so filling in NAME is enough for the
  // second Post().
  EXPECT_EQ(ds_.State(), TDataSetState::dsInsert);
  ds_.FieldByName("NAME").SetAsString("ok");
  ds_.Post();
  EXPECT_EQ(ds_.RowCount(), 1);
}

TEST_F(DataSetEditTest, ReadOnlyDataSetRefusesChanges) {
  Fill(1);
  // Set only after Fill(), whose own appends would be refused otherwise.
  ds_.SetReadOnly(true);
  for (auto operation : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Append}) {
    try {
      (ds_.*operation)();
      FAIL();
    } catch (const EDatabaseError& error) {
      EXPECT_STREQ(error.what(), "Cannot modify a read-only dataset");
    }
    // Checked in every round, so that each operation starts from the browse state and not from
    // what the one before left behind.
    EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  }
}

TEST_F(DataSetEditTest, ReadOnlyFieldCannotBeModified) {
  Fill(1);
  ds_.FieldByName("ID").SetReadOnly(true);
  // The error message names the field by its display label, so "Key" is expected there and not
  // "ID".
  ds_.FieldByName("ID").SetDisplayLabel("Key");
  ds_.Edit();
  try {
    ds_.FieldByName("ID").SetAsInteger(5);
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Field 'Key' cannot be modified");
  }
  EXPECT_FALSE(ds_.FieldByName("ID").CanModify());
  EXPECT_TRUE(ds_.FieldByName("NAME").CanModify());
  ds_.Cancel();
  EXPECT_TRUE(ds_.FieldByName("NAME").CanModify());  // asked before editing begins
  ds_.SetReadOnly(true);
  EXPECT_FALSE(ds_.FieldByName("NAME").CanModify());
}

// During validation the field reads as the new value, although it is not stored yet. An exception
// from the handler keeps it out, so the earlier "good" remains.
TEST_F(DataSetEditTest, OnValidateSeesTheNewValueAndMayRefuseIt) {
  Fill(1);
  TField& name = ds_.FieldByName("NAME");
  std::string seen;
  name.OnValidate = [&seen](TField& field) {
    seen = field.AsString();
    if (seen == "bad") throw EDatabaseError("refused");
  };
  ds_.Edit();
  name.SetAsString("good");
  EXPECT_EQ(seen, "good");
  EXPECT_THROW(name.SetAsString("bad"), EDatabaseError);
  EXPECT_EQ(name.AsString(), "good");
}

// Clear() counts as a change too, and the handler then reads the null value as an empty text.
TEST_F(DataSetEditTest, OnChangeRunsAfterTheValueIsStored) {
  Fill(1);
  std::vector<std::string> changes;
  ds_.FieldByName("NAME").OnChange = [&changes](TField& field) { changes.push_back(field.AsString()); };
  ds_.Edit();
  ds_.FieldByName("NAME").SetAsString("a");
  ds_.FieldByName("NAME").Clear();
  EXPECT_EQ(changes, (std::vector<std::string>{"a", ""}));
}

// One edit serves all three cases, because each failed post leaves the set in dsEdit with "x" in
// place. Without a handler the original error comes through, and daAbort turns it into EAbort.
TEST_F(DataSetEditTest, PostErrorHandlerCanFailAbortOrRetry) {
  Fill(1);
  ds_.Edit();
  ds_.FieldByName("NAME").SetAsString("x");

  ds_.FailNextPost("disk full");
  try {
    ds_.Post();
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "disk full");
  }
  EXPECT_EQ(ds_.State(), TDataSetState::dsEdit);

  ds_.OnPostError = [](TDataSet&, const EDatabaseError&, TDataAction& action) {
    action = TDataAction::daAbort;
  };
  ds_.FailNextPost("disk full");
  EXPECT_THROW(ds_.Post(), EAbort);
  EXPECT_EQ(ds_.State(), TDataSetState::dsEdit);

  int calls = 0;
  ds_.OnPostError = [&calls](TDataSet&, const EDatabaseError& error, TDataAction& action) {
    ++calls;
    EXPECT_STREQ(error.what(), "disk full");
    action = TDataAction::daRetry;
  };
  // Only one post fails per call, so the retry succeeds and the handler runs exactly once.
  ds_.FailNextPost("disk full");
  ds_.Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds_.FieldByName("NAME").AsString(), "x");
}

TEST_F(DataSetEditTest, AbortInBeforeOpenKeepsTheDataSetClosed) {
  ds_.BeforeOpen = [](TDataSet&) { Abort(); };
  EXPECT_THROW(ds_.Open(), EAbort);
  EXPECT_FALSE(ds_.Active());
}

// The set is filled and closed before the handlers are hooked, so the log starts with the second
// Open(). AfterScroll follows AfterOpen because there is a row to show.
TEST_F(DataSetEditTest, OpenAndCloseEventsAndScrollAfterOpeningANonEmptySet) {
  Fill(1);
  ds_.Close();
  auto logger = [this](const char* name) {
    return [this, name](TDataSet&) { log_.push_back(name); };
  };
  ds_.BeforeOpen = logger("BeforeOpen");
  ds_.AfterOpen = logger("AfterOpen");
  ds_.BeforeClose = logger("BeforeClose");
  ds_.AfterClose = logger("AfterClose");
  ds_.AfterScroll = logger("AfterScroll");
  ds_.Open();
  ds_.Close();
  EXPECT_EQ(log_, (Log{"BeforeOpen", "AfterOpen", "AfterScroll", "BeforeClose", "AfterClose"}));
}

}  // namespace
