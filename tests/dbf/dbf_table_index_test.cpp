// DBF tables with a production index: opening with every tag described, a
// missing .mdx, a tag the parser cannot compile, a locale mismatch, index
// order, keys following edits and failed writes, ranges, key searches,
// master and detail, and the dbf-dump tool over such a table.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dbf/base/dbf_common.h"
#include "dbf/base/dbf_error.h"
#include "dbf/file/dbf_file.h"
#include "dbf/expr/dbf_parser.h"
#include "dbf/table/dbf_table.h"
#include "platform/data/data_source.h"
#include "platform/io/file_access.h"
#include "platform/text/format_settings.h"
#include "platform/io/stream.h"
#include "platform/io/temp_files.h"
#include "tests/support/dbf_bytes.h"
#include "tests/dbf/support/file_size_limit.h"

namespace {

class DbfTableIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { FormatSettings().decimal_separator = ','; }
  std::string PathOf(const std::string& name) const { return folder_.Path() + name; }

  // T.DBF with names, amounts and groups, and a production index with the
  // tags BYNAME (NAME) and BYAMT (AMOUNT, descending).
  void MakeTable(uint8_t language_id = 0) {
    DbfBytes bytes;
    if (language_id != 0) bytes.LanguageId(language_id);
    bytes.Field("NAME", 'C', 10).Field("AMOUNT", 'N', 8, 2).Field("GRP", 'C', 2)
        .Record({"delta", "4.00", "b"})
        .Record({"alpha", "1.50", "a"})
        .Record({"charlie", "3.25", "b"})
        .Record({"bravo", "2.00", "a"});
    bytes.WriteTo(PathOf("T.DBF"));
    AddTags("T.DBF", {{"BYNAME", "NAME", false}, {"BYAMT", "AMOUNT", true}});
  }

  struct TTag {
    const char* name;
    const char* expression;
    bool descending;
  };
  void AddTags(const std::string& table, const std::vector<TTag>& tags) {
    TDbfFile file(PathOf(table));
    file.SetMode(TFileAccessMode::amOpenExclusive);
    file.Open();
    for (const TTag& tag : tags) {
      TIndexOptions options{TIndexOption::ixExpression};
      if (tag.descending) options.Include(TIndexOption::ixDescending);
      ASSERT_NE(file.OpenIndex(tag.name, tag.expression, options, true), nullptr);
    }
    file.Close();
  }

  void Point(TDbfTable& table, const std::string& name = "T.DBF") {
    table.SetFilePath(folder_.Path());
    table.SetTableName(name);
  }

  static std::vector<std::string> Walk(TDbfTable& table, const std::string& field_name = "NAME") {
    std::vector<std::string> values;
    TField& field = table.FieldByName(field_name);
    for (table.First(); !table.Eof(); table.Next()) values.push_back(field.AsString());
    return values;
  }

  // Overwrites bytes of a file at offset.
  void Patch(const std::string& name, size_t offset, const std::string& bytes) {
    std::string content = ReadFileBytes(PathOf(name));
    content.replace(offset, bytes.size(), bytes);
    WriteFileBytes(PathOf(name), content);
  }

  TTempFolder folder_{PrivateTempFolder()};
};

