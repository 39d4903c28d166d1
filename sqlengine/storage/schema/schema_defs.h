// The definitions that describe a table: the base of every definition
// (a name and an object ID), the sequence of an auto-increment column (also
// a database's source of object IDs), the field and the index definitions.
// Constraint definitions are in constraint_defs.h, the owning lists in
// def_lists.h.
//
// Definitions are plain values, created and freed by their lists and changed
// freely by their owner. Names hold at most 255 characters; longer names are
// cut when they are set.
//
// Stream forms (part of a saved table; all integers little-endian, booleans
// one byte 0 or 1, read as true when not 0). Every definition starts with
// the base part:
//   SIZE  CONTENT                               CODE write / read
//   1     name length n, 0..255                 10164 / 10166
//   n     name characters (read when n > 0)     10165 / 10167
//   4     ObjectID, signed                      10168 / 10169
// Sequence, after the base part:
//   1 DataType 10206/10212; 8 MinValue 10207/10213; 8 MaxValue 10208/10214;
//   8 LastValue 10209/10215; 8 Increment 10210/10216; 1 Cycled 10211/10217.
// Field, after the base part:
//   1 DataType 10170/10187; 1 FieldType 10171/10188; 4 Size 10172/10189;
//   for a BLOB data type (Blob, Memo, WideMemo):
//     1 BlobCompressionAlgorithm 10175/10192; 1 BlobCompressionMode
//     10176/10193; 4 BlobBlockSize 10177/10194;
//   for an auto-increment column type (12..19):
//     4 SequenceID 10178/10195; 8 AutoincIncrement 10685/10690;
//     8 AutoincInitialValue 10686/10691; 8 AutoincMinValue 10687/10692;
//     8 AutoincMaxValue 10688/10693; 1 AutoincCycled 10689/10694;
//   otherwise the DefaultValue in the value's stream form (variant.h).
//   The sizes, offsets and TableFieldNo are not stored: loading ends with
//   UpdateDataSize, and an auto-increment column loads with a null default.
// Index, after the base part (c columns):
//   1 IndexKind 10344/10349; 1 Unique 10345/10350; 1 Primary 10346/10351;
//   4 c, signed 10347/10352; 4 IndexObjectID 10348/10353; then per column:
//   1 name length m 10354/10358; m FieldName 10355/10359;
//   1 Descending 10356/10360; 1 CaseInsensitive 10357/10361.
// A short write or read raises the code beside the field with the stream's
// message (stream_io.h). A count or size that the rest of the stream
// cannot hold (a negative Size or column count, more columns than bytes
// left) fails as a short read of that field before anything is allocated.
//
// Other errors: 30009 "Sequence '%s' overflow"; 30007 "Unsuported data type
// '%s'" from SetFieldType; 30050 from UpdateDataSize of a data type that has
// no size.
//
// Thread safety: none; the owning table, cursor or statement serializes.
#ifndef MIROL_SQLENGINE_STORAGE_SCHEMA_DEFS_H
#define MIROL_SQLENGINE_STORAGE_SCHEMA_DEFS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io/stream.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/value/data_types.h"
#include "sqlengine/storage/value/variant.h"

// The base of every definition.
class TTesselMetaObjectDef {
 public:
  static constexpr std::size_t kMaxNameLength = 255;

  TTesselMetaObjectDef() = default;
  TTesselMetaObjectDef(const TTesselMetaObjectDef&) = delete;
  TTesselMetaObjectDef& operator=(const TTesselMetaObjectDef&) = delete;
  virtual ~TTesselMetaObjectDef() = default;

  // Copies Name and ObjectID; the descendants copy their own fields from a
  // source of their own class.
  virtual void Assign(const TTesselMetaObjectDef& source);
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;

  const std::string& Name() const { return name_; }
  // Cut to 255 characters.
  void SetName(std::string_view name);
  std::int32_t ObjectID() const { return object_id_; }
  void SetObjectID(std::int32_t object_id) { object_id_ = object_id; }

 private:
  std::string name_;           // compared without regard to case by the lists
  std::int32_t object_id_ = -1;  // within the database; -1: not assigned
};

// The generator of an auto-increment column's values.
class TTesselSequenceDef : public TTesselMetaObjectDef {
 public:
  TTesselSequenceDef() = default;

