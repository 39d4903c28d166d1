// A table for index tests: the fields of a TFakeFieldSource and records
// kept in memory, numbered from 1.
#ifndef MIROL_TESTS_DBF_SUPPORT_FAKE_INDEX_TABLE_H
#define MIROL_TESTS_DBF_SUPPORT_FAKE_INDEX_TABLE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/index/index_file.h"
#include "tests/dbf/support/fake_field_source.h"

class TFakeIndexTable : public TIndexTable {
 public:
  TFakeFieldSource& Source() { return source_; }
  const TExprFieldSource& FieldSource() const override { return source_; }
  bool ReadIndexedRecord(int64_t record_no, uint8_t* buffer) override {
    if (record_no < 1 || record_no > static_cast<int64_t>(records_.size())) return false;
    const std::vector<uint8_t>& record = records_[static_cast<size_t>(record_no - 1)];
    std::memcpy(buffer, record.data(), record.size());
    return true;
  }
  int64_t IndexedRecordCount() override { return static_cast<int64_t>(records_.size()); }
  uint8_t LanguageId() const override { return language_id_; }
  bool IsDBase3() const override { return dbase3_; }
  std::string TableFileName() const override { return "/data/SALES_LEDGER_2024.DBF"; }
  int DriverLocale(uint8_t driver_id) const override {
    switch (driver_id) {
      case 0x26: return 0x0419;
      case 0x57: return 0x0000;   // a row without a locale of its own
      case 0x8E: return 0x0402;
      case 0x70: return 0x7777;   // a locale this system does not know
      default: return TIndexFile::kLocaleNotFound;
    }
  }

  //! Appends a record; returns its number.
  int64_t Add(std::vector<uint8_t> record) {
    records_.push_back(std::move(record));
    return static_cast<int64_t>(records_.size());
  }
  std::vector<uint8_t>& Record(int64_t record_no) { return records_[static_cast<size_t>(record_no - 1)]; }

  uint8_t language_id_ = 0;
  bool dbase3_ = true;

 private:
  TFakeFieldSource source_;
  std::vector<std::vector<uint8_t>> records_;
};

#endif  // MIROL_TESTS_DBF_SUPPORT_FAKE_INDEX_TABLE_H
