// The row copy of a restructure (see the header).
#include "sqlengine/sql/statement/restructure_copy.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/io/scope_guard.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"
#include "sqlengine/storage/table/table_data.h"
#include "sqlengine/storage/value/field_types.h"

namespace {

constexpr std::uint8_t kBlobModeWrite = 0;
constexpr std::uint8_t kBlobModeRead = 1;
// BLOBs move through one buffer of this size, whatever their length.
constexpr std::int64_t kBlobChunkBytes = 64 * 1024;

enum class TCopyKind : std::uint8_t {
  kNone,       // no source column: the target's default
  kValue,      // through the engine variant and its conversions
  kBlob,       // BLOB to BLOB, stream to stream
  kIntoBlob,   // a value written as the BLOB's bytes
};

// How one column of the target is filled.
struct TColumnCopy {
  std::int32_t from = -1;  // source field, -1: none
  TCopyKind kind = TCopyKind::kNone;
  // Auto-increment target column: the counter to carry over when the
  // source column was auto-increment too, counting the same way.
  std::optional<std::int64_t> kept_counter;
  // Auto-increment target column fed by a column that was none: the
  // furthest value copied in the direction of the increment.
  std::optional<std::int64_t> furthest;
};

std::string WithoutNativeCode(std::string text) {
  const std::size_t suffix = text.rfind(" - Native error");
  if (suffix != std::string::npos) text.erase(suffix);
  return text;
}

std::vector<TColumnCopy> PlanColumns(TTesselLocalCursor& source, TTesselLocalCursor& target) {
  const TTesselFieldDefs& to = target.FieldDefs();
  const TTesselFieldDefs& from = source.FieldDefs();
  std::vector<TColumnCopy> plan(static_cast<std::size_t>(to.GetCount()));
  for (std::int32_t field_no = 0; field_no < to.GetCount(); ++field_no) {
    TColumnCopy& column = plan[static_cast<std::size_t>(field_no)];
    const TTesselFieldDef& field = to.GetItem(field_no);
    column.from = from.IndexOfName(field.Name());
    if (column.from < 0) continue;
    const TTesselFieldDef& old_field = from.GetItem(column.from);
    const bool blob_to = IsBlobDataType(field.DataType());
    const bool blob_from = IsBlobDataType(old_field.DataType());
    column.kind = blob_to ? (blob_from ? TCopyKind::kBlob : TCopyKind::kIntoBlob) : TCopyKind::kValue;
    const bool same_direction = (field.AutoincIncrement() < 0) == (old_field.AutoincIncrement() < 0);
    if (IsAutoIncFieldType(field.FieldType()) && IsAutoIncFieldType(old_field.FieldType()) && same_direction) {
      column.kept_counter =
          source.TableData()->SequenceManager()->GetSequence(old_field.SequenceID()).LastValue();
    }
  }
  return plan;
}

void CopyBlob(TTesselLocalCursor& source, std::int32_t from, TTesselLocalCursor& target, std::int32_t to,
              std::vector<std::uint8_t>& chunk) {
  if (GetBit(from, source.RecordBuffer())) return;
  TStream* in = source.OpenBlob(false, from, kBlobModeRead);
  TStream* out = target.OpenBlob(true, to, kBlobModeWrite);
  const std::int64_t size = in->Size();
  in->SetPosition(0);
  for (std::int64_t done = 0; done < size;) {
    const std::int64_t count = std::min(kBlobChunkBytes, size - done);
    in->ReadBuffer(chunk.data(), count);
    out->WriteBuffer(chunk.data(), count);
    done += count;
  }
  source.CloseBlob(from);
  target.CloseBlob(to);
}

void CopyIntoBlob(const TTesselVariant& value, TTesselLocalCursor& target, std::int32_t to) {
  if (value.IsNull()) return;
  const std::string bytes = value.GetAsString();
  TStream* out = target.OpenBlob(true, to, kBlobModeWrite);
  out->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  target.CloseBlob(to);
}

// The stored value of an auto-increment column of a column that was none.
void TrackFurthest(TTesselLocalCursor& target, std::int32_t to, TColumnCopy& column, TTesselVariant& scratch) {
  target.GetFieldValue(scratch, to, false, true);
  if (scratch.IsNull()) return;
  const std::int64_t value = scratch.GetAsLargeInt();
  const bool downwards = target.FieldDefs().GetItem(to).AutoincIncrement() < 0;
  if (!column.furthest.has_value() || (downwards ? value < *column.furthest : value > *column.furthest)) {
    column.furthest = value;
  }
}

void CopyRow(TTesselLocalCursor& source, TTesselLocalCursor& target, std::vector<TColumnCopy>& plan,
             bool with_defaults, TTesselVariant& value, std::vector<std::uint8_t>& chunk) {
  target.InitRecord(target.RecordBuffer(), with_defaults);
  for (std::size_t column_idx = 0; column_idx < plan.size(); ++column_idx) {
    TColumnCopy& column = plan[column_idx];
    const auto to = static_cast<std::int32_t>(column_idx);
    switch (column.kind) {
      case TCopyKind::kNone: continue;
      case TCopyKind::kBlob: CopyBlob(source, column.from, target, to, chunk); continue;
      case TCopyKind::kIntoBlob:
        source.GetFieldValue(value, column.from, true, true);
        CopyIntoBlob(value, target, to);
        continue;
      case TCopyKind::kValue:
        source.GetFieldValue(value, column.from, true, true);
        target.SetFieldValue(value, to, nullptr, true);
        if (IsAutoIncFieldType(target.FieldDefs().GetItem(to).FieldType()) && !column.kept_counter.has_value()) {
          TrackFurthest(target, to, column, value);
        }
        continue;
    }
  }
}

// The sequences of `target` take the names a table of the source's name
// gives them (the generated name of the copy would otherwise stand in
// their overflow message for good): an auto-increment column that was one
// before keeps its sequence's name, so a session's last value of it stays
// found too.
void NameSequences(TTesselLocalCursor& source, TTesselLocalCursor& target) {
  TTesselBaseSequenceManager& old_sequences = *source.TableData()->SequenceManager();
  TTesselBaseSequenceManager& new_sequences = *target.TableData()->SequenceManager();
  const TTesselFieldDefs& fields = target.FieldDefs();
  for (std::int32_t field_no = 0; field_no < fields.GetCount(); ++field_no) {
    const TTesselFieldDef& field = fields.GetItem(field_no);
    if (!IsAutoIncFieldType(field.FieldType())) continue;
    TTesselSequenceDef& sequence = new_sequences.GetSequence(field.SequenceID());
    const std::int32_t from = source.FieldDefs().IndexOfName(field.Name());
    if (from >= 0 && IsAutoIncFieldType(source.FieldDefs().GetItem(from).FieldType())) {
      sequence.SetName(old_sequences.GetSequence(source.FieldDefs().GetItem(from).SequenceID()).Name());
      continue;
    }
    sequence.SetName(new_sequences.MakeSequenceName(
        source.TableData()->Name(), field.Name(),
        [&](const std::string& name) { return old_sequences.SequenceDefs().IndexOfName(name) >= 0; }));
  }
}

}  // namespace

