// TMemoryDataSet: a data set over rows kept in memory, for the application's
// in-memory tables (a report preview's tables, candidate lists, the lists
// of a dialog) and for tests. It implements the descendant side of TDataSet
// the simple way: one record image per row, a 4-byte row id as bookmark,
// the base's default bookmark hooks.
//
// The structure comes from FieldDefs, set before the data set opens; rows
// survive closing and are dropped by EmptyTable. Record image: per field
// definition one not-null byte followed by the native value (BLOB and memo
// fields: the byte only; their values are kept beside the row).
//
// What the base gives every data set holds here too: text written to a
// string field is cut to the field's width, calculated and lookup fields
// are computed by OnCalcFields, and a post refuses a required field left
// null ("Field '%s' must have a value"; a field made from a required field
// definition is required).
//
// A descendant may hide rows (RowVisible, over the stored values RowValue
// gives): hidden rows are skipped by moves, counts and record numbers.
//
// Thread safety: one thread at a time, as every data set.
#ifndef MIROL_PLATFORM_MEMORY_DATASET_H
#define MIROL_PLATFORM_MEMORY_DATASET_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/dataset.h"

class TMemoryDataSet : public TDataSet {
 public:
  TMemoryDataSet() = default;
  ~TMemoryDataSet() override;
  TMemoryDataSet(const TMemoryDataSet&) = delete;
  TMemoryDataSet& operator=(const TMemoryDataSet&) = delete;

  //! A read-only data set refuses edits, inserts and deletions.
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  //! Rows stored, hidden ones included.
  int RowCount() const { return static_cast<int>(rows_.size()); }
  //! Drops every row. An open data set first stores a pending edit (as any
  //! move does), then stands on no record.
  void EmptyTable();
  //! Appends and posts a record with these field values, in field order
  //! (open data set); fields past the values stay null.
  void AppendRecord(const std::vector<TVariant>& values);

  void SetRecNo(int value) override;
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;

 protected:
  //! Whether the row at `row_index` (0-based, of the stored rows) shows;
  //! every row by default.
  virtual bool RowVisible(int row_index) { return true; }
  //! The stored value of a field definition in a row; Null for a null
  //! value and for the types it does not read (BLOBs, bytes, times).
  TVariant RowValue(int row_index, int def_index) const;

  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalInitFieldDefs() override {}
  int GetRecordSize() const override { return record_size_; }
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode) override;
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = static_cast<int>(rows_.size()); }
  bool GetFieldData(const TField& field, const std::byte* record, void* dest) override;
  void SetFieldData(const TField& field, std::byte* record, const void* source) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const std::byte* bookmark) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  bool GetCanModify() const override { return !read_only_; }
  int GetRecordCount() override;
  int GetRecNo() override;

 private:
  friend class TMemoryBlobStream;

  struct TRow {
    uint32_t id = 0;                   // the bookmark
    std::vector<std::byte> data;       // the record image
    std::map<int, std::string> blobs;  // BLOB values by field number
  };
  struct TLayout {
    int offset = 0;  // of the not-null byte
    int size = 0;    // of the native value
  };

  int FindRow(uint32_t id) const;
  uint32_t BufferRowId(const std::byte* buffer) const;
  //! The BLOB value the current state shows for the field.
  std::optional<std::string> BlobValue(const TField& field);

  std::vector<TRow> rows_;
  std::vector<TLayout> layout_;  // per field definition, set when opening
  int record_size_ = 0;
  bool open_ = false;
  int cursor_ = -1;              // row index; -1 before the first, size after the last
  uint32_t next_id_ = 1;         // the id the next stored row gets
  bool read_only_ = false;
  std::map<int, std::optional<std::string>> pending_blobs_;  // written in edit / insert
};

#endif  // MIROL_PLATFORM_MEMORY_DATASET_H
