// The session base of session.h.
#include "sqlengine/storage/interface/session.h"

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

}  // namespace

// Keeps a session's named sequence values and gives the base database operations that refuse with
// an error. Lookup and update both go to the keeper session when one is set, so this session's own
// list is used only without one. An update changes a kept object in place or appends a new one.
void TTesselBaseSession::CreateDatabase() { throw ETesselException(kCreateDatabase10888); }

void TTesselBaseSession::DeleteDatabase() { throw ETesselException(kDeleteDatabase10889); }

void TTesselBaseSession::RenameDatabase(std::string_view /*new_name*/) { throw ETesselException(kRenameDatabase10890); }

TTesselSessionNamedObjectSequenceValue* TTesselBaseSession::FindSequenceValue(std::string_view name) const {
  if (keeper_ != nullptr) return keeper_->FindSequenceValue(name);
  for (const std::unique_ptr<TTesselSessionNamedObject>& object : named_objects_) {
    if (object->Name() != name) continue;
    // An object of another kind under the same name is passed over and the search goes on.
    if (auto* value = dynamic_cast<TTesselSessionNamedObjectSequenceValue*>(object.get())) return value;
  }
  return nullptr;
}

void TTesselBaseSession::SetSequenceValue(std::string_view name, std::int64_t value) {
  if (keeper_ != nullptr) {
    keeper_->SetSequenceValue(name, value);
    return;
  }
  if (TTesselSessionNamedObjectSequenceValue* kept = FindSequenceValue(name)) {
    kept->SetValue(value);
    return;
  }
  named_objects_.push_back(std::make_unique<TTesselSessionNamedObjectSequenceValue>(std::string(name), value));
}
