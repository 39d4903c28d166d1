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

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dbf/base/dbf_common.h"
#include "dbf/expr/expr_field_source.h"
#include "dbf/file/dbf_field_defs.h"
#include "dbf/index/index_file.h"
#include "platform/data/db_types.h"

//! What the source reads of its table file: the field definitions, a
//! field's value in a record buffer, records by number, the format and the
//! language driver the indexes sort by. The table file (TDbfFile)
//! implements it; the source never sees the file's header, memo file or
//! index files, so it needs no more than this of the file that owns it.
class TDbfSourceFile {
 public:
  virtual const TDbfFieldDefs& SourceFieldDefs() const = 0;
  //! Field `index` of record into dest, converted to `type`; false for a
  //! blank value.
  virtual bool SourceFieldData(int index, TFieldType type, void* dest, size_t dest_size,
                               const uint8_t* record) const = 0;
  virtual int SourceRecordSize() const = 0;
  //! Fills a record buffer with a blank record.
  virtual void SourceInitRecord(uint8_t* record) const = 0;
  //! False when the file holds no whole record n.
  virtual bool SourceReadRecord(int64_t record_no, uint8_t* buffer) = 0;
  virtual int64_t SourceRecordCount() = 0;
  virtual TDbfFormatVersion SourceVersion() const = 0;
  //! The header's language driver; for dBase 7 the driver its name names
  //! (0 for a name that names none).
  virtual uint8_t SourceLanguageId() const = 0;
  virtual std::string SourceFileName() const = 0;

 protected:
  ~TDbfSourceFile() = default;
};

class TDbfIndexSource : public TExprFieldSource, public TIndexTable {
 public:
  //! file must outlive the source.
  explicit TDbfIndexSource(TDbfSourceFile& file) : file_(file) {}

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
  TDbfSourceFile& file_;
};

#endif  // MIROL_DBF_DBF_INDEX_SOURCE_H
