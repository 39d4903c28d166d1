// The engine data set's editing with the database component's record
// events, its filters and searches, and a data set over a cursor someone
// else made.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/data/db_error.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/dataset/table.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/engine/local_session.h"
#include "tests/sqlengine/sql/dataset/support/dataset_fixture.h"
#include "tests/sqlengine/sql/support/tessel_error.h"

namespace {

class TesselDataSetTest : public TDataSetTest {
 protected:
  // A Par table holding (Shif, Type, Val) = ("1", "alpha", 1) .. ("5", ...).
  TTesselTable& FilledPar() {
    TTesselTable& par = NewParTable();
    par.Open();
    // The values are picked for the searches: "alpha" and "Alpine" share their first letters but
    // not their case, and no value is exactly "alp".
    const char* types[] = {"alpha", "beta", "Alpine", "gamma", "al"};
    for (int i = 1; i <= 5; ++i) {
      par.Append();
      par.FieldByName("Shif").SetAsString(std::to_string(i));
      par.FieldByName("Type").SetAsString(types[i - 1]);
      par.FieldByName("Val").SetAsFloat(i);
      par.Post();
    }
    // Tests rely on starting at row 1; without this the data set would stand on the row posted
    // last.
    par.First();
    return par;
  }

  // Collects the visible rows in order. It moves the data set to the end, so a test that needs a
  // certain row must go there again afterwards.
  static std::vector<std::string> Shifs(TTesselTable& table) {
    std::vector<std::string> values;
    table.First();
    while (!table.Eof()) {
      values.push_back(table.FieldByName("Shif").AsString());
      table.Next();
    }
    return values;
  }
};

// Spells out null, so that a missing value and an empty string differ in the comparisons.
std::string Text(const TTesselVariant& value) { return value.IsNull() ? "NULL" : value.GetAsString(); }

}  // namespace

// ---- Record events -------------------------------------------------------------------------------

TEST_F(TesselDataSetTest, PostWithoutHandlersFillsNoValueArray) {
  TTesselTable& par = FilledPar();
  par.Edit();
  par.FieldByName("Val").SetAsFloat(9);
  par.Post();
  // Holds for empty arrays as well as for arrays of nulls; what must not appear is a value from
  // the row just posted.
  for (const TTesselVariant& value : par.OldValues()) EXPECT_TRUE(value.IsNull());
  for (const TTesselVariant& value : par.NewValues()) EXPECT_TRUE(value.IsNull());
}

TEST_F(TesselDataSetTest, AbortedInsertIsNotStoredAndStaysInInsertState) {
  TTesselTable& par = FilledPar();
  int calls = 0;
  par.Database()->BeforeInsertRecord = [&](TTesselDataSet* sender, const std::string& table,
                                           TTesselArrayOfTTesselVariant& values, bool& abort) {
    ++calls;
    EXPECT_EQ(sender, &par);
    EXPECT_EQ(table, "Par");
    // Values follow the field order: 0 is Shif, 1 is Type, 2 is Val.
    EXPECT_EQ(Text(values[0]), "6");
    abort = true;
  };
  par.Append();
  par.FieldByName("Shif").SetAsString("6");
  // Caught by hand because the message is checked too; ADD_FAILURE covers a post that goes
  // through.
  try {
    par.Post();
    ADD_FAILURE() << "the post was not refused";
  } catch (const EDatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("Insert record is blocked by database event"), std::string::npos);
  }
  EXPECT_EQ(calls, 1);
  // The refused row stays open for editing, so a caller can correct it and post again, or drop it
  // with Cancel as here.
  EXPECT_EQ(par.State(), TDataSetState::dsInsert);
  par.Cancel();
  EXPECT_EQ(par.RecordCount(), 5);
  // The handler captures locals by reference, so it is removed before they go out of scope.
  par.Database()->BeforeInsertRecord = nullptr;
}

TEST_F(TesselDataSetTest, UpdateEventsSeeOldAndNewRow) {
  TTesselTable& par = FilledPar();
  std::string seen;
  par.Database()->BeforeUpdateRecord = [&](TTesselDataSet*, const std::string&, TTesselArrayOfTTesselVariant& old_values,
                                           TTesselArrayOfTTesselVariant& new_values, bool&) {
    seen += Text(old_values[1]) + "->" + Text(new_values[1]) + ";";
  };
  par.Database()->AfterUpdateRecord = [&](TTesselDataSet*, const std::string&, TTesselArrayOfTTesselVariant& old_values,
                                          TTesselArrayOfTTesselVariant& new_values) {
    seen += "after " + Text(old_values[1]) + "->" + Text(new_values[1]);
  };
  par.Edit();
  par.FieldByName("Type").SetAsString("omega");
  par.Post();
  // The string records order as well as content: the before event runs first, and both events see
  // the old and the new Type.
  EXPECT_EQ(seen, "alpha->omega;after alpha->omega");
  // The arrays are cleared once the events have run, so no old row lingers in them.
  for (const TTesselVariant& value : par.OldValues()) EXPECT_TRUE(value.IsNull());
  par.Database()->BeforeUpdateRecord = nullptr;
  par.Database()->AfterUpdateRecord = nullptr;
}

