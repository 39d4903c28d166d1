// The table's life: creation and validation, deletion, emptying, renames,
// indexes, cursors, constraint checks and single rows. Search, BLOBs,
// foreign keys and the statements over every row are in
// table_data_search.cpp, table_data_blobs.cpp, table_data_foreign_keys.cpp
// and table_data_bulk_rows.cpp.
#include "sqlengine/storage/table/table_data.h"

#include <algorithm>
#include <vector>

#include "platform/text/text_case.h"
#include "platform/io/scope_guard.h"
#include "sqlengine/storage/btree/btree_index.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/table/cursor_state_guard.h"
#include "sqlengine/storage/table/definitions_epoch.h"
#include "sqlengine/storage/table/table_catalog.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/interface/session.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/name_set.h"
#include "sqlengine/storage/base/stream_io.h"
#include "sqlengine/storage/base/text_utils.h"

namespace {

// Builds a table's managers from its definitions and carries out the changes that touch several of
// them at once. The sequence manager must exist before the field manager, which keeps a pointer to
// it, and indexes are built after their definitions are in place. Open cursors are listed here:
// they block emptying, renaming, loading and saving, and a table deleted by force while some are
// open owns itself until the last one unregisters. Row reads and deletions go to the record
// manager, with index entries and BLOBs handled beside it. Where no cursor or session is given,
// kTableSession stands in.
std::string Upper(std::string_view text) { return AnsiUpperCase(std::string(text)); }

// The length test comes first because it is cheap and settles most unequal names without a
// case-blind comparison.
bool SameName(std::string_view a, std::string_view b) { return a.size() == b.size() && AnsiSameText(a, b); }

// The first name that comes again later (upper-cased), or empty. Counted
// through a table, not pair by pair: a wide join's result has thousands
// of columns. A few names (every statement's result table) are compared
// in place, with no table to build.
template <typename TNameOf>
std::string FirstRepeatedName(std::int32_t count, TNameOf name_of, bool skip_empty) {
  // Up to 16 names cost at most 120 comparisons (16 * 15 / 2), with nothing allocated.
  constexpr std::int32_t kFewNames = 16;
  if (count <= kFewNames) {
    for (std::int32_t first = 0; first < count; ++first) {
      if (skip_empty && name_of(first).empty()) continue;
      for (std::int32_t later = first + 1; later < count; ++later) {
        if (AnsiSameText(name_of(first), name_of(later))) return Upper(name_of(first));
      }
    }
    return {};
  }
  // Names are numbered in the order they first come, so the first repeated
  // one is the lowest number seen again.
  TTesselNameSet names(static_cast<std::size_t>(count));
  // Maps a name's number to the position where it first came. The two differ once repeated or
  // skipped names occur: for "", "A", "", "B" with skip_empty, A is number 0 at position 1 and B
  // is number 1 at position 3.
  std::vector<std::int32_t> first_use;
  // The largest size_t means "none yet", so std::min below takes any real number in its place.
  std::size_t first_repeated = static_cast<std::size_t>(-1);
  for (std::int32_t i = 0; i < count; ++i) {
    if (skip_empty && name_of(i).empty()) continue;
    const auto [number, added] = names.Insert(name_of(i));
    if (added) {
      first_use.push_back(i);
    } else {
      // The minimum keeps the answer the same as in the short path. For A, B, C, B, A the repeat
      // of B gives 1, then the repeat of A gives 0, and A is reported although B was seen again
      // sooner.
      first_repeated = std::min(first_repeated, number);
    }
  }
  if (first_repeated == static_cast<std::size_t>(-1)) return {};
  return Upper(name_of(first_use[first_repeated]));
}

// One shared empty list, so that FieldDefs can return a reference before the field manager exists.
// It is const because every table without a manager would see a change to it.
const TTesselFieldDefs& EmptyFieldDefs() {
  static const TTesselFieldDefs defs;
  return defs;
}
const TTesselIndexDefs& EmptyIndexDefs() {
  static const TTesselIndexDefs defs;
  return defs;
}
const TTesselConstraintDefs& EmptyConstraintDefs() {
  static const TTesselConstraintDefs defs;
  return defs;
}

}  // namespace

// Gives the session ID under which a change is made. A null cursor, or one without a session,
// counts as the table's own work and gets kTableSession.
std::int32_t CursorSessionID(const TTesselCursor* cursor) {
  if (cursor == nullptr || cursor->Session() == nullptr) return TTesselTableData::kTableSession;
  return cursor->Session()->SessionID();
}

TTesselTableData::TTesselTableData(TTesselTableCatalog* database) : database_(database) {
  lock_.SetOwner(this, "TTesselTableData");
  NoteTableDefinitionsChanged();
}

// A table object that goes may leave its address to the next one made.
TTesselTableData::~TTesselTableData() { NoteTableDefinitionsChanged(); }

void TTesselTableData::SetName(std::string_view name) {
  // A new table is named by its database and again by its creation: the
  // second time nothing changes, and no holder of copies need look again.
  if (name_ == name && (name_hash_ != 0 || name_.empty())) return;
  // Noted before the name changes and on both paths below, with or without a database.
  NoteTableDefinitionsChanged();
  // The catalogue must do the renaming when there is one, since it may find tables through an
  // index by name. Storing the name here directly would leave that index on the old name.
  if (database_ != nullptr) {
    database_->NameTable(*this, name);
    return;
  }
  const std::uint32_t hash = TableNameHash(name);
  name_.assign(name);
  name_hash_ = hash;
}

