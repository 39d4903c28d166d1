// Names for unnamed expression columns: "Expr" followed by a number counted
// from 1 for each statement, passing over names already taken, so that the
// same statement always gives its columns the same names.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPRESSION_NAMES_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPRESSION_NAMES_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TTesselExpressionNames {
 public:
  static constexpr std::string_view kPrefix = "Expr";

  // The next free name; `taken` tells whether a name is in use (the caller
  // decides how names compare).
  std::string Next(const std::function<bool(std::string_view)>& taken);

 private:
  std::int32_t counter_ = 0;  // the number of the last name handed out
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPRESSION_NAMES_H
