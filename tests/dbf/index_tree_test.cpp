// The B-trees of .mdx and .ndx files against a std::multimap model: random
// inserts and deletes, each tree checked page by page from the file's bytes
// by a checker that knows only the page layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dbf/base/dbf_common.h"
#include "dbf/base/dbf_error.h"
#include "dbf/index/index_file.h"
#include "platform/io/temp_files.h"
#include "tests/dbf/support/fake_index_table.h"

namespace {

using ET = TExpressionType;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Walks the tree of one tag in the file's bytes and checks the B-tree rules:
// key counts within the page maximum, keys in order within and across
// pages, every inner key the greatest key of its subtree, all leaves at one
// depth, no page reached twice, no empty page but an empty root.
class TTreeChecker {
 public:
  TTreeChecker(const std::string& bytes, bool mdx, TIndexFile& file)
      : bytes_(bytes), mdx_(mdx), file_(file) {}

  // The entries in tree order as (key bytes, record number).
  std::vector<std::pair<std::string, uint32_t>> Check(uint32_t tag_header_offset) {
    const uint8_t* header = At(tag_header_offset);
    key_length_ = ReadU16Le(header + 12);
    max_keys_ = ReadU16Le(header + 14);
    entry_length_ = ReadU16Le(header + 18);
    const uint32_t root = ReadU32Le(header);
    entries_.clear();
    seen_.clear();
    leaf_depth_ = -1;
    Walk(root, 0, nullptr);
    return entries_;
  }
  //! Levels above the leaves in the tree last checked.
  int InnerLevels() const { return leaf_depth_; }

 private:
  const uint8_t* At(uint64_t offset) const {
    EXPECT_LE(offset + (mdx_ ? 1024 : 512), bytes_.size()) << "page beyond the file";
    return reinterpret_cast<const uint8_t*>(bytes_.data()) + offset;
  }
  const uint8_t* Entry(const uint8_t* page, int i) const {
    return page + (mdx_ ? 8 : 4) + i * entry_length_;
  }
  const uint8_t* Key(const uint8_t* page, int i) const { return Entry(page, i) + (mdx_ ? 4 : 8); }
  uint32_t Child(const uint8_t* page, int i) const { return ReadU32Le(Entry(page, i)); }
  uint32_t Record(const uint8_t* page, int i) const { return ReadU32Le(Entry(page, i) + (mdx_ ? 0 : 4)); }
  bool Inner(const uint8_t* page, int n) const {
    return mdx_ ? (n < max_keys_ && Child(page, n) != 0) : Child(page, 0) != 0;
  }

  // Returns the greatest key of the subtree (empty for an empty root).
  std::string Walk(uint32_t page_no, int depth, const std::string* upper_bound) {
    EXPECT_TRUE(seen_.insert(page_no).second) << "page " << page_no << " reached twice";
    EXPECT_LT(depth, 32);
    const uint8_t* page = At(static_cast<uint64_t>(page_no) * 512);
    const int n = static_cast<int>(ReadU32Le(page));
    EXPECT_LE(n, max_keys_);
    if (!Inner(page, n)) {
      if (leaf_depth_ < 0) leaf_depth_ = depth;
      EXPECT_EQ(depth, leaf_depth_) << "leaves at different depths";
      if (depth > 0) EXPECT_GT(n, 0) << "empty leaf page " << page_no;
      for (int i = 0; i < n; ++i) {
        std::string key(reinterpret_cast<const char*>(Key(page, i)), static_cast<size_t>(key_length_));
        if (!entries_.empty()) {
          EXPECT_LE(file_.CompareKeys(Bytes(entries_.back().first), Bytes(key)), 0) << "keys out of order";
        }
        if (upper_bound != nullptr) EXPECT_LE(file_.CompareKeys(Bytes(key), Bytes(*upper_bound)), 0);
        entries_.emplace_back(key, Record(page, i));
      }
      return n > 0 ? entries_.back().first : std::string();
    }
    EXPECT_LE(n, max_keys_ - 1);
    std::string greatest;
    for (int i = 0; i <= n; ++i) {
      std::string bound;
      if (i < n) bound.assign(reinterpret_cast<const char*>(Key(page, i)), static_cast<size_t>(key_length_));
      greatest = Walk(Child(page, i), depth + 1, i < n ? &bound : upper_bound);
      if (i < n) EXPECT_EQ(file_.CompareKeys(Bytes(greatest), Bytes(bound)), 0) << "inner key is not the subtree's greatest";
    }
    return greatest;
  }
  static const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

  const std::string& bytes_;
  bool mdx_;
  TIndexFile& file_;
  int key_length_ = 0;
  int max_keys_ = 0;
  int entry_length_ = 0;
  int leaf_depth_ = -1;
  std::set<uint32_t> seen_;
  std::vector<std::pair<std::string, uint32_t>> entries_;
};

struct TTreeCase {
  const char* extension;
  bool numeric;
  bool descending;
};

class IndexTreeTest : public ::testing::TestWithParam<TTreeCase> {
 protected:
  IndexTreeTest() {
    table_.Source().AddField("CODE", ET::etString, 60);
    table_.Source().AddField("AMOUNT", ET::etFloat);
  }
  std::string PathOf(const std::string& name) const { return folder_.Path() + name; }

