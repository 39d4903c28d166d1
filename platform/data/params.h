// Query parameters: TParam (a named value with a field type and a direction)
// and TParams, the ordered list a query keeps, with the extraction of
// ":name" parameters from SQL text.
//
// Assigning a value through AsString, AsInteger, ... also sets the
// parameter's DataType (ftString, ftInteger, ...) and marks it Bound.
// Reading converts the value as the variant does (platform/data/variant.h); a
// null parameter reads as "", 0, false. Names compare without regard to
// (ASCII) case.
#ifndef MIROL_PLATFORM_PARAMS_H
#define MIROL_PLATFORM_PARAMS_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/currency.h"
#include "platform/data/db_types.h"
#include "platform/data/variant.h"

class TField;

enum class TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  explicit TParam(std::string name = {}, TFieldType data_type = TFieldType::ftUnknown,
                  TParamType param_type = TParamType::ptUnknown)
      : name_(std::move(name)), data_type_(data_type), param_type_(param_type) {}
  TParam(const TParam&) = delete;
  TParam& operator=(const TParam&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType type) { data_type_ = type; }
  TParamType ParamType() const { return param_type_; }
  void SetParamType(TParamType type) { param_type_ = type; }
  //! A value was assigned (by the caller, not taken from a master).
  bool Bound() const { return bound_; }
  void SetBound(bool bound) { bound_ = bound; }

  bool IsNull() const { return value_.IsClear(); }
  //! Null, keeping the data type.
  void Clear();
  const TVariant& Value() const { return value_; }
  //! Takes the value; an unknown data type is taken from the value's type.
  void SetValue(const TVariant& value);

  std::string AsString() const;
  void SetAsString(std::string_view value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);
  void SetAsSmallInt(int16_t value);
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t value);
  double AsFloat() const;
  void SetAsFloat(double value);
  TCurrency AsCurrency() const;
  void SetAsCurrency(TCurrency value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value);
  void SetAsDate(TDateTime value);
  void SetAsTime(TDateTime value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  //! Text kept as a memo or BLOB (ftMemo / ftBlob).
  void SetAsMemo(std::string_view value);
  void SetAsBlob(std::string_view value);

  //! Data type and value of the field (a null field gives a null value).
  void AssignField(const TField& field);
  //! Name, types, value and bound flag of source.
  void Assign(const TParam& source);
  //! Types and value of source (the name stays).
  void AssignValue(const TParam& source);

 private:
  void Set(TVariant value, TFieldType type);

  std::string name_;
  TFieldType data_type_;
  TParamType param_type_;
  TVariant value_;  // Empty until assigned; Null when cleared
  bool bound_ = false;
};

class TParams {
 public:
  TParams() = default;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  //! Appends a parameter; the reference stays valid until it is removed.
  TParam& CreateParam(TFieldType data_type, std::string name,
                      TParamType param_type = TParamType::ptUnknown);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  //! REQUIRES: 0 <= index < Count().
  TParam& operator[](int index) { return *items_[static_cast<size_t>(index)]; }
  const TParam& operator[](int index) const { return *items_[static_cast<size_t>(index)]; }
  TParam* FindParam(std::string_view name);
  const TParam* FindParam(std::string_view name) const;
  //! Raises EDatabaseError "Parameter '%s' not found".
  TParam& ParamByName(std::string_view name);
  //! Copies every parameter of source (the list becomes a copy).
  void Assign(const TParams& source);
  //! Copies value, types and bound flag of source's parameters into the
  //! parameters of the same name here; adds and removes none.
  void AssignValues(const TParams& source);
  //! Reads the ":name" parameters of sql (see ParseSqlParameters); with
  //! do_create, appends a ptInput parameter of unknown type for each name not
  //! yet in the list, in order of first appearance. Returns the text with "?"
  //! for every parameter.
  std::string ParseSQL(std::string_view sql, bool do_create);

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

//! The result of reading SQL text for parameters.
struct TSqlParameters {
  std::string sql;                        // the text with "?" for each parameter
  std::vector<std::string> occurrences;   // the name of each "?", in order
  std::vector<std::string> names;         // each name once (first spelling), in order
};

//! Finds ":name" parameters in SQL text. A name starts with a letter, "_" or
//! a byte of 0x80 and above and goes on with those and digits and "$"; a
//! name in double quotes (:"my name") is taken as written. Nothing inside
//! '...' or "..." literals, -- line comments or /* block comments */ is a
//! parameter; "::" stands for one ":" that is no parameter; a ":" followed by
//! anything else stays as it is.
TSqlParameters ParseSqlParameters(std::string_view sql);

#endif  // MIROL_PLATFORM_PARAMS_H
