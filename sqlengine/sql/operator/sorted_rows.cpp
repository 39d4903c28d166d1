// DISTINCT rows sorted in memory.
#include "sqlengine/sql/operator/sorted_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/text/collation.h"
#include "platform/text/format_settings.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/operator/operator_errors.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/base/errors.h"
#include "sqlengine/storage/value/field_types.h"

TTesselSortedRows::TTesselSortedRows(const TTesselFieldDefs& fields, const TTesselIndexDef& order,
                                     std::size_t record_size)
    : record_size_(record_size) {
  // As the B-tree index lays its key out over the same table.
  std::vector<TTesselBTreeKeyField> key_fields;
  key_fields.reserve(static_cast<std::size_t>(order.GetColumnCount()));
  for (std::int32_t i = 0; i < order.GetColumnCount(); ++i) {
    const TTesselIndexColumn& column = order.GetColumn(i);
    const TTesselFieldDef* field = fields.FindFieldDef(column.FieldName);
    if (field == nullptr) {
      throw ETesselException(kIndexFieldNotFound20043, kMsgIndexFieldNotFound, {column.FieldName});
    }
    key_fields.push_back(TTesselBTreeKeyField{column.FieldName, field->DataOffset(), fields.IndexOfName(column.FieldName),
                                              field->DataSize(), field->DataType(), column.Descending,
                                              column.CaseInsensitive});
  }
  key_ref_.Init(order.Name(), key_fields);
  key_size_ = static_cast<std::size_t>(key_ref_.KeySize());
  collation_ = TByteCollation::ForCodePage(FormatSettings().ansi_code_page);
  if (key_ref_.GetColumnCount() > 0) {
    switch (key_ref_.Column(0).DataType) {
      case TTesselDataType::bdtShortInt: case TTesselDataType::bdtSmallInt: case TTesselDataType::bdtInteger:
      case TTesselDataType::bdtLargeInt: case TTesselDataType::bdtDate: case TTesselDataType::bdtTime:
        prefix_ = TPrefix::kSigned;
        break;
      case TTesselDataType::bdtByte: case TTesselDataType::bdtWord: case TTesselDataType::bdtCardinal:
        prefix_ = TPrefix::kUnsigned;
        break;
      case TTesselDataType::bdtDouble: case TTesselDataType::bdtCurrency: prefix_ = TPrefix::kDouble; break;
      default: break;
    }
  }
}

namespace {

template <typename T>
T Load(const std::uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

}  // namespace

std::uint64_t TTesselSortedRows::PrefixOf(const std::uint8_t* record) const {
  const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(0);
  const std::uint8_t* data = record + column.RecordOffset;
  // Null is 0, every value above it.
  std::uint64_t image = 0;
  if (!GetBit(column.FieldNo, record)) {
    constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
    switch (column.DataType) {
      case TTesselDataType::bdtShortInt: image = static_cast<std::uint64_t>(std::int64_t{Load<std::int8_t>(data)}); break;
      case TTesselDataType::bdtSmallInt: image = static_cast<std::uint64_t>(std::int64_t{Load<std::int16_t>(data)}); break;
      case TTesselDataType::bdtLargeInt: image = static_cast<std::uint64_t>(Load<std::int64_t>(data)); break;
      case TTesselDataType::bdtByte: image = Load<std::uint8_t>(data); break;
      case TTesselDataType::bdtWord: image = Load<std::uint16_t>(data); break;
      case TTesselDataType::bdtCardinal: image = Load<std::uint32_t>(data); break;
      case TTesselDataType::bdtDouble: case TTesselDataType::bdtCurrency: break;
      default: image = static_cast<std::uint64_t>(std::int64_t{Load<std::int32_t>(data)}); break;
    }
    if (prefix_ == TPrefix::kSigned) {
      // Two's complement with the sign bit flipped orders as the signed
      // value; the least value of 64 bits would meet null, so it is
      // raised to the next (and the comparison of the keys tells them
      // apart).
      image ^= kSignBit;
      if (image == 0) image = 1;
    } else if (prefix_ == TPrefix::kUnsigned) {
      image += 1;
    } else {
      const double number = Load<double>(data);
      if (std::isnan(number)) {
        // Every not-a-number alike, after all numbers.
        image = ~std::uint64_t{0};
      } else {
        // 0.0 and -0.0 are one number; positive numbers above negative
        // ones, negative ones in reverse order of their bits.
        std::uint64_t bits = 0;
        const double value = number == 0 ? 0.0 : number;
        std::memcpy(&bits, &value, sizeof bits);
        image = (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
      }
    }
  }
  return column.Descending ? ~image : image;
}

bool TTesselSortedRows::Keepable(const TTesselFieldDefs& fields) {
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
    const TTesselFieldDef& field = fields.GetItem(i);
    if (IsBlobDataType(field.DataType()) || IsAutoIncFieldType(field.FieldType())) return false;
  }
  return true;
}

int TTesselSortedRows::CompareKeys(const std::uint8_t* key1, const std::uint8_t* key2) const {
  for (std::int32_t i = 0; i < key_ref_.GetColumnCount(); ++i) {
    const TTesselBTreeKeyRef::TColumn& column = key_ref_.Column(i);
    const std::uint8_t* a = key1 + column.KeyOffset;
    const std::uint8_t* b = key2 + column.KeyOffset;
    int order;
    if (a[0] != 0 || b[0] != 0) {
      order = static_cast<int>(b[0] != 0) - static_cast<int>(a[0] != 0);
    } else if (collation_ != nullptr &&
               (column.DataType == TTesselDataType::bdtChar || column.DataType == TTesselDataType::bdtVarchar)) {
      const auto text = [&](const std::uint8_t* value) {
        const auto* chars = reinterpret_cast<const char*>(value);
        return std::string_view(chars, strnlen(chars, static_cast<std::size_t>(column.Width - 1)));
      };
      order = collation_->Compare(text(a + 1), text(b + 1), column.CaseInsensitive);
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

void TTesselSortedRows::Add(const std::uint8_t* record) {
  entries_.push_back(TEntry{prefix_ == TPrefix::kNone ? 0 : PrefixOf(record), static_cast<std::uint32_t>(entries_.size())});
  records_.insert(records_.end(), record, record + record_size_);
  const std::size_t key_at = keys_.size();
  keys_.resize(key_at + key_size_);
  key_ref_.MakeKey(record, keys_.data() + key_at);
}

void TTesselSortedRows::WriteTo(TTesselLocalCursor& cursor, std::uint8_t* record) {
  const std::uint8_t* const keys = keys_.data();
  std::stable_sort(entries_.begin(), entries_.end(), [&](const TEntry& first, const TEntry& second) {
    if (first.prefix != second.prefix) return first.prefix < second.prefix;
    return CompareKeys(keys + first.row * key_size_, keys + second.row * key_size_) < 0;
  });
  for (const TEntry& entry : entries_) {
    std::memcpy(record, records_.data() + entry.row * record_size_, record_size_);
    cursor.Insert();
    cursor.Post(true);
    if (cursor.LastResult() < 0) throw ETesselException(kResultRowRefused20960, cursor.LastError());
  }
}
