// The definition lists of def_lists.h.
#include "sqlengine/storage/schema/def_lists.h"

#include <cassert>
#include <limits>
#include <optional>
#include <string>

#include "platform/text/text_case.h"
#include "sqlengine/storage/schema/def_stream_io.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/name_set.h"

namespace {

// The fewest bytes a stored definition takes: an empty name's length byte
// and the object ID.
constexpr std::int64_t kMinDefinitionBytes = 5;

}  // namespace

// ---- TTesselMetaObjectDefs ---------------------------------------------------------

std::int32_t TTesselMetaObjectDefs::Add(std::unique_ptr<TTesselMetaObjectDef> def) {
  // The list takes ownership, and the position at the end becomes the definition's index.
  items_.push_back(std::move(def));
  return static_cast<std::int32_t>(items_.size()) - 1;
}

TTesselMetaObjectDef& TTesselMetaObjectDefs::InternalAddCreated() {
  // The base list does not know which class to create. Assign below fills a list through this
  // method, so a list class that uses that Assign needs its own version.
  throw ETesselException(kNotOverridden30339, {"InternalAddCreated", std::string(ClassName())});
}

void TTesselMetaObjectDefs::Delete(std::int32_t index) {
  assert(index >= 0 && index < GetCount());
  // Erasing destroys the definition and moves the later ones down by one. Pointers obtained
  // earlier from FindByName or FindByID for it are invalid afterwards.
  items_.erase(items_.begin() + index);
}

void TTesselMetaObjectDefs::Insert(std::int32_t index, std::unique_ptr<TTesselMetaObjectDef> def) {
  assert(index >= 0 && index <= GetCount());
  // An index equal to the count is allowed and appends.
  items_.insert(items_.begin() + index, std::move(def));
}

void TTesselMetaObjectDefs::Move(std::int32_t current_index, std::int32_t new_index) {
  assert(current_index >= 0 && current_index < GetCount() && new_index >= 0 && new_index < GetCount());
  std::unique_ptr<TTesselMetaObjectDef> def = std::move(items_[static_cast<std::size_t>(current_index)]);
  items_.erase(items_.begin() + current_index);
  // new_index is the position in the finished list. Moving index 0 to 2 in A B C D first leaves B
  // C D, and inserting at 2 gives B C A D. The erase has freed a slot, so the insert needs no new
  // storage.
  items_.insert(items_.begin() + new_index, std::move(def));
}

void TTesselMetaObjectDefs::Clear() {
  // At once, not a Delete per definition: every cursor clears its copies of
  // a table's definitions when it closes. A list that keeps more than its
  // items (constraint flags) overrides Clear as well.
  items_.clear();
}

void TTesselMetaObjectDefs::SetItem(std::int32_t index, std::unique_ptr<TTesselMetaObjectDef> def) {
  assert(index >= 0 && index < GetCount());
  // The definition that was at this index is destroyed by the assignment.
  items_[static_cast<std::size_t>(index)] = std::move(def);
}

