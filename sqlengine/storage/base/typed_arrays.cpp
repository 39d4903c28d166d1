// The typed arrays of typed_arrays.h.
#include "sqlengine/storage/base/typed_arrays.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/base/stream_io.h"

namespace {

// Addresses are looked up linearly up to this many elements.
constexpr std::int64_t kLinearSearchLimit = 10;

// Rounds up to whole bytes: 0 bits need 0 bytes, 8 need 1 and 9 need 2. The 64-bit parameter keeps
// the added 7 from overflowing for a bit count near the 32-bit limit.
std::int64_t ByteCount(std::int64_t bit_count) { return (bit_count + 7) / 8; }

}  // namespace

// ---- Growth policy ----------------------------------------------------------

bool TTesselGrowthPolicy::Resize(std::int64_t count, std::int64_t new_count) {
  // The steps keep their enlarged values here, so an array that is emptied and filled again grows
  // on from the step it had reached. An array without storage answers false, as there is nothing
  // to free.
  if (new_count == 0) {
    const bool had_storage = capacity_ != 0;
    capacity_ = 0;
    return had_storage;
  }
  if (new_count > capacity_) {
    // The step doubles even when it then proves too small: at capacity 20 and step 20, a request
    // for 500 raises the step to 40, and as 60 is not enough the capacity becomes 500.
    grow_step_ = std::min(grow_step_ * 2, max_step_);
    capacity_ = capacity_ + grow_step_ > new_count ? capacity_ + grow_step_ : new_count;
    return true;
  }
  // The spare room must be more than the step, not equal to it. At capacity 60 and step 10, going
  // from 55 to 50 keeps the storage, while going to 49 leaves 11 spare, so the step becomes 20 and
  // the capacity 49.
  if (new_count < count && capacity_ - new_count > shrink_step_) {
    shrink_step_ = std::min(shrink_step_ * 2, max_step_);
    capacity_ = new_count;
    return true;
  }
  return false;
}

// ---- Integer arrays ---------------------------------------------------------

