// A table kind that only has a name, for tests of what the database and the
// transaction do with tables: every row and page operation raises, so a test
// that reaches one learns it at once.
#ifndef MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_NAMED_TABLE_H
#define MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_NAMED_TABLE_H

#include <cstdint>
#include <stdexcept>

#include "sqlengine/storage/table/table_data.h"

class TNamedTable : public TTesselTableData {
 public:
  using TTesselTableData::TTesselTableData;

  TTesselPageManager& GetPageManager() override { Unused(); }
  void CreateRecordManager() override { Unused(); }
  void CreateTable(TTesselCursor&, const TTesselFieldDefs&, const TTesselConstraintDefs&,
                   const TTesselIndexDefs&) override {
    Unused();
  }
  std::int64_t RecordIDToBookmark(const TTesselRecordID&) const override { Unused(); }
  TTesselRecordID BookmarkToRecordID(std::int64_t) const override { Unused(); }
  int CompareRecordIDs(const TTesselRecordID&, const TTesselRecordID&) const override { Unused(); }
  bool InsertRecord(TTesselCursor&) override { Unused(); }
  bool DeleteRecord(TTesselCursor&) override { Unused(); }
  bool UpdateRecord(TTesselCursor&) override { Unused(); }
  void RecNoToRecordID(TTesselCursor&, std::int64_t) override { Unused(); }
  std::int64_t RecordIDToRecNo(TTesselCursor&) override { Unused(); }
  std::int64_t GetRecordCount() override { return 0; }

 private:
  [[noreturn]] static void Unused() { throw std::logic_error("a row or page operation on a named table"); }
};

#endif  // MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_NAMED_TABLE_H
