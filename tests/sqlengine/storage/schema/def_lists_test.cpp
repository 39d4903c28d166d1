/*
 * Checks the lists that hold field, constraint, index and sequence definitions: record layout,
 * lookups, copying, ownership and stored form. Fields get their offsets and flags from
 * UpdateRecordLayout, which the tests call once the columns are in place. A stored list is a count
 * followed by its items, and a constraint list puts a kind byte before each item so that the
 * loader can pick the class. Several tests fix what is left after a failure: definitions copied or
 * read before the error stay in the list.
 */
#include "sqlengine/storage/schema/def_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/storage/support/byte_stream.h"
#include "tests/sqlengine/storage/support/stored_forms.h"

namespace {

using F = TTesselFieldType;
using K = TTesselConstraintKind;

// Returns the message of a ETesselException, or an empty string if the call raises nothing. The
// text ends with the native error number, so one comparison checks both wording and code. Other
// exceptions pass through and fail the test.
template <typename TCall>
std::string ErrorOf(TCall call) {
  try {
    call();
  } catch (const ETesselException& error) {
    return error.what();
  }
  return "";
}

// Returns the definition inside the list, so callers can go on to set an id or a default value on
// it. Types of a fixed size leave the size at 0.
TTesselFieldDef& AddField(TTesselFieldDefs& fields, const std::string& name, F type, std::int32_t size = 0) {
  TTesselFieldDef& field = fields.AddFieldDef();
  field.SetName(name);
  field.SetFieldType(type, size);
  return field;
}

TEST(DefListsTest, RecordLayoutPlacesNullBitsThenValues) {
  TTesselFieldDefs fields;
  AddField(fields, "A", F::aftInteger);
  AddField(fields, "B", F::aftVarchar, 10);
  AddField(fields, "C", F::aftMemo);
  // The offsets and flags checked below are worked out here, so this call has to follow the last
  // added column.
  fields.UpdateRecordLayout();
  EXPECT_EQ(fields.NullBytes(), 1);
  // Three columns need one null byte, so A starts at 1 and B, after four bytes, at 5. B then takes
  // 11 bytes in the data layout, one more than its 10 characters, which puts C at 16. In the
  // stored layout B takes 6 and C starts at 11.
  const std::int32_t data_offsets[] = {1, 5, 16};
  const std::int32_t stored_offsets[] = {1, 5, 11};
  for (std::int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fields.GetItem(i).DataOffset(), data_offsets[i]) << i;
    EXPECT_EQ(fields.GetItem(i).StoredOffset(), stored_offsets[i]) << i;
  }
  EXPECT_TRUE(fields.HasVariableFields());
  EXPECT_FALSE(fields.HasAutoincFields());
  EXPECT_FALSE(fields.HasDefaults());
}

TEST(DefListsTest, NullBitsTakeABytePerEightColumns) {
  // The counts sit on both sides of each step: 1 and 8 columns need one byte, 9 and 16 need two,
  // 17 needs three, and an empty list needs none.
  for (int count : {0, 1, 8, 9, 16, 17}) {
    TTesselFieldDefs fields;
    for (int i = 0; i < count; ++i) AddField(fields, "F" + std::to_string(i), F::aftByte);
    fields.UpdateRecordLayout();
    EXPECT_EQ(fields.NullBytes(), (count + 7) / 8) << count;
    if (count > 0) {
      // The first value starts right behind the null bytes. An empty list has no item 0 to ask.
      EXPECT_EQ(fields.GetItem(0).DataOffset(), (count + 7) / 8) << count;
    }
  }
}

TEST(DefListsTest, LayoutFlagsFollowTheColumns) {
  TTesselFieldDefs fields;
  AddField(fields, "ID", F::aftAutoInc);
  // A default of 0 still counts as a default: the flag depends on a value being set, not on what
  // it is.
  AddField(fields, "N", F::aftInteger).DefaultValue().SetAsInteger(0);
  fields.UpdateRecordLayout();
  EXPECT_FALSE(fields.HasVariableFields());
  EXPECT_TRUE(fields.HasAutoincFields());
  EXPECT_TRUE(fields.HasDefaults());
}

