/*
 * Checks the stored form of constraint definitions by comparing saved bytes with forms put
 * together by hand, then loading those forms into new objects. The helpers build the building
 * blocks: the common head, and three ways to write a name that differ by class. Not-null and check
 * constraints use a one-byte k, unique and primary keys a four-byte k, and foreign keys a plain
 * count. The last test feeds in forms that are damaged at one field and expects the error code of
 * that field.
 */
#include "sqlengine/storage/schema/constraint_defs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/storage/support/byte_stream.h"
#include "tests/sqlengine/storage/support/stored_forms.h"

namespace {

using K = TTesselConstraintKind;

// Takes the base class, so one helper serves each constraint class through its own SaveToStream.
std::string Saved(const TTesselMetaObjectDef& def) {
  TMemoryStream stream;
  def.SaveToStream(stream);
  return StreamBytes(stream);
}

// Loads a form and checks that nothing is left over. Bytes left unread would shift whatever
// follows the definition in a longer stream. Damaged forms don't go through here, since their load
// is meant to throw.
template <typename TDef>
void Load(TDef& def, const std::string& bytes) {
  TMemoryStream stream;
  FillStream(stream, bytes);
  def.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), stream.Size()) << "the whole form is read";
}

// The head that each form starts with: a length byte, the name and the object id. Tests that set
// no object id expect -1 here.
std::string BasePart(const std::string& name, std::int32_t object_id) {
  return std::string(1, static_cast<char>(name.size())) + name + I32(object_id);
}

// k, then the length byte and the characters.
std::string OneByteK(const std::string& name) {
  // k counts the length byte too, so it is one more than the name: "T" gives 2, 1, 'T' and an
  // empty name gives 1, 0.
  return std::string(1, static_cast<char>(name.size() + 1)) + std::string(1, static_cast<char>(name.size())) +
         name;
}
std::string FourByteK(const std::string& name) {
  // The same layout with k in four bytes; the length byte behind it stays a single byte.
  return I32(static_cast<std::int32_t>(name.size() + 1)) + std::string(1, static_cast<char>(name.size())) +
         name;
}
// Here the number is the length itself, with no length byte behind it: "PID" is 3 and then three
// characters.
std::string Counted(const std::string& name) { return I32(static_cast<std::int32_t>(name.size())) + name; }

// A new object already reports its kind, with no setter called. The lines at the end fix the
// starting values of a foreign key: ids and actions at 0 and no columns.
TEST(ConstraintDefsTest, KindsComeFromTheClasses) {
  EXPECT_EQ(TTesselConstraintDefPrimary().Kind(), K::ckPrimaryKey);
  EXPECT_EQ(TTesselConstraintDefForeignKey().Kind(), K::ckForeignKey);
  EXPECT_EQ(TTesselConstraintDefUnique().Kind(), K::ckUnique);
  EXPECT_EQ(TTesselConstraintDefNotNull().Kind(), K::ckNotNull);
  EXPECT_EQ(TTesselConstraintDefCheck().Kind(), K::ckCheck);
  EXPECT_EQ(TTesselConstraintDefForeignKeyAction().Kind(), K::ckForeignKeyAction);
  TTesselConstraintDefForeignKey key;
  EXPECT_EQ(key.TableID(), 0);
  EXPECT_EQ(key.OnDelete(), 0);
  EXPECT_TRUE(key.Columns().empty());
}

TEST(ConstraintDefsTest, ANotNullWithEmptyNamesWritesOneZeroForEach) {
  TTesselConstraintDefNotNull constraint;
  // Each pair 1, 0 is an empty name: k = 1 for the length byte alone, then the length 0.
  const std::string expected = BasePart("", -1) + I32(0) + I32(0) + I32(0) + Bytes({1, 0, 1, 0, 1, 0});
  EXPECT_EQ(Saved(constraint), expected);
  TTesselConstraintDefNotNull loaded;
  // The old name is there to be overwritten: reading an empty name must clear the target and not
  // skip it.
  loaded.SetTargetName("old");
  Load(loaded, expected);
  EXPECT_EQ(loaded.TargetName(), "");
}

TEST(ConstraintDefsTest, NotNullStreamForm) {
  TTesselConstraintDefNotNull constraint;
  constraint.SetName("NN");
  constraint.SetObjectID(3);
  constraint.SetTableName("T");
  constraint.SetTargetName("COL");
  constraint.SetTargetID(9);
  // The target id is the third of the three numbers, and the target name the third of the three
  // names. The middle name is not set by this test and is written as an empty one.
  const std::string expected =
      BasePart("NN", 3) + I32(0) + I32(0) + I32(9) + OneByteK("T") + OneByteK("") + OneByteK("COL");
  EXPECT_EQ(Saved(constraint), expected);
  TTesselConstraintDefNotNull loaded;
  Load(loaded, expected);
  EXPECT_EQ(loaded.TargetName(), "COL");
  EXPECT_EQ(loaded.TargetID(), 9);
  EXPECT_EQ(loaded.TableName(), "T");
  TTesselConstraintDefNotNull copy;
  // Comparing the saved bytes of the copy checks each stored field of Assign at once.
  copy.Assign(constraint);
  EXPECT_EQ(Saved(copy), expected);
}

