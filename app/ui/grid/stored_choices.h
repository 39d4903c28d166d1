// A grid column whose cells hold the stored name of an enumeration's value
// and show its caption: the drop-down offers every value in stored order.
#ifndef MIROL_APP_UI_GRID_STORED_CHOICES_H
#define MIROL_APP_UI_GRID_STORED_CHOICES_H

#include <string>
#include <vector>

#include "app/data/stored_enums.h"
#include "app/ui/grid/grid_column.h"

template <typename E>
TColumnEh& ChooseFromStored(TColumnEh& column) {
  std::vector<std::string> keys;
  std::vector<std::string> captions;
  for (const auto& entry : StoredEnumValues<E>()) {
    keys.emplace_back(entry.name);
    captions.emplace_back(entry.caption);
  }
  column.SetKeyList(std::move(keys));
  column.SetPickList(std::move(captions));
  return column;
}

#endif  // MIROL_APP_UI_GRID_STORED_CHOICES_H
