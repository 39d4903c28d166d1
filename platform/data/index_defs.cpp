/*
 * Keeps a data set's index definitions in order and finds them by name or by the fields they
 * cover. Every name search goes through IndexOf, a walk that returns the first match, while field
 * searches split both lists with SplitFieldNames and compare them name by name from the front.
 * FindDef and GetIndexForFields return nullptr for a miss; Find and FindIndexForFields wrap them
 * and raise instead.
 */
#include "platform/data/index_defs.h"

#include "platform/data/db_error.h"
#include "platform/data/field_defs.h"

namespace {

// Whether `fields` names the first fields of `index_fields`; `exact` when
// it names all of them.
bool LeadingFields(std::string_view index_fields, std::string_view fields, bool& exact) {
  std::vector<std::string> index_names = SplitFieldNames(index_fields);
  std::vector<std::string> names = SplitFieldNames(fields);
  // An empty request matches no index, rather than counting as the start of every one.
  if (names.empty() || names.size() > index_names.size()) return false;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!SameName(names[i], index_names[i])) return false;
  }
  // For index fields "A;B;C", the request "A;B" gets here with 2 names against 3 and is not exact;
  // "B;A" has already failed at its first name.
  exact = names.size() == index_names.size();
  return true;
}

}  // namespace

std::vector<std::string> SplitFieldNames(std::string_view names) {
  std::vector<std::string> result;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string_view name = names.substr(start, end - start);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (!name.empty()) result.emplace_back(name);
    start = end + 1;
  }
  return result;
}

TIndexDef& TIndexDefs::Add(std::string name, std::string fields, TIndexOptions options) {
  if (IndexOf(name) >= 0) DatabaseError(FormatMessage(kMsgDuplicateIndexName, {name}));
  items_.push_back(std::make_unique<TIndexDef>(std::move(name), std::move(fields), options));
  return *items_.back();
}

void TIndexDefs::Clear() {
  items_.clear();
  updated_ = false;
}

void TIndexDefs::Assign(const TIndexDefs& source) {
  // Without this, clearing items_ would empty the source before it is copied.
  if (&source == this) return;
  items_.clear();
  for (const auto& def : source.items_) items_.push_back(std::make_unique<TIndexDef>(*def));
  updated_ = source.updated_;
}

void TIndexDefs::Delete(int index) { items_.erase(items_.begin() + index); }

int TIndexDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (SameName(items_[i]->Name(), name)) return static_cast<int>(i);
  }
  return -1;
}

TIndexDef* TIndexDefs::FindDef(std::string_view name) {
  int index = IndexOf(name);
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

TIndexDef& TIndexDefs::Find(std::string_view name) {
  TIndexDef* def = FindDef(name);
  if (def == nullptr) DatabaseError(FormatMessage(kMsgIndexNotFound, {name}));
  return *def;
}

TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool case_insensitive) {
  TIndexDef* leading_match = nullptr;
  for (const auto& def : items_) {
    TIndexOptions options = def->Options();
    if (options.Contains(TIndexOption::ixExpression)) continue;
    if (options.Contains(TIndexOption::ixCaseInsensitive) != case_insensitive) continue;
    bool exact = false;
    if (!LeadingFields(def->Fields(), fields, exact)) continue;
    if (exact) return def.get();
    // Only remembered, since a later definition may still match exactly; failing that, the
    // earliest leading match is returned.
    if (leading_match == nullptr) leading_match = def.get();
  }
  return leading_match;
}

TIndexDef& TIndexDefs::FindIndexForFields(std::string_view fields) {
  TIndexDef* def = GetIndexForFields(fields, false);
  // A case-sensitive index wins even when it only starts with the fields and a case-insensitive
  // one matches them exactly.
  if (def == nullptr) def = GetIndexForFields(fields, true);
  if (def == nullptr) DatabaseError(FormatMessage(kMsgNoIndexForFields, {fields}));
  return *def;
}
