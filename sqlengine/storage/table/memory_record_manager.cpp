// The slot store of memory tables (see the header).
#include "sqlengine/storage/table/memory_record_manager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "sqlengine/storage/schema/def_stream_io.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/read_row.h"
#include "sqlengine/storage/base/exception.h"

namespace {

// Keeps fixed-size rows in numbered slots, with chunks holding the bytes and a bit map saying
// which slots are free. An insert places its row just above the last used slot, growing capacity
// and bit map together when needed, while a delete only flips a bit and pulls in the first or last
// bound. Reads and record-number mapping search the inverted bit map a word at a time, so long
// free stretches cost little. A load runs in a fixed order: LoadFromStream sets up the bit map,
// PutRecord is called for the rows in ascending slot order, and FinishLoading settles the bounds.
constexpr std::int64_t kTargetChunkBytes = 256 * 1024;
constexpr std::int32_t kMinChunkShift = 4;
constexpr std::int32_t kMaxChunkShift = 16;
constexpr std::uint8_t kNoHolesSet = 255;
constexpr std::uint64_t kAllFree = ~std::uint64_t{0};

// Rounds the rows that fit the target down to a power of two, so an address needs only a shift and
// a mask. A record of 100 bytes gives 2621 rows, bit width 12, shift 11: 2048 slots in 204800
// bytes. The clamp wins for extreme sizes: 20000-byte records would get shift 3 but are given 4,
// so their chunks exceed the target.
std::int32_t ChunkShiftFor(std::int32_t record_size) {
  const std::int64_t rows = std::max<std::int64_t>(1, kTargetChunkBytes / std::max(record_size, 1));
  const auto shift = static_cast<std::int32_t>(std::bit_width(static_cast<std::uint64_t>(rows)) - 1);
  return std::clamp(shift, kMinChunkShift, kMaxChunkShift);
}

std::size_t WordsFor(std::int64_t bits) { return static_cast<std::size_t>((bits + 63) / 64); }

}  // namespace

TTesselMemoryRecordManager::TTesselMemoryRecordManager(TTesselRowBlobKeeper* blobs,
                                                       std::int32_t allocation_step,
                                                       std::int32_t record_size)
    : TTesselBaseRecordManager(record_size),
      blobs_(blobs),
      allocation_step_(std::max(allocation_step, 1)),
      chunk_shift_(ChunkShiftFor(record_size)),
      chunk_mask_((1 << chunk_shift_) - 1) {
  // The check runs after the member initializers, which is why ChunkShiftFor has to survive a size
  // of 0 without dividing by it.
  if (record_size <= 0) throw ETesselException(kInvalidRecordSize10011);
}

TTesselMemoryRecordManager::~TTesselMemoryRecordManager() = default;

void TTesselMemoryRecordManager::EmptyRecords() {
  EmptyRecordsKeepingChunks();
  chunks_.clear();
}

// Only the bookkeeping is reset; the old row bytes stay in the chunks but no bit marks them used.
// BLOB values the rows refer to are not released here, so the caller must do that first, while the
// rows can still be found.
void TTesselMemoryRecordManager::EmptyRecordsKeepingChunks() {
  capacity_ = 0;
  record_count_ = 0;
  first_ = 0;
  last_ = 0;
  free_bits_.clear();
  no_holes_ = true;
}

// Chunks may be made out of order: a load can skip a whole chunk of free slots, and its entry then
// stays null. For that reason SlotAddress may be used only on a slot that has been through here.
// With shift 11, slot 5000 belongs to chunk 2.
void TTesselMemoryRecordManager::EnsureChunk(std::int32_t slot) {
  const std::size_t chunk = static_cast<std::size_t>(slot) >> chunk_shift_;
  if (chunk >= chunks_.size()) chunks_.resize(chunk + 1);
  if (chunks_[chunk] == nullptr) {
    // Widened before the shift, since a large record size times the slot count can exceed 32 bits.
    chunks_[chunk] = TesselGetMem(static_cast<std::int64_t>(record_size_) << chunk_shift_);
  }
}

// resize fills only the added words. The bits of the old last word beyond the former capacity need
// no work because they are kept 1 already.
void TTesselMemoryRecordManager::ResizeBitMap() { free_bits_.resize(WordsFor(capacity_), kAllFree); }

