// Fields of a data set: default and persistent fields, binding them to the
// field definitions, calculated and lookup fields, FieldValues, field and
// index definitions.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/numeric_fields.h"
#include "platform/data/same_name.h"
#include "platform/data/string_field.h"
#include "tests/platform/support/memory_dataset.h"

namespace {

// Gives PERIOD_TYPE the field number 1 and PERIOD_YEAR the number 2, provided it runs before any
// other definition is added. Later expectations on FieldNo() rest on this order.
void AddPeriodDefs(TTestMemoryDataSet& ds) {
  ds.FieldDefs().Add("PERIOD_TYPE", TFieldType::ftInteger);
  ds.FieldDefs().Add("PERIOD_YEAR", TFieldType::ftInteger);
}

// The set must be open and have fields for both names. The new period stays current afterwards.
void AddPeriod(TTestMemoryDataSet& ds, int type, int year) {
  ds.Append();
  ds.FieldByName("PERIOD_TYPE").SetAsInteger(type);
  ds.FieldByName("PERIOD_YEAR").SetAsInteger(year);
  ds.Post();
}

// The hidden definition gets no field but keeps its number. FIXED is therefore the third field,
// with index 2, while its FieldNo() is 4, its place among the definitions.
TEST(DataSetFieldsTest, DefaultFieldsFollowTheDefinitionsAndGoAwayOnClose) {
  TTestMemoryDataSet ds;
  AddPeriodDefs(ds);
  ds.FieldDefs().Add("HIDDEN", TFieldType::ftInteger).SetAttributes({TFieldAttribute::faHiddenCol});
  ds.FieldDefs().Add("FIXED", TFieldType::ftInteger).SetAttributes({TFieldAttribute::faReadonly});
  ds.FieldDefs()[1].SetRequired(true);
  EXPECT_EQ(ds.Fields().Count(), 0);
  ds.Open();
  EXPECT_TRUE(ds.DefaultFields());
  // ASSERT rather than EXPECT, since the lines below index the list and must not run when it is
  // shorter.
  ASSERT_EQ(ds.Fields().Count(), 3);
  EXPECT_EQ(ds.Fields()[0].FieldName(), "PERIOD_TYPE");
  EXPECT_EQ(ds.Fields()[2].FieldName(), "FIXED");
  EXPECT_EQ(ds.Fields()[2].FieldNo(), 4);
  EXPECT_EQ(ds.Fields()[2].Index(), 2);
  EXPECT_TRUE(ds.Fields()[1].Required());
  EXPECT_TRUE(ds.FieldByName("fixed").ReadOnly());
  EXPECT_EQ(ds.FindField("HIDDEN"), nullptr);
  EXPECT_EQ(&ds.FieldByName("period_year"), &ds.Fields()[1]);
  // Default fields exist only while the set is open, so a reference to one must not be used after
  // this call.
  ds.Close();
  EXPECT_EQ(ds.Fields().Count(), 0);
  EXPECT_FALSE(ds.DefaultFields());
}

TEST(DataSetFieldsTest, FieldByNameNamesTheMissingField) {
  TTestMemoryDataSet ds;
  AddPeriodDefs(ds);
  ds.Open();
  try {
    ds.FieldByName("NOPE");
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Field 'NOPE' not found");
  }
}

// Creating even one persistent field turns off the default ones, so PERIOD_TYPE has no field here.
// Binding goes by name: the first field created gets number 2 and the second number 3.
TEST(DataSetFieldsTest, PersistentFieldsStayAndBindToTheirDefinitions) {
  TTestMemoryDataSet ds;
  AddPeriodDefs(ds);
  ds.FieldDefs().Add("NOTE", TFieldType::ftString, 50);
  TField& year = ds.CreateField("PERIOD_YEAR", TFieldType::ftInteger);
  year.SetDisplayLabel("Година");
  // Smaller than the 50 of the definition, which is allowed; a larger size is refused on opening.
  TField& note = ds.CreateField("NOTE", TFieldType::ftString, 5);
  ds.Open();
  EXPECT_FALSE(ds.DefaultFields());
  EXPECT_EQ(ds.Fields().Count(), 2);  // only the persistent ones
  EXPECT_EQ(year.FieldNo(), 2);
  EXPECT_EQ(note.FieldNo(), 3);
  ds.Append();
  note.SetAsString("too long for five");  // the field's own size cuts
  year.SetAsInteger(2024);
  ds.Post();
  EXPECT_EQ(note.AsString(), "too l");
  ds.Close();
  // It is still the same object after Close(), unlike a default field, and it keeps its display
  // label as well.
  EXPECT_EQ(&ds.FieldByName("NOTE"), &note);
  EXPECT_TRUE(note.IsNull());  // no record while closed
  EXPECT_EQ(year.DisplayName(), "Година");
}

TEST(DataSetFieldsTest, PersistentFieldsInAnyOrderBindToTheDefinitionOfTheirName) {
  const std::vector<std::string> defs = {"A", "B", "C", "D", "E"};
  // Full, reversed, partial and single lists, some with names in the other case. For {"C", "A"}
  // the expected numbers are 3 and 1.
  const std::vector<std::vector<std::string>> orders = {
      {"A", "B", "C", "D", "E"}, {"E", "D", "C", "B", "A"}, {"C", "A"}, {"b", "a", "e"},
      {"B", "C", "e", "D"},      {"D"},                     {"A", "c", "D", "B"},
  };
  for (const std::vector<std::string>& order : orders) {
    TTestMemoryDataSet ds;
    for (const std::string& name : defs) ds.FieldDefs().Add(name, TFieldType::ftInteger);
    std::vector<TField*> fields;
    for (const std::string& name : order) fields.push_back(&ds.CreateField(name, TFieldType::ftInteger));
    ds.Open();
    for (std::size_t at = 0; at < order.size(); ++at) {
      // The expected number is worked out by a plain search of the definitions, independent of how
      // the set binds its fields. It is the position counted from one.
      int expected = 0;
      for (std::size_t def = 0; def < defs.size(); ++def) {
        if (SameName(defs[def], order[at])) expected = static_cast<int>(def) + 1;
      }
      EXPECT_EQ(fields[at]->FieldNo(), expected) << order[at] << " of " << order.size();
    }
    // Each field writes and reads its own column.
    ds.Append();
    // The values 1, 11, 21 and so on all differ, so two fields sharing a column would show up as a
    // wrong value below.
    for (std::size_t at = 0; at < order.size(); ++at) fields[at]->SetAsInteger(static_cast<int>(at) * 10 + 1);
    ds.Post();
    for (std::size_t at = 0; at < order.size(); ++at) {
      EXPECT_EQ(fields[at]->AsInteger(), static_cast<int>(at) * 10 + 1) << order[at];
    }
  }
}

// The answer a walk of the fields gives, the model for the keyed look-ups.
TField* WalkByName(const TFields& fields, std::string_view name) {
  for (int at = 0; at < fields.Count(); ++at) {
    if (SameName(fields[at].FieldName(), name)) return &fields[at];
  }
  return nullptr;
}

TField* WalkByNumber(const TFields& fields, int field_no) {
  for (int at = 0; at < fields.Count(); ++at) {
    // Without the test for a positive number, a search for 0 or less could match a field that is
    // not bound to a definition.
    if (field_no > 0 && fields[at].FieldNo() == field_no) return &fields[at];
  }
  return nullptr;
}

TEST(DataSetFieldsTest, WideFieldListsAreFoundByNameAndNumberAsAWalkFindsThem) {
  // Lists past the length where the look-ups are keyed, through every change
  // that moves names or numbers: adding, renaming, binding, closing, clearing.
  constexpr int kFields = 40;
  TTestMemoryDataSet ds;
  for (int at = 0; at < kFields; ++at) ds.FieldDefs().Add("F" + std::to_string(at), TFieldType::ftInteger);
  // Compares the look-ups with the walks above for numbers from -1 to 41, which passes both ends
  // of the list. Each name is tried with a capital and a small letter, and the "G" names are
  // misses except while a field is called G7.
  const auto agree = [&ds](const char* when) {
    for (int at = -1; at <= kFields + 1; ++at) {
      for (const std::string& name : {"F" + std::to_string(at), "f" + std::to_string(at), "G" + std::to_string(at)}) {
        EXPECT_EQ(ds.Fields().FindField(name), WalkByName(ds.Fields(), name)) << when << ": " << name;
      }
      EXPECT_EQ(ds.Fields().FieldByNumber(at), WalkByNumber(ds.Fields(), at)) << when << ": number " << at;
    }
  };
  // Persistent fields for every other definition, in reverse order.
  for (int at = kFields - 2; at >= 0; at -= 2) {
    // Creates F38, F36 and so on down to F0, 20 fields in all, so the field at index i is F(38 -
    // 2i). The comparison runs after each addition and so covers every length from 1 to 20.
    ds.CreateField("F" + std::to_string(at), TFieldType::ftInteger, 0, TFieldKind::fkData);
    agree("adding");
  }
  // Index 3 holds F32, since 38 - 2 * 3 = 32.
  ds.Fields()[3].SetFieldName("G7");
  EXPECT_EQ(ds.Fields().FindField("g7"), &ds.Fields()[3]);
  agree("renamed");
  // Gives back the name F32 (40 - 8). No definition is called G7, so Open() would refuse the field
  // under that name.
  ds.Fields()[3].SetFieldName("F" + std::to_string(kFields - 8));
  ds.Open();
  // Number 1 belongs to F0, which was created last. Number 2 would be F1, for which no persistent
  // field exists.
  EXPECT_EQ(ds.Fields().FieldByNumber(1), &ds.Fields()[ds.Fields().Count() - 1]);
  EXPECT_EQ(ds.Fields().FieldByNumber(2), nullptr);
  agree("open");
  ds.Close();
  // Closing undoes the binding: the fields stay in the list but can no longer be found by number.
  EXPECT_EQ(ds.Fields().FieldByNumber(1), nullptr);
  agree("closed");
  // With the persistent fields gone, the next Open() creates a default field for each of the 40
  // definitions.
  ds.ClearFields();
  EXPECT_EQ(ds.Fields().FindField("F0"), nullptr);
  ds.Open();
  ASSERT_EQ(ds.Fields().Count(), kFields);
  EXPECT_EQ(ds.Fields().FieldByNumber(kFields), &ds.Fields()[kFields - 1]);
  agree("default fields");
  ds.Close();
}

// In the messages "expecting" is what the field declares and "actual" what the definition has: a
// Float field on an Integer column, or a size of 60 against 50.
TEST(DataSetFieldsTest, BindingRefusesFieldsThatDoNotFitTheDefinitions) {
  struct Case {
    TFieldType type;
    int size;
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {TFieldType::ftInteger, 0, "MISSING", "Field 'MISSING' not found"},
      {TFieldType::ftFloat, 0, "PERIOD_YEAR",
       "Type mismatch for field 'PERIOD_YEAR', expecting: Float actual: Integer"},
      {TFieldType::ftString, 60, "NOTE", "Size mismatch for field 'NOTE', expecting: 50 actual: 60"},
  };
  for (const Case& c : cases) {
    TTestMemoryDataSet ds;
    AddPeriodDefs(ds);
    ds.FieldDefs().Add("NOTE", TFieldType::ftString, 50);
    ds.CreateField(c.name, c.type, c.size);
    try {
      ds.Open();
      // Unlike FAIL(), this does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << c.message;
    } catch (const EDatabaseError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    // A failed binding must not leave the set half open.
    EXPECT_FALSE(ds.Active());
  }
}

// Names are compared without regard to case, so "period_type" collides with "PERIOD_TYPE"; the
// message spells the name as it was passed. An open set also refuses new fields and changes of
// size.
TEST(DataSetFieldsTest, FieldsAreAddedOnlyWhileClosedAndOnlyOnce) {
  TTestMemoryDataSet ds;
  AddPeriodDefs(ds);
  ds.CreateField("PERIOD_TYPE", TFieldType::ftInteger);
  try {
    ds.CreateField("period_type", TFieldType::ftInteger);
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Duplicate field name 'period_type'");
  }
  ds.Open();
  EXPECT_THROW(ds.CreateField("PERIOD_YEAR", TFieldType::ftInteger), EDatabaseError);
  try {
    ds.FieldByName("PERIOD_TYPE").SetSize(3);
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Cannot perform this operation on an open dataset");
  }
}

// Periods with the calculated texts PERIOD_BEGIN and PERIOD_END (10
// characters), as the period list of the application computes them.
class CalculatedFieldsTest : public ::testing::Test {
 protected:
  // The two data fields have to be created as well: the calculated ones are persistent, and a set
  // with persistent fields makes no default ones.
  void SetUp() override {
    AddPeriodDefs(ds_);
    ds_.CreateField("PERIOD_TYPE", TFieldType::ftInteger);
    ds_.CreateField("PERIOD_YEAR", TFieldType::ftInteger);
    ds_.CreateField("PERIOD_BEGIN", TFieldType::ftString, 10, TFieldKind::fkCalculated);
    ds_.CreateField("PERIOD_END", TFieldType::ftString, 10, TFieldKind::fkCalculated);
    ds_.OnCalcFields = [this](TDataSet& ds) {
      states_.push_back(ds.State());
      // A record just appended has no year yet. Returning here leaves both calculated fields null.
      if (ds.FieldByName("PERIOD_YEAR").IsNull()) return;
      std::string year = ds.FieldByName("PERIOD_YEAR").AsString();
      ds.FieldByName("PERIOD_BEGIN").SetAsString("01.01." + year);
      const char* ends[] = {"31.03.", "30.06.", "30.09.", "31.12."};
      int type = ds.FieldByName("PERIOD_TYPE").AsInteger();
      // Only quarter ends have an entry in the table: type / 3 - 1 turns 3, 6, 9 and 12 into 0 to
      // 3, so 9 picks "30.09.". For another type, such as 5, PERIOD_END is not set.
      if (type == 3 || type == 6 || type == 9 || type == 12) {
        ds.FieldByName("PERIOD_END").SetAsString(ends[type / 3 - 1] + year);
      }
    };
    ds_.Open();
  }

  TTestMemoryDataSet ds_;
  std::vector<TDataSetState> states_;
};

// The second period has type 5, so its PERIOD_END must be null although the record before it had
// "30.09.2024". Calculated values do not carry over from one record to the next.
TEST_F(CalculatedFieldsTest, ComputedForEveryRecordReadInTheCalcState) {
  AddPeriod(ds_, 9, 2024);
  AddPeriod(ds_, 5, 2023);
  ds_.First();
  EXPECT_EQ(ds_.FieldByName("PERIOD_BEGIN").AsString(), "01.01.2024");
  EXPECT_EQ(ds_.FieldByName("PERIOD_END").AsString(), "30.09.2024");
  ds_.Next();
  EXPECT_EQ(ds_.FieldByName("PERIOD_BEGIN").AsString(), "01.01.2023");
  EXPECT_TRUE(ds_.FieldByName("PERIOD_END").IsNull());  // never set: null
  EXPECT_EQ(ds_.FieldByName("PERIOD_END").AsString(), "");
  // The loop below would pass without checking anything if the handler had not run.
  ASSERT_FALSE(states_.empty());
  for (TDataSetState state : states_) EXPECT_EQ(state, TDataSetState::dsCalcFields);
  EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
}

// Type 12 moves PERIOD_END to "31.12.2024" at once. With automatic calculation off, the change to
// 2025 leaves PERIOD_BEGIN at 2024 until Post(), after which it is computed afresh.
TEST_F(CalculatedFieldsTest, RecomputedWhenAFieldChangesWhileEditing) {
  AddPeriod(ds_, 3, 2024);
  ds_.Edit();
  ds_.FieldByName("PERIOD_TYPE").SetAsInteger(12);
  EXPECT_EQ(ds_.FieldByName("PERIOD_END").AsString(), "31.12.2024");
  ds_.SetAutoCalcFields(false);
  ds_.FieldByName("PERIOD_YEAR").SetAsInteger(2025);
  EXPECT_EQ(ds_.FieldByName("PERIOD_BEGIN").AsString(), "01.01.2024");
  ds_.Post();
  EXPECT_EQ(ds_.FieldByName("PERIOD_BEGIN").AsString(), "01.01.2025");
}

// Writing a calculated field is accepted while editing, but it changes nothing that would have to
// be stored, so Modified() stays false.
TEST_F(CalculatedFieldsTest, CalculatedFieldsDoNotMakeTheRecordModified) {
  AddPeriod(ds_, 3, 2024);
  ds_.Edit();
  ds_.FieldByName("PERIOD_BEGIN").SetAsString("x");
  EXPECT_FALSE(ds_.Modified());
  ds_.Cancel();
}

// While the handler runs the state is dsCalcFields, which does not allow writing data fields. The
// error leaves the handler and comes out of the outer SetAsInteger() call.
TEST_F(CalculatedFieldsTest, DataFieldsCannotBeWrittenWhileCalculating) {
  ds_.OnCalcFields = [](TDataSet& ds) { ds.FieldByName("PERIOD_YEAR").SetAsInteger(1); };
  ds_.Append();
  try {
    ds_.FieldByName("PERIOD_TYPE").SetAsInteger(3);  // recalculates at once
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Dataset not in edit or insert mode");
  }
}

// CreateField() still accepts the combination; it is refused when the set opens.
TEST(CalculatedFieldsRulesTest, BlobCalculatedFieldsAreRefused) {
  TTestMemoryDataSet ds;
  AddPeriodDefs(ds);
  ds.CreateField("NOTES", TFieldType::ftMemo, 0, TFieldKind::fkCalculated);
  try {
    ds.Open();
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Field 'NOTES' cannot be a calculated or lookup field");
  }
}

// Accounts (SM_ID, SM_SMETKA, SM_NAME) looked up from rows that keep SM_ID,
// as the application's account lists show the chart of accounts.
class LookupFieldsTest : public ::testing::Test {
 protected:
  // Builds two sets: chart_ with the accounts 1 ("101") and 2 ("601"), and rows_, whose LU_SMETKA
  // takes its text from chart_. The lookup is fully described before rows_ opens, since Open()
  // refuses an incomplete one.
  void SetUp() override {
    chart_.FieldDefs().Add("SM_ID", TFieldType::ftInteger);
    chart_.FieldDefs().Add("SM_SMETKA", TFieldType::ftString, 6);
    chart_.FieldDefs().Add("SM_NAME", TFieldType::ftString, 50);
    chart_.Open();
    AddAccount(1, "101", "Capital");
    AddAccount(2, "601", "Costs");
    chart_.First();

    rows_.FieldDefs().Add("ROW_ID", TFieldType::ftInteger);
    rows_.FieldDefs().Add("SM_ID", TFieldType::ftInteger);
    rows_.CreateField("ROW_ID", TFieldType::ftInteger);
    rows_.CreateField("SM_ID", TFieldType::ftInteger);
    TField& smetka = rows_.CreateField("LU_SMETKA", TFieldType::ftString, 6, TFieldKind::fkLookup);
    smetka.SetLookupDataSet(&chart_);
    // Names the key in rows_, while the next line names the matching field of chart_. They are
    // called SM_ID on both sides here but need not be.
    smetka.SetKeyFields("SM_ID");
    smetka.SetLookupKeyFields("SM_ID");
    smetka.SetLookupResultField("SM_SMETKA");
    rows_.Open();
  }

  void AddAccount(int id, const char* smetka, const char* name) {
    chart_.Append();
    chart_.FieldByName("SM_ID").SetAsInteger(id);
    chart_.FieldByName("SM_SMETKA").SetAsString(smetka);
    chart_.FieldByName("SM_NAME").SetAsString(name);
    chart_.Post();
  }

  void AddRow(int row_id, int sm_id) {
    rows_.Append();
    rows_.FieldByName("ROW_ID").SetAsInteger(row_id);
    // An sm_id of 0 stands for a row without a key: the field is left null.
    if (sm_id != 0) rows_.FieldByName("SM_ID").SetAsInteger(sm_id);
    rows_.Post();
  }

  // Declared before rows_, and so destroyed after it, because the lookup field in rows_ is given
  // the address of this set.
  TTestMemoryDataSet chart_;
  TTestMemoryDataSet rows_;
};

// Covers two keys that exist, one that does not (99) and a missing one. The chart is put on
// account 2 first, so that a lookup moving it would be noticed at the end.
TEST_F(LookupFieldsTest, ShowTheLookedUpValueWithoutMovingTheLookupDataSet) {
  chart_.Last();
  AddRow(10, 1);
  AddRow(11, 2);
  AddRow(12, 99);
  AddRow(13, 0);
  rows_.First();
  EXPECT_EQ(rows_.FieldByName("LU_SMETKA").AsString(), "101");
  rows_.Next();
  EXPECT_EQ(rows_.FieldByName("LU_SMETKA").AsString(), "601");
  rows_.Next();
  EXPECT_TRUE(rows_.FieldByName("LU_SMETKA").IsNull());  // no such account
  rows_.Next();
  EXPECT_TRUE(rows_.FieldByName("LU_SMETKA").IsNull());  // no key
  EXPECT_EQ(chart_.FieldByName("SM_ID").AsInteger(), 2);  // still on its last record
}

// The looked-up text follows the key before anything is posted, and Cancel() brings back both the
// key and the text "101".
TEST_F(LookupFieldsTest, FollowTheKeyWhileEditing) {
  AddRow(10, 1);
  rows_.Edit();
  rows_.FieldByName("SM_ID").SetAsInteger(2);
  EXPECT_EQ(rows_.FieldByName("LU_SMETKA").AsString(), "601");
  rows_.Cancel();
  EXPECT_EQ(rows_.FieldByName("LU_SMETKA").AsString(), "101");
}

TEST_F(LookupFieldsTest, AClosedLookupDataSetGivesNull) {
  AddRow(10, 1);
  chart_.Close();
  // Reads the row again, so that its lookup value is worked out with the chart closed.
  rows_.Refresh();
  EXPECT_TRUE(rows_.FieldByName("LU_SMETKA").IsNull());
}

// Only the key fields are given; the lookup set, its key and the result field are absent.
TEST(LookupFieldsRulesTest, IncompleteLookupDefinitionsAreRefused) {
  TTestMemoryDataSet ds;
  AddPeriodDefs(ds);
  TField& lookup = ds.CreateField("LU", TFieldType::ftString, 5, TFieldKind::fkLookup);
  lookup.SetKeyFields("PERIOD_TYPE");
  try {
    ds.Open();
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Lookup information for field 'LU' is incomplete");
  }
}

// One name gives a plain value, several give an array in the order of the names. Blanks after the
// semicolon are ignored.
TEST(FieldValuesTest, ReadAndWriteOneOrSeveralFields) {
  TTestMemoryDataSet ds;
  AddPeriodDefs(ds);
  ds.Open();
  AddPeriod(ds, 6, 2020);
  EXPECT_EQ(ds.FieldValues("PERIOD_YEAR").AsInteger(), 2020);
  TVariant both = ds.FieldValues("PERIOD_TYPE; PERIOD_YEAR");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both.Element(0).AsInteger(), 6);
  EXPECT_EQ(both.Element(1).AsInteger(), 2020);
  ds.Edit();
  // The text "2021" is converted on its way into the integer field.
  ds.SetFieldValues("PERIOD_TYPE;PERIOD_YEAR", TVariant::Array({TVariant(9), TVariant("2021")}));
  ds.Post();
  EXPECT_EQ(ds.FieldByName("PERIOD_TYPE").AsInteger(), 9);
  EXPECT_EQ(ds.FieldByName("PERIOD_YEAR").AsInteger(), 2021);
  // One unknown name fails the whole call, even though the other field exists.
  EXPECT_THROW(ds.FieldValues("PERIOD_TYPE;NOPE"), EDatabaseError);
}

TEST(FieldDefsTest, NamesCompareWithoutRegardToCaseIncludingCyrillic) {
  TFieldDefs defs;
  defs.Add("Сметка", TFieldType::ftString, 6);
  defs.Add("ID", TFieldType::ftInteger);
  EXPECT_EQ(defs.IndexOf("id"), 1);
  // IndexOf() counts from 0 and FieldNo() from 1, so the same definition is 1 there and 2 here.
  EXPECT_EQ(defs.Find("ID").FieldNo(), 2);
  EXPECT_THROW(defs.Find("none"), EDatabaseError);
  // Windows-1251: "сметка" upper-cased is "СМЕТКА".
  EXPECT_TRUE(SameName("\xF1\xEC\xE5\xF2\xEA\xE0", "\xD1\xCC\xC5\xD2\xCA\xC0"));
  // Two different letters in Windows-1251, so folding the case must not make them equal.
  EXPECT_FALSE(SameName("\xF1", "\xF2"));
  try {
    defs.Add("id", TFieldType::ftInteger);
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Duplicate field name 'id'");
  }
  TFieldDefs copy;
  copy.Assign(defs);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[0].Size(), 6);
}

