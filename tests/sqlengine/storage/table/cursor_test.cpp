/*
 * Tests the storage's cursor base through a cursor whose fields live in memory. The first tests
 * cover buffer sizes, index names, saved positions and the filter and range state. The rest share
 * a fixture of five fields and follow values into the record, where the null bit and the bytes
 * change, and back out. Refused field numbers, BLOB writes and renames are compared by their whole
 * message, which ends with the native code.
 */
#include "sqlengine/storage/table/cursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "tests/sqlengine/storage/support/fake_expression.h"
#include "tests/sqlengine/storage/support/stored_forms.h"
#include "tests/sqlengine/storage/support/test_cursor.h"

namespace {

using F = TTesselFieldType;
using D = TTesselDataType;

// Gives the message of the engine exception the call raises, or an empty string when it raises
// nothing. Other exceptions pass through and fail the test.
template <typename TCall>
std::string ErrorOf(TCall call) {
  try {
    call();
  } catch (const ETesselException& error) {
    return error.what();
  }
  return "";
}

// Fields of one byte each, so the data size is the null bytes plus the count.
std::vector<TTestField> Bytes(int count) {
  std::vector<TTestField> fields;
  for (int i = 0; i < count; ++i) fields.push_back({"F" + std::to_string(i), F::aftByte});
  return fields;
}

TEST(CursorTest, RecordLayoutSizes) {
  struct TCase {
    int fields;
    std::int32_t null_bytes;
  };
  // The ninth field needs a second null byte. Eight fields give a data size of 1 + 8 = 9 and a
  // record buffer of 16; nine give 2 + 9 = 11 and 18.
  for (const TCase& c : {TCase{8, 1}, TCase{9, 2}, TCase{1, 1}}) {
    TTestCursor cursor(Bytes(c.fields));
    EXPECT_EQ(cursor.DataOffset(), c.null_bytes) << c.fields;
    EXPECT_EQ(cursor.DataSize(), c.null_bytes + c.fields) << c.fields;
    EXPECT_EQ(cursor.RecordBufferSize(), cursor.DataSize() + 7) << c.fields;
    EXPECT_EQ(cursor.RecordSize(), cursor.DataSize() + 7) << c.fields;
    EXPECT_EQ(cursor.KeyBufferSize(), cursor.DataSize() + 6) << c.fields;
  }
}

TEST(CursorTest, AnInitialisedKeyHasEveryFieldNull) {
  TTestCursor cursor(Bytes(10));
  TTesselMemoryPtr key = cursor.AllocKeyBuffer();
  // Filled with a pattern first, so that bytes InitKeyBuffer leaves alone would show.
  std::memset(key.get(), 0x5A, static_cast<std::size_t>(cursor.KeyBufferSize()));
  cursor.InitKeyBuffer(key.get());
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(GetBit(i, key.get())) << i;
  // For ten fields the key has 2 + 10 + 6 = 18 bytes. The last one lies far past the null bits, so
  // a zero there cannot come from setting those bits.
  EXPECT_EQ(key.get()[cursor.KeyBufferSize() - 1], 0) << "the whole key is zero-filled first";
}

TEST(CursorTest, RecordBuffersComeZeroedWithASpareBuffer) {
  TTestCursor cursor(Bytes(3));
  // The constructor has already allocated a record buffer, so the spare exists before this test
  // asks for one.
  EXPECT_NE(cursor.SpareRecordBuffer(), nullptr);
  TTesselMemoryPtr buffer = cursor.AllocRecordBuffer();
  EXPECT_EQ(TesselMemoryManager().GetMemoryBlockSize(buffer.get()), cursor.RecordBufferSize());
  // All zero also means no null bit is set: a fresh buffer needs InitRecord before its fields
  // count as null.
  for (std::int32_t i = 0; i < cursor.RecordBufferSize(); ++i) EXPECT_EQ(buffer.get()[i], 0);
  cursor.FreeRecordBuffer(buffer);
  EXPECT_EQ(buffer, nullptr);
  cursor.FreeSpareRecordBuffer();
  EXPECT_EQ(cursor.SpareRecordBuffer(), nullptr);
}

TEST(CursorTest, IndexNamesResolveToTheirIds) {
  TTestCursor cursor(Bytes(1));
  TTesselIndexDef& index = cursor.IndexDefs().AddIndexDef();
  index.SetName("ByCode");
  index.SetObjectID(17);
  // Names match without regard to case.
  cursor.SetIndexName("BYCODE");
  EXPECT_EQ(cursor.IndexID(), 17);
  EXPECT_TRUE(cursor.IsIndexActive());
  // An unknown name does not raise. It is kept as given, while the ID becomes -1 and no index is
  // active.
  cursor.SetIndexName("missing");
  EXPECT_EQ(cursor.IndexID(), -1);
  EXPECT_EQ(cursor.IndexName(), "missing");
  EXPECT_FALSE(cursor.IsIndexActive());
  EXPECT_EQ(&cursor.GetIndexDefs(), &cursor.IndexDefs());
}

TEST(CursorTest, PositionsRoundTrip) {
  TTestCursor cursor(Bytes(1));
  cursor.SetCurrentRecordID({123456, -2});
  // Changes the begin and end flags but not the record ID, so the saved position holds both.
  cursor.SetToEnd();
  TTesselMemoryPtr position = cursor.GetPosition();
  // The first two bytes are the begin and end flags, which leaves six for the record ID.
  EXPECT_EQ(TesselMemoryManager().GetMemoryBlockSize(position.get()), 8);
  EXPECT_EQ(position.get()[0], 0);
  EXPECT_EQ(position.get()[1], 1);
  // Moves the cursor away, so that a SetPosition without effect would be noticed.
  cursor.SetCurrentRecordID({1, 1});
  cursor.SetToBegin();
  cursor.SetPosition(position.get());
  EXPECT_EQ(cursor.CurrentRecordID(), (TTesselRecordID{123456, -2}));
  EXPECT_FALSE(cursor.AtBegin());
  EXPECT_TRUE(cursor.AtEnd());
  cursor.FreePosition(position);
  EXPECT_EQ(position, nullptr);
}

// Each kind of filter is removed before the next is set, so a true answer comes from that one
// alone.
TEST(CursorTest, StateTests) {
  TTestCursor cursor(Bytes(1));
  EXPECT_FALSE(cursor.IsRestricted());
  cursor.SetFilterCallback([](const std::uint8_t*) { return true; });
  EXPECT_TRUE(cursor.IsFiltered());
  cursor.SetFilterCallback(nullptr);
  TFakeExpression condition(&cursor, nullptr);
  cursor.SetSearchConditionExpression(&condition);
  EXPECT_TRUE(cursor.IsFiltered());
  // The cursor was given a plain pointer to a local object, so it is cleared before that object
  // goes. The filter expression below is handed over instead.
  cursor.SetSearchConditionExpression(nullptr);
  cursor.SetFilterExpression(std::make_unique<TFakeExpression>(&cursor, nullptr));
  EXPECT_TRUE(cursor.IsRestricted());
  cursor.SetFilterExpression(nullptr);
  std::uint8_t key[8] = {};
  // An end key alone makes a range, but a key condition depends on the count set below.
  cursor.SetRangeEndKey(key);
  EXPECT_TRUE(cursor.IsRangeSet());
  EXPECT_TRUE(cursor.IsRestricted());
  EXPECT_FALSE(cursor.HasKeyCondition());
  cursor.SetKeyConditionCount(1);
  EXPECT_TRUE(cursor.HasKeyCondition());
}

// The tests use field numbers directly, so the order here matters: 0 ID, 1 NAME, 2 NOTE, 3 WIDE, 4
// AMOUNT. The fields start out null, and the table name turns up in the BLOB messages.
class CursorFieldsTest : public ::testing::Test {
 protected:
  CursorFieldsTest()
      : cursor_({{"ID", F::aftInteger}, {"NAME", F::aftVarchar, 5}, {"NOTE", F::aftMemo},
                 {"WIDE", F::aftWideChar, 3}, {"AMOUNT", F::aftCurrency}}) {
    cursor_.SetTableName("T");
  }

