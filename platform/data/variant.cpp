/*
 * Builds tagged values and converts them on request. A constructor or factory function sets the
 * type tag and fills the storage that belongs to it: int_, double_, raw_, text_ or elements_. The
 * conversion methods branch on the tag before they read, because int_, double_ and raw_ share
 * memory and only the tag tells which one is live. Failed conversions leave through CastError or
 * OverflowError, which do not return. VarSameValue builds on the conversions to compare values of
 * different types.
 */
#include "platform/data/variant.h"

#include <cmath>
#include <limits>

namespace {

// The types whose value can be read from int_ as it stands. Boolean also lives in int_ but is left
// out, because its stored 1 has to become -1 as a number; callers handle it separately.
bool IsIntegerType(TVarType type) {
  switch (type) {
    case TVarType::varSmallint:
    case TVarType::varInteger:
    case TVarType::varShortInt:
    case TVarType::varByte:
    case TVarType::varWord:
    case TVarType::varLongWord:
    case TVarType::varInt64:
      return true;
    default:
      return false;
  }
}

// The types stored in double_. A date counts as one, so it rounds to an integer like any other
// floating value.
bool IsFloatType(TVarType type) {
  return type == TVarType::varSingle || type == TVarType::varDouble || type == TVarType::varDate;
}

// Folds only the letters a to z, independent of the locale; other bytes, such as accented ANSI
// letters, must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Text as a Boolean: "True"/"False" in any case, or a number (non-zero true).
bool TryTextToBoolean(std::string_view text, bool& value) {
  // Only spaces are trimmed, not tabs or line breaks. When the function returns false, value is
  // left as the caller set it.
  std::string_view trimmed = text;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  if (EqualsIgnoringCase(trimmed, "true")) {
    value = true;
    return true;
  }
  if (EqualsIgnoringCase(trimmed, "false")) {
    value = false;
    return true;
  }
  double number = 0;
  if (!TryStrToFloat(trimmed, number)) return false;
  value = number != 0;
  return true;
}

}  // namespace

std::string VarTypeAsText(TVarType type) {
  auto code = static_cast<uint16_t>(type);
  if ((code & static_cast<uint16_t>(TVarType::varArray)) != 0) {
    // The mask clears the array flag, so the recursion ends after one step: 0x200C becomes 0x000C,
    // which is 12, and the result is "Array Variant".
    return "Array " + VarTypeAsText(static_cast<TVarType>(code & 0x0FFF));
  }
  switch (type) {
    case TVarType::varEmpty: return "Empty";
    case TVarType::varNull: return "Null";
    case TVarType::varSmallint: return "Smallint";
    case TVarType::varInteger: return "Integer";
    case TVarType::varSingle: return "Single";
    case TVarType::varDouble: return "Double";
    case TVarType::varCurrency: return "Currency";
    case TVarType::varDate: return "Date";
    case TVarType::varOleStr: return "OleStr";
    case TVarType::varBoolean: return "Boolean";
    case TVarType::varVariant: return "Variant";
    case TVarType::varShortInt: return "ShortInt";
    case TVarType::varByte: return "Byte";
    case TVarType::varWord: return "Word";
    case TVarType::varLongWord: return "LongWord";
    case TVarType::varInt64: return "Int64";
    case TVarType::varString: return "String";
    default: return "Unknown";
  }
}

TVariant::TVariant(bool value) : type_(TVarType::varBoolean), int_(value ? 1 : 0) {}
TVariant::TVariant(int8_t value) : type_(TVarType::varShortInt), int_(value) {}
TVariant::TVariant(uint8_t value) : type_(TVarType::varByte), int_(value) {}
TVariant::TVariant(int16_t value) : type_(TVarType::varSmallint), int_(value) {}
TVariant::TVariant(uint16_t value) : type_(TVarType::varWord), int_(value) {}
TVariant::TVariant(int32_t value) : type_(TVarType::varInteger), int_(value) {}
TVariant::TVariant(uint32_t value) : type_(TVarType::varLongWord), int_(value) {}
TVariant::TVariant(int64_t value) : type_(TVarType::varInt64), int_(value) {}
// The assignment in the body makes double_ the live union member in place of int_, which its
// default initializer has set first. The currency constructor does the same with raw_.
TVariant::TVariant(float value) : type_(TVarType::varSingle) { double_ = value; }
TVariant::TVariant(double value) : type_(TVarType::varDouble) { double_ = value; }
TVariant::TVariant(TCurrency value) : type_(TVarType::varCurrency) { raw_ = value.Raw(); }
TVariant::TVariant(std::string value) : type_(TVarType::varString), text_(std::move(value)) {}
TVariant::TVariant(std::string_view value) : type_(TVarType::varString), text_(value) {}
// Without this overload a string literal would pick the bool constructor, since a pointer converts
// to bool before any class conversion is considered. The pointer must not be null and the text
// must be zero-terminated.
TVariant::TVariant(const char* value) : type_(TVarType::varString), text_(value) {}

