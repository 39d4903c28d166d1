// The TOP wrapper over a table operator.
#include "sqlengine/sql/operator/ao_top_row_count.h"

// Passes the input's rows through as they are, keeping no position of its own, so that the base's
// materialisation can work on them.
TTesselAOSQLTopRowCount::TTesselAOSQLTopRowCount(std::unique_ptr<TTesselAO> input)
    : TTesselAO(std::move(input), nullptr) {
  TTesselAO& source = *Left();
  LinkEveryColumnOf(source);
}

// Until this operator has a result, the current row is the input's; without an input there is
// none.
TTesselCursor* TTesselAOSQLTopRowCount::RowCursor() {
  if (Materialized()) return TTesselAO::RowCursor();
  return Left() != nullptr ? Left()->RowCursor() : nullptr;
}

void TTesselAOSQLTopRowCount::DoFirst() { Left()->First(); }

void TTesselAOSQLTopRowCount::DoNext() { Left()->Next(); }

bool TTesselAOSQLTopRowCount::DoEof() { return Left()->Eof(); }

std::int64_t TTesselAOSQLTopRowCount::DoGetRecordCount() { return Left()->GetRecordCount(); }

void TTesselAOSQLTopRowCount::DoVisitRows(const std::function<void()>& visit) { Left()->VisitRows(visit); }
