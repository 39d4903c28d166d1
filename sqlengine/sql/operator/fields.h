// TTesselFields: a list of select-list items that carries GROUP BY lists,
// join field pairs and CORRESPONDING BY lists. Only an item's qualifier and
// field name are read by the operators, so Add copies those (with the
// star flag and the alias) and never an expression.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_FIELDS_H
#define MIROL_SQLENGINE_SQL_OPERATOR_FIELDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "sqlengine/sql/operator/select_list_item.h"

class TTesselFields {
 public:
  TTesselFields() = default;
  TTesselFields(const TTesselFields&) = delete;
  TTesselFields& operator=(const TTesselFields&) = delete;

  // Appends a copy of the item's names (the expression stays the item's).
  void Add(const TTesselSelectListItem& item);
  // Appends a column reference.
  void Add(std::string table_name, std::string field_name);
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  // REQUIRES: 0 <= index < Count().
  const TTesselSelectListItem& Item(std::int32_t index) const { return items_[static_cast<std::size_t>(index)]; }

 private:
  std::vector<TTesselSelectListItem> items_;
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_FIELDS_H
