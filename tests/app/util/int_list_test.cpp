// TIntList: order, sorted insertion under each duplicates policy, the halving
// search, notifications, object ownership, assignment and the "IntList"
// stream property with its ancestor rule.
#include "app/util/int_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/util/component_stream.h"
#include "app/util/util_error.h"
#include "platform/text/text_format.h"

namespace {

// The difference between the two limits does not fit in 64 bits, so these values expose a
// comparison done by subtraction.
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// Reads through Items, the bounds-checked access, and so sees the list as a caller does.
std::vector<int64_t> ValuesOf(const TIntList& list) {
  std::vector<int64_t> values;
  for (int index = 0; index < list.Count(); ++index) values.push_back(list.Items(index));
  return values;
}

// Goes through Add one by one, so a sorted list places the values itself and applies its
// duplicates policy to them.
void AddAll(TIntList& list, const std::vector<int64_t>& values) {
  for (int64_t value : values) list.Add(value);
}

// Records every notification as "changing" / "change" in order.
struct TEventLog {
  // The handlers capture this log, which must not be copied or moved. It is declared after its
  // list and so is destroyed first. That works because a list raises no notification while it is
  // being destroyed.
  explicit TEventLog(TIntList& list) {
    list.SetOnChanging([this](TIntList&) { events.push_back("changing"); });
    list.SetOnChange([this](TIntList& sender) {
      events.push_back("change");
      // Taken inside the handler, so it tells whether the new content was already in place when
      // "change" was raised.
      last_count = sender.Count();
    });
  }
  std::vector<std::string> events;
  // Stays -1 until the first "change", which keeps "not notified" apart from "notified with an
  // empty list".
  int last_count = -1;
};

// An object that tells when it is freed.
class TProbe : public TObject {
 public:
  explicit TProbe(int* freed) : freed_(freed) {}
  // Counts in a variable of the test, which has to outlive the probe. An object freed twice would
  // show as a count that is too high.
  ~TProbe() override { ++*freed_; }

 private:
  int* freed_;
};

// Any persistent class other than TIntList.
class TOtherPersistent : public TPersistent {
 public:
  // This name appears in the text of a refused assignment.
  std::string_view ClassName() const override { return "TOtherPersistent"; }
};

// Accepts any standard exception and returns just its text. Tests that care about the type check
// it separately with EXPECT_THROW.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

// ------------------------------------------------------------------ order

TEST(IntListTest, UnsortedListKeepsInsertionOrderAndSortOrdersIt) {
  TIntList list;
  // Add returns the index of the item. In an unsorted list that is the count before the call: 0,
  // 1, 2.
  EXPECT_EQ(list.Add(5), 0);
  EXPECT_EQ(list.Add(1), 1);
  EXPECT_EQ(list.Add(3), 2);
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{5, 1, 3}));
  list.Sort();
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{1, 3, 5}));
}

TEST(IntListTest, SortComparesFullSixtyFourBitValues) {
  struct TCase {
    const char* name;
    std::vector<int64_t> input;
  };
  // Cut to their low 32 bits, high_bit + 1 and 1 would look equal, and so would high_bit and 2 *
  // high_bit. A comparison that narrows its operands or their difference fails on these rows.
  const int64_t high_bit = int64_t{1} << 32;
  const TCase cases[] = {
      {"differ above the low 32 bits", {high_bit + 1, 1, 2 * high_bit, high_bit}},
      {"opposite signs far apart", {int64_t{1} << 40, -(int64_t{1} << 40), 0}},
      {"extremes", {kMax64, 0, kMin64, -1, 1}},
      {"low word looks negative", {0x80000000LL, 0x7FFFFFFFLL, -0x80000000LL}},
  };
  for (const TCase& test : cases) {
    TIntList list;
    AddAll(list, test.input);
    list.Sort();
    // The standard library's sort of the same input serves as the reference.
    std::vector<int64_t> expected = test.input;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ValuesOf(list), expected) << test.name;
  }
}

