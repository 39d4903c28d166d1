// Column definitions with their default and AutoInc values (see the header).
#include "sqlengine/storage/table/field_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/table/definitions_epoch.h"
#include "sqlengine/storage/table/sequence_manager.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/typed_arrays.h"

namespace {

// Holds a table's column definitions and writes a new row's starting values straight into its
// record buffer. The offsets and sizes kept in the definitions steer both RecordSize and
// ApplyDefaults, so the record layout must be up to date before either runs. AutoInc numbers come
// from the sequence manager and are range-checked against the column's integer type before being
// stored; types without a listed range pass unchecked. Construction, destruction, loading and
// handing out the definitions for writing each move the process-wide definitions count.
bool FitsIntegerColumn(std::int64_t value, TTesselDataType type) {
  switch (type) {
    case TTesselDataType::bdtShortInt: return value >= -128 && value <= 127;
    case TTesselDataType::bdtSmallInt: return value >= -32768 && value <= 32767;
    case TTesselDataType::bdtInteger: return value >= INT32_MIN && value <= INT32_MAX;
    case TTesselDataType::bdtByte: return value >= 0 && value <= 255;
    case TTesselDataType::bdtWord: return value >= 0 && value <= 65535;
    case TTesselDataType::bdtCardinal: return value >= 0 && value <= UINT32_MAX;
    default: return true;
  }
}

}  // namespace

TTesselBaseFieldManager::TTesselBaseFieldManager(TTesselBaseSequenceManager* sequences) : sequences_(sequences) {
  NoteTableDefinitionsChanged();
}

TTesselBaseFieldManager::~TTesselBaseFieldManager() { NoteTableDefinitionsChanged(); }

// The count moves when the reference is handed out, not when it is written through, so fetch it
// anew for each change instead of keeping it.
TTesselFieldDefs& TTesselBaseFieldManager::MutableFieldDefs() {
  NoteTableDefinitionsChanged();
  return fields_;
}

void TTesselBaseFieldManager::LoadFromStream(TStream& stream) {
  NoteTableDefinitionsChanged();
  fields_.LoadFromStream(stream);
  fields_.UpdateRecordLayout();
}

void TTesselBaseFieldManager::SaveToStream(TStream& stream) { fields_.SaveToStream(stream); }

// Relies on the last column in the list also lying last in the record: at offset 9 with 4 bytes it
// gives 13. Without columns the size is 0.
std::int32_t TTesselBaseFieldManager::RecordSize() const {
  const std::int32_t count = fields_.GetCount();
  if (count == 0) return 0;
  const TTesselFieldDef& last = fields_.GetItem(count - 1);
  return last.DataOffset() + last.DataSize();
}

void TTesselBaseFieldManager::ApplyDefaults(TTesselBaseSession* session, std::uint8_t* record,
                                            bool with_autoinc) {
  if (!fields_.HasDefaults() && !fields_.HasAutoincFields()) return;
  for (std::int32_t field_no = 0; field_no < fields_.GetCount(); ++field_no) {
    const TTesselFieldDef& field = fields_.GetItem(field_no);
    std::uint8_t* data = record + field.DataOffset();
    const TTesselVariant& default_value = field.DefaultValue();
    if (!default_value.IsNull() && !IsBlobDataType(field.DataType())) {
      TTesselVariant value(field.DataType());
      value.Assign(default_value, true);
      // The copies below take raw bytes, so the value must already be in the column's own format.
      if (value.DataType() != field.DataType()) value.ConvertTo(field.DataType());
      if (!value.IsNull() && field.DataType() == TTesselDataType::bdtVarBytes) {
        // The count in use goes before the bytes, as the cursor stores them.
        const auto length = static_cast<std::uint16_t>(std::min(value.DataSize(), field.Size()));
        std::memset(data, 0, static_cast<std::size_t>(field.DataSize()));
        std::memcpy(data, &length, sizeof length);
        std::memcpy(data + TTesselFieldDef::kVarBytesLengthSize, value.Data(), length);
        SetBit(false, field_no, record);
      } else if (!value.IsNull()) {
        const auto size = static_cast<std::size_t>(std::min(value.DataSize(), field.DataSize()));
        // Clearing the whole column first keeps old buffer bytes from showing behind a shorter
        // value.
        std::memset(data, 0, static_cast<std::size_t>(field.DataSize()));
        std::memcpy(data, value.Data(), size);
        if (IsStringDataType(field.DataType())) {
          // A text cut to the column keeps its terminator.
          const std::size_t terminator = IsWideStringDataType(field.DataType()) ? 2 : 1;
          // With an 11-byte text column and a 15-byte value, 11 bytes are copied and the last is
          // zeroed, leaving 10 characters.
          std::memset(data + field.DataSize() - terminator, 0, terminator);
        }
        SetBit(false, field_no, record);
      }
    }
    if (with_autoinc && IsAutoIncFieldType(field.FieldType()) && sequences_ != nullptr) {
      const std::int64_t next = sequences_->GetNextValue(session, field.SequenceID());
      // A counter past what its column holds would store some other number.
      if (!FitsIntegerColumn(next, field.DataType())) {
        throw ETesselException(kSequenceOverflow30009, {sequences_->GetSequence(field.SequenceID()).Name()});
      }
      // Copies the low bytes: 300 in a 2-byte column is stored as 2C 01. The range check above
      // ensures the dropped bytes carry nothing for the listed types.
      std::memcpy(data, &next, static_cast<std::size_t>(std::min<std::int32_t>(field.DataSize(), sizeof(next))));
      SetBit(false, field_no, record);
    }
  }
}
