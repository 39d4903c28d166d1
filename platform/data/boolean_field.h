// TBooleanField (ftBoolean): a 2-byte flag, 0 false and any other value true;
// true is written as -1 (all bits set), as the class library wrote it.
//
// Its text is the first or second part of DisplayValues ("True;False"); an
// assigned text that starts either part (case ignored) sets the value, an
// empty text clears it, any other text raises "'%s' is not a valid boolean
// value for field '%s'".
#ifndef MIROL_PLATFORM_BOOLEAN_FIELD_H
#define MIROL_PLATFORM_BOOLEAN_FIELD_H

#include "platform/data/field.h"

class TBooleanField : public TField {
 public:
  TBooleanField();

  int DataSize() const override { return 2; }
  //! "True text;False text".
  const std::string& DisplayValues() const { return display_values_; }
  void SetDisplayValues(std::string values);

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override;
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& value) override;
  std::string GetText(bool display_text) const override;

 private:
  std::string display_values_ = "True;False";
  std::string true_text_ = "True";
  std::string false_text_ = "False";
};

#endif  // MIROL_PLATFORM_BOOLEAN_FIELD_H
