/*
 * Checks metadata definitions: their defaults, the sizes derived from column types, how sequences
 * count, and the exact bytes that definitions save and load. The stream tests build the expected
 * form by hand with BasePart, I32, I64 and Bytes, compare it with what a filled object saves, and
 * load the same bytes into another object. Saving and loading are thus held to one fixed form and
 * not merely to each other. A form begins with the base part, and the fields of the derived type
 * follow. The last test feeds cut or altered forms and expects the code that belongs to the field
 * where loading stops.
 */
#include "sqlengine/storage/schema/schema_defs.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/storage/support/byte_stream.h"
#include "tests/sqlengine/storage/support/stored_forms.h"

namespace {

using D = TTesselDataType;
using F = TTesselFieldType;

// Turns the outcome of a call into a number: the native code of an ETesselException, or 0 if
// nothing is thrown. Exceptions of other types pass through and fail the test.
template <typename TCall>
std::int32_t CodeOf(TCall call) {
  try {
    call();
  } catch (const ETesselException& error) {
    return error.NativeError();
  }
  return 0;
}

// The parameter is the base type, yet the expected forms hold the fields of derived types, so
// saving has to be dispatched to the object's own class.
std::string Saved(const TTesselMetaObjectDef& def) {
  TMemoryStream stream;
  def.SaveToStream(stream);
  return StreamBytes(stream);
}

template <typename TDef>
void Load(TDef& def, const std::string& bytes) {
  TMemoryStream stream;
  FillStream(stream, bytes);
  def.LoadFromStream(stream);
  // Values alone would not reveal a load that stops early or runs on; either would displace
  // whatever follows the form in a stream.
  EXPECT_EQ(stream.Position(), stream.Size()) << "the whole form is read";
}

// Builds the start of a form: one length byte, the characters of the name, then the object number
// in 32 bits. "S1" with number 7 gives 2, 'S', '1' and I32(7). A single length byte can count to
// 255 at most, so name must not be longer here.
std::string BasePart(const std::string& name, std::int32_t object_id) {
  return std::string(1, static_cast<char>(name.size())) + name + I32(object_id);
}

TEST(SchemaDefsTest, NamesAreCutTo255Characters) {
  TTesselMetaObjectDef def;
  EXPECT_EQ(def.ObjectID(), -1);
  EXPECT_EQ(def.Name(), "");
  def.SetName(std::string(300, 'n'));
  EXPECT_EQ(def.Name().size(), 255u);
  EXPECT_EQ(Saved(def), BasePart(std::string(255, 'n'), -1));
}

TEST(SchemaDefsTest, ANewSequenceHandsOutOneTwoThree) {
  TTesselSequenceDef sequence;
  EXPECT_EQ(sequence.DataType(), D::bdtCardinal);
  EXPECT_EQ(sequence.MaxValue(), 4294967295LL);
  EXPECT_TRUE(sequence.Cycled());
  EXPECT_EQ(sequence.GetNextValue(), 1);
  EXPECT_EQ(sequence.GetNextValue(), 2);
  EXPECT_EQ(sequence.GetNextValue(), 3);
  // One step from 4294967294 gives the maximum itself, which is still handed out. The next step
  // would pass it, so the sequence returns to its minimum of 0, although the first value of a new
  // sequence is 1.
  sequence.SetLastValue(4294967294LL);
  EXPECT_EQ(sequence.GetNextValue(), 4294967295LL);
  EXPECT_EQ(sequence.GetNextValue(), 0);
}

TEST(SchemaDefsTest, SequencesCycleOrOverflow) {
  TTesselSequenceDef cycling;
  cycling.SetMaxValue(3);
  std::vector<std::int64_t> values;
  for (int i = 0; i < 5; ++i) values.push_back(cycling.GetNextValue());
  // After 3 the step to 4 passes the maximum, and the restart is at the minimum 0, not at the
  // first value 1.
  EXPECT_EQ(values, (std::vector<std::int64_t>{1, 2, 3, 0, 1}));

  TTesselSequenceDef bounded;
  bounded.SetName("SEQ");
  bounded.SetMaxValue(3);
  bounded.SetCycled(false);
  for (int i = 0; i < 3; ++i) bounded.GetNextValue();
  // The second attempt shows that the refusal repeats: LastValue stays 3, so each further call
  // computes 4 and fails until the bound is raised.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      bounded.GetNextValue();
      ADD_FAILURE() << "no overflow";
    } catch (const ETesselException& error) {
      EXPECT_STREQ(error.what(), "Sequence 'SEQ' overflow - Native error: 30009");
    }
    EXPECT_EQ(bounded.LastValue(), 3) << "a refused value is not kept, attempt " << attempt;
  }
  // A raised bound goes on from the last valid value.
  bounded.SetMaxValue(4);
  EXPECT_EQ(bounded.GetNextValue(), 4);
}

