// Typed containers of plain values for the engine's locks, record maps, page
// maps, BLOB block directories and query plans, plus bits of byte buffers
// and generated names.
//
// Growth policy, shared by the four growable arrays (integer, 64-bit,
// record address, block header). An array is made with a first step and a
// largest step; its steps start at the first step. SetSize(n):
//   1. n = 0: count and capacity 0, the storage is freed;
//   2. n > capacity: the grow step doubles (up to the largest step); the
//      capacity grows by it, or becomes n when that is more;
//   3. n < count: when the spare room (capacity - n) exceeds the shrink
//      step, the shrink step doubles (up to the largest step) and the
//      capacity becomes n; otherwise the storage stays;
//   4. the count becomes n.
// Append and Delete change the count before they apply the policy, so Delete
// never shrinks: storage is given back when the count reaches 0 or through a
// direct SetSize. First step 10, largest step 100: appending one element at a
// time gives the capacities 20, 60, 140, 240, 340, ...
//
// Element indexes are the caller's to keep within 0..Count()-1 (checked by
// assertions in debug builds); the 64-bit array refuses an index beyond 32
// bits with a range error, and the bits array checks every bit number.
//
// Errors: 10394/10395 a bit number outside the array;
// 10398/10427/10400 short writes and 10401/10426/10402 short reads of the
// bits array's stream form (below).
//
// Stream form of TTesselBitsArray (little-endian):
//   OFFSET  SIZE              CONTENT
//   0       4                 BitCount, signed
//   4       4                 OneCount, signed
//   8       ceil(BitCount/8)  the bits, bit n in byte n div 8 at bit n mod 8
//                             (least significant first); absent when
//                             BitCount is 0
//
// Thread safety: none of the arrays locks; their owners do. AppendRandomNumber
// may be called from any thread.
#ifndef MIROL_SQLENGINE_STORAGE_TYPED_ARRAYS_H
#define MIROL_SQLENGINE_STORAGE_TYPED_ARRAYS_H

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io/stream.h"
#include "sqlengine/storage/base/record_id.h"

// The capacity arithmetic of the growth policy above.
class TTesselGrowthPolicy {
 public:
  TTesselGrowthPolicy(std::int64_t first_step, std::int64_t largest_step)
      : grow_step_(first_step), shrink_step_(first_step), max_step_(largest_step) {}

  // Applies the policy for a count going from `count` to `new_count`; true
  // when the storage must be resized to Capacity().
  bool Resize(std::int64_t count, std::int64_t new_count);

  std::int64_t Capacity() const { return capacity_; }
  std::int64_t GrowStep() const { return grow_step_; }
  std::int64_t ShrinkStep() const { return shrink_step_; }
  std::int64_t MaxStep() const { return max_step_; }

 private:
  std::int64_t grow_step_;
  std::int64_t shrink_step_;
  std::int64_t max_step_;
  std::int64_t capacity_ = 0;
};

// A growable array of plain values under the growth policy.
template <typename T>
class TTesselGrowableArray {
 public:
  TTesselGrowableArray(std::int64_t initial_size, std::int64_t first_step, std::int64_t largest_step)
      : policy_(first_step, largest_step) {
    SetSize(initial_size);
  }
  TTesselGrowableArray(const TTesselGrowableArray&) = delete;
  TTesselGrowableArray& operator=(const TTesselGrowableArray&) = delete;

  // New elements are zero.
  void SetSize(std::int64_t new_count) {
    assert(new_count >= 0);
    if (policy_.Resize(count_, new_count)) {
      Reallocate(policy_.Capacity(), count_ < new_count ? count_ : new_count);
    }
    for (std::int64_t i = count_; i < new_count; ++i) items_[i] = T{};
    count_ = new_count;
  }
  void Append(const T& value) {
    const std::int64_t old_count = count_;
    count_ = old_count + 1;
    if (policy_.Resize(count_, count_)) Reallocate(policy_.Capacity(), old_count);
    items_[old_count] = value;
  }
  void Delete(std::int64_t index) {
    assert(index >= 0 && index < count_);
    for (std::int64_t i = index; i + 1 < count_; ++i) items_[i] = items_[i + 1];
    --count_;
    if (policy_.Resize(count_, count_)) Reallocate(policy_.Capacity(), count_);
  }