void TTesselMemoryRecordManager::SetFree(std::int32_t slot, bool free) {
  const std::uint64_t bit = std::uint64_t{1} << (slot & 63);
  std::uint64_t& word = free_bits_[static_cast<std::size_t>(slot) >> 6];
  word = free ? (word | bit) : (word & ~bit);
}

// Works a word at a time: from 60 to 130 it sets 4 bits of word 0, all 64 of word 1 and 2 bits of
// word 2. An empty or reversed range does nothing.
void TTesselMemoryRecordManager::SetRangeFree(std::int64_t from, std::int64_t to) {
  for (std::int64_t slot = from; slot < to;) {
    std::uint64_t& word = free_bits_[static_cast<std::size_t>(slot >> 6)];
    const int bit = static_cast<int>(slot & 63);
    const std::int64_t span = std::min<std::int64_t>(64 - bit, to - slot);
    // A full word is handled apart because shifting a 64-bit value by 64 is undefined.
    const std::uint64_t mask = span == 64 ? kAllFree : (((std::uint64_t{1} << span) - 1) << bit);
    word |= mask;
    slot += span;
  }
}

bool TTesselMemoryRecordManager::IsSlotUsed(std::int32_t slot) const {
  // The range test lets callers pass any slot number, including -1, without reading outside the
  // bit map.
  if (slot < 0 || slot >= capacity_) return false;
  return ((free_bits_[static_cast<std::size_t>(slot) >> 6] >> (slot & 63)) & 1U) == 0;
}

bool TTesselMemoryRecordManager::InsertRecord(const std::uint8_t* record, TTesselRecordID& id,
                                              std::int32_t /*session*/) {
  try {
    const std::int32_t slot = record_count_ > 0 ? last_ + 1 : 0;
    if (slot < 0) return false;  // the slot numbers are used up
    if (slot >= capacity_) {
      // One step is enough: the new slot is at most equal to the capacity, and the step is at
      // least 1. With capacity 10 and step 5, slot 10 raises the capacity to 15.
      const std::int64_t grown = static_cast<std::int64_t>(capacity_) + allocation_step_;
      capacity_ = static_cast<std::int32_t>(std::min<std::int64_t>(grown, std::numeric_limits<std::int32_t>::max()));
      ResizeBitMap();
    }
    // The chunk is made and the row copied before the slot is marked used, so a failed chunk
    // allocation leaves the slot free and the row count unchanged.
    EnsureChunk(slot);
    std::memcpy(SlotAddress(slot), record, static_cast<std::size_t>(record_size_));
    SetFree(slot, false);
    if (record_count_ == 0) {
      first_ = slot;
      last_ = slot;
    } else {
      first_ = std::min(first_, slot);
      last_ = std::max(last_, slot);
    }
    ++record_count_;
    id.PageNo = slot;
    id.PageItemNo = 0;
    return true;
  } catch (const std::exception&) {
    // When this call returns, the failure is reported as false, the same answer as for a refused
    // row.
    RethrowMemoryExhaustion();
    return false;
  }
}