TEST_F(DbfTableIndexTest, OpensWithEveryTagDescribedAndOrdersByIndexName) {
  MakeTable();
  EXPECT_NE(ReadFileBytes(PathOf("T.DBF"))[28], 0);  // the production-index flag
  TDbfTable table;
  Point(table);
  table.Open();
  ASSERT_EQ(table.Indexes().Count(), 2);
  EXPECT_EQ(table.Indexes()[0].Name(), "BYNAME");
  EXPECT_EQ(table.Indexes()[0].Expression(), "NAME");
  EXPECT_TRUE(table.Indexes()[1].Options().Contains(TIndexOption::ixDescending));
  EXPECT_EQ(Walk(table), (std::vector<std::string>{"delta", "alpha", "charlie", "bravo"}));
  table.SetIndexName("byname");
  EXPECT_EQ(Walk(table), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
  table.SetIndexName("BYAMT");
  EXPECT_EQ(Walk(table), (std::vector<std::string>{"delta", "charlie", "bravo", "alpha"}));
  // A name that names no open index once walked in physical order as if it
  // were the order asked for; it is refused, and the order stays.
  try {
    table.SetIndexName("NOSUCH");
    ADD_FAILURE() << "ordered by a tag that does not exist";
  } catch (const EDbfError& error) {
    EXPECT_EQ(error.what(), "Index \"NOSUCH\" is not open on table \"" + PathOf("T.DBF") +
                                "\": it is no tag of its production index, nor an index file declared before "
                                "opening.");
  }
  EXPECT_EQ(table.IndexName(), "BYAMT");
  EXPECT_EQ(Walk(table), (std::vector<std::string>{"delta", "charlie", "bravo", "alpha"}));
  table.SetIndexName("");
  EXPECT_EQ(Walk(table), (std::vector<std::string>{"delta", "alpha", "charlie", "bravo"}));
  table.SetIndexName("BYNAME");
  table.Close();
  table.Open();  // the index name holds across an open
  EXPECT_EQ(Walk(table), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
}

TEST_F(DbfTableIndexTest, IndexWrittenByAnotherProgramOpensAndIsKeptUpToDate) {
  DbfBytes bytes;
  bytes.IndexFlag(1).Field("NAME", 'C', 10).Field("GRP", 'C', 2)
      .Record({"delta", "b"}).Record({"alpha", "a"}).Record({"charlie", "c"}).Record({"bravo", "a"});
  bytes.WriteTo(PathOf("T.DBF"));
  MdxBytes()
      .Tag("BYNAME", "NAME", 10, {{"alpha", 2}, {"bravo", 4}, {"charlie", 3}, {"delta", 1}})
      .Tag("BYGRP", "GRP", 2, {{"c", 3}, {"b", 1}, {"a", 2}, {"a", 4}}, true)
      .WriteTo(PathOf("T.MDX"));
  {
    TDbfTable table;
    Point(table);
    table.Open();
    ASSERT_EQ(table.Indexes().Count(), 2);
    EXPECT_EQ(table.Indexes()[0].Name(), "BYNAME");
    EXPECT_EQ(table.Indexes()[1].Name(), "BYGRP");
    table.SetIndexName("BYNAME");
    EXPECT_EQ(Walk(table), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
    table.SetIndexName("BYGRP");
    EXPECT_EQ(Walk(table, "GRP"), (std::vector<std::string>{"c", "b", "a", "a"}));
    table.Append();
    table.FieldByName("NAME").SetAsString("beta");
    table.FieldByName("GRP").SetAsString("bb");
    table.Post();
    table.Close();
  }
  TDbfTable table;
  Point(table);
  table.SetReadOnly(true);
  table.SetIndexName("BYNAME");
  table.Open();
  EXPECT_EQ(Walk(table), (std::vector<std::string>{"alpha", "beta", "bravo", "charlie", "delta"}));
  table.SetIndexName("BYGRP");
  EXPECT_EQ(Walk(table, "GRP"), (std::vector<std::string>{"c", "bb", "b", "a", "a"}));
}

// A tag name that fills all 11 bytes of its slot was read whole in one place
// and cut to 10 in another, so the tag looked missing and a read-only open
// rebuilt it, writing into the production index.
TEST_F(DbfTableIndexTest, ReadOnlyOpenWithAFullLengthTagNameWritesNothing) {
  DbfBytes bytes;
  bytes.IndexFlag(1).Field("NAME", 'C', 10).Record({"delta"}).Record({"alpha"});
  bytes.WriteTo(PathOf("T.DBF"));
  MdxBytes().Tag("ABCDEFGHIJK", "NAME", 10, {{"alpha", 2}, {"delta", 1}}).WriteTo(PathOf("T.MDX"));
  const std::string mdx_before = ReadFileBytes(PathOf("T.MDX"));
  const std::string dbf_before = ReadFileBytes(PathOf("T.DBF"));
  {
    TDbfTable table;
    Point(table);
    table.SetReadOnly(true);
    table.Open();
    ASSERT_EQ(table.Indexes().Count(), 1);
    EXPECT_EQ(table.Indexes()[0].Name(), "ABCDEFGHIJK");
    table.SetIndexName("ABCDEFGHIJK");
    EXPECT_EQ(Walk(table), (std::vector<std::string>{"alpha", "delta"}));
  }
  EXPECT_TRUE(ReadFileBytes(PathOf("T.MDX")) == mdx_before) << "the production index was written";
  EXPECT_TRUE(ReadFileBytes(PathOf("T.DBF")) == dbf_before) << "the table was written";
}

// A tag named "../EVIL.NDX" once created a file outside the table's folder,
// and a tag name with a dot made a read-only open look for a file.
TEST_F(DbfTableIndexTest, TagNamesThatArePathsAreRefused) {
  for (const std::string tag : {"../EVIL.NDX", "A.B", "A\\B"}) {
    for (bool read_only : {false, true}) {
      DbfBytes bytes;
      bytes.IndexFlag(1).Field("NAME", 'C', 10).Record({"delta"});
      bytes.WriteTo(PathOf("T.DBF"));
      MdxBytes().Tag(tag, "NAME", 10, {{"delta", 1}}).WriteTo(PathOf("T.MDX"));
      TDbfTable table;
      Point(table);
      table.SetReadOnly(read_only);
      try {
        table.Open();
        ADD_FAILURE() << tag;
      } catch (const EDbfError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Index file \"" + PathOf("T.MDX") + "\" is damaged: tag name \"" + tag +
                      "\" is not a name (it holds a path separator or a dot).");
      }
      EXPECT_FALSE(std::filesystem::exists(PathOf("../EVIL.NDX"))) << tag;
    }
  }
}

// An index whose inner page names one leaf again and again once walked that
// leaf over and over (for deeper trees almost without end): a walk enters
// each page at most once and stops at the first one it meets again.
TEST_F(DbfTableIndexTest, AWalkThatMeetsAPageAgainStopsWithTheDamage) {
  DbfBytes bytes;
  bytes.IndexFlag(1).Field("NAME", 'C', 10).Record({"delta"}).Record({"alpha"});
  bytes.WriteTo(PathOf("T.DBF"));
  std::string mdx = MdxBytes().Tag("BYNAME", "NAME", 10, {{"alpha", 2}, {"delta", 1}}).Build();
  // A new root at block 8 with three pointers, all to the leaf at block 6.
  constexpr size_t kBlock = 512;
  constexpr size_t kEntryLength = 16;
  mdx.resize(10 * kBlock, '\0');
  mdx.replace(32, 4, U32Le(10));
  mdx.replace(4 * kBlock, 4, U32Le(8));
  const size_t root = 8 * kBlock;
  mdx.replace(root, 4, U32Le(2));
  const char* keys[] = {"alpha     ", "delta     "};
  for (size_t entry = 0; entry < 3; ++entry) {
    mdx.replace(root + 8 + entry * kEntryLength, 4, U32Le(6));
    if (entry < 2) mdx.replace(root + 12 + entry * kEntryLength, 10, keys[entry]);
  }
  WriteFileBytes(PathOf("T.MDX"), mdx);
  TDbfTable table;
  Point(table);
  table.SetReadOnly(true);
  table.SetIndexName("BYNAME");
  table.Open();
  std::vector<std::string> walked;
  try {
    TField& field = table.FieldByName("NAME");
    for (table.First(); !table.Eof() && walked.size() < 100; table.Next()) walked.push_back(field.AsString());
    ADD_FAILURE() << "walked " << walked.size() << " rows";
  } catch (const EDbfError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Index file \"" + PathOf("T.MDX") + "\" is damaged: ", 0), 0u)
        << error.what();
  }
  EXPECT_LE(walked.size(), 2u);
}