TEST(IntListTest, SortHandlesDuplicatesPresortedAndReversedInput) {
  std::vector<std::vector<int64_t>> inputs = {
      {2, 2, 2, 2}, {1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1}, {3, 1, 3, 1, 3, 1, 2}};
  std::vector<int64_t> many;
  // Spreads values over -500 to 496 in a fixed but scrambled order: i = 0 gives -500 and i = 1
  // gives 440. The remainders start over after 997 steps, so the last three values repeat the
  // first three and the input contains duplicates too.
  for (int64_t i = 0; i < 1000; ++i) many.push_back((i * 7919) % 997 - 500);
  inputs.push_back(many);
  for (const auto& input : inputs) {
    TIntList list;
    AddAll(list, input);
    list.Sort();
    std::vector<int64_t> expected = input;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ValuesOf(list), expected);
  }
}

TEST(IntListTest, CustomSortUsesTheGivenComparison) {
  TIntList list;
  AddAll(list, {1, 4, 2, 5, 3});
  // The comparison receives the list and two indexes, not values. A negative result places the
  // first item ahead, so returning -1 for the larger value gives descending order.
  list.CustomSort([](const TIntList& l, int a, int b) {
    const int64_t x = l.Items(a);
    const int64_t y = l.Items(b);
    return x > y ? -1 : (x < y ? 1 : 0);
  });
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{5, 4, 3, 2, 1}));
}

TEST(IntListTest, InconsistentComparisonStaysInsideTheList) {
  TIntList list;
  AddAll(list, {9, 8, 7, 6, 5, 4, 3});
  // Claims every item sorts before every other one.
  list.CustomSort([](const TIntList& l, int a, int b) {
    l.Items(a);
    l.Items(b);
    return -1;
  });
  // Such a comparison defines no order, so the test asks just that the same seven values are still
  // there.
  std::vector<int64_t> values = ValuesOf(list);
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<int64_t>{3, 4, 5, 6, 7, 8, 9}));
}

TEST(IntListTest, SortedAndShortListsAreNotSorted) {
  TIntList short_list;
  TEventLog short_log(short_list);
  short_list.Sort();
  short_list.Add(1);
  // Drops the pair raised by Add, so what the log holds afterwards can come only from the Sort
  // below.
  short_log.events.clear();
  short_list.Sort();
  EXPECT_TRUE(short_log.events.empty());

  TIntList sorted;
  sorted.SetSorted(true);
  AddAll(sorted, {3, 1, 2});
  TEventLog sorted_log(sorted);
  // A sorted list ignores a request for another order, because its insertion and its search rely
  // on ascending values. The call returns without calling the handlers.
  sorted.CustomSort([](const TIntList&, int, int) { return 1; });
  EXPECT_TRUE(sorted_log.events.empty());
  EXPECT_EQ(ValuesOf(sorted), (std::vector<int64_t>{1, 2, 3}));
}

TEST(IntListTest, TurningSortedOnSortsTheExistingItems) {
  TIntList list;
  AddAll(list, {30, 10, 20});
  // Turning the flag on has to order what is already there, since Find halves the range and Add
  // inserts by position from now on.
  list.SetSorted(true);
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{10, 20, 30}));
  int index = -1;
  EXPECT_TRUE(list.Find(20, &index));
  EXPECT_EQ(index, 1);
  // 15 belongs between 10 and 20, so the index returned is 1 and not the end of the list.
  EXPECT_EQ(list.Add(15), 1);
}

TEST(IntListTest, ExchangeSwapsItemsAndChecksBothIndexes) {
  TIntList list;
  AddAll(list, {1, 2, 3});
  TEventLog log(list);
  list.Exchange(0, 2);
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{3, 2, 1}));
  // Unlike Add, Sort and Clear, a direct Exchange raises no notification.
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(ErrorOf([&] { list.Exchange(0, 3); }), "List index out of bounds (3)");
  EXPECT_EQ(ErrorOf([&] { list.Exchange(-1, 0); }), "List index out of bounds (-1)");
  // Index 0 was valid in both refused calls, yet nothing moved: both indexes are checked before an
  // item is touched.
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{3, 2, 1}));
}