// The plain form for a catalogue that keeps no index by name; one that does overrides this and
// moves its entry as well.
void TTesselTableCatalog::NameTable(TTesselTableData& table, std::string_view name) {
  StoreTableName(table, name, TableNameHash(name));
}

// Name and hash must change together: HasName compares the hash first, so a stale hash would make
// the table impossible to find under its new name.
void TTesselTableCatalog::StoreTableName(TTesselTableData& table, std::string_view name, std::uint32_t hash) {
  table.name_.assign(name);
  table.name_hash_ = hash;
}

// The caller passes TableNameHash(name), so a search over many tables computes it once. A
// differing hash rules a table out with one integer comparison; equal hashes still need the text
// comparison, as two names may share a hash.
bool TTesselTableData::HasName(std::string_view name, std::uint32_t hash) const {
  return name_hash_ == hash && name_.size() == name.size() && AnsiSameText(name_, name);
}

const TTesselFieldDefs& TTesselTableData::FieldDefs() const {
  return field_manager_ != nullptr ? field_manager_->FieldDefs() : EmptyFieldDefs();
}

const TTesselIndexDefs& TTesselTableData::IndexDefs() const {
  return index_manager_ != nullptr ? index_manager_->IndexDefs() : EmptyIndexDefs();
}

const TTesselConstraintDefs& TTesselTableData::ConstraintDefs() const {
  return constraint_manager_ != nullptr ? constraint_manager_->ConstraintDefs() : EmptyConstraintDefs();
}

// Unlike FieldDefs, this returns null when there is no field manager, so a caller can tell a table
// not yet created from an empty list.
const TTesselFieldDefs* TTesselTableData::GetFieldDefs() {
  return field_manager_ != nullptr ? &field_manager_->FieldDefs() : nullptr;
}

// Never returns zero or less: callers allocate record buffers of this size, and a table without
// fields raises 10131 instead.
std::int32_t TTesselTableData::GetRecordSize() const {
  const std::int32_t size = field_manager_ != nullptr ? field_manager_->RecordSize() : 0;
  if (size <= 0) throw ETesselException(kNoFieldsSpecified10131);
  return size;
}

void TTesselTableData::GetRecordLayout(TTesselCursor& cursor) const {
  cursor.SetRecordLayout(FieldDefs().NullBytes(), GetRecordSize());
}

void TTesselTableData::Lock(bool write) {
  if (write) {
    lock_.BeginWrite();
  } else {
    lock_.BeginRead();
  }
}

// Ends a read or a write access alike, so each Lock needs exactly one Unlock.
void TTesselTableData::Unlock() { lock_.EndAccess(); }

// Just a count; the session is not recorded. Begin and end calls must therefore be paired by the
// caller.
void TTesselTableData::BeginSharedAccess(std::int32_t /*session*/) { ++shared_access_count_; }

void TTesselTableData::EndSharedAccess(std::int32_t /*session*/) { --shared_access_count_; }

void TTesselTableData::CommitPages(std::int32_t session) { GetPageManager().Commit(session); }

// A table without a database has no siblings, so the answer is null and not an error.
TTesselTableData* TTesselTableData::FindTable(std::string_view name) const {
  return database_ != nullptr ? database_->FindTable(name) : nullptr;
}

// ---- Creation ------------------------------------------------------------------------

void TTesselTableData::AssignObjectIDs(TTesselMetaObjectDefs& defs) {
  // Definitions copied from another table bring that table's IDs with them; new ones are drawn
  // here so that no two objects of the database share an ID. The table must have a database.
  for (std::int32_t i = 0; i < defs.GetCount(); ++i) defs.GetItem(i).SetObjectID(database_->GetNextObjectID());
}

void TTesselTableData::CheckLoadedIndexes() {
  if (index_manager_ == nullptr) return;
  TTesselIndexDefs& defs = index_manager_->MutableIndexDefs();
  for (std::int32_t i = 0; i < defs.GetCount(); ++i) {
    // Indexes of another class yield null from the cast and are passed over; the shape check is
    // the B-tree's own.
    auto* index = dynamic_cast<TTesselBTreeIndex*>(&index_manager_->GetIndex(defs.GetIndexDef(i).ObjectID()));
    if (index != nullptr) index->CheckTreeShape(kTableSession);
  }
}

// Checks run from the coarsest to the finest: no columns at all, a column without a name, then a
// repeated name. Since empty names are already refused, the repeat search need not skip them.
void TTesselTableData::ValidateFieldDefs(const TTesselFieldDefs& field_defs) const {
  const std::int32_t count = field_defs.GetCount();
  if (count == 0) throw ETesselException(kCreateTableCheck11429, {name_});
  for (std::int32_t i = 0; i < count; ++i) {
    if (field_defs.GetItem(i).Name().empty()) {
      throw ETesselException(kCreateTableCheck11432, {name_});
    }
  }
  const std::string repeated =
      FirstRepeatedName(count, [&](std::int32_t i) -> const std::string& { return field_defs.GetItem(i).Name(); },
                        false);
  if (!repeated.empty()) throw ETesselException(kCreateTableCheck11430, {name_, repeated});
}

void TTesselTableData::ValidateIndexDefs(const TTesselIndexDefs& index_defs) const {
  const std::int32_t count = index_defs.GetCount();
  std::int32_t primary_count = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const TTesselIndexDef& index = index_defs.GetIndexDef(i);
    if (index.Name().empty()) throw ETesselException(kCreateTableCheck11433, {name_});
    if (index.GetColumnCount() == 0) {
      throw ETesselException(kCreateTableCheck11434, {name_, index.Name()});
    }
    // Comparing with the later definitions alone covers each pair once. A later index without a
    // name cannot match here, because its length differs, and is refused when the outer loop
    // reaches it.
    for (std::int32_t j = i + 1; j < count; ++j) {
      if (SameName(index.Name(), index_defs.GetIndexDef(j).Name())) {
        throw ETesselException(kCreateTableCheck11428, {name_, Upper(index.Name())});
      }
    }
    if (index.Primary()) ++primary_count;
  }
  if (primary_count > 1) throw ETesselException(kCreateTableCheck11427, {name_});
}