// Inner pages ten levels deep, each with three entries naming the one page
// below, over a two-record leaf: weighted as full pages, the record count
// read 2147483647 for a file of fourteen nodes.
TEST_F(DbfTableIndexTest, TheRecordCountInTagOrderStaysWithinWhatTheIndexFileCanHold) {
  DbfBytes bytes;
  bytes.IndexFlag(1).Field("NAME", 'C', 10).Record({"delta"}).Record({"alpha"});
  bytes.WriteTo(PathOf("T.DBF"));
  std::string mdx = MdxBytes().Tag("BYNAME", "NAME", 10, {{"alpha", 2}, {"delta", 1}}).Build();
  constexpr size_t kBlock = 512;
  constexpr size_t kEntryLength = 16;
  constexpr size_t kLevels = 10;
  const size_t blocks = 8 + 2 * kLevels;
  mdx.resize(blocks * kBlock, '\0');
  mdx.replace(32, 4, U32Le(static_cast<uint32_t>(blocks)));
  mdx.replace(4 * kBlock, 4, U32Le(8));  // the root: the first inner page
  const char* keys[] = {"alpha     ", "delta     "};
  for (size_t level = 0; level < kLevels; ++level) {
    const size_t page = (8 + 2 * level) * kBlock;
    const uint32_t child = level + 1 < kLevels ? static_cast<uint32_t>(10 + 2 * level) : 6;
    mdx.replace(page, 4, U32Le(2));
    for (size_t entry = 0; entry < 3; ++entry) {
      mdx.replace(page + 8 + entry * kEntryLength, 4, U32Le(child));
      if (entry < 2) mdx.replace(page + 12 + entry * kEntryLength, 10, keys[entry]);
    }
  }
  WriteFileBytes(PathOf("T.MDX"), mdx);
  TDbfTable table;
  Point(table);
  table.SetReadOnly(true);
  table.SetIndexName("BYNAME");
  table.Open();
  EXPECT_GE(table.RecordCount(), 2);
  EXPECT_LE(table.RecordCount(), static_cast<int>(blocks / 2) * 63);
  // The walk itself meets the leaf again at once and says so.
  try {
    for (table.First(); !table.Eof(); table.Next()) {
    }
    ADD_FAILURE() << "the walk ended without the damage";
  } catch (const EDbfError& error) {
    EXPECT_NE(std::string(error.what()).find("is damaged"), std::string::npos) << error.what();
  }
}

// Keys out of order in a read-only (shared) open: each step re-finds its
// position by key first, the search lands on an earlier entry, and the walk
// in tag order went back and forth without end. A walk takes no more steps
// than the file holds keys and then says the index is damaged.
TEST_F(DbfTableIndexTest, AWalkOverKeysOutOfOrderEndsWithTheDamage) {
  const std::vector<std::vector<std::pair<std::string, uint32_t>>> orders = {
      {{"echo", 5}, {"delta", 4}, {"charlie", 3}, {"bravo", 2}, {"alpha", 1}},
      {{"alpha", 1}, {"delta", 4}, {"bravo", 2}, {"echo", 5}, {"charlie", 3}},
      {{"charlie", 3}, {"alpha", 1}, {"echo", 5}, {"bravo", 2}, {"delta", 4}},
  };
  for (const auto& keys : orders) {
    SCOPED_TRACE(keys.front().first);
    DbfBytes bytes;
    bytes.IndexFlag(1).Field("NAME", 'C', 10);
    for (const char* name : {"alpha", "bravo", "charlie", "delta", "echo"}) bytes.Record({name});
    bytes.WriteTo(PathOf("T.DBF"));
    MdxBytes().Tag("BYNAME", "NAME", 10, keys).WriteTo(PathOf("T.MDX"));
    TDbfTable table;
    Point(table);
    table.SetReadOnly(true);
    table.SetIndexName("BYNAME");
    table.Open();
    size_t walked = 0;
    try {
      for (table.First(); !table.Eof() && walked < 100000; table.Next()) ++walked;
    } catch (const EDbfError& error) {
      EXPECT_NE(std::string(error.what()).find("is damaged"), std::string::npos) << error.what();
    }
    EXPECT_LT(walked, 1000u);
  }
}

// The input the fuzzer found it with: a 300-record table whose index the
// reader wrote, with one key and two entries changed. Walking tag BYNAME
// read-only went back and forth without end.
TEST_F(DbfTableIndexTest, TheFuzzedIndexWithKeysOutOfOrderEndsItsWalks) {
  const std::string fixtures = std::string(MIROL_SOURCE_DIR) + "/tests/dbf/fixtures/";
  WriteFileBytes(PathOf("T.DBF"), ReadFileBytes(fixtures + "keys_out_of_order.dbf"));
  WriteFileBytes(PathOf("T.MDX"), ReadFileBytes(fixtures + "keys_out_of_order.mdx"));
  TDbfTable table;
  Point(table);
  table.SetReadOnly(true);
  table.Open();
  ASSERT_GT(table.Indexes().Count(), 0);
  for (int tag = 0; tag < table.Indexes().Count(); ++tag) {
    SCOPED_TRACE(table.Indexes()[tag].Name());
    size_t walked = 0;
    try {
      table.SetIndexName(table.Indexes()[tag].Name());
      for (table.First(); !table.Eof() && walked < 100000; table.Next()) ++walked;
    } catch (const EDbfError& error) {
      EXPECT_NE(std::string(error.what()).find("is damaged"), std::string::npos) << error.what();
    }
    EXPECT_LT(walked, 10000u);
  }
}

