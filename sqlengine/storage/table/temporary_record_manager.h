// TTesselTemporaryRecordManager: the row store of temporary tables (query
// results). Rows are only appended. A row's RecordID is its 0-based append
// index as a 48-bit number: the low 32 bits in PageNo, the next 16 in
// PageItemNo.
//
// Phases (never going back except through EmptyRecords):
//   1. memory below capacity: the row is copied into the memory rows;
//   2. memory growing: the capacity grows by the growth step (1000 rows),
//      at most to the budget; each step is a memory block of its own, so
//      growing never copies the rows held, except the first, which is made
//      for 16 rows and doubled as rows come (a small result takes little
//      memory) until it holds its step;
//   3. file: once the capacity has reached the budget every further row
//      goes to a temporary spill file at (index - budget) x record size,
//      through a write block that holds at most the latest file row between
//      appends (every append flushes it first).
// The budget is (available memory / 10) / record size rows, computed once
// at creation from the engine memory manager's AvailableMemory (the smaller
// of its limit and the physical memory), and never more than the rows one
// memory block can hold; tests may inject it.
//
// Saved state (SaveToStream / LoadFromStream, codes write / read), after
// the write block was flushed: record size (4, 11215 / 11217), row count
// (8, 11216 / 11218), rows per write block (4, 11208 / 11219), write block
// size (4, 11209 / 11220), rows in memory (4, 11210 / 11221), memory
// capacity (4, 11211 / 11222), budget (4, 11212 / 11223), growth step (4,
// 11213 / 11224), the memory rows when the capacity is above 0 (rows in
// memory x record size, 11214 / 11225), the spill size (8, 11226 / 11227;
// the spill file's size when the budget is below the row count, else 0) and
// that many bytes of the spill file. Loading checks the fields against each
// other and the stream before it replaces anything (the budget is taken
// from the stream).
//
// The spill file lives in the engine's temporary folder and is deleted by
// EmptyRecords and by destruction.
//
// Errors (ETesselException): 10124 record size 0; 10125 a short write of
// the write block; 10126 more rows held than a write block takes; 10127
// any failed read of a row (GetRow); 10128 / 10129 positioning the spill
// file; 10130 a short read of it; the stream codes above.
#ifndef MIROL_SQLENGINE_STORAGE_TEMPORARY_RECORD_MANAGER_H
#define MIROL_SQLENGINE_STORAGE_TEMPORARY_RECORD_MANAGER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/storage/table/record_manager.h"
#include "sqlengine/storage/stream/spill_file.h"
#include "sqlengine/storage/base/memory.h"

class TTesselTemporaryRecordManager : public TTesselBaseRecordManager {
 public:
  static constexpr std::int32_t kDefaultGrowthStep = 1000;
  static constexpr std::int32_t kDefaultRowsPerWriteBlock = 10;
  // Rows the first memory block is made for; it doubles as rows come, up
  // to the growth step.
  static constexpr std::int32_t kFirstChunkRows = 16;

  // Without a budget, the one of the available memory (see the header).
  TTesselTemporaryRecordManager(std::int32_t record_size, std::int32_t growth_step,
                                std::int32_t rows_per_write_block,
                                std::optional<std::int32_t> memory_budget = std::nullopt);
  ~TTesselTemporaryRecordManager() override;

  void EmptyRecords() override;
  bool InsertRecord(const std::uint8_t* record, TTesselRecordID& id, std::int32_t session) override;
  bool RecordExists(const TTesselRecordID& id, std::int32_t session) override;
  void ReadRecord(TTesselReadRecordRequest& request) override;
  std::int64_t GetApproximateRecNo(const TTesselRecordID& id, std::int32_t session) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  // Reads row `index` into `buffer`; any failure raises 10127.
  void GetRow(std::uint8_t* buffer, std::int64_t index);

  // The 48-bit index of a RecordID and back.
  static std::int64_t RecordIndex(const TTesselRecordID& id) {
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(id.PageNo)) |
           (static_cast<std::int64_t>(static_cast<std::uint16_t>(id.PageItemNo)) << 32);
  }
  static TTesselRecordID IndexToRecordID(std::int64_t index) {
    TTesselRecordID id;
    id.PageNo = static_cast<std::int32_t>(static_cast<std::uint32_t>(index & 0xFFFFFFFF));
    id.PageItemNo = static_cast<std::int16_t>(static_cast<std::uint16_t>((index >> 32) & 0xFFFF));
    return id;
  }

  std::int32_t MemoryBudget() const { return memory_budget_; }
  std::int32_t RowsInMemory() const { return rows_in_memory_; }
  std::int32_t MemoryCapacity() const { return memory_capacity_; }
  std::int32_t GrowthStep() const { return growth_step_; }
  std::int32_t RowsPerWriteBlock() const { return rows_per_write_block_; }
  // Empty while there is no spill file.
  const std::string& SpillFileName() const { return SpillFileNameOf(spill_file_.get()); }

 private:
  std::uint8_t* MemoryRow(std::int64_t index) const {
    const auto step = static_cast<std::int64_t>(growth_step_);
    return memory_chunks_[static_cast<std::size_t>(index / step)].get() +
           static_cast<std::size_t>(index % step) * static_cast<std::size_t>(record_size_);
  }
  void GrowMemory();
  void GrowFirstChunk();
  void EnsureSpillFile();
  void DeleteSpillFile() noexcept;
  void FlushWriteBlock();
  void GetRowUnchecked(std::uint8_t* buffer, std::int64_t index);
  void ServeRow(std::int64_t index, TTesselReadRecordRequest& request);

  std::int32_t rows_per_write_block_;
  std::int32_t write_block_size_;
  std::int32_t rows_in_memory_ = 0;
  std::vector<TTesselMemoryPtr> memory_chunks_;  // growth_step_ rows each (the last may hold fewer)
  std::int32_t memory_capacity_ = 0;
  std::int32_t first_chunk_rows_ = 0;  // rows the first block holds now (the others hold a step)
  TTesselMemoryPtr write_block_;
  std::int32_t rows_in_write_block_ = 0;
  std::unique_ptr<TTesselSpillFile> spill_file_;
  std::int32_t memory_budget_;
  std::int32_t growth_step_;
};

#endif  // MIROL_SQLENGINE_STORAGE_TEMPORARY_RECORD_MANAGER_H