// Constraints may come without a name, so empty names are skipped here; CreateConstraintManager
// has them named afterwards.
void TTesselTableData::ValidateConstraintDefs(const TTesselConstraintDefs& constraint_defs) const {
  const std::string repeated = FirstRepeatedName(
      constraint_defs.GetCount(),
      [&](std::int32_t i) -> const std::string& { return constraint_defs.GetItem(i).Name(); }, true);
  if (!repeated.empty()) {
    throw ETesselException(kCreateTableCheck11431, {name_, repeated});
  }
}

// Must run before CreateFieldManager, which hands this manager's address to the field manager.
// Replacing it later would leave the field manager with a dangling pointer.
void TTesselTableData::CreateSequenceManager() {
  sequence_manager_ = std::make_unique<TTesselBaseSequenceManager>(database_);
}

void TTesselTableData::CreateFieldManager(const TTesselFieldDefs& field_defs) {
  // The manager is filled and checked as a local and installed at the end, so a refused definition
  // leaves the table's present field manager and BLOB flag unchanged.
  auto manager = std::make_unique<TTesselBaseFieldManager>(sequence_manager_.get());
  TTesselFieldDefs& fields = manager->MutableFieldDefs();
  fields.Assign(field_defs);
  AssignObjectIDs(fields);
  // Assign replaced the field list, so the record layout is worked out anew from the fields now in
  // it, before anyone asks for the record size.
  fields.UpdateRecordLayout();
  bool has_blobs = false;
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
    const TTesselFieldDef& field = fields.GetItem(i);
    if (!IsBlobDataType(field.DataType())) continue;
    has_blobs = true;
    // A BLOB is stored in blocks of this size, so zero or less is refused at creation and not at
    // the first write.
    if (field.BlobBlockSize() <= 0) {
      throw ETesselException(kBlobBlockSizeZero10421, {field.Name()});
    }
  }
  field_manager_ = std::move(manager);
  has_blob_fields_ = has_blobs;
}

void TTesselTableData::CreateIndexManager(const TTesselIndexDefs& index_defs) {
  auto manager = std::make_unique<TTesselBaseIndexManager>(*this);
  manager->AssignIndexDefs(index_defs);
  AssignObjectIDs(manager->MutableIndexDefs());
  // A new table's indexes are built once the row store exists.
  for (std::int32_t i = 0; i < manager->IndexDefs().GetCount(); ++i) {
    // BuildIndexes builds the definitions whose index object ID is negative. An ID copied from
    // another table would make it skip the index and leave it without a tree.
    manager->MutableIndexDefs().GetIndexDef(i).SetIndexObjectID(-1);
  }
  index_manager_ = std::move(manager);
}

void TTesselTableData::CreateConstraintManager(const TTesselConstraintDefs& constraint_defs) {
  auto manager = std::make_unique<TTesselBaseConstraintManager>(*this);
  TTesselConstraintDefs& constraints = manager->MutableConstraintDefs();
  constraints.Assign(constraint_defs);
  AssignObjectIDs(constraints);
  for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
    TTesselConstraintDef& constraint = constraints.GetItem(i);
    switch (constraint.Kind()) {
      case TTesselConstraintKind::ckPrimaryKey:
      case TTesselConstraintKind::ckUnique:
      case TTesselConstraintKind::ckNotNull:
      case TTesselConstraintKind::ckCheck:
        // These kinds belong to this table alone, so they take its name whatever name the
        // definition was copied with. Foreign keys and their actions keep the table name they came
        // with.
        constraint.SetTableName(name_);
        break;
      case TTesselConstraintKind::ckForeignKey:
      case TTesselConstraintKind::ckForeignKeyAction:
        break;
      default:
        throw ETesselException(kNotImplemented30040);
    }
  }
  // Installed before the two calls below, so that whatever they look up through the table finds
  // the new constraints.
  constraint_manager_ = std::move(manager);
  constraint_manager_->ResolveConstraints();
  constraint_manager_->NameUnnamedConstraints();
}

void TTesselTableData::CreateSequences() {
  TTesselFieldDefs& fields = field_manager_->MutableFieldDefs();
  // Asks about the other tables only; this table's own sequences are checked by MakeSequenceName.
  // A table that has no sequence manager yet cannot hold the name.
  auto taken_elsewhere = [this](const std::string& name) {
    if (database_ == nullptr) return false;
    return database_->AnyTable([&](const TTesselTableData& table) {
      return &table != this && table.SequenceManager() != nullptr &&
             table.SequenceManager()->SequenceDefs().IndexOfName(name) >= 0;
    });
  };
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
    TTesselFieldDef& field = fields.GetItem(i);
    if (!IsAutoIncFieldType(field.FieldType())) continue;
    const std::string name = sequence_manager_->MakeSequenceName(name_, field.Name(), taken_elsewhere);
    // Added to the list before the next field is handled, so the name search for a later column
    // already sees this sequence.
    TTesselSequenceDef& sequence = sequence_manager_->SequenceDefs().AddSequenceDef();
    sequence.SetName(name);
    sequence.SetObjectID(database_->GetNextObjectID());
    sequence.SetDataType(field.DataType());
    sequence.SetMinValue(field.AutoincMinValue());
    sequence.SetMaxValue(field.AutoincMaxValue());
    sequence.SetLastValue(field.AutoincInitialValue());
    sequence.SetIncrement(field.AutoincIncrement());
    sequence.SetCycled(field.AutoincCycled());
    // The field finds its sequence by this ID and not by name; SaveSequences looks the sequence up
    // the same way.
    field.SetSequenceID(sequence.ObjectID());
  }
}