// Three tables the fuzzer found (a table, its memo and its production index
// each) whose damaged index kept a read-only walk in tag order busy for
// minutes: re-finding the position before each step carried a key search
// from leaf to leaf through inner pages that name the same leaves again and
// again. Each walk, forward and back, ends with the damage named.
TEST_F(DbfTableIndexTest, TheFuzzedIndexesThatHeldAWalkAreRefusedAsDamaged) {
  const std::string fixtures = std::string(MIROL_SOURCE_DIR) + "/tests/dbf/fixtures/";
  for (const char* name : {"mdx_hang_a", "mdx_hang_b", "mdx_hang_c"}) {
    SCOPED_TRACE(name);
    for (const char* extension : {"DBF", "DBT", "MDX"}) {
      std::string lower = extension;
      for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
      WriteFileBytes(PathOf(std::string("T.") + extension), ReadFileBytes(fixtures + name + "." + lower));
    }
    TDbfTable table;
    Point(table);
    table.SetReadOnly(true);
    // The records' own damage (an amount that is no number) is not what
    // this is about.
    table.SetNonNumbersAsZero(true);
    table.Open();
    ASSERT_GT(table.Indexes().Count(), 0);
    int refused = 0;
    for (int tag = 0; tag < table.Indexes().Count(); ++tag) {
      SCOPED_TRACE(table.Indexes()[tag].Name());
      for (bool forward : {true, false}) {
        size_t walked = 0;
        try {
          table.SetIndexName(table.Indexes()[tag].Name());
          if (forward) {
            for (table.First(); !table.Eof() && walked < 100000; table.Next()) ++walked;
          } else {
            for (table.Last(); !table.Bof() && walked < 100000; table.Prior()) ++walked;
          }
        } catch (const EDbfError& error) {
          EXPECT_EQ(std::string(error.what()).find("Index file \"" + PathOf("T.MDX") + "\" is damaged: "), 0u)
              << error.what();
          ++refused;
        }
        EXPECT_LT(walked, 1000u);
        table.SetIndexName("");
      }
    }
    EXPECT_GT(refused, 0);
    table.Close();
  }
}

// A single index file is ordered by once it is declared among the indexes
// before opening; one that is not (or a tag the production index lacks)
// named at the open is refused, not walked in physical order.
TEST_F(DbfTableIndexTest, AnIndexFileOrdersTheTableOnlyWhenDeclaredBeforeOpening) {
  MakeTable();
  {
    TDbfFile file(PathOf("T.DBF"));
    file.SetMode(TFileAccessMode::amOpenExclusive);
    file.Open();
    ASSERT_NE(file.OpenIndex(PathOf("N.NDX"), "NAME", TIndexOptions(), true), nullptr);
    file.Close();
  }
  const std::string ndx_before = ReadFileBytes(PathOf("N.NDX"));
  for (const char* name : {"N.NDX", "NOSUCH"}) {
    SCOPED_TRACE(name);
    TDbfTable table;
    Point(table);
    table.SetReadOnly(true);
    table.SetIndexName(name);
    try {
      table.Open();
      ADD_FAILURE() << "opened in some order";
    } catch (const EDbfError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(std::string("Index \"") + name + "\" is not open on table \"", 0), 0u)
          << error.what();
    }
    EXPECT_FALSE(table.Active());
  }
  TDbfTable table;
  Point(table);
  table.SetReadOnly(true);
  table.Indexes().Add("N.NDX", "");
  table.SetIndexName("N.NDX");
  table.Open();
  EXPECT_EQ(Walk(table), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
  table.Close();
  EXPECT_EQ(ReadFileBytes(PathOf("N.NDX")), ndx_before);
}

