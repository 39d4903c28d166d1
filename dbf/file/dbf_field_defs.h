// TDbfFieldDef: one field of a DBF table in both vocabularies, the native
// type letter with size and decimal count, and the data-set field type;
// TDbfFieldDefs, the table's ordered collection of them.
//
// Native type -> field type (applied whenever the native type is set):
//   +  autoincrement        @, T  date-time       B  BLOB       C  string
//   D  date                 G     dBase OLE       I  integer    L  Boolean
//   M  memo                 O     float
//   N, F with decimals > 0: float; with 0 decimals: size <= 4 small integer,
//     otherwise float when use-float-fields is on, else size <= 9 integer,
//     larger large integer
//   any other letter: unknown (the native type becomes 0)
// Field type -> native type (applied whenever the field type is set):
//   string, fixed string, wide string C; small integer, float, currency,
//   large integer N; integer I in dBase 7 tables, N otherwise; Boolean L;
//   date D; date-time @; autoincrement +; BLOB B; memo M; dBase OLE G; any
//   other clears both.
// Size normalisation (after the native type, size or precision is set):
//   +, I: 4/0   @, D, O: 8/0   B, G, M: 10/0   L: 1/0
//   C: size 0..254 (above 253 becomes 254), precision 0
//   F, N: size 0..20, precision at most size - 2 and not below 0
//
// A definition read from a table file also carries the field's width in the
// record as the file gives it (Width); values are read and written across
// that width, so a field wider than its normalised size (a C field of 255,
// an N field of 25) is neither cut nor misaligned.
#ifndef MIROL_DBF_DBF_FIELD_DEFS_H
#define MIROL_DBF_DBF_FIELD_DEFS_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/base/dbf_common.h"
#include "platform/data/db_types.h"

class TFieldDef;
class TDbfFieldDefs;

class TDbfFieldDef {
 public:
  explicit TDbfFieldDef(TDbfFieldDefs* collection);

  // ---- Identity ----
  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(std::string name) { field_name_ = std::move(name); }
  //! The display name is the field name.
  const std::string& DisplayName() const { return field_name_; }
  //! Position in the collection.
  int Index() const { return index_; }

  // ---- Types and size ----
  TFieldType FieldType() const { return field_type_; }
  void SetFieldType(TFieldType type);
  //! The type letter, 0 when unknown.
  char NativeFieldType() const { return native_field_type_; }
  //! Takes a lower-case letter as its upper-case one.
  void SetNativeFieldType(char letter);
  int Size() const { return size_; }
  void SetSize(int size);
  int Precision() const { return precision_; }
  void SetPrecision(int precision);
  //! Native types B, G and M.
  bool IsBlob() const;

  // ---- Place in the record ----
  //! Offset of the field in the record (1 for the first field).
  int Offset() const { return offset_; }
  void SetOffset(int offset) { offset_ = offset; }
  //! Bytes of the field in the record: the file's width for a field read
  //! from a table, Size for one made here.
  int Width() const { return width_ >= 0 ? width_ : size_; }
  void SetWidth(int width) { width_ = width; }

  // ---- Constraints ----
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  bool IsLockField() const { return is_lock_field_; }
  void SetIsLockField(bool on) { is_lock_field_ = on; }
  //! Default, minimum and maximum values, each Size bytes in the stored
  //! form; meaningful only when the matching flag is set.
  bool HasDefault() const { return has_default_; }
  bool HasMin() const { return has_min_; }
  bool HasMax() const { return has_max_; }
  const uint8_t* DefaultBuf() const { return values_.data(); }
  const uint8_t* MinBuf() const { return values_.data() + size_; }
  const uint8_t* MaxBuf() const { return values_.data() + 2 * size_; }
  //! Copies up to Size bytes of data into the value buffer and sets its flag.
  void SetDefault(const uint8_t* data, int length);
  void SetMin(const uint8_t* data, int length);
  void SetMax(const uint8_t* data, int length);

  // ---- Autoincrement (native type +) ----
  //! File offset of the stored next value, 0 when none.
  int64_t AutoIncPosition() const { return auto_inc_position_; }
  void SetAutoIncPosition(int64_t position) { auto_inc_position_ = position; }
  uint32_t NextAutoInc() const { return next_auto_inc_; }
  void SetNextAutoInc(uint32_t value) { next_auto_inc_ = value; }

  //! Index of the definition this one was copied from, -1 when none.
  int CopyFrom() const { return copy_from_; }

  //! Copies every attribute of another definition.
  void Assign(const TDbfFieldDef& source);
  //! Takes name, type, size, precision and required flag of a framework
  //! definition; the native type follows from the type, sizes that are not
  //! given take the defaults (integer 9, or 4 in dBase 7; small integer 4;
  //! float 18.9; currency 16.2; date-time 8; large integer 18).
  void Assign(const TFieldDef& source);
  //! Gives a framework definition this field's name, type, size and flag.
  void AssignTo(TFieldDef& dest) const;

 private:
  friend class TDbfFieldDefs;

  TDbfFormatVersion Version() const;
  bool UseFloatFields() const;
  void NativeToFieldType();
  void FieldTypeToNative();
  void NormaliseSize();
  void ResizeValues();
  void SetValue(int part, bool& flag, const uint8_t* data, int length);

  TDbfFieldDefs* collection_;          // owner; outlives the definition
  int index_ = -1;
  std::string field_name_;
  TFieldType field_type_ = TFieldType::ftUnknown;
  char native_field_type_ = 0;
  int size_ = 0;
  int precision_ = 0;
  int width_ = -1;                     // -1: Size
  int offset_ = 0;
  bool required_ = false;
  bool is_lock_field_ = false;
  std::vector<uint8_t> values_;        // default, minimum, maximum: Size bytes each
  bool has_default_ = false;
  bool has_min_ = false;
  bool has_max_ = false;
  int64_t auto_inc_position_ = 0;
  uint32_t next_auto_inc_ = 0;
  int copy_from_ = -1;
};

class TDbfFieldDefs {
 public:
  TDbfFieldDefs() = default;
  TDbfFieldDefs(const TDbfFieldDefs&) = delete;
  TDbfFieldDefs& operator=(const TDbfFieldDefs&) = delete;

  TDbfFormatVersion Version() const { return version_; }
  void SetVersion(TDbfFormatVersion version) { version_ = version; }
  bool UseFloatFields() const { return use_float_fields_; }
  void SetUseFloatFields(bool on) { use_float_fields_ = on; }

  int Count() const { return static_cast<int>(items_.size()); }
  //! REQUIRES: 0 <= index < Count().
  TDbfFieldDef& operator[](int index) { return *items_[static_cast<size_t>(index)]; }
  const TDbfFieldDef& operator[](int index) const { return *items_[static_cast<size_t>(index)]; }
  //! Appends an empty definition; the reference lives until Clear.
  TDbfFieldDef& Add();
  void Clear() { items_.clear(); }
  //! The first definition whose name equals `name` upper-cased (ASCII);
  //! nullptr when none.
  TDbfFieldDef* FindField(std::string_view name);
  const TDbfFieldDef* FindField(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<TDbfFieldDef>> items_;
  TDbfFormatVersion version_ = TDbfFormatVersion::fvDBase4;
  bool use_float_fields_ = true;
};

#endif  // MIROL_DBF_DBF_FIELD_DEFS_H
