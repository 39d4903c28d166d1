// Raising the reader's errors.
#include "dbf/dbf_error.h"

void DbfError(std::string_view pattern, std::initializer_list<std::string_view> args) {
  throw EDbfError(FormatMessage(pattern, args));
}