// ------------------------------------------------------------- duplicates

TEST(IntListTest, SortedListIgnoresDuplicatesByDefault) {
  TIntList list;
  list.SetSorted(true);
  EXPECT_EQ(list.Duplicates(), TDuplicates::kIgnore);
  list.Add(3);
  EXPECT_EQ(list.Add(7), 1);
  // For an ignored duplicate, Add returns the index of the item already there. The result alone
  // therefore does not tell whether something was added.
  EXPECT_EQ(list.Add(7), 1);
  EXPECT_EQ(list.AddObject(7, nullptr), 1);
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{3, 7}));
}

TEST(IntListTest, ErrorPolicyRefusesDuplicateAndLeavesListUnchanged) {
  TIntList list;
  list.SetSorted(true);
  list.SetDuplicates(TDuplicates::kError);
  list.Add(7);
  TEventLog log(list);
  EXPECT_THROW(list.Add(7), EListError);
  EXPECT_EQ(ErrorOf([&] { list.Add(7); }), "String list does not allow duplicates");
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{7}));
  // The duplicate is detected before "changing" is raised, so a handler does not see a change that
  // then fails to happen.
  EXPECT_TRUE(log.events.empty());
}

TEST(IntListTest, AcceptPolicyInsertsBeforeTheEqualItems) {
  TIntList list;
  list.SetSorted(true);
  list.SetDuplicates(TDuplicates::kAccept);
  auto first = std::make_shared<TObject>();
  auto second = std::make_shared<TObject>();
  TIntList owner(true);  // keeps the objects alive for the borrowing list
  // Both objects go in under the value 0. The owner is unsorted, so the second is kept as well.
  owner.AddObject(0, first);
  owner.AddObject(0, second);
  list.Add(1);
  list.AddObject(7, first);
  list.Add(9);
  // With duplicates accepted, the search gives the first of the equal items and the new one goes
  // in front of it. The 7 with the second object takes index 1 and pushes the older one to 2.
  EXPECT_EQ(list.AddObject(7, second), 1);
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{1, 7, 7, 9}));
  EXPECT_EQ(list.Objects(1), second);
  EXPECT_EQ(list.Objects(2), first);
}

TEST(IntListTest, UnsortedListAcceptsEveryValue) {
  TIntList list;
  // The policy works only together with sorting. Without it, even the error policy lets the same
  // value in three times.
  list.SetDuplicates(TDuplicates::kError);
  AddAll(list, {7, 7, 7});
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{7, 7, 7}));
}

// ------------------------------------------------------------------- Find

TEST(IntListTest, FindGivesPositionOrInsertionPoint) {
  TIntList list;
  // The list is not switched to sorted. Find needs ascending values, not the flag, and here the
  // order of adding provides them.
  AddAll(list, {10, 20, 20, 20, 30});
  struct TCase {
    TDuplicates policy;
    int64_t value;
    bool found;
    int index;
  };
  // When the value is missing, the index is where it would have to be inserted: 25 gives 4, in
  // front of 30, and 35 gives 5, which equals the count and is not a valid item. Under accept, 20
  // gives 1, the first of the three.
  const TCase cases[] = {
      {TDuplicates::kIgnore, 5, false, 0},  {TDuplicates::kIgnore, 10, true, 0},
      {TDuplicates::kIgnore, 15, false, 1}, {TDuplicates::kIgnore, 30, true, 4},
      {TDuplicates::kIgnore, 35, false, 5}, {TDuplicates::kAccept, 20, true, 1},
      {TDuplicates::kAccept, 25, false, 4}, {TDuplicates::kError, 31, false, 5},
  };
  for (const TCase& test : cases) {
    list.SetDuplicates(test.policy);
    int index = -1;
    EXPECT_EQ(list.Find(test.value, &index), test.found) << test.value;
    EXPECT_EQ(index, test.index) << test.value;
  }
  // Without accept, any of the equal items may be the answer.
  list.SetDuplicates(TDuplicates::kIgnore);
  int index = -1;
  ASSERT_TRUE(list.Find(20, &index));
  EXPECT_EQ(list.Items(index), 20);
}

