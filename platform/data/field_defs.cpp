/*
 * Maintains the ordered list of field definitions together with an index of their names. Add,
 * Clear and Assign change both in step, and a renamed definition tells its owning list to drop the
 * index, so that IndexOf, on which the other look-ups rest, finds current names.
 */
#include "platform/data/field_defs.h"

#include "platform/data/db_error.h"

void TFieldDef::SetName(std::string name) {
  name_ = std::move(name);
  if (owner_ != nullptr) owner_->names_.Forget();
}

TFieldDef& TFieldDefs::Add(std::string name, TFieldType data_type, int size, bool required) {
  if (IndexOf(name) >= 0) DatabaseError(FormatMessage(kMsgDuplicateFieldName, {name}));
  int field_no = Count() + 1;
  // The definition lives in its own heap object, so references handed out survive growth of the
  // vector. The name is moved away here, which is why the index below reads it back from the item.
  items_.push_back(std::make_unique<TFieldDef>(std::move(name), data_type, size, required, field_no));
  items_.back()->owner_ = this;
  names_.Added(items_.back()->Name(), field_no - 1);
  return *items_.back();
}

void TFieldDefs::Clear() {
  items_.clear();
  names_.Forget();
  updated_ = false;
}

void TFieldDefs::Assign(const TFieldDefs& source) {
  // Without this test, assigning a list to itself would clear the definitions before they were
  // copied.
  if (&source == this) return;
  items_.clear();
  names_.Forget();
  for (const auto& def : source.items_) {
    TFieldDef& copy = Add(def->Name(), def->DataType(), def->Size(), def->Required());
    copy.SetPrecision(def->Precision());
    copy.SetAttributes(def->Attributes());
  }
  // Copied last, so the flag is taken over only once every definition has been added.
  updated_ = source.updated_;
}

int TFieldDefs::IndexOf(std::string_view name) const {
  return names_.Find(name, Count(), [this](int position) -> std::string_view {
    return items_[static_cast<size_t>(position)]->Name();
  });
}

TFieldDef* TFieldDefs::FindDef(std::string_view name) {
  int index = IndexOf(name);
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

const TFieldDef* TFieldDefs::FindDef(std::string_view name) const {
  int index = IndexOf(name);
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

TFieldDef& TFieldDefs::Find(std::string_view name) {
  TFieldDef* def = FindDef(name);
  if (def == nullptr) DatabaseError(FormatMessage(kMsgFieldNotFound, {name}));
  return *def;
}
