// Field definitions: native type to field type, field type to native type,
// size normalisation and the defaults of definitions copied from the
// framework.
#include "dbf/file/dbf_field_defs.h"

#include <gtest/gtest.h>

#include "platform/data/field_defs.h"

namespace {

// The first four members are the input, a native letter with size, decimals and the float setting;
// the last four are what the definition must report after normalising.
struct NativeCase {
  char letter;
  int size;
  int decimals;
  bool use_float;
  TFieldType type;
  char native;
  int normal_size;
  int normal_precision;
};

TEST(DbfFieldDefsTest, NativeTypesMapToFieldTypesWithNormalSizes) {
  // Without decimals an 'N' field is a small integer at 4 digits, an integer from 5 to 9 and a
  // large integer from 10, since ten digits can exceed 2147483647. The float setting turns the
  // wider ones into floats, and decimals do so in either case. Sizes are limited too: 'F' 25,30
  // becomes 20,18 and 'C' 300 becomes 254.
  const NativeCase cases[] = {
      {'N', 4, 0, true, TFieldType::ftSmallint, 'N', 4, 0},
      {'N', 5, 0, true, TFieldType::ftFloat, 'N', 5, 0},
      {'N', 5, 0, false, TFieldType::ftInteger, 'N', 5, 0},
      {'N', 9, 0, false, TFieldType::ftInteger, 'N', 9, 0},
      {'N', 10, 0, false, TFieldType::ftLargeint, 'N', 10, 0},
      {'N', 10, 0, true, TFieldType::ftFloat, 'N', 10, 0},
      {'N', 12, 0, false, TFieldType::ftLargeint, 'N', 12, 0},
      {'N', 8, 2, true, TFieldType::ftFloat, 'N', 8, 2},
      {'N', 8, 2, false, TFieldType::ftFloat, 'N', 8, 2},
      {'F', 25, 30, true, TFieldType::ftFloat, 'F', 20, 18},
      {'C', 300, 0, true, TFieldType::ftString, 'C', 254, 0},
      {'C', 253, 5, true, TFieldType::ftString, 'C', 253, 0},
      {'c', 10, 0, true, TFieldType::ftString, 'C', 10, 0},
      {'L', 3, 0, true, TFieldType::ftBoolean, 'L', 1, 0},
      {'D', 6, 0, true, TFieldType::ftDate, 'D', 8, 0},
      {'T', 14, 0, true, TFieldType::ftDateTime, 'T', 14, 0},
      {'@', 8, 0, true, TFieldType::ftDateTime, '@', 8, 0},
      {'I', 2, 3, true, TFieldType::ftInteger, 'I', 4, 0},
      {'+', 4, 0, true, TFieldType::ftAutoInc, '+', 4, 0},
      {'O', 8, 0, true, TFieldType::ftFloat, 'O', 8, 0},
      {'M', 4, 0, true, TFieldType::ftMemo, 'M', 10, 0},
      {'B', 10, 0, true, TFieldType::ftBlob, 'B', 10, 0},
      {'G', 10, 0, true, TFieldType::ftDBaseOle, 'G', 10, 0},
      {'X', 10, 0, true, TFieldType::ftUnknown, 0, 10, 0},
  };
  for (const NativeCase& c : cases) {
    TDbfFieldDefs defs;
    // Set on the list before the definition is added, since the list carries the setting for its
    // definitions.
    defs.SetUseFloatFields(c.use_float);
    TDbfFieldDef& def = defs.Add();
    def.SetNativeFieldType(c.letter);
    def.SetSize(c.size);
    def.SetPrecision(c.decimals);
    // Checked after letter, size and decimals are all set, as the type of an 'N' field depends on
    // the three together: the same letter gives ftSmallint for 4,0 and ftFloat for 8,2.
    EXPECT_EQ(def.FieldType(), c.type) << c.letter << c.size << "," << c.decimals;
    EXPECT_EQ(def.NativeFieldType(), c.native) << c.letter;
    EXPECT_EQ(def.Size(), c.normal_size) << c.letter << c.size;
    EXPECT_EQ(def.Precision(), c.normal_precision) << c.letter << c.size;
  }
}

TEST(DbfFieldDefsTest, FieldTypesMapToNativeTypesByVersion) {
  struct Case {
    TFieldType type;
    TDbfFormatVersion version;
    char native;
  };
  // The version matters for integers, which are digits ('N') in dBase IV and binary ('I') in dBase
  // 7. ftTime has no native letter and gives 0.
  const Case cases[] = {
      {TFieldType::ftString, TDbfFormatVersion::fvDBase4, 'C'},
      {TFieldType::ftFixedChar, TDbfFormatVersion::fvDBase4, 'C'},
      {TFieldType::ftSmallint, TDbfFormatVersion::fvDBase4, 'N'},
      {TFieldType::ftCurrency, TDbfFormatVersion::fvDBase4, 'N'},
      {TFieldType::ftInteger, TDbfFormatVersion::fvDBase4, 'N'},
      {TFieldType::ftInteger, TDbfFormatVersion::fvDBase7, 'I'},
      {TFieldType::ftBoolean, TDbfFormatVersion::fvDBase4, 'L'},
      {TFieldType::ftDate, TDbfFormatVersion::fvDBase4, 'D'},
      {TFieldType::ftDateTime, TDbfFormatVersion::fvDBase4, '@'},
      {TFieldType::ftAutoInc, TDbfFormatVersion::fvDBase7, '+'},
      {TFieldType::ftBlob, TDbfFormatVersion::fvDBase4, 'B'},
      {TFieldType::ftMemo, TDbfFormatVersion::fvDBase4, 'M'},
      {TFieldType::ftDBaseOle, TDbfFormatVersion::fvDBase4, 'G'},
      {TFieldType::ftTime, TDbfFormatVersion::fvDBase4, 0},
  };
  for (const Case& c : cases) {
    TDbfFieldDefs defs;
    defs.SetVersion(c.version);
    TDbfFieldDef& def = defs.Add();
    def.SetFieldType(c.type);
    EXPECT_EQ(def.NativeFieldType(), c.native) << static_cast<int>(c.type);
    // A type that cannot be stored does not stay in the definition; it falls back to ftUnknown.
    if (c.native == 0) EXPECT_EQ(def.FieldType(), TFieldType::ftUnknown);
  }
}

TEST(DbfFieldDefsTest, DefinitionsFromTheFrameworkTakeDefaultSizes) {
  struct Case {
    TFieldType type;
    TDbfFormatVersion version;
    int size;
    char native;
    int expected_size;
    int expected_precision;
  };
  // A source size of 0 asks for the default of the native type, so a float becomes 18 digits with
  // 9 decimals. The string brings its own size, 30, and keeps it.
  const Case cases[] = {
      {TFieldType::ftInteger, TDbfFormatVersion::fvDBase4, 0, 'N', 9, 0},
      {TFieldType::ftInteger, TDbfFormatVersion::fvDBase7, 0, 'I', 4, 0},
      {TFieldType::ftSmallint, TDbfFormatVersion::fvDBase4, 0, 'N', 4, 0},
      {TFieldType::ftFloat, TDbfFormatVersion::fvDBase4, 0, 'N', 18, 9},
      {TFieldType::ftCurrency, TDbfFormatVersion::fvDBase4, 0, 'N', 16, 2},
      {TFieldType::ftDateTime, TDbfFormatVersion::fvDBase4, 0, '@', 8, 0},
      {TFieldType::ftLargeint, TDbfFormatVersion::fvDBase4, 0, 'N', 18, 0},
      {TFieldType::ftString, TDbfFormatVersion::fvDBase4, 30, 'C', 30, 0},
  };
  for (const Case& c : cases) {
    TDbfFieldDefs defs;
    defs.SetVersion(c.version);
    // The last two arguments are the required flag and the field number, which counts from 1.
    TFieldDef source("AMOUNT", c.type, c.size, true, 3);
    TDbfFieldDef& def = defs.Add();
    def.Assign(source);
    EXPECT_EQ(def.FieldName(), "AMOUNT");
    EXPECT_EQ(def.NativeFieldType(), c.native);
    EXPECT_EQ(def.Size(), c.expected_size) << static_cast<int>(c.type);
    EXPECT_EQ(def.Precision(), c.expected_precision) << static_cast<int>(c.type);
    EXPECT_TRUE(def.Required());
    // CopyFrom holds a zero-based position, so field number 3 becomes 2.
    EXPECT_EQ(def.CopyFrom(), 2);
  }
}

TEST(DbfFieldDefsTest, AssignCopiesEveryAttributeAndTheValueBuffers) {
  TDbfFieldDefs defs;
  TDbfFieldDef& source = defs.Add();
  source.SetFieldName("PRICE");
  source.SetNativeFieldType('N');
  source.SetSize(6);
  source.SetPrecision(2);
  // Differs from the size of 6 on purpose, so that a copy mixing up the two would be noticed.
  source.SetWidth(7);
  source.SetOffset(12);
  const uint8_t value[] = {' ', ' ', '1', '.', '5', '0'};
  source.SetDefault(value, 6);
  // Three bytes for a six-byte field: the buffer gets "  1" and the rest must read as zeros, which
  // the check of MaxBuf confirms.
  source.SetMax(value, 3);
  TDbfFieldDef& copy = defs.Add();
  copy.Assign(source);
  EXPECT_EQ(copy.FieldName(), "PRICE");
  EXPECT_EQ(copy.FieldType(), TFieldType::ftFloat);
  EXPECT_EQ(copy.Size(), 6);
  EXPECT_EQ(copy.Width(), 7);
  EXPECT_EQ(copy.Offset(), 12);
  EXPECT_TRUE(copy.HasDefault());
  // No minimum was set on the source, and the copy must not claim one merely because its other
  // values came across.
  EXPECT_FALSE(copy.HasMin());
  EXPECT_TRUE(copy.HasMax());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.DefaultBuf()), 6), "  1.50");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.MaxBuf()), 6), std::string("  1\0\0\0", 6));
  // For a definition copied from another one, CopyFrom is the index of the source, here the first
  // in the list.
  EXPECT_EQ(copy.CopyFrom(), 0);
}

