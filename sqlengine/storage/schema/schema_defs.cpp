// Copying, stream forms and sequence values of the definitions of
// schema_defs.h. The numbers passed with each stream field are its native
// error codes, as the layout tables in schema_defs.h list them.
#include "sqlengine/storage/schema/schema_defs.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <typeinfo>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/schema/def_stream_io.h"
#include "sqlengine/storage/base/stream_io.h"

namespace {

using D = TTesselDataType;

// A name with a one-byte length in front.
void WriteShortName(TStream& stream, const std::string& name, const TTesselError& length_code,
                    const TTesselError& text_code) {
  // The base name is already cut by SetName, but an index column's FieldName is a plain string
  // with no limit of its own. Without this cut a 300-character name would wrap to a length byte of
  // 44 (300 - 256); with it the first 255 characters are stored.
  const auto length = static_cast<std::uint8_t>(std::min<std::size_t>(name.size(), 255));
  WriteDefField(stream, length, length_code);
  // An empty name is just its zero length byte; ReadShortName skips the text on the same
  // condition, so the two stay in step.
  if (length > 0) SaveDataToStream(name.data(), length, stream, text_code);
}

std::string ReadShortName(TStream& stream, const TTesselError& length_code, const TTesselError& text_code) {
  // The length is one byte, so the string made from it takes at most 255 characters and needs no
  // check against the rest of the stream before it is allocated.
  const auto length = ReadDefField<std::uint8_t>(stream, length_code);
  std::string name(length, '\0');
  if (length > 0) LoadDataFromStream(name.data(), length, stream, text_code);
  return name;
}

// The widest column a loaded definition may give: its data size, two bytes
// per character and a terminator for wide text, stays a 32-bit value.
constexpr std::int32_t kMaxLoadedColumnLength = std::numeric_limits<std::int32_t>::max() / 2 - 1;

}  // namespace

// Raises the caller's code when fewer than `bytes` bytes remain, and moves nothing in the stream.
// A negative `bytes` fails whatever remains, which the loaders use to refuse negative counts and
// sizes. At position 90 of a 100-byte stream, a need of 13 raises with 90, 100, 13 and 10 as the
// message values.
void CheckStreamHolds(TStream& stream, std::int64_t bytes, const TTesselError& code) {
  // A position past the end would give a negative remainder; it counts as nothing left.
  const std::int64_t available = std::max<std::int64_t>(stream.Size() - stream.Position(), 0);
  if (bytes >= 0 && bytes <= available) return;
  throw ETesselException::WithFormat(code, tessel_error::kMsgStreamRead,
                                     {stream.Position(), stream.Size(), bytes, available});
}

// ---- TTesselMetaObjectDef --------------------------------------------------------

void TTesselMetaObjectDef::SetName(std::string_view name) {
  name_.assign(name.substr(0, kMaxNameLength));
}

void TTesselMetaObjectDef::Assign(const TTesselMetaObjectDef& source) {
  name_ = source.name_;
  object_id_ = source.object_id_;
}

// Each descendant's LoadFromStream calls this first, because the base part stands in front of its
// own fields.
void TTesselMetaObjectDef::LoadFromStream(TStream& stream) {
  name_ = ReadShortName(stream, kReadNameLength10166, kReadName10167);
  object_id_ = ReadDefField<std::int32_t>(stream, kReadObjectId10169);
}

void TTesselMetaObjectDef::SaveToStream(TStream& stream) const {
  WriteShortName(stream, name_, kWriteNameLength10164, kWriteName10165);
  WriteDefField(stream, object_id_, kWriteObjectId10168);
}

// ---- TTesselSequenceDef -----------------------------------------------------------

void TTesselSequenceDef::Assign(const TTesselMetaObjectDef& source) {
  // The base part is copied before the class of the source is known. With assertions compiled out,
  // a source of another class therefore passes on its name and object ID and leaves the sequence
  // fields as they were.
  TTesselMetaObjectDef::Assign(source);
  const auto* sequence = dynamic_cast<const TTesselSequenceDef*>(&source);
  assert(sequence != nullptr);
  if (sequence == nullptr) return;
  data_type_ = sequence->data_type_;
  min_value_ = sequence->min_value_;
  max_value_ = sequence->max_value_;
  last_value_ = sequence->last_value_;
  increment_ = sequence->increment_;
  cycled_ = sequence->cycled_;
}