  void Assign(const TTesselMetaObjectDef& source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  // LastValue + Increment. Past MaxValue (or past the 64-bit range) a
  // cycling sequence restarts at MinValue; one that does not cycle raises
  // 30009 and keeps its last valid value, so every further call is refused
  // the same way. Only the upper bound is checked.
  virtual std::int64_t GetNextValue();

  TTesselDataType DataType() const { return data_type_; }
  void SetDataType(TTesselDataType data_type) { data_type_ = data_type; }
  std::int64_t MinValue() const { return min_value_; }
  void SetMinValue(std::int64_t value) { min_value_ = value; }
  std::int64_t MaxValue() const { return max_value_; }
  void SetMaxValue(std::int64_t value) { max_value_ = value; }
  std::int64_t LastValue() const { return last_value_; }
  void SetLastValue(std::int64_t value) { last_value_ = value; }
  std::int64_t Increment() const { return increment_; }
  void SetIncrement(std::int64_t value) { increment_ = value; }
  bool Cycled() const { return cycled_; }
  void SetCycled(bool cycled) { cycled_ = cycled; }

 private:
  TTesselDataType data_type_ = TTesselDataType::bdtCardinal;
  std::int64_t min_value_ = 0;             // where a cycling sequence restarts
  std::int64_t max_value_ = 4294967295LL;  // highest value handed out
  std::int64_t last_value_ = 0;            // last value handed out
  std::int64_t increment_ = 1;
  bool cycled_ = true;
};

// One column.
class TTesselFieldDef : public TTesselMetaObjectDef {
 public:
  static constexpr std::int32_t kDefaultBlobBlockSize = 102400;
  // Bytes a BLOB or variable-length string column takes in a stored row: a
  // reference to the value held apart.
  static constexpr std::int32_t kReferenceSize = 6;
  // A VarBytes column keeps, before its Size bytes, the count of them in
  // use (16 bits, little-endian), as the data-set field's own buffer does:
  // without it a shorter value would read back padded to Size.
  static constexpr std::int32_t kVarBytesLengthSize = 2;

  TTesselFieldDef() = default;

