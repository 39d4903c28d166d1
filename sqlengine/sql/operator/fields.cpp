// The list of select-list items of GROUP BY, join and CORRESPONDING lists.
#include "sqlengine/sql/operator/fields.h"

void TTesselFields::Add(const TTesselSelectListItem& item) {
  TTesselSelectListItem copy;
  copy.TableName = item.TableName;
  copy.IsStar = item.IsStar;
  copy.FieldName = item.FieldName;
  copy.Alias = item.Alias;
  items_.push_back(std::move(copy));
}

void TTesselFields::Add(std::string table_name, std::string field_name) {
  TTesselSelectListItem item;
  item.TableName = std::move(table_name);
  item.FieldName = std::move(field_name);
  items_.push_back(std::move(item));
}
