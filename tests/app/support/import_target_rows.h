// The rows of an import's target as the tests compare them.
#ifndef MIROL_TESTS_APP_SUPPORT_IMPORT_TARGET_ROWS_H
#define MIROL_TESTS_APP_SUPPORT_IMPORT_TARGET_ROWS_H

#include <string>
#include <utility>
#include <vector>

#include "app/parts/import_targets.h"
#include "platform/data/currency.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/text/codepage.h"

using TRows = std::vector<std::vector<std::string>>;

// The rows of a data set as text, null as "<null>"; an import target's
// amounts, kept as ten-thousandths, as the amounts they are.
inline TRows Contents(TDataSet& target) {
  TRows rows;
  for (target.First(); !target.Eof(); target.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < target.Fields().Count(); ++i) {
      const TField& field = target.Fields()[i];
      if (field.IsNull()) {
        row.push_back("<null>");
      } else if (IsImportAmountField(field)) {
        row.push_back(TCurrency::FromRaw(field.AsLargeInt()).ToString());
      } else {
        row.push_back(AnsiToUtf8(field.AsString()));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

#endif  // MIROL_TESTS_APP_SUPPORT_IMPORT_TARGET_ROWS_H