  TTestCursor cursor_;
};

TEST_F(CursorFieldsTest, ValuesGoInAndOutInTheFieldsType) {
  TTesselVariant id;
  id.SetAsString("42");
  cursor_.SetFieldValue(id, 0, nullptr, false);
  TTesselVariant read;
  // The third argument asks for a copy. The last one picks the full field list when true and the
  // projected list when false; here both lists number the fields alike.
  cursor_.GetFieldValue(read, 0, true, false);
  EXPECT_EQ(read.DataType(), D::bdtInteger);
  EXPECT_EQ(read.GetAsInteger(), 42);
  EXPECT_EQ(id.DataType(), D::bdtVarchar) << "the value given stays as it is";

  TTesselVariant amount;
  amount.SetAsInteger(3);
  cursor_.SetFieldValue(amount, 4, nullptr, true);
  cursor_.GetFieldValue(read, 4, false, true);
  EXPECT_EQ(read.GetAsCurrency(), 3.0);
  EXPECT_TRUE(read.NotOwner()) << "without copying the value borrows the record";
}

TEST_F(CursorFieldsTest, TextsAreCutToTheFieldAndReadToTheirTerminator) {
  TTesselVariant name;
  name.SetAsString("abcdefgh");
  cursor_.SetFieldValue(name, 1, nullptr, false);
  TTesselVariant read;
  cursor_.GetFieldValue(read, 1, true, false);
  EXPECT_EQ(read.GetAsString(), "abcde");
  EXPECT_EQ(read.GetTextLength(), 5);
  name.SetAsString("ab");
  // The field still holds "abcde", so reading back "ab" shows that the new text got its own
  // terminator and that reading stops there.
  cursor_.SetFieldValue(name, 1, nullptr, false);
  cursor_.GetFieldValue(read, 1, true, false);
  EXPECT_EQ(read.GetAsString(), "ab");
  EXPECT_EQ(read.GetTextLength(), 2);
  TTesselVariant wide;
  // Four letters go into a field of three: the size counts UTF-16 characters, not bytes.
  wide.SetAsWideString(u"\u0436\u0430\u0431\u0430");
  cursor_.SetFieldValue(wide, 3, nullptr, false);
  cursor_.GetFieldValue(read, 3, true, false);
  EXPECT_EQ(read.GetAsWideString(), u"\u0436\u0430\u0431");
}

TEST_F(CursorFieldsTest, NullValuesSetTheNullBit) {
  TTesselVariant value;
  value.SetAsInteger(1);
  cursor_.SetFieldValue(value, 0, nullptr, false);
  EXPECT_FALSE(GetBit(0, cursor_.Record()));
  // A variant made from a type alone is null.
  TTesselVariant null_value(D::bdtInteger);
  cursor_.SetFieldValue(null_value, 0, nullptr, false);
  EXPECT_TRUE(GetBit(0, cursor_.Record()));
  TTesselVariant read;
  // Starts with a text, so the checks show that reading a null field replaces both the old value
  // and its type.
  read.SetAsString("stale");
  cursor_.GetFieldValue(read, 0, true, false);
  EXPECT_TRUE(read.IsNull());
  EXPECT_EQ(read.DataType(), D::bdtInteger);
  // A null value on a BLOB field only sets the null bit.
  SetBit(false, 2, cursor_.Record());
  cursor_.SetFieldValue(null_value, 2, nullptr, false);
  EXPECT_TRUE(GetBit(2, cursor_.Record()));
}

TEST_F(CursorFieldsTest, BlobFieldsAreRefusedBeforeTheRecordChanges) {
  TTesselVariant text;
  text.SetAsString("x");
  // A copy of the whole buffer, null bits included, so a write that cleared the null bit before
  // being refused would show.
  const std::string before(reinterpret_cast<const char*>(cursor_.Record()),
                           static_cast<std::size_t>(cursor_.RecordBufferSize()));
  // The text is the same for both field lists; the native code tells them apart, 11589 for the
  // full list and 11591 for the projected one.
  EXPECT_EQ(ErrorOf([&] { cursor_.SetFieldValue(text, 2, nullptr, true); }),
            "Setting blob field value is not allowed in this method, FieldNo = 2, TableName = T - Native error: 11589");
  EXPECT_EQ(ErrorOf([&] { cursor_.SetFieldValue(text, 2, nullptr, false); }),
            "Setting blob field value is not allowed in this method, FieldNo = 2, TableName = T - Native error: 11591");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cursor_.Record()),
                        static_cast<std::size_t>(cursor_.RecordBufferSize())),
            before);
}

