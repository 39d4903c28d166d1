// The BLOB stream of engine data sets: memo and BLOB values written and
// read through it, the field-change notification, and the refusals.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/data/db_error.h"
#include "platform/io/stream.h"
#include "sqlengine/sql/dataset/blob_stream.h"
#include "sqlengine/sql/dataset/table.h"
#include "tests/sqlengine/sql/dataset/support/dataset_fixture.h"
#include "tests/sqlengine/sql/support/tessel_error.h"

namespace {

class TesselBlobStreamTest : public TDataSetTest {
 protected:
  TTesselTable& Notes() {
    TTesselTable& table = NewTable("Notes");
    table.FieldDefs().Add("Id", TFieldType::ftInteger);
    table.FieldDefs().Add("Note", TFieldType::ftMemo);
    table.FieldDefs().Add("Data", TFieldType::ftBlob);
    // Open creates the table from the three definitions above; no CreateTable call is needed.
    table.Open();
    return table;
  }

  static std::string ReadAll(TStream& stream) {
    std::string text(static_cast<std::size_t>(stream.Size()), '\0');
    // Reads from the start wherever the stream stood, and an empty value skips the read and gives
    // an empty string.
    stream.Seek(0, TSeekOrigin::soBeginning);
    if (!text.empty()) stream.Read(text.data(), static_cast<std::int64_t>(text.size()));
    return text;
  }
};

}  // namespace

TEST_F(TesselBlobStreamTest, MemoAndBlobValuesSurvivePostAndReopen) {
  TTesselTable& table = Notes();
  const std::string long_text(300000, 'm');
  table.Append();
  table.FieldByName("Id").SetAsInteger(1);
  table.FieldByName("Note").SetAsString(long_text);
  {
    std::unique_ptr<TStream> stream = table.CreateBlobStream(table.FieldByName("Data"), TBlobStreamMode::bmWrite);
    // The length is passed explicitly because the first byte is zero, which would end the data if
    // it were taken as a C string.
    stream->Write("\x00\x01\x02", 3);
  }
  table.Post();
  table.Append();
  // Note is left unset here, so this row later shows that a memo never written reads as null.
  table.FieldByName("Id").SetAsInteger(2);
  table.Post();
  table.Close();
  table.Open();
  EXPECT_EQ(table.FieldByName("Note").AsString(), long_text);
  {
    std::unique_ptr<TStream> stream = table.CreateBlobStream(table.FieldByName("Data"), TBlobStreamMode::bmRead);
    EXPECT_EQ(ReadAll(*stream), std::string("\x00\x01\x02", 3));
    EXPECT_THROW(stream->Write("x", 1), std::exception);
  }
  TTesselVariant value;
  // Fetches the memo by field number, counted from 0, so 1 is Note. The long text must arrive
  // whole on this path as well.
  table.GetFieldValue(value, 1, true, false);
  EXPECT_EQ(value.GetAsString(), long_text);
  table.Next();
  EXPECT_TRUE(table.FieldByName("Note").IsNull());
  // Changed while editing, dropped by Cancel.
  table.Edit();
  table.FieldByName("Note").SetAsString("draft");
  table.Cancel();
  EXPECT_TRUE(table.FieldByName("Note").IsNull());
}

TEST_F(TesselBlobStreamTest, WritingStreamEmptiesTheValueAndReportsTheChangeEvenWhenNothingIsWritten) {
  TTesselTable& table = Notes();
  table.AppendRecord({TVariant(1), TVariant("old text")});
  int changes = 0;
  table.FieldByName("Note").OnChange = [&](TField&) { ++changes; };
  table.Edit();
  { TTesselBlobStream stream(table.FieldByName("Note"), TBlobStreamMode::bmWrite); }
  // Opening with bmWrite empties the old value, and that alone counts as one change.
  EXPECT_EQ(changes, 1);
  table.Post();
  EXPECT_TRUE(table.FieldByName("Note").AsString().empty());

  table.Edit();
  {
    // Unlike bmWrite, bmReadWrite keeps the value on opening, so with zero bytes written there is
    // nothing to report.
    TTesselBlobStream stream(table.FieldByName("Note"), TBlobStreamMode::bmReadWrite);
    EXPECT_EQ(stream.Write("", 0), 0);
  }
  EXPECT_EQ(changes, 1);  // zero bytes change nothing
  table.Cancel();
}

TEST_F(TesselBlobStreamTest, ChangeHandlerThatRaisesDoesNotKeepTheStreamAlive) {
  TTesselTable& table = Notes();
  std::vector<std::string> reported;
  // An error raised by the change handler ends up here and does not leave the stream's scope, so
  // the test can run on.
  table.OnHandleException = [&](const std::exception& error) { reported.push_back(error.what()); };
  table.FieldByName("Note").OnChange = [](TField&) { throw std::runtime_error("handler failed"); };
  table.Append();
  {
    TTesselBlobStream stream(table.FieldByName("Note"), TBlobStreamMode::bmWrite);
    stream.Write("abc", 3);
  }
  EXPECT_EQ(reported, (std::vector<std::string>{"handler failed"}));
  // The handler is taken off first, so what follows tests the stored bytes: they must be there
  // although the notification failed.
  table.FieldByName("Note").OnChange = nullptr;
  table.Post();
  EXPECT_EQ(table.FieldByName("Note").AsString(), "abc");
}

TEST_F(TesselBlobStreamTest, ReadOnlyDataSetOpensForReadingOnly) {
  TTesselTable& table = Notes();
  table.AppendRecord({TVariant(1), TVariant("text")});
  table.Close();
  table.SetReadOnly(true);
  table.Open();
  { TTesselBlobStream stream(table.FieldByName("Note"), TBlobStreamMode::bmRead); }
  // Both ways of getting a stream are refused with the same text; 10106 comes from making it
  // directly, 10107 from asking the data set.
  EXPECT_TESSEL_ERROR(TTesselBlobStream(table.FieldByName("Note"), TBlobStreamMode::bmWrite), 10106,
                      "Dataset is in read only mode");
  EXPECT_TESSEL_ERROR(table.CreateBlobStream(table.FieldByName("Note"), TBlobStreamMode::bmWrite), 10107,
                      "Dataset is in read only mode");
  // Writing outside edit and insert state is refused by the data set.
  table.Close();
  table.SetReadOnly(false);
  table.Open();
  // The data set is writable again but merely browsing after Open, so the refusal is now about its
  // state and has another number.
  EXPECT_TESSEL_ERROR(TTesselBlobStream(table.FieldByName("Note"), TBlobStreamMode::bmWrite), 10111,
                      "Dataset not in edit or insert mode");
}