// GetIndexForFields() returns null when nothing fits, while Find() and FindIndexForFields() raise
// an error. The second argument asks for a case-insensitive index, which is why the same "NAME"
// gives BY_NAME_CI with true and BY_NAME_YEAR with false.
TEST(IndexDefsTest, LookupByNameAndByFields) {
  TIndexDefs defs;
  defs.Add("PK", "ROW_ID", {TIndexOption::ixPrimary, TIndexOption::ixUnique});
  defs.Add("BY_NAME_YEAR", "NAME;YEAR");
  defs.Add("BY_NAME_CI", "NAME", {TIndexOption::ixCaseInsensitive});
  defs.Add("EXPR", "NAME", {TIndexOption::ixExpression});
  EXPECT_EQ(defs.Find("pk").Fields(), "ROW_ID");
  EXPECT_TRUE(defs.Find("PK").Options().Contains(TIndexOption::ixPrimary));
  EXPECT_EQ(defs.GetIndexForFields("row_id", false)->Name(), "PK");
  EXPECT_EQ(defs.GetIndexForFields("NAME", false)->Name(), "BY_NAME_YEAR");  // leading part
  EXPECT_EQ(defs.GetIndexForFields("NAME", true)->Name(), "BY_NAME_CI");
  // YEAR is part of BY_NAME_YEAR but not its leading part, so that index does not serve it.
  EXPECT_EQ(defs.GetIndexForFields("YEAR", false), nullptr);
  EXPECT_EQ(defs.FindIndexForFields("NAME; YEAR").Name(), "BY_NAME_YEAR");
  try {
    defs.Find("NONE");
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Index 'NONE' not found");
  }
  try {
    defs.FindIndexForFields("YEAR");
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "No index for fields 'YEAR'");
  }
  // Index names, like field names, are unique without regard to case.
  EXPECT_THROW(defs.Add("pk", "X"), EDatabaseError);
  defs.Delete(0);
  EXPECT_EQ(defs.IndexOf("PK"), -1);
  // Blanks around a name are trimmed and empty parts dropped, including the one after the last
  // semicolon.
  EXPECT_EQ(SplitFieldNames(" A ;;B;"), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
