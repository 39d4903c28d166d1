/*
 * Ties a detail data set to its master by compiling the field text against the master's fields and
 * passing master changes on through two callbacks. Activation, layout changes and new field text
 * all go through ActiveChanged, which rebuilds the parser before it notifies, so a callback finds
 * the current expression.
 */
#include "dbf/table/dbf_master_link.h"

#include <utility>

#include "dbf/expr/dbf_parser.h"
#include "platform/data/dataset.h"

namespace {

// Gives null both for no data set and for a master that is not a DBF table.
const TDbfLinkMaster* LinkMaster(const TDataLink& link) { return dynamic_cast<const TDbfLinkMaster*>(link.DataSet()); }

}  // namespace

TDbfMasterLink::TDbfMasterLink(TDataSet& detail) : detail_(detail) {}

TDbfMasterLink::~TDbfMasterLink() = default;

TDataSet* TDbfMasterLink::DetailDataSet() const { return &detail_; }

void TDbfMasterLink::SetFieldNames(std::string names) {
  if (names == field_names_) return;
  field_names_ = std::move(names);
  ActiveChanged();
}

const uint8_t* TDbfMasterLink::MasterRecord() const {
  const TDbfLinkMaster* master = LinkMaster(*this);
  return master != nullptr ? master->LinkRecord() : nullptr;
}

void TDbfMasterLink::ActiveChanged() {
  // Dropped first, so an expression that fails to parse leaves no parser rather than one for the
  // old master.
  parser_.reset();
  const TDbfLinkMaster* master = LinkMaster(*this);
  const TExprFieldSource* fields = master != nullptr ? master->LinkFieldSource() : nullptr;
  if (Active() && !field_names_.empty() && fields != nullptr) {
    auto parser = std::make_unique<TDbfParser>(fields);
    parser->ParseExpression(field_names_);
    parser_ = std::move(parser);
  }
  if (!detail_.Active()) return;
  if (Active()) {
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TDbfMasterLink::CheckBrowseMode() {
  if (detail_.Active()) detail_.CheckBrowseMode();
}

void TDbfMasterLink::LayoutChanged() { ActiveChanged(); }

void TDbfMasterLink::RecordChanged(TField* field) {
  TDataSet* master = DataSet();
  // In dsSetKey the master's buffer holds search values, not a record to follow.
  if (!detail_.Active() || master == nullptr || master->State() == TDataSetState::dsSetKey) return;
  if (OnMasterChange) OnMasterChange();
}