void TTesselTableData::BuildIndexes(std::int32_t session) {
  TTesselIndexDefs& defs = index_manager_->MutableIndexDefs();
  for (std::int32_t i = 0; i < defs.GetCount(); ++i) {
    TTesselIndexDef& def = defs.GetIndexDef(i);
    // An index that already has its object is left alone, so the call can be repeated and builds
    // just what is missing.
    if (def.IndexObjectID() >= 0) continue;
    TTesselBTreeIndex builder(*this);
    builder.CreateIndex(session, def);
  }
  // One commit after the loop covers the pages of all the indexes built; with no definitions there
  // is nothing to commit.
  if (defs.GetCount() > 0) CommitPages(session);
}

void TTesselTableData::SaveSequences(TStream& stream) {
  const TTesselFieldDefs& fields = FieldDefs();
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
    if (IsAutoIncFieldType(fields.GetItem(i).FieldType())) ++count;
  }
  SaveDataToStream(&count, sizeof(count), stream, kStreamWrite10205);
  std::vector<std::int32_t> written;
  for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
    const TTesselFieldDef& field = fields.GetItem(i);
    if (!IsAutoIncFieldType(field.FieldType())) continue;
    if (std::find(written.begin(), written.end(), field.SequenceID()) != written.end()) continue;
    sequence_manager_->GetSequence(field.SequenceID()).SaveToStream(stream);
    written.push_back(field.SequenceID());
  }
}

void TTesselTableData::LoadSequences(TStream& stream) {
  TTesselSequenceDefs& sequences = sequence_manager_->SequenceDefs();
  // Sequences made at creation are dropped first, otherwise the loaded ones would be added behind
  // them.
  sequences.Clear();
  std::int32_t count = 0;
  LoadDataFromStream(&count, sizeof(count), stream, kStreamRead10218);
  // A sequence takes at least 38 bytes in the stream.
  constexpr std::int64_t kMinSequenceBytes = 38;
  // Bounds the count by the bytes left before any definition is made. With 100 bytes left, 100 /
  // 38 gives 2, so a count of 3 is refused at once instead of after a long run of allocations on a
  // damaged stream.
  if (count < 0 || count > (stream.Size() - stream.Position()) / kMinSequenceBytes) {
    throw ETesselException(kStreamRead10218,
                           {stream.Position(), stream.Size(), std::int64_t{count} * kMinSequenceBytes, 0});
  }
  for (std::int32_t i = 0; i < count; ++i) sequences.AddSequenceDef().LoadFromStream(stream);
}

// ---- Cursors ----------------------------------------------------------------------------

void TTesselTableData::RegisterCursor(TTesselCursor& cursor) { cursors_.push_back(&cursor); }

void TTesselTableData::UnregisterCursor(TTesselCursor& cursor) {
  if (cursor.Session() == nullptr) throw ETesselException(kNilPointer11631);
  const auto it = std::find(cursors_.begin(), cursors_.end(), &cursor);
  // A cursor that is not in the list is ignored, so unregistering twice does no harm.
  if (it == cursors_.end()) return;
  cursors_.erase(it);
  const std::int32_t session = cursor.Session()->SessionID();
  if (HasIndexes()) {
    // Key paths are kept by session and not by cursor. If session 5 has two cursors here, closing
    // the first keeps the paths the second may still use, and closing the second frees them.
    const bool session_left = std::any_of(cursors_.begin(), cursors_.end(), [&](const TTesselCursor* other) {
      return other->Session() != nullptr && other->Session()->SessionID() == session;
    });
    if (!session_left) index_manager_->FreeSessionKeyPaths(session);
  }
  if (cursors_.empty() && detached_self_ != nullptr) {
    // The last cursor of a table deleted while it was open: the table goes
    // now. Nothing of this object may be touched after the reset.
    std::unique_ptr<TTesselTableData> self = std::move(detached_self_);
    self.reset();
  }
}

void TTesselTableData::DetachFromDatabase() {
  // RemoveTable hands over the ownership, which the table then keeps itself. Null means the table
  // was not in the list; an ownership already held from an earlier call then stays in place.
  std::unique_ptr<TTesselTableData> self = database_->RemoveTable(this);
  if (self != nullptr) detached_self_ = std::move(self);
}

void TTesselTableData::DestroySelf() {
  // When the table is not in the database's list the pointer is null and nothing is destroyed.
  std::unique_ptr<TTesselTableData> self = database_->RemoveTable(this);
  // Nothing of this object may be touched after the reset.
  self.reset();
}

void TTesselTableData::ReleaseIndexesAndRows() noexcept {
  try {
    // The indexes are deleted while the row store still exists; both managers are then dropped
    // whether or not this succeeded.
    if (index_manager_ != nullptr) index_manager_->DeleteAllIndexes(kTableSession);
    GetPageManager().Commit(kTableSession);
  } catch (...) {
    // A destructor does not throw; the pages go with the page manager.
  }
  index_manager_.reset();
  record_manager_.reset();
}

