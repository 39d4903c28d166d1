// BLOB values of a table's rows (see blob_registry.h for the reference in a
// record and the block): opening a value as a stream, storing a written
// stream into a record buffer, and freeing blocks by their owner.
#include <cstring>
#include <limits>

#include "sqlengine/storage/stream/blob_registry.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/table/table_data.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/stream/temporary_stream.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/value/value_convert.h"

namespace {

// In this mode OpenBlobStream starts from an empty stream even when the field holds a value; any
// other mode loads the stored value first.
constexpr std::uint8_t kBlobModeWrite = 0;

// Frees a block by its handle; 10118 when the handle holds none.
void FreeHandle(std::uint32_t handle) {
  // Free reports an unknown handle by returning false, which becomes an exception here.
  if (!TesselBlobRegistry().Free(handle)) throw ETesselException(kNilPointer10118);
}

}  // namespace

// Fills only what the column definition decides. Block count, uncompressed size and start offset
// belong to a stored value, so OpenBlobStream sets them when it loads one.
TTesselCompressedStreamInfo TTesselTableData::BlobStreamInfo(const TTesselFieldDef& field) {
  if (field.BlobBlockSize() <= 0) throw ETesselException(kStreamBlockSizeZero10420);
  TTesselCompressedStreamInfo info;
  info.block_size = field.BlobBlockSize();
  info.algorithm = field.BlobCompressionAlgorithm();
  info.mode = field.BlobCompressionMode();
  return info;
}

std::unique_ptr<TTesselLocalBLOBStream> TTesselTableData::OpenBlobStream(TTesselCursor& cursor, bool /*new_row*/,
                                                                          std::int32_t field_no, std::uint8_t mode) {
  TTesselTableAccess access(*this, false);
  const TTesselFieldDef& field = FieldDefs().GetItem(field_no);
  TTesselCompressedStreamInfo info = BlobStreamInfo(field);
  auto data = std::make_unique<TTesselTemporaryStream>();
  const std::uint8_t* record = cursor.RecordBuffer();
  // A set null bit means the field has no value, so its reference is not followed and the stream
  // starts empty.
  if (mode == kBlobModeWrite || record == nullptr || GetBit(field_no, record)) {
    return std::make_unique<TTesselLocalBLOBStream>(std::move(data), info, true, field_no, mode, &cursor);
  }
  const std::uint8_t* block = TesselBlobRegistry().Find(ReadBlobHandle(record + field.DataOffset()));
  if (block == nullptr) throw ETesselException(kNilPointer10112);
  // This is the length of the bytes as stored in the block; the uncompressed size is kept apart
  // and goes into info below.
  const std::int64_t length = BlobBlockDataLength(block);
  // The stream works on its own copy of the bytes, so WriteBlob can free the field's old block
  // while the stream is still open.
  if (length > 0) data->WriteBuffer(block + kBlobBlockHeaderBytes, length);
  // The copy left the position at the end; reading has to start at the first byte.
  data->SetPosition(0);
  info.block_count = BlobBlockCount(block);
  info.uncompressed_size = BlobBlockSize(block);
  info.start_offset = 0;
  return std::make_unique<TTesselLocalBLOBStream>(std::move(data), info, false, field_no, mode, &cursor);
}

