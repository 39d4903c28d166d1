// TStringField: fixed-size 8-bit text (ftString, ftFixedChar). Assigned text
// is cut to Size bytes; the native form is Size + 1 bytes, zero-terminated.
// TWideStringField (ftWideString): UTF-16 text of up to Size units, native
// form (Size + 1) * 2 bytes, zero-terminated; as a string it is ANSI text
// (the format settings' code page, best fit for characters it lacks).
//
// As a number or a date the text is parsed (raising EConvertError when it is
// not one, also for an empty text); as a Boolean it is true when it starts
// with T, t, Y or y.
#ifndef MIROL_PLATFORM_STRING_FIELD_H
#define MIROL_PLATFORM_STRING_FIELD_H

#include "platform/data/field.h"

class TStringField : public TField {
 public:
  static constexpr int kDefaultSize = 20;
  static constexpr int kMaxSize = 8192;

  explicit TStringField(int size = kDefaultSize, TFieldType type = TFieldType::ftString);

  int DataSize() const override { return Size() + 1; }
  //! Reads the text into out, reusing its capacity (no allocation once out
  //! has grown to the field's size): the form for loops over many records.
  //! Returns false (out empty) for a null value. A wide field converts.
  bool GetValue(std::string& out) const;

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
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override;
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& value) override;
  std::string GetText(bool display_text) const override;
  bool IsValidSize(int size) const override;
};

class TWideStringField : public TStringField {
 public:
  explicit TWideStringField(int size = kDefaultSize);

  int DataSize() const override { return (Size() + 1) * 2; }
  //! The UTF-16 text; empty for null.
  std::u16string AsWideString() const;
  //! Cut to Size units.
  void SetAsWideString(std::u16string_view value);

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
};

#endif  // MIROL_PLATFORM_STRING_FIELD_H
