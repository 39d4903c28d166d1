/*
 * Answers questions about a field type from its code: its name by table lookup, and whether it
 * belongs to the blob or the numeric group by a switch. The functions hold no changing state.
 */
#include "platform/data/db_types.h"

#include <array>

std::string_view FieldTypeName(TFieldType type) {
  // The position in the table is the type's numeric code, so the order must follow TFieldType:
  // ftDate is 9 and finds "Date", the tenth entry. The 38 entries cover codes 0 to 37.
  static constexpr std::array<std::string_view, 38> kNames = {
      "Unknown",  "String",     "SmallInt",   "Integer",     "Word",     "Boolean",
      "Float",    "Currency",   "BCD",        "Date",        "Time",     "DateTime",
      "Bytes",    "VarBytes",   "AutoInc",    "Blob",        "Memo",     "Graphic",
      "FmtMemo",  "ParadoxOle", "dBaseOle",   "TypedBinary", "Cursor",   "FixedChar",
      "WideString", "Largeint", "ADT",        "Array",       "Reference", "DataSet",
      "OraBlob",  "OraClob",    "Variant",    "Interface",   "IDispatch", "Guid",
      "TimeStamp", "FMTBcd",
  };
  auto code = static_cast<size_t>(type);
  // A code cast from a stored number can lie past the table; 40, for example, yields "Unknown".
  return code < kNames.size() ? kNames[code] : "Unknown";
}

bool IsBlobFieldType(TFieldType type) {
  switch (type) {
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftOraBlob:
    case TFieldType::ftOraClob:
      return true;
    default:
      return false;
  }
}

bool IsNumericFieldType(TFieldType type) {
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
    // Types not listed count as not numeric, so a new numeric type must be added above.
    default:
      return false;
  }
}