TEST(IntListTest, FindOnEmptyListGivesZero) {
  TIntList list;
  int index = -1;
  EXPECT_FALSE(list.Find(kMin64, &index));
  // The index is written even when nothing is found: the -1 set above becomes 0, the insertion
  // point in an empty list.
  EXPECT_EQ(index, 0);
}

// ------------------------------------------------------------ bounds

TEST(IntListTest, IndexOutsideTheListRaisesWithTheIndex) {
  TIntList list;
  AddAll(list, {4, 5});
  // The index just below the range, the one just past it (equal to the count) and the smallest
  // int.
  const int bad_indexes[] = {-1, 2, std::numeric_limits<int>::min()};
  for (int index : bad_indexes) {
    const std::string expected = "List index out of bounds (" + std::to_string(index) + ")";
    EXPECT_EQ(ErrorOf([&] { list.Items(index); }), expected);
    EXPECT_EQ(ErrorOf([&] { list.Objects(index); }), expected);
    EXPECT_THROW(list.Items(index), EListError);
  }
  EXPECT_EQ(list.Items(0), 4);
  EXPECT_EQ(list.Items(1), 5);
}

// ---------------------------------------------------------- notifications

TEST(IntListTest, EveryChangeNotifiesBeforeAndAfter) {
  TIntList list;
  TEventLog log(list);
  list.Add(2);
  EXPECT_EQ(log.events, (std::vector<std::string>{"changing", "change"}));
  EXPECT_EQ(log.last_count, 1);
  log.events.clear();
  // Three calls make three pairs. Adding 1 after 2 leaves the list unordered and with two items,
  // so Sort has work to do.
  list.Add(1);
  list.Sort();
  list.Clear();
  EXPECT_EQ(log.events, (std::vector<std::string>{"changing", "change", "changing", "change",
                                                  "changing", "change"}));
  EXPECT_EQ(log.last_count, 0);
}

TEST(IntListTest, UpdateBatchesNotificationsIntoOnePair) {
  TIntList list;
  TEventLog log(list);
  // The outermost BeginUpdate raises "changing" at once, before it is known whether a change will
  // follow.
  list.BeginUpdate();
  EXPECT_EQ(log.events, (std::vector<std::string>{"changing"}));
  list.BeginUpdate();
  list.Add(1);
  list.Add(2);
  list.Add(3);
  // Ends the inner level only. The update is still open, so "change" must wait.
  list.EndUpdate();
  EXPECT_EQ(log.events.size(), 1u);
  // Closes the outermost level and raises the single "change", at which point the handler sees all
  // three items.
  list.EndUpdate();
  EXPECT_EQ(log.events, (std::vector<std::string>{"changing", "change"}));
  EXPECT_EQ(log.last_count, 3);
}

TEST(IntListTest, ClearOfEmptyListAndIgnoredDuplicateNotifyNothing) {
  TIntList list;
  TEventLog log(list);
  list.Clear();
  EXPECT_TRUE(log.events.empty());
  list.SetSorted(true);
  list.Add(1);
  // Clears what the first Add raised, so the ignored second one is looked at alone.
  log.events.clear();
  list.Add(1);
  EXPECT_TRUE(log.events.empty());
}

TEST(IntListTest, DestructionNotifiesNobody) {
  int events = 0;
  {
    TIntList list;
    // An item is present so that destruction has something to release, and it is added before the
    // handlers are set so that its own pair is not counted.
    list.Add(1);
    list.SetOnChanging([&](TIntList&) { ++events; });
    list.SetOnChange([&](TIntList&) { ++events; });
  }
  EXPECT_EQ(events, 0);
}

// ---------------------------------------------------------------- objects