std::int32_t TTesselMetaObjectDefs::IndexOfName(std::string_view name) const {
  // Compared byte by byte through the case table: cursors look names up
  // for every statement, and upper-cased copies cost an allocation each.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (AnsiSameText(items_[i]->Name(), name)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// The list still owns the definition returned; null means that no name matches. If names repeat,
// the one with the lowest index is found.
TTesselMetaObjectDef* TTesselMetaObjectDefs::FindByName(std::string_view name) const {
  const std::int32_t index = IndexOfName(name);
  return index >= 0 ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

std::int32_t TTesselMetaObjectDefs::IndexOfID(std::int32_t id) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->ObjectID() == id) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// As with names, the pointer is borrowed from the list, and null stands for an unknown ID.
TTesselMetaObjectDef* TTesselMetaObjectDefs::FindByID(std::int32_t id) const {
  const std::int32_t index = IndexOfID(id);
  return index >= 0 ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

void TTesselMetaObjectDefs::Assign(const TTesselMetaObjectDefs& source) {
  // Without this check, Clear would empty the source before anything was copied.
  if (&source == this) return;
  Clear();
  items_.reserve(static_cast<std::size_t>(source.GetCount()));
  // A set of the names copied, not a scan of them per definition: a wide
  // join's result has thousands of columns. A few names (every table open
  // copies its columns) are compared in place, with no set to build.
  constexpr std::int32_t kFewNames = 16;
  // With 16 definitions the pairwise check makes at most 120 comparisons.
  const bool few = source.GetCount() <= kFewNames;
  std::optional<TTesselNameSet> names;
  if (!few) names.emplace(static_cast<std::size_t>(source.GetCount()));
  for (std::int32_t i = 0; i < source.GetCount(); ++i) {
    const TTesselMetaObjectDef& def = source.GetItem(i);
    bool duplicate = false;
    if (few) {
      for (std::int32_t before = 0; before < i && !duplicate; ++before) {
        // The comparison runs over the source's earlier definitions, and the loop condition ends
        // it at the first match.
        duplicate = AnsiSameText(source.GetItem(before).Name(), def.Name());
      }
    } else {
      // The set must treat names as equal just as AnsiSameText does, or the result for the same
      // names would change once a list has 17 definitions.
      duplicate = !names->Insert(def.Name()).second;
    }
    // The old contents are gone by this point, and the definitions before the duplicate stay in
    // the list. With the names A, B, a the exception comes at the third one and leaves A and B.
    if (duplicate) throw ETesselException(kDuplicateName10424, {def.Name()});
    // The new object is added first and filled afterwards. Its own Assign expects a source of the
    // same class, so the source list has to hold what InternalAddCreated makes here.
    InternalAddCreated().Assign(def);
  }
}

void TTesselMetaObjectDefs::LoadFromStream(TStream& stream) {
  Clear();
  // Set to zero before the read, so a count that cannot be read or is refused does not leave the
  // previous load's number behind.
  loaded_count_ = 0;
  const auto count = ReadDefField<std::int32_t>(stream, kReadCount10159);
  // The multiplication is done in 64 bits and cannot overflow. A count of 100 needs at least 500
  // bytes left in the stream; a negative one is passed on as -1 and fails.
  CheckStreamHolds(stream, count < 0 ? -1 : count * kMinDefinitionBytes, kReadCount10159);
  // Only the count is read here. The list is still empty, and the derived class then reads this
  // many definitions through LoadOne.
  loaded_count_ = count;
}

void TTesselMetaObjectDefs::SaveToStream(TStream& stream) const {
  // The derived class writes the definitions themselves after this count.
  WriteDefField(stream, GetCount(), kWriteCount10158);
}

void TTesselMetaObjectDefs::LoadOne(TStream& stream, std::unique_ptr<TTesselMetaObjectDef> def) {
  // Loading comes before adding: if the read throws, the unique_ptr frees the half-filled
  // definition and the list keeps only complete ones.
  def->LoadFromStream(stream);
  Add(std::move(def));
}

// ---- TTesselFieldDefs ------------------------------------------------------------

TTesselMetaObjectDef& TTesselFieldDefs::InternalAddCreated() {
  auto def = std::make_unique<TTesselFieldDef>();
  // The reference is taken before the pointer is moved away. It stays valid because only the
  // pointer moves; the object remains where it was allocated, even when the vector grows.
  TTesselFieldDef& added = *def;
  Add(std::move(def));
  return added;
}

void TTesselFieldDefs::LoadFromStream(TStream& stream) {
  TTesselMetaObjectDefs::LoadFromStream(stream);
  for (std::int32_t i = 0; i < LoadedCount(); ++i) LoadOne(stream, std::make_unique<TTesselFieldDef>());
  // The record layout adds the column sizes in 32 bits: loaded columns that
  // together pass that range are refused before a layout wraps.
  std::int64_t record_size = NullBytes();
  // The sum is kept in 64 bits so that it can exceed the limit without wrapping: two columns of
  // 1,500,000,000 bytes give at least 3,000,000,000, which is above 2,147,483,647 and is refused.
  for (std::int32_t i = 0; i < GetCount(); ++i) record_size += GetItem(i).DataSize();
  if (record_size > std::numeric_limits<std::int32_t>::max()) {
    throw ETesselException(kReadRecordSize10971, {stream.Position(), stream.Size(), record_size, 0});
  }
}

void TTesselFieldDefs::SaveToStream(TStream& stream) const {
  TTesselMetaObjectDefs::SaveToStream(stream);
  for (std::int32_t i = 0; i < GetCount(); ++i) GetItem(i).SaveToStream(stream);
}

// Recomputes the offsets and the three flags from the current columns. LoadFromStream does not
// call it, so after a load or a change of columns the caller has to do so before relying on them.
void TTesselFieldDefs::UpdateRecordLayout() {
  has_variable_fields_ = false;
  has_autoinc_fields_ = false;
  has_defaults_ = false;
  std::int32_t data_offset = NullBytes();
  // Both layouts begin behind the null bytes and drift apart where a column's stored size differs
  // from its data size.
  std::int32_t stored_offset = data_offset;
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    TTesselFieldDef& field = GetItem(i);
    if (IsBlobDataType(field.DataType()) || IsVarcharDataType(field.DataType())) {
      has_variable_fields_ = true;
    }
    if (IsAutoIncFieldType(field.FieldType())) has_autoinc_fields_ = true;
    if (!field.DefaultValue().IsNull()) has_defaults_ = true;
    // The offsets are set before the sizes are added, so each column gets the sum of those before
    // it. With 1 null byte, a first column of 4 bytes in both layouts and a second of 10 data and
    // 8 stored bytes, a third starts at 15 and 13.
    field.SetDataOffset(data_offset);
    field.SetStoredOffset(stored_offset);
    data_offset += field.DataSize();
    stored_offset += field.StoredSize();
  }
}

// ---- TTesselIndexDefs ------------------------------------------------------------

TTesselMetaObjectDef& TTesselIndexDefs::InternalAddCreated() {
  auto def = std::make_unique<TTesselIndexDef>();
  TTesselIndexDef& added = *def;
  Add(std::move(def));
  return added;
}

void TTesselIndexDefs::LoadFromStream(TStream& stream) {
  TTesselMetaObjectDefs::LoadFromStream(stream);
  for (std::int32_t i = 0; i < LoadedCount(); ++i) LoadOne(stream, std::make_unique<TTesselIndexDef>());
}

void TTesselIndexDefs::SaveToStream(TStream& stream) const {
  TTesselMetaObjectDefs::SaveToStream(stream);
  for (std::int32_t i = 0; i < GetCount(); ++i) GetIndexDef(i).SaveToStream(stream);
}

TTesselIndexDef* TTesselIndexDefs::FindPrimaryIndexDef() const {
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    const TTesselIndexDef& def = GetIndexDef(i);
    // The method is const but hands out a definition that can be changed, like FindByName, which
    // is why the cast is needed. The first primary index in list order is returned.
    if (def.Primary()) return const_cast<TTesselIndexDef*>(&def);
  }
  return nullptr;
}

