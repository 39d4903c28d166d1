// Byte-key sets with open addressing.
#include "sqlengine/sql/operator/row_set.h"

#include <cstring>

#include "sqlengine/storage/base/byte_hash.h"
#include "sqlengine/storage/value/field_types.h"

namespace {

constexpr std::size_t kInitialSlots = 64;

}  // namespace

void AppendKeyValue(std::vector<std::uint8_t>& key, const TTesselVariant& value) {
  if (value.IsNull()) {
    key.push_back(0);
    return;
  }
  key.push_back(1);
  const auto size = static_cast<std::uint32_t>(value.DataSize());
  const auto* size_bytes = reinterpret_cast<const std::uint8_t*>(&size);
  key.insert(key.end(), size_bytes, size_bytes + sizeof size);
  // 0 and -0 compare the same, so they must be one image.
  if (IsFloatingZero(value.DataType(), value.Data())) {
    key.insert(key.end(), size, 0);
    return;
  }
  key.insert(key.end(), value.Data(), value.Data() + size);
}

void AppendTextKeyValue(std::vector<std::uint8_t>& key, const TTesselVariant& value) {
  const TTesselDataType type = value.DataType();
  if (value.IsNull() || !IsTextDataType(type) || IsWideTextDataType(type)) {
    AppendKeyValue(key, value);
    return;
  }
  const auto* data = reinterpret_cast<const char*>(value.Data());
  const std::size_t size = strnlen(data, static_cast<std::size_t>(value.DataSize()));
  key.push_back(1);
  const auto length = static_cast<std::uint32_t>(size);
  const auto* length_bytes = reinterpret_cast<const std::uint8_t*>(&length);
  key.insert(key.end(), length_bytes, length_bytes + sizeof length);
  key.insert(key.end(), value.Data(), value.Data() + size);
}

TTesselRowSet::TTesselRowSet() : slots_(kInitialSlots, kEmptySlot) {}

const std::uint8_t* TTesselRowSet::Store(std::span<const std::uint8_t> key) {
  if (key.size() > kChunkSize) {
    chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(key.size()));
    std::memcpy(chunks_.back().get(), key.data(), key.size());
    const std::uint8_t* stored = chunks_.back().get();
    // The big key has its own chunk; the next small key starts a new one.
    chunk_used_ = chunk_size_;
    return stored;
  }
  if (chunks_.empty() || chunk_used_ + key.size() > chunk_size_) {
    // Chunks grow from a small first one, so that a set of a few keys (a
    // join of small tables makes one per join) costs little; the bytes are
    // written before they are read.
    if (!chunks_.empty() && chunk_size_ < kChunkSize) chunk_size_ *= 2;
    while (chunk_size_ < key.size()) chunk_size_ *= 2;  // a key here fits kChunkSize
    chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(chunk_size_));
    chunk_used_ = 0;
  }
  std::uint8_t* stored = chunks_.back().get() + chunk_used_;
  if (!key.empty()) std::memcpy(stored, key.data(), key.size());
  chunk_used_ += key.size();
  return stored;
}

void TTesselRowSet::Rehash(std::size_t slot_count) {
  std::vector<std::uint32_t> slots(slot_count, kEmptySlot);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t number = 0; number < keys_.size(); ++number) {
    std::size_t slot = keys_[number].hash & mask;
    while (slots[slot] != kEmptySlot) slot = (slot + 1) & mask;
    slots[slot] = static_cast<std::uint32_t>(number + 1);
  }
  slots_.swap(slots);
}

void TTesselRowSet::Reserve(std::size_t keys) {
  keys_.reserve(keys);
  // One table of the final size, not each size on the way to it.
  std::size_t slot_count = slots_.size();
  while (keys * 2 > slot_count) slot_count *= 2;
  if (slot_count != slots_.size()) Rehash(slot_count);
}

std::size_t TTesselRowSet::Find(std::span<const std::uint8_t> key) const {
  const auto hash = static_cast<std::uint32_t>(HashBytes(key, seed_));
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask; slots_[slot] != kEmptySlot; slot = (slot + 1) & mask) {
    const std::size_t number = slots_[slot] - 1;
    const TKey& stored = keys_[number];
    if (stored.hash == hash && stored.size == key.size() &&
        (key.empty() || std::memcmp(stored.data, key.data(), key.size()) == 0)) {
      return number;
    }
  }
  return kNotFound;
}

std::pair<std::size_t, bool> TTesselRowSet::FindOrAdd(std::span<const std::uint8_t> key) {
  const auto hash = static_cast<std::uint32_t>(HashBytes(key, seed_));
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  while (slots_[slot] != kEmptySlot) {
    const std::size_t number = slots_[slot] - 1;
    const TKey& stored = keys_[number];
    if (stored.hash == hash && stored.size == key.size() &&
        (key.empty() || std::memcmp(stored.data, key.data(), key.size()) == 0)) {
      return {number, false};
    }
    slot = (slot + 1) & mask;
  }
  const std::size_t number = keys_.size();
  keys_.push_back(TKey{Store(key), static_cast<std::uint32_t>(key.size()), hash});
  slots_[slot] = static_cast<std::uint32_t>(number + 1);
  // Kept at most half full, so probes stay short.
  if (keys_.size() * 2 > slots_.size()) Rehash(slots_.size() * 2);
  return {number, true};
}
