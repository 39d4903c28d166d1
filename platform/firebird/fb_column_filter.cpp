// The filter row's conditions; see fb_column_filter.h.
#include "platform/firebird/fb_column_filter.h"

#include "platform/data/field.h"
#include "platform/data/params.h"
#include "platform/text/text_format.h"

namespace {

enum class TFilterKind { kText, kNumber, kDate, kNone };

TFilterKind KindOf(TFieldType type) {
  // Boolean is added by hand so that it is compared as a number. Types named nowhere in this
  // function give kNone, which Add refuses.
  if (IsNumericFieldType(type) || type == TFieldType::ftBoolean) return TFilterKind::kNumber;
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
      return TFilterKind::kText;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
      return TFilterKind::kDate;
    default:
      return TFilterKind::kNone;
  }
}

// The typed text as a LIKE pattern.
std::string Pattern(std::string_view text) {
  std::string pattern;
  for (char ch : text) {
    if (ch == '*') {
      pattern += '%';
    } else if (ch == '?') {
      pattern += '_';
    } else {
      pattern += ch;
    }
  }
  // Checked after the translation, so a typed "*" also prevents the added "%": "AB" becomes "AB%",
  // "*B" becomes "%B" and "A?" becomes "A_%".
  if (pattern.find('%') == std::string::npos) pattern += '%';
  return pattern;
}

}  // namespace

void TFbColumnFilter::Add(std::string_view expression, const TField& field, std::string_view text) {
  if (text.empty()) return;
  Param param;
  // Numbering by the stored parameters keeps names unique, since each condition adds exactly one
  // and none is removed.
  param.name = "GRID_FILTER_" + IntToStr(static_cast<int64_t>(params_.size()) + 1);
  std::string condition;
  switch (KindOf(field.DataType())) {
    case TFilterKind::kText: {
      std::string pattern = Pattern(text);
      // The cast gives the parameter a type and length inside upper(). The length counts the
      // finished pattern, so "AB" gives varchar(3).
      condition = "upper(" + std::string(expression) + ") like upper(cast(:" + param.name +
                  " as varchar(" + IntToStr(static_cast<int64_t>(pattern.size())) + ")))";
      param.type = TFieldType::ftString;
      param.value = TVariant(pattern);
      break;
    }
    case TFilterKind::kNumber:
      condition = std::string(expression) + " = :" + param.name;
      param.type = TFieldType::ftFloat;
      // A failed parse raises before conditions_ or params_ change, so earlier conditions stay
      // intact. The date case relies on the same order.
      param.value = TVariant(StrToFloat(text));
      break;
    case TFilterKind::kDate:
      condition = std::string(expression) + " = :" + param.name;
      param.type = TFieldType::ftDateTime;
      param.value = TVariant::FromDateTime(StrToDate(text));
      break;
    case TFilterKind::kNone:
      throw EConvertError("Field '" + field.DisplayName() + "' cannot be filtered");
  }
  if (!conditions_.empty()) conditions_ += " and ";
  conditions_ += condition;
  params_.push_back(std::move(param));
}

void TFbColumnFilter::FillParams(TParams& params) const {
  // Clearing first lets repeated calls leave no duplicates; the names match the placeholders in
  // Conditions().
  params.Clear();
  for (const Param& param : params_) {
    params.CreateParam(param.type, param.name).SetValue(param.value);
  }
}
