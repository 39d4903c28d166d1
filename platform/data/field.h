// TField: one column of a data set as a typed value with conversions, and
// TFields, the data set's ordered list of them.
//
// A field does not hold its value: every read and write goes through its
// data set to the record buffer that the data set's state selects (the
// current record while browsing or editing, the record under test while
// filtering, the record being computed while calculating fields). The value
// crosses that boundary in the field type's native form (see
// platform/text/native_date_time.h and the table below); subclasses convert
// between the native form and AsString, AsInteger, AsFloat, ... .
//
//   type                          class               native form
//   ftString, ftFixedChar         TStringField        Size + 1 bytes, ANSI text, zero-terminated
//   ftWideString                  TWideStringField    (Size + 1) * 2 bytes, UTF-16, zero-terminated
//   ftSmallint                    TSmallintField      int16
//   ftWord                        TWordField          uint16
//   ftInteger                     TIntegerField       int32
//   ftAutoInc                     TAutoIncField       int32
//   ftLargeint                    TLargeintField      int64
//   ftFloat                       TFloatField         double
//   ftCurrency                    TCurrencyField      double (the amount)
//   ftBCD                         TBCDField           int64, TCurrency raw value (amount * 10000)
//   ftBoolean                     TBooleanField       int16, 0 false, any other true; true written as -1
//   ftDate, ftTime, ftDateTime    TDateField, ...     see platform/text/native_date_time.h
//   ftTimeStamp                   TSQLTimeStampField  TSQLTimeStamp
//   ftBytes                       TBytesField         Size bytes
//   ftVarBytes                    TVarBytesField      uint16 length, then Size bytes
//   ftBlob, ftGraphic, ...        TBlobField, ...     none: read through CreateBlobStream
//   ftMemo, ftFmtMemo             TMemoField          none: read through CreateBlobStream
//
// Reading a null field gives "" / 0 / false / the zero date, and Value gives
// Null. Conversions a field type does not offer raise EDatabaseError "Cannot
// access field '%s' as type %s". A string field cuts assigned text to its
// Size. Texts are the native 8-bit text; no code page is converted.
//
// Lifetime: a field belongs to its data set (persistent fields for the data
// set's life, default fields from opening to closing); a pointer to it stays
// valid for that time, so look fields up by name once, before a loop.
#ifndef MIROL_PLATFORM_FIELD_H
#define MIROL_PLATFORM_FIELD_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/currency.h"
#include "platform/data/db_types.h"
#include "platform/data/name_index.h"
#include "platform/text/text_format.h"
#include "platform/data/variant.h"

class TDataSet;
class TField;
struct TFieldReader;

using TFieldNotifyEvent = std::function<void(TField& sender)>;
//! Gives the text to show (display_text) or to edit for the field.
using TFieldGetTextEvent = std::function<void(TField& sender, std::string& text, bool display_text)>;
//! Stores an edited text into the field in place of SetAsString.
using TFieldSetTextEvent = std::function<void(TField& sender, const std::string& text)>;

class TField {
 public:
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;
  virtual ~TField();