void TTesselTableData::FinishDelete(TTesselBaseSession* session, bool force) {
  // Index pages are given back and committed under the deleting session before the object can go,
  // since afterwards there is no table left to commit through.
  if (HasIndexes()) {
    const std::int32_t session_id = session != nullptr ? session->SessionID() : kTableSession;
    // A memory table notes the session of each change it makes.
    if (IsMemoryTable()) SetLastSession(session_id);
    index_manager_->DeleteAllIndexes(session_id);
    CommitPages(session_id);
  }
  // Open cursors still point to this object, so it leaves the database's list but lives on until
  // UnregisterCursor removes the last of them. In the other case the object is gone when this
  // returns, and the caller must not touch it.
  if (force && CursorCount() > 0) {
    DetachFromDatabase();
    return;
  }
  DestroySelf();
}

// ---- Table operations -----------------------------------------------------------------

void TTesselTableData::DeleteTable(TTesselBaseSession* session, bool keep_references, bool force) {
  // Does the checks and the work on other tables; taking the table itself out is left to
  // FinishDelete. Without force an open cursor refuses the deletion.
  if (!force && !cursors_.empty()) throw ETesselException(kDeleteTableOpen20017, {name_});
  const TTesselConstraintDefs& constraints = ConstraintDefs();
  const bool has_keys = constraints.HasForeignKeys() || constraints.HasForeignKeyActions();
  // Keys in either direction count: foreign keys this table declares, and actions that stand for
  // foreign keys of other tables pointing here.
  if (!keep_references && has_keys) {
    throw ETesselException(kDeleteTableForeignKeys11481, {name_});
  }
  // Companion constraints live in other tables and are dropped on behalf of a session; without one
  // they are left as they are.
  if (session == nullptr || !has_keys) return;
  // Copies: dropping a companion may come back to this table's list.
  std::vector<std::unique_ptr<TTesselConstraintDef>> companions;
  for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
    const TTesselConstraintDef& constraint = constraints.GetItem(i);
    const bool keyed = constraint.Kind() == TTesselConstraintKind::ckForeignKey ||
                       constraint.Kind() == TTesselConstraintKind::ckForeignKeyAction;
    // The companion of a self-reference is in this table's own list and goes with the table, so no
    // other table needs a call.
    if (!keyed || IsSelfReference(constraint)) continue;
    // Both kinds are copied into the action type, which is the form DropCompanionConstraint is
    // given here and in DeleteConstraint.
    auto copy = std::make_unique<TTesselConstraintDefForeignKeyAction>();
    copy->Assign(constraint);
    companions.push_back(std::move(copy));
  }
  for (const std::unique_ptr<TTesselConstraintDef>& constraint : companions) {
    DropCompanionConstraint(session, *constraint);
  }
}

void TTesselTableData::EmptyTable(TTesselCursor* cursor) {
  // The list must be empty even when a cursor is passed in: that cursor serves to name the session
  // and must not be registered with this table.
  if (!cursors_.empty()) throw ETesselException(kDeleteTableOpen10072, {name_});
  if (index_manager_ != nullptr) index_manager_->DropAllIndexObjects(CursorSessionID(cursor));
}

void TTesselTableData::RenameTable(TTesselCursor* cursor, std::string_view new_name) {
  if (!cursors_.empty()) throw ETesselException(kRenameTableOpen10150, {name_});
  const TTesselConstraintDefs& constraints = ConstraintDefs();
  if (constraints.HasForeignKeys() || constraints.HasForeignKeyActions()) {
    // Foreign keys of other tables are found by the old name, so they are changed first, while
    // this table still carries it.
    const std::string old_name = name_;
    RenameTableInForeignKeys(cursor, old_name, new_name);
  }
  // The table's own constraints name it too (in their violation messages).
  TTesselConstraintDefs& own = constraint_manager_->MutableConstraintDefs();
  for (std::int32_t i = 0; i < own.GetCount(); ++i) {
    TTesselConstraintDef& constraint = own.GetItem(i);
    const bool keyed = constraint.Kind() == TTesselConstraintKind::ckForeignKey ||
                       constraint.Kind() == TTesselConstraintKind::ckForeignKeyAction;
    // Compares with the name still in force, which is why SetName comes last; after it no
    // constraint would match and their messages would keep the old name.
    if (!keyed && SameName(constraint.TableName(), name_)) constraint.SetTableName(new_name);
  }
  SetName(new_name);
}

