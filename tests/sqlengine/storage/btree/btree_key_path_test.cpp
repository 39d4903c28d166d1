// Key paths and the per-session key path cache.
#include "sqlengine/storage/btree/btree_key_path.h"

#include <gtest/gtest.h>

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/btree/key_path_cache.h"
#include "sqlengine/storage/base/error_table.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

// Pushes the levels in the order given, so the first braces are the root and the last the deepest
// level. Each level reads as page number, entry number in that page, and how many entries the page
// has.
TTesselKeyPath Path(std::initializer_list<TTesselKeyPath::TLevel> levels) {
  TTesselKeyPath path;
  for (const TTesselKeyPath::TLevel& level : levels) path.Push(level.PageNo, level.EntryNo, level.EntryCount);
  return path;
}

TEST(KeyPathTest, PushPopAndWalkingUpAndDown) {
  TTesselKeyPath path = Path({{4, 1, 3}, {9, 0, 2}});
  EXPECT_EQ(path.LevelCount(), 2);
  // The position starts one past the deepest level, so the first Up lands on page 9 and the second
  // on page 4.
  EXPECT_EQ(path.Current(), 2);
  path.Up();
  EXPECT_EQ(path.GetCurrentPageNo(), 9);
  path.Up();
  EXPECT_EQ(path.GetCurrentPageNo(), 4);
  // Two steps down undo the two steps up, which puts the position back past the end before Pop
  // drops the level of page 9.
  path.Down();
  path.Down();
  EXPECT_TRUE(path.ContainsPage(9));
  EXPECT_FALSE(path.ContainsPage(5));
  path.Pop();
  EXPECT_EQ(path.LevelCount(), 1);
  EXPECT_FALSE(path.ContainsPage(9));
  path.Reset();
  EXPECT_TRUE(path.Empty());
}

TEST(KeyPathTest, ThirtyThirdLevelIsARangeError) {
  TTesselKeyPath path;
  for (int i = 0; i < kTesselMaxKeyPathLevels; ++i) path.Push(i, 0, 1);
  // The loop fills the path to exactly its limit, which is allowed. The push beyond it must throw
  // without changing the level count.
  EXPECT_THROW(path.Push(99, 0, 1), EArithmeticError);
  EXPECT_EQ(path.LevelCount(), kTesselMaxKeyPathLevels);
}

TEST(KeyPathTest, CompareOrdersByEntriesFromTheRoot) {
  struct TCase {
    TTesselKeyPath a;
    TTesselKeyPath b;
    int order;
  };
  // In the first case root entry 0 against 1 decides, although the deeper entries, 3 against 0,
  // point the other way. In the second the roots tie, so 2 against 1 decides.
  const TCase cases[] = {
      {Path({{1, 0, 2}, {5, 3, 4}}), Path({{1, 1, 2}, {6, 0, 4}}), -1},
      {Path({{1, 1, 2}, {6, 2, 4}}), Path({{1, 1, 2}, {6, 1, 4}}), 1},
      {Path({{1, 1, 2}, {6, 2, 4}}), Path({{1, 1, 2}, {6, 2, 4}}), 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(TTesselKeyPath::Compare(c.a, c.b), c.order);
  // Two paths can be compared only if they have the same depth, and while the entries above agree
  // they must also name the same page. Depths 1 and 2 raise 20051, root pages 1 and 2 raise 20052.
  EXPECT_TRUE(RaisesTessel([] { TTesselKeyPath::Compare(Path({{1, 0, 2}}), Path({{1, 0, 2}, {3, 0, 1}})); },
                           kInvalidKeyPath20051, "Invalid index key path"));
  EXPECT_TRUE(RaisesTessel([] { TTesselKeyPath::Compare(Path({{1, 0, 2}}), Path({{2, 0, 2}})); },
                           kInvalidKeyPath20052, "Invalid index key path"));
}

TEST(KeyPathTest, RelativePositionIsAMixedRadixFraction) {
  EXPECT_DOUBLE_EQ(Path({{1, 0, 2}, {5, 0, 4}}).RelativePosition(), 0.0);
  // Each level gives (entry + fraction from the level below) / entry count. Entry 2 of 4 is 0.5,
  // so the root gives (1 + 0.5) / 2 = 0.75.
  EXPECT_DOUBLE_EQ(Path({{1, 1, 2}, {5, 2, 4}}).RelativePosition(), (1 + 2.0 / 4) / 2);
  EXPECT_DOUBLE_EQ(Path({{1, 1, 2}, {5, 3, 4}}).RelativePosition(), 0.875);
  EXPECT_DOUBLE_EQ(Path({{1, 2, 3}}).RelativePosition(), 2.0 / 3);
}

TEST(KeyPathCacheTest, KeepsOnePathPerSessionForItsRecordID) {
  TTesselKeyPathCache cache;
  const TTesselRecordID row{7, 0};
  // Asking for an unknown session adds it to the cache, which is why the count is 1 before
  // anything was stored.
  EXPECT_TRUE(cache.GetPath(1, row, false).Empty()) << "a new session starts empty";
  EXPECT_EQ(cache.Count(), 1);
  cache.SetPath(1, row, Path({{3, 1, 2}}));
  EXPECT_EQ(cache.GetPath(1, row, false).LevelCount(), 1);
  // The lookup itself clears the path on a different row, so the path has to be stored again
  // before the reset is tried.
  EXPECT_TRUE(cache.GetPath(1, TTesselRecordID{8, 0}, false).Empty())
      << "another row empties the cached path";
  cache.SetPath(1, row, Path({{3, 1, 2}}));
  EXPECT_TRUE(cache.GetPath(1, row, true).Empty()) << "a reset empties it too";
  cache.SetPath(1, row, Path({{3, 1, 2}}));
  cache.GetPath(2, row, false);
  EXPECT_EQ(cache.Count(), 2);
  cache.FreeSession(2);
  EXPECT_EQ(cache.Count(), 1);
  // Session -1 stands for all sessions: session 1 is still cached here and goes too.
  cache.FreeSession(-1);
  EXPECT_EQ(cache.Count(), 0);
}

TEST(KeyPathCacheTest, StoringForAnUnknownSessionIsRefused) {
  TTesselKeyPathCache cache;
  // Adds session 1, which accounts for the Items.Count = 1 in the message. SetPath does not add a
  // session, so storing for session 4 raises an error.
  cache.GetPath(1, TTesselRecordID{1, 0}, false);
  EXPECT_TRUE(RaisesTessel([&] { cache.SetPath(4, TTesselRecordID{7, 2}, TTesselKeyPath()); },
                           kKeyPathNotFound11630,
                           "Index error - cannot find the key path: SessionID = 4, RecordID.PageNo = "
                           "7, RecordID.PageItemNo = 2, Items.Count = 1"));
}

}  // namespace