// A damaged index was walked as success over a wrong set of records (36 of
// 300; 299 of 300; 38 forward and 112 backward). T.MDX here has one tag over
// two leaves under a root, written byte by byte: leaf A at block 6, leaf B
// at block 10, the root at block 8 with the last key of A pointing to A and
// then a pointer to B. Keys out of order (in a leaf, across leaves), a record
// number beyond the table or 0, and a leaf reached twice are each refused
// naming the index, walking forward and backward; the sound file walks all
// four records in order both ways.
TEST_F(DbfTableIndexTest, ADamagedIndexIsRefusedNotWalkedOverAWrongSetOfRecords) {
  using TKeys = std::vector<std::pair<std::string, uint32_t>>;
  struct Case {
    const char* what;
    TKeys leaf_a;
    TKeys leaf_b;
    uint32_t second_child;  // the root's pointer after leaf A's key
  };
  const TKeys sound_a = {{"alpha", 1}, {"bravo", 2}};
  const TKeys sound_b = {{"charlie", 3}, {"delta", 4}};
  const Case cases[] = {
      {"sound", sound_a, sound_b, 10},
      {"keys out of order in a leaf", {{"bravo", 2}, {"alpha", 1}}, sound_b, 10},
      {"keys out of order across leaves", sound_a, {{"aaron", 3}, {"delta", 4}}, 10},
      {"a record beyond the table", sound_a, {{"charlie", 3}, {"delta", 5}}, 10},
      {"record 0", {{"alpha", 0}, {"bravo", 2}}, sound_b, 10},
      {"a leaf reached twice", sound_a, sound_b, 6},
  };
  constexpr size_t kBlock = 512;
  constexpr size_t kEntryLength = 16;
  const auto put_entries = [&](std::string& mdx, size_t block, const TKeys& keys) {
    const size_t page = block * kBlock;
    mdx.replace(page, 4, U32Le(static_cast<uint32_t>(keys.size())));
    for (size_t entry = 0; entry < keys.size(); ++entry) {
      std::string key = keys[entry].first;
      key.resize(10, ' ');
      mdx.replace(page + 8 + entry * kEntryLength, 4, U32Le(keys[entry].second));
      mdx.replace(page + 12 + entry * kEntryLength, 10, key);
    }
  };
  DbfBytes bytes;
  bytes.IndexFlag(1).Field("NAME", 'C', 10);
  for (const char* name : {"alpha", "bravo", "charlie", "delta"}) bytes.Record({name});
  bytes.WriteTo(PathOf("T.DBF"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string mdx = MdxBytes().Tag("BYNAME", "NAME", 10, c.leaf_a).Build();
    mdx.resize(12 * kBlock, '\0');
    mdx.replace(32, 4, U32Le(12));            // blocks in use
    mdx.replace(4 * kBlock, 4, U32Le(8));     // the tag's root
    put_entries(mdx, 8, {{c.leaf_a.back().first, 6}, {c.leaf_b.back().first, c.second_child}});
    mdx.replace(8 * kBlock, 4, U32Le(1));     // one key, two pointers
    put_entries(mdx, 10, c.leaf_b);
    WriteFileBytes(PathOf("T.MDX"), mdx);
    for (bool forward : {true, false}) {
      SCOPED_TRACE(forward ? "forward" : "backward");
      TDbfTable table;
      Point(table);
      table.SetReadOnly(true);
      table.SetIndexName("BYNAME");
      std::vector<std::string> walked;
      try {
        // The open goes to the first record already.
        table.Open();
        TField& field = table.FieldByName("NAME");
        if (forward) {
          for (table.First(); !table.Eof() && walked.size() < 100; table.Next()) walked.push_back(field.AsString());
        } else {
          for (table.Last(); !table.Bof() && walked.size() < 100; table.Prior()) walked.push_back(field.AsString());
        }
        if (std::string(c.what) != "sound") ADD_FAILURE() << "walked " << walked.size() << " records as success";
      } catch (const EDbfError& error) {
        EXPECT_NE(std::string(c.what), "sound") << error.what();
        EXPECT_EQ(std::string(error.what()).rfind("Index file \"" + PathOf("T.MDX") + "\" is damaged: ", 0), 0u)
            << error.what();
      }
      if (std::string(c.what) == "sound") {
        std::vector<std::string> expected = {"alpha", "bravo", "charlie", "delta"};
        if (!forward) std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(walked, expected);
      }
    }
  }
  EXPECT_EQ(ReadFileBytes(PathOf("T.DBF")), bytes.Build());
}

TEST_F(DbfTableIndexTest, MissingMdxIsHandledByOnIndexMissing) {
  MakeTable();
  std::remove(PathOf("T.mdx").c_str());
  TDbfTable table;
  Point(table);
  table.OnIndexMissing = [](TDbfTable&, bool& delete_link) { delete_link = false; };
  EXPECT_THROW(table.Open(), EAbort);  // ends silently
  EXPECT_FALSE(table.Active());
  table.OnIndexMissing = nullptr;
  table.Open();  // the link is dropped: no index
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.Indexes().Count(), 0);
}

TEST_F(DbfTableIndexTest, TagWithAnUnknownFunctionFailsAReadWriteOpenOnly) {
  MakeTable();
  const std::string mdx = ReadFileBytes(PathOf("T.mdx"));
  const uint32_t block = static_cast<uint8_t>(mdx[512 + 32]) | (static_cast<uint8_t>(mdx[512 + 33]) << 8);
  Patch("T.mdx", block * 512 + 24, std::string("DTOC(NAME)\0", 11));
  TDbfTable table;
  Point(table);
  try {
    table.Open();
    FAIL();
  } catch (const EDbfFile& e) {
    EXPECT_STREQ(e.what(), "Index based on unknown field \"DTOC\".");
  }
  EXPECT_FALSE(table.Active());

  // Reading needs no key: a read-only open leaves the tag out.
  table.SetReadOnly(true);
  table.Open();
  ASSERT_EQ(table.Indexes().Count(), 1);
  EXPECT_EQ(table.Indexes()[0].Name(), "BYAMT");
  EXPECT_THROW(table.SetIndexName("BYNAME"), EDbfError);
  EXPECT_EQ(table.CurrentIndex(), nullptr);
  EXPECT_EQ(Walk(table).size(), 4u);
  table.Close();

  // With the production flag clear the .mdx is not looked at.
  Patch("T.DBF", 28, std::string(1, '\0'));
  table.SetReadOnly(false);
  table.SetIndexName("");
  table.Open();
  EXPECT_EQ(table.Indexes().Count(), 0);
  EXPECT_EQ(Walk(table).size(), 4u);
}

