// Numeric fields: integers of 16, 32 and 64 bits, floating-point numbers,
// currency amounts (as a double, ftCurrency) and fixed-point amounts (as a
// TCurrency, ftBCD).
//
// Integer fields check the range of an assigned value ("%s is not a valid
// value for field '%s'. The allowed range is %s to %s"); floating values are
// rounded half to even when they become integers. An empty text clears a
// numeric field; a text that is not a number raises "'%s' is not a valid
// integer value for field '%s'" (or "... floating point value ..."). The
// edit text is the plain number; the display text follows DisplayFormat
// (FormatFloat) when one is set. Numeric fields are right-aligned.
#ifndef MIROL_PLATFORM_NUMERIC_FIELDS_H
#define MIROL_PLATFORM_NUMERIC_FIELDS_H

#include "platform/data/field.h"

class TNumericField : public TField {
 public:
  //! FormatFloat pattern for the display text; empty: the plain number.
  const std::string& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(std::string format) { display_format_ = std::move(format); }
  //! FormatFloat pattern for the edit text; empty: the plain number.
  const std::string& EditFormat() const { return edit_format_; }
  void SetEditFormat(std::string format) { edit_format_ = std::move(format); }

 protected:
  TNumericField(TFieldType type, int size);

  //! The display or edit format that applies, or empty.
  const std::string& FormatFor(bool display_text) const;

 private:
  std::string display_format_;
  std::string edit_format_;
};

//! 32-bit integers; base of the smaller integer fields and of auto-increment.
class TIntegerField : public TNumericField {
 public:
  TIntegerField() : TIntegerField(TFieldType::ftInteger, INT32_MIN, INT32_MAX) {}

  int DataSize() const override;

 protected:
  TIntegerField(TFieldType type, int64_t min_value, int64_t max_value);

  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  int32_t GetAsInteger() const override;
  void SetAsIntegerValue(int32_t value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& value) override;
  std::string GetText(bool display_text) const override;

 private:
  bool ReadValue(int32_t& value) const;
  void WriteValue(int64_t value);

  const int64_t min_value_;  // the type's range; assignments outside it raise
  const int64_t max_value_;
};

class TSmallintField : public TIntegerField {
 public:
  TSmallintField() : TIntegerField(TFieldType::ftSmallint, INT16_MIN, INT16_MAX) {}
};

class TWordField : public TIntegerField {
 public:
  TWordField() : TIntegerField(TFieldType::ftWord, 0, UINT16_MAX) {}
};

//! Usually filled by the data set (definitions mark it faReadonly where the
//! data cannot take a value).
class TAutoIncField : public TIntegerField {
 public:
  TAutoIncField();
};

class TLargeintField : public TNumericField {
 public:
  TLargeintField();

  int DataSize() const override { return 8; }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  int32_t GetAsInteger() const override;  // raises "Integer overflow" beyond 32 bits
  void SetAsIntegerValue(int32_t value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& value) override;
  std::string GetText(bool display_text) const override;

 private:
  bool ReadValue(int64_t& value) const;
};

//! Double-precision numbers. Text uses Precision significant digits (15).
class TFloatField : public TNumericField {
 public:
  TFloatField() : TFloatField(TFieldType::ftFloat) {}

  int DataSize() const override { return 8; }
  //! Shown as an amount: fixed two decimals for editing, grouped digits with
  //! two decimals for display (when no format is set).
  bool Currency() const { return currency_; }
  void SetCurrency(bool currency) { currency_ = currency; }
  int Precision() const { return precision_; }
  void SetPrecision(int precision) { precision_ = precision; }

 protected:
  explicit TFloatField(TFieldType type);

  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  int32_t GetAsInteger() const override;
  void SetAsIntegerValue(int32_t value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& value) override;
  std::string GetText(bool display_text) const override;

 private:
  bool ReadValue(double& value) const;

  bool currency_ = false;
  int precision_ = 15;
};

//! Amounts kept as a double (ftCurrency); Currency() is on.
class TCurrencyField : public TFloatField {
 public:
  TCurrencyField();
};

//! Fixed-point amounts (ftBCD) kept as a TCurrency; Size is the number of
//! decimals, Precision the number of digits. AsString is exact.
class TBCDField : public TNumericField {
 public:
  explicit TBCDField(int size = 4);

  int DataSize() const override { return 8; }
  bool Currency() const { return currency_; }
  void SetCurrency(bool currency) { currency_ = currency; }
  int Precision() const { return precision_; }
  void SetPrecision(int precision) { precision_ = precision; }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  int32_t GetAsInteger() const override;
  void SetAsIntegerValue(int32_t value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  TCurrency GetAsCurrency() const override;
  void SetAsCurrencyValue(TCurrency value) override;
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& value) override;
  std::string GetText(bool display_text) const override;
  bool IsValidSize(int size) const override;

 private:
  bool ReadValue(TCurrency& value) const;

  bool currency_ = false;
  int precision_ = 18;
};

#endif  // MIROL_PLATFORM_NUMERIC_FIELDS_H
