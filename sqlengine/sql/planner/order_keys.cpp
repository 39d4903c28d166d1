// ORDER BY keys bound to the links of an operator tree.
#include "sqlengine/sql/planner/order_keys.h"

#include <algorithm>
#include <string>

#include "platform/text/text_case.h"
#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/operator/ao_group_by.h"
#include "sqlengine/sql/planner/binder.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

// The link of result column `column_no` (1-based) among `columns`; 11395
// out of range.
std::int32_t NumberedColumn(const std::vector<std::int32_t>& columns, std::int32_t column_no) {
  if (column_no < 1 || static_cast<std::size_t>(column_no) > columns.size()) {
    throw ETesselException(kOrderByColumnNumber11395, {column_no});
  }
  return columns[static_cast<std::size_t>(column_no) - 1];
}

// The projected link of the select item whose alias the key names (an
// alias wins over the columns of the inputs); -1 when none.
std::int32_t AliasedColumn(const TTesselAO& tree, const TTesselSortKey& key,
                           std::span<const TTesselSelectListItem> select_list) {
  if (!key.TableName.empty()) return -1;
  const std::vector<std::int32_t>& projection = tree.Projection();
  for (std::size_t item = 0; item < select_list.size(); ++item) {
    // A star before the item spreads over columns of its own.
    if (select_list[item].IsStar || item >= projection.size()) return -1;
    if (!select_list[item].Alias.empty() && AnsiSameText(select_list[item].Alias, key.FieldName)) {
      return projection[item];
    }
  }
  return -1;
}

}  // namespace

std::vector<TTesselOrderKey> BindSelectOrder(TTesselAO& tree, std::span<const TTesselSortKey> keys,
                                             std::span<const TTesselSelectListItem> select_list) {
  // A grouping's result holds its groups' columns and nothing else.
  const bool make_visible = dynamic_cast<TTesselAOGroupBy*>(&tree) == nullptr;
  std::vector<TTesselOrderKey> bound;
  std::vector<std::int32_t> found;
  for (const TTesselSortKey& key : keys) {
    std::int32_t link_no = -1;
    if (key.ColumnNo >= 0 || key.FieldName.empty()) {
      link_no = NumberedColumn(tree.Projection(), key.ColumnNo);
    } else {
      link_no = AliasedColumn(tree, key, select_list);
    }
    if (link_no < 0) {
      found.clear();
      const std::int32_t count = TTesselBinder::ResolveIn(tree, key.FieldName, key.TableName, make_visible, found);
      if (count == 0 || found.empty()) throw ETesselException(kOrderByColumnNotFound30195, {key.FieldName});
      // A name two inputs have is refused as in every other clause, not
      // taken from the first of them.
      if (count > 1) {
        throw ETesselException(kOperatorFieldAmbiguous30197,
                               {key.TableName.empty() ? key.FieldName : key.TableName + "." + key.FieldName});
      }
      link_no = found.front();
    }
    bound.push_back(TTesselOrderKey{link_no, key.Descending, key.NoCase});
  }
  return bound;
}

std::vector<TTesselOrderKey> BindQueryOrder(const TTesselAO& tree, std::span<const TTesselSortKey> keys) {
  std::vector<std::int32_t> columns;  // the result's columns, by link
  for (std::int32_t link_no = 0; link_no < tree.FieldLinkCount(); ++link_no) {
    if (!tree.LinkHidden(link_no)) columns.push_back(link_no);
  }
  std::vector<TTesselOrderKey> bound;
  for (const TTesselSortKey& key : keys) {
    std::int32_t link_no = -1;
    if (key.ColumnNo >= 0 || key.FieldName.empty()) {
      link_no = NumberedColumn(columns, key.ColumnNo);
    } else {
      // The result's columns bear the first SELECT's names; a qualifier
      // names no table of the result.
      const auto named = std::find_if(columns.begin(), columns.end(), [&](std::int32_t column) {
        return AnsiSameText(tree.FieldLink(column).Name, key.FieldName);
      });
      if (named == columns.end()) throw ETesselException(kOrderByColumnNotFound30195, {key.FieldName});
      link_no = *named;
    }
    bound.push_back(TTesselOrderKey{link_no, key.Descending, key.NoCase});
  }
  return bound;
}
