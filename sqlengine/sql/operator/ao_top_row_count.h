// TTesselAOSQLTopRowCount: the TOP wrapper the SELECT puts over a table
// operator, whose own materialisation does not apply TOP. Its links are
// hidden copies of the input's; its rows are the input's result rows, and
// the base materialisation applies the filter, DISTINCT and TOP to them.
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_AO_TOP_ROW_COUNT_H
#define MIROL_SQLENGINE_SQL_OPERATOR_AO_TOP_ROW_COUNT_H

#include <memory>

#include "sqlengine/sql/operator/ao.h"

class TTesselAOSQLTopRowCount : public TTesselAO {
 public:
  explicit TTesselAOSQLTopRowCount(std::unique_ptr<TTesselAO> input);

  TTesselCursor* RowCursor() override;

 protected:
  void DoFirst() override;
  void DoNext() override;
  bool DoEof() override;
  std::int64_t DoGetRecordCount() override;
  void DoVisitRows(const std::function<void()>& visit) override;
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_AO_TOP_ROW_COUNT_H