TEST(DefListsTest, LookupsByNameIgnoreCaseAndByIdAreExact) {
  TTesselFieldDefs fields;
  AddField(fields, "Amount", F::aftCurrency).SetObjectID(7);
  AddField(fields, "Name", F::aftVarchar, 5).SetObjectID(8);
  EXPECT_EQ(fields.IndexOfName("AMOUNT"), 0);
  EXPECT_EQ(fields.IndexOfName("name"), 1);
  // A name must match in full; a leading part of it finds nothing.
  EXPECT_EQ(fields.IndexOfName("Amoun"), -1);
  // The same address means that the lookup gives the list's own definition, so changes made
  // through it reach the list.
  EXPECT_EQ(fields.FindFieldDef("amount"), &fields.GetItem(0));
  EXPECT_EQ(fields.FindFieldDef("x"), nullptr);
  EXPECT_EQ(fields.IndexOfID(8), 1);
  EXPECT_EQ(fields.FindByID(9), nullptr);
}

TEST(DefListsTest, AssignCopiesAndRefusesRepeatedNames) {
  TTesselFieldDefs source;
  AddField(source, "a", F::aftInteger);
  AddField(source, "b", F::aftInteger);
  // Adding and naming fields does not check for repeats, so the source can hold both "a" and "A".
  // The clash comes up in Assign, which compares without regard to case.
  AddField(source, "A", F::aftInteger);
  TTesselFieldDefs target;
  AddField(target, "old", F::aftInteger);
  EXPECT_EQ(ErrorOf([&] { target.Assign(source); }), "Duplicate field name A - Native error: 10424");
  // Assign is not all or nothing: "old" is gone, a and b are in, and the copy stopped at the third
  // field.
  ASSERT_EQ(target.GetCount(), 2) << "the definitions copied before stay";
  EXPECT_EQ(target.GetItem(0).Name(), "a");
  EXPECT_EQ(target.GetItem(1).Name(), "b");
}

// A constraint list can't create an item without knowing its kind, so the general call raises an
// error and callers use AddPrimaryKey, AddCheck and the like. The message is compared letter by
// letter, spelling included.
TEST(DefListsTest, ListsThatMakeNoDefinitionsSaySo) {
  TTesselConstraintDefs constraints;
  EXPECT_EQ(ErrorOf([&] { constraints.InternalAddCreated(); }),
            "The method 'InternalAddCreated' not overrided in class 'TTesselConstraintDefs' - Native error: 30339");
}

TEST(DefListsTest, ListOperationsOwnTheirDefinitions) {
  TTesselIndexDefs indexes;
  indexes.AddIndexDef().SetName("A");
  indexes.AddIndexDef().SetName("B");
  auto inserted = std::make_unique<TTesselIndexDef>();
  inserted->SetName("C");
  // Ownership passes to the list with the move. The order goes from A, B to C, A, B here and to A,
  // B, C after Move(0, 2).
  indexes.Insert(0, std::move(inserted));
  indexes.Move(0, 2);
  EXPECT_EQ(indexes.GetIndexDef(2).Name(), "C");
  auto replacement = std::make_unique<TTesselIndexDef>();
  replacement->SetName("D");
  // D takes the place of A, giving D, B, C; Delete(1) then removes B and leaves D, C.
  indexes.SetIndexDef(0, std::move(replacement));
  EXPECT_EQ(indexes.GetIndexDef(0).Name(), "D");
  indexes.Delete(1);
  EXPECT_EQ(indexes.GetCount(), 2);
  EXPECT_EQ(indexes.GetIndexDef(1).Name(), "C");
  indexes.Clear();
  EXPECT_EQ(indexes.GetCount(), 0);
}

TEST(DefListsTest, FieldListStreamFormIsTheCountThenTheFields) {
  TTesselFieldDefs fields;
  AddField(fields, "A", F::aftInteger);
  AddField(fields, "B", F::aftVarchar, 3);
  TMemoryStream stream;
  fields.SaveToStream(stream);
  // Each field is also saved alone, so the list form can be checked without spelling out the
  // layout of a field.
  TMemoryStream first;
  fields.GetItem(0).SaveToStream(first);
  TMemoryStream second;
  fields.GetItem(1).SaveToStream(second);
  EXPECT_EQ(StreamBytes(stream), I32(2) + StreamBytes(first) + StreamBytes(second));
  // Saving left the position at the end of the stream, so it has to go back before loading.
  stream.Seek(0, TSeekOrigin::soBeginning);
  TTesselFieldDefs loaded;
  // Loading replaces what the list held: the count below is 2, not 3.
  AddField(loaded, "old", F::aftInteger);
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.LoadedCount(), 2);
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.GetItem(1).Name(), "B");
  // A varchar of 3 has a data size of 4, the same extra byte as in the layout test.
  EXPECT_EQ(loaded.GetItem(1).DataSize(), 4);
}