TEST_F(CursorFieldsTest, FieldNumbersOutsideTheListsAreRefused) {
  TTesselVariant value;
  struct TCase {
    std::function<void()> call;
    const char* message;
  };
  // With five fields the valid numbers are 0 to 4, so 5 is the first one too high and -1 the first
  // too low. Each way in has a native code of its own. The null data pointers are not reached, as
  // the number is checked first.
  const TCase cases[] = {
      {[&] { cursor_.GetFieldValue(value, 5, true, true); },
       "Invalid field number - FieldNo = 5, FieldCount = 5 - Native error: 10317"},
      {[&] { cursor_.GetFieldValue(value, -1, true, false); },
       "Invalid field number - FieldNo = -1, FieldCount = 5 - Native error: 10737"},
      {[&] { cursor_.SetFieldValue(value, 9, nullptr, true); },
       "Invalid field number - FieldNo = 9, FieldCount = 5 - Native error: 10318"},
      {[&] { cursor_.SetFieldValue(value, 5, nullptr, false); },
       "Invalid field number - FieldNo = 5, FieldCount = 5 - Native error: 10738"},
      {[&] { cursor_.GetFieldData(5, nullptr, cursor_.Record()); },
       "Invalid field number - FieldNo = 5, FieldCount = 5 - Native error: 10005"},
      {[&] { cursor_.SetFieldData(5, nullptr, cursor_.Record()); },
       "Invalid field number - FieldNo = 5, FieldCount = 5 - Native error: 10006"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ErrorOf(c.call), c.message);
}

TEST_F(CursorFieldsTest, ProjectedNumbersTranslateToTheTablesFields) {
  // Projected field 0 is now AMOUNT, number 4 in the full list, and projected field 1 is ID,
  // number 0.
  cursor_.Project({4, 0});
  TTesselVariant amount;
  amount.SetAsCurrency(2.5);
  cursor_.SetFieldValue(amount, 0, nullptr, false);  // AMOUNT
  TTesselVariant read;
  // Reads by the full number what was written by the projected one.
  cursor_.GetFieldValue(read, 4, true, true);
  EXPECT_EQ(read.GetAsCurrency(), 2.5);
  EXPECT_FALSE(GetBit(4, cursor_.Record())) << "null bits count in the full list";
  const std::int32_t id = 7;
  // SetFieldData takes the raw stored bytes rather than a variant, and its number is a projected
  // one too.
  cursor_.SetFieldData(1, &id, cursor_.Record());  // ID
  std::int32_t back = 0;
  EXPECT_TRUE(cursor_.GetFieldData(1, &back, cursor_.Record()));
  EXPECT_EQ(back, 7);
}

TEST_F(CursorFieldsTest, BlobValuesAreReadWholeWithATerminator) {
  // SetBlob does not touch the null bit, and the record starts out all null, so the test clears
  // the bit itself.
  SetBit(false, 2, cursor_.Record());
  // The length is given because the text has a zero byte inside. Nine bytes go in and ten come
  // out, the last being the added terminator.
  cursor_.SetBlob(2, std::string("memo\0text", 9));
  TTesselVariant read;
  cursor_.GetFieldValue(read, 2, true, false);
  EXPECT_EQ(read.DataType(), D::bdtMemo);
  EXPECT_EQ(read.DataSize(), 10);
  EXPECT_EQ(std::memcmp(read.Data(), "memo\0text\0", 10), 0);
  EXPECT_EQ(cursor_.OpenBlobCalls(), 1);
  EXPECT_EQ(cursor_.CloseBlobCalls(), 1);
  // An empty BLOB reads as null even though its null bit is clear.
  cursor_.SetBlob(2, "");
  cursor_.GetFieldValue(read, 2, true, true);
  EXPECT_TRUE(read.IsNull());
}

TEST_F(CursorFieldsTest, AFailedBlobReadStillClosesTheStream) {
  SetBit(false, 2, cursor_.Record());
  cursor_.SetBlob(2, "data");
  // The stream gives 0 of the 4 bytes asked for, which the cursor must report as an error after
  // closing the stream.
  cursor_.FailBlobReads();
  TTesselVariant read;
  EXPECT_THROW(cursor_.GetFieldValue(read, 2, true, false), ETesselException);
  EXPECT_EQ(cursor_.OpenBlobCalls(), cursor_.CloseBlobCalls());
}

TEST_F(CursorFieldsTest, RenameFieldWorksOnTheTablesFields) {
  // The old name is found without regard to case.
  cursor_.RenameField("name", "TITLE");
  EXPECT_NE(cursor_.FieldDefs().FindFieldDef("Title"), nullptr);
  EXPECT_EQ(ErrorOf([&] { cursor_.RenameField("nothing", "x"); }),
            "Field 'nothing' not found - Native error: 30345");
  // The clash with AMOUNT is found regardless of case too, and the message keeps the caller's
  // spelling.
  EXPECT_EQ(ErrorOf([&] { cursor_.RenameField("ID", "amount"); }),
            "Cannot rename field 'ID'. Field 'amount' already exists - Native error: 30346");
}

}  // namespace
