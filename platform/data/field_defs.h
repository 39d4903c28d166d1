// TFieldDefs: the list of field definitions a data set reports for its
// underlying data (name, type, size, precision, required flag), from which
// the data set creates its default fields and to which it binds persistent
// fields. Names are looked up without regard to (ASCII) case.
//
// A definition's FieldNo is its 1-based position in the list; data sets use
// it to find a field's data in their record buffers.
#ifndef MIROL_PLATFORM_FIELD_DEFS_H
#define MIROL_PLATFORM_FIELD_DEFS_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/db_types.h"
#include "platform/data/name_index.h"
#include "platform/data/same_name.h"

class TFieldDefs;

class TFieldDef {
 public:
  TFieldDef(std::string name, TFieldType data_type, int size, bool required, int field_no)
      : name_(std::move(name)), data_type_(data_type), size_(size), required_(required),
        field_no_(field_no) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string name);
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType type) { data_type_ = type; }
  //! Characters of a string, bytes of a byte field, decimals of a BCD field.
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }
  //! Total digits of a BCD field.
  int Precision() const { return precision_; }
  void SetPrecision(int precision) { precision_ = precision; }
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  TFieldAttributes Attributes() const { return attributes_; }
  void SetAttributes(TFieldAttributes attributes) { attributes_ = attributes; }
  //! 1-based position in the list.
  int FieldNo() const { return field_no_; }

 private:
  friend class TFieldDefs;

  std::string name_;
  TFieldType data_type_;
  int size_;
  int precision_ = 0;
  bool required_;
  TFieldAttributes attributes_;
  int field_no_;  // kept equal to the position + 1 by TFieldDefs
  TFieldDefs* owner_ = nullptr;  // the list holding it, told of a new name; set by TFieldDefs::Add
};

class TFieldDefs {
 public:
  TFieldDefs() = default;
  TFieldDefs(const TFieldDefs&) = delete;
  TFieldDefs& operator=(const TFieldDefs&) = delete;

  //! Appends a definition; the name must not be taken ("Duplicate field name
  //! '%s'"). The reference stays valid until Clear or Assign.
  TFieldDef& Add(std::string name, TFieldType data_type, int size = 0, bool required = false);
  void Clear();
  //! Copies every definition of source.
  void Assign(const TFieldDefs& source);
  int Count() const { return static_cast<int>(items_.size()); }
  //! REQUIRES: 0 <= index < Count().
  TFieldDef& operator[](int index) { return *items_[static_cast<size_t>(index)]; }
  const TFieldDef& operator[](int index) const { return *items_[static_cast<size_t>(index)]; }
  //! -1 when no definition has that name; the first of several (a rename
  //! may make two alike). Constant time on average, however long the list.
  int IndexOf(std::string_view name) const;
  //! nullptr when absent.
  TFieldDef* FindDef(std::string_view name);
  const TFieldDef* FindDef(std::string_view name) const;
  //! Raises EDatabaseError "Field '%s' not found" when absent.
  TFieldDef& Find(std::string_view name);

  //! Whether the definitions describe the current data (reset by Clear).
  bool Updated() const { return updated_; }
  void SetUpdated(bool updated) { updated_ = updated; }

 private:
  friend class TFieldDef;

  std::vector<std::unique_ptr<TFieldDef>> items_;
  bool updated_ = false;
  TNameIndex names_;  // the items' names, told of every change
};

#endif  // MIROL_PLATFORM_FIELD_DEFS_H