bool TTesselMemoryRecordManager::UpdateRecord(std::uint8_t* record, const TTesselRecordID& id,
                                              std::int32_t /*session*/) {
  const std::int32_t slot = id.PageNo;
  if (record_count_ == 0 || slot < first_ || slot > last_ || !IsSlotUsed(slot)) return false;
  try {
    std::uint8_t* stored = SlotAddress(slot);
    // Must come before the copy: it needs the stored row's old BLOB references, and whatever it
    // changes in the new record has to be part of what is copied.
    if (blobs_ != nullptr) blobs_->ReleaseReplacedBlobs(stored, record);
    std::memcpy(stored, record, static_cast<std::size_t>(record_size_));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Frees the slot without touching the row's bytes, its chunk or its BLOB values. With slots 3, 5
// and 9 used, deleting 9 sets last_ and the id to 5, while deleting 3 moves first_ to 5 and leaves
// the id alone.
bool TTesselMemoryRecordManager::DeleteRecord(TTesselRecordID& id, std::int32_t /*session*/) {
  const std::int32_t slot = id.PageNo;
  if (record_count_ == 0 || slot < first_ || slot > last_ || !IsSlotUsed(slot)) return false;
  SetFree(slot, true);
  --record_count_;
  // With no rows left a search would give -1 for a bound, so both go back to 0 and the id is not
  // changed.
  if (record_count_ == 0) {
    first_ = 0;
    last_ = 0;
  } else {
    if (slot == first_) first_ = NextUsed(slot);
    if (slot == last_) {
      last_ = PriorUsed(slot);
      id.PageNo = last_;
    }
  }
  // Set even when the last row went and no gap arose. Only emptying the store or loading a state
  // can set the flag again, so until then record numbers are found by counting bits.
  no_holes_ = false;
  return true;
}

bool TTesselMemoryRecordManager::RecordExists(const TTesselRecordID& id, std::int32_t /*session*/) {
  return record_count_ > 0 && IsSlotUsed(id.PageNo);
}

// The slot itself need not be used, so a scan can go on from a row that was deleted. With slots 3
// and 70 used, a search from 3 finds nothing in the rest of word 0, then bit 6 of word 1, which is
// 64 + 6 = 70.
std::int32_t TTesselMemoryRecordManager::NextUsed(std::int32_t slot) const {
  const std::int64_t from = std::max<std::int64_t>(static_cast<std::int64_t>(slot) + 1, 0);
  if (from > last_ || record_count_ == 0) return -1;
  std::size_t word_index = static_cast<std::size_t>(from >> 6);
  // Inverting makes used slots the 1 bits; the mask drops those below the starting slot.
  std::uint64_t used = ~free_bits_[word_index] & (kAllFree << (from & 63));
  while (used == 0) {
    ++word_index;
    if (word_index >= free_bits_.size() || static_cast<std::int64_t>(word_index) * 64 > last_) return -1;
    used = ~free_bits_[word_index];
  }
  const std::int64_t found = static_cast<std::int64_t>(word_index) * 64 + std::countr_zero(used);
  return found <= last_ ? static_cast<std::int32_t>(found) : -1;
}

// Mirror of NextUsed. With slots 3 and 70 used, a search from 70 starts at 69, keeps bits 0 to 5
// of word 1, finds none, and takes the highest used bit of word 0, which is 3. A slot above the
// last is pulled down to it, so the last row itself can be the answer.
std::int32_t TTesselMemoryRecordManager::PriorUsed(std::int32_t slot) const {
  const std::int64_t from = std::min<std::int64_t>(static_cast<std::int64_t>(slot) - 1, last_);
  if (from < first_ || from < 0 || record_count_ == 0) return -1;
  std::int64_t word_index = from >> 6;
  const int bit = static_cast<int>(from & 63);
  std::uint64_t used = ~free_bits_[static_cast<std::size_t>(word_index)] & (kAllFree >> (63 - bit));
  while (used == 0) {
    --word_index;
    // Stops as soon as the whole word lies below the first used slot.
    if (word_index < 0 || (word_index + 1) * 64 <= first_) return -1;
    used = ~free_bits_[static_cast<std::size_t>(word_index)];
  }
  const std::int64_t found = word_index * 64 + 63 - std::countl_zero(used);
  return found >= first_ ? static_cast<std::int32_t>(found) : -1;
}

void TTesselMemoryRecordManager::CopyOut(std::int32_t slot, TTesselReadRecordRequest& request) const {
  if (request.Buffer == nullptr) throw ETesselException(kErrorRetrievingRecord10019);
  std::memcpy(request.Buffer, SlotAddress(slot), static_cast<std::size_t>(record_size_));
  // The request now names the row that was found, so the same request can be sent again to step on
  // from there.
  request.RecordID.PageNo = slot;
  request.RecordID.PageItemNo = 0;
  request.Result = TTesselGetRecordResult::grOK;
}

void TTesselMemoryRecordManager::ReadRecord(TTesselReadRecordRequest& request) {
  using M = TTesselGetRecordMode;
  const std::int32_t slot = request.RecordID.PageNo;
  // Answers the modes that depend on the request's slot. A current slot that holds no row gives
  // kNotARow, whereas a step past either end gives kNoRowThatWay, so the two cases stay distinct
  // for ServeReadRequest.
  auto locate = [&](M mode) -> std::int64_t {
    switch (mode) {
      case M::grmCurrent:
        return slot < first_ || slot > last_ || !IsSlotUsed(slot) ? kNotARow : slot;
      case M::grmNext: {
        const std::int32_t next = NextUsed(slot);
        return next < 0 ? kNoRowThatWay : next;
      }
      case M::grmPrior: {
        const std::int32_t prior = PriorUsed(slot);
        return prior < 0 ? kNoRowThatWay : prior;
      }
    }
    return kNotARow;
  };
  ServeReadRequest(request, record_count_ == 0, first_, last_, locate,
                   [&](std::int64_t found) { CopyOut(static_cast<std::int32_t>(found), request); });
}

std::int64_t TTesselMemoryRecordManager::GetApproximateRecNo(const TTesselRecordID& id,
                                                             std::int32_t /*session*/) {
  const std::int32_t slot = id.PageNo;
  if (record_count_ == 0 || slot < first_ || slot > last_) return -1;
  if (record_count_ == 1) return 1;
  const double estimate = static_cast<double>(slot - first_) / static_cast<double>(record_count_) *
                          static_cast<double>(last_ - first_);
  const auto rec_no = static_cast<std::int64_t>(std::nearbyint(estimate)) + 1;
  return std::clamp<std::int64_t>(rec_no, 1, record_count_);
}

// Without holes the answer is direct; otherwise used bits are counted word by word. With slots 0,
// 2 and 5 used, record 3 gives n = 2: word 0 holds three used bits, two are skipped, and slot 5
// remains.
std::int32_t TTesselMemoryRecordManager::RecNoToSlot(std::int64_t rec_no) const {
  const std::int64_t n = rec_no - 1;
  if (n < 0 || n >= record_count_) return -1;
  if (no_holes_) return static_cast<std::int32_t>(n);
  std::int64_t total = 0;
  for (std::size_t word_index = 0; word_index < free_bits_.size(); ++word_index) {
    const std::uint64_t used = ~free_bits_[word_index];
    const int count = std::popcount(used);
    if (total + count <= n) {
      total += count;
      continue;
    }
    std::uint64_t rest = used;
    // Each round clears the lowest set bit, passing over one used slot.
    for (std::int64_t skip = n - total; skip > 0; --skip) rest &= rest - 1;
    const std::int64_t slot = static_cast<std::int64_t>(word_index) * 64 + std::countr_zero(rest);
    if (slot >= capacity_) break;
    return static_cast<std::int32_t>(slot);
  }
  // Reached when the bit map shows fewer used slots than the row count claims.
  throw ETesselException(kInvalidBitNo10457, {n, capacity_});
}

// Counts the used slots up to and including this one: with 0, 2 and 5 used, slot 5 gives 3 and the
// free slot 4 gives 2. The number of a row drops when a row below it is deleted, although its slot
// does not move.
std::int64_t TTesselMemoryRecordManager::SlotToRecNo(std::int32_t slot) const {
  if (slot < 0 || slot >= capacity_) return -1;
  if (no_holes_) return static_cast<std::int64_t>(slot) + 1;
  const std::size_t word_of_slot = static_cast<std::size_t>(slot) >> 6;
  std::int64_t total = 0;
  for (std::size_t word_index = 0; word_index < word_of_slot; ++word_index) {
    total += std::popcount(~free_bits_[word_index]);
  }
  const int bit = slot & 63;
  // Bit 63 needs its own case, as the shift would otherwise be by 64.
  const std::uint64_t upto = bit == 63 ? kAllFree : ((std::uint64_t{1} << (bit + 1)) - 1);
  return total + std::popcount(~free_bits_[word_of_slot] & upto);
}

void TTesselMemoryRecordManager::SaveToStream(TStream& stream) {
  WriteDefField(stream, capacity_, kStreamWrite10444);
  WriteDefField<std::uint8_t>(stream, no_holes_ ? kNoHolesSet : 0, kStreamWrite10445);
  WriteDefField(stream, first_, kStreamWrite10446);
  WriteDefField(stream, last_, kStreamWrite10447);
  // LoadFromStream expects no bit map under the same condition, so the two must change together.
  if (capacity_ <= 0) return;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>((capacity_ + 7) / 8));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Taking bytes by shifting keeps the saved order independent of the machine's byte order. Byte
    // 9 is bits 8 to 15 of word 1.
    bytes[i] = static_cast<std::uint8_t>(free_bits_[i / 8] >> (8 * (i % 8)));
  }
  SaveDataToStream(bytes.data(), static_cast<std::int64_t>(bytes.size()), stream, kStreamWrite10448);
}

