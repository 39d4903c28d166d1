/*
 * Checks how single field values move between a caller's buffer and a record whose null bits start
 * at its first byte. The fixture defines four columns, lays them out and fills a record with 0xAA
 * and set null bits. Each test then goes through WriteFieldToRecord or ReadFieldFromRecord and
 * compares the result with the raw bytes and bits. A set null bit makes a read return false, so
 * tests that bypass the writer clear the bit themselves.
 */
#include "sqlengine/storage/schema/record_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"

namespace {

using F = TTesselFieldType;

class RecordFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Add("ID", F::aftInteger);
    Add("NAME", F::aftVarchar, 20);
    Add("WIDE", F::aftWideChar, 4);
    Add("NOTE", F::aftMemo);
    // The layout is updated once all columns are added, because the tests find each field's bytes
    // through DataOffset.
    fields_.UpdateRecordLayout();
    std::int32_t size = fields_.NullBytes();
    for (std::int32_t i = 0; i < fields_.GetCount(); ++i) size += fields_.GetItem(i).DataSize();
    // No test writes 0xAA, so a data byte that still holds it was not written to.
    record_.assign(static_cast<std::size_t>(size), 0xAA);
    for (std::int32_t i = 0; i < fields_.GetCount(); ++i) SetBit(true, i, record_.data());
  }

  void Add(const std::string& name, F type, std::int32_t size = 0) {
    TTesselFieldDef& field = fields_.AddFieldDef();
    field.SetName(name);
    field.SetFieldType(type, size);
  }

  const std::uint8_t* FieldArea(std::int32_t field_no) const {
    return record_.data() + fields_.GetItem(field_no).DataOffset();
  }

  TTesselFieldDefs fields_;
  std::vector<std::uint8_t> record_;
};

TEST_F(RecordFieldsTest, ValuesAndNullBitsGoInAndOut) {
  const std::int32_t id = 42;
  WriteFieldToRecord(0, fields_, &id, record_.data());
  EXPECT_FALSE(GetBit(0, record_.data()));
  std::int32_t read = 0;
  EXPECT_TRUE(ReadFieldFromRecord(0, fields_, &read, record_.data()));
  EXPECT_EQ(read, 42);
  EXPECT_TRUE(ReadFieldFromRecord(0, fields_, nullptr, record_.data())) << "a value without a destination";
  // A null source is how a caller stores NULL: the bit is set again, and the next read returns
  // false.
  WriteFieldToRecord(0, fields_, nullptr, record_.data());
  EXPECT_TRUE(GetBit(0, record_.data()));
  EXPECT_FALSE(ReadFieldFromRecord(0, fields_, &read, record_.data()));
}

TEST_F(RecordFieldsTest, AnEmptyTextIsNull) {
  WriteFieldToRecord(1, fields_, "abc", record_.data());
  EXPECT_FALSE(GetBit(1, record_.data()));
  // The write of "abc" has cleared the null bit, so the empty text must actively set it again.
  WriteFieldToRecord(1, fields_, "", record_.data());
  EXPECT_TRUE(GetBit(1, record_.data()));
  char text[21];
  EXPECT_FALSE(ReadFieldFromRecord(1, fields_, text, record_.data()));
}

TEST_F(RecordFieldsTest, LongTextIsCutToTheField) {
  const std::string thirty(30, 'x');
  WriteFieldToRecord(1, fields_, thirty.c_str(), record_.data());
  // Ten of the 30 characters are dropped. Building a string from the raw bytes also needs the
  // terminator to be stored inside the field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FieldArea(1))), std::string(20, 'x'));
  char text[21];
  ASSERT_TRUE(ReadFieldFromRecord(1, fields_, text, record_.data()));
  EXPECT_EQ(std::string(text), std::string(20, 'x'));
  EXPECT_EQ(FieldArea(2)[0], 0xAA) << "the next field is untouched";
}

TEST_F(RecordFieldsTest, WideTextGoesByAddress) {
  const char16_t* long_text = u"abcdef";
  // Wide text is passed as the address of a pointer to the characters, and a read stores a pointer
  // in its destination in the same way. That pointer leads into record_, so it is usable only
  // while the record's buffer stays in place.
  WriteFieldToRecord(2, fields_, &long_text, record_.data());
  const void* address = nullptr;
  ASSERT_TRUE(ReadFieldFromRecord(2, fields_, &address, record_.data()));
  EXPECT_EQ(address, static_cast<const void*>(FieldArea(2))) << "the data in the record, not a copy";
  char16_t stored[5];
  std::memcpy(stored, FieldArea(2), sizeof stored);
  EXPECT_EQ(std::u16string(stored), u"abcd");
  const char16_t* empty = u"";
  WriteFieldToRecord(2, fields_, &empty, record_.data());
  EXPECT_TRUE(GetBit(2, record_.data()));
}

TEST_F(RecordFieldsTest, BlobFieldsAreNotCopied) {
  // Clearing the bit by hand makes the field count as having a value. The read then returns true
  // but leaves the zero in target instead of copying 0xAA.
  SetBit(false, 3, record_.data());
  std::uint8_t target[8] = {};
  EXPECT_TRUE(ReadFieldFromRecord(3, fields_, target, record_.data()));
  EXPECT_EQ(target[0], 0);
}

TEST_F(RecordFieldsTest, UnterminatedTextInARecordIsReadWithinTheField) {
  SetBit(false, 1, record_.data());
  // All 21 bytes are filled, the terminator's place included, so the read has to stop after 20
  // characters and end the text itself.
  std::memset(record_.data() + fields_.GetItem(1).DataOffset(), 'z', 21);
  char text[21];
  ASSERT_TRUE(ReadFieldFromRecord(1, fields_, text, record_.data()));
  EXPECT_EQ(std::string(text), std::string(20, 'z'));
}

TEST_F(RecordFieldsTest, FieldNumbersOutsideTheDefinitionsAreRefused) {
  struct TCase {
    std::int32_t field_no;
    bool write;
    const char* message;
  };
  // The fields are numbered 0 to 3, so 4 is the first number past the end. Reads and writes share
  // the message but have their own codes.
  const TCase cases[] = {
      {4, false, "Invalid field number - FieldNo = 4, FieldCount = 4 - Native error: 10000"},
      {-1, false, "Invalid field number - FieldNo = -1, FieldCount = 4 - Native error: 10000"},
      {4, true, "Invalid field number - FieldNo = 4, FieldCount = 4 - Native error: 10004"},
      {900, true, "Invalid field number - FieldNo = 900, FieldCount = 4 - Native error: 10004"},
  };
  for (const TCase& c : cases) {
    const std::vector<std::uint8_t> before = record_;
    try {
      if (c.write) {
        WriteFieldToRecord(c.field_no, fields_, nullptr, record_.data());
      } else {
        ReadFieldFromRecord(c.field_no, fields_, nullptr, record_.data());
      }
      ADD_FAILURE() << c.message;
    } catch (const ETesselException& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(record_, before) << "the record is untouched";
  }
}

}  // namespace