namespace {

// A direction or case rule restricts the match only when it is exactly one of the upper-case words
// tested here; with any other text, either setting of the column fits.
bool ColumnFits(const TTesselIndexColumn& column, const std::string& name, const std::string& direction,
                const std::string& case_rule) {
  if (!AnsiSameText(column.FieldName, name)) return false;
  if (direction == "ASC" && column.Descending) return false;
  if (direction == "DESC" && !column.Descending) return false;
  if (case_rule == "CASE" && column.CaseInsensitive) return false;
  if (case_rule == "NO_CASE" && !column.CaseInsensitive) return false;
  return true;
}

}  // namespace

std::int32_t TTesselIndexDefs::FindIndexIDForColumns(std::span<const std::string> field_names,
                                                     std::span<const std::string> directions,
                                                     std::span<const std::string> cases) const {
  const auto name_count = static_cast<std::int32_t>(field_names.size());
  // The three spans are read with one shared position below, so unequal lengths have to be refused
  // before the search.
  if (directions.size() != field_names.size()) {
    throw ETesselException(kDirectionsLength10276, {name_count, static_cast<std::int32_t>(directions.size())});
  }
  if (cases.size() != field_names.size()) {
    throw ETesselException(kCasesLength10277, {name_count, static_cast<std::int32_t>(cases.size())});
  }
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    const TTesselIndexDef& def = GetIndexDef(i);
    // The index may have more columns than were asked for, because the names need only match its
    // leading ones. An index on A, B, C fits a request for A, B but not one for B, A.
    if (def.GetColumnCount() < name_count) continue;
    bool fits = true;
    for (std::int32_t position = 0; position < name_count && fits; ++position) {
      const auto p = static_cast<std::size_t>(position);
      fits = ColumnFits(def.GetColumn(position), field_names[p], directions[p], cases[p]);
    }
    // The first fitting index in list order wins, even if a later one has fewer extra columns.
    // With no names given every index fits, so the first one's ID is returned.
    if (fits) return def.ObjectID();
  }
  return -1;
}

