// TTesselDatabaseSession: what the local cursor needs of its session beyond
// the storage's TTesselBaseSession: the database the session holds. The
// local session (engine/local_session.h) is the implementation; the cursor
// layer declares it because it sits below the engine layer.
//
// A cursor given a session that is not a TTesselDatabaseSession, or one
// that holds no database, raises 20904 "Nil pointer occured" at its first
// table-level operation.
//
// Thread safety: that of the session: one thread at a time.
#ifndef MIROL_SQLENGINE_SQL_DATABASE_SESSION_H
#define MIROL_SQLENGINE_SQL_DATABASE_SESSION_H

#include "sqlengine/storage/interface/session.h"

class TTesselDatabaseData;

class TTesselDatabaseSession : public TTesselBaseSession {
 public:
  // The database held while connected; null while disconnected. The
  // engine's registry owns it.
  virtual TTesselDatabaseData* HeldDatabase() const = 0;
};

#endif  // MIROL_SQLENGINE_SQL_DATABASE_SESSION_H
