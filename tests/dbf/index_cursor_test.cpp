// The index cursor: stepping in key order, key searches of each kind and
// the return to the old position after a failed search.
#include "dbf/table/index_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/io/temp_files.h"
#include "tests/dbf/support/fake_index_table.h"

namespace {

using ET = TExpressionType;

class IndexCursorTest : public ::testing::Test {
 protected:
  // Records are numbered from 1 in the order added: pear 1, apple 2, fig 3 and 4, plum 5. The
  // tests below expect these numbers, and the two figs supply a repeated key.
  IndexCursorTest() {
    table_.Source().AddField("NAME", ET::etString, 8);
    table_.Source().AddField("AMOUNT", ET::etFloat);
    const struct {
      const char* name;
      double amount;
    } rows[] = {{"pear", 3}, {"apple", 1}, {"fig", 2}, {"fig", 2}, {"plum", 5}};
    for (const auto& row : rows) {
      std::vector<uint8_t> record = table_.Source().NewRecord();
      table_.Source().SetText(record, "NAME", row.name);
      table_.Source().SetFloat(record, "AMOUNT", row.amount);
      table_.Add(record);
    }
  }
  // Creates the file, builds one index and inserts records from number 1 until the table has no
  // more. The extension in file_name chooses the kind of index file.
  std::unique_ptr<TIndexFile> Make(const char* file_name, const char* expression) {
    auto file = std::make_unique<TIndexFile>(table_, folder_.Path() + file_name);
    file->SetMode(TFileAccessMode::amCreateExclusive);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is recorded
    // and the code goes on.
    EXPECT_TRUE(file->Open());
    file->CreateIndex(expression, "T", {TIndexOption::ixExpression});
    std::vector<uint8_t> buffer(64);
    for (int64_t n = 1; table_.ReadIndexedRecord(n, buffer.data()); ++n) file->Insert(n, buffer.data());
    return file;
  }

  TTempFolder folder_{PrivateTempFolder()};
  TFakeIndexTable table_;
};

// MoveFirst stands before the first entry, so the loop meets apple too. Equal keys come in the
// order they were inserted, fig 3 before fig 4.
TEST_F(IndexCursorTest, StepsInKeyOrder) {
  auto file = Make("c.mdx", "NAME");
  TIndexCursor cursor(*file);
  cursor.MoveFirst();
  std::vector<int64_t> order;
  while (cursor.MoveNext()) order.push_back(cursor.RecordNumber());
  EXPECT_EQ(order, (std::vector<int64_t>{2, 3, 4, 1, 5}));
  // A failed step leaves the cursor past the end, from where MovePrior returns the last entry
  // first.
  EXPECT_FALSE(cursor.MoveNext());
  std::vector<int64_t> back;
  while (cursor.MovePrior()) back.push_back(cursor.RecordNumber());
  EXPECT_EQ(back, (std::vector<int64_t>{5, 1, 4, 3, 2}));
  EXPECT_TRUE(cursor.GoToBookmark(1));
  EXPECT_EQ(cursor.CurrentBookmark(), 1);
}

TEST_F(IndexCursorTest, SearchKeyKinds) {
  auto file = Make("s.ndx", "NAME");
  TIndexCursor cursor(*file);
  const struct {
    const char* value;
    TSearchKeyType kind;
    bool found;
    int64_t record_no;  // where the cursor stands afterwards
  } cases[] = {
      {"fig", TSearchKeyType::stEqual, true, 3},
      {"fig", TSearchKeyType::stGreaterEqual, true, 3},
      {"fig", TSearchKeyType::stGreater, true, 1},  // past both figs: pear
      {"grape", TSearchKeyType::stEqual, false, 2},
      {"grape", TSearchKeyType::stGreaterEqual, true, 1},
      {"grape", TSearchKeyType::stGreater, true, 1},
      {"zzz", TSearchKeyType::stGreaterEqual, false, 2},
      {"plum", TSearchKeyType::stGreater, false, 2},
  };
  for (const auto& c : cases) {
    // Each case starts on apple, so a failed search shows itself by record 2 again, while a
    // successful one moves away.
    cursor.SetRecordNumber(2);  // apple
    const bool found = cursor.SearchKey(cursor.KeyFromValue(TVariant(std::string(c.value))), c.kind);
    EXPECT_EQ(found, c.found) << c.value;
    EXPECT_EQ(cursor.RecordNumber(), c.record_no) << c.value;
  }
}

// By amount the records run 2 (1), 3 and 4 (2), 1 (3), 5 (5). No key equals 2.5, so the
// greater-or-equal search lands on amount 3, record 1.
TEST_F(IndexCursorTest, NumericKeysFromValues) {
  auto file = Make("n.mdx", "AMOUNT");
  TIndexCursor cursor(*file);
  EXPECT_TRUE(cursor.SearchKey(cursor.KeyFromValue(TVariant(5.0)), TSearchKeyType::stEqual));
  EXPECT_EQ(cursor.RecordNumber(), 5);
  EXPECT_TRUE(cursor.SearchKey(cursor.KeyFromValue(TVariant(2.5)), TSearchKeyType::stGreaterEqual));
  EXPECT_EQ(cursor.RecordNumber(), 1);
}

}  // namespace
