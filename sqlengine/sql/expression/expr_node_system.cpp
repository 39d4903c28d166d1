/*
 * Builds and evaluates the LASTAUTOINC node: the constructor asks the registered opener for a
 * source on the table and column and keeps it with its field type, and Evaluate reads the counter
 * from that source again on each call.
 */
#include "sqlengine/sql/expression/expr_node_system.h"

#include <atomic>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

// Atomic, so that registering an opener and building a node on different threads do not race. Null
// until one is registered.
std::atomic<TTesselLastAutoincOpener> opener{nullptr};

}  // namespace

void SetTesselLastAutoincOpener(TTesselLastAutoincOpener new_opener) { opener.store(new_opener); }

TTesselExprNodeSystem::TTesselExprNodeSystem(const TTesselLastAutoincPlace& place, std::string table_name,
                                             std::string column_name)
    : TTesselExprNode(tessel_op::kLastAutoInc),
      table_name_(std::move(table_name)),
      column_name_(std::move(column_name)) {
  const TTesselLastAutoincOpener open = opener.load();
  if (open == nullptr) throw ETesselException(kNoOpener20931);
  source_ = open(place, table_name_, column_name_);
  field_type_ = source_->FieldType();
}

TTesselVariant& TTesselExprNodeSystem::Evaluate() {
  Value().Clear(TTesselDataType::bdtLargeInt);
  Value().SetAsLargeInt(source_->LastValue());
  return Value();
}

std::string TTesselExprNodeSystem::ToString() const {
  return "LASTAUTOINC(" + table_name_ + ", " + column_name_ + ")";
}
