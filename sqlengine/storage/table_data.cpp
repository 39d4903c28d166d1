// The name of a table and its hash.
#include "sqlengine/storage/table_data.h"

#include "platform/text_case.h"
#include "sqlengine/storage/text_utils.h"

void TTesselTableData::SetName(std::string_view name) {
  name_.assign(name);
  name_hash_ = TableNameHash(name_);
}

bool TTesselTableData::HasName(std::string_view name, std::uint32_t hash) const {
  return name_hash_ == hash && name_.size() == name.size() && AnsiSameText(name_, name);
}