TEST(DefListsTest, AnEmptyConstraintListIsFourZeroBytes) {
  TTesselConstraintDefs constraints;
  TMemoryStream stream;
  constraints.SaveToStream(stream);
  EXPECT_EQ(StreamBytes(stream), I32(0));
  TTesselSequenceDefs sequences;
  sequences.AddSequenceDef();
  TMemoryStream sequence_stream;
  sequences.SaveToStream(sequence_stream);
  // The definition itself leaves no trace in the stream, so its content can't be read back from
  // this form.
  EXPECT_EQ(StreamBytes(sequence_stream), I32(1)) << "sequences write their count alone";
}

TEST(DefListsTest, ConstraintListsWriteAKindByteBeforeEachConstraint) {
  TTesselConstraintDefs constraints;
  constraints.AddPrimaryKey().SetName("PK");
  constraints.AddForeignKeyAction().SetName("ACT");
  TMemoryStream stream;
  constraints.SaveToStream(stream);
  TMemoryStream primary;
  constraints.GetItem(0).SaveToStream(primary);
  TMemoryStream action;
  constraints.GetItem(1).SaveToStream(action);
  // 0 stands for the primary key and 5 for the foreign key action. The byte belongs to the list: a
  // constraint saved alone does not write it.
  EXPECT_EQ(StreamBytes(stream), I32(2) + Bytes({0}) + StreamBytes(primary) + Bytes({5}) + StreamBytes(action));
  stream.Seek(0, TSeekOrigin::soBeginning);
  TTesselConstraintDefs loaded;
  loaded.LoadFromStream(stream);
  ASSERT_EQ(loaded.GetCount(), 2);
  // The kinds come back right because the list reads the byte before it creates the object.
  EXPECT_EQ(loaded.GetItem(0).Kind(), K::ckPrimaryKey);
  EXPECT_EQ(loaded.GetItem(1).Kind(), K::ckForeignKeyAction);
  EXPECT_TRUE(loaded.HasForeignKeyActions());
  EXPECT_FALSE(loaded.HasForeignKeys());
}

TEST(DefListsTest, ConstraintFlagsFollowTheKindsInTheList) {
  TTesselConstraintDefs constraints;
  EXPECT_FALSE(constraints.HasForeignKeys());
  constraints.AddNotNull();
  constraints.AddForeignKey();
  EXPECT_TRUE(constraints.HasForeignKeys());
  // Index 1 is the foreign key, behind the not-null constraint. The flag must fall again when the
  // last key leaves, so it can't be one that is set on adding and then kept.
  constraints.Delete(1);
  EXPECT_FALSE(constraints.HasForeignKeys());
  constraints.AddForeignKeyAction();
  EXPECT_TRUE(constraints.HasForeignKeyActions());
  TTesselConstraintDefs copy;
  copy.Assign(constraints);
  EXPECT_TRUE(copy.HasForeignKeyActions());
  EXPECT_EQ(copy.GetItem(1).Kind(), K::ckForeignKeyAction);
  copy.Clear();
  EXPECT_FALSE(copy.HasForeignKeyActions());
}

// Unlike field lists, constraint lists copy repeated names without an error, and each copy keeps
// its own kind.
TEST(DefListsTest, ConstraintCopiesAcceptRepeatedNames) {
  TTesselConstraintDefs constraints;
  constraints.AddNotNull().SetName("C");
  constraints.AddCheck().SetName("C");
  TTesselConstraintDefs copy;
  copy.Assign(constraints);
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetItem(1).Kind(), K::ckCheck);
}