std::int64_t TTesselSequenceDef::GetNextValue() {
  std::int64_t next = 0;
  // Adding first and comparing later is not enough: signed overflow is undefined in C++, and with
  // a MaxValue of 9223372036854775807 no 64-bit result could ever compare greater. The builtin
  // reports the overflow itself.
  const bool beyond_range = __builtin_add_overflow(last_value_, increment_, &next);
  if (beyond_range || next > max_value_) {
    // A refused value is never stored: the sequence stays at its last
    // valid value, as it is saved with the table.
    if (!cycled_) throw ETesselException(kSequenceOverflow30009, {Name()});
    // A restart hands out MinValue itself, not MinValue + Increment. With the default bounds, a
    // LastValue of 4294967295 plus 1 gives 4294967296, which is past MaxValue, so the call returns
    // 0 and the next one 1.
    next = min_value_;
  }
  last_value_ = next;
  return last_value_;
}

// The width of each read comes from its template type, so types and order must match SaveToStream
// exactly. After the base part a sequence takes 34 bytes: 1 + 4 * 8 + 1.
void TTesselSequenceDef::LoadFromStream(TStream& stream) {
  TTesselMetaObjectDef::LoadFromStream(stream);
  data_type_ = static_cast<D>(ReadDefField<std::uint8_t>(stream, kReadSequenceType10212));
  min_value_ = ReadDefField<std::int64_t>(stream, kReadSequenceMin10213);
  max_value_ = ReadDefField<std::int64_t>(stream, kReadSequenceMax10214);
  last_value_ = ReadDefField<std::int64_t>(stream, kReadSequenceLast10215);
  increment_ = ReadDefField<std::int64_t>(stream, kReadSequenceIncrement10216);
  cycled_ = ReadDefFlag(stream, kReadSequenceCycled10217);
}

void TTesselSequenceDef::SaveToStream(TStream& stream) const {
  TTesselMetaObjectDef::SaveToStream(stream);
  // The cast fixes the field at one byte, whatever the underlying type of the enum is.
  WriteDefField(stream, static_cast<std::uint8_t>(data_type_), kWriteSequenceType10206);
  WriteDefField(stream, min_value_, kWriteSequenceMin10207);
  WriteDefField(stream, max_value_, kWriteSequenceMax10208);
  WriteDefField(stream, last_value_, kWriteSequenceLast10209);
  WriteDefField(stream, increment_, kWriteSequenceIncrement10210);
  WriteDefFlag(stream, cycled_, kWriteSequenceCycled10211);
}

// ---- TTesselFieldDef -------------------------------------------------------------

void TTesselFieldDef::Assign(const TTesselMetaObjectDef& source) {
  TTesselMetaObjectDef::Assign(source);
  // Every table open copies its columns: the exact class is told by its
  // type, without the walk a dynamic_cast makes.
  const auto* field = typeid(source) == typeid(TTesselFieldDef) ? static_cast<const TTesselFieldDef*>(&source)
                                                                 : dynamic_cast<const TTesselFieldDef*>(&source);
  assert(field != nullptr);
  if (field == nullptr) return;
  data_type_ = field->data_type_;
  field_type_ = field->field_type_;
  // Sizes and offsets are taken over as they stand, not recomputed, so the copy describes the same
  // record layout as its source. The table field number is left out, and the target keeps its own.
  size_ = field->size_;
  stored_size_ = field->stored_size_;
  data_size_ = field->data_size_;
  stored_offset_ = field->stored_offset_;
  data_offset_ = field->data_offset_;
  sequence_id_ = field->sequence_id_;
  // The copy must not depend on the source's default value, since the source can be freed by its
  // list while the copy lives on.
  default_value_.Assign(field->default_value_, true);
  blob_compression_algorithm_ = field->blob_compression_algorithm_;
  blob_compression_mode_ = field->blob_compression_mode_;
  blob_block_size_ = field->blob_block_size_;
  autoinc_increment_ = field->autoinc_increment_;
  autoinc_initial_value_ = field->autoinc_initial_value_;
  autoinc_min_value_ = field->autoinc_min_value_;
  autoinc_max_value_ = field->autoinc_max_value_;
  autoinc_cycled_ = field->autoinc_cycled_;
}

