// The TOP wrapper over a table operator.
#include "sqlengine/sql/operator/ao_top_row_count.h"

TTesselAOSQLTopRowCount::TTesselAOSQLTopRowCount(std::unique_ptr<TTesselAO> input)
    : TTesselAO(std::move(input), nullptr) {
  TTesselAO& source = *Left();
  std::vector<TTesselFieldLink>& links = MutableFieldLinks();
  for (std::int32_t link_no = 0; link_no < source.FieldLinkCount(); ++link_no) {
    TTesselFieldLink link = source.FieldLink(link_no).CopyWithoutExpression();
    link.DisplayName.clear();
    link.SourceOperator = &source;
    link.SourceCursor = nullptr;
    link.SourceFieldNo = link_no;
    link.Hidden = true;
    link.IsExpression = false;
    links.push_back(std::move(link));
  }
}

TTesselCursor* TTesselAOSQLTopRowCount::RowCursor() {
  if (Materialized()) return TTesselAO::RowCursor();
  return Left() != nullptr ? Left()->RowCursor() : nullptr;
}

void TTesselAOSQLTopRowCount::DoFirst() { Left()->First(); }

void TTesselAOSQLTopRowCount::DoNext() { Left()->Next(); }

bool TTesselAOSQLTopRowCount::DoEof() { return Left()->Eof(); }

std::int64_t TTesselAOSQLTopRowCount::DoGetRecordCount() { return Left()->GetRecordCount(); }