// ---- TTesselConstraintDefs -------------------------------------------------------

void TTesselConstraintDefs::UpdateFlags() {
  has_foreign_keys_ = false;
  has_foreign_key_actions_ = false;
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    const TTesselConstraintKind kind = GetItem(i).Kind();
    if (kind == TTesselConstraintKind::ckForeignKey) has_foreign_keys_ = true;
    if (kind == TTesselConstraintKind::ckForeignKeyAction) has_foreign_key_actions_ = true;
  }
}

std::int32_t TTesselConstraintDefs::Add(std::unique_ptr<TTesselMetaObjectDef> def) {
  // Every item must be a constraint, since UpdateFlags asks each one for its kind.
  assert(dynamic_cast<TTesselConstraintDef*>(def.get()) != nullptr);
  const std::int32_t index = TTesselMetaObjectDefs::Add(std::move(def));
  UpdateFlags();
  return index;
}

void TTesselConstraintDefs::Insert(std::int32_t index, std::unique_ptr<TTesselMetaObjectDef> def) {
  assert(dynamic_cast<TTesselConstraintDef*>(def.get()) != nullptr);
  TTesselMetaObjectDefs::Insert(index, std::move(def));
  UpdateFlags();
}

void TTesselConstraintDefs::SetItem(std::int32_t index, std::unique_ptr<TTesselMetaObjectDef> def) {
  assert(dynamic_cast<TTesselConstraintDef*>(def.get()) != nullptr);
  TTesselMetaObjectDefs::SetItem(index, std::move(def));
  UpdateFlags();
}

void TTesselConstraintDefs::Delete(std::int32_t index) {
  // The flags are refreshed after the item has gone; the other way round, the deleted constraint
  // would still be counted.
  TTesselMetaObjectDefs::Delete(index);
  UpdateFlags();
}

void TTesselConstraintDefs::Clear() {
  TTesselMetaObjectDefs::Clear();
  // On the emptied list the scan finds nothing and both flags end up false.
  UpdateFlags();
}

namespace {

template <typename TConstraint>
TConstraint& AddNew(TTesselConstraintDefs& list) {
  auto def = std::make_unique<TConstraint>();
  TConstraint& added = *def;
  // This is the constraint list's own Add, which refreshes the flags. That works before any field
  // is filled in, because the kind is already set by the constructor.
  list.Add(std::move(def));
  return added;
}

}  // namespace

TTesselConstraintDefNotNull& TTesselConstraintDefs::AddNotNull() {
  return AddNew<TTesselConstraintDefNotNull>(*this);
}
TTesselConstraintDefCheck& TTesselConstraintDefs::AddCheck() {
  return AddNew<TTesselConstraintDefCheck>(*this);
}
TTesselConstraintDefPrimary& TTesselConstraintDefs::AddPrimaryKey() {
  return AddNew<TTesselConstraintDefPrimary>(*this);
}
TTesselConstraintDefUnique& TTesselConstraintDefs::AddUnique() {
  return AddNew<TTesselConstraintDefUnique>(*this);
}
TTesselConstraintDefForeignKey& TTesselConstraintDefs::AddForeignKey() {
  return AddNew<TTesselConstraintDefForeignKey>(*this);
}
TTesselConstraintDefForeignKeyAction& TTesselConstraintDefs::AddForeignKeyAction() {
  return AddNew<TTesselConstraintDefForeignKeyAction>(*this);
}

// The switch has no default, so a compiler can warn when a new kind is not handled. A value
// outside the enumeration adds nothing and returns null.
TTesselConstraintDef* TTesselConstraintDefs::AddOfKind(TTesselConstraintKind kind) {
  switch (kind) {
    case TTesselConstraintKind::ckPrimaryKey: return &AddPrimaryKey();
    case TTesselConstraintKind::ckForeignKey: return &AddForeignKey();
    case TTesselConstraintKind::ckUnique: return &AddUnique();
    case TTesselConstraintKind::ckNotNull: return &AddNotNull();
    case TTesselConstraintKind::ckCheck: return &AddCheck();
    case TTesselConstraintKind::ckForeignKeyAction: return &AddForeignKeyAction();
  }
  return nullptr;
}

