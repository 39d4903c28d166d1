// The bulk build's sorter (TTesselBTreeIndex::TSortedEntries, declared in
// btree_index.h): the entries of a build with their keys as leaves hold
// them, put in key order before BuildFromSorted lays out the leaves.
#include "sqlengine/storage/btree/btree_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "sqlengine/storage/base/arithmetic_error.h"
#include "sqlengine/storage/base/unaligned.h"

namespace {

// Signed numbers shifted so that their unsigned order is their order.
constexpr std::uint64_t kSignFlip = std::uint64_t{1} << 63;

std::uint64_t SignedImage(std::int64_t value) { return static_cast<std::uint64_t>(value) ^ kSignFlip; }

// A floating value as a number in the order the key compares it: the
// order of the bits made unsigned, both zeros alike, every not-a-number
// alike and after every number.
std::uint64_t FloatingImage(double value) {
  if (std::isnan(value)) return ~std::uint64_t{0};
  if (value == 0) value = 0;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & kSignFlip) != 0 ? ~bits : bits | kSignFlip;
}

// Whether the values of a type map onto 64-bit numbers in their key order,
// one number per value the key tells apart.
bool MapsOntoNumbers(TTesselDataType type) {
  using D = TTesselDataType;
  switch (type) {
    case D::bdtShortInt: case D::bdtSmallInt: case D::bdtInteger: case D::bdtLargeInt:
    case D::bdtByte: case D::bdtWord: case D::bdtCardinal: case D::bdtDate: case D::bdtTime:
    case D::bdtSingle: case D::bdtDouble: case D::bdtCurrency: case D::bdtTimeStamp:
    case D::bdtBoolean:
      return true;
    default:
      return false;
  }
}

// The number of a value of a type MapsOntoNumbers accepts.
std::uint64_t ValueImage(TTesselDataType type, const std::uint8_t* value) {
  using D = TTesselDataType;
  switch (type) {
    case D::bdtShortInt: return SignedImage(LoadUnaligned<std::int8_t>(value));
    case D::bdtSmallInt: return SignedImage(LoadUnaligned<std::int16_t>(value));
    case D::bdtInteger: case D::bdtDate: case D::bdtTime: return SignedImage(LoadUnaligned<std::int32_t>(value));
    case D::bdtLargeInt: return SignedImage(LoadUnaligned<std::int64_t>(value));
    case D::bdtByte: return LoadUnaligned<std::uint8_t>(value);
    case D::bdtWord: return LoadUnaligned<std::uint16_t>(value);
    case D::bdtCardinal: return LoadUnaligned<std::uint32_t>(value);
    case D::bdtSingle: return FloatingImage(LoadUnaligned<float>(value));
    case D::bdtDouble: case D::bdtCurrency: return FloatingImage(LoadUnaligned<double>(value));
    case D::bdtTimeStamp: {
      const auto day = static_cast<std::uint32_t>(LoadUnaligned<std::int32_t>(value)) ^ 0x80000000u;
      const auto time = static_cast<std::uint32_t>(LoadUnaligned<std::int32_t>(value + 4)) ^ 0x80000000u;
      return (std::uint64_t{day} << 32) | time;
    }
    case D::bdtBoolean: return LoadUnaligned<std::int16_t>(value) != 0 ? 1 : 0;
    default: return 0;
  }
}

}  // namespace

TTesselBTreeIndex::TSortedEntries::TSortedEntries(const TTesselBTreeKeyRef& key_ref, std::int32_t entry_size,
                                                  std::int64_t expected)
    : key_ref_(key_ref), entry_size_(static_cast<std::size_t>(entry_size)) {
  if (expected > 0 && expected <= std::numeric_limits<std::uint32_t>::max()) {
    images_.reserve(static_cast<std::size_t>(expected) * entry_size_);
    order_.reserve(static_cast<std::size_t>(expected));
  }
  first_column_maps_ = key_ref.GetColumnCount() > 0 && MapsOntoNumbers(key_ref.Column(0).DataType);
  first_column_decides_ = first_column_maps_ && key_ref.GetColumnCount() == 1;
}