TEST_F(TesselDataSetTest, AfterInsertSeesValuesAHandlerWroteBeforeIt) {
  TTesselTable& par = FilledPar();
  std::string after;
  par.Database()->BeforeInsertRecord = [&](TTesselDataSet*, const std::string&, TTesselArrayOfTTesselVariant&, bool&) {
    // Writes to the record while the event is running. The after event must therefore report the
    // row as stored, "set by handler", and not the "typed" value that was there when Post began.
    par.FieldByName("Type").SetAsString("set by handler");
  };
  par.Database()->AfterInsertRecord = [&](TTesselDataSet*, const std::string&, TTesselArrayOfTTesselVariant& values) {
    after = Text(values[1]);
  };
  par.Append();
  par.FieldByName("Shif").SetAsString("7");
  par.FieldByName("Type").SetAsString("typed");
  par.Post();
  EXPECT_EQ(after, "set by handler");
  EXPECT_EQ(par.FieldByName("Type").AsString(), "set by handler");
  par.Database()->BeforeInsertRecord = nullptr;
  par.Database()->AfterInsertRecord = nullptr;
}

TEST_F(TesselDataSetTest, DeleteWhileEditingCancelsFirstAndReportsStoredRow) {
  TTesselTable& par = FilledPar();
  std::string deleted;
  par.Database()->BeforeDeleteRecord = [&](TTesselDataSet*, const std::string&, TTesselArrayOfTTesselVariant& values,
                                           bool&) { deleted = Text(values[1]); };
  par.Edit();
  par.FieldByName("Type").SetAsString("edited");
  par.Delete();
  // The unposted "edited" is given up before the event is raised, so the handler sees the row as
  // it is in the table.
  EXPECT_EQ(deleted, "alpha");
  EXPECT_EQ(par.RecordCount(), 4);
  par.Database()->BeforeDeleteRecord = nullptr;
}

// Regression: AppendRecord and InsertRecord reported success for a row the
// cursor refused (a duplicate key), and the row was silently lost.
TEST_F(TesselDataSetTest, AppendRecordRefusedByConstraintRaises) {
  TTesselTable& table = NewTable("Keys");
  table.FieldDefs().Add("Id", TFieldType::ftInteger);
  table.FieldDefs().Add("Name", TFieldType::ftString, 10);
  table.IndexDefs().Add("PK", "Id", TIndexOptions{TIndexOption::ixPrimary, TIndexOption::ixUnique});
  table.CreateTable();
  table.Open();
  table.AppendRecord({TVariant(1), TVariant("one")});
  EXPECT_THROW(table.AppendRecord({TVariant(1), TVariant("again")}), EDatabaseError);
  // A refused AppendRecord leaves the data set browsing, with no half-made row to cancel. A
  // refused Post, further down, stays in insert state.
  EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
  EXPECT_THROW(table.InsertRecord({TVariant(1), TVariant("again")}), EDatabaseError);
  table.InsertRecord({TVariant(2), TVariant("two")});
  EXPECT_EQ(table.RecordCount(), 2);
  // Post refuses the same row.
  table.Append();
  // Id 2 was taken by the InsertRecord above, so this row breaks the same primary key.
  table.FieldByName("Id").SetAsInteger(2);
  EXPECT_THROW(table.Post(), EDatabaseError);
  EXPECT_EQ(table.State(), TDataSetState::dsInsert);
  table.Cancel();
  EXPECT_EQ(table.RecordCount(), 2);
}

