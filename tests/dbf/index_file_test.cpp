// Index files: the bytes of new files and tags, unique and distinct tags,
// splits, moving, ranges, the locale check at opening and damaged files.
#include "dbf/index/index_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dbf/base/dbf_common.h"
#include "dbf/base/dbf_error.h"
#include "platform/io/temp_files.h"
#include "tests/dbf/support/fake_index_table.h"

namespace {

using ET = TExpressionType;

// Binary mode keeps the bytes as stored, with no line-end conversion that would shift offsets. A
// file that cannot be opened gives an empty string, so callers check the size before reading
// fields.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The old content is dropped first, so a shorter image leaves no tail of the previous file.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The pointer goes into the string's own storage: it is valid until the string changes or dies,
// and the caller must keep the offset and the field's width inside it.
const uint8_t* U8(const std::string& bytes, size_t offset) {
  return reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
}

// Overwrites two bytes in place in little-endian order. The string is not extended, so the field
// must already exist.
void PutU16(std::string& bytes, size_t offset, uint16_t value) {
  WriteU16Le(reinterpret_cast<uint8_t*>(bytes.data()) + offset, value);
}
void PutU32(std::string& bytes, size_t offset, uint32_t value) {
  WriteU32Le(reinterpret_cast<uint8_t*>(bytes.data()) + offset, value);
}

class IndexFileTest : public ::testing::Test {
 protected:
  // The text widths decide the key sizes the tests count on: NAME gives 10-byte keys, and LONGTEXT
  // gives 60-byte keys that fill a page after a few records.
  IndexFileTest() {
    table_.Source().AddField("NAME", ET::etString, 10);
    table_.Source().AddField("AMOUNT", ET::etFloat);
    table_.Source().AddField("DAY", ET::etDateTime);
    table_.Source().AddField("LONGTEXT", ET::etString, 60);
  }
  std::string PathOf(const std::string& name) const { return folder_.Path() + name; }

  // A failed open is recorded by EXPECT_TRUE, as an ASSERT macro cannot return a value from here.
  std::unique_ptr<TIndexFile> Create(const std::string& name) {
    auto file = std::make_unique<TIndexFile>(table_, PathOf(name));
    file->SetMode(TFileAccessMode::amCreateExclusive);
    EXPECT_TRUE(file->Open());
    return file;
  }
  // The file is returned unopened, so that a test can set a locale handler first or check the
  // result of Open itself.
  std::unique_ptr<TIndexFile> Reopen(const std::string& name,
                                     TFileAccessMode mode = TFileAccessMode::amOpenExclusive) {
    auto file = std::make_unique<TIndexFile>(table_, PathOf(name));
    file->SetMode(mode);
    return file;
  }
  // The same text goes into NAME and LONGTEXT, so a test can choose short or long keys without
  // other data. The result is the record number, counted from 1.
  int64_t AddRecord(const std::string& name, double amount = 0) {
    std::vector<uint8_t> record = table_.Source().NewRecord();
    table_.Source().SetText(record, "NAME", name);
    table_.Source().SetText(record, "LONGTEXT", name);
    table_.Source().SetFloat(record, "AMOUNT", amount);
    return table_.Add(record);
  }
  // Fills the current tag alone, as a new tag is filled.
  void InsertAll(TIndexFile& file) {
    // With updates of all tags on, a record inserted for a new tag would also go into the tags
    // filled earlier and give them a second entry.
    file.SetUpdateAllTags(false);
    for (int64_t n = 1; table_.ReadIndexedRecord(n, buffer_.data()); ++n) file.Insert(n, buffer_.data());
  }
  // First stands before the first entry, so the loop with Next takes in the whole tag, or the part
  // inside the range when one is set. An empty tag gives an empty list.
  std::vector<int64_t> Walk(TIndexFile& file) {
    std::vector<int64_t> records;
    file.First();
    while (file.Next()) records.push_back(file.CurrentRecordNo());
    return records;
  }

