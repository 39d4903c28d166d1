// Select-list aliases in a SELECT's conditions.
#include "sqlengine/sql/planner/select_aliases.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/text/text_case.h"
#include "sqlengine/sql/expression/expr_node_field.h"

namespace {

// Whether any item is a plain column under an alias (ResolveAlias below).
bool NamesAnAliasedColumn(std::span<const TTesselSelectListItem> items) {
  return std::any_of(items.begin(), items.end(), [](const TTesselSelectListItem& item) {
    return !item.IsExpression && !item.IsStar && !item.Alias.empty();
  });
}

// A field node without qualifier that names the alias of a plain column
// of the select list is made to name that column; other nodes are kept.
std::unique_ptr<TTesselExprNode> ResolveAlias(std::unique_ptr<TTesselExprNode> node,
                                              std::span<const TTesselSelectListItem> items) {
  const auto* field = node != nullptr ? node->AsField() : nullptr;
  if (field == nullptr || !field->TableName().empty()) return node;
  for (const TTesselSelectListItem& item : items) {
    if (!item.IsExpression && !item.IsStar && !item.Alias.empty() && AnsiSameText(item.Alias, field->FieldName())) {
      return std::make_unique<TTesselExprNodeField>(nullptr, item.TableName, item.FieldName);
    }
  }
  return node;
}

void ResolveBelow(TTesselExprNode& parent, std::span<const TTesselSelectListItem> items) {
  // The children are taken out and put back in their order, replaced where
  // they name an alias.
  std::vector<std::unique_ptr<TTesselExprNode>> children = parent.TakeChildren();
  for (std::unique_ptr<TTesselExprNode>& child : children) {
    child = ResolveAlias(std::move(child), items);
    ResolveBelow(*child, items);
    parent.AddChild(std::move(child));
  }
}

}  // namespace

void ResolveSelectAliases(TTesselExprNode& parent, std::span<const TTesselSelectListItem> items) {
  // Without an aliased column nothing can change: the tree is not taken
  // apart and put together again.
  if (!NamesAnAliasedColumn(items)) return;
  ResolveBelow(parent, items);
}
