// Index definitions and their index objects (see the header).
#include "sqlengine/storage/table/index_manager.h"

#include <algorithm>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/btree/btree_index.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/table/definitions_epoch.h"

// Keeps a table's index definitions together with the B-tree objects built from them, and carries
// each row change into every index. The definitions are the lasting record; objects are made from
// them by GetIndex when first needed and held in a cache. Any step that replaces or drops
// definitions therefore has to discard the matching objects too. Inserts and updates let all
// indexes check the new row before the first one is changed, while deletes work from the stored
// row.
TTesselBaseIndexManager::TTesselBaseIndexManager(TTesselIndexTable& table)
    : table_(table), page_manager_(table.GetPageManager()) {
  NoteTableDefinitionsChanged();
}

TTesselBaseIndexManager::~TTesselBaseIndexManager() { NoteTableDefinitionsChanged(); }

TTesselIndexDefs& TTesselBaseIndexManager::MutableIndexDefs() {
  NoteTableDefinitionsChanged();
  return index_defs_;
}

// Cached objects were built from the old definitions, so they go first. Definitions are read
// before pages, the same order SaveToStream writes them in.
void TTesselBaseIndexManager::LoadFromStream(TStream& stream) {
  NoteTableDefinitionsChanged();
  cache_.clear();
  index_defs_.LoadFromStream(stream);
  page_manager_.LoadFromStream(stream);
}

void TTesselBaseIndexManager::SaveToStream(TStream& stream) {
  index_defs_.SaveToStream(stream);
  page_manager_.SaveToStream(stream);
}

void TTesselBaseIndexManager::AssignIndexDefs(const TTesselIndexDefs& defs) {
  NoteTableDefinitionsChanged();
  cache_.clear();
  index_defs_.Assign(defs);
}

TTesselIndex* TTesselBaseIndexManager::FindCached(std::int32_t index_id) const {
  for (const std::unique_ptr<TTesselIndex>& index : cache_) {
    if (index->IndexDef().ObjectID() == index_id) return index.get();
  }
  return nullptr;
}

// Destroys the object, so a reference obtained earlier from GetIndex for this ID is no longer
// valid.
void TTesselBaseIndexManager::RemoveCached(std::int32_t index_id) {
  cache_.erase(std::remove_if(cache_.begin(), cache_.end(),
                              [&](const std::unique_ptr<TTesselIndex>& index) {
                                return index->IndexDef().ObjectID() == index_id;
                              }),
               cache_.end());
}

// The cache holds pointers, so a returned reference stays good when the vector grows; it ends when
// the index is dropped or the cache is cleared.
TTesselIndex& TTesselBaseIndexManager::GetIndex(std::int32_t index_id) {
  if (TTesselIndex* cached = FindCached(index_id)) return *cached;
  const TTesselIndexDef* def = FindIndexDef(index_id);
  if (def == nullptr) throw ETesselException(kIndexNotFound20018);
  auto index = std::make_unique<TTesselBTreeIndex>(table_);
  // The object enters the cache only after this succeeds, so an exception here leaves no half-made
  // index to be found later.
  index->CreateKeyRef(*def);
  cache_.push_back(std::move(index));
  return *cache_.back();
}

std::int32_t TTesselBaseIndexManager::AddIndex(std::int32_t session, TTesselIndexDef& def,
                                               std::int32_t object_id) {
  NoteTableDefinitionsChanged();
  def.SetObjectID(object_id);
  TTesselIndexDef& stored = index_defs_.AddIndexDef();
  stored.Assign(def);
  // A refused build leaves no definition behind.
  TScopeGuard drop_def([this, object_id] { index_defs_.Delete(index_defs_.IndexOfID(object_id)); });
  // The builder is local and never cached; the next GetIndex makes its object from the finished
  // definition.
  TTesselBTreeIndex builder(table_);
  builder.CreateIndex(session, def);
  // The first copy was taken before the build; this one brings over what CreateIndex filled into
  // `def`, such as the root page.
  stored.Assign(def);
  drop_def.Dismiss();
  return object_id;
}

// An unknown ID throws from GetIndex before any page is freed. The cached object goes last,
// because `index` refers to it until then.
void TTesselBaseIndexManager::DropIndexObject(std::int32_t session, std::int32_t index_id) {
  NoteTableDefinitionsChanged();
  TTesselIndex& index = GetIndex(index_id);
  index.DropIndex(session);
  if (TTesselIndexDef* def = FindIndexDef(index_id)) def->SetIndexObjectID(-1);
  RemoveCached(index_id);
}

void TTesselBaseIndexManager::DeleteIndex(std::int32_t session, std::int32_t index_id) {
  NoteTableDefinitionsChanged();
  DropIndexObject(session, index_id);
  // The definition must outlast the call above, which looks the index up by its ID.
  index_defs_.Delete(index_defs_.IndexOfID(index_id));
}

