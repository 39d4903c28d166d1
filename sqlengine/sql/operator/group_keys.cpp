// Group keys with open addressing and no stored hashes.
#include "sqlengine/sql/operator/group_keys.h"

#include <cstring>
#include <limits>

#include "sqlengine/storage/base/byte_hash.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

constexpr std::size_t kInitialSlots = 64;

// A length in seven-bit groups, low first, the high bit set on all but the
// last: one byte for keys shorter than 128 bytes.
std::size_t LengthBytes(std::size_t length) {
  std::size_t bytes = 1;
  while (length >= 0x80) {
    length >>= 7;
    ++bytes;
  }
  return bytes;
}

// Whether two keys of `size` bytes are the same. A probe meets mostly
// other keys, which their first eight bytes tell apart without a call.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
  if (size < 8) {
    for (std::size_t i = 0; i < size; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  std::uint64_t first_a;
  std::uint64_t first_b;
  std::memcpy(&first_a, a, 8);
  std::memcpy(&first_b, b, 8);
  return first_a == first_b && std::memcmp(a + 8, b + 8, size - 8) == 0;
}

[[noreturn]] void RaiseTooManyKeys() {
  throw ETesselException(kMemoryLimitExceeded30004, {std::numeric_limits<std::int32_t>::max()});
}

}  // namespace

TTesselGroupKeys::TTesselGroupKeys() : slots_(kInitialSlots, kEmptySlot), tags_(kInitialSlots) {}

std::span<const std::uint8_t> TTesselGroupKeys::Key(std::size_t number) const {
  if (number < same_count_) {
    return {same_chunks_[number >> same_shift_].get() + (number & ((std::size_t{1} << same_shift_) - 1)) * same_size_,
            same_size_};
  }
  const std::uint32_t place = places_[number - same_count_];
  const std::uint8_t* at = chunks_[place >> kChunkBits].get() + (place & (kChunkSize - 1));
  std::size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t byte = *at++;
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return {at, length};
}

std::uint32_t TTesselGroupKeys::Store(std::span<const std::uint8_t> key) {
  const std::size_t size = LengthBytes(key.size()) + key.size();
  if (size > kChunkSize - chunk_used_) {
    // A key never straddles chunks; a long one has a chunk of its own,
    // and the next key starts another.
    if (chunks_.size() >= (std::size_t{1} << (32 - kChunkBits))) RaiseTooManyKeys();
    chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(std::max(size, kChunkSize)));
    chunk_used_ = size > kChunkSize ? kChunkSize : 0;
    if (size > kChunkSize) {
      std::memcpy(PutKeyLength(chunks_.back().get(), key.size()), key.data(), key.size());
      return static_cast<std::uint32_t>((chunks_.size() - 1) << kChunkBits);
    }
  }
  const auto place = static_cast<std::uint32_t>(((chunks_.size() - 1) << kChunkBits) | chunk_used_);
  std::uint8_t* at = PutKeyLength(chunks_.back().get() + chunk_used_, key.size());
  if (!key.empty()) std::memcpy(at, key.data(), key.size());
  chunk_used_ += size;
  return place;
}

bool TTesselGroupKeys::StoreSame(std::span<const std::uint8_t> key) {
  if (!places_.empty() || key.empty() || key.size() > kChunkSize) return false;
  if (same_count_ == 0) {
    same_size_ = key.size();
    // A power of two of keys a chunk: every probe finds a key's chunk, and
    // a division there cost the scan a tenth of its time.
    same_shift_ = 0;
    while ((std::size_t{2} << same_shift_) * same_size_ <= kChunkSize) ++same_shift_;
  } else if (key.size() != same_size_) {
    return false;
  }
  const std::size_t per_chunk = std::size_t{1} << same_shift_;
  if ((same_count_ & (per_chunk - 1)) == 0) {
    same_chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(per_chunk * same_size_));
  }
  std::memcpy(same_chunks_.back().get() + (same_count_ & (per_chunk - 1)) * same_size_, key.data(), key.size());
  ++same_count_;
  return true;
}

void TTesselGroupKeys::Grow() {
  std::vector<std::uint32_t> slots(slots_.size() * 2, kEmptySlot);
  std::vector<std::uint8_t> tags(slots.size());
  const std::size_t mask = slots.size() - 1;
  for (std::size_t number = 0; number < Count(); ++number) {
    const auto hash = static_cast<std::uint32_t>(HashBytes(Key(number), seed_));
    std::size_t slot = hash & mask;
    while (slots[slot] != kEmptySlot) slot = (slot + 1) & mask;
    slots[slot] = static_cast<std::uint32_t>(number + 1);
    tags[slot] = static_cast<std::uint8_t>(hash >> 24);
  }
  slots_.swap(slots);
  tags_.swap(tags);
}

std::pair<std::size_t, bool> TTesselGroupKeys::FindOrAdd(std::span<const std::uint8_t> key) {
  const auto hash = static_cast<std::uint32_t>(HashBytes(key, seed_));
  std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  const auto tag = static_cast<std::uint8_t>(hash >> 24);
  for (; slots_[slot] != kEmptySlot; slot = (slot + 1) & mask) {
    if (tags_[slot] != tag) continue;
    const std::size_t number = slots_[slot] - 1;
    const std::span<const std::uint8_t> stored = Key(number);
    if (stored.size() == key.size() && SameBytes(stored.data(), key.data(), key.size())) {
      return {number, false};
    }
  }
  const std::size_t number = Count();
  if (number + 1 >= std::numeric_limits<std::uint32_t>::max()) RaiseTooManyKeys();
  if (!StoreSame(key)) places_.push_back(Store(key));
  if ((number + 1) * 5 > slots_.size() * 4) {
    Grow();
    return {number, true};
  }
  slots_[slot] = static_cast<std::uint32_t>(number + 1);
  tags_[slot] = tag;
  return {number, true};
}
