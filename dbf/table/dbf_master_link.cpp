#include "dbf/table/dbf_master_link.h"

#include "dbf/file/dbf_file.h"
#include "dbf/file/dbf_index_source.h"
#include "dbf/table/dbf_table.h"

namespace {

TDbfTable* MasterTable(const TDataLink& link) { return dynamic_cast<TDbfTable*>(link.DataSet()); }

}  // namespace

TDbfMasterLink::~TDbfMasterLink() = default;

TDataSet* TDbfMasterLink::DetailDataSet() const { return &detail_; }

void TDbfMasterLink::SetFieldNames(std::string names) {
  if (names == field_names_) return;
  field_names_ = std::move(names);
  ActiveChanged();
}

const uint8_t* TDbfMasterLink::MasterRecord() const {
  TDbfTable* master = MasterTable(*this);
  return master != nullptr ? master->CurrentRecord() : nullptr;
}

void TDbfMasterLink::ActiveChanged() {
  parser_.reset();
  TDbfTable* master = MasterTable(*this);
  if (Active() && !field_names_.empty() && master != nullptr && master->DbfFile() != nullptr) {
    auto parser = std::make_unique<TDbfParser>(&master->DbfFile()->IndexSource());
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
  if (!detail_.Active() || master == nullptr || master->State() == TDataSetState::dsSetKey) return;
  if (OnMasterChange) OnMasterChange();
}