TEST(DbfFieldDefsTest, ValuesLongerThanTheFieldAreCut) {
  TDbfFieldDefs defs;
  TDbfFieldDef& def = defs.Add();
  def.SetNativeFieldType('C');
  def.SetSize(3);
  const uint8_t value[] = {'a', 'b', 'c', 'd', 'e'};
  // Five bytes for a field of three: just "abc" is kept.
  def.SetMin(value, 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(def.MinBuf()), 3), "abc");
  // A default that was not set still has a buffer as long as the field, filled with zeros.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(def.DefaultBuf()), 3), std::string(3, '\0'));
}

TEST(DbfFieldDefsTest, FindFieldComparesTheUpperCasedName) {
  TDbfFieldDefs defs;
  defs.Add().SetFieldName("SM");
  defs.Add().SetFieldName("NSD1");
  defs.Add().SetFieldName("sm");
  ASSERT_NE(defs.FindField("sm"), nullptr);
  // The lookup of "sm" finds "SM" at index 0, not the later definition spelled exactly like the
  // search text. Names differing just in case therefore hide one another.
  EXPECT_EQ(defs.FindField("sm")->Index(), 0);
  EXPECT_EQ(defs.FindField("Nsd1")->Index(), 1);
  EXPECT_EQ(defs.FindField("KSK1"), nullptr);
}

TEST(DbfFieldDefsTest, BlobTypesAreTheMemoLetters) {
  // 'C' and 'N' are the counterexamples: their values lie in the record itself, so they must not
  // count as blobs.
  for (char letter : {'M', 'B', 'G', 'C', 'N'}) {
    TDbfFieldDefs defs;
    TDbfFieldDef& def = defs.Add();
    def.SetNativeFieldType(letter);
    EXPECT_EQ(def.IsBlob(), letter == 'M' || letter == 'B' || letter == 'G') << letter;
  }
}

}  // namespace