  TTempFolder folder_{PrivateTempFolder()};
  TFakeIndexTable table_;
  // One scratch record for the whole fixture: each ReadIndexedRecord overwrites the one before, so
  // the record must be used before the next is read.
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(512);
};

// Offsets are counted in 512-byte blocks. The empty file has blocks 0 to 3; the first tag adds a
// header at block 4 and a two-block root page at block 6, which makes eight blocks or 4096 bytes.
// Flush comes before each ReadAll so that the bytes on disk are current.
TEST_F(IndexFileTest, NewMdxHasFourBlocksAndTheFirstTagTakesBlocksFourToSeven) {
  auto file = Create("t.mdx");
  file->Flush();
  std::string bytes = ReadAll(PathOf("t.mdx"));
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(std::string(bytes.data() + 4), "SALES_LEDGER_20");  // the name cut to 15
  EXPECT_EQ(ReadU16Le(U8(bytes, 20)), 2);
  EXPECT_EQ(ReadU16Le(U8(bytes, 22)), 1024);
  EXPECT_EQ(bytes[24], 1);
  EXPECT_EQ(static_cast<uint8_t>(bytes[25]), 48);
  EXPECT_EQ(bytes[26], 32);
  EXPECT_EQ(ReadU16Le(U8(bytes, 28)), 0);
  // The block count of the file, which is also where the next tag starts: 4 here, 8 after the tag
  // is made.
  EXPECT_EQ(ReadU32Le(U8(bytes, 32)), 4u);
  EXPECT_EQ(bytes[529], 1);

  file->CreateIndex("NAME", "customer_name", {TIndexOption::ixExpression});
  file->Flush();
  bytes = ReadAll(PathOf("t.mdx"));
  ASSERT_EQ(bytes.size(), 8u * 512);
  EXPECT_EQ(ReadU16Le(U8(bytes, 28)), 1);
  EXPECT_EQ(ReadU32Le(U8(bytes, 32)), 8u);
  // The tag table starts at block 1 and its entries are 32 bytes long; the first tag uses the
  // second slot, byte 544.
  const size_t entry = 512 + 32;
  // The entry holds the block number of the tag's header, and block 4 times 512 is the offset used
  // for `tag` below.
  EXPECT_EQ(ReadU32Le(U8(bytes, entry)), 4u);
  EXPECT_EQ(std::string(bytes.data() + entry + 4), "CUSTOMER_N");  // upper case, cut to 10
  EXPECT_EQ(bytes[entry + 15], 0x00);
  EXPECT_EQ(bytes[entry + 20], 2);
  EXPECT_EQ(bytes[entry + 21], 'C');
  const size_t tag = 4 * 512;
  EXPECT_EQ(ReadU32Le(U8(bytes, tag)), 6u);        // root
  EXPECT_EQ(ReadU32Le(U8(bytes, tag + 4)), 6u);    // page counter: 4, then one page
  EXPECT_EQ(bytes[tag + 8], 0x10);
  EXPECT_EQ(bytes[tag + 9], 'C');
  EXPECT_EQ(ReadU16Le(U8(bytes, tag + 12)), 10);
  // A page has 1024 bytes and its entries start at byte 8, so 1016 / 16 leaves room for 63 whole
  // entries.
  EXPECT_EQ(ReadU16Le(U8(bytes, tag + 14)), 63);
  // Four bytes of record number and a 10-byte key make 14, rounded up to a multiple of four.
  EXPECT_EQ(ReadU16Le(U8(bytes, tag + 18)), 16);
  EXPECT_EQ(ReadU16Le(U8(bytes, tag + 20)), 2);
  EXPECT_EQ(std::string(bytes.data() + tag + 24), "NAME");
  EXPECT_EQ(bytes[tag + 246], 1);
}

// An .mdx entry has 4 bytes before the key and an .ndx entry has 8, and the sum is rounded up to a
// multiple of four. NAME thus takes 4 + 10, so 16, in one and 8 + 10, so 20, in the other. Pages
// are 1024 and 512 bytes, which is why 63 entries fit in the first and 25 in the second. Numbers
// have 12-byte keys in .mdx and 8-byte keys in .ndx.
TEST_F(IndexFileTest, KeyGeometryOfEachKind) {
  const struct {
    const char* file;
    const char* expression;
    int key_length;
    int entry_length;
    int max_keys;
    int numeric_flag;
  } cases[] = {
      {"g1.mdx", "NAME", 10, 16, 63, 0},
      {"g2.ndx", "NAME", 10, 20, 25, 0},
      {"g3.mdx", "AMOUNT", 12, 16, 63, 0},
      {"g4.ndx", "AMOUNT", 8, 16, 31, 1},
  };
  for (const auto& c : cases) {
    auto file = Create(c.file);
    file->CreateIndex(c.expression, "G", {TIndexOption::ixExpression});
    file->Flush();
    const std::string bytes = ReadAll(PathOf(c.file));
    // An .ndx holds a single index whose header is at the start of the file, so the same field
    // offsets serve both kinds from a different base.
    const size_t tag = file->IsMdx() ? 4 * 512 : 0;
    EXPECT_EQ(ReadU16Le(U8(bytes, tag + 12)), c.key_length) << c.file;
    EXPECT_EQ(ReadU16Le(U8(bytes, tag + 18)), c.entry_length) << c.file;
    EXPECT_EQ(ReadU16Le(U8(bytes, tag + 14)), c.max_keys) << c.file;
    EXPECT_EQ(ReadU16Le(U8(bytes, tag + 16)), c.numeric_flag) << c.file;
    EXPECT_EQ(ReadU16Le(U8(bytes, tag + 10)), file->IsMdx() ? 0 : 0x5800) << c.file;
  }
}

// The kind is known from the name alone, before any open. The last extension counts, so
// "a.mdx.bak" is not an .mdx, and a name without a dot has no extension at all.
TEST_F(IndexFileTest, KindFollowsTheExtensionInAnyCase) {
  EXPECT_TRUE(TIndexFile(table_, PathOf("a.mdx")).IsMdx());
  EXPECT_TRUE(TIndexFile(table_, PathOf("a.MdX")).IsMdx());
  EXPECT_FALSE(TIndexFile(table_, PathOf("a.ndx")).IsMdx());
  EXPECT_FALSE(TIndexFile(table_, PathOf("a.mdx.bak")).IsMdx());
  EXPECT_FALSE(TIndexFile(table_, PathOf("mdx")).IsMdx());
}

TEST_F(IndexFileTest, TagsReopenWithTheirKeysAndOptions) {
  // The amount is the character code of the first letter: delta 100, alpha 97, charlie 99, bravo
  // 98. Ordering by amount therefore agrees with ordering by name.
  for (const char* name : {"delta", "alpha", "charlie", "bravo"}) AddRecord(name, name[0]);
  {
    auto file = Create("r.mdx");
    file->CreateIndex("NAME", "BYNAME", {TIndexOption::ixExpression});
    // CreateIndex makes the new tag the current one, so each InsertAll fills the tag created just
    // before it.
    InsertAll(*file);
    file->CreateIndex("AMOUNT", "BYAMOUNT", {TIndexOption::ixExpression, TIndexOption::ixDescending});
    InsertAll(*file);
    file->CreateIndex("UPPER(NAME)", "U", {TIndexOption::ixExpression, TIndexOption::ixUnique});
    InsertAll(*file);
    file->CreateIndex("LONGTEXT", "P", {TIndexOption::ixExpression, TIndexOption::ixPrimary});
    InsertAll(*file);
    // Closing here makes the second half read names, keys and options back from the disk.
    file->Close();
  }
  auto file = Reopen("r.mdx");
  ASSERT_TRUE(file->Open());
  // The vector starts with an entry to show that GetIndexNames replaces the old content and does
  // not append to it.
  std::vector<std::string> names{"left over"};
  file->GetIndexNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"BYNAME", "BYAMOUNT", "U", "P"}));
  file->SelectIndex("byname");
  EXPECT_EQ(Walk(*file), (std::vector<int64_t>{2, 4, 3, 1}));
  file->SelectIndex("BYAMOUNT");
  EXPECT_EQ(Walk(*file), (std::vector<int64_t>{1, 3, 4, 2}));  // descending: greatest first

  const TDbfIndexInfo amount = file->GetIndexInfo("BYAMOUNT");
  EXPECT_EQ(amount.sort_field, "AMOUNT");
  EXPECT_TRUE(amount.options.Contains(TIndexOption::ixExpression));
  EXPECT_TRUE(amount.options.Contains(TIndexOption::ixDescending));
  EXPECT_FALSE(amount.options.Contains(TIndexOption::ixUnique));
  // GetIndexInfo has to visit the tag it describes. BYNAME is selected first so that the check
  // after the two calls can tell whether the caller's tag was restored.
  file->SelectIndex("BYNAME");
  EXPECT_TRUE(file->GetIndexInfo("U").options.Contains(TIndexOption::ixUnique));
  EXPECT_TRUE(file->GetIndexInfo("P").options.Contains(TIndexOption::ixPrimary));
  EXPECT_EQ(file->CurrentTagName(), "BYNAME");  // selected again afterwards
  EXPECT_EQ(file->IndexOfTag("p"), 3);
  EXPECT_EQ(file->IndexOfTag("nope"), -1);
  // An unknown name changes nothing: the tag selected before stays current.
  file->SelectIndex("nope");
  EXPECT_EQ(file->CurrentTagName(), "BYNAME");
}