TVariant TVariant::Null() {
  TVariant result;
  result.type_ = TVarType::varNull;
  return result;
}

// Dates need this factory because no constructor sets varDate; the tag is what makes AsString
// write a date and not a plain number.
TVariant TVariant::FromDateTime(TDateTime value) {
  TVariant result;
  result.type_ = TVarType::varDate;
  result.double_ = value;
  return result;
}

TVariant TVariant::Array(std::vector<TVariant> elements) {
  TVariant result;
  result.type_ = TVarType::varArray;
  result.elements_ = std::move(elements);
  return result;
}

// Inside the class an array carries the bare varArray flag, which IsArray and the switches here
// test. Callers see the flag combined with varVariant (0x200C), so comparing this result with
// varArray alone does not match.
TVarType TVariant::VarType() const {
  if (type_ == TVarType::varArray) {
    return static_cast<TVarType>(static_cast<uint16_t>(TVarType::varArray) |
                                 static_cast<uint16_t>(TVarType::varVariant));
  }
  return type_;
}

bool TVariant::IsNumeric() const {
  return IsIntegerType(type_) || IsFloatType(type_) || type_ == TVarType::varCurrency;
}

// Integers beyond 2^53 may lose their last digits here. The final return assumes a floating type,
// so callers must first rule out text, Null, Empty and arrays.
double TVariant::NumericAsDouble() const {
  if (IsIntegerType(type_)) return static_cast<double>(int_);
  if (type_ == TVarType::varBoolean) return int_ != 0 ? -1.0 : 0.0;
  if (type_ == TVarType::varCurrency) return TCurrency::FromRaw(raw_).ToDouble();
  return double_;
}

void TVariant::CastError(TVarType target) const {
  // VarType() is used instead of type_ so that an array is named "Array Variant"; the bare flag
  // would read "Array Empty".
  throw EVariantError("Could not convert variant of type (" + VarTypeAsText(VarType()) +
                      ") into type (" + VarTypeAsText(target) + ")");
}

void TVariant::OverflowError(TVarType target) const {
  throw EVariantError("Overflow while converting variant of type (" + VarTypeAsText(VarType()) +
                      ") into type (" + VarTypeAsText(target) + ")");
}

std::string TVariant::AsString() const {
  switch (type_) {
    case TVarType::varEmpty: return {};
    case TVarType::varString: return text_;
    case TVarType::varBoolean: return int_ != 0 ? "True" : "False";
    case TVarType::varCurrency: return TCurrency::FromRaw(raw_).ToString();
    case TVarType::varDate: return DateTimeToStr(double_);
    case TVarType::varSingle:
    case TVarType::varDouble: return FloatToStr(double_);
    default:
      if (IsIntegerType(type_)) return IntToStr(int_);
      // Null and arrays end here. CastError is marked noreturn, which is why no return follows it.
      CastError(TVarType::varString);
  }
}

int64_t TVariant::AsInt64() const {
  switch (type_) {
    case TVarType::varEmpty: return 0;
    case TVarType::varBoolean: return int_ != 0 ? -1 : 0;
    case TVarType::varCurrency: return TCurrency::FromRaw(raw_).Round(TRoundingMode::kHalfEven);
    case TVarType::varString: {
      int64_t value = 0;
      // The integer reading comes first because a double cannot hold every 64-bit value:
      // 9007199254740993 would turn into 9007199254740992.
      if (TryStrToInt64(text_, value)) return value;
      double number = 0;
      if (!TryStrToFloat(text_, number)) CastError(TVarType::varInt64);
      // A text with a fraction takes the floating path through a temporary variant, so two and a
      // half gives 2. An overflow raised there names Double, not String, as the source type.
      TVariant as_double(number);
      return as_double.AsInt64();
    }
    default:
      break;
  }
  if (IsIntegerType(type_)) return int_;
  if (!IsFloatType(type_)) CastError(TVarType::varInt64);
  double rounded = std::nearbyint(double_);  // half to even
  // The upper bound is exclusive because 2^63 is the nearest double to the largest int64_t and no
  // longer fits. The negated test also catches NaN, for which both comparisons are false.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
    OverflowError(TVarType::varInt64);
  }
  return static_cast<int64_t>(rounded);
}

int32_t TVariant::AsInteger() const {
  // Must come before the try block, whose handler would otherwise report Null or an array as an
  // overflow.
  if (type_ == TVarType::varNull || type_ == TVarType::varArray) CastError(TVarType::varInteger);
  int64_t value = 0;
  try {
    value = AsInt64();
  } catch (const EVariantError&) {
    // The handler renames the target from Int64 to Integer. A text that fails in AsInt64, even by
    // being too large for it, is reported as not convertible; a text such as 3000000000 passes
    // AsInt64 and overflows in the range check below.
    if (type_ == TVarType::varString) CastError(TVarType::varInteger);
    OverflowError(TVarType::varInteger);
  }
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    OverflowError(TVarType::varInteger);
  }
  return static_cast<int32_t>(value);
}