TEST(ConstraintDefsTest, LongNamesStayReadableWithAOneByteLength) {
  // A 255-character name gave k = 256, written as 0: the stream could not be
  // read back.
  TTesselConstraintDefNotNull constraint;
  // One character more than fits: with 254 characters k is 255, the largest value of one byte.
  constraint.SetTargetName(std::string(255, 'c'));
  const std::string bytes = Saved(constraint);
  TTesselConstraintDefNotNull loaded;
  Load(loaded, bytes);
  // The name is cut to 254 characters when it is written, so the form stays readable at the price
  // of the last character.
  EXPECT_EQ(loaded.TargetName(), std::string(254, 'c'));
}

TEST(ConstraintDefsTest, ReadersNeverTakeMoreCharactersThanTheyRead) {
  // k = 2 but the length byte claims 200 characters.
  const std::string bytes = BasePart("", -1) + I32(0) + I32(0) + I32(0) + Bytes({1, 0, 1, 0}) +
                            Bytes({2, (char)200, 'x'});
  TTesselConstraintDefNotNull loaded;
  Load(loaded, bytes);
  // k = 2 covers the length byte and one character, so one character was read. The claimed 200 is
  // held to that, or the name would take in characters that never came from the stream.
  EXPECT_EQ(loaded.TargetName(), "x");
}

TEST(ConstraintDefsTest, CheckKeepsItsBoundsThroughAStream) {
  TTesselConstraintDefCheck check;
  check.SetName("CK");
  check.SetTargetName("AMOUNT");
  check.MaxValue().SetAsInteger(100);
  // The bounds follow the names, minimum first. The unset minimum takes the two bytes 0, 0xFF; the
  // maximum takes ten, the last four being 100 with the low byte first.
  const std::string expected = BasePart("CK", -1) + I32(0) + I32(0) + I32(0) + OneByteK("") + OneByteK("") +
                               OneByteK("AMOUNT") + Bytes({0, 0xFF}) +
                               Bytes({7, 0, 4, 0, 0, 0, 100, 0, 0, 0});
  EXPECT_EQ(Saved(check), expected);
  TTesselConstraintDefCheck loaded;
  Load(loaded, expected);
  EXPECT_TRUE(loaded.MinValue().IsNull());
  EXPECT_EQ(loaded.MaxValue().GetAsInteger(), 100);
}

// A bound with a fraction is stored in its own type and reads back whole.
TEST(ConstraintDefsTest, FractionalCheckBoundsReadBack) {
  TTesselConstraintDefCheck check;
  check.SetTargetName("RATE");
  // -0.125 and 2.75 are exact in binary floating point, so the loaded values can be compared with
  // plain equality.
  check.MinValue().SetAsDouble(-0.125);
  check.MaxValue().SetAsDouble(2.75);
  TTesselConstraintDefCheck loaded;
  Load(loaded, Saved(check));
  EXPECT_EQ(loaded.MinValue().DataType(), check.MinValue().DataType());
  EXPECT_EQ(loaded.MinValue().GetAsDouble(), -0.125);
  EXPECT_EQ(loaded.MaxValue().GetAsDouble(), 2.75);
}

TEST(ConstraintDefsTest, CopiesOfCheckBoundsAreTheirOwn) {
  TTesselConstraintDefCheck source;
  source.MinValue().SetAsString("a bound of more than sixteen bytes");
  source.MaxValue().SetAsInteger(5);
  TTesselConstraintDefCheck copy;
  copy.Assign(source);
  // The source changes after the copy was made. If the two shared a value, the new text or the 6
  // would show up in the copy.
  source.MinValue().SetAsString("other");
  source.MaxValue().SetAsInteger(6);
  EXPECT_EQ(copy.MinValue().GetAsString(), "a bound of more than sixteen bytes");
  EXPECT_EQ(copy.MaxValue().GetAsInteger(), 5);
}

TEST(ConstraintDefsTest, UniqueKeepsItsColumnsInOrder) {
  TTesselConstraintDefUnique unique;
  unique.SetName("UQ");
  unique.SetTargetName("IX");
  unique.SetTargetID(4);
  unique.Columns().push_back({"A", 1});
  unique.Columns().push_back({"BB", 2});
  // After the names come the column count and then each column with its id before its name, the
  // reverse of the order in the initializers.
  const std::string expected = BasePart("UQ", -1) + I32(0) + I32(0) + I32(4) + FourByteK("") +
                               FourByteK("") + FourByteK("IX") + I32(2) + I32(1) + FourByteK("A") + I32(2) +
                               FourByteK("BB");
  EXPECT_EQ(Saved(unique), expected);
  // The bytes of a unique constraint are loaded into a primary key, which works because both use
  // the same layout and the form holds no kind.
  TTesselConstraintDefPrimary loaded;
  Load(loaded, expected);
  EXPECT_EQ(loaded.Kind(), K::ckPrimaryKey) << "the kind comes from the class, not the stream";
  ASSERT_EQ(loaded.Columns().size(), 2u);
  EXPECT_EQ(loaded.Columns()[0].FieldName, "A");
  EXPECT_EQ(loaded.Columns()[1].FieldName, "BB");
  EXPECT_EQ(loaded.Columns()[1].FieldID, 2);
  EXPECT_EQ(loaded.TargetName(), "IX");
  TTesselConstraintDefUnique copy;
  copy.Assign(unique);
  EXPECT_EQ(Saved(copy), expected);
}