  // ---- Identity and layout ----
  //! The owning data set; null until the field is added to one.
  TDataSet* DataSet() const { return dataset_; }
  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(std::string name);
  //! The caption; FieldName when none was set.
  const std::string& DisplayLabel() const;
  void SetDisplayLabel(std::string label) { display_label_ = std::move(label); }
  //! The name messages use: the label when set, else the field name.
  const std::string& DisplayName() const { return DisplayLabel(); }
  TFieldType DataType() const { return data_type_; }
  //! Characters of a string, bytes of a byte field, decimals of a BCD field,
  //! 0 for the other types.
  int Size() const { return size_; }
  //! Raises "Invalid field size" for a size the type cannot take, or when the
  //! data set is open.
  void SetSize(int size);
  //! Bytes of the native value in a record buffer (0 for BLOB fields).
  virtual int DataSize() const = 0;
  TFieldKind FieldKind() const { return field_kind_; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return field_kind_ == TFieldKind::fkCalculated; }
  bool Lookup() const { return field_kind_ == TFieldKind::fkLookup; }
  //! Kept in the data set's calculated-field area (calculated, lookup and
  //! internal-calc fields).
  bool InCalcArea() const { return field_kind_ != TFieldKind::fkData; }
  //! The 1-based number of the field's definition for a bound data field,
  //! 0 for other fields.
  int FieldNo() const { return field_no_; }
  //! Position in the data set's Fields.
  int Index() const { return index_; }
  //! Offset of the field's null byte inside the calculated-field area.
  int CalcOffset() const { return calc_offset_; }
  bool IsBlob() const { return IsBlobFieldType(data_type_); }

  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment) { alignment_ = alignment; }
  //! Whether the field may be changed: a data field, not read-only, of an
  //! open data set that can be modified. It does not ask for edit mode (a
  //! grid asks before it puts the data set into edit mode).
  bool CanModify() const;

  // ---- Lookup definition (fkLookup) ----
  //! The looked-up data set must outlive this field's data set's open time.
  TDataSet* LookupDataSet() const { return lookup_dataset_; }
  void SetLookupDataSet(TDataSet* dataset) { lookup_dataset_ = dataset; }
  //! Fields of this data set whose values are the key ("A;B").
  const std::string& KeyFields() const { return key_fields_; }
  void SetKeyFields(std::string names) { key_fields_ = std::move(names); }
  //! Fields of the looked-up data set matched with the key.
  const std::string& LookupKeyFields() const { return lookup_key_fields_; }
  void SetLookupKeyFields(std::string names) { lookup_key_fields_ = std::move(names); }
  //! Field of the looked-up data set whose value this field shows.
  const std::string& LookupResultField() const { return lookup_result_field_; }
  void SetLookupResultField(std::string name) { lookup_result_field_ = std::move(name); }

  // ---- Values ----
  bool IsNull() const;
  void Clear();
  std::string AsString() const { return GetAsString(); }
  void SetAsString(std::string_view value) { SetAsStringValue(value); }
  int32_t AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(int32_t value) { SetAsIntegerValue(value); }
  int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(int64_t value) { SetAsLargeIntValue(value); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double value) { SetAsFloatValue(value); }
  TCurrency AsCurrency() const { return GetAsCurrency(); }
  void SetAsCurrency(TCurrency value) { SetAsCurrencyValue(value); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(TDateTime value) { SetAsDateTimeValue(value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
  //! Null for a null field.
  TVariant Value() const;
  //! Null or Empty clears the field; other values convert to the field's type.
  void SetValue(const TVariant& value);
  //! The value as it was before the current edit began (Null while inserting).
  TVariant OldValue() const;
  //! The edit text (OnGetText with display_text false, else the field's own).
  std::string Text() const;
  //! OnSetText when assigned, else SetAsString.
  void SetText(std::string_view text);
  //! The text to show: OnGetText, else the field's display format.
  std::string DisplayText() const;
  //! Copies source's value (a null clears this field).
  void Assign(const TField& source);

  // ---- Native data ----
  //! Copies the native value into buffer (DataSize bytes) unless buffer is
  //! null; returns false for a null value or when there is no record.
  bool GetData(void* buffer) const;
  //! Stores a native value (DataSize bytes); null stores null.
  void SetData(const void* buffer);

  // ---- Events ----
  TFieldNotifyEvent OnChange;    // after a value was stored
  TFieldNotifyEvent OnValidate;  // before a value is stored; reads see the new value; may throw
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

 protected:
  TField(TFieldType data_type, int size);

  // Conversions, overridden per type; the base raises the access error.
  virtual std::string GetAsString() const;
  virtual void SetAsStringValue(std::string_view value);
  virtual int32_t GetAsInteger() const;
  virtual void SetAsIntegerValue(int32_t value);
  virtual int64_t GetAsLargeInt() const;  // default: AsInteger
  virtual void SetAsLargeIntValue(int64_t value);  // default: range-checked SetAsInteger
  virtual double GetAsFloat() const;
  virtual void SetAsFloatValue(double value);
  virtual TCurrency GetAsCurrency() const;  // default: AsFloat rounded half to even
  virtual void SetAsCurrencyValue(TCurrency value);  // default: SetAsFloat
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTimeValue(TDateTime value);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanValue(bool value);
  virtual TVariant GetAsVariant() const;  // REQUIRES: not null
  virtual void SetVarValue(const TVariant& value);  // REQUIRES: not Null/Empty
  //! The edit or display text of a non-null value, by the field's formats.
  virtual std::string GetText(bool display_text) const;
  //! Whether `size` is acceptable for the type (SetSize checks it).
  virtual bool IsValidSize(int size) const;

  //! A scratch buffer of DataSize bytes, for reading and writing native values.
  std::byte* ValueBuffer() const;
  //! The value of an 8-bit text field as text, into out (its capacity
  //! reused); false, out empty, for a null value or when there is no record.
  bool GetStringData(std::string& out) const;
  //! GetData and GetStringData inline, for the field classes' own reads
  //! (defined in platform/data/dataset.h, which their sources include).
  inline bool ReadData(void* dest) const;
  inline bool ReadString(std::string& out) const;
  [[noreturn]] void AccessError(std::string_view type_name) const;
  [[noreturn]] void RangeError(std::string_view value, std::string_view min,
                               std::string_view max) const;

 private:
  friend class TDataSet;
  friend class TFields;

  // Identity, set before the field is used.
  TDataSet* dataset_ = nullptr;  // owner; set when added to a data set
  std::string field_name_;
  std::string display_label_;  // empty: FieldName is shown
  const TFieldType data_type_;
  int size_;
  TFieldKind field_kind_ = TFieldKind::fkData;
  bool visible_ = true;
  bool read_only_ = false;
  bool required_ = false;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  TDataSet* lookup_dataset_ = nullptr;
  std::string key_fields_;
  std::string lookup_key_fields_;
  std::string lookup_result_field_;

  // Set by the data set when it binds its fields (opening).
  int field_no_ = 0;      // 1-based definition number, 0 when not bound
  int index_ = -1;        // position in Fields
  int calc_offset_ = -1;  // offset in the calculated area, -1 when none

  // The data set's own read of this field while it is bound
  // (TDataSet::SetFieldReader); null: its GetFieldData / GetFieldText.
  mutable const TFieldReader* reader_ = nullptr;

  // While OnValidate runs, reads see the value being stored.
  bool validating_ = false;
  const void* validating_value_ = nullptr;  // null: the new value is null

  mutable std::vector<std::byte> value_buffer_;  // DataSize bytes, reused
};

//! A data set's fields, in order. Owns them.
class TFields {
 public:
  TFields() = default;
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  //! REQUIRES: 0 <= index < Count().
  TField& operator[](int index) const { return *items_[static_cast<size_t>(index)]; }
  //! nullptr when no field has that name (compared without regard to case);
  //! the first of several. Constant time on average, however many fields.
  TField* FindField(std::string_view name) const;
  //! Raises EDatabaseError "Field '%s' not found" when absent.
  TField& FieldByName(std::string_view name) const;
  //! The bound data field of that definition number (the first of
  //! several), or nullptr. Constant time once the fields are bound.
  TField* FieldByNumber(int field_no) const;

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  friend class TDataSet;
  friend class TField;

  // Every change of the list, of a field's name or of its definition
  // number goes through here: the look-ups below are built again when next
  // asked.
  void Forget();
  // The last item was appended (the look-up by name grows with it).
  void Appended();

  std::vector<std::unique_ptr<TField>> items_;
  TNameIndex names_;  // the fields' names; told of every change by Forget
  // Per definition number, the position of its first field, -1 none;
  // empty until FieldByNumber builds it.
  mutable std::vector<int> by_number_;
};

//! A new field of the class the type maps to (see the table above), with the
//! given size; raises "Field '%s' is of an unknown type" (with `name`) for a
//! type without a field class.
std::unique_ptr<TField> CreateFieldForType(TFieldType type, int size, std::string_view name);

#endif  // MIROL_PLATFORM_FIELD_H
