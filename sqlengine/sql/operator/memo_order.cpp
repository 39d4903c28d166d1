#include "sqlengine/sql/operator/memo_order.h"

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/btree/btree_key_ref.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/value/field_types.h"

namespace {

using D = TTesselDataType;

constexpr std::string_view kTextColumnPrefix = "OrderText";

bool IsMemo(D type) { return type == D::bdtMemo || type == D::bdtWideMemo; }

}  // namespace

std::vector<std::int32_t> TTesselMemoOrderKeys::Plan(TTesselFieldDefs& fields,
                                                     const std::vector<std::int32_t>& order_columns) {
  keys_.clear();
  std::vector<std::int32_t> key_columns = order_columns;
  std::vector<std::size_t> memo_orders;
  // Key bytes: each column's data and one byte for its null flag.
  std::int64_t budget = kTesselMaxKeySize;
  for (std::size_t order = 0; order < order_columns.size(); ++order) {
    const TTesselFieldDef& field = fields.GetItem(order_columns[order]);
    if (IsMemo(field.DataType())) {
      memo_orders.push_back(order);
    } else {
      budget -= std::int64_t{field.DataSize()} + 1;
    }
  }
  if (memo_orders.empty()) return key_columns;
  const std::int64_t share = budget / static_cast<std::int64_t>(memo_orders.size());
  for (const std::size_t order : memo_orders) {
    const std::int32_t memo_column = order_columns[order];
    const bool wide = fields.GetItem(memo_column).DataType() == D::bdtWideMemo;
    // A text of n characters takes n + 1 bytes with its terminator (twice
    // that when wide), and one more in the key.
    const std::int64_t width = wide ? (share - 3) / 2 : share - 2;
    // No room left: the index refuses the memo column itself.
    if (width < 1) continue;
    std::string name;
    do {
      name = AppendRandomNumber(kTextColumnPrefix);
    } while (fields.IndexOfName(name) >= 0);
    const std::string memo_name = fields.GetItem(memo_column).Name();
    TTesselFieldDef& text = fields.AddFieldDef();
    text.SetName(name);
    text.SetFieldType(wide ? TTesselFieldType::aftWideVarchar : TTesselFieldType::aftVarchar,
                      static_cast<std::int32_t>(width));
    keys_.push_back(TKey{memo_column, fields.GetCount() - 1, memo_name, wide, static_cast<std::int32_t>(width)});
    key_columns[order] = fields.GetCount() - 1;
  }
  return key_columns;
}

void TTesselMemoOrderKeys::Write(std::int32_t column, const TTesselVariant& value, TTesselCursor& cursor,
                                 std::uint8_t* record) {
  for (const TKey& key : keys_) {
    if (key.memo_column != column || value.IsNull()) continue;
    // The value carries its terminator when it was read whole; the text
    // ends at the first one either way, as a text column keeps it.
    const std::int64_t bytes = TextBufferLength(
        value.Data(), key.wide ? TTesselFieldType::aftWideMemo : TTesselFieldType::aftMemo, value.DataSize());
    const std::int64_t characters = key.wide ? bytes / 2 : bytes;
    if (characters > key.width) {
      throw ETesselException(kOrderTextTooLong20961, {key.memo_name, characters, key.width});
    }
    text_.SetBuffer(value.Data(), static_cast<std::int32_t>(bytes), true, key.wide ? D::bdtWideVarchar : D::bdtVarchar);
    cursor.SetFieldValue(text_, key.text_column, record, true);
  }
}
