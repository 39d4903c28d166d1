// Counted names for expression columns.
#include "sqlengine/sql/expression/expression_names.h"

// Counts up until a name is free; skipped numbers stay spent, and an empty `taken` accepts the
// first.
std::string TTesselExpressionNames::Next(const std::function<bool(std::string_view)>& taken) {
  std::string name;
  do {
    name = std::string(kPrefix) + std::to_string(++counter_);
  } while (taken && taken(name));
  return name;
}
