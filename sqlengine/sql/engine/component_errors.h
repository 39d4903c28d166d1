// The class library's database errors (EDatabaseError,
// platform/data/db_error.h) that the session and database components raise
// on misuse: fixed English texts without a native code, prefixed with the
// component's name when it has one (the texts are the error table's,
// tessel_error::kMsg...). Raised through ComponentError, so that the
// engine's files need not see the data-set framework's own texts beside the
// engine's.
#ifndef MIROL_SQLENGINE_SQL_COMPONENT_ERRORS_H
#define MIROL_SQLENGINE_SQL_COMPONENT_ERRORS_H

#include <initializer_list>
#include <string_view>

#include "sqlengine/storage/base/error_table.h"

// Raises EDatabaseError with `message`, its "%s" filled from `args` in
// order, for the component named `component_name`.
[[noreturn]] void ComponentError(std::string_view message, std::string_view component_name,
                                 std::initializer_list<std::string_view> args = {});

#endif  // MIROL_SQLENGINE_SQL_COMPONENT_ERRORS_H