TEST(IntListTest, OwningListFreesObjectsWithItsItems) {
  int freed = 0;
  {
    // The constructor argument makes the list an owner: it keeps its objects alive and lets go of
    // them together with the items.
    TIntList list(true);
    EXPECT_TRUE(list.OwnsObjects());
    list.AddObject(1, std::make_shared<TProbe>(&freed));
    list.AddObject(2, std::make_shared<TProbe>(&freed));
    // The pointer fetched here is gone at the end of the statement. Held in a variable, it would
    // keep the first probe alive and the count after Clear would be 1.
    EXPECT_NE(std::dynamic_pointer_cast<TProbe>(list.Objects(0)), nullptr);
    list.Clear();
    EXPECT_EQ(freed, 2);
    // Left in the list on purpose, so that the third release comes from the list's destructor.
    list.AddObject(3, std::make_shared<TProbe>(&freed));
  }
  EXPECT_EQ(freed, 3);
}

TEST(IntListTest, BorrowingListNeitherKeepsNorDanglesObjects) {
  int freed = 0;
  TIntList list;
  EXPECT_FALSE(list.OwnsObjects());
  auto probe = std::make_shared<TProbe>(&freed);
  list.AddObject(1, probe);
  EXPECT_EQ(list.Objects(0), probe);
  // Removes the items without freeing the probe, which the test's own pointer still holds.
  list.Clear();
  EXPECT_EQ(freed, 0);
  list.AddObject(2, probe);
  // Releases the last owning pointer. The borrowing list does not keep the object alive, so it is
  // freed here.
  probe.reset();
  EXPECT_EQ(freed, 1);
  // The list notices that the object is gone and answers null instead of an old pointer, while the
  // value of the item stays.
  EXPECT_EQ(list.Objects(0), nullptr);
  EXPECT_EQ(list.Items(0), 2);
}

TEST(IntListTest, ObjectOfIgnoredDuplicateIsFreedNotLeaked) {
  int freed = 0;
  TIntList list(true);
  list.SetSorted(true);
  list.AddObject(7, std::make_shared<TProbe>(&freed));
  // The list was handed the last reference to the second probe. The value is ignored, so that
  // probe is released during the call, and the first one stays with its item.
  EXPECT_EQ(list.AddObject(7, std::make_shared<TProbe>(&freed)), 0);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(list.Count(), 1);
}

// Copying items between two owning lists once freed every object twice.
TEST(IntListTest, OwningListsCopiedFromEachOtherShareObjects) {
  int freed = 0;
  {
    TIntList source(true);
    source.AddObject(1, std::make_shared<TProbe>(&freed));
    TIntList copy(true);
    copy.AddList(source);
    TIntList assigned(true);
    assigned.Assign(source);
    // The other two lists hold their own shares of the object, so clearing the list it came from
    // must not free it.
    source.Clear();
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(copy.Objects(0), assigned.Objects(0));
  }
  // Both remaining lists are destroyed at the end of the block, and the object they share is freed
  // once.
  EXPECT_EQ(freed, 1);
}

// ------------------------------------------------------- AddList / Assign

TEST(IntListTest, AddListAppendsValuesAndObjects) {
  TIntList source(true);
  auto object = std::make_shared<TObject>();
  source.AddObject(5, object);
  source.Add(6);
  TIntList target;
  target.Add(1);
  target.AddList(source);
  EXPECT_EQ(ValuesOf(target), (std::vector<int64_t>{1, 5, 6}));
  EXPECT_EQ(target.Objects(1), object);
  // The value 6 was added without an object, and this is carried over as null.
  EXPECT_EQ(target.Objects(2), nullptr);
}

TEST(IntListTest, AddListToItselfDoublesOnce) {
  TIntList list;
  AddAll(list, {1, 2});
  // The number of items to copy has to be fixed before the first one is added. A loop up to the
  // current count would chase its own growth and not end.
  list.AddList(list);
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{1, 2, 1, 2}));
}

