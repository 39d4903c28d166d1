// The field types whose values are numbers, as the grid formats, sorts and
// filters them: the integers, floats, currency and the BCD kinds. Each user
// adds the types it treats alike (dates sort as day counts, a boolean
// filters as 0 and 1).
#ifndef MIROL_APP_UI_NUMERIC_FIELD_TYPE_H
#define MIROL_APP_UI_NUMERIC_FIELD_TYPE_H

#include "platform/data/db_types.h"

inline bool IsNumericFieldType(TFieldType type) {
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftFMTBcd:
      return true;
    default:
      return false;
  }
}

#endif  // MIROL_APP_UI_NUMERIC_FIELD_TYPE_H