void TTesselBTreeIndex::TSortedEntries::Add(const std::uint8_t* record, const TTesselRecordID& id) {
  if (order_.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw EArithmeticError(TArithmeticErrorKind::kRangeError);
  }
  const std::size_t at = images_.size();
  images_.resize(at + entry_size_);
  std::uint8_t* entry = images_.data() + at;
  key_ref_.MakeKey(record, entry);
  WriteRecordID(entry + key_ref_.KeySize(), id);
  TOrderKey order{0, static_cast<std::uint32_t>(order_.size()), 0};
  if (first_column_maps_) {
    const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(0);
    const std::uint8_t* segment = entry + column.KeyOffset;
    // A null comes before every value; a descending column reverses both.
    const bool null = segment[0] != 0;
    order.Value = null ? 0 : ValueImage(column.DataType, segment + 1);
    order.Rank = null ? 0 : 1;
    if (column.Descending) {
      order.Value = null ? 0 : ~order.Value;
      order.Rank = null ? 1 : 0;
    }
  }
  order_.push_back(order);
}

void TTesselBTreeIndex::TSortedEntries::Sort() {
  const auto by_number = [](const TOrderKey& a, const TOrderKey& b) {
    return a.Rank != b.Rank ? a.Rank < b.Rank : a.Value < b.Value;
  };
  const auto before = [&](const TOrderKey& a, const TOrderKey& b) {
    if (a.Rank != b.Rank || a.Value != b.Value) return by_number(a, b);
    if (!first_column_decides_) {
      const int order = key_ref_.Compare(images_.data() + std::size_t{a.Added} * entry_size_,
                                         images_.data() + std::size_t{b.Added} * entry_size_);
      if (order != 0) return order < 0;
    }
    // Equal keys by their rows' addresses, as inserts place them.
    const int rows = CompareRecordIDs(RecordIDOf(a), RecordIDOf(b));
    return rows != 0 ? rows < 0 : a.Added < b.Added;
  };
  // Rows often come in key order already (a key that grows with the rows).
  if (std::is_sorted(order_.begin(), order_.end(), before)) return;
  constexpr std::size_t kRadixFrom = 1024;
  if (!first_column_maps_ || order_.size() < kRadixFrom) {
    std::sort(order_.begin(), order_.end(), before);
    return;
  }
  SortByNumber();
  // Keys that share the first column's number are put in order by the
  // whole key and the row, run by run (a scan gives rows in the order of
  // their addresses, so a run is mostly in order already).
  for (auto run = order_.begin(); run != order_.end();) {
    const auto end = std::find_if(run + 1, order_.end(), [&](const TOrderKey& k) { return by_number(*run, k); });
    if (end - run > 1 && !std::is_sorted(run, end, before)) std::sort(run, end, before);
    run = end;
  }
}

// A stable least-significant-digit radix sort on the rank and the number,
// a byte at a time; a byte every entry shares is passed over. Being stable,
// it keeps equal numbers in the order added.
void TTesselBTreeIndex::TSortedEntries::SortByNumber() {
  constexpr int kDigits = 9;  // eight bytes of the number, then the rank
  const auto digit = [](const TOrderKey& key, int d) -> std::size_t {
    return d < 8 ? (key.Value >> (8 * d)) & 0xFF : key.Rank;
  };
  std::vector<std::array<std::size_t, 256>> counts(kDigits);
  for (const TOrderKey& key : order_) {
    for (int d = 0; d < kDigits; ++d) ++counts[static_cast<std::size_t>(d)][digit(key, d)];
  }
  std::vector<TOrderKey> other(order_.size());
  for (int d = 0; d < kDigits; ++d) {
    std::array<std::size_t, 256>& count = counts[static_cast<std::size_t>(d)];
    if (std::find(count.begin(), count.end(), order_.size()) != count.end()) continue;
    std::size_t start = 0;
    for (std::size_t& bucket : count) {
      const std::size_t n = bucket;
      bucket = start;
      start += n;
    }
    for (const TOrderKey& key : order_) other[count[digit(key, d)]++] = key;
    order_.swap(other);
  }
}