TEST(ConstraintDefsTest, ForeignKeyStreamForm) {
  TTesselConstraintDefForeignKey key;
  key.SetName("FK");
  key.SetTableName("PARENT");
  key.SetTableID(-1);
  key.SetPartnerName("FK_Action");
  key.SetPartnerID(12);
  key.SetOnDelete(kTesselActionCascade);
  key.SetOnUpdate(kTesselActionNoAction);
  key.SetMatchType(2);
  key.Columns().push_back({"PID", 5});
  // The three single bytes are the delete action 1, the update action 4 and the match type 2. They
  // lie between the partner id and the column count.
  const std::string expected = BasePart("FK", -1) + Counted("PARENT") + I32(-1) + Counted("FK_Action") +
                               I32(12) + Bytes({1, 4, 2}) + I32(1) + I32(5) + Counted("PID");
  EXPECT_EQ(Saved(key), expected);
  TTesselConstraintDefForeignKey loaded;
  Load(loaded, expected);
  EXPECT_EQ(loaded.OnDelete(), 1);
  EXPECT_EQ(loaded.OnUpdate(), 4);
  EXPECT_EQ(loaded.MatchType(), 2);
  EXPECT_EQ(loaded.PartnerName(), "FK_Action");
  EXPECT_EQ(loaded.Columns()[0].FieldName, "PID");
  TTesselConstraintDefForeignKeyAction action;
  // The action is another class than the key, and Assign still carries over the columns, the table
  // name and the actions.
  action.Assign(key);
  EXPECT_EQ(action.Columns().size(), 1u);
  EXPECT_EQ(action.TableName(), "PARENT");
  EXPECT_EQ(action.OnDelete(), 1);
}

TEST(ConstraintDefsTest, DamagedStreamFormsFailWithTheFieldsCode) {
  struct TCase {
    const char* name;
    std::string bytes;
    std::function<void(TStream&)> load;
    std::int32_t code;
  };
  // Each lambda loads into an object of its own class, so one table can hold cases for all three.
  const auto load_unique = [](TStream& s) { TTesselConstraintDefUnique c; c.LoadFromStream(s); };
  const auto load_key = [](TStream& s) { TTesselConstraintDefForeignKey c; c.LoadFromStream(s); };
  const auto load_check = [](TStream& s) { TTesselConstraintDefCheck c; c.LoadFromStream(s); };
  const std::string unique_head = BasePart("", -1) + I32(0) + I32(0) + I32(0);
  const std::string key_head = BasePart("", -1);
  // Each form is sound up to the damaged field. The overlong names have all their bytes in the
  // stream, so it is their length that is refused. In "unique short name" k = 4 asks for four
  // bytes and two are left; in "check short k" it asks for five and two are left.
  const TCase cases[] = {
      {"unique k too long", unique_head + I32(300) + std::string(300, 'x'), load_unique, 30306},
      {"unique k negative", unique_head + I32(-1), load_unique, 30306},
      {"unique short name", unique_head + I32(4) + Bytes({3, 'a'}), load_unique, 30306},
      {"unique column count", unique_head + FourByteK("") + FourByteK("") + FourByteK("") + I32(1000),
       load_unique, 30309},
      {"key name too long", key_head + I32(256) + std::string(256, 'x'), load_key, 11399},
      {"key no partner id", key_head + Counted("T") + I32(0) + Counted("P"), load_key, 11441},
      {"key negative count", key_head + Counted("T") + I32(0) + Counted("P") + I32(0) + Bytes({0, 0, 0}) +
                                 I32(-2), load_key, 11404},
      {"check no bound", BasePart("", -1) + I32(0) + I32(0) + I32(0) + Bytes({1, 0, 1, 0, 1, 0}), load_check,
       10183},
      {"check short k", BasePart("", -1) + I32(0) + I32(0) + I32(0) + Bytes({5, 4, 'a'}), load_check, 10234},
  };
  for (const TCase& c : cases) {
    TMemoryStream stream;
    FillStream(stream, c.bytes);
    // The exception is caught by hand because the test needs its code; a load that succeeds
    // reaches ADD_FAILURE instead.
    try {
      c.load(stream);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const ETesselException& error) {
      EXPECT_EQ(error.NativeError(), c.code) << c.name << ": " << error.what();
    }
  }
}

}  // namespace