void TTesselTableData::WriteBlob(TTesselCursor& cursor, std::int32_t field_no, TTesselLocalBLOBStream& stream) {
  TTesselTableAccess access(*this, false);
  // An untouched stream leaves the record's reference, mark and null bit as they are.
  if (!stream.Modified()) return;
  std::uint8_t* record = cursor.RecordBuffer();
  if (record == nullptr) throw ETesselException(kNilPointer10112);
  const TTesselFieldDef& field = FieldDefs().GetItem(field_no);
  std::uint8_t* reference = record + field.DataOffset();
  // Only a block marked as owned by the buffer may be freed here. An unowned one still belongs to
  // the stored row, and ReleaseReplacedBlobs deals with it.
  const bool owned = !GetBit(field_no, record) && ReadBlobMark(reference) == kBlobOwnedByBuffer;
  if (stream.Size() == 0) {
    if (owned) FreeBlob(record, field_no);
    // The handle must become 0 as well as the field null: ReleaseReplacedBlobs compares handles
    // even for a null field, and would keep the stored block if its handle were still here.
    WriteBlobHandle(reference, 0);
    SetBit(true, field_no, record);
    return;
  }
  if (owned) FreeBlob(record, field_no);
  TStream& data = stream.DataStream();
  const std::int64_t length = data.Size();
  const std::int64_t block_count = stream.BlobStream().BlockCount();
  // The block header takes the count as 32 bits, so a larger one is refused before the cast below.
  if (block_count > std::numeric_limits<std::int32_t>::max()) {
    throw ETesselException(kStreamRead10117, {0, length, length, 0});
  }
  TTesselMemoryPtr block = NewBlobBlock(static_cast<std::int32_t>(block_count), stream.Size(), length);
  data.SetPosition(0);
  std::int64_t read = 0;
  try {
    read = length > 0 ? data.Read(block.get() + kBlobBlockHeaderBytes, length) : 0;
  } catch (const EStreamError&) {
    // A failed read counts as no bytes read, so it ends in the same 10117 as a short read.
    read = 0;
  }
  if (read != length) throw ETesselException(kStreamRead10117, {0, length, length, read});
  // Registered only once it is completely filled; until then the local pointer owns the block and
  // releases it if an exception leaves the method.
  WriteBlobHandle(reference, TesselBlobRegistry().Register(std::move(block)));
  // Lets FreeRecordBlobs free the block if the buffer is abandoned, and tells ReleaseReplacedBlobs
  // that the field has a new value.
  WriteBlobMark(reference, kBlobOwnedByBuffer);
  SetBit(false, field_no, record);
}

void TTesselTableData::WriteBlobValue(TTesselCursor& cursor, std::int32_t field_no, const TTesselVariant& value) {
  std::uint8_t* record = cursor.RecordBuffer();
  if (record == nullptr) throw ETesselException(kNilPointer10112);
  const TTesselFieldDef& field = FieldDefs().GetItem(field_no);
  const std::uint8_t* data = nullptr;
  std::int64_t length = 0;
  // Must live until the stream is written, because data may point into it.
  TTesselStoredValue converted;
  if (!value.IsNull() && IsBlobDataType(value.DataType())) {
    data = value.Data();
    length = value.DataSize();
  } else if (!value.IsNull() && IsTextDataType(value.DataType())) {
    // A text of the other width is converted, so a wide memo never holds
    // ANSI bytes nor a memo UTF-16 ones.
    ConvertStoredValue(value.Data(), value.DataType(), field.DataType(), converted, value.DataSize());
    data = converted.Data();
    length = TextBufferLength(data, DataTypeToFieldType(field.DataType()), converted.Size());
  } else if (!value.IsNull()) {
    // Any other value is written as its text.
    const std::string text = value.GetAsString();
    // The size passed includes the terminating zero: a text of 3 bytes is passed as 4.
    ConvertStoredValue(text.c_str(), TTesselDataType::bdtVarchar, field.DataType(), converted,
                       static_cast<std::int64_t>(text.size()) + 1);
    data = converted.Data();
    length = TextBufferLength(data, DataTypeToFieldType(field.DataType()), converted.Size());
  }
  // A null value leaves length at 0, so null and empty values both end up as a null field.
  if (length <= 0) {
    if (IsBlobOwnedByBuffer(record, field_no)) FreeBlob(record, field_no);
    WriteBlobHandle(record + field.DataOffset(), 0);
    SetBit(true, field_no, record);
    return;
  }
  std::unique_ptr<TTesselLocalBLOBStream> stream = OpenBlobStream(cursor, true, field_no, kBlobModeWrite);
  stream->WriteBuffer(data, length);
  WriteBlob(cursor, field_no, *stream);
}

// Frees the block whatever its ownership mark says, so callers must decide that first. The field
// is left null with handle 0, which makes a second call return without freeing twice.
void TTesselTableData::FreeBlob(std::uint8_t* record, std::int32_t field_no) {
  if (!has_blob_fields_ || GetBit(field_no, record)) return;
  TTesselTableAccess access(*this, false);
  std::uint8_t* reference = record + FieldDefs().GetItem(field_no).DataOffset();
  const std::uint32_t handle = ReadBlobHandle(reference);
  if (handle == 0) throw ETesselException(kNilPointer10118);
  FreeHandle(handle);
  WriteBlobHandle(reference, 0);
  SetBit(true, field_no, record);
}

