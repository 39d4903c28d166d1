/*
 * Builds a cursor from a list of test fields and serves its BLOB fields from byte strings in
 * memory. The constructor goes from definitions to layout, projection and record buffer, since
 * each step uses an earlier one. OpenBlob keeps the stream it hands out until CloseBlob drops it,
 * and both count their calls.
 */
#include "tests/sqlengine/storage/support/test_cursor.h"

#include <cstring>

#include "sqlengine/storage/base/typed_arrays.h"

namespace {

// A stream that gives nothing it is asked for.
class TFailingStream : public TMemoryStream {
 public:
  std::int64_t Read(void*, std::int64_t) override { return 0; }
};

}  // namespace

TTestCursor::TTestCursor(const std::vector<TTestField>& fields) {
  std::vector<std::int32_t> all;
  for (const TTestField& field : fields) {
    TTesselFieldDef& def = FieldDefs().AddFieldDef();
    def.SetName(field.name);
    def.SetFieldType(field.type, field.size);
    // Object IDs start at 100, so field 2 gets 102 and an ID cannot pass for a field number.
    def.SetObjectID(static_cast<std::int32_t>(all.size()) + 100);
    all.push_back(static_cast<std::int32_t>(all.size()));
  }
  FieldDefs().UpdateRecordLayout();
  // Nine byte fields need 2 null bytes, so the data size is 2 + 9 = 11.
  std::int32_t data_size = FieldDefs().NullBytes();
  for (std::int32_t i = 0; i < FieldDefs().GetCount(); ++i) data_size += FieldDefs().GetItem(i).DataSize();
  SetRecordLayout(FieldDefs().NullBytes(), data_size);
  Project(all);
  record_ = AllocRecordBuffer();
  InitRecord(record_.get(), false);
  SetRecordBuffer(record_.get());
}

void TTestCursor::Project(const std::vector<std::int32_t>& full_field_numbers) {
  ProjectedFieldDefs().Clear();
  for (std::int32_t full : full_field_numbers) {
    TTesselFieldDef& def = ProjectedFieldDefs().AddFieldDef();
    def.Assign(FieldDefs().GetItem(full));
    def.SetTableFieldNo(full);
  }
}

void TTestCursor::InitRecord(std::uint8_t* record_buffer, bool /*apply_defaults*/) {
  // A set bit means null; the value bytes stay as they are.
  for (std::int32_t i = 0; i < FieldDefs().GetCount(); ++i) SetBit(true, i, record_buffer);
}

TStream* TTestCursor::OpenBlob(bool /*new_row*/, std::int32_t field_no, std::uint8_t /*mode*/) {
  ++open_blob_calls_;
  std::unique_ptr<TMemoryStream> stream =
      fail_blob_reads_ ? std::make_unique<TFailingStream>() : std::make_unique<TMemoryStream>();
  // A field without bytes gets an empty entry here, and so an empty stream.
  const std::string& bytes = blobs_[field_no];
  stream->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Writing left the position at the end, where a reader would get nothing.
  stream->Seek(0, TSeekOrigin::soBeginning);
  TStream* raw = stream.get();
  open_blobs_[field_no] = std::move(stream);
  return raw;
}

void TTestCursor::CloseBlob(std::int32_t field_no) {
  ++close_blob_calls_;
  open_blobs_.erase(field_no);
}
