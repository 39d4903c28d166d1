// TTesselBaseRecordManager: the row store of a table. The memory table keeps
// its rows in fixed slots (memory_record_manager.h), the temporary table
// appends them and spills to a file (temporary_record_manager.h).
//
// A row is a record image of RecordSize() bytes: the null bits, then each
// column at its DataOffset (def_lists.h); the bytes a cursor's buffer keeps
// behind the columns are not stored. A row's address is its RecordID, whose
// meaning belongs to the kind.
//
// InsertRecord, UpdateRecord and DeleteRecord report a refusal of the store
// as false and change nothing then; running out of memory is no refusal of
// the row but of the whole work, and InsertRecord raises it (30004 over the
// engine's limit, 30015 when the system gives no more) so that the caller
// can say so; reading serves a TTesselReadRecordRequest
// (read_record_request.h) in record order.
//
// Thread safety: none of its own; the owning table serialises every call
// (its reader/writer lock, or the one thread of a temporary table).
#ifndef MIROL_SQLENGINE_STORAGE_RECORD_MANAGER_H
#define MIROL_SQLENGINE_STORAGE_RECORD_MANAGER_H

#include <cstdint>

#include "platform/io/stream.h"
#include "sqlengine/storage/base/read_record_request.h"
#include "sqlengine/storage/base/record_id.h"

class TTesselBaseRecordManager {
 public:
  explicit TTesselBaseRecordManager(std::int32_t record_size) : record_size_(record_size) {}
  TTesselBaseRecordManager(const TTesselBaseRecordManager&) = delete;
  TTesselBaseRecordManager& operator=(const TTesselBaseRecordManager&) = delete;
  virtual ~TTesselBaseRecordManager() = default;

  virtual std::int64_t GetRecordCount() const { return record_count_; }
  // Removes every row and releases the storage.
  virtual void EmptyRecords() = 0;
  // Stores a copy of the record; `id` receives its address.
  virtual bool InsertRecord(const std::uint8_t* record, TTesselRecordID& id, std::int32_t session) = 0;

 protected:
  // Rethrows a failure to get memory as the engine's error (30004 as it
  // is, anything else as 30015); returns for every other failure, which
  // the store reports as a refused row. Call inside a catch handler.
  static void RethrowMemoryExhaustion();

 public:
  // Replaces the row at `id`. Base: refused.
  virtual bool UpdateRecord(std::uint8_t* /*record*/, const TTesselRecordID& /*id*/,
                            std::int32_t /*session*/) {
    return false;
  }
  // Removes the row at `id`; a kind may move `id` (see the kind). Base:
  // refused.
  virtual bool DeleteRecord(TTesselRecordID& /*id*/, std::int32_t /*session*/) { return false; }
  virtual bool RecordExists(const TTesselRecordID& id, std::int32_t session) = 0;
  virtual void ReadRecord(TTesselReadRecordRequest& request) = 0;
  // Estimated 1-based position of the row in record order; -1 when none.
  virtual std::int64_t GetApproximateRecNo(const TTesselRecordID& id, std::int32_t session) = 0;
  // The store's state section of a saved table. Base: nothing.
  virtual void LoadFromStream(TStream& /*stream*/) {}
  virtual void SaveToStream(TStream& /*stream*/) {}
  // Places the next row read from a saved table; `id` is the previous row's
  // address on entry (PageNo -1 before the first) and this row's on exit.
  // Base: nothing.
  virtual void PutRecord(const std::uint8_t* /*record*/, TTesselRecordID& /*id*/) {}

  std::int32_t RecordSize() const { return record_size_; }

 protected:
  std::int32_t record_size_;      // bytes of one row
  std::int64_t record_count_ = 0;  // rows held, kept by the kinds
};

#endif  // MIROL_SQLENGINE_STORAGE_RECORD_MANAGER_H
