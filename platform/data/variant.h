// TVariant: the class library's variant, a value that carries its own type
// code (TVarType, with the class library's numbers) and converts itself to
// the type a caller asks for.
//
// Text is 8-bit ANSI text (varString); no code page is converted here. The
// variant never holds varOleStr; the code exists for callers that name it.
// Arrays (varArray | varVariant) hold one variant per element; the framework
// uses them for the values of several key fields (Locate, Lookup,
// FieldValues with "A;B").
//
// Conversions follow the class library:
// - Empty converts to 0, 0.0, False, "" and the zero date; Null converts to
//   nothing and raises EVariantError "Could not convert variant of type (Null)
//   into type (Integer)" (VarToStr is the exception: Null gives "").
// - Floating values become integers by rounding half to even; a value out of
//   the target's range raises EVariantError "Overflow while converting
//   variant of type (%s) into type (%s)".
// - Text is read by the format settings (decimal separator, date format);
//   text that does not convert raises the "Could not convert" error.
// - Booleans become -1 and 0 as numbers and "True" / "False" as text; text
//   "True"/"False" (any case) or a number (non-zero is True) becomes a
//   Boolean.
// - Numbers become text with FloatToStr / IntToStr / CurrToStr, dates with
//   DateTimeToStr.
//
// Thread safety: a value type (intentionally copyable).
#ifndef MIROL_PLATFORM_VARIANT_H
#define MIROL_PLATFORM_VARIANT_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/currency.h"
#include "platform/text/text_format.h"

enum class TVarType : uint16_t {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,
  varInteger = 3,
  varSingle = 4,
  varDouble = 5,
  varCurrency = 6,
  varDate = 7,
  varOleStr = 8,
  varBoolean = 11,
  varVariant = 12,
  varShortInt = 16,
  varByte = 17,
  varWord = 18,
  varLongWord = 19,
  varInt64 = 20,
  varString = 0x100,
  varArray = 0x2000,  // flag: or-ed with the element type
};

//! A failed or overflowing variant conversion.
class EVariantError : public std::runtime_error, public EFamilyError {
 public:
  using std::runtime_error::runtime_error;

  TErrorFamily Family() const noexcept override { return TErrorFamily::kVariant; }
};

//! "Integer", "String", "Array Variant", ... as the class library names them.
std::string VarTypeAsText(TVarType type);

class TVariant {
 public:
  TVariant() = default;  // Empty
  TVariant(bool value);
  TVariant(int8_t value);
  TVariant(uint8_t value);
  TVariant(int16_t value);
  TVariant(uint16_t value);
  TVariant(int32_t value);
  TVariant(uint32_t value);
  TVariant(int64_t value);
  TVariant(float value);
  TVariant(double value);
  TVariant(TCurrency value);
  TVariant(std::string value);
  TVariant(std::string_view value);
  TVariant(const char* value);

  static TVariant Null();
  static TVariant FromDateTime(TDateTime value);
  static TVariant Array(std::vector<TVariant> elements);

  //! The type code; arrays give varArray | varVariant.
  TVarType VarType() const;
  bool IsEmpty() const { return type_ == TVarType::varEmpty; }
  bool IsNull() const { return type_ == TVarType::varNull; }
  //! Null or Empty: the values a field reads as "no value".
  bool IsClear() const { return IsEmpty() || IsNull(); }
  bool IsArray() const { return type_ == TVarType::varArray; }
  bool IsText() const { return type_ == TVarType::varString; }
  //! Integer, floating, currency or date value.
  bool IsNumeric() const;

  int ArrayCount() const { return static_cast<int>(elements_.size()); }
  //! REQUIRES: IsArray() and 0 <= index < ArrayCount().
  const TVariant& Element(int index) const { return elements_[static_cast<size_t>(index)]; }

  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  TCurrency AsCurrency() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;

 private:
  // The numeric value as double (Boolean -1/0), for conversions between
  // numeric kinds. REQUIRES: IsNumeric() or Boolean.
  double NumericAsDouble() const;
  [[noreturn]] void CastError(TVarType target) const;
  [[noreturn]] void OverflowError(TVarType target) const;

  TVarType type_ = TVarType::varEmpty;  // varArray alone marks an array
  union {
    int64_t int_ = 0;  // every integer type and Boolean (0 / 1)
    double double_;   // varSingle, varDouble, varDate
    int64_t raw_;     // varCurrency: the TCurrency raw value
  };
  std::string text_;                 // varString
  std::vector<TVariant> elements_;   // varArray
};

//! The text of a value; Null and Empty give "".
std::string VarToStr(const TVariant& value);

//! Whether two values are the same, as Locate and Lookup compare a field's
//! value with a key value: two Nulls (or two Empties) are the same, a Null is
//! not the same as any other value; two texts compare byte for byte; a text
//! and a number compare as numbers when the text converts (else they
//! differ); numbers, dates and Booleans compare by value; arrays element by
//! element.
bool VarSameValue(const TVariant& a, const TVariant& b);

#endif  // MIROL_PLATFORM_VARIANT_H
