// Typed amounts; see typed_amount.h.
#include "app/reconcile/typed_amount.h"

#include "app/data/stored_text.h"
#include "app/inputs/amount_cells.h"
#include "app/inputs/reader_common.h"
#include "platform/text/text_format.h"
#include "platform/text/trim.h"

namespace {

constexpr int kScaleDigits = 4;  // TCurrency::kScale is 10^4
// Two decimals always, the third and fourth only when the value has them:
// a value the editor starts with comes back whole when it is kept.
constexpr const char* kEditFormat = "#,##0.00##";

}  // namespace

TTypedAmount ReadTypedAmount(std::string_view typed, TCurrency& value) {
  value = TCurrency();
  if (TrimBlanks(typed).empty()) return TTypedAmount::kEmpty;
  switch (ReadAmountText(typed, value)) {
    case TAmountRead::kAmount:
      return TTypedAmount::kAmount;
    case TAmountRead::kNotAnAmount:
      return TTypedAmount::kNotAnAmount;
    case TAmountRead::kOutOfRange:
      return TTypedAmount::kOutOfRange;
  }
  return TTypedAmount::kNotAnAmount;
}

std::string TypedAmountError(TTypedAmount read, std::string_view typed) {
  const std::string quoted = "„" + std::string(TrimBlanks(typed)) + "“";
  if (read == TTypedAmount::kOutOfRange) return std::string(kAmountOutOfRangeMessage) + quoted + ".";
  return std::string(kNotAnAmountMessage) + quoted + ". Въведете сума с цифри, например 1 234,56.";
}

std::string TypedAmountText(TCurrency value) {
  return StoredToUtf8(FormatFloat(kEditFormat, value.Raw(), kScaleDigits));
}
