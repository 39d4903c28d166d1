// The texts of the class library's database errors (EDatabaseError,
// platform/data/db_error.h) that the session and database components raise
// on misuse. They carry no native code: DatabaseError prefixes them with
// the component's name.
#ifndef MIROL_SQLENGINE_SQL_COMPONENT_ERRORS_H
#define MIROL_SQLENGINE_SQL_COMPONENT_ERRORS_H

inline constexpr char kMsgSessionActive[] = "Cannot perform this operation on an active session";
inline constexpr char kMsgSessionNameMissing[] = "Session name missing";
inline constexpr char kMsgAutoSessionName[] = "Cannot modify SessionName while AutoSessionName is enabled";
inline constexpr char kMsgDuplicateSessionName[] = "Duplicate session name '%s'";
inline constexpr char kMsgDatabaseOpen[] = "Cannot perform this operation on an open database";
inline constexpr char kMsgDatabaseNameMissing[] = "Database name missing";
inline constexpr char kMsgDatabaseOpenError[] = "Database open error";

#endif  // MIROL_SQLENGINE_SQL_COMPONENT_ERRORS_H
