// Case-blind name sets (see the header).
#include "sqlengine/storage/base/name_set.h"

#include "platform/text/format_settings.h"
#include "platform/text/text_case.h"

namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
constexpr std::size_t kFirstSlots = 8;

}  // namespace

std::uint64_t AnsiUpperHash(std::string_view text) {
  return AnsiUpperHash(text, CodePageUpperTable(FormatSettings().ansi_code_page));
}

// Both branches mix in upper-cased bytes, xor first and then multiply, so names that differ only
// in case reach the same hash.
std::uint64_t AnsiUpperHash(std::string_view text, const std::uint8_t* table) {
  std::uint64_t hash = kFnvOffset;
  if (table == nullptr) {
    // A page without a byte table cases through its own rules.
    for (const char c : AnsiUpperCase(text)) hash = (hash ^ static_cast<std::uint8_t>(c)) * kFnvPrime;
    return hash;
  }
  for (const char c : text) hash = (hash ^ table[static_cast<std::uint8_t>(c)]) * kFnvPrime;
  return hash;
}

// Rounds twice the expected count up to a power of two, so that many names fit without growing: 5
// gives 16 slots, 0 keeps 8. The slots themselves are made at the first Insert.
TTesselNameSet::TTesselNameSet(std::size_t expected)
    : upper_(CodePageUpperTable(FormatSettings().ansi_code_page)), first_size_(kFirstSlots) {
  while (first_size_ < expected * 2) first_size_ *= 2;
}

// Needs a non-empty table. The probe for an absent name ends because at least half the slots are
// free; the stored hash and size are compared first to spare calls of AnsiSameText.
std::size_t TTesselNameSet::SlotOf(std::string_view name, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  while (slots_[slot].size != kFree &&
         (slots_[slot].hash != hash || slots_[slot].size != name.size() ||
          !AnsiSameText(std::string_view(slots_[slot].data, slots_[slot].size), name))) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

void TTesselNameSet::Grow() {
  std::vector<TSlot> old(slots_.empty() ? first_size_ : slots_.size() * 2);
  // After the swap old holds the previous entries and slots_ the new free ones.
  old.swap(slots_);
  for (const TSlot& entry : old) {
    if (entry.size == kFree) continue;
    // The entries are known to differ, so the stored hash alone places them again.
    std::size_t slot = entry.hash & (slots_.size() - 1);
    while (slots_[slot].size != kFree) slot = (slot + 1) & (slots_.size() - 1);
    slots_[slot] = entry;
  }
}

std::pair<std::size_t, bool> TTesselNameSet::Insert(std::string_view name) {
  const std::uint64_t hash = AnsiUpperHash(name, upper_);
  if (slots_.empty()) Grow();
  std::size_t slot = SlotOf(name, hash);
  if (slots_[slot].size != kFree) return {slots_[slot].number, false};
  // Counts the name about to go in: with 8 slots the fifth gives 10 > 8, and the table doubles to
  // 16.
  if ((count_ + 1) * 2 > slots_.size()) {
    Grow();
    // Growing moved the entries, so the slot found before no longer applies.
    slot = SlotOf(name, hash);
  }
  slots_[slot] = TSlot{name.data(), static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(count_), hash};
  return {count_++, true};
}

bool TTesselNameSet::Contains(std::string_view name) const {
  // The empty test must come first, since SlotOf cannot probe a table without slots.
  return !slots_.empty() && slots_[SlotOf(name, AnsiUpperHash(name, upper_))].size != kFree;
}