void TTesselFieldDef::SetFieldType(TTesselFieldType field_type, std::int32_t size) {
  field_type_ = field_type;
  data_type_ = FieldTypeToDataType(field_type);
  if (data_type_ == D::bdtNone) {
    throw ETesselException(kUnsupportedDataType30007, {FieldTypeToSQLName(field_type)});
  }
  // UpdateDataSize works from data_type_ and size_, so both must be set before it is called.
  // SetDataType and SetSize do not call it; after using them the caller has to.
  size_ = size;
  UpdateDataSize();
}

void TTesselFieldDef::UpdateDataSize() {
  data_size_ = static_cast<std::int32_t>(DataTypeSize(data_type_, size_));
  // The count of used bytes is part of the column's room in the record: if the type's size for a
  // Size of 10 is 10, the column takes 12.
  if (data_type_ == D::bdtVarBytes) data_size_ += kVarBytesLengthSize;
  // The six bytes are two fewer than the BLOB reference in a record buffer, whose last two bytes
  // hold the ownership mark that a stored row does not need.
  stored_size_ = IsBlobDataType(data_type_) || IsVarcharDataType(data_type_) ? kReferenceSize
                                                                              : data_size_;
}

void TTesselFieldDef::LoadFromStream(TStream& stream) {
  // An auto-increment column has no default value in the stream, so a definition that is loaded
  // again would otherwise keep the default of its earlier column.
  default_value_.Clear(D::bdtNone);
  TTesselMetaObjectDef::LoadFromStream(stream);
  data_type_ = static_cast<D>(ReadDefField<std::uint8_t>(stream, kReadFieldDataType10187));
  field_type_ = static_cast<TTesselFieldType>(ReadDefField<std::uint8_t>(stream, kReadFieldFieldType10188));
  size_ = ReadDefField<std::int32_t>(stream, kReadFieldSize10189);
  // A negative length would give the column a negative size in the record,
  // and one past the 32-bit range a size that wraps.
  if (size_ < 0) CheckStreamHolds(stream, size_, kReadFieldSize10189);
  // The limit is 2147483647 / 2 - 1 = 1073741822 characters. Two bytes each plus a two-byte
  // terminator make 2147483646, which still fits in 32 bits.
  if (!IsBlobDataType(data_type_) && size_ > kMaxLoadedColumnLength) {
    throw ETesselException(kReadFieldSize10189, {stream.Position(), stream.Size(), std::int64_t{size_}, 0});
  }
  // The types read above decide which fields follow, so they have to be loaded before these
  // branches. The BLOB test looks at the data type, the auto-increment test at the declared column
  // type.
  if (IsBlobDataType(data_type_)) {
    blob_compression_algorithm_ = ReadDefField<std::uint8_t>(stream, kReadFieldBlobAlgorithm10192);
    blob_compression_mode_ = ReadDefField<std::uint8_t>(stream, kReadFieldBlobMode10193);
    blob_block_size_ = ReadDefField<std::int32_t>(stream, kReadFieldBlobBlockSize10194);
  }
  if (IsAutoIncFieldType(field_type_)) {
    sequence_id_ = ReadDefField<std::int32_t>(stream, kReadFieldSequenceId10195);
    autoinc_increment_ = ReadDefField<std::int64_t>(stream, kReadFieldAutoincIncrement10690);
    autoinc_initial_value_ = ReadDefField<std::int64_t>(stream, kReadFieldAutoincInitial10691);
    autoinc_min_value_ = ReadDefField<std::int64_t>(stream, kReadFieldAutoincMin10692);
    autoinc_max_value_ = ReadDefField<std::int64_t>(stream, kReadFieldAutoincMax10693);
    autoinc_cycled_ = ReadDefFlag(stream, kReadFieldAutoincCycled10694);
  } else {
    default_value_.LoadFromStream(stream);
  }
  // Only the sizes are derived here. The offsets depend on the other columns too and are not set
  // by loading.
  UpdateDataSize();
}

