// TTesselCursor: a position in one table together with the table's
// definitions, the record buffers that carry rows to and from the caller,
// and the state of filters, ranges, key searches and open BLOBs. The SQL
// half's local cursor is its implementation (the virtual operations); the
// non-virtual part here is shared by every cursor and used directly by the
// storage, the data sets and the expressions.
//
// Record buffer (the image of one row):
//   OFFSET              SIZE                   CONTENT
//   0                   DataOffset             null bits: bit N mod 8 of byte
//                       = ceil(fields / 8)     N div 8 is 1 when field N (in
//                                              the full field list) is null
//   DataOffset          the fields' DataSizes  each field at its DataOffset
//   DataSize            6                      RecordID: PageNo (32-bit
//                                              signed), PageItemNo (16-bit
//                                              signed)
//   DataSize + 6        1                      bookmark flag: 0 current, 1
//                                              before the first, 2 after the
//                                              last row, 3 inserted
// RecordSize = RecordBufferSize = DataSize + 7 when the layout is read (a
// data set may enlarge RecordBufferSize for its calculated fields);
// KeyBufferSize = DataSize + 6: a key buffer has the record's null bits and
// fields and 6 bytes that belong to the data set.
//
// Position block (GetPosition), 8 bytes: begin flag (1), end flag (1),
// PageNo (4), PageItemNo (2).
//
// Field numbers: the caller sees ProjectedFieldDefs, whose items carry
// their number in FieldDefs as TableFieldNo; the null bits and the storage
// count in FieldDefs.
//
// Ownership: the cursor owns its copies of the definitions, its spare
// record buffer, its filter expression and its record bitmap; RecordBuffer,
// KeyBuffer, the range keys and the search condition are the caller's and
// must outlive their use; WorkRecordBuffer and OldRecordBuffer are the
// storage's. The session and the table are not owned.
//
// Errors (ETesselException): 10005 / 10006 GetFieldData / SetFieldData,
// 10317 / 10737 GetFieldValue, 10318 / 10738 SetFieldValue (all fields /
// projected fields) "Invalid field number - FieldNo = %d, FieldCount = %d";
// 11589 / 11591 "Setting blob field value is not allowed in this method,
// FieldNo = %d, TableName = %s"; 30345 "Field '%s' not found" and 30346
// "Cannot rename field '%s'. Field '%s' already exists" (RenameField).
//
// Thread safety: a cursor is used by one thread at a time; the storage calls
// its implementation makes take the table's locks.
#ifndef MIROL_SQLENGINE_STORAGE_CURSOR_H
#define MIROL_SQLENGINE_STORAGE_CURSOR_H

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/io/stream.h"
#include "platform/data/variant.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/schema/def_lists.h"
#include "sqlengine/storage/interface/expression_interface.h"
#include "sqlengine/storage/base/read_record_request.h"
#include "sqlengine/storage/base/record_bitmap.h"
#include "sqlengine/storage/base/record_id.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/value/variant.h"

class TTesselBaseSession;
class TTesselTableData;

// The record-level filter of a data set: whether the row in the buffer
// passes.
using TTesselFilterCallback = std::function<bool(const std::uint8_t* record_buffer)>;

class TTesselCursor {
 public:
  static constexpr std::int32_t kDefaultMemoryTableAllocBy = 1000;
  static constexpr std::int32_t kRecordIDSize = 6;
  static constexpr std::int32_t kKeyTrailerSize = 6;
  static constexpr std::int32_t kPositionSize = 8;

  TTesselCursor() = default;
  TTesselCursor(const TTesselCursor&) = delete;
  TTesselCursor& operator=(const TTesselCursor&) = delete;
  virtual ~TTesselCursor() = default;

