// The class library's database errors (EDatabaseError,
// platform/data/db_error.h) that the session and database components raise
// on misuse: fixed English texts without a native code, prefixed with the
// component's name when it has one. Raised through ComponentError, so that
// the engine's files need not see the data-set framework's own texts beside
// the engine's.
#ifndef MIROL_SQLENGINE_SQL_COMPONENT_ERRORS_H
#define MIROL_SQLENGINE_SQL_COMPONENT_ERRORS_H

#include <initializer_list>
#include <string_view>

// Raises EDatabaseError with `message`, its "%s" filled from `args` in
// order, for the component named `component_name`.
[[noreturn]] void ComponentError(std::string_view message, std::string_view component_name,
                                 std::initializer_list<std::string_view> args = {});

inline constexpr char kMsgSessionActive[] = "Cannot perform this operation on an active session";
inline constexpr char kMsgSessionNameMissing[] = "Session name missing";
inline constexpr char kMsgAutoSessionName[] = "Cannot modify SessionName while AutoSessionName is enabled";
inline constexpr char kMsgDuplicateSessionName[] = "Duplicate session name '%s'";
inline constexpr char kMsgDatabaseOpen[] = "Cannot perform this operation on an open database";
inline constexpr char kMsgDatabaseNameMissing[] = "Database name missing";
inline constexpr char kMsgDatabaseOpenError[] = "Database open error";

#endif  // MIROL_SQLENGINE_SQL_COMPONENT_ERRORS_H
