// Exact sums of amounts; see amount_sum.h.
#include "app/data/amount_sum.h"

#include "app/data/parse_amount.h"
#include "platform/data/db_types.h"
#include "platform/data/field.h"

// Sums amounts exactly as integers and gives the total on demand; an addend that fails conversion
// sets invalid_, which no later addition clears, so Total stays empty from then on.
void TAmountSum::Add(const TField& field) {
  if (field.IsNull()) return;
  if (field.DataType() == TFieldType::ftBCD) {
    Add(field.AsCurrency());
    return;
  }
  TCurrency value;
  if (!TCurrency::TryFromDouble(field.AsFloat(), value)) {
    invalid_ = true;
    return;
  }
  Add(value);
}

std::optional<TCurrency> TAmountSum::Total() const {
  if (invalid_ || !InAmountRange(raw_)) return std::nullopt;
  return TCurrency::FromRaw(static_cast<int64_t>(raw_));
}
