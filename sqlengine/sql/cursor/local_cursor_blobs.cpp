// The local cursor's BLOB streams (local_cursor.h). A stream stays in the
// cursor's list from OpenBlob to CloseBlob (written back then) or FreeBlobs
// (dropped unwritten), so nothing written reaches the record buffer before
// CloseBlob.
#include <algorithm>
#include <memory>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/table/table_data.h"

namespace {

constexpr std::uint8_t kBlobModeWrite = 0;
constexpr std::uint8_t kBlobModeReadWrite = 2;

bool IsWriteMode(std::uint8_t mode) { return mode == kBlobModeWrite || mode == kBlobModeReadWrite; }

}  // namespace

std::int32_t TTesselLocalCursor::FullFieldNo(std::int32_t field_no, const TTesselError& code) const {
  const std::int32_t count = ProjectedFieldDefs().GetCount();
  if (field_no < 0 || field_no >= count) throw ETesselException(code, {field_no, count});
  return ProjectedFieldDefs().GetItem(field_no).TableFieldNo();
}

TStream* TTesselLocalCursor::OpenBlob(bool new_row, std::int32_t field_no, std::uint8_t mode) {
  const std::int32_t full_field_no = FullFieldNo(field_no, kInvalidFieldNumber10110);
  if (!open_blobs_.has_value()) throw ETesselException(kNilPointer10113);
  if (IsWriteMode(mode)) {
    for (const std::unique_ptr<TTesselLocalBLOBStream>& open : *open_blobs_) {
      if (open == nullptr) throw ETesselException(kNilPointer10114);
      if (open->FieldNo() == full_field_no && IsWriteMode(open->Mode())) {
        throw ETesselException(kBlobAlreadyOpened10115, {full_field_no, FieldDefs().GetItem(full_field_no).Name()});
      }
    }
  }
  std::unique_ptr<TTesselLocalBLOBStream> stream =
      OpenedTable().OpenBlobStream(*this, new_row, full_field_no, mode);
  TStream* handed_out = stream.get();
  open_blobs_->push_back(std::move(stream));
  return handed_out;
}

void TTesselLocalCursor::FinishBlob(std::unique_ptr<TTesselLocalBLOBStream> stream) {
  stream->SetHolder(nullptr);
  if (IsWriteMode(stream->Mode())) OpenedTable().WriteBlob(*this, stream->FieldNo(), *stream);
}

void TTesselLocalCursor::CloseBlob(std::int32_t field_no) {
  const std::int32_t full_field_no = FullFieldNo(field_no, kInvalidFieldNumber20910);
  if (!open_blobs_.has_value()) throw ETesselException(kNilPointer10119);
  TBlobList& blobs = *open_blobs_;
  if (std::any_of(blobs.begin(), blobs.end(), [](const auto& open) { return open == nullptr; })) {
    throw ETesselException(kNilPointer10120);
  }
  // Every stream of the field leaves the list before any is written back,
  // so a failed write cannot leave a stream behind.
  TBlobList closing;
  for (auto it = blobs.begin(); it != blobs.end();) {
    if ((*it)->FieldNo() == full_field_no) {
      closing.push_back(std::move(*it));
      it = blobs.erase(it);
    } else {
      ++it;
    }
  }
  for (std::unique_ptr<TTesselLocalBLOBStream>& stream : closing) FinishBlob(std::move(stream));
}

void TTesselLocalCursor::FreeBlobs(bool only_write_streams) {
  if (!open_blobs_.has_value()) return;
  TBlobList& blobs = *open_blobs_;
  for (auto it = blobs.begin(); it != blobs.end();) {
    if (*it == nullptr) throw ETesselException(kNilPointer10121);
    if (only_write_streams && !IsWriteMode((*it)->Mode())) {
      ++it;
      continue;
    }
    std::unique_ptr<TTesselLocalBLOBStream> stream = std::move(*it);
    it = blobs.erase(it);
    // A stream a data-set stream still holds is finished the way its holder
    // would finish it: written back. Any other is dropped unwritten.
    // TODO(sql-datasets): release the holder itself once the data set's
    // BLOB stream exists; until then no holder is ever set.
    if (stream->Holder() != nullptr) FinishBlob(std::move(stream));
  }
}