TEST(SchemaDefsTest, SequencesPastThe64BitRange) {
  TTesselSequenceDef cycling;
  // The last value is already the largest 64-bit number, so a plain signed addition of the
  // increment would be undefined. This counts as passing the maximum: a cycling sequence goes to
  // its MinValue, here 10, and a bounded one fails with 30009 and keeps its last value.
  cycling.SetMaxValue(std::numeric_limits<std::int64_t>::max());
  cycling.SetLastValue(std::numeric_limits<std::int64_t>::max());
  cycling.SetMinValue(10);
  EXPECT_EQ(cycling.GetNextValue(), 10);
  cycling.SetLastValue(std::numeric_limits<std::int64_t>::max());
  cycling.SetCycled(false);
  EXPECT_EQ(CodeOf([&] { cycling.GetNextValue(); }), 30009);
  EXPECT_EQ(cycling.LastValue(), std::numeric_limits<std::int64_t>::max());
  // Only the upper bound counts: falling values go below MinValue.
  TTesselSequenceDef falling;
  falling.SetIncrement(-1);
  // The first step gives 0 - 1 = -1, which is handed out although the sequence cycles and its
  // minimum is 0.
  EXPECT_EQ(falling.GetNextValue(), -1);
}

TEST(SchemaDefsTest, SequenceStreamForm) {
  TTesselSequenceDef sequence;
  sequence.SetName("S1");
  sequence.SetObjectID(7);
  sequence.SetDataType(D::bdtInteger);
  sequence.SetMinValue(1);
  sequence.SetMaxValue(100);
  sequence.SetLastValue(5);
  sequence.SetIncrement(2);
  sequence.SetCycled(false);
  // After the base part come the data type in one byte, the minimum, maximum, last value and
  // increment in 64 bits each, and the cycle flag in one byte. The order is part of the form, so
  // moving a field would make stored sequences unreadable.
  const std::string expected =
      BasePart("S1", 7) + Bytes({7}) + I64(1) + I64(100) + I64(5) + I64(2) + Bytes({0});
  EXPECT_EQ(Saved(sequence), expected);
  TTesselSequenceDef loaded;
  Load(loaded, expected);
  EXPECT_EQ(loaded.Name(), "S1");
  EXPECT_EQ(loaded.ObjectID(), 7);
  EXPECT_EQ(loaded.DataType(), D::bdtInteger);
  EXPECT_EQ(loaded.MaxValue(), 100);
  EXPECT_EQ(loaded.LastValue(), 5);
  EXPECT_EQ(loaded.Increment(), 2);
  EXPECT_FALSE(loaded.Cycled());
  TTesselSequenceDef copy;
  copy.Assign(sequence);
  // Comparing saved bytes covers the stored fields in one step, including the minimum, which the
  // checks above leave out.
  EXPECT_EQ(Saved(copy), expected);
}