// Everything is read into locals and checked before the store is touched, so a short or refused
// stream leaves the current rows in place.
void TTesselMemoryRecordManager::LoadFromStream(TStream& stream) {
  const auto capacity = ReadDefField<std::int32_t>(stream, kStreamRead10449);
  const bool no_holes = ReadDefField<std::uint8_t>(stream, kStreamRead10450) != 0;
  const auto first = ReadDefField<std::int32_t>(stream, kStreamRead10451);
  const auto last = ReadDefField<std::int32_t>(stream, kStreamRead10452);
  const std::int64_t map_bytes = capacity > 0 ? (static_cast<std::int64_t>(capacity) + 7) / 8 : 0;
  // A state the stream cannot hold, or whose slots lie outside its capacity,
  // is refused before anything is allocated for it.
  CheckStreamHolds(stream, capacity < 0 ? -1 : map_bytes, kStreamRead10453);
  if (first < 0 || last < first || (capacity > 0 && last >= capacity)) {
    throw ETesselException(kInvalidRecordNo10847, {capacity > 0 ? last : first});
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(map_bytes));
  if (map_bytes > 0) LoadDataFromStream(bytes.data(), map_bytes, stream, kStreamRead10453);
  EmptyRecords();
  capacity_ = capacity;
  no_holes_ = no_holes;
  free_bits_.assign(WordsFor(capacity_), kAllFree);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint64_t byte_bits = bytes[i];
    std::uint64_t& word = free_bits_[i / 8];
    // The word starts out all free, so its byte is cleared before the loaded one is put in; a
    // plain OR would lose every used mark.
    word &= ~(std::uint64_t{0xFF} << (8 * (i % 8)));
    word |= byte_bits << (8 * (i % 8));
  }
  // Slots above the last one and beyond the capacity count as free.
  SetRangeFree(static_cast<std::int64_t>(last) + 1, static_cast<std::int64_t>(free_bits_.size()) * 64);
  // These bounds are provisional. The row count is still 0, so reads see an empty store until rows
  // are placed.
  first_ = first;
  last_ = last;
  load_first_ = -1;
  load_last_ = -1;
}