void TTesselFieldDef::SaveToStream(TStream& stream) const {
  TTesselMetaObjectDef::SaveToStream(stream);
  WriteDefField(stream, static_cast<std::uint8_t>(data_type_), kWriteFieldDataType10170);
  WriteDefField(stream, static_cast<std::uint8_t>(field_type_), kWriteFieldFieldType10171);
  WriteDefField(stream, size_, kWriteFieldSize10172);
  // These branches must test the same conditions in the same order as LoadFromStream, or each
  // later field is read from the wrong place. The BLOB part takes 6 bytes, the auto-increment part
  // 37 (4 + 4 * 8 + 1).
  if (IsBlobDataType(data_type_)) {
    WriteDefField(stream, blob_compression_algorithm_, kWriteFieldBlobAlgorithm10175);
    WriteDefField(stream, blob_compression_mode_, kWriteFieldBlobMode10176);
    WriteDefField(stream, blob_block_size_, kWriteFieldBlobBlockSize10177);
  }
  if (IsAutoIncFieldType(field_type_)) {
    WriteDefField(stream, sequence_id_, kWriteFieldSequenceId10178);
    WriteDefField(stream, autoinc_increment_, kWriteFieldAutoincIncrement10685);
    WriteDefField(stream, autoinc_initial_value_, kWriteFieldAutoincInitial10686);
    WriteDefField(stream, autoinc_min_value_, kWriteFieldAutoincMin10687);
    WriteDefField(stream, autoinc_max_value_, kWriteFieldAutoincMax10688);
    WriteDefFlag(stream, autoinc_cycled_, kWriteFieldAutoincCycled10689);
  } else {
    default_value_.SaveToStream(stream);
  }
}

// ---- TTesselIndexDef -------------------------------------------------------------

namespace {
// The fewest bytes one stored index column takes: its length byte and two
// flags.
constexpr std::int64_t kMinIndexColumnBytes = 3;
}  // namespace

void TTesselIndexDef::SetColumnCount(std::int32_t count) {
  // A negative count would turn into a huge unsigned size, so it is treated as 0 and empties the
  // list.
  columns_.resize(static_cast<std::size_t>(std::max(count, 0)));
}

void TTesselIndexDef::Assign(const TTesselMetaObjectDef& source) {
  TTesselMetaObjectDef::Assign(source);
  const auto* index = dynamic_cast<const TTesselIndexDef*>(&source);
  assert(index != nullptr);
  if (index == nullptr) return;
  index_kind_ = index->index_kind_;
  unique_ = index->unique_;
  primary_ = index->primary_;
  index_object_id_ = index->index_object_id_;
  columns_ = index->columns_;
}

void TTesselIndexDef::LoadFromStream(TStream& stream) {
  TTesselMetaObjectDef::LoadFromStream(stream);
  index_kind_ = ReadDefField<std::uint8_t>(stream, kReadIndexKind10349);
  unique_ = ReadDefFlag(stream, kReadIndexUnique10350);
  primary_ = ReadDefFlag(stream, kReadIndexPrimary10351);
  const auto count = ReadDefField<std::int32_t>(stream, kReadIndexColumnCount10352);
  // The 4 stands for the IndexObjectID that comes before the columns. A count of 1000000 needs at
  // least 3000004 bytes; the product is 64-bit, so no count can wrap it. Longer names can still
  // run short later, at their own read.
  CheckStreamHolds(stream, count < 0 ? -1 : 4 + count * kMinIndexColumnBytes, kReadIndexColumnCount10352);
  SetColumnCount(count);
  index_object_id_ = ReadDefField<std::int32_t>(stream, kReadIndexObjectId10353);
  // Resizing keeps columns from an earlier load, but each of their three members is overwritten
  // here, so no old value survives.
  for (TTesselIndexColumn& column : columns_) {
    column.FieldName = ReadShortName(stream, kReadIndexColumnNameLength10358, kReadIndexColumnName10359);
    column.Descending = ReadDefFlag(stream, kReadIndexDescending10360);
    column.CaseInsensitive = ReadDefFlag(stream, kReadIndexCaseInsensitive10361);
  }
}

void TTesselIndexDef::SaveToStream(TStream& stream) const {
  TTesselMetaObjectDef::SaveToStream(stream);
  WriteDefField(stream, index_kind_, kWriteIndexKind10344);
  WriteDefFlag(stream, unique_, kWriteIndexUnique10345);
  WriteDefFlag(stream, primary_, kWriteIndexPrimary10346);
  // The count comes from the same vector the loop below walks, so it matches the number of columns
  // written.
  WriteDefField(stream, GetColumnCount(), kWriteIndexColumnCount10347);
  WriteDefField(stream, index_object_id_, kWriteIndexObjectId10348);
  for (const TTesselIndexColumn& column : columns_) {
    WriteShortName(stream, column.FieldName, kWriteIndexColumnNameLength10354, kWriteIndexColumnName10355);
    WriteDefFlag(stream, column.Descending, kWriteIndexDescending10356);
    WriteDefFlag(stream, column.CaseInsensitive, kWriteIndexCaseInsensitive10357);
  }
}
