// The append-only row store of temporary tables (see the header).
#include "sqlengine/storage/table/temporary_record_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/schema/def_stream_io.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/read_row.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/stream_io.h"

namespace {

// Rows are appended under consecutive indexes, and that index alone decides where a row lives:
// below memory_budget_ in the memory chunks, from there on in the spill file. InsertRecord fills
// the chunks first, growing them as needed, and turns to the file only once the capacity equals
// the budget. Reads run from ReadRecord through ServeRow and GetRow to GetRowUnchecked, which
// relies on that split. The spill file and its position are shared by inserts, reads and saves, so
// pending rows are flushed before the file is read or saved, and each access seeks first.
constexpr std::int64_t kMaxRowIndex = (std::int64_t{1} << 48) - 1;
// The data bytes one memory-manager block can hold (its size field is
// 32-bit, and header and trailer take 13 bytes).
constexpr std::int64_t kMaxBlockBytes = std::int64_t{0xFFFFFFFF} - 13;
// The largest growth step a saved store may claim.
constexpr std::int32_t kMaxLoadedGrowthStep = 1000000;

// The record size must be above 0 because it divides here; the constructor rejects other sizes
// before calling. With 1,000,000,000 bytes available and 200-byte records the budget is 500,000
// rows.
std::int32_t DefaultBudget(std::int32_t record_size) {
  const std::int64_t rows = TesselMemoryManager().AvailableMemory() / 10 / record_size;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(rows, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

TTesselTemporaryRecordManager::TTesselTemporaryRecordManager(std::int32_t record_size,
                                                             std::int32_t growth_step,
                                                             std::int32_t rows_per_write_block,
                                                             std::optional<std::int32_t> memory_budget)
    : TTesselBaseRecordManager(record_size),
      rows_per_write_block_(std::max(rows_per_write_block, 1)),
      write_block_size_(0),
      memory_budget_(0),
      growth_step_(std::max(growth_step, 1)) {
  if (record_size <= 0) throw ETesselException(kInvalidRecordSize10124);
  const std::int64_t block_size = static_cast<std::int64_t>(rows_per_write_block_) * record_size;
  // The block size is kept in 32 bits. Ten rows of 300,000,000 bytes would need 3,000,000,000, so
  // such a store falls back to one row per block, which fits because the record size itself is a
  // 32-bit value.
  if (block_size > std::numeric_limits<std::int32_t>::max()) rows_per_write_block_ = 1;
  write_block_size_ = rows_per_write_block_ * record_size;
  // A negative injected budget becomes 0, which sends every row to the spill file.
  const std::int32_t budget = memory_budget ? std::max(*memory_budget, 0) : DefaultBudget(record_size);
  // A step of rows is one memory block: neither may pass what a block holds.
  memory_budget_ = static_cast<std::int32_t>(std::min<std::int64_t>(budget, kMaxBlockBytes / record_size));
  // The quotient is at least 1 even for the largest 32-bit record size, so the step stays
  // positive. MemoryRow divides by it.
  growth_step_ = static_cast<std::int32_t>(std::min<std::int64_t>(growth_step_, kMaxBlockBytes / record_size));
}

TTesselTemporaryRecordManager::~TTesselTemporaryRecordManager() { DeleteSpillFile(); }

// Indexes start again at 0, so a RecordID handed out earlier may later name a different row. Rows
// still waiting in the write block are dropped without being written, while the budget, the growth
// step and the block's own memory are kept for reuse.
void TTesselTemporaryRecordManager::EmptyRecords() {
  record_count_ = 0;
  rows_in_memory_ = 0;
  memory_capacity_ = 0;
  first_chunk_rows_ = 0;
  rows_in_write_block_ = 0;
  memory_chunks_.clear();
  DeleteSpillFile();
}

void TTesselTemporaryRecordManager::EnsureSpillFile() {
  if (spill_file_ == nullptr) spill_file_ = std::make_unique<TTesselSpillFile>();
}

void TTesselTemporaryRecordManager::DeleteSpillFile() noexcept { spill_file_.reset(); }

void TTesselTemporaryRecordManager::GrowMemory() {
  // With a step of 1000 and a budget of 2500 the capacity goes 1000, 2000, 2500. The sum is made
  // in 64 bits so that it cannot overflow before the budget caps it.
  const std::int32_t new_capacity =
      static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(memory_capacity_) + growth_step_,
                                                       memory_budget_));
  std::int64_t rows = new_capacity - memory_capacity_;
  if (memory_chunks_.empty()) {
    // The first step is made a few rows at a time (GrowFirstChunk): most
    // results are small, and a query makes one per join.
    rows = std::min<std::int64_t>(rows, kFirstChunkRows);
    first_chunk_rows_ = static_cast<std::int32_t>(rows);
  }
  // The chunk is added before the capacity is raised, so a refused allocation leaves the capacity
  // describing only what exists and the next insert tries again.
  memory_chunks_.push_back(TesselGetMem(rows * record_size_));
  // For the first chunk this already counts the full step although fewer rows are allocated;
  // InsertRecord must therefore check first_chunk_rows_ before it writes there.
  memory_capacity_ = new_capacity;
}

void TTesselTemporaryRecordManager::GrowFirstChunk() {
  const std::int64_t step_rows = std::min(growth_step_, memory_capacity_);
  // With a step of 1000 the chunk goes 16, 32, 64, 128, 256, 512, 1000. One doubling per call is
  // enough, since rows arrive singly and the call comes as soon as the chunk is full. A capacity
  // below the step caps it too.
  const std::int64_t rows = std::min<std::int64_t>(std::int64_t{first_chunk_rows_} * 2, step_rows);
  // The block goes back to its owner on every exit: moved, or as it was
  // when the resize is refused.
  void* block = memory_chunks_.front().release();
  TScopeGuard give_back([this, &block] { memory_chunks_.front().reset(static_cast<std::uint8_t*>(block)); });
  TesselMemoryManager().ReallocMem(block, rows * record_size_);
  first_chunk_rows_ = static_cast<std::int32_t>(rows);
}

void TTesselTemporaryRecordManager::FlushWriteBlock() {
  // This return also serves stores without a spill file. Rows are held only after InsertRecord has
  // called EnsureSpillFile, so past this point the file exists.
  if (rows_in_write_block_ == 0) return;
  if (rows_in_write_block_ > rows_per_write_block_) {
    throw ETesselException(kInvalidRecordCount10126, {rows_in_write_block_, rows_per_write_block_});
  }
  // record_count_ already includes the held rows, hence the subtraction. With a budget of 1000,
  // 1001 rows in all and one held, the result is file row 0.
  const std::int64_t first_row = record_count_ - memory_budget_ - rows_in_write_block_;
  SetStreamPosition(*spill_file_, kStreamPosition10128, first_row * record_size_);
  const std::int64_t bytes = static_cast<std::int64_t>(rows_in_write_block_) * record_size_;
  std::int64_t written = 0;
  try {
    written = spill_file_->Write(write_block_.get(), bytes);
  } catch (const EStreamError&) {
    written = 0;
  }
  if (written != bytes) throw ETesselException(kStreamWriteError10125);
  // Cleared only after a complete write: after a failure the rows stay held, and the next flush
  // writes them again at the same position.
  rows_in_write_block_ = 0;
}

// Appends one row and returns its RecordID. The row count rises last, so a failed insert leaves
// the count and the id untouched and the next attempt uses the same index.
bool TTesselTemporaryRecordManager::InsertRecord(const std::uint8_t* record, TTesselRecordID& id,
                                                 std::int32_t /*session*/) {
  try {
    // The last index handed out is 2^48 - 2, which fits the 48 bits of a RecordID.
    if (record_count_ >= kMaxRowIndex) return false;
    // A failed growth throws instead of falling through to the file. Spilling before the capacity
    // reaches the budget would break the rule that an index below the budget is a memory row.
    if (rows_in_memory_ >= memory_capacity_ && memory_capacity_ < memory_budget_) GrowMemory();
    if (rows_in_memory_ < memory_capacity_) {
      if (record_count_ >= first_chunk_rows_ && record_count_ < growth_step_) GrowFirstChunk();
      std::memcpy(MemoryRow(record_count_), record, static_cast<std::size_t>(record_size_));
      ++rows_in_memory_;
    } else {
      EnsureSpillFile();
      // Must run before record_count_ changes and before the new row is copied in: it empties the
      // block, so the copy below lands at its start, and it derives the file position from the old
      // count.
      FlushWriteBlock();
      // Made at the first spilled row: a store that never spills (or a
      // loaded one whose record size came from a damaged file) needs none.
      if (write_block_ == nullptr) write_block_ = TesselGetMem(write_block_size_);
      std::memcpy(write_block_.get() + static_cast<std::size_t>(rows_in_write_block_) * record_size_, record,
                  static_cast<std::size_t>(record_size_));
      ++rows_in_write_block_;
    }
    id = IndexToRecordID(record_count_);
    ++record_count_;
    return true;
  } catch (const std::exception&) {
    RethrowMemoryExhaustion();
    return false;
  }
}

// Rows are never removed singly, so an index below the count is enough. RecordIndex cannot return
// a negative number.
bool TTesselTemporaryRecordManager::RecordExists(const TTesselRecordID& id, std::int32_t /*session*/) {
  const std::int64_t index = RecordIndex(id);
  return record_count_ > 0 && index < record_count_;
}

// The caller must have checked the index against record_count_, as GetRow does.
void TTesselTemporaryRecordManager::GetRowUnchecked(std::uint8_t* buffer, std::int64_t index) {
  if (index < memory_budget_) {
    std::memcpy(buffer, MemoryRow(index), static_cast<std::size_t>(record_size_));
    return;
  }
  // The wanted row may still be in the write block, so it is written out first and the file is the
  // one place to read from.
  FlushWriteBlock();
  // With a budget of 1000 and 50-byte records, row 1003 is read at byte 150.
  SetStreamPosition(*spill_file_, kStreamPosition10129, (index - memory_budget_) * record_size_);
  LoadDataFromStream(buffer, record_size_, *spill_file_, kStreamRead10130);
}

void TTesselTemporaryRecordManager::GetRow(std::uint8_t* buffer, std::int64_t index) {
  try {
    if (buffer == nullptr || index < 0 || index >= record_count_) {
      throw ETesselException(kErrorRetrievingRecord10127);
    }
    GetRowUnchecked(buffer, index);
  } catch (const ETesselException& error) {
    // An error that already carries 10127 passes unchanged; other codes, such as those for
    // positioning or a short read, are replaced by it.
    if (error.NativeError() == kErrorRetrievingRecord10127) throw;
    throw ETesselException(kErrorRetrievingRecord10127);
  } catch (const std::exception&) {
    throw ETesselException(kErrorRetrievingRecord10127);
  }
}

// Turns a failed read into grError and leaves the request's RecordID as it was. Catching
// ETesselException is enough because GetRow converts other standard exceptions to it.
void TTesselTemporaryRecordManager::ServeRow(std::int64_t index, TTesselReadRecordRequest& request) {
  try {
    GetRow(request.Buffer, index);
  } catch (const ETesselException&) {
    request.Result = TTesselGetRecordResult::grError;
    return;
  }
  request.RecordID = IndexToRecordID(index);
  request.Result = TTesselGetRecordResult::grOK;
}

void TTesselTemporaryRecordManager::ReadRecord(TTesselReadRecordRequest& request) {
  using M = TTesselGetRecordMode;
  const std::int64_t index = RecordIndex(request.RecordID);
  // Maps the request's position to a row index or to one of two markers: kNotARow when the
  // position itself is no row, kNoRowThatWay when the move would leave the table.
  auto locate = [&](M mode) -> std::int64_t {
    switch (mode) {
      case M::grmCurrent:
        return index >= record_count_ ? kNotARow : index;
      case M::grmNext:
        return index >= record_count_ - 1 ? kNoRowThatWay : index + 1;
      case M::grmPrior:
        // A position past the end steps back to the last row: with 5 rows, index 9 gives 4.
        return index <= 0 ? kNoRowThatWay : std::min(index, record_count_) - 1;
    }
    return kNotARow;
  };
  ServeReadRequest(request, record_count_ == 0, 0, record_count_ - 1, locate,
                   [&](std::int64_t found) { ServeRow(found, request); });
}

// The number is exact here and 1-based, so index 0 gives 1; an id past the end gives -1.
std::int64_t TTesselTemporaryRecordManager::GetApproximateRecNo(const TTesselRecordID& id,
                                                                std::int32_t /*session*/) {
  const std::int64_t index = RecordIndex(id);
  return index < record_count_ ? index + 1 : -1;
}

void TTesselTemporaryRecordManager::SaveToStream(TStream& stream) {
  // Needed before the spill size is taken below, or the latest row would be missing from both the
  // size and the bytes.
  FlushWriteBlock();
  WriteDefField(stream, record_size_, kStreamWrite11215);
  WriteDefField(stream, record_count_, kStreamWrite11216);
  WriteDefField(stream, rows_per_write_block_, kStreamWrite11208);
  WriteDefField(stream, write_block_size_, kStreamWrite11209);
  WriteDefField(stream, rows_in_memory_, kStreamWrite11210);
  WriteDefField(stream, memory_capacity_, kStreamWrite11211);
  WriteDefField(stream, memory_budget_, kStreamWrite11212);
  WriteDefField(stream, growth_step_, kStreamWrite11213);
  if (memory_capacity_ > 0) {
    for (std::int64_t written = 0; written < rows_in_memory_;) {
      // Each write stops at a chunk boundary because the chunks are not contiguous: 2500 rows with
      // a step of 1000 go out as 1000, 1000 and 500.
      const std::int64_t rows = std::min<std::int64_t>(growth_step_ - written % growth_step_, rows_in_memory_ - written);
      SaveDataToStream(MemoryRow(written), rows * record_size_, stream, kStreamWrite11214);
      written += rows;
    }
  }
  const std::int64_t spill_size =
      memory_budget_ < record_count_ && spill_file_ != nullptr ? spill_file_->Size() : 0;
  WriteDefField(stream, spill_size, kStreamWrite11226);
  if (spill_size > 0) {
    spill_file_->SetPosition(0);
    spill_file_->SaveToStream(stream);
    stream.Seek(spill_size, TSeekOrigin::soCurrent);
  }
}

// Everything is read into locals first, so an exception on the way leaves the present rows intact.
// Requiring the memory rows to equal the smaller of row count and budget keeps the memory and file
// split that GetRowUnchecked depends on.
void TTesselTemporaryRecordManager::LoadFromStream(TStream& stream) {
  const auto record_size = ReadDefField<std::int32_t>(stream, kStreamRead11217);
  const auto record_count = ReadDefField<std::int64_t>(stream, kStreamRead11218);
  const auto rows_per_block = ReadDefField<std::int32_t>(stream, kStreamRead11219);
  const auto block_size = ReadDefField<std::int32_t>(stream, kStreamRead11220);
  const auto rows_in_memory = ReadDefField<std::int32_t>(stream, kStreamRead11221);
  const auto capacity = ReadDefField<std::int32_t>(stream, kStreamRead11222);
  const auto budget = ReadDefField<std::int32_t>(stream, kStreamRead11223);
  const auto growth_step = ReadDefField<std::int32_t>(stream, kStreamRead11224);
  // The fields must describe this store's rows and agree with each other
  // before anything is allocated for them.
  const bool consistent =
      record_size == record_size_ && record_count >= 0 && record_count <= kMaxRowIndex && rows_per_block > 0 &&
      static_cast<std::int64_t>(rows_per_block) * record_size == block_size && growth_step > 0 &&
      static_cast<std::int64_t>(growth_step) * record_size <= kMaxBlockBytes && budget >= 0 &&
      static_cast<std::int64_t>(budget) * record_size <= kMaxBlockBytes && capacity >= 0 && capacity <= budget &&
      rows_in_memory >= 0 && rows_in_memory <= capacity && rows_in_memory == std::min<std::int64_t>(record_count, budget) &&
      growth_step <= kMaxLoadedGrowthStep && capacity <= static_cast<std::int64_t>(rows_in_memory) + growth_step;
  const std::int64_t memory_bytes = capacity > 0 ? static_cast<std::int64_t>(rows_in_memory) * record_size : 0;
  // Fields that disagree are passed on as -1 bytes under the row count's code, consistent ones as
  // their real size under the memory rows' code.
  CheckStreamHolds(stream, consistent ? memory_bytes : -1, consistent ? kStreamRead11225 : kStreamRead11218);
  std::vector<TTesselMemoryPtr> chunks;
  for (std::int64_t loaded = 0; loaded < capacity;) {
    const std::int64_t chunk_rows = std::min<std::int64_t>(growth_step, capacity - loaded);
    chunks.push_back(TesselGetMem(chunk_rows * record_size));
    // Chunks are allocated for the capacity, not just for the rows. With a step of 1000, capacity
    // 2000 and 1000 rows, the second chunk gets 0 rows and stays ready for inserts.
    const std::int64_t rows = std::clamp<std::int64_t>(rows_in_memory - loaded, 0, chunk_rows);
    if (rows > 0) LoadDataFromStream(chunks.back().get(), rows * record_size, stream, kStreamRead11225);
    loaded += chunk_rows;
  }
  const auto spill_size = ReadDefField<std::int64_t>(stream, kStreamRead11227);
  const std::int64_t file_rows = record_count - rows_in_memory;
  // The spill part must hold exactly the rows that are not in memory: 1200 rows with 1000 in
  // memory and 50-byte records require 10,000 bytes.
  if (spill_size != file_rows * record_size) CheckStreamHolds(stream, -1, kStreamRead11227);
  CheckStreamHolds(stream, spill_size, kStreamRead11227);
  std::unique_ptr<TTesselSpillFile> spill_file;
  if (spill_size > 0) {
    spill_file = std::make_unique<TTesselSpillFile>();
    spill_file->LoadFromStreamRange(stream, spill_size, stream.Position());
    stream.Seek(spill_size, TSeekOrigin::soCurrent);
  }
  // Has to precede the assignments, since it zeroes the counters and deletes the old spill file.
  EmptyRecords();
  record_count_ = record_count;
  rows_per_write_block_ = rows_per_block;
  write_block_size_ = block_size;
  // The old block may have another size than the loaded one; InsertRecord allocates a new one at
  // the next spilled row.
  write_block_.reset();
  rows_in_memory_ = rows_in_memory;
  memory_capacity_ = capacity;
  // Loaded chunks are allocated in full, so the first one needs no doubling afterwards.
  first_chunk_rows_ = std::min(capacity, growth_step);
  memory_budget_ = budget;
  growth_step_ = growth_step;
  memory_chunks_ = std::move(chunks);
  spill_file_ = std::move(spill_file);
}
