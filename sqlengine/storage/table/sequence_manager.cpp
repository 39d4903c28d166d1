// The sequences of a table (see the header).
#include "sqlengine/storage/table/sequence_manager.h"

#include "sqlengine/storage/base/generated_names.h"
#include "sqlengine/storage/interface/session.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

// Hands out sequence values by object ID and keeps them apart by session. Drawing a value advances
// the sequence definition and notes the result in the session under the sequence's name. Reading
// the last value asks that session alone, so the same session must have drawn from the sequence
// first. An unknown ID raises a different error code in GetSequence, GetNextValue and
// GetLastValue, which tells the failing call.
constexpr char kSequenceNamePrefix[] = "$S_Autoinc$";

}  // namespace

TTesselSequenceDef* TTesselBaseSequenceManager::FindSequence(std::int32_t sequence_id) const {
  return static_cast<TTesselSequenceDef*>(sequences_.FindByID(sequence_id));
}

TTesselSequenceDef& TTesselBaseSequenceManager::GetSequence(std::int32_t sequence_id) {
  TTesselSequenceDef* sequence = FindSequence(sequence_id);
  if (sequence == nullptr) throw ETesselException(kSequenceNotFound30013, {sequence_id});
  return *sequence;
}

std::int64_t TTesselBaseSequenceManager::GetNextValue(TTesselBaseSession* session, std::int32_t sequence_id) {
  TTesselSequenceDef* sequence = FindSequence(sequence_id);
  if (sequence == nullptr) throw ETesselException(kSequenceNotFound30010, {sequence_id});
  const std::int64_t value = sequence->GetNextValue();
  // Noted after the draw has succeeded, so an overflow error leaves the session's last value as it
  // was.
  if (session != nullptr) session->SetSequenceValue(sequence->Name(), value);
  return value;
}

std::int64_t TTesselBaseSequenceManager::GetLastValue(TTesselBaseSession* session, std::int32_t sequence_id) {
  TTesselSequenceDef* sequence = FindSequence(sequence_id);
  if (sequence == nullptr) throw ETesselException(kSequenceNotFound30011, {sequence_id});
  const TTesselSessionNamedObjectSequenceValue* value =
      session != nullptr ? session->FindSequenceValue(sequence->Name()) : nullptr;
  // Draws by other sessions do not count: if one session drew 7 and this one nothing, this one
  // gets 30012, as does a null session.
  if (value == nullptr) {
    throw ETesselException(kNoSequenceLastValue30012, {sequence->Name()});
  }
  return value->Value();
}

std::string TTesselBaseSequenceManager::MakeSequenceName(
    std::string_view table_name, std::string_view column_name,
    const std::function<bool(const std::string&)>& taken_elsewhere) const {
  std::string base = kSequenceNamePrefix;
  base += table_name;
  base += '$';
  base += column_name;
  return MakeFreeName(base, kShortNameSuffixBound,
                      [&](const std::string& name) {
                        // An empty std::function throws when called, so it is tested before use.
                        return sequences_.IndexOfName(name) >= 0 || (taken_elsewhere && taken_elsewhere(name));
                      });
}
