// TTesselDataSet: the framework's data set (platform/data/dataset.h) laid
// over one engine cursor. It is the common base of the table component
// (table.h) and of the query component: it supplies navigation,
// bookmarks, record numbers and counts, field values in the framework's
// native forms, editing with the database component's record events,
// filters and searches through the cursor, and BLOB streams. The SQL layer
// also reads and writes engine values through it, pushes search conditions
// down and restricts the visible fields.
//
// Which table is opened is the descendant's choice (CreateCursor); a data
// set over a cursor someone else made is opened with SetExternalCursor
// (the cursor stays the caller's and must outlive the open data set).
//
// Record buffer (the cursor's record image, then the framework's areas):
//   OFFSET            SIZE   CONTENT
//   0                 DataSize  null bits and field data (cursor.h)
//   DataSize          6      RecordID of the row: the bookmark
//   DataSize + 6      1      bookmark flag: 0 current, 1 before first,
//                            2 after last, 3 inserted
//   RecordSize        CalcFieldsSize  calculated and lookup fields
// RecordSize = DataSize + 7. BookmarkSize is 7; the seventh byte of a
// bookmark is never written and never compared.
//
// Native forms (what GetFieldData gives the fields): text zero-terminated;
// wide text as UTF-16; the engine's 8-, 16- and unsigned 32-bit integers
// widened to the field class's width; Single and Extended as double; Date
// days from 0001-01-01 (day 1); Time milliseconds; DateTime double
// milliseconds since 0001-01-01; TimeStamp the SQL time-stamp record;
// Boolean 2 bytes; Currency a double; VarBytes a 2-byte length and the
// bytes. How each field converts is decided once when the data set opens.
//
// Row changes: the cursor's refusals (LastResult) become EDatabaseError
// with the cursor's LastError text or the class library's texts
// (tessel_error::kMsg...); the database component's Before handlers may refuse
// a change ("... is blocked by database event"). A refused post leaves the
// data set in its edit or insert state with the buffer unchanged.
//
// Filters: the Filter text is handed to the cursor, which parses it with
// the engine's expression parser when the filter is activated (setting
// Filtered, Filter or FilterOptions of an open data set, or opening a
// filtered one); OnFilterRecord is asked by the cursor for every candidate
// row, and an exception of the handler goes to OnHandleException (or is
// dropped) without stopping the scan.
//
// Errors: ETesselException with the data sets' rows of error_list.inc; the
// framework's database errors for misuse.
//
// Thread safety: a data set is used by one thread; the engine's list of
// data sets locks itself.
#ifndef MIROL_SQLENGINE_SQL_DATASET_TESSEL_DATA_SET_H
#define MIROL_SQLENGINE_SQL_DATASET_TESSEL_DATA_SET_H

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/dataset/table_defs.h"
#include "sqlengine/sql/engine/data_set_database.h"
#include "sqlengine/sql/engine/database.h"
#include "sqlengine/storage/base/record_id.h"
#include "sqlengine/storage/table/cursor.h"

class TTesselBlobStream;

class TTesselDataSet : public TDataSet, public TTesselDatabaseUser {
 public:
  static constexpr int kBookmarkSize = 7;
  static constexpr int kKeyBufferCount = 6;
  // Reasons to hold the database component.
  static constexpr std::size_t kFlagOpen = 0;
  static constexpr std::size_t kFlagTableOperation = 3;
  static constexpr std::size_t kFlagFieldDefs = 4;
  static constexpr std::size_t kFlagIndexOperation = 5;

  TTesselDataSet();
  ~TTesselDataSet() override;

  // "3.50 ".
  static std::string CurrentVersion();

