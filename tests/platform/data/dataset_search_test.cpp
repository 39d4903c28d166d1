// Filters (OnFilterRecord, Filtered, filter texts handed to the data set,
// column filters), Locate with its options, and Lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/column_filter.h"
#include "platform/data/dataset.h"
#include "tests/platform/support/memory_dataset.h"

namespace {

// Paragraphs: ID, CODE string(5), NAME string(20), and the calculated
// CALC_SHIF_TYPE (code, a blank, group), as the paragraph list shows them.
class DataSetSearchTest : public ::testing::Test {
 protected:
  // CALC_SHIF_TYPE is created as a field but gets no field definition, because nothing stores it:
  // its text comes from OnCalcFields. The three stored columns need both a definition and a field
  // of the same name, type and size.
  void SetUp() override {
    ds_.FieldDefs().Add("ID", TFieldType::ftInteger);
    ds_.FieldDefs().Add("CODE", TFieldType::ftString, 5);
    ds_.FieldDefs().Add("NAME", TFieldType::ftString, 20);
    ds_.CreateField("ID", TFieldType::ftInteger);
    ds_.CreateField("CODE", TFieldType::ftString, 5);
    ds_.CreateField("NAME", TFieldType::ftString, 20);
    ds_.CreateField("CALC_SHIF_TYPE", TFieldType::ftString, 30, TFieldKind::fkCalculated);
    // Record 3 yields "2-01 Income". Record 5 has neither code nor name, so it yields a single
    // blank, not an empty text.
    ds_.OnCalcFields = [](TDataSet& ds) {
      ds.FieldByName("CALC_SHIF_TYPE")
          .SetAsString(ds.FieldByName("CODE").AsString() + " " + ds.FieldByName("NAME").AsString());
    };
    ds_.Open();
    Add(1, "1-01", "\xCF\xF0\xE8\xF5\xEE\xE4");  // "Приход" in Windows-1251
    Add(2, "1-02", "\xD0\xE0\xE7\xF5\xEE\xE4");  // "Разход"
    Add(3, "2-01", "Income");
    Add(4, "2-02", "INCOME tax");
    Add(5, "", "");
    // The appends leave the cursor on record 5. Tests that name an id after a few moves count from
    // record 1.
    ds_.First();
  }

  // An empty argument leaves its field unassigned, so the field stays null instead of holding an
  // empty text. Record 5 relies on this: the null key in the Locate cases finds it by its null
  // CODE.
  void Add(int id, const char* code, const char* name) {
    ds_.Append();
    ds_.FieldByName("ID").SetAsInteger(id);
    if (*code != '\0') ds_.FieldByName("CODE").SetAsString(code);
    if (*name != '\0') ds_.FieldByName("NAME").SetAsString(name);
    ds_.Post();
  }

  // The walk moves the cursor and ends on the last visible record with Eof set, so a test that
  // cares about its position has to move again afterwards. When the filter rejects everything,
  // First already leaves Eof set and the list is empty.
  std::vector<int> VisibleIds() {
    std::vector<int> ids;
    for (ds_.First(); !ds_.Eof(); ds_.Next()) ids.push_back(ds_.FieldByName("ID").AsInteger());
    return ids;
  }

  int CurrentId() { return ds_.FieldByName("ID").AsInteger(); }

