// Date and time fields. Values are TDateTime (days since 1899-12-30 with the
// time as fraction); the native forms are those of
// platform/text/native_date_time.h. A date field keeps only the date part, a time
// field only the time part.
//
// Texts: DisplayFormat (FormatDateTime) for the display text when set;
// otherwise the short date format (date fields), the long time format (time
// fields), or the short date and the long time (date-time fields, the time
// left out at midnight). An empty text clears the field; other texts are read
// with StrToDate / StrToTime / StrToDateTime (EConvertError when they are not
// one). AsFloat is the TDateTime number.
#ifndef MIROL_PLATFORM_DATE_TIME_FIELDS_H
#define MIROL_PLATFORM_DATE_TIME_FIELDS_H

#include "platform/data/field.h"

class TDateTimeField : public TField {
 public:
  TDateTimeField() : TDateTimeField(TFieldType::ftDateTime) {}

  int DataSize() const override;
  const std::string& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(std::string format) { display_format_ = std::move(format); }

 protected:
  explicit TDateTimeField(TFieldType type);

  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime value) override;
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& value) override;
  std::string GetText(bool display_text) const override;

 private:
  bool ReadValue(TDateTime& value) const;

  std::string display_format_;
};

class TDateField : public TDateTimeField {
 public:
  TDateField() : TDateTimeField(TFieldType::ftDate) {}
};

class TTimeField : public TDateTimeField {
 public:
  TTimeField() : TDateTimeField(TFieldType::ftTime) {}
};

//! ftTimeStamp: the SQL time stamp record as native form.
class TSQLTimeStampField : public TDateTimeField {
 public:
  TSQLTimeStampField() : TDateTimeField(TFieldType::ftTimeStamp) {}
};

#endif  // MIROL_PLATFORM_DATE_TIME_FIELDS_H