TEST_F(DbfTableIndexTest, LocaleMismatchOpensWithoutTheIndexUnlessAllowed) {
  MakeTable(0x26);
  Patch("T.mdx", 31, std::string(1, '\x65'));
  TDbfTable table;
  Point(table);
  table.Open();
  EXPECT_EQ(table.Indexes().Count(), 0);
  EXPECT_EQ(table.DbfFile()->ProductionIndex(), nullptr);
  EXPECT_EQ(Walk(table).size(), 4u);
  table.Close();

  TLocaleError seen = TLocaleError::leNone;
  table.OnLocaleError = [&](TDbfTable&, TLocaleError error, TLocaleSolution& solution) {
    seen = error;
    solution = TLocaleSolution::lsNoEdit;
  };
  table.Open();
  EXPECT_EQ(seen, TLocaleError::leTableIndexMismatch);
  EXPECT_EQ(table.Indexes().Count(), 2);
  table.SetIndexName("BYNAME");
  EXPECT_EQ(Walk(table), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
}

TEST_F(DbfTableIndexTest, KeysFollowInsertsEditsAndDeletes) {
  MakeTable();
  {
    TDbfTable table;
    Point(table);
    table.Open();
    table.SetIndexName("BYNAME");
    table.Append();
    table.FieldByName("NAME").SetAsString("aaron");
    table.FieldByName("AMOUNT").SetAsFloat(9);
    table.Post();
    EXPECT_EQ(table.FieldByName("NAME").AsString(), "aaron");  // the cursor stands on it
    EXPECT_EQ(Walk(table), (std::vector<std::string>{"aaron", "alpha", "bravo", "charlie", "delta"}));
    table.First();
    table.Next();  // alpha
    table.Edit();
    table.FieldByName("NAME").SetAsString("zulu");
    table.Post();
    EXPECT_EQ(Walk(table), (std::vector<std::string>{"aaron", "bravo", "charlie", "delta", "zulu"}));
    table.First();
    table.Delete();  // aaron
    EXPECT_EQ(Walk(table), (std::vector<std::string>{"bravo", "charlie", "delta", "zulu"}));
    table.SetIndexName("BYAMT");  // the other tag followed too
    EXPECT_EQ(Walk(table), (std::vector<std::string>{"delta", "charlie", "bravo", "zulu"}));
    table.Close();
  }
  TDbfTable table;
  Point(table);
  table.SetReadOnly(true);
  table.SetIndexName("BYNAME");
  table.Open();
  EXPECT_EQ(Walk(table), (std::vector<std::string>{"bravo", "charlie", "delta", "zulu"}));
  TIndexFile* index = table.CurrentIndex();
  ASSERT_NE(index, nullptr);
  EXPECT_FALSE(index->GotoRecordNo(5));  // the deleted record has no key left
}

TEST_F(DbfTableIndexTest, RecordsThatCannotBeWrittenLeaveTheKeysAsTheFileIs) {
  // Wide records make the table longer than its index, so a cap on the file
  // size lets the index pages be rewritten and stops only the table's writes.
  constexpr int kRecordSize = 1 + 10 + 250;
  DbfBytes bytes;
  bytes.Field("NAME", 'C', 10).Field("PAD", 'C', 250);
  for (const char* name : {"delta", "alpha", "charlie", "bravo"}) {
    for (int copy = 0; copy < 5; ++copy) bytes.Record({name, ""});
  }
  bytes.WriteTo(PathOf("T.DBF"));
  AddTags("T.DBF", {{"BYNAME", "NAME", false}});
  const size_t table_size = ReadFileBytes(PathOf("T.DBF")).size();
  const size_t last_record = table_size - 1 - kRecordSize;
  ASSERT_GT(last_record, ReadFileBytes(PathOf("T.MDX")).size());
  {
    TDbfTable table;
    Point(table);
    table.Open();
    table.Append();
    table.FieldByName("NAME").SetAsString("aaron");
    {
      ScopedFileSizeLimit limit(table_size);
      EXPECT_THROW(table.Post(), EStreamError);
    }
    table.Cancel();
    table.Last();  // the last "bravo", whose bytes lie past the next cap
    table.Edit();
    table.FieldByName("NAME").SetAsString("abel");
    {
      ScopedFileSizeLimit limit(last_record);
      EXPECT_THROW(table.Post(), EStreamError);
    }
    table.Cancel();
    table.Close();
  }
  TDbfTable table;
  Point(table);
  table.SetReadOnly(true);
  table.SetIndexName("BYNAME");
  table.Open();
  std::vector<std::string> expected;
  for (const char* name : {"alpha", "bravo", "charlie", "delta"}) expected.insert(expected.end(), 5, name);
  EXPECT_EQ(Walk(table), expected);
  // The index holds no entry of the record that never reached the file.
  TIndexFile* index = table.CurrentIndex();
  ASSERT_NE(index, nullptr);
  std::vector<int64_t> records;
  index->First();
  while (index->Next()) records.push_back(index->CurrentRecordNo());
  EXPECT_EQ(records.size(), 20u);
  EXPECT_EQ(std::count(records.begin(), records.end(), 21), 0);
}

TEST_F(DbfTableIndexTest, DistinctTagRefusesADuplicateAndWritesNothing) {
  MakeTable();
  {
    TDbfFile file(PathOf("T.DBF"));
    file.SetMode(TFileAccessMode::amOpenExclusive);
    file.Open();
    file.OpenIndex("UNAME", "NAME", {TIndexOption::ixExpression, TIndexOption::ixPrimary}, true);
    file.Close();
  }
  TDbfTable table;
  Point(table);
  table.Open();
  table.Append();
  table.FieldByName("NAME").SetAsString("bravo");
  EXPECT_THROW(table.Post(), EDbfError);
  table.Cancel();
  EXPECT_EQ(table.RecordCount(), 4);
  table.SetIndexName("BYNAME");
  EXPECT_EQ(Walk(table), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
}

TEST_F(DbfTableIndexTest, RangesAndKeySearches) {
  MakeTable();
  TDbfTable table;
  Point(table);
  table.SetIndexName("BYNAME");
  table.Open();
  EXPECT_TRUE(table.SearchKey(TVariant(std::string("charlie")), TSearchKeyType::stEqual));
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "charlie");
  EXPECT_FALSE(table.SearchKey(TVariant(std::string("c")), TSearchKeyType::stEqual));
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "charlie");  // stays put
  EXPECT_TRUE(table.SearchKey(TVariant(std::string("c")), TSearchKeyType::stGreaterEqual));
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "charlie");
  EXPECT_TRUE(table.SearchKey(TVariant(std::string("bravo")), TSearchKeyType::stGreater));
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "charlie");

  table.SetRange(TVariant(std::string("b")), TVariant(std::string("charlie")));
  EXPECT_EQ(Walk(table), (std::vector<std::string>{"bravo", "charlie"}));
  table.SetRange(TVariant(std::string("e")), TVariant(std::string("z")));
  EXPECT_TRUE(Walk(table).empty());
  table.SetRange(TVariant(std::string("c")), TVariant(std::string("b")));
  EXPECT_TRUE(Walk(table).empty());
  table.CancelRange();
  EXPECT_EQ(Walk(table).size(), 4u);

  table.SetIndexName("BYAMT");
  table.SetRange(TVariant(3.5), TVariant(1.75));  // descending: high to low
  EXPECT_EQ(Walk(table), (std::vector<std::string>{"charlie", "bravo"}));
}