TEST(DefListsTest, UpdateAndDeleteActions) {
  struct TCase {
    std::uint8_t on_update;
    std::uint8_t on_delete;
    bool update_actions;
    bool delete_actions;
  };
  // 4 is the value for no action, so 4, 4 gives neither flag. Other values count as an action, 0
  // included, and 0 is also what a new foreign key starts with.
  const TCase cases[] = {{4, 4, false, false}, {1, 4, true, false}, {4, 2, false, true}, {0, 0, true, true}};
  for (const TCase& c : cases) {
    TTesselConstraintDefs constraints;
    constraints.AddForeignKey().SetOnUpdate(1);  // keys themselves do not count
    TTesselConstraintDefForeignKeyAction& action = constraints.AddForeignKeyAction();
    action.SetOnUpdate(c.on_update);
    action.SetOnDelete(c.on_delete);
    EXPECT_EQ(constraints.HasUpdateActions(), c.update_actions) << int(c.on_update);
    EXPECT_EQ(constraints.HasDeleteActions(), c.delete_actions) << int(c.on_delete);
  }
  TTesselConstraintDefs keys_only;
  // The delete action of a plain key is ignored; the flag looks at foreign key action constraints.
  keys_only.AddForeignKey().SetOnDelete(1);
  EXPECT_FALSE(keys_only.HasDeleteActions());
}

// Columns that each load but together pass the 32-bit record size are
// refused with the list's own code, not that of a column's size.
TEST(DefListsTest, ColumnsBeyondA32BitRecordAreRefused) {
  TTesselFieldDefs fields;
  // Two columns come to about 2,000,000,000 bytes, still below the 32-bit limit of 2,147,483,647.
  // The third takes the sum past it, although each column alone is within range.
  for (const char* name : {"A", "B", "C"}) AddField(fields, name, F::aftVarchar, 1000000000);
  TMemoryStream stream;
  // Saving such a list raises nothing; the check comes when it is loaded.
  fields.SaveToStream(stream);
  stream.Seek(0, TSeekOrigin::soBeginning);
  TTesselFieldDefs loaded;
  try {
    loaded.LoadFromStream(stream);
    ADD_FAILURE() << "loaded";
  } catch (const ETesselException& error) {
    EXPECT_EQ(error.NativeError(), 10971) << error.what();
  }
}

TEST(DefListsTest, DamagedListsFailWithClearErrors) {
  struct TCase {
    const char* name;
    std::string bytes;
    std::int32_t code;
  };
  // The first three forms fail on the count: two bytes where four are needed, a negative number,
  // and a million items with nothing behind them. Kind 9 is followed by 40 bytes, so the load
  // doesn't fail for lack of data. The last form claims two constraints but ends after the first,
  // where the next kind byte should be.
  const TCase cases[] = {
      {"no count", Bytes({1, 0}), 10159},
      {"negative count", I32(-1), 10159},
      {"count beyond the stream", I32(1000000), 10159},
      {"unknown kind", I32(1) + Bytes({9}) + std::string(40, '\0'), 30316},
      {"no kind", I32(2) + Bytes({3}) + std::string(1, '\0') + I32(0) + I32(0) + I32(0) + I32(0) +
                      Bytes({1, 0, 1, 0, 1, 0}), 10220},
  };
  for (const TCase& c : cases) {
    TMemoryStream stream;
    FillStream(stream, c.bytes);
    TTesselConstraintDefs constraints;
    try {
      constraints.LoadFromStream(stream);
      ADD_FAILURE() << c.name;
    } catch (const ETesselException& error) {
      EXPECT_EQ(error.NativeError(), c.code) << c.name << ": " << error.what();
    }
  }
  // The same form as in the table, loaded again to check the wording, which names the kind as a
  // number.
  TMemoryStream stream;
  FillStream(stream, I32(1) + Bytes({9}) + std::string(40, '\0'));
  TTesselConstraintDefs constraints;
  EXPECT_EQ(ErrorOf([&] { constraints.LoadFromStream(stream); }),
            "Unknown Constraint Type: '9' - Native error: 30316");
}

