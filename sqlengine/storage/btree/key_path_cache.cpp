// Per-session key paths of an index.
#include "sqlengine/storage/btree/key_path_cache.h"

#include <algorithm>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

// Keeps one entry per session in a plain vector that is searched from the front. GetPath is what
// creates a session's entry and SetPath only overwrites an existing one, so a session has to call
// GetPath first. Paths go in and out by value.
TTesselKeyPathCache::TEntry* TTesselKeyPathCache::Find(std::int32_t session) {
  for (TEntry& entry : entries_) {
    if (entry.session == session) return &entry;
  }
  return nullptr;
}

void TTesselKeyPathCache::FreeSession(std::int32_t session) {
  if (session == -1) {
    entries_.clear();
    return;
  }
  std::erase_if(entries_, [session](const TEntry& entry) { return entry.session == session; });
}

TTesselKeyPath TTesselKeyPathCache::GetPath(std::int32_t session, const TTesselRecordID& id,
                                            bool reset) {
  TEntry* entry = Find(session);
  if (entry == nullptr) {
    entries_.push_back(TEntry{session, id, TTesselKeyPath()});
    return TTesselKeyPath();
  }
  // Only the path is emptied; the entry keeps its former RecordID until SetPath stores a new pair.
  if (reset || !(entry->id == id)) entry->path.Reset();
  return entry->path;
}

void TTesselKeyPathCache::SetPath(std::int32_t session, const TTesselRecordID& id,
                                  const TTesselKeyPath& path) {
  TEntry* entry = Find(session);
  if (entry == nullptr) {
    throw ETesselException(kKeyPathNotFound11630, {session, id.PageNo, id.PageItemNo, Count()});
  }
  entry->id = id;
  entry->path = path;
}