TEST_F(DbfTableIndexTest, DetailFollowsTheMastersRecord) {
  MakeTable();
  DbfBytes master_bytes;
  master_bytes.Field("CODE", 'C', 2).Record({"a"}).Record({"b"}).Record({"c"});
  master_bytes.WriteTo(PathOf("M.DBF"));
  AddTags("T.DBF", {{"BYGRP", "GRP", false}});

  TDbfTable master;
  Point(master, "M.DBF");
  TDataSource source(&master);
  TDbfTable detail;
  Point(detail);
  detail.SetIndexName("BYGRP");
  detail.SetMasterSource(&source);
  detail.SetMasterFields("CODE");
  master.Open();
  detail.Open();
  EXPECT_EQ(Walk(detail), (std::vector<std::string>{"alpha", "bravo"}));
  master.Next();
  EXPECT_EQ(Walk(detail), (std::vector<std::string>{"delta", "charlie"}));
  master.Next();
  EXPECT_TRUE(Walk(detail).empty());
  master.Close();  // the range goes with the master
  EXPECT_EQ(Walk(detail).size(), 4u);

  TDataSource back(&detail);
  EXPECT_THROW(master.SetMasterSource(&back), EDatabaseError);
}

TEST_F(DbfTableIndexTest, CreateTableMakesItsIndexes) {
  TDbfTable table;
  Point(table, "NEW.DBF");
  table.FieldDefs().Add("NAME", TFieldType::ftString, 8);
  table.Indexes().Add("BYNAME", "", {TIndexOption::ixExpression}).SetExpression("UPPER(NAME)");
  table.CreateTable();
  table.Open();
  ASSERT_EQ(table.Indexes().Count(), 1);
  EXPECT_EQ(table.Indexes()[0].Expression(), "UPPER(NAME)");
  table.SetIndexName("BYNAME");
  for (const char* name : {"pear", "Apple", "fig"}) {
    table.Append();
    table.FieldByName("NAME").SetAsString(name);
    table.Post();
  }
  EXPECT_EQ(Walk(table), (std::vector<std::string>{"Apple", "fig", "pear"}));
}

TEST_F(DbfTableIndexTest, DumpToolReadsATableWithItsProductionIndex) {
  MakeTable();
  const std::string table_bytes = ReadFileBytes(PathOf("T.DBF"));
  const std::string index_bytes = ReadFileBytes(PathOf("T.mdx"));
  const std::string tool = std::string(MIROL_TOOLS_DIR) + "/dbf-dump";
  ASSERT_TRUE(FileExists(tool)) << "build the dbf-dump tool first: " << tool;
  const std::string command = "'" + tool + "' '" + PathOf("T.DBF") + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, got);
  const int status = ::pclose(pipe);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << out;
  EXPECT_EQ(out, "NAME\tAMOUNT\tGRP\ndelta\t4\tb\nalpha\t1.5\ta\ncharlie\t3.25\tb\nbravo\t2\ta\n");
  // The read-only open compiled every tag and wrote to neither file.
  EXPECT_EQ(ReadFileBytes(PathOf("T.DBF")), table_bytes);
  EXPECT_EQ(ReadFileBytes(PathOf("T.mdx")), index_bytes);
}

// A 300-record table (names given twice each, in no order, and a unique
// ID) with its production index written by the reader: tag BYNAME on NAME,
// a root over some ten leaves. Damages are made from it a byte or a word at
// a time; a walk in tag order either refuses the index naming the file and
// the tag or gives every record once in key order, as the table read in
// physical order and sorted gives them.
class DbfIndexDamageTest : public DbfTableIndexTest {
 protected:
  static constexpr size_t kBlock = 512;
  static constexpr size_t kEntryLength = 16;  // a 10-byte key and its pointer word
  static constexpr int kRecords = 300;

  void SetUp() override {
    DbfTableIndexTest::SetUp();
    DbfBytes bytes;
    bytes.Field("NAME", 'C', 10).Field("ID", 'N', 5);
    std::vector<std::pair<std::string, int>> rows;
    for (int id = 1; id <= kRecords; ++id) {
      const std::string name = "K" + std::to_string((id * 37) % (kRecords / 2));
      bytes.Record({name, std::to_string(id)});
      rows.emplace_back(name, id);
    }
    bytes.WriteTo(PathOf("T.DBF"));
    AddTags("T.DBF", {{"BYNAME", "NAME", false}});
    good_ = ReadFileBytes(PathOf("T.mdx"));
    ASSERT_GT(good_.size(), 8 * kBlock);
    // The second decoder: physical order, sorted by the key's bytes; equal
    // keys stay in record order, as the reader inserts them.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& row : rows) in_key_order_.push_back(row.second);
    tag_header_ = U32At(good_, kBlock + 32) * kBlock;
    root_ = U32At(good_, tag_header_) * kBlock;
  }