// A VarBytes value read back as many bytes as the column holds: the record
// kept no count of the bytes in use, so 2 bytes came back as 4.
TEST_F(TesselDataSetTest, VarBytesReadBackTheBytesStored) {
  using namespace std::string_literals;
  TTesselTable& table = NewTable("Bytes");
  table.FieldDefs().Add("Id", TFieldType::ftInteger);
  table.FieldDefs().Add("Vb", TFieldType::ftVarBytes, 4);
  table.CreateTable();
  table.Open();
  struct TCase {
    std::string stored;
    std::string read;
  };
  // The s suffix keeps the zero bytes: without it the string would be built up to the first zero
  // and come out empty. The five-byte case goes over the column size of 4, so its last byte is cut
  // off.
  const TCase cases[] = {
      {"\x01\x02", "\x01\x02"},
      {"\x00\x00"s, "\x00\x00"s},          // zero bytes that are data, not padding
      {"\x01\x02\x03\x04", "\x01\x02\x03\x04"},
      {"\x01\x02\x03\x04\x05", "\x01\x02\x03\x04"},  // cut to the column
      {"", ""},
  };
  std::int32_t id = 0;
  for (const TCase& c : cases) {
    table.Append();
    table.FieldByName("Id").SetAsInteger(++id);
    table.FieldByName("Vb").SetAsString(c.stored);
    table.Post();
  }
  table.Close();
  table.Open();
  id = 0;
  for (const TCase& c : cases) {
    // Ids are counted up in the same order as when the rows were stored, which ties each row to
    // its case.
    ASSERT_TRUE(table.Locate("Id", TVariant(++id), {}));
    EXPECT_EQ(table.FieldByName("Vb").AsString(), c.read) << id;
  }
}

// ---- Filters and searches ----------------------------------------------------------------------------

TEST_F(TesselDataSetTest, FilterTextGoesThroughTheExpressionParser) {
  TTesselTable& par = FilledPar();
  par.SetFilter("Val > 2");
  EXPECT_EQ(Shifs(par).size(), 5u);  // not filtered yet
  par.SetFiltered(true);
  EXPECT_EQ(Shifs(par), (std::vector<std::string>{"3", "4", "5"}));
  par.SetFilter("Val < 2 or Type = 'gamma'");
  // Row 1 passes by Val and row 4 by Type. The new text takes effect at once because filtering is
  // already on.
  EXPECT_EQ(Shifs(par), (std::vector<std::string>{"1", "4"}));
  // A text that does not parse is refused and the filter in force stays.
  EXPECT_THROW(par.SetFilter("Val >"), std::exception);
  EXPECT_EQ(par.Filter(), "Val < 2 or Type = 'gamma'");
  EXPECT_EQ(Shifs(par), (std::vector<std::string>{"1", "4"}));
  par.SetFiltered(false);
  EXPECT_EQ(Shifs(par).size(), 5u);
}

TEST_F(TesselDataSetTest, FilterRecordEventIsAskedByTheCursorAndItsErrorsDoNotStopTheScan) {
  TTesselTable& par = FilledPar();
  std::vector<std::string> reported;
  par.OnHandleException = [&](const std::exception& error) { reported.push_back(error.what()); };
  par.SetOnFilterRecord([](TDataSet& data_set, bool& accept) {
    const double value = data_set.FieldByName("Val").AsFloat();
    if (value == 3) throw std::runtime_error("bad row");
    // Val 1 and 5 are odd and accepted, 2 and 4 are rejected; 3 never gets here because the line
    // above raises.
    accept = static_cast<int>(value) % 2 == 1;
  });
  par.SetFiltered(true);
  // Row 3 raised with Accept still true: it stays.
  EXPECT_EQ(Shifs(par), (std::vector<std::string>{"1", "3", "5"}));
  // The number of reports is not fixed, since the cursor may ask about a row more than once during
  // a scan.
  EXPECT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), "bad row");
}

TEST_F(TesselDataSetTest, FindFirstUsesTheFilterOfAnUnfilteredDataSet) {
  TTesselTable& par = FilledPar();
  // Filtered stays off: the text serves the Find calls alone, and rows 1 to 3 remain visible
  // otherwise.
  par.SetFilter("Val >= 4");
  ASSERT_TRUE(par.FindFirst());
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "4");
  ASSERT_TRUE(par.FindNext());
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "5");
  // Rows 4 and 5 are the only matches, so there is nothing after 5.
  EXPECT_FALSE(par.FindNext());
  ASSERT_TRUE(par.FindLast());
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "5");
  EXPECT_EQ(Shifs(par).size(), 5u);  // all rows again afterwards
}

