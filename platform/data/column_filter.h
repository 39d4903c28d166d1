// TColumnFilter: one column's part of a grid's filter row, as a grid hands
// it to its data set (TDataSet::ApplyColumnFilters). The grid only collects
// what was typed; how a text is matched against the column is the data
// set's affair (the Firebird data set, for one, turns the filters into
// conditions on its filter line, fb_column_filter.h).
#ifndef MIROL_PLATFORM_COLUMN_FILTER_H
#define MIROL_PLATFORM_COLUMN_FILTER_H

#include <string>

class TField;

struct TColumnFilter {
  // What the column filters on: its field name, or an expression the
  // program gives the column; never text a person typed.
  std::string expression;
  // The column's field, whose type decides how the text is read; it must
  // belong to the data set the filter goes to.
  const TField* field = nullptr;
  // The typed text in the data set's 8-bit text; not empty.
  std::string text;
};

#endif  // MIROL_PLATFORM_COLUMN_FILTER_H