  T& operator[](std::int64_t index) {
    assert(index >= 0 && index < count_);
    return items_[index];
  }
  const T& operator[](std::int64_t index) const {
    assert(index >= 0 && index < count_);
    return items_[index];
  }
  T* Items() { return items_.get(); }
  const T* Items() const { return items_.get(); }

  std::int64_t Count() const { return count_; }
  std::int64_t Capacity() const { return policy_.Capacity(); }
  std::int64_t GrowStep() const { return policy_.GrowStep(); }
  std::int64_t ShrinkStep() const { return policy_.ShrinkStep(); }
  std::int64_t MaxStep() const { return policy_.MaxStep(); }

 private:
  // Moves the first `kept` elements into storage of `capacity` elements.
  void Reallocate(std::int64_t capacity, std::int64_t kept) {
    if (capacity == 0) {
      items_.reset();
      return;
    }
    auto fresh = std::make_unique<T[]>(static_cast<std::size_t>(capacity));
    for (std::int64_t i = 0; i < kept; ++i) fresh[i] = items_[i];
    items_ = std::move(fresh);
  }

  TTesselGrowthPolicy policy_;
  std::unique_ptr<T[]> items_;  // Capacity() elements
  std::int64_t count_ = 0;      // elements in use
};

// 32-bit signed integers: thread numbers of the locks, field numbers.
class TTesselIntegerArray : public TTesselGrowableArray<std::int32_t> {
 public:
  TTesselIntegerArray(std::int32_t initial_size, std::int32_t first_step, std::int32_t largest_step)
      : TTesselGrowableArray(initial_size, first_step, largest_step) {}

  // Index of the first element holding the value; -1 when none.
  std::int32_t IndexOf(std::int32_t value) const;
  bool Contains(std::int32_t value) const { return IndexOf(value) >= 0; }
};

// 64-bit signed integers with a 64-bit count.
class TTesselInt64Array : public TTesselGrowableArray<std::int64_t> {
 public:
  TTesselInt64Array(std::int64_t initial_size, std::int32_t first_step, std::int32_t largest_step)
      : TTesselGrowableArray(initial_size, first_step, largest_step) {}

  // Element access by a 64-bit index; an index beyond 32 bits raises the
  // run time's range error (EArithmeticError).
  std::int64_t& Item(std::int64_t index);
};

// Record addresses, with the comparison modes of the record maps, sorting
// and binary search.
//
// `Sorted` says the elements are in CompareRecordIDs order; the array sets
// it only when made and in Sort, and its owner (the record bitmap) keeps it
// current, clearing it when an append goes out of order. The owner also
// sets the comparison flags from its table's storage kind.
class TTesselRecordIDArray : public TTesselGrowableArray<TTesselRecordID> {
 public:
  TTesselRecordIDArray(std::int32_t initial_size, std::int32_t first_step, std::int32_t largest_step)
      : TTesselGrowableArray(initial_size, first_step, largest_step) {}

  // Makes room at `index` (index == Count() appends). Sorted is untouched.
  void Insert(std::int64_t index, const TTesselRecordID& id);