TEST(SchemaDefsTest, ColumnTypesGiveTheirSizes) {
  // DataSize counts the terminator of text: 20 characters take 21 bytes, and 10 wide characters
  // take (10 + 1) * 2 = 22. Raw bytes get none, so 16 stays 16. StoredSize is 6 for the
  // variable-length texts and the BLOB types whatever length is declared, and equals DataSize for
  // the other types listed.
  struct TCase {
    F type;
    std::int32_t size;
    D data_type;
    std::int32_t data_size;
    std::int32_t stored_size;
  };
  const TCase cases[] = {
      {F::aftVarchar, 20, D::bdtVarchar, 21, 6}, {F::aftChar, 20, D::bdtChar, 21, 21},
      {F::aftWideChar, 10, D::bdtWideChar, 22, 22}, {F::aftWideVarchar, 10, D::bdtWideVarchar, 22, 6},
      {F::aftInteger, 0, D::bdtInteger, 4, 4},     {F::aftMemo, 0, D::bdtMemo, 8, 6},
      {F::aftGraphic, 0, D::bdtBlob, 8, 6},        {F::aftBytes, 16, D::bdtBytes, 16, 16},
      {F::aftAutoInc, 0, D::bdtInteger, 4, 4},     {F::aftExtended, 0, D::bdtExtended, 10, 10},
      {F::aftDateTime, 0, D::bdtTimeStamp, 8, 8},
  };
  for (const TCase& c : cases) {
    TTesselFieldDef field;
    field.SetFieldType(c.type, c.size);
    EXPECT_EQ(field.DataType(), c.data_type) << static_cast<int>(c.type);
    EXPECT_EQ(field.DataSize(), c.data_size) << static_cast<int>(c.type);
    EXPECT_EQ(field.StoredSize(), c.stored_size) << static_cast<int>(c.type);
  }
}

TEST(SchemaDefsTest, AColumnTypeWithoutADataTypeIsRefused) {
  TTesselFieldDef field;
  try {
    field.SetFieldType(static_cast<F>(99), 0);
    ADD_FAILURE();
  } catch (const ETesselException& error) {
    // The text is compared letter by letter, so this line has to change together with the message
    // it checks.
    EXPECT_STREQ(error.what(), "Unsuported data type 'Unknown' - Native error: 30007");
  }
}

TEST(SchemaDefsTest, FieldDefaults) {
  TTesselFieldDef field;
  EXPECT_EQ(field.SequenceID(), -1);
  EXPECT_TRUE(field.DefaultValue().IsNull());
  // This equals the size that BlockSizeForMode gives for compression mode 0.
  EXPECT_EQ(field.BlobBlockSize(), 102400);
  EXPECT_EQ(field.AutoincIncrement(), 1);
  EXPECT_EQ(field.AutoincMaxValue(), std::numeric_limits<std::int64_t>::max());
  // Unlike a new TTesselSequenceDef, which cycles, the counter settings of a column stop at their
  // maximum by default.
  EXPECT_FALSE(field.AutoincCycled());
}

