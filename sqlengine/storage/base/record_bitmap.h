// The rows a restricted cursor sees (a filter, a range, a search
// condition), as an ordered list of RecordIDs in the order the cursor visits
// them. The table fills it; from then on the cursor's first, last, next and
// prior rows, record numbers and counts come from the list, and indexes use
// it to count and walk only the rows it holds.
//
// Invariants:
//   1. While Sorted() the list is in ascending RecordID order under the
//      table's comparison settings (PageNo only; PageItemNo then PageNo as a
//      48-bit number; or PageNo then PageItemNo) and has no duplicates. Add
//      keeps it sorted while rows arrive in ascending order; an out-of-order
//      Add, any Insert, or a caller that reorders Items() clears the mark
//      until the list is emptied (SetActive(false)).
//   2. Contains and the position look-ups never scan the list on every
//      step: a sorted list is bisected; an unsorted one is checked against a
//      count per RecordID kept beside it, and positions start from the last
//      position found, so walking the list costs constant time per step.
//   3. Storage grows geometrically, with the steps SetGrowth gives as the
//      least growth.
//
// A failed operation leaves the list unchanged.
//
// Errors (ETesselException): 10425 no table; 11327 / 11332 "Record does not
// exist" (Remove, the anchor of Insert); 11328 a duplicate Add while sorted;
// 11326 a record number outside 1..count. SetGrowth on a table whose tenth
// of rows does not fit 32 bits raises the run time's range error.
//
// Thread safety: none; the table's lock guards the cursor that owns it.
#ifndef MIROL_SQLENGINE_STORAGE_RECORD_BITMAP_H
#define MIROL_SQLENGINE_STORAGE_RECORD_BITMAP_H

#include <cstdint>
#include <vector>

#include "sqlengine/storage/base/read_record_request.h"
#include "sqlengine/storage/base/record_id.h"

// What a record bitmap needs of its table.
class TTesselRecordBitmapTable {
 public:
  virtual std::int64_t GetRecordCount() = 0;
  // The table's RecordID order: PageNo alone (memory tables)...
  virtual bool ComparePageNoOnly() const = 0;
  // ... or PageItemNo then PageNo, unsigned, as one 48-bit number (temporary
  // tables); with neither, PageNo signed then PageItemNo unsigned.
  virtual bool CompareAsNumber() const = 0;

 protected:
  ~TTesselRecordBitmapTable() = default;
};

class TTesselRecordBitmap {
 public:
  static constexpr std::int64_t kInitialFirstGrowthStep = 10;
  static constexpr std::int64_t kInitialLargestGrowthStep = 100;

  explicit TTesselRecordBitmap(TTesselRecordBitmapTable* table);
  TTesselRecordBitmap(const TTesselRecordBitmap&) = delete;
  TTesselRecordBitmap& operator=(const TTesselRecordBitmap&) = delete;

  // Setting it to false also empties the list and marks it sorted.
  void SetActive(bool active);
  bool Active() const { return active_; }
  // Growth steps from the table's size: c = rows / 10 (1000 when that is 0
  // or less); first step max(c / 100, 10), largest step c.
  void SetGrowth();
  std::int64_t GetCount() const { return static_cast<std::int64_t>(items_.size()); }

  // Appends a row while the table fills the list.
  void Add(const TTesselRecordID& id);
  // At the end, else at the start, else right after the anchor.
  void Insert(const TTesselRecordID& id, const TTesselRecordID& anchor, bool at_end,
              bool at_start);
  void Remove(const TTesselRecordID& id);
  bool Contains(const TTesselRecordID& id) const;
  // 1-based position, -1 when absent.
  std::int64_t GetRecNo(const TTesselRecordID& id) const;
  // The row at a 1-based position.
  void GetRecordID(std::int64_t rec_no, TTesselRecordID& id) const;
  // Moves within the list (grmCurrent, grmNext, grmPrior from the request's
  // RecordID or its begin/end flags); writes only the delivered RecordID
  // and the result, the flags are the table's.
  void GetRecord(TTesselReadRecordRequest& request) const;

  // The table may reorder the rows (to an index's order), never add or drop
  // them; it then clears the sorted mark.
  std::vector<TTesselRecordID>& Items() { return items_; }
  const std::vector<TTesselRecordID>& Items() const { return items_; }
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted) { sorted_ = sorted; }
  // -1, 0 or 1 in the table's RecordID order.
  int CompareRecordIDs(const TTesselRecordID& a, const TTesselRecordID& b) const;

  std::int64_t FirstGrowthStep() const { return first_growth_step_; }
  std::int64_t LargestGrowthStep() const { return largest_growth_step_; }

 private:
  // Position of the row, -1 when absent (invariant 2).
  std::int64_t IndexOf(const TTesselRecordID& id) const;
  std::int64_t FindSorted(const TTesselRecordID& id) const;
  void Reserve(std::size_t count);
  // The per-RecordID counts of unsorted lists; built on first need.
  bool CountsUsable() const;
  void BuildCounts() const;
  void CountAdded(const TTesselRecordID& id) const;
  void CountRemoved(const TTesselRecordID& id) const;

  TTesselRecordBitmapTable* table_;  // not owned
  std::vector<TTesselRecordID> items_;
  bool active_ = false;
  bool sorted_ = true;
  bool compare_page_no_only_;
  bool compare_as_number_;
  TTesselRecordID last_added_;
  std::int64_t first_growth_step_ = kInitialFirstGrowthStep;
  std::int64_t largest_growth_step_ = kInitialLargestGrowthStep;
  std::int64_t grow_step_ = kInitialFirstGrowthStep;
  mutable std::int64_t hint_ = 0;  // last position found

  // Open addressing, linear probing: slots of (RecordID as 48 bits + 1; 0
  // for an empty slot) and the number of times it stands in the list.
  struct TCountSlot {
    std::uint64_t key = 0;
    std::uint32_t count = 0;
  };
  mutable std::vector<TCountSlot> counts_;
  mutable std::int64_t distinct_ = 0;
  mutable bool counts_built_ = false;
};

#endif  // MIROL_SQLENGINE_STORAGE_RECORD_BITMAP_H