  TTestMemoryDataSet ds_;
};

using Ids = std::vector<int>;

TEST_F(DataSetSearchTest, OnFilterRecordHidesRecordsWhileFiltered) {
  std::vector<TDataSetState> states;
  // The handler notes the state it is called in. It runs while the data set looks for an
  // acceptable record, so that state must be dsFilter and not the dsBrowse a caller sees outside.
  ds_.SetOnFilterRecord([&states](TDataSet& ds, bool& accept) {
    states.push_back(ds.State());
    accept = ds.FieldByName("ID").AsInteger() % 2 == 1;
  });
  EXPECT_EQ(VisibleIds(), (Ids{1, 2, 3, 4, 5}));  // not yet filtered
  ds_.SetFiltered(true);
  EXPECT_EQ(VisibleIds(), (Ids{1, 3, 5}));
  EXPECT_EQ(ds_.RecordCount(), 5);  // the memory data set counts its own rows
  // Without this check the loop below would pass on an empty list, that is, if the handler had
  // never been called.
  ASSERT_FALSE(states.empty());
  for (TDataSetState state : states) EXPECT_EQ(state, TDataSetState::dsFilter);
  // Backward moves must consult the filter too: from 5, Prior passes over the rejected 4 and stops
  // at 3.
  ds_.Last();
  EXPECT_EQ(CurrentId(), 5);
  ds_.Prior();
  EXPECT_EQ(CurrentId(), 3);
  ds_.SetFiltered(false);
  EXPECT_EQ(VisibleIds(), (Ids{1, 2, 3, 4, 5}));
}

TEST_F(DataSetSearchTest, FilterHandlerSeesTheCalculatedFields) {
  // The match is case-sensitive. Record 3 reads "2-01 Income" and passes, while record 4 reads
  // "2-02 INCOME tax" and does not. The calculated text therefore has to be ready for each
  // candidate before the handler is asked about it.
  ds_.SetOnFilterRecord([](TDataSet& ds, bool& accept) {
    accept = ds.FieldByName("CALC_SHIF_TYPE").AsString().find("Income") != std::string::npos;
  });
  ds_.SetFiltered(true);
  EXPECT_EQ(VisibleIds(), (Ids{3}));
}

TEST_F(DataSetSearchTest, ChangingTheFilterMovesToTheFirstAcceptedRecord) {
  ds_.Last();
  ds_.SetFiltered(false);  // the same value still moves to the first record
  EXPECT_EQ(CurrentId(), 1);
  // Filtered is on with neither a text nor a handler, so every record passes and Last reaches
  // record 5. That makes the jump to 3 below visible as a move.
  ds_.SetFiltered(true);
  ds_.Last();
  ds_.SetOnFilterRecord([](TDataSet& ds, bool& accept) { accept = ds.FieldByName("ID").AsInteger() > 2; });
  EXPECT_EQ(CurrentId(), 3);  // the next move already consults the new handler
  ds_.SetOnFilterRecord(nullptr);
  EXPECT_EQ(CurrentId(), 1);
}

// The changed record is still accepted after the switch, as no handler or text is set. Reading
// "edited" in browse state shows the edit was posted and not cancelled.
TEST_F(DataSetSearchTest, FilterChangesPostAPendingEdit) {
  ds_.Edit();
  ds_.FieldByName("NAME").SetAsString("edited");
  ds_.SetFiltered(true);
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds_.FieldByName("NAME").AsString(), "edited");
}

TEST_F(DataSetSearchTest, FilterTextIsHandedToTheDataSetWhichMayRefuseIt) {
  // A text alone hides nothing: it takes effect once Filtered is on, as the two lists below show.
  ds_.SetFilter("CODE=2-01");
  EXPECT_EQ(VisibleIds(), (Ids{1, 2, 3, 4, 5}));
  ds_.SetFiltered(true);
  EXPECT_EQ(VisibleIds(), (Ids{3}));
  ds_.SetOnFilterRecord([](TDataSet&, bool& accept) { accept = false; });
  EXPECT_TRUE(VisibleIds().empty());  // both the text and the handler apply
  ds_.SetOnFilterRecord(nullptr);
  // The text is refused while CODE=2-01 is active, so the checks after the catch can tell a kept
  // filter from one that was cleared on failure.
  try {
    ds_.SetFilter("ID > 2");
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Filter 'ID > 2' is not supported");
  }
  EXPECT_EQ(ds_.Filter(), "CODE=2-01");  // a refused text changes nothing
  EXPECT_EQ(VisibleIds(), (Ids{3}));
}

TEST_F(DataSetSearchTest, FilterChangesAreHandedToTheDataSetOncePerChange) {
  // Starting from zero keeps the counts independent of anything SetUp caused. The expected totals
  // are one for the text, two after Filtered, three after the options and four after the first
  // handler; each repeated call adds nothing.
  ds_.filter_changed_calls = 0;
  ds_.SetFilter("CODE=2-01");
  ds_.SetFilter("CODE=2-01");
  EXPECT_EQ(ds_.filter_changed_calls, 1);
  ds_.SetFiltered(true);
  ds_.SetFiltered(true);
  EXPECT_EQ(ds_.filter_changed_calls, 2);
  ds_.Last();
  ds_.SetFilterOptions({TFilterOption::foCaseInsensitive});
  EXPECT_EQ(ds_.filter_changed_calls, 3);
  EXPECT_TRUE(ds_.FilterOptions().Contains(TFilterOption::foCaseInsensitive));
  EXPECT_EQ(CurrentId(), 3);  // moved to the first record the filter accepts
  ds_.SetOnFilterRecord([](TDataSet&, bool&) {});
  ds_.SetOnFilterRecord([](TDataSet&, bool&) {});  // still assigned: no change
  EXPECT_EQ(ds_.filter_changed_calls, 4);
}

