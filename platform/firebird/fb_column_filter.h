// TFbColumnFilter: the conditions a grid's filter row puts on the filter
// line of a Firebird data set (the select's line marked "/*Filter*/",
// fb_dataset.h; TFbDataSet::ApplyColumnFilters builds one). Each column with
// a typed text gives one condition, joined with "and":
//
//   text fields     upper(EXPR) like upper(cast(:GRID_FILTER_n as varchar(L)))
//                   with the typed text as the pattern: "*" and "?" stand
//                   for "%" and "_", and a text without "%" matches values
//                   that begin with it
//   numeric fields  EXPR = :GRID_FILTER_n   (the text read as a number; a
//                   Boolean as 0 or 1)
//   date fields     EXPR = :GRID_FILTER_n   (the text read as a date)
//
// EXPR is the column's filter expression (its field name by default), given
// by the program, never by the person. Typed values travel only as parameter
// values, so no typed text becomes SQL. Texts are the data set's 8-bit text.
#ifndef MIROL_PLATFORM_FB_COLUMN_FILTER_H
#define MIROL_PLATFORM_FB_COLUMN_FILTER_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/data/db_types.h"
#include "platform/data/variant.h"

class TField;
class TParams;

class TFbColumnFilter {
 public:
  //! Adds the condition of one column. An empty text adds nothing; a text
  //! that is no number (date) for a numeric (date) field raises
  //! EConvertError; a field of another type (BLOB, bytes) is refused with
  //! EConvertError "Field '<name>' cannot be filtered".
  void Add(std::string_view expression, const TField& field, std::string_view text);
  bool Empty() const { return conditions_.empty(); }
  //! The conditions for the filter line; empty when no column adds one.
  const std::string& Conditions() const { return conditions_; }
  //! Replaces what `params` held by the conditions' parameters and values.
  void FillParams(TParams& params) const;

 private:
  struct Param {
    std::string name;
    TFieldType type = TFieldType::ftUnknown;
    TVariant value;
  };

  std::string conditions_;
  std::vector<Param> params_;
};

#endif  // MIROL_PLATFORM_FB_COLUMN_FILTER_H