  TTempFolder folder_{PrivateTempFolder()};
  TFakeIndexTable table_;
};

// The model orders by the index's own key comparison; equal keys keep the
// order they were inserted in, as the index does.
TEST_P(IndexTreeTest, RandomInsertsAndDeletesMatchAMultimap) {
  const TTreeCase& c = GetParam();
  const std::string path = PathOf(std::string("keys") + c.extension);
  const bool mdx = std::string(c.extension) == ".mdx";
  TIndexFile file(table_, path);
  file.SetMode(TFileAccessMode::amCreateExclusive);
  ASSERT_TRUE(file.Open());
  TIndexOptions options{TIndexOption::ixExpression};
  if (c.descending) options.Include(TIndexOption::ixDescending);
  file.CreateIndex(c.numeric ? "AMOUNT" : "CODE", "KEYS", options);

  std::mt19937 random(c.numeric * 2 + c.descending + (mdx ? 10 : 20));
  auto key_less = [&file](const std::string& a, const std::string& b) {
    return file.CompareKeys(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data())) < 0;
  };
  std::multimap<std::string, int64_t, decltype(key_less)> model(key_less);
  std::vector<int64_t> live;

  int deepest = 0;
  auto check = [&]() {
    file.Flush();
    const std::string bytes = ReadAll(path);
    TTreeChecker checker(bytes, mdx, file);
    const uint32_t header = mdx ? ReadU32Le(reinterpret_cast<const uint8_t*>(bytes.data()) + 512 + 32) * 512 : 0;
    const auto entries = checker.Check(header);
    deepest = std::max(deepest, checker.InnerLevels());
    ASSERT_EQ(entries.size(), model.size());
    size_t i = 0;
    for (const auto& [key, record_no] : model) {
      ASSERT_EQ(entries[i].first, key) << "entry " << i;
      ASSERT_EQ(entries[i].second, record_no) << "entry " << i;
      ++i;
    }
  };

  constexpr int kOperations = 10000;
  for (int op = 0; op < kOperations; ++op) {
    const bool insert = live.empty() || random() % 100 < 80;
    if (insert) {
      std::vector<uint8_t> record = table_.Source().NewRecord();
      char code[16];
      std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(random() % 3000));
      table_.Source().SetText(record, "CODE", code);
      const double amount = (static_cast<int>(random() % 4001) - 2000) / 8.0;
      table_.Source().SetFloat(record, "AMOUNT", amount);
      const int64_t record_no = table_.Add(record);
      file.Insert(record_no, record.data());
      const uint8_t* key = file.BuildKey(record.data());
      model.emplace(std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(file.KeyLength())), record_no);
      live.push_back(record_no);
    } else {
      const size_t pick = random() % live.size();
      const int64_t record_no = live[pick];
      live[pick] = live.back();
      live.pop_back();
      std::vector<uint8_t>& record = table_.Record(record_no);
      file.Delete(record_no, record.data());
      // A record's keys go as the record is deleted: a walk through the
      // tag must meet every live record.
      record[0] = '*';
      const uint8_t* key = file.BuildKey(record.data());
      auto [first, last] = model.equal_range(std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(file.KeyLength())));
      auto it = std::find_if(first, last, [&](const auto& entry) { return entry.second == record_no; });
      ASSERT_NE(it, last);
      model.erase(it);
    }
    if (op % 2500 == 2499) {
      check();
      if (HasFatalFailure()) return;
    }
  }
  check();
  if (HasFatalFailure()) return;
  EXPECT_GE(deepest, 2) << "the keys should have needed inner pages on two levels";

  // Walking with the moving operations gives the model's order both ways.
  std::vector<int64_t> expected;
  for (const auto& entry : model) expected.push_back(entry.second);
  std::vector<int64_t> forward;
  file.First();
  while (file.Next()) forward.push_back(file.CurrentRecordNo());
  EXPECT_EQ(forward, expected);
  std::vector<int64_t> backward;
  file.Last();
  while (file.Prev()) backward.push_back(file.CurrentRecordNo());
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, expected);

  // Every live record is found by its key.
  for (size_t i = 0; i < live.size(); i += 97) {
    EXPECT_TRUE(file.GotoRecordNo(live[i]));
    EXPECT_EQ(file.CurrentRecordNo(), live[i]);
  }

  // Deleting everything leaves an empty tree.
  for (int64_t record_no : live) {
    file.Delete(record_no, table_.Record(record_no).data());
    table_.Record(record_no)[0] = '*';
  }
  model.clear();
  check();
  file.First();
  EXPECT_FALSE(file.Next());
}

INSTANTIATE_TEST_SUITE_P(Kinds, IndexTreeTest,
                         ::testing::Values(TTreeCase{".mdx", false, false}, TTreeCase{".mdx", false, true},
                                           TTreeCase{".mdx", true, false}, TTreeCase{".mdx", true, true},
                                           TTreeCase{".ndx", false, false}, TTreeCase{".ndx", false, true},
                                           TTreeCase{".ndx", true, false}, TTreeCase{".ndx", true, true}),
                         [](const ::testing::TestParamInfo<TTreeCase>& info) {
                           return std::string(info.param.extension + 1) + (info.param.numeric ? "Numeric" : "Text") +
                                  (info.param.descending ? "Descending" : "Ascending");
                         });

}  // namespace
