// Test helper: a table for indexes to live on. It holds field definitions,
// a page manager and rows by RecordID, and writes record buffers for them.
#ifndef MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_FAKE_INDEX_TABLE_H
#define MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_FAKE_INDEX_TABLE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/btree/index.h"
#include "sqlengine/storage/page/memory_page_manager.h"

using TRecord = std::vector<std::uint8_t>;

class TFakeIndexTable : public TTesselIndexTable {
 public:
  explicit TFakeIndexTable(
      std::unique_ptr<TTesselPageManager> pages = std::make_unique<TTesselMemoryPageManager>());

  // Adds a column; call Layout() after the last one.
  void AddField(std::string_view name, TTesselFieldType type, std::int32_t size = 0);
  void Layout();
  std::int32_t RecordSize() const { return record_size_; }

  // A zero-filled record with every column null.
  TRecord NewRecord() const;
  void SetNull(TRecord& record, std::int32_t field) const;
  void SetInt32(TRecord& record, std::int32_t field, std::int32_t value) const;
  void SetDouble(TRecord& record, std::int32_t field, double value) const;
  // A zero-terminated text, cut to the column's length.
  void SetText(TRecord& record, std::int32_t field, std::string_view text) const;
  // Raw value bytes (any column type).
  void SetBytes(TRecord& record, std::int32_t field, const void* bytes, std::size_t size) const;

  void PutRow(const TTesselRecordID& id, const TRecord& record) { rows_[Key(id)] = {id, record}; }
  void EraseRow(const TTesselRecordID& id) { rows_.erase(Key(id)); }
  const TRecord& Row(const TTesselRecordID& id) const { return rows_.at(Key(id)).record; }
  std::size_t RowCount() const { return rows_.size(); }

  TTesselFieldDefs& Fields() { return fields_; }
  TTesselPageManager& Pages() { return *pages_; }
  // How often ReadRecord was asked.
  int reads = 0;
  // ScanRecords raises after visiting this many rows (-1: never).
  int fail_scan_after = -1;
  // ...with std::bad_alloc instead of a runtime error.
  bool fail_scan_for_memory = false;
  // GetFieldDefs answers null.
  bool hide_fields = false;

  TTesselPageManager& GetPageManager() override { return *pages_; }
  const TTesselFieldDefs* GetFieldDefs() override { return hide_fields ? nullptr : &fields_; }
  void ReadRecord(TTesselReadRecordRequest& request) override;
  void ScanRecords(std::int32_t session, const TRecordVisitor& visit) override;
  bool IsPageStale(std::uint32_t /*stamp*/, std::int32_t /*page_no*/) override { return false; }

 private:
  struct TRow {
    TTesselRecordID id;
    TRecord record;
  };
  static std::int64_t Key(const TTesselRecordID& id) {
    return (std::int64_t{id.PageNo} << 16) | static_cast<std::uint16_t>(id.PageItemNo);
  }

  std::unique_ptr<TTesselPageManager> pages_;
  TTesselFieldDefs fields_;
  std::int32_t record_size_ = 0;
  std::map<std::int64_t, TRow> rows_;
};

// An index definition over the named columns (all ascending and
// case-sensitive unless said otherwise).
struct TIndexColumnSpec {
  std::string name;
  bool descending = false;
  bool case_insensitive = false;
};
void DefineIndex(TTesselIndexDef& def, std::string_view name,
                 const std::vector<TIndexColumnSpec>& columns, bool unique = false);

#endif  // MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_FAKE_INDEX_TABLE_H
