// TTesselMemoryRecordManager: the row store of a memory table. Rows live in
// fixed-size slots; a row's RecordID is its slot number (PageNo = slot,
// PageItemNo = 0) and never changes while the row exists, so indexes can
// keep it.
//
// Slots. The store has a capacity that grows by the allocation step (the
// data set's MemoryTableAllocBy) whenever an insert needs a slot beyond it;
// the capacity is what the saved state records. The slot memory itself is a
// list of chunks of 2^k slots each (k chosen from the record size), made the
// first time a slot in them is written, so growth never copies rows and a
// slot's address is a shift and a mask away.
//
// Free-slot bit map: bit s (bit s mod 8 of byte s div 8; here bit s mod 64
// of 64-bit word s div 64) is 1 when slot s is free. Bits of slots at or
// above the capacity and above the last used slot are kept 1.
//
// Invariants between calls:
//   1. Every used slot lies in [First(), Last()] and has a 0 bit; the row
//      count is the number of 0 bits.
//   2. An insert takes Last() + 1 (slot 0 in an empty store): free slots
//      below the last are not reused; deleting the last row moves Last()
//      down, so the slots above it are used again.
//   3. While the no-holes flag is set (until the first delete), slot s holds
//      record number s + 1.
//
// Saved state (SaveToStream / LoadFromStream; its place in the saved table
// is the table's): capacity (4, 10444 / 10449), no-holes flag (1 byte, 255
// or 0; 10445 / 10450), first (4, 10446 / 10451), last (4, 10447 / 10452),
// and, when the capacity is above 0, the bit map, ceil(capacity / 8) bytes
// (10448 / 10453). All little-endian. The row count is not saved: PutRecord
// counts the rows back. A loaded state is checked before it is taken
// (capacity not negative, first and last inside it, the bit map within the
// stream); once the rows are placed, FinishLoading frees every slot no row
// was placed in, so the store never claims rows it was not given.
//
// Errors (ETesselException): 10011 record size 0, 10019 a read that cannot
// copy, 10454 / 10847 "Invalid record No = %d" (a loaded row beyond the bit
// map or the capacity), 10457 "Invalid bit no = %d, number of bits = %d"
// (record-number mapping beyond the capacity), the stream codes above.
#ifndef MIROL_SQLENGINE_STORAGE_MEMORY_RECORD_MANAGER_H
#define MIROL_SQLENGINE_STORAGE_MEMORY_RECORD_MANAGER_H

#include <array>
#include <cstdint>
#include <vector>

#include "sqlengine/storage/table/record_manager.h"
#include "sqlengine/storage/base/memory.h"

// What the store asks of its table before a row is overwritten: free the
// BLOB values of the stored row that the new record replaces or nulls, and
// mark the new record's BLOBs as no longer owned by the buffer.
class TTesselRowBlobKeeper {
 public:
  virtual void ReleaseReplacedBlobs(const std::uint8_t* stored_row, std::uint8_t* new_record) = 0;

 protected:
  ~TTesselRowBlobKeeper() = default;
};

class TTesselMemoryRecordManager : public TTesselBaseRecordManager {
 public:
  // `blobs` (may be null: no BLOB columns) must outlive the manager.
  TTesselMemoryRecordManager(TTesselRowBlobKeeper* blobs, std::int32_t allocation_step,
                             std::int32_t record_size);
  ~TTesselMemoryRecordManager() override;

  void EmptyRecords() override;
  // Empties the store as EmptyRecords does but keeps the chunks made so
  // far for the rows that come next: a DELETE of every row is mostly
  // followed by a refill, which then writes into memory already mapped
  // instead of faulting fresh pages in. EmptyRecords and the manager's end
  // free them.
  void EmptyRecordsKeepingChunks();
  bool InsertRecord(const std::uint8_t* record, TTesselRecordID& id, std::int32_t session) override;
  // Refused for a slot outside [First(), Last()] or a free slot (a row
  // deleted in the meantime is not brought back by an update).
  bool UpdateRecord(std::uint8_t* record, const TTesselRecordID& id, std::int32_t session) override;
  // When the deleted row was the last, `id` becomes the new last slot.
  bool DeleteRecord(TTesselRecordID& id, std::int32_t session) override;
  bool RecordExists(const TTesselRecordID& id, std::int32_t session) override;
  void ReadRecord(TTesselReadRecordRequest& request) override;
  // round((slot - first) / count * (last - first)) + 1, kept within
  // 1 .. count; -1 for an empty store or a slot outside [first, last].
  std::int64_t GetApproximateRecNo(const TTesselRecordID& id, std::int32_t session) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void PutRecord(const std::uint8_t* record, TTesselRecordID& id) override;
  // After the last PutRecord of a load.
  void FinishLoading();

  // Record number (1-based) to slot; -1 when there is no such row.
  std::int32_t RecNoToSlot(std::int64_t rec_no) const;
  // Slot to record number; a free slot gives the number of the nearest used
  // slot below it; -1 for a slot outside the capacity.
  std::int64_t SlotToRecNo(std::int32_t slot) const;

  // The stored row of a used slot, for reading in place.
  const std::uint8_t* Row(std::int32_t slot) const { return SlotAddress(slot); }
  bool IsSlotUsed(std::int32_t slot) const;
  std::int32_t Capacity() const { return capacity_; }
  std::int32_t AllocationStep() const { return allocation_step_; }
  std::int32_t First() const { return first_; }
  std::int32_t Last() const { return last_; }
  bool NoHoles() const { return no_holes_; }
  std::int32_t SlotsPerChunk() const { return 1 << chunk_shift_; }

 private:
  std::uint8_t* SlotAddress(std::int32_t slot) const {
    return chunks_[static_cast<std::size_t>(slot) >> chunk_shift_].get() +
           static_cast<std::size_t>(slot & chunk_mask_) * static_cast<std::size_t>(record_size_);
  }
  // Makes sure the chunk of the slot exists.
  void EnsureChunk(std::int32_t slot);
  // Grows the bit map to the capacity, new bits free.
  void ResizeBitMap();
  void SetFree(std::int32_t slot, bool free);
  // Marks the slots from `from` up to below `to` free.
  void SetRangeFree(std::int64_t from, std::int64_t to);
  // The next used slot above `slot` up to Last(), or -1.
  std::int32_t NextUsed(std::int32_t slot) const;
  // The next used slot below `slot` down to First(), or -1.
  std::int32_t PriorUsed(std::int32_t slot) const;
  void CopyOut(std::int32_t slot, TTesselReadRecordRequest& request) const;

  TTesselRowBlobKeeper* blobs_;  // not owned
  std::int32_t allocation_step_;
  std::int32_t chunk_shift_;
  std::int32_t chunk_mask_;
  std::vector<TTesselMemoryPtr> chunks_;  // chunk c holds slots c << shift ...
  std::vector<std::uint64_t> free_bits_;  // bit 1: free
  std::int32_t capacity_ = 0;
  std::int32_t first_ = 0;
  std::int32_t last_ = 0;
  bool no_holes_ = true;
  // While loading: the slot the next PutRecord may take at the lowest, and
  // the lowest and highest slots placed.
  std::int32_t load_first_ = -1;
  std::int32_t load_last_ = -1;
};

#endif  // MIROL_SQLENGINE_STORAGE_MEMORY_RECORD_MANAGER_H
