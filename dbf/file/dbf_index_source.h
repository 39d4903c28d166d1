// TDbfIndexSource: a table file seen as what its key and filter expressions
// and its index files need: the fields an expression may name, their values
// in a record buffer, records by number and the language driver.
//
// Field types and the expression values they give:
//   string                                  etString (the field's bytes)
//   small integer, integer, autoincrement   etInteger
//   large integer                           etLargeInt
//   Boolean                                 etBoolean
//   float                                   etFloat
//   date, date-time                         etDateTime (days since 1899-12-30)
//   anything else                           etUnknown: not usable
#ifndef MIROL_DBF_DBF_INDEX_SOURCE_H
#define MIROL_DBF_DBF_INDEX_SOURCE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "dbf/expr/expr_field_source.h"
#include "dbf/index/index_file.h"

class TDbfFile;

class TDbfIndexSource : public TExprFieldSource, public TIndexTable {
 public:
  //! file must outlive the source.
  explicit TDbfIndexSource(TDbfFile& file) : file_(file) {}

  // TExprFieldSource
  bool FindField(std::string_view name, TExprFieldInfo& info) const override;
  bool ReadFieldValue(const TExprFieldInfo& field, const uint8_t* record, void* value) const override;
  int RecordSize() const override;
  void InitRecord(uint8_t* record) const override;

  // TIndexTable
  const TExprFieldSource& FieldSource() const override { return *this; }
  bool ReadIndexedRecord(int64_t record_no, uint8_t* buffer) override;
  int64_t IndexedRecordCount() override;
  uint8_t LanguageId() const override;
  bool IsDBase3() const override;
  std::string TableFileName() const override;
  int DriverLocale(uint8_t driver_id) const override;

 private:
  TDbfFile& file_;
};

#endif  // MIROL_DBF_DBF_INDEX_SOURCE_H