TEST_F(DataSetSearchTest, TheBaseFindsNothingForTheFindFamily) {
  // Record 2 is neither the first nor the last, so a stray move by either find call would show in
  // CurrentId.
  ds_.Next();
  EXPECT_FALSE(ds_.FindFirst());
  EXPECT_FALSE(ds_.FindNext());
  EXPECT_EQ(CurrentId(), 2);
}

TEST_F(DataSetSearchTest, TheBaseCannotFilterByColumnsAndChangesNothing) {
  ds_.Next();
  ds_.Edit();
  ds_.FieldByName("NAME").SetAsString("Edited");
  // The reset comes after SetUp's posts, so a count of zero proves that the refused call did not
  // post the open edit on its way.
  ds_.internal_post_calls = 0;
  // The filter names the column, points to its field and carries the text to match. The braces in
  // the call pass a pointer and a length, which makes a list of one filter.
  const TColumnFilter filter{"CODE", &ds_.FieldByName("CODE"), "2"};
  EXPECT_FALSE(ds_.ApplyColumnFilters({&filter, 1}));
  EXPECT_EQ(ds_.State(), TDataSetState::dsEdit);
  EXPECT_EQ(ds_.internal_post_calls, 0);
  ds_.Cancel();
  EXPECT_EQ(ds_.RecordCount(), 5);
  EXPECT_EQ(CurrentId(), 2);
}

// A descendant that leaves filter texts to the base class.
class TTextlessDataSet : public TTestMemoryDataSet {
 protected:
  // The qualified call skips the memory data set's own override, which accepts texts such as
  // CODE=2-01, and reaches the base behaviour.
  void SetFilterText(const std::string& text) override { TDataSet::SetFilterText(text); }
};

// The data set is never opened, so the refusal does not depend on having records. The empty text
// has to be accepted, since it is how a filter is removed.
TEST(DataSetFilterTextTest, TheBaseRefusesEveryNonEmptyText) {
  TTextlessDataSet ds;
  ds.FieldDefs().Add("ID", TFieldType::ftInteger);
  try {
    ds.SetFilter("ID=1");
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Filter expressions are not supported by this dataset");
  }
  EXPECT_EQ(ds.Filter(), "");
  ds.SetFilter("");
  EXPECT_EQ(ds.Filter(), "");
}

// One search: field names separated by semicolons, the key (an array when there are several
// fields), the options, and the ID of the record expected to be current afterwards.
struct LocateCase {
  const char* fields;
  TVariant values;
  TLocateOptions options;
  int found_id;  // 0: not found
};

TEST_F(DataSetSearchTest, LocateFindsTheFirstMatchingRecordByItsOptions) {
  const TLocateOption kCase = TLocateOption::loCaseInsensitive;
  const TLocateOption kPartial = TLocateOption::loPartialKey;
  // For the key "income t" with both options, record 3 ("Income") is too short to match and record
  // 4 ("INCOME tax") begins with it. Without the partial option, "income" must equal the whole
  // text, apart from case when that is ignored, which leaves record 3.
  const LocateCase cases[] = {
      {"CODE", TVariant("2-01"), {}, 3},
      {"CODE", TVariant("2-0"), {}, 0},
      {"CODE", TVariant("2-0"), {kPartial}, 3},
      {"NAME", TVariant("income"), {}, 0},
      {"NAME", TVariant("income"), {kCase}, 3},
      {"NAME", TVariant("income t"), {kCase, kPartial}, 4},
      {"NAME", TVariant("income t"), {kPartial}, 0},
      {"NAME", TVariant("\xF0\xE0\xE7"), {kCase, kPartial}, 2},  // "раз" finds "Разход"
      {"NAME", TVariant("\xF0\xE0\xE7"), {kPartial}, 0},
      {"NAME", TVariant(""), {kPartial}, 1},  // an empty partial key matches any text
      {"ID", TVariant(4), {}, 4},
      {"ID", TVariant("4"), {}, 4},  // a text key compares as a number
      {"ID", TVariant(4.5), {}, 0},
      {"CODE;NAME", TVariant::Array({TVariant("2-02"), TVariant("INCOME tax")}), {}, 4},
      {"CODE;NAME", TVariant::Array({TVariant("2-02"), TVariant("Income")}), {}, 0},
      {"CODE;NAME", TVariant("2-02"), {}, 0},  // the values do not fit the fields
      {"CODE", TVariant::Null(), {}, 5},  // a null key finds a null field
      {"CALC_SHIF_TYPE", TVariant("1-02 \xD0\xE0\xE7\xF5\xEE\xE4"), {}, 2},
  };
  for (const LocateCase& c : cases) {
    // Starting from record 5 shows that the search begins at the first record and not at the
    // current one. It also fixes the position a failed search must keep.
    ds_.Last();
    bool found = ds_.Locate(c.fields, c.values, c.options);
    // The null key case ends on record 5, which is also the starting record, so the returned flag
    // is what separates that success from a failure.
    EXPECT_EQ(found, c.found_id != 0) << c.fields << " " << VarToStr(c.values);
    EXPECT_EQ(CurrentId(), c.found_id != 0 ? c.found_id : 5) << c.fields << " " << VarToStr(c.values);
    EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
  }
}