// For a buffer that is given up: blocks still belonging to a stored row are left alone.
void TTesselTableData::FreeRecordBlobs(std::uint8_t* record) {
  if (!has_blob_fields_ || record == nullptr) return;
  const TTesselFieldDefs& fields = FieldDefs();
  for (std::int32_t field_no = 0; field_no < fields.GetCount(); ++field_no) {
    if (IsBlobDataType(fields.GetItem(field_no).DataType()) && IsBlobOwnedByBuffer(record, field_no)) {
      FreeBlob(record, field_no);
    }
  }
}

// Unlike FreeRecordBlobs this ignores the ownership mark, so it suits only a record whose blocks
// nothing else will use.
void TTesselTableData::FreeAllRecordBlobs(std::uint8_t* record) {
  if (!has_blob_fields_ || record == nullptr) return;
  const TTesselFieldDefs& fields = FieldDefs();
  for (std::int32_t field_no = 0; field_no < fields.GetCount(); ++field_no) {
    if (IsBlobDataType(fields.GetItem(field_no).DataType())) FreeBlob(record, field_no);
  }
}

void TTesselTableData::MarkRecordBlobs(bool owned, std::uint8_t* record) {
  if (!has_blob_fields_ || record == nullptr) return;
  const TTesselFieldDefs& fields = FieldDefs();
  for (std::int32_t field_no = 0; field_no < fields.GetCount(); ++field_no) {
    // A null field has no block to own, so its mark is not touched.
    if (IsBlobDataType(fields.GetItem(field_no).DataType()) && !GetBit(field_no, record)) {
      SetBlobOwnedByBuffer(owned, record, field_no);
    }
  }
}

bool TTesselTableData::IsBlobOwnedByBuffer(const std::uint8_t* record, std::int32_t field_no) const {
  if (GetBit(field_no, record)) return false;
  return ReadBlobMark(record + FieldDefs().GetItem(field_no).DataOffset()) == kBlobOwnedByBuffer;
}

// Does not look at the null bit; MarkRecordBlobs and ReleaseReplacedBlobs test it before calling.
void TTesselTableData::SetBlobOwnedByBuffer(bool owned, std::uint8_t* record, std::int32_t field_no) {
  WriteBlobMark(record + FieldDefs().GetItem(field_no).DataOffset(),
                owned ? kBlobOwnedByBuffer : kBlobNotOwnedByBuffer);
}

// Compares the stored row with the record that takes its place, releases the blocks only the old
// row names, and hands the new blocks over to the stored row.
void TTesselTableData::ReleaseReplacedBlobs(const std::uint8_t* stored_row, std::uint8_t* new_record) {
  if (!has_blob_fields_) return;
  const TTesselFieldDefs& fields = FieldDefs();
  for (std::int32_t field_no = 0; field_no < fields.GetCount(); ++field_no) {
    const TTesselFieldDef& field = fields.GetItem(field_no);
    if (!IsBlobDataType(field.DataType())) continue;
    if (!GetBit(field_no, stored_row)) {
      const std::uint32_t stored = ReadBlobHandle(stored_row + field.DataOffset());
      const bool replaced = GetBit(field_no, new_record) || IsBlobOwnedByBuffer(new_record, field_no);
      // With stored handle 7, a new owned handle 9 or a null field with handle 0 releases 7; an
      // unowned 7 in the new record is the unchanged value and stays.
      if (replaced && stored != 0 && stored != ReadBlobHandle(new_record + field.DataOffset())) {
        // While UpdateAllRecords may still put old rows back, their blocks must survive, so the
        // handle is only noted and freed when the statement commits.
        if (defer_replaced_blobs_) {
          replaced_blobs_.push_back(stored);
        } else {
          FreeHandle(stored);
        }
      }
    }
    // From here the block belongs to the stored row; a later FreeRecordBlobs on this buffer must
    // not free it.
    if (!GetBit(field_no, new_record)) SetBlobOwnedByBuffer(false, new_record, field_no);
  }
}