TEST(DefListsTest, AFailedLoadKeepsWhatWasRead) {
  TTesselFieldDefs fields;
  AddField(fields, "A", F::aftInteger);
  TMemoryStream stream;
  fields.SaveToStream(stream);
  std::string bytes = StreamBytes(stream);
  bytes.replace(0, 4, I32(2));  // claims a second field that is not there
  // These bytes stand where the second field would be, so the load gets past the count and the
  // first field before it fails.
  bytes += std::string(10, '\x01');
  TMemoryStream damaged;
  FillStream(damaged, bytes);
  TTesselFieldDefs loaded;
  EXPECT_THROW(loaded.LoadFromStream(damaged), ETesselException);
  // The field read in full stays, and the one that failed leaves no half-filled entry behind.
  ASSERT_EQ(loaded.GetCount(), 1);
  EXPECT_EQ(loaded.GetItem(0).Name(), "A");
}

// Builds an index list for the lookup tests. The framework makes a new object for each test, so
// the list starts empty.
class FindIndexTest : public ::testing::Test {
 protected:
  void AddIndex(const std::string& name, std::int32_t id,
                std::vector<TTesselIndexColumn> columns) {
    TTesselIndexDef& def = indexes_.AddIndexDef();
    def.SetName(name);
    def.SetObjectID(id);
    // The count comes first because the loop assigns through GetColumn, which needs the columns to
    // exist.
    def.SetColumnCount(static_cast<std::int32_t>(columns.size()));
    for (std::size_t i = 0; i < columns.size(); ++i) def.GetColumn(static_cast<std::int32_t>(i)) = columns[i];
  }

  TTesselIndexDefs indexes_;
};

TEST_F(FindIndexTest, LeadingColumnsWithTheirDirectionsAndCases) {
  // In a column the first flag means descending and the second means that case is ignored.
  AddIndex("A_B", 1, {{"a", false, false}, {"b", false, false}});
  AddIndex("B_ASC", 2, {{"b", false, false}});
  AddIndex("B_DESC_C", 3, {{"b", true, false}, {"c", false, true}});
  struct TCase {
    std::vector<std::string> names, directions, cases;
    std::int32_t id;
  };
  // The asked columns must be the leading ones of an index: "b" never gives index 1, where it
  // comes second, but it does give index 3, which has a further column. Asking for "c" with CASE
  // fails because index 3 ignores case there. No columns at all match the first index, and three
  // columns match none, since no index is that long.
  const TCase cases[] = {
      {{"b"}, {"DESC"}, {"x"}, 3},
      {{"B"}, {"ASC"}, {"CASE"}, 2},
      {{"b"}, {""}, {""}, 2},
      {{"b", "c"}, {"DESC", "ASC"}, {"CASE", "NO_CASE"}, 3},
      {{"b", "c"}, {"DESC", "ASC"}, {"CASE", "CASE"}, -1},
      {{"a"}, {"DESC"}, {""}, -1},
      {{}, {}, {}, 1},
      {{"a", "b", "c"}, {"", "", ""}, {"", "", ""}, -1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(indexes_.FindIndexIDForColumns(c.names, c.directions, c.cases), c.id)
        << (c.names.empty() ? std::string("(none)") : c.names[0]);
  }
  EXPECT_EQ(indexes_.FindPrimaryIndexDef(), nullptr);
  // The flag is set on the definition in the list, and the next lookup sees it without any
  // refresh.
  indexes_.GetIndexDef(1).SetPrimary(true);
  EXPECT_EQ(indexes_.FindPrimaryIndexDef(), &indexes_.GetIndexDef(1));
}

TEST_F(FindIndexTest, ListsOfDifferentLengthsAreRefused) {
  const std::vector<std::string> one{"a"};
  const std::vector<std::string> two{"a", "b"};
  // Names are compared with directions first: L1 = 2 is the number of names and L2 = 1 that of
  // directions.
  EXPECT_EQ(ErrorOf([&] { indexes_.FindIndexIDForColumns(two, one, two); }),
            "Error - different lists length. L1 = 2, L2 = 1 - Native error: 10276");
  // Names and directions agree here, so the check gets as far as the case list, which has a code
  // of its own.
  EXPECT_EQ(ErrorOf([&] { indexes_.FindIndexIDForColumns(one, one, two); }),
            "Error - different lists length. L1 = 1, L2 = 2 - Native error: 10277");
}

}  // namespace
