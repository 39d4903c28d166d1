// The page manager's page lists; see the header for the order and costs.
#include "sqlengine/storage/page/page_list.h"

#include <cassert>

#include "sqlengine/storage/page/page.h"

namespace {

// Keeps pages in append order through links stored in the pages themselves, and indexes them by
// number in an open-addressing table. Append and Remove update both structures together. The table
// holds the oldest page of each number; later copies hang behind it through same_no_next_. A
// page's number must not change while it is in a list, because Remove finds its slot from that
// number.
constexpr std::size_t kInitialTableSize = 64;

// The mask acts as a modulo because the table size is a power of two. The odd multiplier gives
// neighbouring numbers different homes: with 64 slots, 1 goes to 49 and 2 to 34.
std::size_t Home(std::int32_t page_no, std::size_t mask) {
  return (static_cast<std::uint32_t>(page_no) * 2654435761u) & mask;
}

}  // namespace

TTesselPage* TTesselPageList::Next(const TTesselPage* page) { return page->list_next_; }

std::size_t TTesselPageList::Slot(std::int32_t page_no) const {
  const std::size_t mask = table_.size() - 1;
  std::size_t slot = Home(page_no, mask);
  while (table_[slot] != nullptr && table_[slot]->page_no_ != page_no) slot = (slot + 1) & mask;
  return slot;
}

TTesselPage* TTesselPageList::Find(std::int32_t page_no) const {
  if (numbers_ == 0) return nullptr;
  return table_[Slot(page_no)];
}

void TTesselPageList::Grow() {
  std::vector<TTesselPage*> old = std::move(table_);
  table_.assign(old.empty() ? kInitialTableSize : old.size() * 2, nullptr);
  for (TTesselPage* head : old) {
    // Only heads are placed again; their copies follow through same_no_next_.
    if (head != nullptr) table_[Slot(head->page_no_)] = head;
  }
}

void TTesselPageList::Append(TTesselPage* page) {
  assert(page->list_ == nullptr);
  page->list_ = this;
  page->list_prev_ = tail_;
  page->list_next_ = nullptr;
  page->same_no_next_ = nullptr;
  if (tail_ != nullptr) {
    tail_->list_next_ = page;
  } else {
    head_ = page;
  }
  tail_ = page;
  ++count_;

  // Growing comes before probing because it moves the slots. At least half the slots stay empty,
  // which is what ends the loop in Slot: with 32 numbers in 64 slots, the next append doubles the
  // table.
  if (static_cast<std::size_t>(numbers_ + 1) * 2 > table_.size()) Grow();
  const std::size_t slot = Slot(page->page_no_);
  if (table_[slot] == nullptr) {
    table_[slot] = page;
    ++numbers_;
    return;
  }
  TTesselPage* last = table_[slot];
  while (last->same_no_next_ != nullptr) last = last->same_no_next_;
  last->same_no_next_ = page;
}

// Backward-shift deletion keeps every probe chain unbroken without
// tombstones, so look-ups never slow down after many removals.
void TTesselPageList::EraseSlot(std::size_t slot) {
  const std::size_t mask = table_.size() - 1;
  std::size_t hole = slot;
  std::size_t next = slot;
  for (;;) {
    next = (next + 1) & mask;
    if (table_[next] == nullptr) break;
    const std::size_t home = Home(table_[next]->page_no_, mask);
    // An entry stays if its home lies cyclically after the hole and no further than its own slot.
    // With the hole at 62 and the entry in slot 1, homes 63, 0 and 1 stay, while home 62 moves
    // back.
    const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (!stays) {
      table_[hole] = table_[next];
      hole = next;
    }
  }
  table_[hole] = nullptr;
  --numbers_;
}

void TTesselPageList::Remove(TTesselPage* page) {
  assert(page->list_ == this);
  if (page->list_prev_ != nullptr) {
    page->list_prev_->list_next_ = page->list_next_;
  } else {
    head_ = page->list_next_;
  }
  if (page->list_next_ != nullptr) {
    page->list_next_->list_prev_ = page->list_prev_;
  } else {
    tail_ = page->list_prev_;
  }
  --count_;

  const std::size_t slot = Slot(page->page_no_);
  TTesselPage* head = table_[slot];
  assert(head != nullptr);
  if (head == page) {
    if (page->same_no_next_ != nullptr) {
      // The next oldest copy takes over the slot, so numbers_ does not change.
      table_[slot] = page->same_no_next_;
    } else {
      EraseSlot(slot);
    }
  } else {
    TTesselPage* before = head;
    while (before->same_no_next_ != page) before = before->same_no_next_;
    before->same_no_next_ = page->same_no_next_;
  }
  page->list_ = nullptr;
  page->list_prev_ = nullptr;
  page->list_next_ = nullptr;
  page->same_no_next_ = nullptr;
}
