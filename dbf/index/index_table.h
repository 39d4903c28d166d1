// TIndexTable: the table an index file keys, as the index sees it. The
// table file implements it (TDbfIndexSource); the index file, its tree and
// the tests' fake tables use nothing else of a table.
#ifndef MIROL_DBF_INDEX_TABLE_H
#define MIROL_DBF_INDEX_TABLE_H

#include <cstdint>
#include <string>

#include "dbf/expr/expr_field_source.h"

//! What an index file needs of its table.
class TIndexTable {
 public:
  virtual ~TIndexTable() = default;
  //! The fields key expressions are compiled against; lives as long as the
  //! table.
  virtual const TExprFieldSource& FieldSource() const = 0;
  //! Copies record n into buffer (FieldSource().RecordSize() bytes, the
  //! deletion flag first); false when the table has no record n.
  virtual bool ReadIndexedRecord(int64_t record_no, uint8_t* buffer) = 0;
  //! The records the table holds now: an entry naming a record beyond them
  //! is damage.
  virtual int64_t IndexedRecordCount() = 0;
  //! The table's language driver id (for dBase 7 derived from its name).
  virtual uint8_t LanguageId() const = 0;
  //! A dBase III+ table (which names no language driver).
  virtual bool IsDBase3() const = 0;
  //! The table file's name, for the name field of a new .mdx header.
  virtual std::string TableFileName() const = 0;
  //! The locale the language-driver table gives for a driver id;
  //! TIndexFile::kLocaleNotFound when it gives none.
  virtual int DriverLocale(uint8_t driver_id) const = 0;
};

#endif  // MIROL_DBF_INDEX_TABLE_H
