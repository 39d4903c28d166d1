// TGridMemoryDataSet: a data set over rows kept in memory, for the grid's
// tests. One record image per row (per field definition a not-null byte and
// the native value), a 4-byte row id as bookmark, the base's default
// bookmark hooks. The structure comes from FieldDefs, set before opening;
// rows survive closing. BLOB fields are not supported.
//
// Extras for the tests: a read-only switch, an error injected into the next
// post, and counters of reads.
#ifndef MIROL_TESTS_APP_UI_SUPPORT_GRID_MEMORY_DATASET_H
#define MIROL_TESTS_APP_UI_SUPPORT_GRID_MEMORY_DATASET_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/dataset.h"

class TGridMemoryDataSet : public TDataSet {
 public:
  TGridMemoryDataSet() = default;
  ~TGridMemoryDataSet() override;

  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  //! Rows stored.
  int RowCount() const { return static_cast<int>(rows_.size()); }
  //! Makes the next InternalPost raise EDatabaseError with this text.
  void FailNextPost(std::string message) { fail_next_post_ = std::move(message); }
  //! Appends and posts a record with these field values, in field order
  //! (open data set).
  void AppendRecord(const std::vector<TVariant>& values);

  int get_record_calls = 0;

  void SetRecNo(int value) override;

 protected:
  void InternalOpen() override;
  void InternalClose() override { open_ = false; }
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
  void InternalEdit() override {}
  void InternalPost() override;
  void InternalDelete() override;
  bool GetCanModify() const override { return !read_only_; }
  int GetRecordCount() override;
  int GetRecNo() override;

 private:
  struct TRow {
    uint32_t id = 0;              // the bookmark
    std::vector<std::byte> data;  // the record image
  };
  struct TLayout {
    int offset = 0;  // of the not-null byte
    int size = 0;    // of the native value
  };

  bool Visible(int index);
  int FindRow(uint32_t id) const;
  uint32_t BufferRowId(const std::byte* buffer) const;

  std::vector<TRow> rows_;
  std::vector<TLayout> layout_;  // per field definition
  int record_size_ = 0;
  bool open_ = false;
  int cursor_ = -1;  // row index; -1 before the first, size after the last
  uint32_t next_id_ = 1;
  bool read_only_ = false;
  std::string fail_next_post_;
};

#endif  // MIROL_TESTS_APP_UI_SUPPORT_GRID_MEMORY_DATASET_H
