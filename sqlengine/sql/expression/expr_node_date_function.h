// TTesselExprNodeDateFunction: the current moment (CURRENT_TIMESTAMP,
// CURRENT_DATE, CURRENT_TIME, by this machine's local clock), TODATE and
// TOSTRING with a date format, and the date parts YEAR .. MSECOND (each an
// Integer but DAYNAME and MONTHNAME). A null argument gives null; a date
// part without an argument raises 11606.
#ifndef MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_DATE_FUNCTION_H
#define MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_DATE_FUNCTION_H

#include <memory>
#include <string>

#include "sqlengine/sql/expression/expr_node.h"
#include "sqlengine/storage/value/date_format.h"

class TTesselExprNodeDateFunction : public TTesselExprNode {
 public:
  // `format` is used by TODATE and TOSTRING only.
  explicit TTesselExprNodeDateFunction(std::uint8_t op, std::string format = {});

  // 30130 for an operator outside 40-56.
  TTesselVariant& Evaluate() override;
  // 30287 for an operator outside 40-56.
  TTesselFieldType GetFieldType() override;
  std::int32_t GetSize() override;
  std::string ToString() const override;

 private:
  void DatePart();

  const std::string format_;
  std::unique_ptr<TDateFormater> formatter_;  // TODATE and TOSTRING
};

// One reading of the clock for a whole statement: while one is alive on
// the thread, every CURRENT_TIMESTAMP, CURRENT_DATE and CURRENT_TIME
// answers the moment the first of them read, so that
// "current_timestamp - current_timestamp" is 0 and the rows one INSERT
// stamps carry one time. A statement run inside another (a sub-query)
// shares the outer one's moment. Outside any, each reads the clock.
class TTesselStatementMoment {
 public:
  TTesselStatementMoment();
  ~TTesselStatementMoment();
  TTesselStatementMoment(const TTesselStatementMoment&) = delete;
  TTesselStatementMoment& operator=(const TTesselStatementMoment&) = delete;

 private:
  bool outermost_;
};

#endif  // MIROL_SQLENGINE_SQL_EXPRESSION_EXPR_NODE_DATE_FUNCTION_H