  // ---- Session and database -------------------------------------------------------
  const std::string& SessionName() const { return database_side_.SessionName(); }
  void SetSessionName(std::string_view name);
  const std::string& DatabaseName() const { return database_side_.DatabaseName(); }
  void SetDatabaseName(std::string_view name);
  bool InMemory() const { return database_side_.InMemory(); }
  void SetInMemory(bool in_memory);
  // The held database component, or null.
  TTesselDatabase* Database() const { return database_side_.Database(); }
  virtual void SetDatabaseFlag(std::size_t flag, bool value);
  bool DatabaseFlag(std::size_t flag) const { return database_side_.DatabaseFlag(flag); }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }

  // ---- The cursor ---------------------------------------------------------------------
  TTesselCursor* Cursor() const { return cursor_; }
  // A cursor someone else owns; opening then uses it instead of making one.
  void SetExternalCursor(TTesselCursor* cursor) { external_cursor_ = cursor; }
  TTesselCursor* ExternalCursor() const { return external_cursor_; }
  // TTesselDatabaseUser: the database component closes its data sets.
  void CloseDataSet() override { Close(); }

  // ---- Definitions ---------------------------------------------------------------------
  // EngineFieldDefs and the saved lists are what a table is created and
  // restructured from: an open TTesselTable fills them, a query leaves them.
  TTesselAdvFieldDefs& AdvFieldDefs() { return adv_field_defs_; }
  TTesselForeignKeyDefs& ForeignKeyDefs() { return foreign_key_defs_; }
  TTesselFieldDefs& EngineFieldDefs() { return engine_field_defs_; }
  TTesselIndexDefs& EngineIndexDefs() { return engine_index_defs_; }
  TTesselConstraintDefs& ConstraintDefs() { return constraint_defs_; }
  TIndexDefs& SavedIndexDefs() { return saved_index_defs_; }
  TTesselAdvFieldDefs& SavedAdvFieldDefs() { return saved_adv_field_defs_; }
  TTesselForeignKeyDefs& SavedForeignKeyDefs() { return saved_foreign_key_defs_; }

  // ---- Engine values (the SQL layer) ------------------------------------------------------
  // Field `index` of the active record (numbered in the cursor's full list
  // with `all_fields`, else in the projected list); BLOBs are read whole.
  void GetFieldValue(TTesselVariant& value, std::int32_t index, bool copy_data, bool all_fields);
  void SetFieldValue(const TTesselVariant& value, std::int32_t index, bool all_fields);
  // Shows `shown_names` (";" between them) for `source_names`; reopens on
  // the same cursor unless the data set already shows exactly those.
  void SetProjection(std::string_view source_names, std::string_view shown_names);
  // The expression stays the caller's.
  void SetSearchCondition(TTesselBaseExpression* condition);
  TTesselRecordID GetCurrentRecordID() const;
  void BeginTableRead();
  void EndTableRead();
  bool IsWideMemoField(const TField& field) const;
  TRecordBuffer GetActiveRecordBuffer() override;

  // ---- Editing -------------------------------------------------------------------------------
  // A new record with `values` in field order (fewer values leave the other
  // fields as a new record has them), stored at once.
  void AppendRecord(const std::vector<TVariant>& values) { AddRecordWithValues(values, true); }
  void InsertRecord(const std::vector<TVariant>& values) { AddRecordWithValues(values, false); }
  // Every row the cursor sees, in one storage call; no record events.
  void DeleteAllRecords();
  void UpdateAllRecords(std::span<const std::string> field_names, const TTesselArrayOfTTesselVariant& values);
  // The data set named as sender of the record events (itself unless an
  // SQL statement sets its query); must outlive the data set's use.
  void SetEventSender(TTesselDataSet* sender) { event_sender_ = sender != nullptr ? sender : this; }
  TTesselDataSet* EventSender() const { return event_sender_; }
  bool HasBeforeInsertRecord() const;
  bool HasAfterInsertRecord() const;
  bool HasBeforeUpdateRecord() const;
  bool HasAfterUpdateRecord() const;
  bool HasBeforeDeleteRecord() const;
  bool HasAfterDeleteRecord() const;
  bool HasBeforeExecuteSQL() const;
  bool HasAfterExecuteSQL() const;
  const TTesselArrayOfTTesselVariant& OldValues() const { return old_values_; }
  const TTesselArrayOfTTesselVariant& NewValues() const { return new_values_; }

  // ---- Filters and searches ---------------------------------------------------------------
  void ActivateFilters();
  void DeactivateFilters();
  bool Locate(std::string_view key_fields, const TVariant& key_values, TLocateOptions options) override;
  TVariant Lookup(std::string_view key_fields, const TVariant& key_values,
                  std::string_view result_fields) override;
  //! Where an exception of an event handler that must not stop a scan
  //! goes (OnFilterRecord, a BLOB's field-change notification); dropped
  //! when unset.
  std::function<void(const std::exception& error)> OnHandleException;

  // ---- Bookmarks and record numbers -------------------------------------------------------
  void SetRecNo(int value) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;

  // ---- BLOBs --------------------------------------------------------------------------------
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  // The cursor's stream over the field's BLOB in the cursor's record
  // buffer; it stays the cursor's until CloseBlob.
  TStream* OpenBlob(const TField& field, TBlobStreamMode mode);
  void CloseBlob(const TField& field);
  void SetValuesModified() { values_modified_ = true; }

 protected:
  // ---- Engine hooks --------------------------------------------------------------------
  // The cursor to open; the base makes none.
  virtual std::unique_ptr<TTesselCursor> CreateCursor() { return nullptr; }
  // Frees an owned cursor (not one kept across a reopen by SetProjection)
  // and forgets the cursor.
  virtual void DestroyCursor();
  // The end of opening; the table applies its master range here.
  virtual void CursorOpened() {}
  // Switches the cursor to the index of that name (dropping a range).
  void SetIndexName(std::string_view name);
  void LoadIndexFields();
  // Drops a range in force; false when there was none or a search
  // condition governs the cursor.
  bool ResetRange();
  void InitKeyBuffer(std::uint8_t* buffer);
  void FreeKeyBuffers();
  // Made and initialised on first use while open (most data sets never
  // search by key); 10281 while closed.
  std::uint8_t* KeyBuffer(int index);
  void SetSetKeyBuffer(std::uint8_t* buffer) { set_key_buffer_ = buffer; }
  std::uint8_t* SetKeyBufferPtr() const { return set_key_buffer_; }
  int IndexFieldCount() const { return static_cast<int>(index_fields_.size()); }
  int IndexFieldNo(int position) const { return index_fields_[static_cast<std::size_t>(position)]; }
  bool GetIsIndexField(const TField& field) const;
  // Reports an exception that must not leave a scan or a destructor.
  void HandleException(const std::exception& error);
  void SetFieldDefsFromCursor(bool value) { field_defs_from_cursor_ = value; }
  void SetCursorPositioned(bool value) { cursor_positioned_ = value; }

  // ---- The framework's operations -------------------------------------------------------------
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursor_ != nullptr && cursor_open_; }
  void InternalInitFieldDefs() override;
  int GetRecordSize() const override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode) override;
  void InternalFirst() override;
  void InternalLast() override;
  bool GetFieldData(const TField& field, const std::byte* record, void* dest) override;
  void SetFieldData(const TField& field, std::byte* record, const void* source) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const std::byte* bookmark) override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  bool GetCanModify() const override { return !read_only_; }
  int GetRecordCount() override;
  int GetRecNo() override;
  void SetFilterText(const std::string& text) override;
  void FilterChanged() override;
  bool FindRecord(bool restart, bool go_forward) override;
  bool AppliesRecordFilter() const override { return true; }
  void GetBookmarkData(const std::byte* buffer, std::byte* data) const override;
  void SetBookmarkData(TRecordBuffer buffer, const std::byte* data) override;
  TBookmarkFlag GetBookmarkFlag(const std::byte* buffer) const override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;

 private:
  friend class TTesselBlobStream;

  // How one projected field crosses between its stored form and the
  // framework's native form; decided once per opening.
  enum class TConversion : std::uint8_t {
    kCopy,       // the same bytes
    kWideText,   // the engine hands out the text's address
    kInteger,    // an integer of another width
    kSingle,     // 4-byte float <-> double
    kExtended,   // 10-byte extended <-> double
    kDate,       // day number <-> native days
    kTime,       // milliseconds, the no-time value as midnight
    kDateTime,   // day number and milliseconds <-> double milliseconds
    kTimeStamp,  // day number and milliseconds <-> SQL time stamp
    kVarBytes,   // bytes <-> 2-byte length and bytes
    kBlob,       // nothing in the record: only whether it is null
  };
  // A field's read, decided once per open; for a plain copy (kCopy) it is
  // also the field's reader, which skips the virtual GetFieldData.
  struct TFieldAccess : TFieldReader {
    TConversion conversion = TConversion::kCopy;
    TTesselDataType data_type = TTesselDataType::bdtNone;  // the engine's
    TFieldType native_type = TFieldType::ftUnknown;         // the field class's
    std::int32_t data_size = 0;                             // engine bytes
    std::int32_t size = 0;                                  // declared size
    std::int32_t table_field_no = -1;                       // its null bit in a record
    std::int32_t data_offset = 0;                           // its value in a record
  };
  // The reader of a kCopy field: the record's bytes as they stand.
  static bool ReadCopiedField(const TFieldReader& reader, const std::byte* record, void* dest);

  std::uint8_t* CursorBuffer(const std::byte* record) const {
    return reinterpret_cast<std::uint8_t*>(const_cast<std::byte*>(record));
  }
  TTesselCursor& CheckedCursor(const TTesselError& code) const;
  void AcquireCursor();
  void BuildFieldAccess();
  bool ReadConverted(const TFieldAccess& access, std::int32_t field_index, const std::uint8_t* record, void* dest);
  void WriteConverted(const TFieldAccess& access, std::int32_t field_index, std::uint8_t* record,
                      const void* source);
  std::string EventTableName() const;
  void CreateFieldValues();
  void FreeFieldValues();
  void LoadFieldValues(TTesselArrayOfTTesselVariant& values);
  static void ClearFieldValues(TTesselArrayOfTTesselVariant& values);
  bool DoBeforeInsertRecord();
  void DoAfterInsertRecord();
  bool DoBeforeUpdateRecord();
  void DoAfterUpdateRecord();
  bool DoBeforeDeleteRecord();
  void DoAfterDeleteRecord();
  void AddRecordWithValues(const std::vector<TVariant>& values, bool append);
  void InternalAddRecord(TRecordBuffer buffer, bool append);
  void RaiseLastError(std::string_view fallback) const;
  bool FilterCallback(const std::uint8_t* record);
  bool LocateRecord(std::string_view key_fields, const TVariant& key_values, TLocateOptions options);
  std::int64_t RecNoOfBookmark(const TBookmark& bookmark);

  // Settings.
  TTesselDataSetDatabase database_side_;
  bool read_only_ = false;
  TTesselDataSet* event_sender_;  // this, or the query running a statement

  // The cursor: cursor_ is owned_cursor_ or external_cursor_.
  TTesselCursor* cursor_ = nullptr;
  std::unique_ptr<TTesselCursor> owned_cursor_;
  TTesselCursor* external_cursor_ = nullptr;  // the caller's
  bool cursor_open_ = false;                  // InternalOpen finished

  // Definitions, filled when the field definitions are read.
  TTesselFieldDefs engine_field_defs_;
  TTesselIndexDefs engine_index_defs_;
  TTesselConstraintDefs constraint_defs_;
  TTesselAdvFieldDefs adv_field_defs_;
  TTesselForeignKeyDefs foreign_key_defs_;
  TIndexDefs saved_index_defs_;
  TTesselAdvFieldDefs saved_adv_field_defs_;
  TTesselForeignKeyDefs saved_foreign_key_defs_;
  bool field_defs_from_cursor_ = false;  // a projection prepared the cursor's list

  // While open.
  std::vector<TFieldAccess> field_access_;  // by field number - 1
  std::int32_t data_size_ = 0;              // offset of the RecordID in a buffer
  std::vector<int> index_fields_;           // field numbers of the current index's columns
  std::unique_ptr<std::uint8_t[]> edit_buffer_;  // the record as the edit began
  std::array<TTesselMemoryPtr, kKeyBufferCount> key_buffers_;
  std::uint8_t* set_key_buffer_ = nullptr;  // the key buffer written in dsSetKey
  bool record_posted_ = false;     // the cursor's buffer holds the row just written
  bool cursor_positioned_ = false; // the cursor already stands where the next read starts
  bool values_modified_ = false;   // a field was written since the value arrays were filled
  bool finding_ = false;           // FindRecord consults OnFilterRecord also when not Filtered
  TTesselArrayOfTTesselVariant old_values_;
  TTesselArrayOfTTesselVariant new_values_;
  TTesselVariant scratch_value_;   // conversions of Single, Extended and integers
};

// Holds a database flag of the data set for a scope: the data set keeps
// its database component while any flag is set.
class TTesselDatabaseFlagScope {
 public:
  TTesselDatabaseFlagScope(TTesselDataSet& data_set, std::size_t flag) : data_set_(data_set), flag_(flag) {
    data_set_.SetDatabaseFlag(flag_, true);
  }
  TTesselDatabaseFlagScope(const TTesselDatabaseFlagScope&) = delete;
  TTesselDatabaseFlagScope& operator=(const TTesselDatabaseFlagScope&) = delete;
  ~TTesselDatabaseFlagScope() {
    try {
      data_set_.SetDatabaseFlag(flag_, false);
    } catch (...) {
      // Releasing a database does not fail; a destructor never throws.
    }
  }

 private:
  TTesselDataSet& data_set_;
  std::size_t flag_;
};

#endif  // MIROL_SQLENGINE_SQL_DATASET_TESSEL_DATA_SET_H