void TTesselTableData::DeleteConstraint(TTesselCursor* cursor, std::string_view name, bool force,
                                        bool keep_other_table) {
  TTesselBaseConstraintManager& manager = *constraint_manager_;
  TTesselConstraintDefs& constraints = manager.MutableConstraintDefs();
  // Positions hold only until the next deletion, and dropping a companion may change this list
  // too. That is why the constraint is looked up by name again before each removal below.
  const std::int32_t index = constraints.IndexOfName(name);
  if (index < 0) throw ETesselException(kConstraintDoesNotExist11482, {name, name_});
  TTesselConstraintDef& constraint = constraints.GetItem(index);
  if (constraint.Kind() != TTesselConstraintKind::ckPrimaryKey) {
    const bool keyed = constraint.Kind() == TTesselConstraintKind::ckForeignKey ||
                       constraint.Kind() == TTesselConstraintKind::ckForeignKeyAction;
    if (keyed && !keep_other_table && !IsSelfReference(constraint)) {
      // A copy, because the companion's removal may come back to this list and destroy the
      // original while it is still being read.
      TTesselConstraintDefForeignKeyAction copy;
      copy.Assign(constraint);
      DropCompanionConstraint(cursor != nullptr ? cursor->Session() : nullptr, copy);
    } else if (keyed && !keep_other_table) {
      // A self-reference: the companion is in this list.
      const std::string partner = constraint.PartnerName();
      constraints.Delete(constraints.IndexOfName(name));
      // Searched after the first deletion, since positions move up: with the pair at 2 and 5, the
      // partner is at 4 once 2 is gone.
      const std::int32_t partner_index = constraints.IndexOfName(partner);
      if (partner_index >= 0) constraints.Delete(partner_index);
      manager.SetNoConstraints(constraints.GetCount() == 0);
      return;
    }
    const std::int32_t current = constraints.IndexOfName(name);
    if (current >= 0) constraints.Delete(current);
    // Keeps the flag in step with the list; CheckConstraints returns at once when it is set, so a
    // wrong value would skip checks or cost a lock for nothing.
    manager.SetNoConstraints(constraints.GetCount() == 0);
    return;
  }
  // Actions here mean that foreign keys rely on this primary key. Without force the deletion is
  // refused; with it those keys are removed first, at both ends.
  if (constraints.HasForeignKeyActions()) {
    if (!force) {
      throw ETesselException(kDeletePrimaryKeyReferenced11483, {name, name_});
    }
    // Names are gathered before anything is deleted, because the recursive calls shrink the list
    // and would upset a loop over positions.
    std::vector<std::string> actions;
    for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
      if (constraints.GetItem(i).Kind() == TTesselConstraintKind::ckForeignKeyAction) {
        actions.push_back(constraints.GetItem(i).Name());
      }
    }
    for (const std::string& action : actions) {
      // Looked up again, since an earlier round may have removed more than its own entry. The last
      // argument is false, so the foreign key at the other end goes as well.
      if (constraints.IndexOfName(action) >= 0) DeleteConstraint(cursor, action, true, false);
    }
  }
  // The primary key's position may have moved while the actions were deleted, so it is found anew.
  // Its target is the index that enforces it.
  const std::int32_t index_id = constraints.GetItem(constraints.IndexOfName(name)).TargetID();
  if (index_manager_->FindIndexDef(index_id) != nullptr) {
    // With a cursor on a table that is not temporary, this also removes the constraint through the
    // constraint manager, and the search below then finds nothing.
    DeleteIndex(index_id, cursor);
  }
  // Without a cursor, or without its index, the constraint is removed here.
  const std::int32_t left = constraints.IndexOfName(name);
  if (left >= 0) constraints.Delete(left);
  manager.SetNoConstraints(constraints.GetCount() == 0);
}

void TTesselTableData::LoadFromStream(TTesselCursor& /*cursor*/, TStream& /*stream*/) {
  // Only the common precondition is checked at this level; the stream is not read here.
  if (!cursors_.empty()) throw ETesselException(kLoadTableOpen10152, {name_});
}

void TTesselTableData::SaveToStream(TStream& /*stream*/, std::uint8_t /*algorithm*/, std::int32_t /*value*/,
                                    std::uint8_t /*mode*/) {
  // As with loading, only the check for open cursors is made here and nothing is written.
  if (!cursors_.empty()) throw ETesselException(kSaveTableOpen10153, {name_});
}

void TTesselTableData::RenameField(TTesselBaseSession* /*session*/, std::string_view old_name,
                                   std::string_view new_name) {
  TTesselFieldDefs& fields = field_manager_->MutableFieldDefs();
  TTesselFieldDef* field = fields.FindFieldDef(old_name);
  // All refusals come before the first change, so a failed rename leaves the field and its
  // constraints untouched.
  if (field == nullptr) throw ETesselException(kFieldNameNotFound30343, {old_name});
  if (fields.FindFieldDef(new_name) != nullptr) {
    throw ETesselException(kRenameFieldExists30344, {old_name, new_name});
  }
  const TTesselIndexDefs& indexes = IndexDefs();
  for (std::int32_t i = 0; i < indexes.GetCount(); ++i) {
    const TTesselIndexDef& index = indexes.GetIndexDef(i);
    for (std::int32_t column = 0; column < index.GetColumnCount(); ++column) {
      // Index columns refer to their field by name, so a rename would leave the index pointing to
      // a field that no longer exists.
      if (SameName(index.GetColumn(column).FieldName, old_name)) {
        throw ETesselException(kRenameFieldInIndex11489, {old_name, name_, index.Name()});
      }
    }
  }
  TTesselConstraintDefs& constraints = constraint_manager_->MutableConstraintDefs();
  if (constraints.HasForeignKeys() || constraints.HasForeignKeyActions()) {
    for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
      const TTesselConstraintDef& constraint = constraints.GetItem(i);
      if (constraint.Kind() != TTesselConstraintKind::ckForeignKey &&
          constraint.Kind() != TTesselConstraintKind::ckForeignKeyAction) {
        continue;
      }
      const auto& key = static_cast<const TTesselConstraintDefForeignKeyAction&>(constraint);
      for (const TTesselConstraintColumn& column : key.Columns()) {
        // Foreign key columns are matched by field ID, not by name, so this finds the field
        // however the key spells it.
        if (column.FieldID == field->ObjectID()) {
          throw ETesselException(kRenameFieldInForeignKey11488, {old_name, name_, constraint.Name()});
        }
      }
    }
  }
  field->SetName(new_name.substr(0, TTesselMetaObjectDef::kMaxNameLength));
  // The constraints on the column follow its name.
  for (std::int32_t i = 0; i < constraints.GetCount(); ++i) {
    TTesselConstraintDef& constraint = constraints.GetItem(i);
    if ((constraint.Kind() == TTesselConstraintKind::ckNotNull || constraint.Kind() == TTesselConstraintKind::ckCheck) &&
        constraint.TargetID() == field->ObjectID()) {
      // Takes the name from the field and not from new_name, which may have been cut to the
      // maximum length.
      constraint.SetTargetName(field->Name());
    }
  }
}

