// TIntList: insertion under the duplicates policy, the halving search, the
// quicksort and the "IntList" stream property.
#include "app/util/int_list.h"

#include <cassert>
#include <climits>
#include <string>

#include "app/util/component_stream.h"
#include "app/util/util_error.h"

namespace {

int CompareValues(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

TIntList::TIntList() : TIntList(false) {}

TIntList::TIntList(bool owns_objects) : owns_objects_(owns_objects) {}

TIntList::~TIntList() {
  on_change_ = nullptr;
  on_changing_ = nullptr;
}

std::string_view TIntList::ClassName() const { return "TIntList"; }

void TIntList::Assign(const TPersistent& source) {
  const auto* source_list = dynamic_cast<const TIntList*>(&source);
  if (source_list == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  // Built apart first: a sorted list refusing a duplicate then leaves this
  // list as it was, and assigning a list to itself keeps its items.
  TIntList fresh(owns_objects_);
  fresh.sorted_ = sorted_;
  fresh.duplicates_ = duplicates_;
  fresh.AddList(*source_list);
  ReplaceItems(fresh);
}

void TIntList::DefineProperties(TFiler& filer) {
  TPersistent::DefineProperties(filer);
  filer.DefineProperty(
      "IntList", [this](TComponentReader& reader) { ReadValues(reader); },
      [this](TComponentWriter& writer) { WriteValues(writer); }, ShouldWriteValues(filer.Ancestor()));
}

int TIntList::Add(int64_t value) { return AddObject(value, nullptr); }

int TIntList::AddObject(int64_t value, std::shared_ptr<TObject> object) {
  int index = Count();
  if (sorted_ && Find(value, &index)) {
    switch (duplicates_) {
      case TDuplicates::kIgnore:
        return index;
      case TDuplicates::kError:
        throw EListError(TUtilErrorKind::kListDuplicate, {}, "String list does not allow duplicates");
      case TDuplicates::kAccept:
        break;
    }
  }
  InsertItem(index, value, std::move(object));
  return index;
}

void TIntList::AddList(const TIntList& other) {
  // Copied first, so that appending a list to itself reads a fixed set.
  for (auto& [value, object] : other.CopyItems()) AddObject(value, std::move(object));
}

void TIntList::BeginUpdate() {
  if (update_count_ == 0) Changing();
  ++update_count_;
}

void TIntList::EndUpdate() {
  assert(update_count_ > 0 && "EndUpdate without BeginUpdate");
  if (update_count_ == 0) return;
  --update_count_;
  if (update_count_ == 0) Changed();
}

void TIntList::Clear() {
  if (items_.empty()) return;
  Changing();
  {
    // Objects are freed outside items_, so a destructor that looks at this
    // list sees it already empty.
    std::vector<TIntItem> old_items;
    old_items.swap(items_);
  }
  Changed();
}

int64_t TIntList::Items(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].value;
}

std::shared_ptr<TObject> TIntList::Objects(int index) const {
  CheckIndex(index);
  const TIntItem& item = items_[static_cast<size_t>(index)];
  return owns_objects_ ? item.owned : item.borrowed.lock();
}

bool TIntList::Find(int64_t value, int* index) const {
  bool found = false;
  int low = 0;
  int high = Count() - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int64_t item = items_[static_cast<size_t>(mid)].value;
    if (item < value) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (item == value) {
        found = true;
        if (duplicates_ != TDuplicates::kAccept) low = mid;
      }
    }
  }
  *index = low;
  return found;
}

void TIntList::Sort() {
  CustomSort([](const TIntList& list, int index1, int index2) {
    return CompareValues(list.items_[static_cast<size_t>(index1)].value,
                         list.items_[static_cast<size_t>(index2)].value);
  });
}

void TIntList::CustomSort(const TSortCompare& compare) {
  if (sorted_ || Count() < 2) return;
  Changing();
  QuickSort(0, Count() - 1, compare);
  Changed();
}

void TIntList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
}

bool TIntList::SameValues(const TIntList& other) const {
  if (Count() != other.Count()) return false;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].value != other.items_[i].value) return false;
  }
  return true;
}

void TIntList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  if (sorted) Sort();
  sorted_ = sorted;
}

void TIntList::InsertItem(int index, int64_t value, std::shared_ptr<TObject> object) {
  assert(Count() < INT_MAX && "indexes are int");
  Changing();
  TIntItem item;
  item.value = value;
  if (owns_objects_) {
    item.owned = std::move(object);
  } else {
    item.borrowed = object;
  }
  items_.insert(items_.begin() + index, std::move(item));
  Changed();
}

TIntList::TItemCopies TIntList::CopyItems() const {
  TItemCopies copies;
  copies.reserve(items_.size());
  for (int index = 0; index < Count(); ++index) copies.emplace_back(Items(index), Objects(index));
  return copies;
}

void TIntList::ReplaceItems(TIntList& fresh) {
  assert(fresh.owns_objects_ == owns_objects_);
  BeginUpdate();
  Clear();
  items_.swap(fresh.items_);
  EndUpdate();
}

// Hoare partition around the middle item, whose index is followed as it is
// exchanged. The smaller part is sorted by recursion and the larger one by
// the loop, so the depth stays logarithmic whatever the comparison does; the
// order of the two parts does not change the result. The scans are also kept
// inside the range, so an inconsistent comparison cannot run off the list.
void TIntList::QuickSort(int low, int high, const TSortCompare& compare) {
  while (low < high) {
    int left = low;
    int right = high;
    int pivot = low + (high - low) / 2;
    while (left <= right) {
      while (left < high && compare(*this, left, pivot) < 0) ++left;
      while (right > low && compare(*this, right, pivot) > 0) --right;
      if (left > right) break;
      if (left != right) Exchange(left, right);
      if (pivot == left) {
        pivot = right;
      } else if (pivot == right) {
        pivot = left;
      }
      ++left;
      --right;
    }
    if (right - low < high - left) {
      if (low < right) QuickSort(low, right, compare);
      low = left;
    } else {
      if (left < high) QuickSort(left, high, compare);
      high = right;
    }
  }
}

void TIntList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) {
    throw EListError(TUtilErrorKind::kListIndex, {std::to_string(index)},
                     "List index out of bounds (" + std::to_string(index) + ")");
  }
}

bool TIntList::ShouldWriteValues(const TPersistent* ancestor) const {
  if (ancestor == nullptr) return Count() > 0;
  const auto* ancestor_list = dynamic_cast<const TIntList*>(ancestor);
  if (ancestor_list == nullptr) return true;
  return !SameValues(*ancestor_list);
}

void TIntList::ReadValues(TComponentReader& reader) {
  // Read whole before anything changes: a stream that ends early or holds
  // a value of another type leaves the list as it was.
  std::vector<int64_t> values;
  reader.ReadListBegin();
  while (!reader.EndOfList()) values.push_back(reader.ReadInt64());
  reader.ReadListEnd();

  TIntList fresh(owns_objects_);
  fresh.sorted_ = sorted_;
  fresh.duplicates_ = duplicates_;
  for (int64_t value : values) fresh.Add(value);
  ReplaceItems(fresh);
}

void TIntList::WriteValues(TComponentWriter& writer) const {
  writer.WriteListBegin();
  for (const TIntItem& item : items_) writer.WriteInteger(item.value);
  writer.WriteListEnd();
}

void TIntList::Changing() {
  if (update_count_ == 0 && on_changing_) on_changing_(*this);
}

void TIntList::Changed() {
  if (update_count_ == 0 && on_change_) on_change_(*this);
}
