// BLOB and memo fields through the data set's BLOB streams: reading,
// writing in edit mode, the change notification when a writing stream
// closes, and posting or cancelling the new value.
#include <gtest/gtest.h>

#include <string>

#include "platform/data/binary_fields.h"
#include "platform/data/dataset.h"
#include "platform/io/memory_stream.h"
#include "tests/platform/support/memory_dataset.h"

namespace {

// Record 1 has the memo "first note" and record 2 has none; DATA is left unset in both. SetUp ends
// on record 1, so a test calls Next to reach the null memo.
class BlobFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds_.FieldDefs().Add("ID", TFieldType::ftInteger);
    ds_.FieldDefs().Add("NOTES", TFieldType::ftMemo);
    ds_.FieldDefs().Add("DATA", TFieldType::ftBlob);
    ds_.Open();
    ds_.Append();
    ds_.FieldByName("ID").SetAsInteger(1);
    ds_.FieldByName("NOTES").SetAsString("first note");
    ds_.Post();
    ds_.Append();
    ds_.FieldByName("ID").SetAsInteger(2);
    ds_.Post();
    ds_.First();
  }

  TBlobField& Notes() { return static_cast<TBlobField&>(ds_.FieldByName("NOTES")); }

  TTestMemoryDataSet ds_;
};

TEST_F(BlobFieldTest, ValuesAreReadThroughStreams) {
  EXPECT_EQ(Notes().AsString(), "first note");
  EXPECT_EQ(Notes().BlobSize(), 10);
  EXPECT_FALSE(Notes().IsNull());
  EXPECT_EQ(Notes().Value().AsString(), "first note");
  std::unique_ptr<TStream> stream = ds_.CreateBlobStream(Notes(), TBlobStreamMode::bmRead);
  char head[5] = {};
  // The five bytes read carry no terminator, so the string below is built with an explicit length.
  EXPECT_EQ(stream->Read(head, 5), 5);
  EXPECT_EQ(std::string(head, 5), "first");
  ds_.Next();
  EXPECT_TRUE(Notes().IsNull());
  EXPECT_EQ(Notes().AsString(), "");
  EXPECT_EQ(Notes().BlobSize(), 0);
}

// The kind appears in capitals when the record has a value and in small letters when it is null.
// Text gives the content instead.
TEST_F(BlobFieldTest, DisplayTextNamesTheKindAndWhetherAValueIsThere) {
  EXPECT_EQ(Notes().DisplayText(), "(MEMO)");
  EXPECT_EQ(Notes().Text(), "first note");
  EXPECT_EQ(ds_.FieldByName("DATA").DisplayText(), "(blob)");
  ds_.Next();
  EXPECT_EQ(Notes().DisplayText(), "(memo)");
}

TEST_F(BlobFieldTest, WritingNeedsEditMode) {
  try {
    // The data set is in browse mode, and the refusal comes when the stream is created, before any
    // byte is written.
    ds_.CreateBlobStream(Notes(), TBlobStreamMode::bmWrite);
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Dataset not in edit or insert mode");
  }
  EXPECT_THROW(Notes().SetAsString("x"), EDatabaseError);
}

TEST_F(BlobFieldTest, AClosedWritingStreamAnnouncesTheChangeAndPostKeepsIt) {
  int changes = 0;
  Notes().OnChange = [&changes](TField&) { ++changes; };
  ds_.Edit();
  {
    // The inner block ends the stream's life. The count is 0 after the write and 1 after the
    // block, so closing the stream announces the change, not writing to it.
    std::unique_ptr<TStream> stream = ds_.CreateBlobStream(Notes(), TBlobStreamMode::bmWrite);
    stream->WriteBuffer("new", 3);
    EXPECT_EQ(changes, 0);
  }
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(ds_.Modified());
  EXPECT_EQ(Notes().AsString(), "new");
  ds_.Post();
  EXPECT_EQ(Notes().AsString(), "new");
  // Moving away and back shows that the value stays with the posted record.
  ds_.Next();
  ds_.First();
  EXPECT_EQ(Notes().AsString(), "new");
}

TEST_F(BlobFieldTest, OpeningForWritingEmptiesTheValueEvenWithoutWriting) {
  int changes = 0;
  Notes().OnChange = [&changes](TField&) { ++changes; };
  ds_.Edit();
  // Closing at once still counts as a change, because bmWrite starts from an empty value.
  ds_.CreateBlobStream(Notes(), TBlobStreamMode::bmWrite).reset();
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(Notes().IsNull());
  // bmReadWrite announces a change only when something was written, so the count stays at 1.
  ds_.CreateBlobStream(Notes(), TBlobStreamMode::bmReadWrite).reset();  // nothing written
  EXPECT_EQ(changes, 1);
  ds_.Post();
  EXPECT_TRUE(Notes().IsNull());
}

TEST_F(BlobFieldTest, CancelDropsTheNewValue) {
  ds_.Edit();
  Notes().SetAsString("discarded");
  EXPECT_EQ(Notes().AsString(), "discarded");
  ds_.Cancel();
  EXPECT_EQ(Notes().AsString(), "first note");
}

TEST_F(BlobFieldTest, LoadAndSaveWholeStreams) {
  TMemoryStream source;
  // The write leaves the source positioned after its 13 bytes, yet the load must take the whole
  // stream from its beginning.
  source.WriteBuffer("from a stream", 13);
  ds_.Edit();
  Notes().LoadFromStream(source);
  ds_.Post();
  TMemoryStream target;
  Notes().SaveToStream(target);
  EXPECT_EQ(std::string(target.Memory(), static_cast<size_t>(target.Size())), "from a stream");
}

TEST_F(BlobFieldTest, ClearMakesTheValueNull) {
  ds_.Edit();
  Notes().Clear();
  ds_.Post();
  EXPECT_TRUE(Notes().IsNull());
}

TEST_F(BlobFieldTest, AFailingChangeHandlerDoesNotEscapeTheStreamsDestructor) {
  Notes().OnChange = [](TField&) { throw EDatabaseError("handler failed"); };
  ds_.Edit();
  // The handler runs while the stream is being destroyed. An exception leaving a destructor would
  // normally end the program, so it has to be held back there.
  EXPECT_NO_THROW(ds_.CreateBlobStream(Notes(), TBlobStreamMode::bmWrite).reset());
  ds_.Cancel();
}

TEST(BlobFieldBaseTest, ADataSetWithoutBlobsRefusesStreams) {
  TTestMemoryDataSet ds;
  ds.FieldDefs().Add("ID", TFieldType::ftInteger);
  ds.Open();
  try {
    // ID is an integer field, and the message must name the field that was refused.
    ds.CreateBlobStream(ds.FieldByName("ID"), TBlobStreamMode::bmRead);
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Field 'ID' is not a BLOB field of this dataset");
  }
}

}  // namespace