// ---- Indexes ------------------------------------------------------------------------------

TTesselIndex& TTesselTableData::IndexOf(std::int32_t index_id) { return index_manager_->GetIndex(index_id); }

void TTesselTableData::CreateIndex(TTesselIndexDef& index_def, TTesselCursor& cursor) {
  // Write access is held for the whole build, so no other thread changes rows between the scan and
  // the new index entry. The guard below gives the cursor its state back, because building moves
  // it.
  TTesselTableAccess access(*this, true);
  TTesselCursorStateGuard kept(cursor);
  const std::int32_t session = CursorSessionID(&cursor);
  index_manager_->AddIndex(session, index_def, database_->GetNextObjectID());
  // Temporary tables, and work through a temporary cursor, get the index without a constraint
  // entry. DeleteIndex makes the same test, so the two stay in step.
  if (!temporary_table_ && !cursor.Temporary() && constraint_manager_ != nullptr) {
    constraint_manager_->AddIndexConstraint(index_def, database_->GetNextObjectID());
  }
}

void TTesselTableData::CommitIndexBuild(TTesselIndexDef& index_def, TTesselCursor& cursor) {
  const std::int32_t session = CursorSessionID(&cursor);
  {
    // A refused build's pages return too; its own failure is the one to
    // report.
    TScopeGuard commit_on_failure([this, session] { CommitPages(session); });
    // The qualified name calls this class's version even where a derived class overrides
    // CreateIndex.
    TTesselTableData::CreateIndex(index_def, cursor);
    // From here the guard is idle and the commit below takes over. A failure of that commit
    // reaches the caller, while on a failed build the build's own exception does.
    commit_on_failure.Dismiss();
  }
  CommitPages(session);
}

void TTesselTableData::DeleteIndex(std::int32_t index_id, TTesselCursor* cursor) {
  TTesselTableAccess access(*this, true);
  const std::int32_t session = CursorSessionID(cursor);
  // Removed before the index, while the index ID still leads to both. Without a cursor the
  // constraint stays in the list, and DeleteConstraint then removes it itself.
  if (cursor != nullptr && !temporary_table_ && !cursor->Temporary() && constraint_manager_ != nullptr) {
    constraint_manager_->RemoveIndexConstraint(index_id);
  }
  index_manager_->DeleteIndex(session, index_id);
  CommitPages(session);
}

void TTesselTableData::DropIndexObject(std::int32_t index_id, std::int32_t session) {
  TTesselTableAccess access(*this, true);
  // Goes by the index's ID like DeleteIndex, but leaves the constraints alone and commits nothing;
  // the caller commits the pages.
  index_manager_->DropIndexObject(session, index_id);
}

void TTesselTableData::DeleteAllIndexes(TTesselCursor* cursor) {
  // Takes the first definition each time, because a deletion moves the rest up; counting upwards
  // would miss every second index.
  while (HasIndexes()) {
    DeleteIndex(index_manager_->IndexDefs().GetIndexDef(0).ObjectID(), cursor);
  }
}

void TTesselTableData::DropAllIndexObjects(std::int32_t session) {
  if (index_manager_ != nullptr) index_manager_->DropAllIndexObjects(session);
}

std::string TTesselTableData::FindIndexForFields(std::span<const std::string> field_names,
                                                 std::span<const std::string> directions,
                                                 std::span<const std::string> cases) {
  TTesselTableAccess access(*this, false);
  const std::int32_t id = index_manager_->FindIndexIDForColumns(field_names, directions, cases);
  // No fitting index is an ordinary answer and gives an empty name. An ID without a definition,
  // just below, means the lists disagree and is an error.
  if (id == -1) return {};
  const TTesselIndexDef* def = index_manager_->FindIndexDef(id);
  if (def == nullptr) throw ETesselException(kIndexIdNotFound11384, {id});
  return def->Name();
}

// ---- Rows -------------------------------------------------------------------------------------

bool TTesselTableData::RecordExists(TTesselCursor& cursor) {
  return record_manager_ != nullptr &&
         record_manager_->RecordExists(cursor.CurrentRecordID(), CursorSessionID(&cursor));
}

void TTesselTableData::CheckConstraints(TTesselCursor& cursor, std::int32_t session, bool skip_foreign_keys,
                                        const TTesselRecordID& id, bool is_insert, const std::uint8_t* old_record,
                                        const std::uint8_t* new_record) {
  // Tested before the lock is taken, so tables without constraints pay nothing for a row change.
  if (constraint_manager_ == nullptr || constraint_manager_->NoConstraints()) return;
  TTesselTableAccess access(*this, false);
  constraint_manager_->CheckRecord(cursor, session, skip_foreign_keys, id, is_insert, old_record, new_record);
}

void TTesselTableData::ApplyDefaultValues(TTesselCursor& cursor, std::uint8_t* record, bool with_autoinc) {
  field_manager_->ApplyDefaults(cursor.Session(), record, with_autoinc);
}