  static size_t U32At(const std::string& bytes, size_t offset) {
    return ReadU32Le(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
  }
  static void PutU32(std::string& bytes, size_t offset, uint32_t value) { bytes.replace(offset, 4, U32Le(value)); }
  static void PutU16(std::string& bytes, size_t offset, uint16_t value) { bytes.replace(offset, 2, U16Le(value)); }
  // The root's key count, a child's page offset, an entry of a page.
  size_t RootCount() const { return U32At(good_, root_); }
  size_t Child(size_t entry) const { return U32At(good_, root_ + 8 + entry * kEntryLength) * kBlock; }
  static size_t EntryAt(size_t page, size_t entry) { return page + 8 + entry * kEntryLength; }

  // The IDs a walk in tag order gives, forward or backward (then reversed);
  // the error's text when it is refused.
  std::pair<std::vector<int>, std::string> WalkTag(const std::string& mdx, bool forward) {
    WriteFileBytes(PathOf("T.mdx"), mdx);
    std::vector<int> ids;
    try {
      TDbfTable table;
      Point(table);
      table.SetReadOnly(true);
      table.SetIndexName("BYNAME");
      table.Open();
      TField& id = table.FieldByName("ID");
      if (forward) {
        for (table.First(); !table.Eof() && ids.size() < 2 * kRecords; table.Next()) ids.push_back(id.AsInteger());
      } else {
        for (table.Last(); !table.Bof() && ids.size() < 2 * kRecords; table.Prior()) ids.push_back(id.AsInteger());
        std::reverse(ids.begin(), ids.end());
      }
    } catch (const EDbfError& error) {
      return {ids, error.what()};
    }
    return {ids, ""};
  }

  std::string good_;
  std::vector<int> in_key_order_;
  size_t tag_header_ = 0;
  size_t root_ = 0;
};

TEST_F(DbfIndexDamageTest, TheSoundIndexWalksEveryRecordInKeyOrder) {
  ASSERT_GE(RootCount(), 4u);  // a root over leaves
  for (const bool forward : {true, false}) {
    const auto [ids, error] = WalkTag(good_, forward);
    EXPECT_EQ(error, "");
    EXPECT_EQ(ids, in_key_order_);
  }
}

// Each damage was walked as success over a wrong set of records (a lowered
// root key count walked 36, 71 or 33 of 300; a key length of 0 none) or
// reached records twice; each is refused, forward and backward, naming the
// file, the tag and what is wrong.
TEST_F(DbfIndexDamageTest, EachDamageIsRefusedNamingTheFileAndTheTag) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::string reason;           // how the refusal's reason starts
    std::string backward_reason;  // when the walk back meets another fault first
  };
  const size_t first_leaf = Child(0);
  const size_t last_leaf = Child(RootCount());
  const size_t first_leaf_count = U32At(good_, first_leaf);
  const std::string first_leaf_page = std::to_string(first_leaf / kBlock);
  const uint32_t last_record = static_cast<uint32_t>(U32At(good_, EntryAt(last_leaf, U32At(good_, last_leaf) - 1)));
  const std::string walk_short = "a walk through it reaches ";
  const std::vector<Case> cases = {
      {"root key count 0", [&](std::string& m) { PutU32(m, root_, 0); }, walk_short, ""},
      {"root key count 1", [&](std::string& m) { PutU32(m, root_, 1); }, walk_short, ""},
      {"root key count one less",
       [&](std::string& m) { PutU32(m, root_, static_cast<uint32_t>(RootCount() - 1)); }, walk_short, ""},
      // An .mdx leaf whose count stops before its last key reads as an inner
      // page (the pointer word after its keys is not 0), its record numbers
      // as pages.
      {"a leaf's key count one less",
       [&](std::string& m) { PutU32(m, first_leaf, static_cast<uint32_t>(first_leaf_count - 1)); },
       "page " + std::to_string(U32At(good_, EntryAt(first_leaf, 0))) + " lies outside the file", ""},
      {"a leaf's key count above the page's maximum", [&](std::string& m) { PutU32(m, first_leaf, 64); },
       "page " + first_leaf_page + " holds 64 keys, more than 63", ""},
      {"key length 0", [&](std::string& m) { PutU16(m, tag_header_ + 12, 0); }, "its key length is 0", ""},
      {"key length 9", [&](std::string& m) { PutU16(m, tag_header_ + 12, 9); },
       "its key length 9 disagrees with its expression, whose keys are 10 bytes", ""},
      {"key type N", [&](std::string& m) { m[tag_header_ + 9] = 'N'; }, "its key type 'N' disagrees with its expression",
       ""},
      {"a record number given to another record",
       [&](std::string& m) { PutU32(m, EntryAt(first_leaf, 0), last_record); },
       "record " + std::to_string(last_record) + " is reached twice in one walk", ""},
      {"a child pointer beyond the file", [&](std::string& m) { PutU32(m, EntryAt(root_, 1), 9000); },
       "page 9000 lies outside the file", ""},
      {"a child pointer to a leaf reached before",
       [&](std::string& m) { PutU32(m, EntryAt(root_, 1), static_cast<uint32_t>(first_leaf / kBlock)); },
       "page " + first_leaf_page + " is reached twice in one walk", "page " + first_leaf_page},
      {"a key out of order in a leaf",
       [&](std::string& m) { m.replace(EntryAt(first_leaf, 0) + 4, 10, "ZZZZZZZZZZ"); }, "the key of entry ", ""},
  };
  const std::string prefix = "Index file \"" + PathOf("T.mdx") + "\" is damaged: tag \"BYNAME\", ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string mdx = good_;
    c.damage(mdx);
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(forward ? "forward" : "backward");
      const auto [ids, error] = WalkTag(mdx, forward);
      const std::string reason = !forward && !c.backward_reason.empty() ? c.backward_reason : c.reason;
      EXPECT_EQ(error.rfind(prefix + reason, 0), 0u) << error << "\n  after " << ids.size() << " records";
    }
  }
}

// Random byte flips over the tag header and the tree, one per seed: every
// walk that finishes gives exactly the records in key order, or the index
// is refused; none is walked as success over a wrong set or order.
TEST_F(DbfIndexDamageTest, NoRandomFlipWalksAWrongSetOrOrderOfRecords) {
  int refused = 0;
  int walked = 0;
  for (uint32_t seed = 1; seed <= 160; ++seed) {
    std::mt19937 random(seed);
    std::string mdx = good_;
    const size_t offset = tag_header_ + random() % (mdx.size() - tag_header_);
    mdx[offset] = static_cast<char>(mdx[offset] ^ static_cast<char>(1 + random() % 255));
    for (const bool forward : {true, false}) {
      const auto [ids, error] = WalkTag(mdx, forward);
      if (!error.empty()) {
        ++refused;
        continue;
      }
      ++walked;
      EXPECT_EQ(ids, in_key_order_) << "seed " << seed << ", byte " << offset << (forward ? ", forward" : ", backward");
    }
  }
  // Both outcomes occur: the sweep reaches the tree, not only bytes nobody reads.
  EXPECT_GT(refused, 0);
  EXPECT_GT(walked, 0);
}

}  // namespace