double TVariant::AsDouble() const {
  switch (type_) {
    case TVarType::varEmpty: return 0;
    case TVarType::varString: {
      double value = 0;
      if (!TryStrToFloat(text_, value)) CastError(TVarType::varDouble);
      return value;
    }
    case TVarType::varNull:
    case TVarType::varArray:
    case TVarType::varOleStr:
    case TVarType::varVariant:
      // Does not fall through into the default case, since CastError never returns.
      CastError(TVarType::varDouble);
    default:
      return NumericAsDouble();
  }
}

TCurrency TVariant::AsCurrency() const {
  switch (type_) {
    case TVarType::varEmpty: return {};
    case TVarType::varCurrency: return TCurrency::FromRaw(raw_);
    case TVarType::varString: {
      TCurrency value;
      if (!TCurrency::TryParse(text_, value)) CastError(TVarType::varCurrency);
      return value;
    }
    case TVarType::varNull:
    case TVarType::varArray:
    case TVarType::varOleStr:
    case TVarType::varVariant:
      CastError(TVarType::varCurrency);
    default:
      break;
  }
  if (IsIntegerType(type_)) {
    // Dividing the limits instead of multiplying int_ keeps the check itself from overflowing.
    // Integers skip the double path so that large values stay exact.
    if (int_ > std::numeric_limits<int64_t>::max() / TCurrency::kScale ||
        int_ < std::numeric_limits<int64_t>::min() / TCurrency::kScale) {
      OverflowError(TVarType::varCurrency);
    }
    return TCurrency::FromInt64(int_);
  }
  // Left for this point are floating values, dates and Booleans; True becomes -1.
  TCurrency value;
  if (!TCurrency::TryFromDouble(NumericAsDouble(), value)) OverflowError(TVarType::varCurrency);
  return value;
}

TDateTime TVariant::AsDateTime() const {
  switch (type_) {
    case TVarType::varEmpty: return 0;
    case TVarType::varString: {
      TDateTime value = 0;
      if (!TryStrToDateTime(text_, value)) CastError(TVarType::varDate);
      return value;
    }
    case TVarType::varNull:
    case TVarType::varArray:
    case TVarType::varOleStr:
    case TVarType::varVariant:
      CastError(TVarType::varDate);
    default:
      // A number is taken unchanged as the date value, so the integer 2 gives the date whose value
      // is 2.0.
      return NumericAsDouble();
  }
}

bool TVariant::AsBoolean() const {
  switch (type_) {
    case TVarType::varEmpty: return false;
    case TVarType::varBoolean: return int_ != 0;
    case TVarType::varString: {
      bool value = false;
      if (!TryTextToBoolean(text_, value)) CastError(TVarType::varBoolean);
      return value;
    }
    // Testing the raw value makes even the smallest currency fraction count as true.
    case TVarType::varCurrency: return raw_ != 0;
    case TVarType::varNull:
    case TVarType::varArray:
    case TVarType::varOleStr:
    case TVarType::varVariant:
      CastError(TVarType::varBoolean);
    default:
      if (IsIntegerType(type_)) return int_ != 0;
      return double_ != 0;
  }
}

std::string VarToStr(const TVariant& value) {
  // Tested first because AsString raises for Null. An array still raises.
  if (value.IsClear()) return {};
  return value.AsString();
}

bool VarSameValue(const TVariant& a, const TVariant& b) {
  // Null and Empty are settled before any conversion: AsDouble raises for Null and gives 0 for
  // Empty, which would make Empty equal to the number 0.
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
  if (a.IsArray() || b.IsArray()) {
    if (!a.IsArray() || !b.IsArray() || a.ArrayCount() != b.ArrayCount()) return false;
    for (int i = 0; i < a.ArrayCount(); ++i) {
      if (!VarSameValue(a.Element(i), b.Element(i))) return false;
    }
    return true;
  }
  // Two texts are not read as numbers, so "1" and "01" differ, while the text "01" equals the
  // integer 1.
  if (a.IsText() && b.IsText()) return a.AsString() == b.AsString();
  // Two currency values compare in their own type, avoiding the rounding of the double comparison
  // below.
  if (a.VarType() == TVarType::varCurrency && b.VarType() == TVarType::varCurrency) {
    return a.AsCurrency() == b.AsCurrency();
  }
  if (a.VarType() == TVarType::varBoolean && b.VarType() == TVarType::varBoolean) {
    return a.AsBoolean() == b.AsBoolean();
  }
  try {
    // Mixed types meet as doubles, so Boolean True equals -1, not 1. Two large 64-bit integers
    // that round to the same double count as equal.
    return a.AsDouble() == b.AsDouble();
  } catch (const EVariantError&) {
    return false;  // a text that is no number differs from every number
  }
}