// Two records share one key. A unique tag silently skips the second, while a primary tag throws,
// so callers must be ready for an exception from Insert.
TEST_F(IndexFileTest, UniqueTagKeepsOneEntryAndDistinctTagRefusesTheKey) {
  const int64_t first = AddRecord("same");
  const int64_t second = AddRecord("same");
  auto file = Create("u.mdx");
  file->CreateIndex("NAME", "U", {TIndexOption::ixExpression, TIndexOption::ixUnique});
  InsertAll(*file);
  EXPECT_EQ(Walk(*file), (std::vector<int64_t>{first}));

  file->CreateIndex("NAME", "D", {TIndexOption::ixExpression, TIndexOption::ixPrimary});
  file->SetUpdateAllTags(false);
  table_.ReadIndexedRecord(first, buffer_.data());
  file->Insert(first, buffer_.data());
  table_.ReadIndexedRecord(second, buffer_.data());
  try {
    file->Insert(second, buffer_.data());
    FAIL();
  } catch (const EDbfError& e) {
    // The message names record 1, the one whose key is already in the tag, and not record 2, whose
    // insertion failed. The key is shown without its padding blanks.
    EXPECT_STREQ(e.what(), "Key violation. (Key already present in file).\r\nIndex: D\r\nRecord=1 Key='same'.");
  }
  // The refused record is not written: the table holds the first alone.
  table_.Record(second)[0] = '*';
  EXPECT_EQ(Walk(*file), (std::vector<int64_t>{first}));
}