  // -1, 0 or 1 by the comparison mode:
  //   ComparePageNoOnly: PageNo alone, signed;
  //   else CompareAsNumber: PageItemNo, then PageNo, both unsigned;
  //   else PageNo signed, then PageItemNo unsigned.
  int CompareRecordIDs(const TTesselRecordID& a, const TTesselRecordID& b) const;
  // Binary search of a sorted array: the index of an element that compares
  // as the same, or -1.
  std::int64_t FindSorted(const TTesselRecordID& id) const;
  // FindSorted when Sorted and more than 10 elements; otherwise the first
  // element whose PageNo and PageItemNo both match, whatever the mode.
  std::int64_t IndexOf(const TTesselRecordID& id) const;
  // Sorts every element by CompareRecordIDs and sets Sorted.
  void Sort();

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted) { sorted_ = sorted; }
  bool ComparePageNoOnly() const { return compare_page_no_only_; }
  void SetComparePageNoOnly(bool value) { compare_page_no_only_ = value; }
  bool CompareAsNumber() const { return compare_as_number_; }
  void SetCompareAsNumber(bool value) { compare_as_number_ = value; }
  const TTesselRecordID& LastID() const { return last_id_; }
  void SetLastID(const TTesselRecordID& id) { last_id_ = id; }

 private:
  void QuickSort(std::int64_t lo, std::int64_t hi);

  bool sorted_ = true;                 // elements in CompareRecordIDs order
  bool compare_page_no_only_ = false;  // a memory table: the slot number alone
  bool compare_as_number_ = false;     // PageItemNo first, then PageNo
  TTesselRecordID last_id_;            // last appended address, kept by the owner
};

// A bit array with a count of its set bits and a stream form. Its buffer
// comes from the engine memory manager and is owned by the array.
class TTesselBitsArray {
 public:
  TTesselBitsArray() = default;
  TTesselBitsArray(const TTesselBitsArray&) = delete;
  TTesselBitsArray& operator=(const TTesselBitsArray&) = delete;
  ~TTesselBitsArray();

  // Resizes to `bit_count` bits; added bits are 0. Shrinking recounts the
  // set bits and clears the dropped bits that share the last byte, so a
  // later growth shows them as 0. 0 frees the buffer. Negative counts are
  // taken as 0.
  void SetBitCount(std::int32_t bit_count);
  // Counts the set bits by testing each one.
  std::int32_t CountOnes() const;
  // 10394 / 10395 for a bit number outside 0..BitCount()-1.
  bool GetBit(std::int32_t n) const;
  void SetBit(std::int32_t n, bool value);
  // The first bit holding `value`; false when none.
  bool FindFirst(bool value, std::int32_t& index) const;

  void SaveToStream(TStream& stream) const;
  // Replaces the content. A count that is negative, or more bytes than the
  // stream holds, fails as a short read (10402) before anything is
  // allocated; the set-bit count is recounted from the bits read.
  void LoadFromStream(TStream& stream);

  std::int32_t BitCount() const { return bit_count_; }
  std::int32_t OneCount() const { return one_count_; }
  const std::uint8_t* Bits() const { return bits_; }

 private:
  std::uint8_t* bits_ = nullptr;  // ceil(bit_count_ / 8) bytes; null when 0 bits
  std::int32_t bit_count_ = 0;
  std::int32_t one_count_ = 0;    // set bits among the first bit_count_
};

// A plain, non-owning list of pointers.
class TTesselSortedStringPtrArray {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  void* Item(std::int32_t index) const { return items_[static_cast<std::size_t>(index)]; }
  std::int32_t Add(void* item);
  void Insert(std::int32_t index, void* item);
  void Delete(std::int32_t index);
  void Move(std::int32_t current_index, std::int32_t new_index);
  void Clear() { items_.clear(); }

 private:
  std::vector<void*> items_;
};

// Bit n (byte n div 8, bit n mod 8, least significant first) of a buffer.
bool GetBit(std::int64_t n, const void* buffer);
void SetBit(bool value, std::int64_t n, void* buffer);

// The prefix followed by the decimal text of a random number from 0 to
// 2147483646, drawn from the process's one generator.
std::string AppendRandomNumber(std::string_view prefix);

#endif  // MIROL_SQLENGINE_STORAGE_TYPED_ARRAYS_H