TEST(IntListTest, AddListIntoSortedListAppliesItsPolicy) {
  TIntList source;
  AddAll(source, {5, 1, 5, 3});
  TIntList target;
  target.SetSorted(true);
  // The items pass through sorted insertion: 5, then 1 in front of it, then the second 5 ignored,
  // then 3 in between.
  target.AddList(source);
  EXPECT_EQ(ValuesOf(target), (std::vector<int64_t>{1, 3, 5}));
}

TEST(IntListTest, AssignReplacesContentInsideOneUpdate) {
  TIntList source;
  AddAll(source, {9, 8});
  TIntList target;
  AddAll(target, {1, 2, 3});
  TEventLog log(target);
  target.Assign(source);
  EXPECT_EQ(ValuesOf(target), (std::vector<int64_t>{9, 8}));
  // Emptying the target and adding two values would raise three pairs on their own. Assign wraps
  // them in one update.
  EXPECT_EQ(log.events, (std::vector<std::string>{"changing", "change"}));
  EXPECT_EQ(log.last_count, 2);
}

TEST(IntListTest, AssignToItselfKeepsTheItems) {
  TIntList list;
  AddAll(list, {4, 5});
  // Emptying the target first would also empty the source, so this case needs its own handling.
  list.Assign(list);
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{4, 5}));
}

TEST(IntListTest, AssignRefusedByPolicyLeavesListUnchanged) {
  TIntList source;
  AddAll(source, {2, 2});
  TIntList target;
  target.SetSorted(true);
  target.SetDuplicates(TDuplicates::kError);
  target.Add(1);
  // The first 2 is acceptable and only the second is refused, so the failure comes partway through
  // the values. Even so, the old content has to be there afterwards.
  EXPECT_THROW(target.Assign(source), EListError);
  EXPECT_EQ(ValuesOf(target), (std::vector<int64_t>{1}));
}

TEST(IntListTest, AssignFromAnotherClassRaisesConversionError) {
  TIntList list;
  list.Add(1);
  TOtherPersistent other;
  EXPECT_THROW(list.Assign(other), EConvertError);
  EXPECT_EQ(ErrorOf([&] { list.Assign(other); }),
            "Cannot assign a TOtherPersistent to a TIntList");
  // The message names the source first and the target second. The other direction shows that a
  // class without an assignment of its own reports the error in the same form.
  EXPECT_EQ(ErrorOf([&] { other.Assign(list); }),
            "Cannot assign a TIntList to a TOtherPersistent");
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{1}));
}

TEST(IntListTest, SameValuesComparesCountAndValuesOnly) {
  TIntList a;
  TIntList b(true);
  EXPECT_TRUE(a.SameValues(b));
  AddAll(a, {1, 2});
  b.AddObject(1, std::make_shared<TObject>());
  // At this point the lists hold two items against one. A shared beginning does not count as
  // equal.
  EXPECT_FALSE(a.SameValues(b));
  b.Add(2);
  // The object attached to the first item and the different ownership of the two lists play no
  // part.
  EXPECT_TRUE(a.SameValues(b));
  b.Exchange(0, 1);
  // The same values in another order, 2 and 1, are not the same list.
  EXPECT_FALSE(a.SameValues(b));
}

// ------------------------------------------------------------- streaming

std::vector<uint8_t> Written(TIntList& list, const TPersistent* ancestor = nullptr) {
  std::vector<uint8_t> bytes;
  TComponentWriter writer(&bytes);
  // Has to come before WriteProperties, because the ancestor decides whether the list is written.
  // A null pointer means that there is nothing to compare with.
  writer.SetAncestor(ancestor);
  writer.WriteProperties(list);
  return bytes;
}

// "IntList" as a property name: its length, then its bytes.
const std::vector<uint8_t> kIntListName = {7, 'I', 'n', 't', 'L', 'i', 's', 't'};