TEST(SchemaDefsTest, FieldStreamFormOfAPlainColumnCarriesItsDefault) {
  TTesselFieldDef field;
  field.SetName("AMOUNT");
  field.SetObjectID(3);
  field.SetFieldType(F::aftInteger, 0);
  field.DefaultValue().SetAsInteger(1);
  // After the base part come the data type and the column type in one byte each, then the declared
  // size. The last ten bytes are the form of the default value, ending in the integer 1 with its
  // lowest byte first.
  const std::string expected = BasePart("AMOUNT", 3) + Bytes({7, 7}) + I32(0) +
                               Bytes({0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
  EXPECT_EQ(Saved(field), expected);
  TTesselFieldDef loaded;
  Load(loaded, expected);
  EXPECT_EQ(loaded.DefaultValue().DataType(), D::bdtInteger);
  EXPECT_EQ(loaded.DefaultValue().GetAsInteger(), 1);
  // The form holds only the declared size, 0 here, so loading has to derive both sizes from the
  // column type again.
  EXPECT_EQ(loaded.DataSize(), 4);
  EXPECT_EQ(loaded.StoredSize(), 4);
}

TEST(SchemaDefsTest, FieldStreamFormOfABlobColumnCarriesItsCompression) {
  TTesselFieldDef field;
  field.SetName("NOTE");
  field.SetFieldType(F::aftMemo, 0);
  field.SetBlobCompressionAlgorithm(1);
  field.SetBlobCompressionMode(6);
  field.SetBlobBlockSize(4096);
  // A BLOB column puts its algorithm, mode and block size between the declared size and the
  // default. The closing two bytes are the form of a null default.
  const std::string expected = BasePart("NOTE", -1) + Bytes({19, 33}) + I32(0) + Bytes({1, 6}) +
                               I32(4096) + Bytes({0, 0xFF});
  EXPECT_EQ(Saved(field), expected);
  TTesselFieldDef loaded;
  Load(loaded, expected);
  EXPECT_EQ(loaded.BlobCompressionAlgorithm(), 1);
  EXPECT_EQ(loaded.BlobCompressionMode(), 6);
  EXPECT_EQ(loaded.BlobBlockSize(), 4096);

  TTesselFieldDef plain;
  plain.SetFieldType(F::aftVarchar, 5);
  EXPECT_EQ(Saved(plain), BasePart("", -1) + Bytes({3, 2}) + I32(5) + Bytes({0, 0xFF}))
      << "a column that is no BLOB writes no compression settings";
}

TEST(SchemaDefsTest, AnAutoIncColumnReloadsWithANullDefault) {
  TTesselFieldDef field;
  field.SetName("ID");
  field.SetFieldType(F::aftAutoInc, 0);
  field.SetSequenceID(12);
  field.SetAutoincIncrement(2);
  field.SetAutoincInitialValue(10);
  field.SetAutoincMinValue(1);
  field.SetAutoincMaxValue(1000);
  field.SetAutoincCycled(true);
  // This default must not show up in the saved form: an auto-increment column writes its sequence
  // number, increment, initial value, minimum, maximum and cycle flag, and nothing for the
  // default.
  field.DefaultValue().SetAsInteger(5);
  const std::string expected = BasePart("ID", -1) + Bytes({7, 12}) + I32(0) + I32(12) + I64(2) +
                               I64(10) + I64(1) + I64(1000) + Bytes({1});
  EXPECT_EQ(Saved(field), expected);
  TTesselFieldDef loaded;
  // The form carries no default that could replace "old", so the null expected below proves that
  // loading clears it.
  loaded.DefaultValue().SetAsString("old");
  Load(loaded, expected);
  EXPECT_TRUE(loaded.DefaultValue().IsNull());
  EXPECT_EQ(loaded.SequenceID(), 12);
  EXPECT_EQ(loaded.AutoincInitialValue(), 10);
  EXPECT_EQ(loaded.AutoincMaxValue(), 1000);
  EXPECT_TRUE(loaded.AutoincCycled());
}

TEST(SchemaDefsTest, AssignCopiesAllButTheTableFieldNumber) {
  TTesselFieldDef source;
  source.SetName("A");
  source.SetFieldType(F::aftVarchar, 10);
  source.SetDataOffset(5);
  source.SetTableFieldNo(3);
  source.DefaultValue().SetAsString("x");
  TTesselFieldDef target;
  // The target's own number is set first, so the check can tell a number that was kept from one
  // that was copied.
  target.SetTableFieldNo(9);
  target.Assign(source);
  EXPECT_EQ(target.TableFieldNo(), 9);
  EXPECT_EQ(target.DataOffset(), 5);
  EXPECT_EQ(target.DataSize(), 11);
  EXPECT_EQ(target.DefaultValue().GetAsString(), "x");
  // A change to the source after Assign shows whether the two objects share one default value or
  // hold one each.
  source.DefaultValue().SetAsString("changed");
  EXPECT_EQ(target.DefaultValue().GetAsString(), "x");
}

TEST(SchemaDefsTest, IndexStreamFormListsItsColumns) {
  TTesselIndexDef index;
  index.SetName("IX");
  index.SetObjectID(4);
  index.SetUnique(true);
  index.SetColumnCount(2);
  index.GetColumn(0).FieldName = "B";
  index.GetColumn(0).Descending = true;
  index.GetColumn(1).FieldName = "CC";
  index.GetColumn(1).CaseInsensitive = true;
  index.SetIndexObjectID(8);
  // The middle one of the three bytes after the base part is the unique flag. The column count
  // comes next and then the index object number, both ahead of the columns, so a loader knows how
  // many to read. Each column is a name with a length byte, the descending flag and the case flag.
  const std::string expected = BasePart("IX", 4) + Bytes({0, 1, 0}) + I32(2) + I32(8) +
                               Bytes({1, 'B', 1, 0}) + Bytes({2, 'C', 'C', 0, 1});
  EXPECT_EQ(Saved(index), expected);
  TTesselIndexDef loaded;
  Load(loaded, expected);
  ASSERT_EQ(loaded.GetColumnCount(), 2);
  EXPECT_EQ(loaded.GetColumn(1).FieldName, "CC");
  EXPECT_TRUE(loaded.GetColumn(0).Descending);
  EXPECT_TRUE(loaded.GetColumn(1).CaseInsensitive);
  EXPECT_TRUE(loaded.Unique());
  EXPECT_EQ(loaded.IndexObjectID(), 8);
  TTesselIndexDef copy;
  copy.Assign(index);
  EXPECT_EQ(Saved(copy), expected);
}

TEST(SchemaDefsTest, AnIndexWithoutColumnsSavesACountOfZero) {
  TTesselIndexDef index;
  const std::string expected = BasePart("", -1) + Bytes({0, 0, 0}) + I32(0) + I32(-1);
  EXPECT_EQ(Saved(index), expected);
  TTesselIndexDef loaded;
  // The three columns set here must be gone after the load, which shows that a stored count of
  // zero empties the list.
  loaded.SetColumnCount(3);
  Load(loaded, expected);
  EXPECT_EQ(loaded.GetColumnCount(), 0);
}

TEST(SchemaDefsTest, SetColumnCountGrowsWithEmptyColumnsAndShrinks) {
  TTesselIndexDef index;
  index.SetColumnCount(2);
  index.GetColumn(0).FieldName = "A";
  index.SetColumnCount(3);
  EXPECT_EQ(index.GetColumn(0).FieldName, "A");
  EXPECT_EQ(index.GetColumn(2).FieldName, "");
  EXPECT_FALSE(index.GetColumn(2).Descending);
  index.SetColumnCount(1);
  EXPECT_EQ(index.GetColumnCount(), 1);
}

TEST(SchemaDefsTest, DamagedStreamFormsFailWithTheFieldsCode) {
  // A case pairs damaged bytes with the loader to run and the code expected from it. The bytes
  // before the damage are well formed, so loading reaches the field in question.
  struct TCase {
    const char* name;
    std::string bytes;
    std::function<void(TStream&)> load;
    std::int32_t code;
  };
  const auto load_field = [](TStream& s) { TTesselFieldDef field; field.LoadFromStream(s); };
  const auto load_index = [](TStream& s) { TTesselIndexDef index; index.LoadFromStream(s); };
  const auto load_sequence = [](TStream& s) { TTesselSequenceDef sequence; sequence.LoadFromStream(s); };
  // The base part of "a" has six bytes; keeping three leaves the name whole and one byte of the
  // object number. A negative size gives the same code as a missing one. The huge column count
  // must fail with the count's own code, 10352, before any column is read, while "short column"
  // lacks just its second flag and gives 10361.
  const TCase cases[] = {
      {"empty", "", load_field, 10166},
      {"short name", Bytes({5, 'a'}), load_field, 10167},
      {"no object id", BasePart("a", 0).substr(0, 3), load_field, 10169},
      {"no data type", BasePart("a", 0), load_field, 10187},
      {"no size", BasePart("a", 0) + Bytes({7, 7, 0}), load_field, 10189},
      {"negative size", BasePart("a", 0) + Bytes({3, 2}) + I32(-5) + Bytes({0, 0xFF}), load_field, 10189},
      {"no default", BasePart("a", 0) + Bytes({7, 7}) + I32(0), load_field, 10183},
      {"no blob block size", BasePart("a", 0) + Bytes({18, 31}) + I32(0) + Bytes({0, 0}), load_field, 10194},
      {"no autoinc cycle flag", BasePart("a", 0) + Bytes({7, 12}) + I32(0) + I32(0) + I64(1) + I64(0) +
                                    I64(0) + I64(0), load_field, 10694},
      {"unknown data type", BasePart("a", 0) + Bytes({0, 0}) + I32(0) + Bytes({0, 0xFF}), load_field, 30050},
      {"no sequence flag", BasePart("s", 0) + Bytes({11}) + I64(0) + I64(0) + I64(0) + I64(0), load_sequence,
       10217},
      {"negative column count", BasePart("i", 0) + Bytes({0, 0, 0}) + I32(-1) + I32(0), load_index, 10352},
      {"huge column count", BasePart("i", 0) + Bytes({0, 0, 0}) + I32(100000000) + I32(0), load_index, 10352},
      {"short column", BasePart("i", 0) + Bytes({0, 0, 0}) + I32(1) + I32(0) + Bytes({3, 'a', 'b', 'c', 0}),
       load_index, 10361},
  };
  for (const TCase& c : cases) {
    TMemoryStream stream;
    FillStream(stream, c.bytes);
    EXPECT_EQ(CodeOf([&] { c.load(stream); }), c.code) << c.name;
  }
}

}  // namespace