TEST_F(IndexFileTest, FullLeafSplitsUnderANewRoot) {
  // LONGTEXT keys in an .ndx: 68-byte entries, 7 keys a page.
  for (int i = 0; i < 8; ++i) AddRecord(std::string(1, static_cast<char>('a' + i)));
  auto file = Create("s.ndx");
  file->CreateIndex("LONGTEXT", "S", {TIndexOption::ixExpression});
  // Seven entries of 68 bytes take 476 of the page's 512 bytes, so the leaf is exactly full and
  // the eighth key has to split it.
  for (int64_t n = 1; n <= 7; ++n) {
    table_.ReadIndexedRecord(n, buffer_.data());
    file->Insert(n, buffer_.data());
  }
  file->Flush();
  std::string bytes = ReadAll(PathOf("s.ndx"));
  EXPECT_EQ(ReadU32Le(U8(bytes, 0)), 1u);  // still one leaf as root
  table_.ReadIndexedRecord(8, buffer_.data());
  file->Insert(8, buffer_.data());
  file->Flush();
  bytes = ReadAll(PathOf("s.ndx"));
  const uint32_t root = ReadU32Le(U8(bytes, 0));
  ASSERT_NE(root, 1u);
  // In an .ndx a page is one 512-byte block, so a page number times 512 is its offset.
  const size_t r = root * 512;
  // The root counts one key though it has two children: the last child has no key of its own.
  ASSERT_EQ(ReadU32Le(U8(bytes, r)), 1u);                  // one key
  EXPECT_EQ(ReadU32Le(U8(bytes, r + 4)), 1u);              // to the old page
  const uint32_t left_count = ReadU32Le(U8(bytes, 512));
  // After the 4-byte count come 68-byte entries with the key 8 bytes in. With a left count of 4,
  // for example, the last key would start at 512 + 4 + 3 * 68 + 8 = 728.
  const std::string left_last(bytes.data() + 512 + 4 + (left_count - 1) * 68 + 8, 1);
  EXPECT_EQ(std::string(bytes.data() + r + 12, 1), left_last);  // the left page's last key
  // The right child's number sits in the second entry slot, one past the single key that the root
  // counts.
  const uint32_t right = ReadU32Le(U8(bytes, r + 4 + 68));
  EXPECT_NE(right, 0u);
  // The exact split point is left open; what must hold is that no key is lost or doubled between
  // the two leaves.
  EXPECT_EQ(left_count + ReadU32Le(U8(bytes, right * 512)), 8u);
  EXPECT_EQ(Walk(*file), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// 0.0 and -0.0 compare equal but differ in their sign bit. The unique tag must treat them as one
// key, so the second insertion is skipped and the first record remains.
TEST_F(IndexFileTest, NegativeZeroAndZeroAreOneKeyInMdx) {
  const int64_t zero = AddRecord("a", 0.0);
  AddRecord("b", -0.0);
  auto file = Create("z.mdx");
  file->CreateIndex("AMOUNT", "Z", {TIndexOption::ixExpression, TIndexOption::ixUnique});
  InsertAll(*file);
  EXPECT_EQ(Walk(*file), (std::vector<int64_t>{zero}));
}

TEST_F(IndexFileTest, NextPassesEveryEntryOfTheSameRecord) {
  AddRecord("a");
  AddRecord("b");
  auto file = Create("n.ndx");
  file->CreateIndex("NAME", "N", {TIndexOption::ixExpression});
  table_.ReadIndexedRecord(1, buffer_.data());
  file->Insert(1, buffer_.data());
  // The tag is not unique, so the same key and record number are stored twice. The walk must still
  // give record 1 once before it goes on to record 2.
  file->Insert(1, buffer_.data());
  table_.ReadIndexedRecord(2, buffer_.data());
  file->Insert(2, buffer_.data());
  EXPECT_EQ(Walk(*file), (std::vector<int64_t>{1, 2}));
}

// The keys start in the order a (4), c (2), k (1), x (3). The test then follows them through one
// changed key and one deletion.
TEST_F(IndexFileTest, FindUpdateAndDelete) {
  for (const char* name : {"k", "c", "x", "a"}) AddRecord(name);
  auto file = Create("f.ndx");
  file->CreateIndex("NAME", "F", {TIndexOption::ixExpression});
  InsertAll(*file);
  // The probe is filled with blanks to the full key length, as stored text keys are, and has no
  // terminating NUL; the length goes to PrepareKey instead.
  const char probe[10] = {'c', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const uint8_t* key = file->PrepareKey(probe, ET::etString, 10);
  // Find returns 0 for an exact match. Any other result still leaves a usable position, as the
  // search for "d" below shows.
  EXPECT_EQ(file->Find(0, key), 0);
  EXPECT_EQ(file->CurrentRecordNo(), 2);
  EXPECT_TRUE(file->CompareToCurrent(key));
  EXPECT_NE(file->Find(0, file->PrepareKey("d         ", ET::etString, 10)), 0);
  EXPECT_EQ(file->CurrentRecordNo(), 1);  // the next greater key: "k"

  // This is a copy because the next line edits the record in place, and Update needs the old
  // content to find and remove the old key.
  std::vector<uint8_t> old_record = table_.Record(3);
  table_.Source().SetText(table_.Record(3), "NAME", "b");
  // Key "x" is replaced by "b", so record 3 moves from the end to between "a" and "c".
  file->Update(3, old_record.data(), table_.Record(3).data());
  EXPECT_EQ(Walk(*file), (std::vector<int64_t>{4, 3, 2, 1}));
  file->Delete(2, table_.Record(2).data());
  table_.Record(2)[0] = '*';  // the record deleted with its keys
  EXPECT_EQ(Walk(*file), (std::vector<int64_t>{4, 3, 1}));
  // Record 1 is still in the tag, the entry of record 2 has just been removed, and 99 was never
  // added.
  EXPECT_TRUE(file->GotoRecordNo(1));
  EXPECT_FALSE(file->GotoRecordNo(2));
  EXPECT_FALSE(file->GotoRecordNo(99));
}

// 300 keys at seven a page need at least 43 leaves, so the range has to hold across page borders
// and inner pages.
TEST_F(IndexFileTest, RangesLimitTheWalk) {
  for (int i = 0; i < 300; ++i) {
    char name[16];
    // Leading zeros make text order equal to number order. Counter i becomes record i + 1, so
    // "00100" is record 101.
    std::snprintf(name, sizeof name, "%05d", i);
    AddRecord(name);
  }
  auto file = Create("g.ndx");
  file->CreateIndex("LONGTEXT", "G", {TIndexOption::ixExpression});
  InsertAll(*file);
  std::string low(60, ' ');
  low.replace(0, 5, "00100");
  std::string high(60, ' ');
  high.replace(0, 5, "00110");
  ASSERT_EQ(file->Find(0, file->PrepareKey(low.data(), ET::etString, 60)), 0);
  // The limit is taken from the entry the file stands on, so each Find must succeed before its
  // range call.
  file->SetRangeLow();
  ASSERT_EQ(file->Find(0, file->PrepareKey(high.data(), ET::etString, 60)), 0);
  file->SetRangeHigh();
  std::vector<int64_t> expected;
  // Both limits belong to the range: "00100" to "00110" are eleven records, 101 to 111.
  for (int64_t n = 101; n <= 111; ++n) expected.push_back(n);
  EXPECT_EQ(Walk(*file), expected);
  std::vector<int64_t> backward;
  // Last stands behind the last entry of the range, so Prev starts with record 111. Each number is
  // put in front, which makes the list comparable with the forward one.
  file->Last();
  while (file->Prev()) backward.insert(backward.begin(), file->CurrentRecordNo());
  EXPECT_EQ(backward, expected);
  file->ClearRange();
  EXPECT_EQ(Walk(*file).size(), 300u);
}

// Positions are estimates from the tree and not exact counts. What callers can rely on is 0 before
// the first entry, a strict increase along the walk and kLastRecordNo past the end.
TEST_F(IndexFileTest, ApproximatePositionsGrowAlongTheWalk) {
  for (int i = 0; i < 200; ++i) AddRecord(std::to_string(1000 + i));
  auto file = Create("p.ndx");
  file->CreateIndex("LONGTEXT", "P", {TIndexOption::ixExpression});
  InsertAll(*file);
  // The estimate may exceed the real number of entries but must not fall below it here.
  EXPECT_GE(file->ApproximateRecordCount(), 200);
  file->First();
  EXPECT_EQ(file->ApproximateRecNo(), 0);
  int64_t previous = 0;
  while (file->Next()) {
    const int64_t position = file->ApproximateRecNo();
    EXPECT_GT(position, previous);
    previous = position;
  }
  EXPECT_EQ(file->ApproximateRecNo(), TIndexFile::kLastRecordNo);
  // Position 1 leads back to the first entry, which holds the smallest key, "1000", and so record
  // 1.
  file->SetApproximateRecNo(1);
  EXPECT_EQ(file->CurrentRecordNo(), 1);
}

// The refusals build on each other: the two failed calls at the start must leave no tag behind, or
// the loop to the limit would fail before its end.
TEST_F(IndexFileTest, CreateIndexRefusals) {
  auto file = Create("c.mdx");
  try {
    file->CreateIndex("DAY", "D", {TIndexOption::ixExpression});
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(), "Invalid index type: can only be string or float.");
  }
  // DTOC cannot be used in this index expression, and the error is of another class than the one
  // for a wrong key type.
  EXPECT_THROW(file->CreateIndex("DTOC(DAY)", "D", {TIndexOption::ixExpression}), EDbfFile);
  for (int i = 0; i < TIndexFile::kMaxTags; ++i) {
    file->CreateIndex("NAME", "T" + std::to_string(i), {TIndexOption::ixExpression});
  }
  try {
    file->CreateIndex("NAME", "ONEMORE", {TIndexOption::ixExpression});
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(), "Can not create index: too many indexes in file.");
  }
  // The tag is found without regard to case. Those behind it move up one place, so T6 goes from
  // position 6 to 5 and 46 of the 47 remain.
  file->DeleteIndex("t5");
  EXPECT_EQ(file->TagCount(), 46);
  EXPECT_EQ(file->IndexOfTag("T6"), 5);
  file->Close();

  // Adding a tag needs exclusive access, so the same call that worked above is refused on a shared
  // open.
  auto shared = Reopen("c.mdx", TFileAccessMode::amOpenShared);
  ASSERT_TRUE(shared->Open());
  try {
    shared->CreateIndex("NAME", "X", {TIndexOption::ixExpression});
    FAIL();
  } catch (const EDbfError& e) {
    EXPECT_STREQ(e.what(), "Exclusive access is required for this operation.");
  }
}

// The file really holds 47 tags and its stored count is then raised to 200. The count must be
// limited at opening, since the tag table would otherwise be read beyond its last entry.
TEST_F(IndexFileTest, TagCountAbove47IsReadAs47) {
  {
    auto file = Create("m.mdx");
    for (int i = 0; i < TIndexFile::kMaxTags; ++i) {
      file->CreateIndex("NAME", "T" + std::to_string(i), {TIndexOption::ixExpression});
    }
    file->Close();
  }
  std::string bytes = ReadAll(PathOf("m.mdx"));
  // Byte 28 of the file header holds the number of tags.
  PutU16(bytes, 28, 200);
  WriteAll(PathOf("m.mdx"), bytes);
  auto file = Reopen("m.mdx", TFileAccessMode::amReadOnly);
  ASSERT_TRUE(file->Open());
  EXPECT_EQ(file->TagCount(), TIndexFile::kMaxTags);
}

// Two file objects stand for two users of one file. The reader has already read the empty tree
// when the writer fills it, so it must notice the change and read the pages again.
TEST_F(IndexFileTest, SharedOpensSeeEachOthersKeys) {
  // Forty 60-byte keys at seven a page need at least six leaves, so the root the reader first saw
  // cannot stay the only page.
  for (int i = 0; i < 40; ++i) AddRecord("k" + std::to_string(100 + i));
  {
    auto file = Create("sh.ndx");
    file->CreateIndex("LONGTEXT", "SH", {TIndexOption::ixExpression});
    file->Close();
  }
  auto writer = Reopen("sh.ndx", TFileAccessMode::amOpenShared);
  auto reader = Reopen("sh.ndx", TFileAccessMode::amOpenShared);
  ASSERT_TRUE(writer->Open());
  ASSERT_TRUE(reader->Open());
  reader->SelectIndex("SH");
  writer->SelectIndex("SH");
  // The records come as the writer adds their keys: before, all are
  // deleted, as a walk through an empty tag must find them.
  for (int64_t n = 1; n <= 40; ++n) table_.Record(n)[0] = '*';
  // The first byte of a record is its deletion mark: '*' means deleted, a blank means live.
  EXPECT_TRUE(Walk(*reader).empty());
  for (int64_t n = 1; n <= 40; ++n) table_.Record(n)[0] = ' ';
  // Enough keys to split pages under the reader's loaded root.
  InsertAll(*writer);
  std::vector<int64_t> expected;
  for (int64_t n = 1; n <= 40; ++n) expected.push_back(n);
  EXPECT_EQ(Walk(*reader), expected);
  writer->Delete(7, table_.Record(7).data());
  table_.Record(7)[0] = '*';
  // The list starts with record 1, so offset 6 is record 7, the one just removed by the writer.
  expected.erase(expected.begin() + 6);
  EXPECT_EQ(Walk(*reader), expected);
  EXPECT_TRUE(reader->GotoRecordNo(8));
  EXPECT_FALSE(reader->GotoRecordNo(7));
}

class IndexLocaleTest : public IndexFileTest {
 protected:
  // An .mdx made for a table of driver `index_id`, opened for a table of
  // driver `table_id`.
  std::unique_ptr<TIndexFile> OpenFor(uint8_t index_id, uint8_t table_id, bool dbase3 = false) {
    // The table first poses as one of driver `index_id`, and the new file records that driver. The
    // switch to `table_id` further down creates the mismatch that Open has to judge.
    table_.language_id_ = index_id;
    table_.dbase3_ = dbase3;
    // Each call gets a new file name, so one test can prepare several files without meeting an
    // earlier one.
    const std::string name = "l" + std::to_string(++made_) + ".mdx";
    {
      auto file = Create(name);
      file->CreateIndex("NAME", "L", {TIndexOption::ixExpression});
      file->Close();
    }
    table_.language_id_ = table_id;
    // Returned unopened, so a handler can be set before Open compares the drivers.
    return Reopen(name);
  }
  int made_ = 0;
};

// The three files have the same mismatch and differ in the answer given. With no handler the open
// fails; lsNoEdit opens the file but stops key maintenance; lsBinary opens it with bytewise order
// and keeps the keys maintained.
TEST_F(IndexLocaleTest, MismatchRefusesTheOpenUnlessTheHandlerAllowsIt) {
  auto refused = OpenFor(0x26, 0x8E);
  EXPECT_FALSE(refused->Open());
  EXPECT_FALSE(refused->IsOpen());

  auto no_edit = OpenFor(0x26, 0x8E);
  TLocaleError seen = TLocaleError::leNone;
  // The handler captures `seen` by reference and is called during Open, so the variable must still
  // be alive then.
  no_edit->SetOnLocaleError([&](TLocaleError error, TLocaleSolution& solution) {
    seen = error;
    solution = TLocaleSolution::lsNoEdit;
  });
  ASSERT_TRUE(no_edit->Open());
  EXPECT_EQ(seen, TLocaleError::leTableIndexMismatch);
  no_edit->SelectIndex("L");
  EXPECT_FALSE(no_edit->KeysMaintained());
  EXPECT_EQ(no_edit->Locale(), 0x0402);  // the table's own locale orders the keys

  auto binary = OpenFor(0x26, 0x8E);
  binary->SetOnLocaleError([](TLocaleError, TLocaleSolution& solution) { solution = TLocaleSolution::lsBinary; });
  ASSERT_TRUE(binary->Open());
  EXPECT_EQ(binary->Locale(), TIndexFile::kBinaryLocale);
  binary->SelectIndex("L");
  EXPECT_TRUE(binary->KeysMaintained());
}

// Driver 0x26 leads to locale 0x0419. With a dBase III table and driver 0 in the index there is
// nothing to derive a locale from, and the binary one is used.
TEST_F(IndexLocaleTest, LocaleComesFromTheDriverTable) {
  auto same = OpenFor(0x26, 0x26);
  ASSERT_TRUE(same->Open());
  EXPECT_EQ(same->Locale(), 0x0419);

  // A dBase III table names no driver: the index's own driver decides.
  auto dbase3 = OpenFor(0x26, 0x00, true);
  ASSERT_TRUE(dbase3->Open());
  EXPECT_EQ(dbase3->Locale(), 0x0419);
  auto plain = OpenFor(0x00, 0x00, true);
  ASSERT_TRUE(plain->Open());
  EXPECT_EQ(plain->Locale(), TIndexFile::kBinaryLocale);

  // A driver without a locale: unknown, and then not available.
  auto unknown = OpenFor(0x00, 0x33);
  TLocaleError seen = TLocaleError::leNone;
  // The handler notes the error and leaves the solution alone, so the open still fails. Later
  // reports overwrite earlier ones, and the last is the one compared.
  unknown->SetOnLocaleError([&](TLocaleError error, TLocaleSolution&) { seen = error; });
  EXPECT_FALSE(unknown->Open());
  EXPECT_EQ(seen, TLocaleError::leNotAvailable);
}

TEST_F(IndexLocaleTest, CharacterKeysFollowTheLocaleCollation) {
  // In the Cyrillic collation letters sort alphabetically whatever their
  // case; bytewise, every capital comes before every small letter.
  table_.language_id_ = 0x26;
  // Driver and table kind are set before the file is created, because the order of the keys
  // depends on the locale derived from them.
  table_.dbase3_ = false;
  AddRecord("b");
  AddRecord("A");
  AddRecord("a");
  AddRecord("B");
  auto file = Create("o.mdx");
  file->CreateIndex("NAME", "O", {TIndexOption::ixExpression});
  InsertAll(*file);
  // The collation gives a, A, b, B, that is records 3, 2, 1, 4. A comparison of bytes would give
  // A, B, a, b, records 2, 4, 3, 1.
  EXPECT_EQ(Walk(*file), (std::vector<int64_t>{3, 2, 1, 4}));
}

class IndexDamageTest : public IndexFileTest {
 protected:
  // A one-tag .mdx with a few keys: header block 4, root 6.
  std::string MakeFile() {
    for (const char* name : {"a", "b", "c"}) AddRecord(name);
    auto file = Create("d.mdx");
    file->CreateIndex("NAME", "D", {TIndexOption::ixExpression});
    InsertAll(*file);
    // Closing completes the file on disk before its bytes are read as the image the damage tests
    // start from.
    file->Close();
    return ReadAll(PathOf("d.mdx"));
  }
  // Writes the image, then opens, selects and walks it within one try block, because damage may be
  // noticed at any of these steps. The result is the error text, or "opened" when the whole walk
  // succeeds.
  std::string OpenError(const std::string& bytes) {
    WriteAll(PathOf("d.mdx"), bytes);
    auto file = Reopen("d.mdx", TFileAccessMode::amReadOnly);
    try {
      file->Open();
      file->SelectIndex("D");
      Walk(*file);
    } catch (const EDbfError& e) {
      return e.what();
    }
    return "opened";
  }
};

// Each case changes a few bytes of the good image and expects the exact reason. The offsets follow
// from the layout: tag table at block 1, tag header at block 4, root page at block 6.
TEST_F(IndexDamageTest, DamagedFilesAreRefusedWithAReason) {
  const std::string good = MakeFile();
  const std::string prefix = "Index file \"" + PathOf("d.mdx") + "\" is damaged: tag \"D\", ";
  // The untouched image must pass first, or the errors below could come from the fixture and not
  // from the damage.
  EXPECT_EQ(OpenError(good), "opened");

  std::string too_many = good;
  // The first four bytes of a page are its key count, and 63 is the most a page can hold with
  // 16-byte entries.
  PutU32(too_many, 6 * 512, 64);
  EXPECT_EQ(OpenError(too_many), prefix + "page 6 holds 64 keys, more than 63.");
  // A full leaf is still a page: the count passes, and the entries past the
  // real keys (all NULs, record 0) are then refused as entries.
  PutU32(too_many, 6 * 512, 63);
  const std::string full = OpenError(too_many);
  // rfind with position 0 tests whether the text starts with the prefix.
  EXPECT_EQ(full.rfind(prefix, 0), 0u) << full;
  EXPECT_EQ(full.find("more than 63"), std::string::npos) << full;

  std::string root_outside = good;
  // The first field of the tag header is the number of the root page.
  PutU32(root_outside, 4 * 512, 500);
  EXPECT_EQ(OpenError(root_outside), prefix + "page 500 lies outside the file.");
  PutU32(root_outside, 4 * 512, 0);
  EXPECT_EQ(OpenError(root_outside), prefix + "page 0 lies outside the file.");

  std::string header_outside = good;
  // This is the first tag's entry in the tag table, whose first field points to the tag header.
  PutU32(header_outside, 512 + 32, 9000);
  EXPECT_EQ(OpenError(header_outside), prefix + "page 9000 lies outside the file.");

  // An inner root whose only child is itself.
  std::string loop = good;
  // A count of 0 with a page number at byte 8 makes an inner page with a single child. Pointing
  // that child at page 6 itself would make an unguarded descent endless.
  PutU32(loop, 6 * 512, 0);
  PutU32(loop, 6 * 512 + 8, 6);
  EXPECT_EQ(OpenError(loop), prefix + "page 6 appears twice on one path.");

  // A chain of inner pages 33 levels deep, each the only child of the one
  // before.
  std::string deep = good;
  // The new pages go behind the present end of the file, so their numbers start at its size in
  // blocks.
  const uint32_t first_block = static_cast<uint32_t>(deep.size() / 512);
  // Pages are two blocks long, so the numbers rise by 2. The child of the last page lies beyond
  // the end of the file, and 34 pages make sure that the depth limit is met before it.
  for (uint32_t level = 0; level < 34; ++level) {
    std::string page(1024, '\0');
    PutU32(page, 8, first_block + 2 * (level + 1));
    deep += page;
  }
  // The root field is changed last, to make the tag start at the head of the chain.
  PutU32(deep, 4 * 512, first_block);
  EXPECT_EQ(OpenError(deep), prefix + "the tree is deeper than 32 levels.");
}

// The key length is a field of the tag header at byte 12. After the cut, the other sizes must
// follow from 100 and not from 300: an entry is 4 + 100 = 104 bytes, and 1016 / 104 gives 9 keys a
// page.
TEST_F(IndexDamageTest, OversizedKeyLengthIsCutTo100) {
  std::string bytes = MakeFile();
  PutU16(bytes, 4 * 512 + 12, 300);
  WriteAll(PathOf("d.mdx"), bytes);
  auto file = Reopen("d.mdx", TFileAccessMode::amReadOnly);
  ASSERT_TRUE(file->Open());
  file->SelectIndexByNumber(0);
  EXPECT_EQ(file->KeyLength(), TIndexFile::kMaxKeyLength);
  EXPECT_EQ(file->EntryLength(), 104);
  EXPECT_EQ(file->MaxKeys(), 9);
}

}  // namespace