// Joins byte groups so that an expected stream can be laid out piece by piece, in the order in
// which it is read.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(IntListStreamTest, WritesValueListInSmallestIntegerForms) {
  TIntList list;
  // One value for each integer form. 70000 is 0x00011170, so its four bytes are 70 11 01 00. In
  // 2^40 only the sixth of the eight bytes is set.
  AddAll(list, {1, -129, 70000, int64_t{1} << 40});
  const std::vector<uint8_t> expected = Concat({
      kIntListName,
      {0x01},                                              // vaList
      {0x02, 0x01},                                        // vaInt8 1
      {0x03, 0x7F, 0xFF},                                  // vaInt16 -129
      {0x04, 0x70, 0x11, 0x01, 0x00},                      // vaInt32 70000
      {0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},  // vaInt64 2^40
      {0x00},                                              // end of list
      {0x00},                                              // end of properties
  });
  EXPECT_EQ(Written(list), expected);
}

TEST(IntListStreamTest, AncestorRuleDecidesWhetherTheListIsWritten) {
  TIntList empty;
  TIntList values;
  AddAll(values, {1, 2});
  TIntList same;
  AddAll(same, {1, 2});
  TIntList other;
  AddAll(other, {1, 3});
  TOtherPersistent foreign;
  struct TCase {
    const char* name;
    TIntList* list;
    const TPersistent* ancestor;
    bool written;
  };
  // Without an ancestor, only a list with items is written. With one, the values are compared, so
  // an empty list is written when its ancestor has values; otherwise a reader starting from the
  // ancestor would keep them. An ancestor of another class cannot be equal, so even the empty list
  // is written.
  const TCase cases[] = {
      {"empty, no ancestor", &empty, nullptr, false},
      {"values, no ancestor", &values, nullptr, true},
      {"same values as ancestor", &values, &same, false},
      {"other values than ancestor", &values, &other, true},
      {"empty, ancestor with values", &empty, &values, true},
      {"empty, empty ancestor", &empty, &empty, false},
      {"ancestor of another class", &empty, &foreign, true},
  };
  for (const TCase& test : cases) {
    // The end-of-properties byte is there even when the list is skipped, so a size of 1 means that
    // nothing was written.
    const bool written = Written(*test.list, test.ancestor).size() > 1;
    EXPECT_EQ(written, test.written) << test.name;
  }
}

TEST(IntListStreamTest, ValuesAtEveryIntegerFormLimitRoundTrip) {
  TIntList list;
  // The casts widen the limits before the step past them, which would overflow in plain int
  // arithmetic.
  AddAll(list, {0, -128, 127, -129, 128, -32768, 32767, -32769, 32768, INT32_MIN, INT32_MAX,
                int64_t{INT32_MIN} - 1, int64_t{INT32_MAX} + 1, kMin64, kMax64});
  const std::vector<uint8_t> bytes = Written(list);
  TIntList read;
  TComponentReader reader(bytes);
  reader.ReadProperties(read);
  EXPECT_EQ(ValuesOf(read), ValuesOf(list));
  // Nothing may be left over: the end-of-properties byte has to be consumed too.
  EXPECT_EQ(reader.Position(), bytes.size());
}

TEST(IntListStreamTest, ReadingReplacesContentInsideOneUpdate) {
  TIntList source;
  AddAll(source, {3, 1});
  const std::vector<uint8_t> bytes = Written(source);
  TIntList target;
  AddAll(target, {7, 8, 9});
  // Attached after the old content is in place, so the log shows only what reading does.
  TEventLog log(target);
  TComponentReader reader(bytes);
  reader.ReadProperties(target);
  EXPECT_EQ(ValuesOf(target), (std::vector<int64_t>{3, 1}));
  EXPECT_EQ(log.events, (std::vector<std::string>{"changing", "change"}));
}

TEST(IntListStreamTest, ReadingIntoSortedListAddsInOrder) {
  TIntList source;
  AddAll(source, {3, 1, 3, 2});
  const std::vector<uint8_t> bytes = Written(source);
  TIntList target;
  target.SetSorted(true);
  TComponentReader reader(bytes);
  // The stored 3, 1, 3, 2 goes through sorted insertion under the default policy. The second 3 is
  // dropped, and the count in the list is lower than in the stream.
  reader.ReadProperties(target);
  EXPECT_EQ(ValuesOf(target), (std::vector<int64_t>{1, 2, 3}));
}

