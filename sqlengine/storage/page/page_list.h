// An ordered list of page objects with a look-up by page number, as the page
// manager keeps them: the clean list and each session's dirty list.
//
// The order is the order of appending (oldest first). Find gives the first
// page object of a number in that order; the same number may stand in one
// list more than once when sessions read a page beside each other's copies.
// Appending, removing and finding cost constant time (an intrusive chain and
// an open-addressing table of page numbers), so lists of thousands of pages,
// such as the dirty list of an index build, stay cheap; nothing is allocated
// per page except when the number table grows.
//
// The list does not own its pages: the page manager does.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_PAGE_LIST_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_PAGE_LIST_H

#include <cstdint>
#include <vector>

class TTesselPage;

class TTesselPageList {
 public:
  TTesselPageList() = default;
  TTesselPageList(const TTesselPageList&) = delete;
  TTesselPageList& operator=(const TTesselPageList&) = delete;

  // Appends a page that is in no list and makes this its list.
  void Append(TTesselPage* page);
  // Removes a page of this list; its list becomes none.
  void Remove(TTesselPage* page);
  // The first page object of that number, or null.
  TTesselPage* Find(std::int32_t page_no) const;

  TTesselPage* First() const { return head_; }
  static TTesselPage* Next(const TTesselPage* page);
  std::int32_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }

 private:
  // Slot of a number in the table, or of the empty slot where it belongs.
  std::size_t Slot(std::int32_t page_no) const;
  void Grow();
  void EraseSlot(std::size_t slot);

  TTesselPage* head_ = nullptr;
  TTesselPage* tail_ = nullptr;
  std::int32_t count_ = 0;
  // Open addressing, linear probing: the first page of each number in the
  // list. Its size is a power of two kept at least twice the distinct
  // numbers; empty slots hold null.
  std::vector<TTesselPage*> table_;
  std::int32_t numbers_ = 0;  // occupied slots
};

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_PAGE_LIST_H
