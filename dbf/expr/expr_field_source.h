// TExprFieldSource: what the DBF expression parser needs of a table, the
// fields an expression may name and their values in a record buffer. The
// table file implements it; tests give a small table of their own.
#ifndef MIROL_DBF_EXPR_FIELD_SOURCE_H
#define MIROL_DBF_EXPR_FIELD_SOURCE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "dbf/expr/expr_defs.h"

//! One field as an expression sees it.
struct TExprFieldInfo {
  int index = -1;                                   // the source's own field number
  std::string name;                                 // as the table gives it
  TExpressionType type = TExpressionType::etUnknown;  // etUnknown: not usable in an expression
  int offset = 0;                                   // first byte in the record buffer
  int size = 0;                                     // bytes in the record buffer
};

class TExprFieldSource {
 public:
  virtual ~TExprFieldSource() = default;

  //! The field of that name (compared without regard to ASCII case); false
  //! when the table has none.
  virtual bool FindField(std::string_view name, TExprFieldInfo& info) const = 0;
  //! The value of a field of type etFloat, etDateTime (days since
  //! 1899-12-30), etInteger (int32_t), etLargeInt (int64_t) or etBoolean
  //! (one byte) from a record buffer into value; false when the field has no
  //! value.
  virtual bool ReadFieldValue(const TExprFieldInfo& field, const uint8_t* record,
                              void* value) const = 0;
  //! Bytes of a record buffer.
  virtual int RecordSize() const = 0;
  //! A new blank record: spaces, binary fields zero, default values.
  virtual void InitRecord(uint8_t* record) const = 0;
};

#endif  // MIROL_DBF_EXPR_FIELD_SOURCE_H