TEST_F(TesselDataSetTest, LocateMatchesWholeOrPartialKeys) {
  TTesselTable& par = FilledPar();
  EXPECT_FALSE(par.Locate("Type", TVariant("alp"), {}));
  // A failed search leaves the data set on the row where it was.
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "1");
  // A partial key still respects case: "alpha" in row 1 is passed over and "Alpine" in row 3
  // matches.
  ASSERT_TRUE(par.Locate("Type", TVariant("Alp"), TLocateOptions{TLocateOption::loPartialKey}));
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "3");
  ASSERT_TRUE(par.Locate("Type", TVariant("ALP"), TLocateOptions{TLocateOption::loPartialKey,
                                                                TLocateOption::loCaseInsensitive}));
  // The search began at the first row and not at row 3, where the data set stood; otherwise row 1
  // would not be found.
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "1");
  // Several fields are separated by semicolons, and the array gives their values in the same
  // order.
  ASSERT_TRUE(par.Locate("Type;Val", TVariant::Array({TVariant("gamma"), TVariant(4)}), {}));
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "4");
}

TEST_F(TesselDataSetTest, LookupLeavesTheCurrentRecord) {
  TTesselTable& par = FilledPar();
  // Moves off the first row, so that a look-up which wrongly returned to the start would be
  // noticed.
  par.Next();
  EXPECT_EQ(par.Lookup("Type", TVariant("gamma"), "Shif").AsString(), "4");
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "2");
  EXPECT_TRUE(par.Lookup("Type", TVariant("none"), "Shif").IsNull());
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "2");
  // Moving on from row 2 to row 3 shows that the cursor's position was put back too, not just the
  // field values on show.
  par.Next();
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "3");
}

// ---- A data set over a cursor someone else made --------------------------------------------------------

TEST_F(TesselDataSetTest, OpensOverAnExternalCursorAndLeavesItToItsOwner) {
  TTesselTable& par = FilledPar();
  par.Close();
  TTesselDataSet data_set;
  // Set before Database() is asked for the session handle that the cursor is built on, and taken
  // off again once the data set is closed.
  data_set.SetDatabaseFlag(TTesselDataSet::kFlagTableOperation, true);
  TTesselLocalCursor cursor(data_set.Database()->Handle());
  cursor.SetTableName("Par");
  cursor.SetInMemory(true);
  TTesselFieldDefs fields;
  TTesselIndexDefs indexes;
  TTesselConstraintDefs constraints;
  // The definitions are empty because the table exists already and brings its own fields.
  cursor.OpenTable(fields, indexes, constraints);
  // The data set receives a plain pointer and does not take the cursor over, so the cursor has to
  // stay alive while the data set is open.
  data_set.SetExternalCursor(&cursor);
  data_set.Open();
  EXPECT_EQ(data_set.RecordCount(), 5);
  data_set.Last();
  EXPECT_EQ(data_set.FieldByName("Type").AsString(), "al");
  TTesselVariant value;
  data_set.GetFieldValue(value, 2, true, false);
  EXPECT_EQ(value.GetAsDouble(), 5);
  // Closed explicitly because the cursor, declared after the data set, is destroyed before it.
  data_set.Close();
  EXPECT_TRUE(cursor.Opened());
  data_set.SetDatabaseFlag(TTesselDataSet::kFlagTableOperation, false);
}

TEST_F(TesselDataSetTest, ProjectionShowsChosenFieldsOnTheSameCursor) {
  TTesselTable& par = FilledPar();
  TTesselCursor* cursor = par.Cursor();
  // The first list picks fields by their present names, the second gives the names to show, pair
  // by pair: Val becomes Amount and Shif becomes Code.
  par.SetProjection("Val;Shif", "Amount;Code");
  // The same pointer shows that the projection was applied without replacing the open cursor.
  EXPECT_EQ(par.Cursor(), cursor);
  ASSERT_EQ(par.Fields().Count(), 2);
  EXPECT_EQ(par.Fields()[0].FieldName(), "Amount");
  par.Last();
  EXPECT_EQ(par.FieldByName("Code").AsString(), "5");
  EXPECT_EQ(par.FieldByName("Amount").AsFloat(), 5);
  // The names shown already: nothing is reopened.
  par.SetProjection("Amount;Code", "Amount;Code");
  EXPECT_EQ(par.Fields().Count(), 2);
}

TEST_F(TesselDataSetTest, RecordNumbersAndCountFollowTheFilter) {
  TTesselTable& par = FilledPar();
  par.SetFilter("Val >= 3");
  par.SetFiltered(true);
  EXPECT_EQ(par.RecordCount(), 3);
  par.Next();
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "4");
  // Numbers count the rows the filter lets through: rows 3, 4 and 5 are numbers 1, 2 and 3, so row
  // 4 is number 2.
  EXPECT_EQ(par.RecNo(), 2);
  par.SetRecNo(3);
  EXPECT_EQ(par.FieldByName("Shif").AsString(), "5");
}
