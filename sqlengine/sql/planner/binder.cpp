// Column names bound over a scope of operators.
#include "sqlengine/sql/planner/binder.h"

#include <utility>

#include "sqlengine/sql/expression/expr_node_field.h"
#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/storage/base/name_set.h"

TTesselBinder::TTesselBinder(std::vector<TTesselAO*> scope) : scope_(std::move(scope)) {}

TTesselBoundColumn TTesselBinder::Resolve(std::string_view name, std::string_view qualifier) const {
  TTesselBoundColumn bound;
  std::vector<std::int32_t> found;
  // Most inputs of a long FROM list lack most names: the hash test spares
  // them the resolution.
  const std::uint64_t hash = AnsiUpperHash(name);
  for (std::size_t input = 0; input < scope_.size(); ++input) {
    if (!scope_[input]->MayHaveColumnHashed(hash)) continue;
    found.clear();
    const std::int32_t count = scope_[input]->FindFields(name, qualifier, true, &found, false);
    if (count == 0) continue;
    bound.matches += count;
    if (bound.matches > 1) {
      bound.input = -1;
      bound.link = -1;
      return bound;
    }
    bound.input = static_cast<std::int32_t>(input);
    bound.link = found.empty() ? -1 : found.front();
  }
  return bound;
}

std::int32_t TTesselBinder::OwningInput(const TTesselExprNode& node) const {
  const auto* field = dynamic_cast<const TTesselExprNodeField*>(&node);
  if (field == nullptr) return -1;
  const TTesselBoundColumn bound = Resolve(field->FieldName(), field->TableName());
  return bound.matches == 1 ? bound.input : -1;
}

std::int32_t TTesselBinder::ResolveIn(TTesselAO& op, std::string_view name, std::string_view qualifier,
                                      bool make_visible, std::vector<std::int32_t>& found) {
  return op.FindFields(name, qualifier, false, &found, make_visible);
}

bool TTesselBinder::BindsWholly(TTesselAO& op, const TTesselExprNode& condition) { return op.CanEvaluate(condition); }
