/*
 * Tests the BLOB streams a local cursor hands out, following a value from the stream into the
 * record buffer at CloseBlob and from there into the table at Post. The fixture keeps one cursor
 * open on a two-column table. Tests fill its record buffer with InitRecord or by fetching a row,
 * open streams on the BLOB field, then close, cancel or post. The null bit of the buffer and the
 * cursor's list of open streams show how far a value has come.
 */
#include <gtest/gtest.h>

#include <string>

#include "sqlengine/sql/cursor/local_cursor.h"
#include "tests/sqlengine/sql/support/engine_fixture.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

using M = TTesselGetRecordMode;
using R = TTesselGetRecordResult;

constexpr std::uint8_t kWrite = 0;
constexpr std::uint8_t kRead = 1;
constexpr std::uint8_t kReadWrite = 2;
constexpr std::int32_t kData = 1;  // the BLOB field

// A table (ID, DATA BLOB) with one cursor.
class LocalCursorBlobsTest : public TEngineTest {
 protected:
  void SetUp() override {
    TEngineTest::SetUp();
    cursor_ = NewCursor("B");
    OpenNew(*cursor_, {{"ID"}, {"DATA", TTesselFieldType::aftBlob}});
  }
  void TearDown() override {
    // The cursor goes first, because the base fixture was set up before it and has to outlive it.
    cursor_.reset();
    TEngineTest::TearDown();
  }
  static void Write(TStream& stream, const std::string& bytes) {
    stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  static std::string ReadAll(TStream& stream) {
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    // Seeking to the start makes the result the whole stream, wherever earlier reads or writes
    // left the position.
    stream.Seek(0, TSeekOrigin::soBeginning);
    if (!bytes.empty()) stream.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
  }
  // The BLOB of the buffer's row, read the way the data set reads it; null
  // as "<null>".
  std::string Value() {
    TTesselVariant value;
    cursor_->GetFieldValue(value, kData, true, false);
    return value.IsNull() ? "<null>" : value.GetAsString();
  }
  // Inserts a row with an ID and a BLOB value written through a stream.
  void InsertWith(std::int32_t id, const std::string& bytes) {
    cursor_->InitRecord(cursor_->RecordBuffer(), true);
    cursor_->SetFieldData(0, &id, cursor_->RecordBuffer());
    Write(*cursor_->OpenBlob(true, kData, kWrite), bytes);
    // The stream has to be closed before Post, since the bytes are not in the record buffer until
    // then.
    cursor_->CloseBlob(kData);
    cursor_->Post(true);
    ASSERT_EQ(cursor_->LastResult(), 0) << cursor_->LastError();
  }
  void GoToFirst() {
    cursor_->SetToBegin();
    ASSERT_EQ(cursor_->GetRecord(M::grmNext), R::grOK);
  }

  std::unique_ptr<TTesselLocalCursor> cursor_;
};

TEST_F(LocalCursorBlobsTest, WrittenDataReachesTheRecordOnlyAtCloseBlob) {
  cursor_->InitRecord(cursor_->RecordBuffer(), true);
  TStream* stream = cursor_->OpenBlob(true, kData, kWrite);
  Write(*stream, "first value");
  EXPECT_TRUE(GetBit(kData, cursor_->RecordBuffer())) << "still null before CloseBlob";
  cursor_->CloseBlob(kData);
  EXPECT_FALSE(GetBit(kData, cursor_->RecordBuffer()));
  EXPECT_TRUE(cursor_->OpenBlobs()->empty());
  cursor_->Post(true);
  ASSERT_EQ(cursor_->LastResult(), 0);
  GoToFirst();
  EXPECT_EQ(Value(), "first value");
}

TEST_F(LocalCursorBlobsTest, CancelDropsStreamsOpenedForWriting) {
  InsertWith(1, "kept");
  GoToFirst();
  cursor_->Edit();
  TStream* reader = cursor_->OpenBlob(false, kData, kRead);
  Write(*cursor_->OpenBlob(false, kData, kReadWrite), "dropped");
  // Both streams are still open here, so the written bytes never reached the record buffer.
  cursor_->Cancel(true);
  EXPECT_EQ(cursor_->LastResult(), 0);
  // The read stream stays; the written one is gone unstored.
  ASSERT_EQ(cursor_->OpenBlobs()->size(), 1u);
  EXPECT_EQ(ReadAll(*reader), "kept");
  cursor_->CloseBlob(kData);
  GoToFirst();
  EXPECT_EQ(Value(), "kept");

  // A value written back into the buffer but not posted goes with Cancel.
  cursor_->Edit();
  Write(*cursor_->OpenBlob(false, kData, kWrite), "not posted");
  cursor_->CloseBlob(kData);
  // Here CloseBlob has already put the new bytes into the buffer, so Cancel has to undo more than
  // an open stream.
  cursor_->Cancel(true);
  GoToFirst();
  EXPECT_EQ(Value(), "kept");
}

TEST_F(LocalCursorBlobsTest, AnEditedValueReplacesTheStoredOne) {
  InsertWith(1, "old");
  // The second row shows that growing the first value from 3 bytes to 14 leaves its neighbour
  // readable.
  InsertWith(2, "other");
  GoToFirst();
  cursor_->Edit();
  Write(*cursor_->OpenBlob(false, kData, kWrite), "new and longer");
  cursor_->CloseBlob(kData);
  // An edited row is posted with false, where the inserts pass true.
  cursor_->Post(false);
  ASSERT_EQ(cursor_->LastResult(), 0) << cursor_->LastError();
  GoToFirst();
  EXPECT_EQ(Value(), "new and longer");
  ASSERT_EQ(cursor_->GetRecord(M::grmNext), R::grOK);
  EXPECT_EQ(Value(), "other");
}

TEST_F(LocalCursorBlobsTest, ANullFieldReadsEmptyAndReadStreamsRefuseWriting) {
  cursor_->InitRecord(cursor_->RecordBuffer(), true);
  TStream* first = cursor_->OpenBlob(false, kData, kRead);
  TStream* second = cursor_->OpenBlob(false, kData, kRead);
  EXPECT_EQ(first->Size(), 0);
  EXPECT_EQ(second->Size(), 0);
  EXPECT_TRUE(RaisesTessel([&] { Write(*first, "x"); }, 10115, "Cannot write to read only stream"));
  EXPECT_TRUE(RaisesTessel([&] { first->SetSize(4); }, 10116, "Cannot write to read only stream"));
  // Closing the field closes both.
  cursor_->CloseBlob(kData);
  EXPECT_TRUE(cursor_->OpenBlobs()->empty());
  // Closing streams that were only read must not turn a null field into an empty value.
  EXPECT_TRUE(GetBit(kData, cursor_->RecordBuffer()));
}

TEST_F(LocalCursorBlobsTest, OneWritingStreamPerFieldBesideAnyNumberOfReaders) {
  cursor_->InitRecord(cursor_->RecordBuffer(), true);
  cursor_->OpenBlob(false, kData, kRead);
  cursor_->OpenBlob(true, kData, kWrite);
  cursor_->OpenBlob(false, kData, kRead);
  for (std::uint8_t mode : {kWrite, kReadWrite}) {
    EXPECT_TRUE(RaisesTessel([&] { cursor_->OpenBlob(true, kData, mode); }, 10115,
                             "BLOB field already opened. FieldNo = 1, FieldName = DATA"));
  }
  // The two refused calls added nothing to the list: it holds the two readers and the one writer.
  EXPECT_EQ(cursor_->OpenBlobs()->size(), 3u);
}

TEST_F(LocalCursorBlobsTest, FieldNumbersAndAClosedCursorAreChecked) {
  // With two fields the valid numbers are 0 and 1, so 2 is the first one too high and -1 the first
  // one too low.
  EXPECT_TRUE(RaisesTessel([&] { cursor_->OpenBlob(false, 2, kRead); }, 10110,
                           "Invalid field number - FieldNo = 2, FieldCount = 2"));
  // CloseBlob has a code of its own: 10118 is the table data's BLOB free.
  EXPECT_TRUE(RaisesTessel([&] { cursor_->CloseBlob(-1); }, 20910,
                           "Invalid field number - FieldNo = -1, FieldCount = 2"));
  // Projected numbers count: with DATA alone projected it is field 0.
  cursor_->SetProjection("DATA", "");
  cursor_->InitRecord(cursor_->RecordBuffer(), true);
  Write(*cursor_->OpenBlob(true, 0, kWrite), "projected");
  cursor_->CloseBlob(0);
  // The null bit goes by the table's field number, 1, although the stream was opened as projected
  // field 0.
  EXPECT_FALSE(GetBit(kData, cursor_->RecordBuffer()));
  cursor_->Cancel(true);

  TTesselLocalCursor closed(&Session());
  closed.SetKeepProjection(true);
  // One projected field lets number 0 pass the range check, so the calls below fail on the cursor
  // not being open.
  closed.ProjectedFieldDefs().AddFieldDef().SetName("DATA");
  EXPECT_TRUE(RaisesTessel([&] { closed.OpenBlob(false, 0, kRead); }, 10113, "Nil pointer occured"));
  EXPECT_TRUE(RaisesTessel([&] { closed.CloseBlob(0); }, 10119, "Nil pointer occured"));
}

TEST_F(LocalCursorBlobsTest, ClosingTheTableDropsOpenStreams) {
  cursor_->InitRecord(cursor_->RecordBuffer(), true);
  Write(*cursor_->OpenBlob(true, kData, kWrite), "never stored");
  cursor_->OpenBlob(false, kData, kRead);
  cursor_->CloseTable();
  // A closed table has no stream list at all, unlike the empty list that CloseBlob leaves.
  EXPECT_EQ(cursor_->OpenBlobs(), nullptr);
  auto reader = NewCursor("B");
  OpenExisting(*reader);
  EXPECT_EQ(reader->GetRecordCount(), 0);
}

}  // namespace