TEST(IntListStreamTest, PropertyNameIsMatchedWithoutCase) {
  // Laid out by hand, because the writer produces just the one spelling of the name. The list
  // holds the single value 5 in the one-byte form.
  const std::vector<uint8_t> bytes = Concat(
      {{7, 'i', 'N', 'T', 'l', 'I', 'S', 'T'}, {0x01, 0x02, 0x05, 0x00}, {0x00}});
  TIntList list;
  TComponentReader reader(bytes);
  reader.ReadProperties(list);
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{5}));
}

TEST(IntListStreamTest, BrokenStreamRaisesAndLeavesListUnchanged) {
  struct TCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
    // Rows that leave this out expect the old content to survive. Only the last row sets it to
    // false.
    bool list_unchanged = true;
  };
  // The message tells the two kinds of failure apart: bytes that run out give a read error, and a
  // marker that does not fit its place gives an invalid value. "int64 cut short" supplies seven of
  // the eight bytes. In "nested list" the marker 0x01 stands where a value is expected.
  const TCase cases[] = {
      {"empty stream", {}, "Stream read error"},
      {"name cut short", {7, 'I', 'n', 't'}, "Stream read error"},
      {"no list marker", Concat({kIntListName, {0x02, 0x01, 0x00}}), "Invalid property value"},
      {"list never ends", Concat({kIntListName, {0x01, 0x02, 0x01}}), "Stream read error"},
      {"value cut short", Concat({kIntListName, {0x01, 0x04, 0x01, 0x02}}),
       "Stream read error"},
      {"int64 cut short", Concat({kIntListName, {0x01, 0x13, 1, 2, 3, 4, 5, 6, 7}}),
       "Stream read error"},
      {"value of another type", Concat({kIntListName, {0x01, 0x06, 0x00, 0x00}}),
       "Invalid property value"},
      {"nested list", Concat({kIntListName, {0x01, 0x01, 0x00, 0x00}}),
       "Invalid property value"},
      {"unknown property", {3, 'F', 'o', 'o', 0x01, 0x00, 0x00},
       "Property Foo does not exist"},
      // The property itself was whole and has been read; only the end is missing.
      {"properties never end", Concat({kIntListName, {0x01, 0x00}}), "Stream read error", false},
  };
  for (const TCase& test : cases) {
    TIntList list;
    AddAll(list, {42, 43});
    TEventLog log(list);
    TComponentReader reader(test.bytes);
    EXPECT_EQ(ErrorOf([&] { reader.ReadProperties(list); }), test.message) << test.name;
    // In the excluded row, an empty list was read in full before the stream ran out, so the old
    // items may already have been replaced.
    if (test.list_unchanged) {
      EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{42, 43})) << test.name;
      // No "changing" was raised either. The values have to be read to the end of the list before
      // the target is touched.
      EXPECT_TRUE(log.events.empty()) << test.name;
    }
  }
}

TEST(IntListStreamTest, DuplicateRefusedWhileReadingLeavesListUnchanged) {
  // This stream is well formed. The repeated 5 is refused by the target's policy and not by the
  // reader.
  const std::vector<uint8_t> bytes =
      Concat({kIntListName, {0x01, 0x02, 0x05, 0x02, 0x05, 0x00}, {0x00}});
  TIntList list;
  list.SetSorted(true);
  list.SetDuplicates(TDuplicates::kError);
  list.Add(1);
  TComponentReader reader(bytes);
  EXPECT_EQ(ErrorOf([&] { reader.ReadProperties(list); }),
            "String list does not allow duplicates");
  // The first 5 could have been accepted, so the old content must survive a refusal that comes
  // partway, as it does with Assign.
  EXPECT_EQ(ValuesOf(list), (std::vector<int64_t>{1}));
}

}  // namespace
