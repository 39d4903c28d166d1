// Index keys: layout and order as described in the header.
#include "sqlengine/storage/base/unaligned.h"
#include "sqlengine/storage/btree/btree_key_ref.h"

#include <cmath>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/value/value_compare.h"
#include "sqlengine/storage/value/value_convert.h"

namespace {

using D = TTesselDataType;

template <typename T>
int CompareNumbers(const std::uint8_t* a, const std::uint8_t* b, std::int32_t, bool) {
  return CompareOrder(LoadUnaligned<T>(a), LoadUnaligned<T>(b));
}

// Not-a-number sorts after every number and equal to any other, so a key
// holding one is ordered like any other key.
template <typename T>
int CompareFloating(T a, T b) {
  const bool a_nan = std::isnan(a);
  const bool b_nan = std::isnan(b);
  if (a_nan || b_nan) return static_cast<int>(a_nan) - static_cast<int>(b_nan);
  return CompareOrder(a, b);
}

template <typename T>
int CompareFloats(const std::uint8_t* a, const std::uint8_t* b, std::int32_t, bool) {
  return CompareFloating(LoadUnaligned<T>(a), LoadUnaligned<T>(b));
}

int CompareExtended(const std::uint8_t* a, const std::uint8_t* b, std::int32_t, bool) {
  return CompareFloating(ReadExtended(a), ReadExtended(b));
}

int CompareTimeStamps(const std::uint8_t* a, const std::uint8_t* b, std::int32_t, bool) {
  const int day = CompareOrder(LoadUnaligned<std::int32_t>(a), LoadUnaligned<std::int32_t>(b));
  return day != 0 ? day : CompareOrder(LoadUnaligned<std::int32_t>(a + 4), LoadUnaligned<std::int32_t>(b + 4));
}

int CompareBooleans(const std::uint8_t* a, const std::uint8_t* b, std::int32_t, bool) {
  return CompareOrder(LoadUnaligned<std::int16_t>(a) != 0, LoadUnaligned<std::int16_t>(b) != 0);
}

int CompareAnsiTexts(const std::uint8_t* a, const std::uint8_t* b, std::int32_t size,
                     bool case_insensitive) {
  return CompareKeyValues(a, b, D::bdtChar, D::bdtChar, false, false, -1, case_insensitive,
                          kTesselDefaultLocale, size, size);
}

int CompareWideTexts(const std::uint8_t* a, const std::uint8_t* b, std::int32_t size,
                     bool case_insensitive) {
  return CompareKeyValues(a, b, D::bdtWideChar, D::bdtWideChar, false, false, -1,
                          case_insensitive, kTesselDefaultLocale, size, size);
}

// The comparison of a type, or null for a type without an order.
TTesselBTreeKeyRef::TValueCompare CompareFor(D type) {
  switch (type) {
    case D::bdtChar: case D::bdtVarchar: return CompareAnsiTexts;
    case D::bdtWideChar: case D::bdtWideVarchar: return CompareWideTexts;
    case D::bdtShortInt: return CompareNumbers<std::int8_t>;
    case D::bdtSmallInt: return CompareNumbers<std::int16_t>;
    case D::bdtInteger: case D::bdtDate: case D::bdtTime: return CompareNumbers<std::int32_t>;
    case D::bdtLargeInt: return CompareNumbers<std::int64_t>;
    case D::bdtByte: return CompareNumbers<std::uint8_t>;
    case D::bdtWord: return CompareNumbers<std::uint16_t>;
    case D::bdtCardinal: return CompareNumbers<std::uint32_t>;
    case D::bdtSingle: return CompareFloats<float>;
    case D::bdtDouble: case D::bdtCurrency: return CompareFloats<double>;
    case D::bdtExtended: return CompareExtended;
    case D::bdtTimeStamp: return CompareTimeStamps;
    case D::bdtBoolean: return CompareBooleans;
    default: return nullptr;
  }
}

// A value size the comparison can rely on: the type's fixed size, or room
// for at least the terminator of a text.
bool ValueSizeFits(D type, std::int32_t value_size) {
  switch (type) {
    case D::bdtChar: case D::bdtVarchar: return value_size >= 1;
    case D::bdtWideChar: case D::bdtWideVarchar: return value_size >= 2 && value_size % 2 == 0;
    default: return value_size == DataTypeSize(type, 0);
  }
}

}  // namespace

void TTesselBTreeKeyRef::Init(std::string_view index_name,
                              std::span<const TTesselBTreeKeyField> fields, std::int64_t limit) {
  std::vector<TColumn> columns;
  columns.reserve(fields.size());
  std::int64_t key_size = 0;
  for (const TTesselBTreeKeyField& field : fields) {
    const TValueCompare compare = CompareFor(field.DataType);
    if (compare == nullptr || !ValueSizeFits(field.DataType, field.ValueSize)) {
      throw ETesselException(kIndexColumnType20042, {index_name, field.Name, DataTypeToSQLName(field.DataType)});
    }
    columns.push_back(TColumn{static_cast<std::int32_t>(key_size), field.RecordOffset,
                              field.FieldNo, field.ValueSize + 1, field.DataType,
                              field.Descending, field.CaseInsensitive, compare});
    key_size += field.ValueSize + 1;
    if (key_size > limit) break;
  }
  if (key_size > limit) {
    std::int64_t total = 0;
    for (const TTesselBTreeKeyField& field : fields) total += std::int64_t{field.ValueSize} + 1;
    throw ETesselException(kIndexKeyTooLong20041, {index_name, total, limit});
  }
  columns_ = std::move(columns);
  key_size_ = static_cast<std::int32_t>(key_size);
}

void TTesselBTreeKeyRef::MakeKey(const std::uint8_t* record, std::uint8_t* key) const {
  for (const TColumn& column : columns_) {
    std::uint8_t* segment = key + column.KeyOffset;
    if (GetBit(column.FieldNo, record)) {
      segment[0] = 1;
      std::memset(segment + 1, 0, static_cast<std::size_t>(column.Width - 1));
    } else {
      segment[0] = 0;
      std::memcpy(segment + 1, record + column.RecordOffset,
                  static_cast<std::size_t>(column.Width - 1));
    }
  }
}

int TTesselBTreeKeyRef::Compare(const std::uint8_t* key1, const std::uint8_t* key2,
                                std::int32_t column_count) const {
  const std::int32_t count = std::min(column_count, GetColumnCount());
  if (count <= 0) return 0;
  // Keys whose compared segments hold the same bytes are equal in every
  // column's order (two nulls, the same text, the same number), and many
  // keys of an index are the same key: one memcmp settles them without a
  // collation. Different bytes may still be equal (text after its
  // terminator, case), so they take the column-by-column way.
  const TColumn& last = columns_[static_cast<std::size_t>(count - 1)];
  if (std::memcmp(key1, key2, static_cast<std::size_t>(last.KeyOffset + last.Width)) == 0) return 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const TColumn& column = columns_[static_cast<std::size_t>(i)];
    const std::uint8_t* a = key1 + column.KeyOffset;
    const std::uint8_t* b = key2 + column.KeyOffset;
    int order;
    if (a[0] != 0 || b[0] != 0) {
      order = static_cast<int>(b[0] != 0) - static_cast<int>(a[0] != 0);
    } else {
      order = column.CompareValues(a + 1, b + 1, column.Width - 1, column.CaseInsensitive);
    }
    if (order != 0) {
      order = order < 0 ? -1 : 1;
      return column.Descending ? -order : order;
    }
  }
  return 0;
}