TEST_F(DataSetSearchTest, LocateScrollsOnlyWhenItFinds) {
  std::vector<std::string> log;
  ds_.BeforeScroll = [&log](TDataSet&) { log.push_back("before"); };
  ds_.AfterScroll = [&log](TDataSet&) { log.push_back("after"); };
  // BeforeScroll fires before the outcome is known, so a failed search still logs it. AfterScroll
  // is left out because the current record did not change.
  EXPECT_FALSE(ds_.Locate("ID", TVariant(42), {}));
  EXPECT_EQ(log, (std::vector<std::string>{"before"}));
  log.clear();
  EXPECT_TRUE(ds_.Locate("ID", TVariant(2), {}));
  EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));
  ds_.Next();
  EXPECT_EQ(CurrentId(), 3);  // navigation goes on from the located record
}

TEST_F(DataSetSearchTest, LocateSearchesOnlyTheFilteredRecordsAndPostsFirst) {
  ds_.SetOnFilterRecord([](TDataSet& ds, bool& accept) { accept = ds.FieldByName("ID").AsInteger() != 3; });
  ds_.SetFiltered(true);
  // Record 3 exists but is hidden, so it counts as not found. The cursor stays on record 1, and
  // the edit below changes that record.
  EXPECT_FALSE(ds_.Locate("ID", TVariant(3), {}));
  ds_.Edit();
  ds_.FieldByName("NAME").SetAsString("posted");
  // Locate leaves the record being edited, so it must post the change first. Going back to record
  // 1 shows that the new name was stored.
  EXPECT_TRUE(ds_.Locate("ID", TVariant(4), {}));
  ds_.First();
  EXPECT_EQ(ds_.FieldByName("NAME").AsString(), "posted");
}

// A misspelt field name raises an error and does not return false, so callers can tell it from a
// record that is absent.
TEST_F(DataSetSearchTest, LocateNamesAMissingField) {
  try {
    ds_.Locate("NOPE", TVariant(1), {});
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Field 'NOPE' not found");
  }
}

TEST_F(DataSetSearchTest, LookupReturnsValuesWithoutMoving) {
  // Record 2 is not a result of any lookup below, so a cursor left on a found record would be
  // noticed.
  ds_.Next();
  EXPECT_EQ(ds_.Lookup("CODE", TVariant("2-01"), "NAME").AsString(), "Income");
  // Several result names give an array with the values in the order of the names. A single name
  // gives the plain value.
  TVariant both = ds_.Lookup("ID", TVariant(4), "CODE;CALC_SHIF_TYPE");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both.Element(0).AsString(), "2-02");
  EXPECT_EQ(both.Element(1).AsString(), "2-02 INCOME tax");
  EXPECT_TRUE(ds_.Lookup("CODE", TVariant("9-99"), "NAME").IsNull());
  EXPECT_TRUE(ds_.Lookup("NAME", TVariant("income"), "ID").IsNull());  // always exact
  EXPECT_EQ(CurrentId(), 2);
  ds_.Next();
  EXPECT_EQ(CurrentId(), 3);  // the cursor was put back for the next move
}

}  // namespace
