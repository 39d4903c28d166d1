// The key path of the entry an index last delivered to each session, so
// that a cursor's next or prior row costs no new descent while nothing
// changed. The index manager empties the cache after every change to the
// index.
//
// At most one entry per session; paths are held by value (no allocation
// per step).
//
// Errors (ETesselException): 11630 "Index error - cannot find the key path"
// when a path is stored for a session that never asked for one.
#ifndef MIROL_SQLENGINE_STORAGE_KEY_PATH_CACHE_H
#define MIROL_SQLENGINE_STORAGE_KEY_PATH_CACHE_H

#include <cstdint>
#include <vector>

#include "sqlengine/storage/btree/btree_key_path.h"
#include "sqlengine/storage/base/record_id.h"

class TTesselKeyPathCache {
 public:
  // Drops the session's entry; -1 drops every entry.
  void FreeSession(std::int32_t session);
  // A copy of the session's path; the cached path is emptied first when
  // `reset` is set or it belongs to another RecordID. A session without an
  // entry gets one with the RecordID and an empty path.
  TTesselKeyPath GetPath(std::int32_t session, const TTesselRecordID& id, bool reset);
  // Stores the RecordID and a copy of the path in the session's entry.
  void SetPath(std::int32_t session, const TTesselRecordID& id, const TTesselKeyPath& path);

  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }

 private:
  struct TEntry {
    std::int32_t session;
    TTesselRecordID id;
    TTesselKeyPath path;
  };
  TEntry* Find(std::int32_t session);

  std::vector<TEntry> entries_;
};

#endif  // MIROL_SQLENGINE_STORAGE_KEY_PATH_CACHE_H