std::int32_t TTesselIntegerArray::IndexOf(std::int32_t value) const {
  for (std::int64_t i = 0; i < Count(); ++i) {
    if ((*this)[i] == value) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int64_t& TTesselInt64Array::Item(std::int64_t index) {
  if (index < std::numeric_limits<std::int32_t>::min() ||
      index > std::numeric_limits<std::int32_t>::max()) {
    throw EArithmeticError(TArithmeticErrorKind::kRangeError);
  }
  return (*this)[index];
}

// ---- Record addresses -------------------------------------------------------

void TTesselRecordIDArray::Insert(std::int64_t index, const TTesselRecordID& id) {
  assert(index >= 0 && index <= Count());
  Append(id);
  // Fetched only after Append, which may have moved the elements into new storage.
  TTesselRecordID* items = Items();
  // Runs from the top down so that each element is copied before its slot is overwritten.
  // Inserting X at 1 into A B C gives A B C X, then A B C C, A B B C and at last A X B C.
  for (std::int64_t i = Count() - 1; i > index; --i) items[i] = items[i - 1];
  items[index] = id;
}

int TTesselRecordIDArray::CompareRecordIDs(const TTesselRecordID& a,
                                           const TTesselRecordID& b) const {
  if (compare_page_no_only_) return a.PageNo < b.PageNo ? -1 : (a.PageNo > b.PageNo ? 1 : 0);
  if (compare_as_number_) {
    // The item number takes the high half, so page 7 item 1 sorts before page 2 item 2. The casts
    // to unsigned keep a negative PageNo from spreading its sign bits over the item number.
    const auto number = [](const TTesselRecordID& id) {
      return (static_cast<std::uint64_t>(static_cast<std::uint16_t>(id.PageItemNo)) << 32) |
             static_cast<std::uint32_t>(id.PageNo);
    };
    const std::uint64_t na = number(a);
    const std::uint64_t nb = number(b);
    return na < nb ? -1 : (na > nb ? 1 : 0);
  }
  if (a.PageNo != b.PageNo) return a.PageNo < b.PageNo ? -1 : 1;
  const auto item_a = static_cast<std::uint16_t>(a.PageItemNo);
  const auto item_b = static_cast<std::uint16_t>(b.PageItemNo);
  return item_a < item_b ? -1 : (item_a > item_b ? 1 : 0);
}

// The probe walks down from the middle in halving steps. Once the step is 1
// it walks one element at a time; when it has turned back twice it is
// swinging between two neighbours that enclose the key, which is absent.
std::int64_t TTesselRecordIDArray::FindSorted(const TTesselRecordID& id) const {
  const std::int64_t count = Count();
  if (count == 0) return -1;
  const TTesselRecordID* items = Items();
  std::int64_t position = count / 2;
  std::int64_t step = count / 2;
  int previous_direction = 0;
  int turns = 0;
  for (;;) {
    // Halved before use and never below 1, so each probe moves. With 12 elements the search starts
    // at 6 and first moves by 3.
    step = std::max<std::int64_t>(step / 2, 1);
    const int order = CompareRecordIDs(items[position], id);
    if (order == 0) return position;
    const int direction = order > 0 ? -1 : 1;
    // One turn proves nothing, as it may only correct a longer jump. With 12 elements, a key at 8
    // is reached by 6, 9, 8 with one turn. A key missing between 8 and 9 takes the same path,
    // turns again at 8 and gives -1.
    if (step == 1 && previous_direction != 0 && direction != previous_direction && ++turns >= 2) {
      return -1;
    }
    previous_direction = direction;
    const std::int64_t next = position + direction * step;
    // A single step past either end means that the key sorts before the first element or after the
    // last.
    if (step == 1 && (next < 0 || next >= count)) return -1;
    position = std::clamp<std::int64_t>(next, 0, count - 1);
  }
}

std::int64_t TTesselRecordIDArray::IndexOf(const TTesselRecordID& id) const {
  if (sorted_ && Count() > kLinearSearchLimit) return FindSorted(id);
  const TTesselRecordID* items = Items();
  for (std::int64_t i = 0; i < Count(); ++i) {
    if (items[i] == id) return i;
  }
  return -1;
}

void TTesselRecordIDArray::Sort() {
  // The order holds for the comparison flags in force now. Their setters leave sorted_ alone, so
  // changing the mode later calls for a new Sort before FindSorted can be relied on.
  if (Count() > 1) QuickSort(0, Count() - 1);
  sorted_ = true;
}

// Hoare partitioning around the middle element. The smaller part is sorted
// by recursion and the larger one by the loop, so the depth stays
// logarithmic. Both scans are bounded by the range, so even a comparison
// that contradicts itself cannot run them off the array.
void TTesselRecordIDArray::QuickSort(std::int64_t lo, std::int64_t hi) {
  TTesselRecordID* items = Items();
  while (lo < hi) {
    std::int64_t i = lo;
    std::int64_t j = hi;
    // A copy, not a reference: the exchanges below may move another element into this slot.
    const TTesselRecordID pivot = items[(lo + hi) / 2];
    do {
      while (CompareRecordIDs(items[i], pivot) < 0 && i < hi) ++i;
      while (CompareRecordIDs(items[j], pivot) > 0 && j > lo) --j;
      // Elements equal to the pivot are exchanged too, and i and j move on past them, which keeps
      // the scans from stopping for good on a run of equal elements.
      if (i <= j) {
        std::swap(items[i], items[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    // The first exchange moves j below hi and i above lo, so every pass
    // shrinks the range, whatever the comparison answers.
    assert(j < hi && i > lo);
    // With lo 0, hi 9, j 2 and i 4, the part 0..2 is sorted by recursion and the loop goes on with
    // 4..9. Element 3, between the parts, is already in its place.
    if (j - lo < hi - i) {
      if (lo < j) QuickSort(lo, j);
      lo = i;
    } else {
      if (i < hi) QuickSort(i, hi);
      hi = j;
    }
  }
}

// ---- Bits -------------------------------------------------------------------

namespace {

// Whole bytes are counted at once and the rest bit by bit, so bits of the last byte beyond
// bit_count do not count. For 13 bits, byte 0 is counted whole and bits 8 to 12 are tested.
std::int32_t CountOnesIn(const std::uint8_t* bytes, std::int32_t bit_count) {
  std::int32_t ones = 0;
  const std::int32_t whole = bit_count / 8;
  for (std::int32_t i = 0; i < whole; ++i) ones += std::popcount(bytes[i]);
  for (std::int32_t n = whole * 8; n < bit_count; ++n) ones += GetBit(n, bytes) ? 1 : 0;
  return ones;
}

}  // namespace

TTesselBitsArray::~TTesselBitsArray() { TTesselMemoryDeleter()(bits_); }

void TTesselBitsArray::SetBitCount(std::int32_t bit_count) {
  if (bit_count < 0) bit_count = 0;
  if (bit_count == 0) {
    TTesselMemoryDeleter()(bits_);
    bits_ = nullptr;
    bit_count_ = 0;
    one_count_ = 0;
    return;
  }
  void* block = bits_;
  if (block == nullptr) {
    block = TesselMemoryManager().AllocMem(ByteCount(bit_count));
  } else if (ByteCount(bit_count) != ByteCount(bit_count_)) {
    TesselMemoryManager().ReallocMem(block, ByteCount(bit_count), true);
  }
  bits_ = static_cast<std::uint8_t*>(block);
  if (bit_count < bit_count_) {
    // Going from 14 bits to 10 clears bits 10 to 15. The free SetBit is used because the member
    // would check the number against bit_count_ and adjust one_count_, which is recounted next.
    for (std::int32_t n = bit_count; n < ByteCount(bit_count) * 8; ++n) ::SetBit(false, n, bits_);
    one_count_ = CountOnesIn(bits_, bit_count);
  }
  bit_count_ = bit_count;
}

std::int32_t TTesselBitsArray::CountOnes() const { return CountOnesIn(bits_, bit_count_); }

bool TTesselBitsArray::GetBit(std::int32_t n) const {
  if (n < 0 || n >= bit_count_) {
    throw ETesselException(kInvalidBitNo10394, {n, bit_count_});
  }
  return ::GetBit(n, bits_);
}

void TTesselBitsArray::SetBit(std::int32_t n, bool value) {
  if (n < 0 || n >= bit_count_) {
    throw ETesselException(kInvalidBitNo10395, {n, bit_count_});
  }
  // Writing the value a bit already has must not touch one_count_, or setting a bit twice would
  // count it twice.
  if (::GetBit(n, bits_) == value) return;
  one_count_ += value ? 1 : -1;
  ::SetBit(value, n, bits_);
}

// Leaves index unchanged when it returns false.
bool TTesselBitsArray::FindFirst(bool value, std::int32_t& index) const {
  for (std::int32_t n = 0; n < bit_count_; ++n) {
    if (::GetBit(n, bits_) == value) {
      index = n;
      return true;
    }
  }
  return false;
}

void TTesselBitsArray::SaveToStream(TStream& stream) const {
  SaveDataToStream(&bit_count_, 4, stream, kBitsWriteCount10398);
  SaveDataToStream(&one_count_, 4, stream, kBitsWriteOnes10427);
  if (bit_count_ > 0) SaveDataToStream(bits_, ByteCount(bit_count_), stream, kBitsWriteBytes10400);
}

void TTesselBitsArray::LoadFromStream(TStream& stream) {
  std::int32_t bit_count = 0;
  std::int32_t one_count = 0;
  LoadDataFromStream(&bit_count, 4, stream, kBitsReadCount10401);
  LoadDataFromStream(&one_count, 4, stream, kBitsReadOnes10426);
  const std::int64_t available = stream.Size() - stream.Position();
  // A count of 100 needs 13 bytes, so with 12 left this raises the error while the array still
  // holds its old content.
  if (bit_count < 0 || ByteCount(bit_count) > available) {
    throw ETesselException(kBitsReadBytes10402, {stream.Position(), stream.Size(), ByteCount(bit_count),
                                                 std::max<std::int64_t>(available, 0)});
  }
  // Dropping the old buffer first means that no old bits are carried over or recounted.
  SetBitCount(0);
  SetBitCount(bit_count);
  if (bit_count > 0) LoadDataFromStream(bits_, ByteCount(bit_count), stream, kBitsReadBytes10402);
  // The stored count is read only to get past its 4 bytes; one_count_ follows the bits themselves.
  one_count_ = CountOnes();
}

// ---- Pointer list -----------------------------------------------------------

std::int32_t TTesselSortedStringPtrArray::Add(void* item) {
  items_.push_back(item);
  return Count() - 1;
}

void TTesselSortedStringPtrArray::Insert(std::int32_t index, void* item) {
  items_.insert(items_.begin() + index, item);
}

void TTesselSortedStringPtrArray::Delete(std::int32_t index) { items_.erase(items_.begin() + index); }

// new_index counts in the list after the removal, so it is the item's final index: Move(0, 2)
// turns A B C D into B C A D.
void TTesselSortedStringPtrArray::Move(std::int32_t current_index, std::int32_t new_index) {
  void* item = items_[static_cast<std::size_t>(current_index)];
  items_.erase(items_.begin() + current_index);
  items_.insert(items_.begin() + new_index, item);
}

// ---- Free routines ----------------------------------------------------------

bool GetBit(std::int64_t n, const void* buffer) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  // Bit 10 is bit 2 of byte 1. The shift binds tighter than the mask, so the wanted bit comes down
  // to bit 0 first. n must not be negative.
  return (bytes[n / 8] >> (n % 8) & 1) != 0;
}

void SetBit(bool value, std::int64_t n, void* buffer) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  const auto mask = static_cast<std::uint8_t>(1u << (n % 8));
  if (value) {
    bytes[n / 8] |= mask;
  } else {
    bytes[n / 8] &= static_cast<std::uint8_t>(~mask);
  }
}

std::string AppendRandomNumber(std::string_view prefix) {
  // Drawing changes the generator's state, so calls from several threads take turns at it. A
  // number can come up again, so the name is not guaranteed to be unique.
  static std::mutex mutex;
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::int32_t> distribution(0, 2147483646);
  std::int32_t number;
  {
    std::lock_guard<std::mutex> lock(mutex);
    number = distribution(generator);
  }
  std::string name(prefix);
  name += std::to_string(number);
  return name;
}
