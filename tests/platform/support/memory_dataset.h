// TMemoryDataSet: a data set over rows kept in memory, for the framework's
// tests. It implements the descendant side of TDataSet the simple way (one
// record image per row, a 4-byte row id as bookmark, the base's default
// bookmark hooks), so the tests exercise the base class through it.
//
// The structure comes from FieldDefs, set by the test before opening; rows
// survive closing. Record image: per definition one not-null byte followed
// by the native value (BLOB fields: the byte only; their values are kept
// beside the row).
//
// Extras for the tests: a text filter of the form "NAME=value" (anything
// else is refused), a master link (MasterSource, MasterFields, DetailFields)
// that shows only rows whose detail fields equal the master's fields, a
// read-only switch, and an error injected into the next post.
#ifndef MIROL_TESTS_PLATFORM_SUPPORT_MEMORY_DATASET_H
#define MIROL_TESTS_PLATFORM_SUPPORT_MEMORY_DATASET_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"

class TMemoryDataSet : public TDataSet {
 public:
  TMemoryDataSet();
  ~TMemoryDataSet() override;

  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  //! Rows stored (whatever the filter or master shows).
  int RowCount() const { return static_cast<int>(rows_.size()); }
  //! Makes the next InternalPost raise EDatabaseError with this text.
  void FailNextPost(std::string message) { fail_next_post_ = std::move(message); }

  TDataSource* MasterSource() const { return master_link_.DataSource(); }
  //! Raises "Circular datalinks are not allowed" for a source leading back here.
  void SetMasterSource(TDataSource* source);
  void SetMasterFields(std::string names) { master_link_.SetFieldNames(std::move(names)); }
  void SetDetailFields(std::string names) { detail_fields_ = std::move(names); }

  //! How often the descendant hooks ran (reset by the test).
  int get_record_calls = 0;
  int internal_post_calls = 0;
  int internal_cancel_calls = 0;
  int internal_edit_calls = 0;
  int internal_delete_calls = 0;
  int filter_changed_calls = 0;

  void SetRecNo(int value) override;
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  TDataSource* GetDataSource() const override { return master_link_.DataSource(); }

 protected:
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
  void SetFilterText(const std::string& text) override;
  void FilterChanged() override { ++filter_changed_calls; }
  void DoOnNewRecord() override;

 private:
  friend class TMemoryBlobStream;

  struct TRow {
    uint32_t id = 0;                                // the bookmark
    std::vector<std::byte> data;                    // the record image
    std::map<int, std::string> blobs;               // BLOB values by definition number
  };
  struct TLayout {
    int offset = 0;  // of the not-null byte
    int size = 0;    // of the native value
  };

  bool Visible(const TRow& row);
  TVariant RowValue(const TRow& row, int def_index) const;
  int FindRow(uint32_t id) const;
  uint32_t BufferRowId(const std::byte* buffer) const;
  //! The BLOB value the current state shows for the field.
  std::optional<std::string> BlobValue(const TField& field);

  std::vector<TRow> rows_;
  std::vector<TLayout> layout_;  // per field definition
  int record_size_ = 0;
  bool open_ = false;
  int cursor_ = -1;              // row index; -1 before the first, size after the last
  uint32_t next_id_ = 1;
  bool read_only_ = false;
  std::string fail_next_post_;
  std::string filter_field_;     // parsed "NAME=value" filter
  std::string filter_value_;
  std::map<int, std::optional<std::string>> pending_blobs_;  // written in edit / insert
  TMasterDataLink master_link_;
  std::string detail_fields_;
};

#endif  // MIROL_TESTS_PLATFORM_SUPPORT_MEMORY_DATASET_H