  // Copies everything but TableFieldNo; the default value gets data of its
  // own. REQUIRES: source is a TTesselFieldDef.
  void Assign(const TTesselMetaObjectDef& source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  // Sets the column type and length and recomputes the sizes; a column type
  // without a data type raises 30007 with its SQL name.
  void SetFieldType(TTesselFieldType field_type, std::int32_t size);
  // DataSize from DataType and Size; StoredSize 6 for BLOB and variable
  // string types, else DataSize.
  void UpdateDataSize();

  TTesselDataType DataType() const { return data_type_; }
  void SetDataType(TTesselDataType data_type) { data_type_ = data_type; }
  TTesselFieldType FieldType() const { return field_type_; }
  std::int32_t Size() const { return size_; }
  void SetSize(std::int32_t size) { size_ = size; }
  std::int32_t StoredSize() const { return stored_size_; }
  std::int32_t DataSize() const { return data_size_; }
  std::int32_t StoredOffset() const { return stored_offset_; }
  void SetStoredOffset(std::int32_t offset) { stored_offset_ = offset; }
  std::int32_t DataOffset() const { return data_offset_; }
  void SetDataOffset(std::int32_t offset) { data_offset_ = offset; }
  std::int32_t TableFieldNo() const { return table_field_no_; }
  void SetTableFieldNo(std::int32_t field_no) { table_field_no_ = field_no; }
  std::int32_t SequenceID() const { return sequence_id_; }
  void SetSequenceID(std::int32_t id) { sequence_id_ = id; }
  TTesselVariant& DefaultValue() { return default_value_; }
  const TTesselVariant& DefaultValue() const { return default_value_; }
  std::uint8_t BlobCompressionAlgorithm() const { return blob_compression_algorithm_; }
  void SetBlobCompressionAlgorithm(std::uint8_t value) { blob_compression_algorithm_ = value; }
  std::uint8_t BlobCompressionMode() const { return blob_compression_mode_; }
  void SetBlobCompressionMode(std::uint8_t value) { blob_compression_mode_ = value; }
  std::int32_t BlobBlockSize() const { return blob_block_size_; }
  void SetBlobBlockSize(std::int32_t value) { blob_block_size_ = value; }
  std::int64_t AutoincIncrement() const { return autoinc_increment_; }
  void SetAutoincIncrement(std::int64_t value) { autoinc_increment_ = value; }
  std::int64_t AutoincInitialValue() const { return autoinc_initial_value_; }
  void SetAutoincInitialValue(std::int64_t value) { autoinc_initial_value_ = value; }
  std::int64_t AutoincMinValue() const { return autoinc_min_value_; }
  void SetAutoincMinValue(std::int64_t value) { autoinc_min_value_ = value; }
  std::int64_t AutoincMaxValue() const { return autoinc_max_value_; }
  void SetAutoincMaxValue(std::int64_t value) { autoinc_max_value_ = value; }
  bool AutoincCycled() const { return autoinc_cycled_; }
  void SetAutoincCycled(bool value) { autoinc_cycled_ = value; }

 private:
  TTesselDataType data_type_ = TTesselDataType::bdtNone;  // derived from the column type
  TTesselFieldType field_type_ = kNoFieldType;            // as declared
  std::int32_t size_ = 0;            // characters of a string, bytes of Bytes/VarBytes
  std::int32_t stored_size_ = 0;     // bytes in a stored row
  std::int32_t data_size_ = 0;       // bytes in a record buffer
  std::int32_t stored_offset_ = 0;   // in a stored row (UpdateRecordLayout)
  std::int32_t data_offset_ = 0;     // in a record buffer (UpdateRecordLayout)
  std::int32_t table_field_no_ = 0;  // in the table's full list; neither copied nor saved
  std::int32_t sequence_id_ = -1;    // ObjectID of the column's sequence
  TTesselVariant default_value_;     // null: no default
  std::uint8_t blob_compression_algorithm_ = 0;  // 0 NONE, 1 ZLIB, 2 BZIP, 3 PPM
  std::uint8_t blob_compression_mode_ = 0;       // compression level
  std::int32_t blob_block_size_ = kDefaultBlobBlockSize;
  std::int64_t autoinc_increment_ = 1;
  std::int64_t autoinc_initial_value_ = 0;  // the sequence's first LastValue
  std::int64_t autoinc_min_value_ = 0;
  std::int64_t autoinc_max_value_ = 9223372036854775807LL;
  bool autoinc_cycled_ = false;
};

// One column of an index. Intentionally copyable.
struct TTesselIndexColumn {
  std::string FieldName;         // the indexed column; never empty when saved
  bool Descending = false;       // sorts descending
  bool CaseInsensitive = false;  // text compared without regard to case
};

// One index.
class TTesselIndexDef : public TTesselMetaObjectDef {
 public:
  TTesselIndexDef() = default;

  void Assign(const TTesselMetaObjectDef& source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  std::int32_t GetColumnCount() const { return static_cast<std::int32_t>(columns_.size()); }
  // REQUIRES: 0 <= index < GetColumnCount().
  TTesselIndexColumn& GetColumn(std::int32_t index) { return columns_[static_cast<std::size_t>(index)]; }
  const TTesselIndexColumn& GetColumn(std::int32_t index) const {
    return columns_[static_cast<std::size_t>(index)];
  }
  // Grows with empty columns at the end or drops the columns from `count` on.
  void SetColumnCount(std::int32_t count);

  std::uint8_t IndexKind() const { return index_kind_; }
  void SetIndexKind(std::uint8_t kind) { index_kind_ = kind; }
  bool Unique() const { return unique_; }
  void SetUnique(bool unique) { unique_ = unique; }
  bool Primary() const { return primary_; }
  void SetPrimary(bool primary) { primary_ = primary; }
  std::int32_t IndexObjectID() const { return index_object_id_; }
  void SetIndexObjectID(std::int32_t id) { index_object_id_ = id; }

 private:
  std::uint8_t index_kind_ = 0;  // every index the system builds has 0
  std::vector<TTesselIndexColumn> columns_;  // key columns in key order
  bool unique_ = false;
  bool primary_ = false;                 // the table's primary index
  std::int32_t index_object_id_ = -1;    // the built index object; -1 while none
};

#endif  // MIROL_SQLENGINE_STORAGE_SCHEMA_DEFS_H
