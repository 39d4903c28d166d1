// TIntList: a list of 64-bit signed integers, each with an optional object,
// shaped like the class library's string list: an optional sorted mode with a
// duplicates policy, a halving search, quicksort, batched change
// notifications, and a stream form under the property name "IntList".
//
// Notifications: every change that adds, removes or reorders items fires
// OnChanging before and OnChange after, but only outside BeginUpdate /
// EndUpdate; the outermost pair fires them once instead. Exchange fires
// nothing, and neither does Clear on an empty list.
//
// Objects: an item's object is a std::shared_ptr<TObject>. A list that owns
// its objects (OwnsObjects) holds it strongly, so it is freed with the item
// unless someone else, such as another owning list it was copied to, still
// holds it. A list that does not own its objects keeps only a weak reference:
// it never keeps an object alive, and Objects() gives null once the object is
// gone instead of a dangling pointer.
//
// Errors: an index outside 0..Count-1 raises EListError
// "List index out of bounds (%d)"; a duplicate refused by a sorted list
// raises EListError "String list does not allow duplicates" and leaves the
// list unchanged.
//
// Thread safety: none; a list belongs to one thread at a time.
#ifndef MIROL_APP_UTIL_INT_LIST_H
#define MIROL_APP_UTIL_INT_LIST_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "app/util/persistent.h"

class TComponentReader;
class TComponentWriter;

// What a sorted list does with a value it already holds.
enum class TDuplicates {
  kIgnore,  // keep the existing item and add nothing
  kAccept,  // add another item with the same value
  kError,   // refuse with EListError
};

class TIntList : public TPersistent {
 public:
  using TNotifyEvent = std::function<void(TIntList& sender)>;
  // Negative, zero or positive as the item at index1 sorts before, with or
  // after the item at index2.
  using TSortCompare = std::function<int(const TIntList& list, int index1, int index2)>;

  TIntList();
  explicit TIntList(bool owns_objects);
  TIntList(const TIntList&) = delete;
  TIntList& operator=(const TIntList&) = delete;
  // Clears both events first, so destruction notifies nobody.
  ~TIntList() override;

  std::string_view ClassName() const override;
  // From another TIntList: inside one update, Clear then AddList. Any other
  // source is refused with EConvertError.
  void Assign(const TPersistent& source) override;
  // Declares "IntList": written when there is no ancestor and the list is
  // not empty, when the ancestor is a TIntList with other values, or when
  // the ancestor is of another class.
  void DefineProperties(TFiler& filer) override;

  int Add(int64_t value);
  // Returns the index of the new item, or of the existing one when a sorted
  // list ignores the duplicate (the object given is then not kept).
  int AddObject(int64_t value, std::shared_ptr<TObject> object);
  // Appends every item (value and object) of `other`, which may be this list.
  void AddList(const TIntList& other);

  void BeginUpdate();
  void EndUpdate();
  void Clear();

  int Count() const { return static_cast<int>(items_.size()); }
  int64_t Items(int index) const;
  std::shared_ptr<TObject> Objects(int index) const;

  // Halving search, meaningful on a list in ascending order. Sets `*index`
  // to the position of an item with `value` (with kAccept: the first such
  // item) or to where `value` would be inserted.
  bool Find(int64_t value, int* index) const;

  // Both do nothing on a sorted list or one with fewer than 2 items.
  void Sort();
  void CustomSort(const TSortCompare& compare);
  void Exchange(int index1, int index2);

  // Same count and the same values at every index; objects are not compared.
  bool SameValues(const TIntList& other) const;

  bool Sorted() const { return sorted_; }
  // Turning the sorted mode on sorts the list first, so Find stays sound.
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
  bool OwnsObjects() const { return owns_objects_; }

  void SetOnChange(TNotifyEvent handler) { on_change_ = std::move(handler); }
  void SetOnChanging(TNotifyEvent handler) { on_changing_ = std::move(handler); }

 private:
  struct TIntItem {
    int64_t value = 0;
    std::shared_ptr<TObject> owned;   // set only in a list that owns objects
    std::weak_ptr<TObject> borrowed;  // set only in a list that does not
  };

  using TItemCopies = std::vector<std::pair<int64_t, std::shared_ptr<TObject>>>;

  void InsertItem(int index, int64_t value, std::shared_ptr<TObject> object);
  TItemCopies CopyItems() const;
  // Inside one update, drops every item and takes over those of `fresh`, a
  // list built with the same ownership so that no change can fail halfway.
  void ReplaceItems(TIntList& fresh);
  void QuickSort(int low, int high, const TSortCompare& compare);
  void CheckIndex(int index) const;
  bool ShouldWriteValues(const TPersistent* ancestor) const;
  void ReadValues(TComponentReader& reader);
  void WriteValues(TComponentWriter& writer) const;
  void Changing();
  void Changed();

  // Constant after construction.
  const bool owns_objects_;

  std::vector<TIntItem> items_;                    // in list order
  bool sorted_ = false;                            // items kept ascending
  TDuplicates duplicates_ = TDuplicates::kIgnore;  // policy of a sorted list
  int update_count_ = 0;                           // open BeginUpdate calls
  TNotifyEvent on_change_;
  TNotifyEvent on_changing_;
};

#endif  // MIROL_APP_UTIL_INT_LIST_H