bool TTesselTableData::IsDuplicateKey(std::int32_t session, std::int32_t index_id, const TTesselRecordID& /*id*/,
                                      bool is_insert, const std::uint8_t* old_record,
                                      const std::uint8_t* new_record) {
  // An empty table can hold no duplicate, which spares the index search for the first row.
  if (GetRecordCount() == 0) return false;
  TTesselIndex& index = IndexOf(index_id);
  // A key with a null column is never a duplicate: a UNIQUE column may hold
  // any number of nulls (a primary key refuses nulls before it gets here).
  const TTesselIndexDef& def = index.IndexDef();
  const TTesselFieldDefs& fields = FieldDefs();
  for (std::int32_t column = 0; column < def.GetColumnCount(); ++column) {
    const std::int32_t field_no = fields.IndexOfName(def.GetColumn(column).FieldName);
    // A set bit in the record's null flags marks a null field. For a unique key on (A, B), the row
    // (1, null) can be inserted twice, while (1, 2) goes on to the index search.
    if (field_no >= 0 && GetBit(field_no, new_record)) return false;
  }
  // An insert needs the key to be free. An update goes by both records, since the old record's own
  // entry is still in the index and must not count against a row that keeps its key.
  if (is_insert) return !index.IsKeyFree(session, new_record);
  return !index.CheckDuplicate(session, old_record, new_record);
}

void TTesselTableData::ReadRecord(TTesselReadRecordRequest& request) {
  if (record_manager_ == nullptr) throw ETesselException(kNilPointer10015);
  record_manager_->ReadRecord(request);
}

void TTesselTableData::ReadRecord(std::int32_t session, TTesselReadRecordRequest& request) {
  if (record_manager_ == nullptr) throw ETesselException(kNilPointer10015);
  if (index_manager_ == nullptr) throw ETesselException(kNilPointer10380);
  if (request.Buffer == nullptr) throw ETesselException(kNilPointer10016);
  request.SessionID = session;
  // Index order matters when moving to another row; the current row is read directly by its record
  // ID, even when an index is named.
  if (request.IndexID != -1 && request.Mode != TTesselGetRecordMode::grmCurrent) {
    index_manager_->ReadIndexRecord(session, request);
  } else {
    record_manager_->ReadRecord(request);
  }
}

void TTesselTableData::ScanRecords(std::int32_t /*session*/, const TRecordVisitor& visit) {
  if (record_manager_ == nullptr || record_manager_->GetRecordCount() == 0) return;
  // One buffer serves the whole scan and is overwritten by the next read, so a visitor must copy
  // what it wants to keep.
  TTesselMemoryPtr buffer = TesselGetMem(GetRecordSize());
  TTesselReadRecordRequest request;
  request.Buffer = buffer.get();
  request.AtBegin = true;
  request.Mode = TTesselGetRecordMode::grmNext;
  // The same request goes into each read, so its record ID carries the position forward. Any
  // result other than grOK ends the scan, an error as well as the end of the rows.
  for (record_manager_->ReadRecord(request); request.Result == TTesselGetRecordResult::grOK;
       record_manager_->ReadRecord(request)) {
    visit(buffer.get(), request.RecordID);
  }
}

void TTesselTableData::FreeAllRowBlobs() {
  // Without BLOB fields or rows the scan is skipped altogether.
  if (!has_blob_fields_ || record_manager_ == nullptr || record_manager_->GetRecordCount() == 0) return;
  TTesselMemoryPtr buffer = TesselGetMem(GetRecordSize());
  TTesselReadRecordRequest request;
  request.Buffer = buffer.get();
  request.AtBegin = true;
  request.Mode = TTesselGetRecordMode::grmNext;
  for (record_manager_->ReadRecord(request); request.Result == TTesselGetRecordResult::grOK;
       record_manager_->ReadRecord(request)) {
    // Works on a copy of the row: the stored records are not rewritten and still refer to the
    // freed BLOBs, so this belongs just before the rows themselves go.
    FreeAllRecordBlobs(buffer.get());
  }
}

void TTesselTableData::FindPositionAfterDelete(TTesselCursor& cursor, TTesselRecordID& target, bool& found) {
  // Sized for the larger of the two, as the cursor's buffer and the table's record need not have
  // the same length. Reading into it keeps the cursor's own buffer unchanged.
  TTesselMemoryPtr spare = TesselGetMem(std::max(cursor.RecordBufferSize(), GetRecordSize()));
  TTesselCursorStateGuard kept(cursor, spare.get());
  found = false;
  if (GetRecord(cursor, TTesselGetRecordMode::grmNext) != TTesselGetRecordResult::grOK) {
    // The failed step forward may have moved the cursor, so it is put back before stepping the
    // other way. With rows 1, 2, 3, deleting 2 gives 3 and deleting 3 gives 2; a sole row leaves
    // found false.
    kept.RestorePosition();
    if (GetRecord(cursor, TTesselGetRecordMode::grmPrior) != TTesselGetRecordResult::grOK) return;
  }
  target = cursor.CurrentRecordID();
  found = true;
}

bool TTesselTableData::RemoveRow(TTesselCursor& cursor, std::int32_t session) {
  TTesselRecordID id = cursor.CurrentRecordID();
  if (has_blob_fields_) {
    // The stored row's values, not an edited buffer's, are the ones to free.
    TTesselMemoryPtr stored = TesselGetMem(GetRecordSize());
    TTesselReadRecordRequest request;
    request.RecordID = id;
    request.Buffer = stored.get();
    record_manager_->ReadRecord(request);
    if (request.Result == TTesselGetRecordResult::grOK) FreeAllRecordBlobs(stored.get());
  }
  if (HasIndexes()) {
    // A scratch record for the index manager. Index entries are removed while the row is still
    // stored, and the record itself is deleted last.
    TTesselMemoryPtr stored = TesselGetMem(GetRecordSize());
    if (!index_manager_->DeleteFromIndexes(session, id, stored.get())) return false;
  }
  return record_manager_->DeleteRecord(id, last_session_);
}
