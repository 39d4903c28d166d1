// One value that travels to or from the Firebird server: a statement
// parameter or a column of a fetched row.
//
// A value keeps what the server gave, without loss: integers and NUMERIC or
// DECIMAL values are 64-bit integers with a decimal scale (12345678901234.56
// is 1234567890123456 with scale 2), floating point stays double, dates and
// times are TDateTime (days since 1899-12-30, the fraction the time of day),
// text is the 8-bit WIN1251 bytes of the connection, unchanged, and a BLOB is
// its whole content. Reading a value as another kind converts it; a text that
// is no number raises EFbError ("'abc' is not a valid number").
//
// Intentionally copyable.
#ifndef MIROL_PLATFORM_FB_VALUE_H
#define MIROL_PLATFORM_FB_VALUE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data/currency.h"
#include "platform/text/text_format.h"

enum class TFbValueKind : std::uint8_t {
  kNull,
  kInteger,    // int_ with scale_ decimals (SMALLINT, INTEGER, BIGINT, NUMERIC)
  kDouble,     // double_ (FLOAT, DOUBLE PRECISION)
  kDate,       // double_: a whole day
  kTime,       // double_: the fraction of a day only
  kDateTime,   // double_: day and time of day
  kText,       // text_ (CHAR, VARCHAR, BLOB SUB_TYPE TEXT)
  kBinary,     // text_ holds bytes (BLOB SUB_TYPE 0 and other binary BLOBs)
};

class TFbValue {
 public:
  TFbValue() = default;

  TFbValueKind Kind() const { return kind_; }
  bool IsNull() const { return kind_ == TFbValueKind::kNull; }
  // Decimals of a kInteger value (0 for SMALLINT, INTEGER and BIGINT).
  int Scale() const { return scale_; }
  // The unscaled integer of a kInteger value: 1234 with scale 2 is 12.34.
  std::int64_t Unscaled() const { return int_; }

  void Clear();
  void SetInteger(std::int64_t value) { SetScaled(value, 0); }
  // `unscaled` / 10^scale; scale 0..18.
  void SetScaled(std::int64_t unscaled, int scale);
  void SetDouble(double value);
  // A currency amount: its 4 decimals, exactly.
  void SetCurrency(TCurrency value) { SetScaled(value.Raw(), 4); }
  void SetDate(TDateTime value);
  void SetTime(TDateTime value);
  void SetDateTime(TDateTime value);
  void SetString(std::string_view value);
  void SetBinary(std::string_view value);
  void SetBoolean(bool value) { SetInteger(value ? 1 : 0); }

  // Conversions. NULL reads as 0, 0.0, false and "" (the class library's
  // rule). A NUMERIC value read as an integer is rounded half away from zero.
  std::int64_t AsInt64() const;
  int AsInteger() const;
  double AsDouble() const;
  // Exact for up to 4 decimals; more are rounded half to even, as the class
  // library's Currency did. Raises ECurrencyError out of its range.
  TCurrency AsCurrency() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const { return AsInt64() != 0; }
  // Numbers with the decimal separator of the format settings; a scaled value
  // shows its digits exactly, without trailing fraction zeros ("12,5",
  // "100"), a double its shortest exact text; dates as "dd.mm.yyyy", times as
  // "hh:nn:ss", a date and time both, with a blank between, using the
  // settings' date and time separators. Text and BLOBs as they are.
  std::string AsString() const;

  // Two values are equal when their kinds and contents are; NULL equals NULL.
  bool operator==(const TFbValue& other) const;

 private:
  TFbValueKind kind_ = TFbValueKind::kNull;
  int scale_ = 0;            // decimals of int_ for kInteger
  std::int64_t int_ = 0;     // kInteger
  double double_ = 0;        // kDouble, kDate, kTime, kDateTime
  std::string text_;         // kText, kBinary
};

#endif  // MIROL_PLATFORM_FB_VALUE_H