  // ---- Virtual operations, implemented by the local cursor -----------------------
  virtual void CreateTable(const TTesselFieldDefs& fields, const TTesselIndexDefs& indexes,
                           const TTesselConstraintDefs& constraints) = 0;
  virtual void DeleteTable(bool ignore_references) = 0;
  virtual void EmptyTable() = 0;
  virtual void RenameTable(std::string_view new_name) = 0;
  // Base: renames the field in FieldDefs (30345 no such field, 30346 the new
  // name is taken); the name is cut to 255 characters.
  virtual void RenameField(std::string_view old_name, std::string_view new_name);
  virtual bool RepairTable(std::string& log, TTesselBaseSession* session) = 0;
  virtual void AddForeignKey(const TTesselConstraintDefForeignKey& constraint) = 0;
  virtual void DropConstraint(std::string_view name, bool force, bool keep_partner) = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream, std::uint8_t compression_algorithm,
                            std::int32_t reserved, std::uint8_t compression_mode) = 0;
  virtual void ExportToSQL(bool with_structure, bool with_drop_table, std::string& sql,
                           bool bracketed_names, bool with_blob_data, bool with_rows,
                           bool with_drop_index, bool with_indexes) = 0;
  virtual void InitFieldDefs() = 0;
  // The definitions are used only to create a missing memory table.
  virtual void OpenTable(const TTesselFieldDefs& fields, const TTesselIndexDefs& indexes,
                         const TTesselConstraintDefs& constraints) = 0;
  virtual void ReloadDefs() {}
  virtual void CloseTable() = 0;
  virtual void InitRecord(std::uint8_t* record_buffer, bool apply_defaults) = 0;
  virtual TTesselIndexDefs& GetIndexDefs() { return index_defs_; }
  virtual void AddIndex(const TTesselIndexDef& index) = 0;
  virtual void DeleteIndex(std::string_view name) = 0;
  virtual void DeleteAllIndexes() = 0;
  // `orders` holds "ASC" or "DESC" and `cases` "CASE" or "NO_CASE" per field.
  virtual void FindIndexForFields(std::span<const std::string> field_names,
                                  std::span<const std::string> orders, std::string& index_name,
                                  std::span<const std::string> cases) = 0;
  virtual void NotSupportedIndexOperation(std::int32_t first, std::int32_t second) = 0;
  virtual bool IsRecordValid() = 0;
  virtual std::int64_t GetRecordCount() = 0;
  virtual TTesselGetRecordResult GetRecord(TTesselGetRecordMode mode) = 0;
  virtual void SetRecNo(std::int64_t rec_no) = 0;
  virtual std::int64_t GetRecNo() = 0;
  virtual void Insert() = 0;
  virtual void Edit() = 0;
  virtual void Cancel(bool free_blobs) = 0;
  virtual void Post(bool is_new) = 0;
  virtual void Delete() = 0;
  virtual void DeleteAllRecords() = 0;
  virtual void UpdateAllRecords(std::span<const std::string> field_names,
                                const TTesselArrayOfTTesselVariant& values, bool skip_foreign_keys) = 0;
  virtual void ResetFilteredRecords() = 0;
  virtual void NotSupportedRecordOperation(std::int32_t first, std::int32_t second) = 0;
  virtual void SetProjection(std::string_view field_names, std::string_view display_names) = 0;
  virtual void SetFilter(std::string_view filter_text, bool case_insensitive, bool partial) = 0;
  virtual void CancelFilter() = 0;
  // `field_names` separated by ";"; several key values come as a variant
  // array.
  virtual bool Locate(std::string_view field_names, const TVariant& key_values, bool partial_key,
                      bool case_insensitive) = 0;
  virtual bool GotoKey(std::uint8_t search_operator) = 0;
  virtual void CancelRange() = 0;
  virtual void SetRange(std::uint8_t* start_key, std::uint8_t* end_key, bool end_exclusive,
                        bool start_exclusive, std::int32_t end_field_count,
                        std::int32_t start_field_count) = 0;
  virtual void SetSearchCondition(TTesselBaseExpression* condition) = 0;
  // The stream stays the cursor's; `mode` 0 write, 1 read, 2 read and write.
  virtual TStream* OpenBlob(bool new_row, std::int32_t field_no, std::uint8_t mode) = 0;
  virtual void CloseBlob(std::int32_t field_no) = 0;
  virtual void FreeBlobs(bool only_write_streams) = 0;
  virtual std::int64_t GetLastAutoincValue(std::int32_t field_no) = 0;
  virtual void SetLastAutoincValue(std::int32_t field_no, std::int64_t value) = 0;
  virtual void BeginTableRead() = 0;
  virtual void EndTableRead() = 0;
  // Each raises `native_error` when the lock is refused.
  virtual void LockTableS(const TTesselError& native_error) = 0;
  virtual void UnlockTableS(const TTesselError& native_error) = 0;
  virtual void LockTableIRW(const TTesselError& native_error) = 0;
  virtual void UnlockTableIRW(const TTesselError& native_error) = 0;
  virtual void LockTableRW(const TTesselError& native_error) = 0;
  virtual void UnlockTableRW(const TTesselError& native_error) = 0;
  virtual bool TryLockTableS() = 0;
  virtual bool TryUnlockTableS() = 0;
  virtual bool TryLockTableIRW() = 0;
  virtual bool TryUnlockTableIRW() = 0;
  virtual bool TryLockTableRW() = 0;
  virtual bool TryUnlockTableRW() = 0;

  // ---- What the storage needs of its private cursors --------------------------
  // Opens the cursor on a table object directly, without registering it.
  virtual void OpenTableData(TTesselTableData& table) = 0;
  // Keeps a copy of the current record buffer and position; RestoreState
  // puts it back and frees the copy.
  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;

  // ---- Index -------------------------------------------------------------------
  // Sets IndexName and the ID of the index definition of that name, -1 when
  // IndexDefs has none (no error).
  void SetIndexName(std::string_view name);

  // ---- Fields --------------------------------------------------------------------
  // By projected field number, through ReadFieldFromRecord and
  // WriteFieldToRecord (record_fields.h) with FieldDefs. GetFieldData is
  // false when the field is null.
  bool GetFieldData(std::int32_t field_no, void* destination, const std::uint8_t* record_buffer) const;
  void SetFieldData(std::int32_t field_no, const void* source, std::uint8_t* record_buffer) const;
  // Reads a field of RecordBuffer into `value` (numbered in FieldDefs with
  // `all_fields`, else in ProjectedFieldDefs). A null field clears the value
  // to a null of the field's type; a BLOB field is read whole
  // (LoadBlobValue); any other field's data is copied or borrowed, a text up
  // to its terminator.
  void GetFieldValue(TTesselVariant& value, std::int32_t field_no, bool copy_data, bool all_fields);
  // Reads the whole BLOB of a projected field into `value`, with a
  // terminator (two zero bytes for a wide memo). The stream is closed also
  // when reading fails.
  void LoadBlobValue(TTesselVariant& value, std::int32_t projected_field_no);
  // A BLOB value LoadBlobValue read, cut back to its data: without the
  // terminator, null when nothing is left. Other values stay as they are.
  static void DropBlobTerminator(TTesselVariant& value);
  // Stores `value` into a field of `record_buffer` (RecordBuffer when null):
  // a null value sets the null bit alone; a BLOB field is refused before the
  // buffer changes; otherwise the value, in the field's data type, is
  // written (a text cut to the field, with its terminator) and the null bit
  // cleared. The value itself is left as it is.
  void SetFieldValue(const TTesselVariant& value, std::int32_t field_no, std::uint8_t* record_buffer,
                     bool all_fields);

  // ---- Buffers and positions ------------------------------------------------------
  // RecordBufferSize zero bytes from the engine memory manager; the first
  // call also makes the spare buffer.
  TTesselMemoryPtr AllocRecordBuffer();
  void FreeRecordBuffer(TTesselMemoryPtr& buffer) { buffer.reset(); }
  TTesselMemoryPtr AllocKeyBuffer();
  // Zero-fills KeyBufferSize bytes and InitRecord without defaults: every
  // field of the key is null.
  void InitKeyBuffer(std::uint8_t* key_buffer);
  // Sets DataOffset and DataSize and the sizes that follow from them.
  void SetRecordLayout(std::int32_t data_offset, std::int32_t data_size);
  void SetToBegin() { at_begin_ = true; at_end_ = false; }
  void SetToEnd() { at_begin_ = false; at_end_ = true; }
  TTesselMemoryPtr GetPosition() const;
  void SetPosition(const std::uint8_t* position);
  void FreePosition(TTesselMemoryPtr& position) { position.reset(); }

  // ---- State tests ------------------------------------------------------------------
  bool IsIndexActive() const { return index_id_ != -1; }
  bool HasKeyCondition() const { return key_condition_count_ > 0; }
  bool IsFiltered() const {
    return filter_expression_ != nullptr || filter_callback_ != nullptr || search_condition_ != nullptr;
  }
  bool IsRangeSet() const { return range_start_key_ != nullptr || range_end_key_ != nullptr; }
  bool IsRestricted() const { return IsFiltered() || IsRangeSet(); }

  // ---- Fields of the cursor ----------------------------------------------------------
  std::int32_t MemoryTableAllocBy() const { return memory_table_alloc_by_; }
  void SetMemoryTableAllocBy(std::int32_t rows) { memory_table_alloc_by_ = rows; }
  bool KeepProjection() const { return keep_projection_; }
  void SetKeepProjection(bool keep) { keep_projection_ = keep; }
  bool FieldDefsPrepared() const { return field_defs_prepared_; }
  void SetFieldDefsPrepared(bool prepared) { field_defs_prepared_ = prepared; }
  const std::string& TableName() const { return table_name_; }
  void SetTableName(std::string name) { table_name_ = std::move(name); }
  const std::string& IndexName() const { return index_name_; }
  std::int32_t IndexID() const { return index_id_; }
  void SetIndexID(std::int32_t id) { index_id_ = id; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive) { exclusive_ = exclusive; }
  bool InMemory() const { return in_memory_; }
  void SetInMemory(bool in_memory) { in_memory_ = in_memory; }
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool temporary) { temporary_ = temporary; }
  TTesselBaseSession* Session() const { return session_; }
  void SetSession(TTesselBaseSession* session) { session_ = session; }
  bool Opened() const { return opened_; }
  void SetOpened(bool opened) { opened_ = opened; }

  std::uint8_t* SpareRecordBuffer() const { return spare_record_buffer_.get(); }
  // Frees the spare buffer (when the table closes).
  void FreeSpareRecordBuffer() { spare_record_buffer_.reset(); }
  std::uint8_t* RecordBuffer() const { return record_buffer_; }
  void SetRecordBuffer(std::uint8_t* buffer) { record_buffer_ = buffer; }
  std::uint8_t* WorkRecordBuffer() const { return work_record_buffer_; }
  void SetWorkRecordBuffer(std::uint8_t* buffer) { work_record_buffer_ = buffer; }
  std::uint8_t* OldRecordBuffer() const { return old_record_buffer_; }
  void SetOldRecordBuffer(std::uint8_t* buffer) { old_record_buffer_ = buffer; }

  TTesselConstraintDefs& ConstraintDefs() { return constraint_defs_; }
  const TTesselConstraintDefs& ConstraintDefs() const { return constraint_defs_; }
  TTesselFieldDefs& FieldDefs() { return field_defs_; }
  const TTesselFieldDefs& FieldDefs() const { return field_defs_; }
  TTesselFieldDefs& ProjectedFieldDefs() { return projected_field_defs_; }
  const TTesselFieldDefs& ProjectedFieldDefs() const { return projected_field_defs_; }
  TTesselIndexDefs& IndexDefs() { return index_defs_; }
  const TTesselIndexDefs& IndexDefs() const { return index_defs_; }

  TTesselRecordBitmap* RecordBitmap() const { return record_bitmap_.get(); }
  void SetRecordBitmap(std::unique_ptr<TTesselRecordBitmap> bitmap) { record_bitmap_ = std::move(bitmap); }
  bool KeepTableOnClose() const { return keep_table_on_close_; }
  void SetKeepTableOnClose(bool keep) { keep_table_on_close_ = keep; }
  bool SearchForJoin() const { return search_for_join_; }
  void SetSearchForJoin(bool search) { search_for_join_ = search; }
  std::int32_t LastResult() const { return last_result_; }
  void SetLastResult(std::int32_t result) { last_result_ = result; }
  const std::string& LastError() const { return last_error_; }
  void SetLastError(std::string error) { last_error_ = std::move(error); }
  // The exception behind a refused row change (the constraint a row
  // violates), kept so that a caller can raise it as it was, with its code
  // and arguments; null when the refusal has none.
  const std::exception_ptr& LastException() const { return last_exception_; }
  void SetLastException(std::exception_ptr error) { last_exception_ = std::move(error); }
  bool DropMemoryTableOnClose() const { return drop_memory_table_on_close_; }
  void SetDropMemoryTableOnClose(bool drop) { drop_memory_table_on_close_ = drop; }

  std::int32_t RecordBufferSize() const { return record_buffer_size_; }
  void SetRecordBufferSize(std::int32_t size) { record_buffer_size_ = size; }
  std::int32_t RecordSize() const { return record_size_; }
  std::int32_t KeyBufferSize() const { return key_buffer_size_; }
  std::int32_t DataSize() const { return data_size_; }
  std::int32_t DataOffset() const { return data_offset_; }
  std::int32_t KeyFieldCount() const { return key_field_count_; }
  void SetKeyFieldCount(std::int32_t count) { key_field_count_ = count; }
  std::int32_t KeyConditionCount() const { return key_condition_count_; }
  void SetKeyConditionCount(std::int32_t count) { key_condition_count_ = count; }
  bool UnorderedResult() const { return unordered_result_; }
  void SetUnorderedResult(bool unordered) { unordered_result_ = unordered; }
  bool Loading() const { return loading_; }
  void SetLoading(bool loading) { loading_ = loading; }

  TTesselBaseExpression* FilterExpression() const { return filter_expression_.get(); }
  void SetFilterExpression(std::unique_ptr<TTesselBaseExpression> filter) {
    filter_expression_ = std::move(filter);
  }
  TTesselBaseExpression* SearchCondition() const { return search_condition_; }
  void SetSearchConditionExpression(TTesselBaseExpression* condition) { search_condition_ = condition; }
  std::uint8_t* KeyBuffer() const { return key_buffer_; }
  void SetKeyBuffer(std::uint8_t* key_buffer) { key_buffer_ = key_buffer; }
  std::uint8_t* RangeStartKey() const { return range_start_key_; }
  void SetRangeStartKey(std::uint8_t* key) { range_start_key_ = key; }
  std::uint8_t* RangeEndKey() const { return range_end_key_; }
  void SetRangeEndKey(std::uint8_t* key) { range_end_key_ = key; }
  bool RangeStartExclusive() const { return range_start_exclusive_; }
  void SetRangeStartExclusive(bool exclusive) { range_start_exclusive_ = exclusive; }
  bool RangeEndExclusive() const { return range_end_exclusive_; }
  void SetRangeEndExclusive(bool exclusive) { range_end_exclusive_ = exclusive; }
  std::int32_t RangeStartFieldCount() const { return range_start_field_count_; }
  void SetRangeStartFieldCount(std::int32_t count) { range_start_field_count_ = count; }
  std::int32_t RangeEndFieldCount() const { return range_end_field_count_; }
  void SetRangeEndFieldCount(std::int32_t count) { range_end_field_count_ = count; }
  const TTesselRecordID& CurrentRecordID() const { return current_record_id_; }
  void SetCurrentRecordID(const TTesselRecordID& id) { current_record_id_ = id; }
  bool AtBegin() const { return at_begin_; }
  void SetAtBegin(bool at_begin) { at_begin_ = at_begin; }
  bool AtEnd() const { return at_end_; }
  void SetAtEnd(bool at_end) { at_end_ = at_end; }
  const TTesselFilterCallback& FilterCallback() const { return filter_callback_; }
  void SetFilterCallback(TTesselFilterCallback callback) { filter_callback_ = std::move(callback); }

 private:
  // The field definition and full field number of `field_no`, numbered in
  // FieldDefs (`all_fields`) or in ProjectedFieldDefs; `code` is raised for
  // a number outside the list.
  const TTesselFieldDef& ResolveField(std::int32_t field_no, bool all_fields, const TTesselError& code,
                                      std::int32_t& full_field_no) const;

  // Settings and names.
  std::int32_t memory_table_alloc_by_ = kDefaultMemoryTableAllocBy;  // rows a new memory table grows by
  bool keep_projection_ = false;       // re-reading definitions keeps the projection
  bool field_defs_prepared_ = false;   // the field list was prepared by a projection
  std::string table_name_;
  std::string index_name_;             // empty: storage order
  std::int32_t index_id_ = -1;         // ObjectID of that index; -1 none
  bool read_only_ = false;
  bool exclusive_ = false;             // the table is open for this cursor alone
  bool in_memory_ = false;             // the table lives in "MEMORY"
  bool temporary_ = false;             // the table lives in "TEMP"
  TTesselBaseSession* session_ = nullptr;  // not owned
  bool opened_ = false;

  // Record buffers.
  TTesselMemoryPtr spare_record_buffer_;       // scratch copy for the storage's searches
  std::uint8_t* record_buffer_ = nullptr;      // the caller's, set before each row call
  std::uint8_t* work_record_buffer_ = nullptr; // the storage's, during a navigation step
  std::uint8_t* old_record_buffer_ = nullptr;  // the storage's, while it updates rows

  // The cursor's copies of the table's definitions.
  TTesselConstraintDefs constraint_defs_;
  TTesselFieldDefs field_defs_;
  TTesselFieldDefs projected_field_defs_;  // the fields the caller sees
  TTesselIndexDefs index_defs_;

  std::unique_ptr<TTesselRecordBitmap> record_bitmap_;  // rows a restricted cursor visits
  bool keep_table_on_close_ = false;   // a temporary table survives this cursor
  bool search_for_join_ = false;       // the inner cursor of a join
  std::int32_t last_result_ = 0;       // of Edit, Cancel, Post, Delete; negative on refusal
  std::string last_error_;
  std::exception_ptr last_exception_;  // behind last_error_, when there is one
  bool drop_memory_table_on_close_ = false;

  // Record layout (SetRecordLayout).
  std::int32_t record_buffer_size_ = 0;  // DataSize + 7, or more for calculated fields
  std::int32_t record_size_ = 0;         // DataSize + 7
  std::int32_t key_buffer_size_ = 0;     // DataSize + 6
  std::int32_t data_size_ = 0;           // offset of the RecordID
  std::int32_t data_offset_ = 0;         // offset of the first field
  std::int32_t key_field_count_ = 0;     // leading index fields GotoKey compares
  std::int32_t key_condition_count_ = 0; // key conditions set for the storage's search
  bool unordered_result_ = false;        // a search may leave its rows unsorted
  bool loading_ = false;                 // the cursor loads a table from a stream

  // Filters, ranges and keys.
  std::unique_ptr<TTesselBaseExpression> filter_expression_;  // the parsed filter text
  TTesselBaseExpression* search_condition_ = nullptr;  // pushed down; the caller keeps it
  std::uint8_t* key_buffer_ = nullptr;                 // the key GotoKey searches; the caller's
  std::uint8_t* range_start_key_ = nullptr;            // not owned; null: unbounded
  std::uint8_t* range_end_key_ = nullptr;              // not owned; null: unbounded
  bool range_start_exclusive_ = false;
  bool range_end_exclusive_ = false;
  std::int32_t range_start_field_count_ = 0;
  std::int32_t range_end_field_count_ = 0;

  // Position.
  TTesselRecordID current_record_id_;
  bool at_begin_ = false;
  bool at_end_ = false;
  TTesselFilterCallback filter_callback_;  // the data set's record filter
};

#endif  // MIROL_SQLENGINE_STORAGE_CURSOR_H