void TTesselBaseIndexManager::DeleteAllIndexes(std::int32_t session) {
  while (index_defs_.GetCount() > 0) DeleteIndex(session, index_defs_.GetIndexDef(0).ObjectID());
}

void TTesselBaseIndexManager::DropAllIndexObjects(std::int32_t session) {
  for (std::int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    DropIndexObject(session, index_defs_.GetIndexDef(i).ObjectID());
  }
}

void TTesselBaseIndexManager::InsertIntoIndexes(std::int32_t session, const std::uint8_t* record,
                                                const TTesselRecordID& id) {
  // Checking every index first means that a row refused by the third index has not yet left
  // entries in the first two.
  for (std::int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    GetIndex(index_defs_.GetIndexDef(i).ObjectID()).CheckNewEntry(nullptr, record);
  }
  for (std::int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    TTesselIndexDef& def = index_defs_.GetIndexDef(i);
    TTesselIndex& index = GetIndex(def.ObjectID());
    index.InsertEntry(session, record, id);
    // Cached key paths describe the tree as it was before this insert, so they are dropped before
    // another search can follow them.
    index.FreeSessionKeyPaths(-1);
    // The index object carries its own root page number, which an insert can change. Copying it
    // back, say from -1 to 40, lets saved definitions and objects made later start at the right
    // page.
    if (index.IndexDef().IndexObjectID() != def.IndexObjectID()) {
      def.SetIndexObjectID(index.IndexDef().IndexObjectID());
    }
  }
}

void TTesselBaseIndexManager::UpdateInIndexes(std::int32_t session, const std::uint8_t* old_record,
                                              const std::uint8_t* new_record, const TTesselRecordID& id) {
  // As for inserts, all checks come before the first change; here the old row is passed along with
  // the new one.
  for (std::int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    GetIndex(index_defs_.GetIndexDef(i).ObjectID()).CheckNewEntry(old_record, new_record);
  }
  for (std::int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    TTesselIndex& index = GetIndex(index_defs_.GetIndexDef(i).ObjectID());
    index.UpdateEntry(session, old_record, new_record, id);
    index.FreeSessionKeyPaths(-1);
  }
}

bool TTesselBaseIndexManager::DeleteFromIndexes(std::int32_t session, const TTesselRecordID& id,
                                                std::uint8_t* buffer) {
  TTesselReadRecordRequest request;
  request.SessionID = session;
  request.Mode = TTesselGetRecordMode::grmCurrent;
  request.RecordID = id;
  request.Buffer = buffer;
  table_.ReadRecord(request);
  // Returning before the loop keeps the indexes in step with each other: either the row was read
  // and each is asked to remove its entry, or none is touched.
  if (request.Result == TTesselGetRecordResult::grError) return false;
  for (std::int32_t i = 0; i < index_defs_.GetCount(); ++i) {
    TTesselIndex& index = GetIndex(index_defs_.GetIndexDef(i).ObjectID());
    index.DeleteEntry(session, buffer, id);
    index.FreeSessionKeyPaths(-1);
  }
  return true;
}

void TTesselBaseIndexManager::ReadIndexRecord(std::int32_t session, TTesselReadRecordRequest& request) {
  if (!request.AtBegin && !request.AtEnd) {
    // Working on a copy keeps the caller's Mode for the real read below. Both requests share one
    // Buffer, so the current row's values end up there.
    TTesselReadRecordRequest current = request;
    current.Mode = TTesselGetRecordMode::grmCurrent;
    table_.ReadRecord(current);
    if (current.Result == TTesselGetRecordResult::grError) {
      request.Result = TTesselGetRecordResult::grError;
      return;
    }
  }
  GetIndex(request.IndexID).GetRecord(session, request);
}

int TTesselBaseIndexManager::CompareRecordKeys(std::int32_t index_id, const std::uint8_t* record1,
                                               std::int32_t key_count, const std::uint8_t* record2) {
  const TTesselIndexDef* def = FindIndexDef(index_id);
  if (def == nullptr) throw ETesselException(kIndexIdNotFound11497, {index_id});
  // For an index of three columns, -1 compares all three and 2 only the first two.
  const std::int32_t count = key_count < 0 ? def->GetColumnCount() : key_count;
  // The cached object stays: callers may hold it for the length of a search.
  return GetIndex(index_id).CompareRecordKeys(record1, record2, count);
}

// Only cached objects are visited; an index without an object has no key paths to free.
void TTesselBaseIndexManager::FreeSessionKeyPaths(std::int32_t session) {
  for (const std::unique_ptr<TTesselIndex>& index : cache_) index->FreeSessionKeyPaths(session);
}