// Takes the next slot above the id that the bit map marks used. Starting with PageNo -1 and
// passing the returned id back in each time, marks at 0, 2 and 3 are filled in that order. Rows
// must arrive in ascending slots, since load_last_ is simply overwritten.
void TTesselMemoryRecordManager::PutRecord(const std::uint8_t* record, TTesselRecordID& id) {
  std::int64_t slot = id.PageNo < 0 ? 0 : static_cast<std::int64_t>(id.PageNo) + 1;
  while (slot < capacity_ && !IsSlotUsed(static_cast<std::int32_t>(slot))) ++slot;
  if (slot >= capacity_) throw ETesselException(kInvalidRecordNo10847, {capacity_});
  const auto placed = static_cast<std::int32_t>(slot);
  EnsureChunk(placed);
  std::memcpy(SlotAddress(placed), record, static_cast<std::size_t>(record_size_));
  ++record_count_;
  if (load_first_ < 0) load_first_ = placed;
  load_last_ = placed;
  id.PageNo = placed;
  id.PageItemNo = 0;
}

// Must end every load, because until then the bounds are the ones the stream claimed rather than
// those of the placed rows. If nothing was placed, load_last_ is -1 and the whole bit map is
// freed.
void TTesselMemoryRecordManager::FinishLoading() {
  // Slots the bit map marks used but no row was placed in become free.
  SetRangeFree(static_cast<std::int64_t>(load_last_) + 1, static_cast<std::int64_t>(free_bits_.size()) * 64);
  if (record_count_ == 0) {
    first_ = 0;
    last_ = 0;
  } else {
    first_ = load_first_;
    last_ = load_last_;
  }
  // The loaded flag is kept only if the rows fill slots 0 to last_. Two rows in slots 0 and 2 fail
  // the test (2 against 3), and a flag left set would map record 2 to the free slot 1.
  if (no_holes_ && !(first_ == 0 && record_count_ == static_cast<std::int64_t>(last_) + 1)) no_holes_ = false;
  load_first_ = -1;
  load_last_ = -1;
}