void TTesselConstraintDefs::Assign(const TTesselMetaObjectDefs& source) {
  // Clearing first would destroy the constraints about to be copied.
  if (&source == this) return;
  Clear();
  for (std::int32_t i = 0; i < source.GetCount(); ++i) {
    // The source must be a list of constraints, as the cast is not checked. Unlike the base
    // Assign, this loop does not look for duplicate names.
    const auto& constraint = static_cast<const TTesselConstraintDef&>(source.GetItem(i));
    TTesselConstraintDef* copy = AddOfKind(constraint.Kind());
    assert(copy != nullptr);  // a constraint's kind is set by its class
    // The copy was created from the source's kind, so it has the class its Assign expects.
    if (copy != nullptr) copy->Assign(constraint);
  }
}

void TTesselConstraintDefs::LoadFromStream(TStream& stream) {
  TTesselMetaObjectDefs::LoadFromStream(stream);
  for (std::int32_t i = 0; i < LoadedCount(); ++i) {
    // The kind byte stands in front of each constraint and is read here, because the class has to
    // be known before its LoadFromStream can run.
    const auto kind_byte = ReadDefField<std::uint8_t>(stream, kReadKind10220);
    std::unique_ptr<TTesselConstraintDef> def;
    switch (static_cast<TTesselConstraintKind>(kind_byte)) {
      case TTesselConstraintKind::ckPrimaryKey: def = std::make_unique<TTesselConstraintDefPrimary>(); break;
      case TTesselConstraintKind::ckForeignKey: def = std::make_unique<TTesselConstraintDefForeignKey>(); break;
      case TTesselConstraintKind::ckUnique: def = std::make_unique<TTesselConstraintDefUnique>(); break;
      case TTesselConstraintKind::ckNotNull: def = std::make_unique<TTesselConstraintDefNotNull>(); break;
      case TTesselConstraintKind::ckCheck: def = std::make_unique<TTesselConstraintDefCheck>(); break;
      case TTesselConstraintKind::ckForeignKeyAction:
        def = std::make_unique<TTesselConstraintDefForeignKeyAction>();
        break;
    }
    // An unknown kind byte matches no case and leaves def null. Loading must stop, since the
    // length of a constraint's body is not stored and it could not be skipped.
    if (def == nullptr) {
      throw ETesselException(kUnknownConstraintType30316, {static_cast<std::int32_t>(kind_byte)});
    }
    LoadOne(stream, std::move(def));
  }
}

void TTesselConstraintDefs::SaveToStream(TStream& stream) const {
  TTesselMetaObjectDefs::SaveToStream(stream);
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    const TTesselConstraintDef& constraint = GetItem(i);
    // The list writes the kind, not the constraint, which mirrors the way LoadFromStream takes it
    // off the stream.
    WriteDefField(stream, static_cast<std::uint8_t>(constraint.Kind()), kWriteKind10219);
    constraint.SaveToStream(stream);
  }
}

bool TTesselConstraintDefs::HasUpdateActions() const {
  // The flag spares the scan for tables without any foreign-key action.
  if (!has_foreign_key_actions_) return false;
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    const TTesselConstraintDef& constraint = GetItem(i);
    if (constraint.Kind() != TTesselConstraintKind::ckForeignKeyAction) continue;
    // Every code except NO ACTION (4) makes the answer true, including 0, none given. The cast
    // relies on the kind test just before it.
    if (static_cast<const TTesselConstraintDefForeignKeyAction&>(constraint).OnUpdate() !=
        kTesselActionNoAction) {
      return true;
    }
  }
  return false;
}

// Works like HasUpdateActions, but on the OnDelete code: an action with CASCADE on delete and NO
// ACTION on update gives true here and does not count there.
bool TTesselConstraintDefs::HasDeleteActions() const {
  if (!has_foreign_key_actions_) return false;
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    const TTesselConstraintDef& constraint = GetItem(i);
    if (constraint.Kind() != TTesselConstraintKind::ckForeignKeyAction) continue;
    if (static_cast<const TTesselConstraintDefForeignKeyAction&>(constraint).OnDelete() !=
        kTesselActionNoAction) {
      return true;
    }
  }
  return false;
}

// ---- TTesselSequenceDefs -----------------------------------------------------------

TTesselMetaObjectDef& TTesselSequenceDefs::InternalAddCreated() {
  // Supplies the class that the inherited Assign needs to copy sequence definitions.
  auto def = std::make_unique<TTesselSequenceDef>();
  TTesselSequenceDef& added = *def;
  Add(std::move(def));
  return added;
}