void CopyRestructuredRows(TTesselLocalCursor& source, TTesselLocalCursor& target,
                          const std::function<void(double percent)>& progress) {
  std::vector<TColumnCopy> plan = PlanColumns(source, target);
  // Without new columns no default is wanted: every field comes from the
  // source, and drawing numbers for auto-increment columns that are then
  // overwritten could run a sequence into its end.
  const bool with_defaults =
      std::any_of(plan.begin(), plan.end(), [](const TColumnCopy& column) { return column.from < 0; });
  TTesselVariant value;
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kBlobChunkBytes));
  const std::int64_t count = progress ? source.GetRecordCount() : 0;
  std::int64_t copied = 0;
  std::int64_t reported = 0;
  if (progress) progress(0);
  source.SetToBegin();
  while (source.GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
    {
      // BLOBs written for the row belong to its buffer until it is stored.
      TScopeGuard cancel([&] {
        source.FreeBlobs(false);
        target.Cancel(true);
      });
      CopyRow(source, target, plan, with_defaults, value, chunk);
      target.Post(true);
      cancel.Dismiss();
    }
    if (target.LastResult() != 0) {
      const std::string refusal = WithoutNativeCode(target.LastError());
      target.Cancel(true);
      throw ETesselException(kRestructureFailed30347, {refusal});
    }
    ++copied;
    if (progress && count > 0 && copied * 100 / count > reported && copied < count) {
      reported = copied * 100 / count;
      progress(static_cast<double>(copied) * 100.0 / static_cast<double>(count));
    }
  }
  for (std::size_t column_idx = 0; column_idx < plan.size(); ++column_idx) {
    const TColumnCopy& column = plan[column_idx];
    const std::optional<std::int64_t> counter = column.kept_counter ? column.kept_counter : column.furthest;
    if (counter.has_value()) target.SetLastAutoincValue(static_cast<std::int32_t>(column_idx), *counter);
  }
  NameSequences(source, target);
  if (progress) progress(100);
}

bool IsRefusedRow(const std::exception& error) {
  const auto* refusal = dynamic_cast<const ETesselException*>(&error);
  return refusal != nullptr && refusal->NativeError() == kRestructureFailed30347;
}
