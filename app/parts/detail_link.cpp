// A detail that follows its master; see detail_link.h.
#include "app/parts/detail_link.h"

#include "app/data/data_set_helpers.h"
#include "platform/data/variant.h"
#include "platform/firebird/fb_dataset.h"

TDetailLink::TDetailLink(TFbDataSet& detail, TDataSource& master) : detail_(detail) {
  SetDataSource(&master);
  AddHandler(detail_.BeforeOpen, [this](TDataSet&) { TakeMasterValues(); });
}

TDetailLink::~TDetailLink() { SetDataSource(nullptr); }

TDataSet* TDetailLink::DetailDataSet() const { return &detail_; }

void TDetailLink::TakeMasterValues() {
  const TDataSet* master = DataSet();
  if (master == nullptr || !master->Active()) return;
  TParams& params = detail_.Params();
  for (int i = 0; i < params.Count(); ++i) {
    // A parameter that names no master field keeps its value, which leaves room for one filled
    // elsewhere, such as a period.
    const TField* field = master->FindField(params[i].Name());
    if (field != nullptr) params[i].AssignField(*field);
  }
}

void TDetailLink::ReadDetailAgain() {
  const TDataSet* master = DataSet();
  if (reading_ || !detail_.Active() || master == nullptr || !master->Active()) return;
  // Reopening may make the master notify this link again; the flag stops that from nesting. It is
  // reset on an exception too, or the detail would stop following for good.
  reading_ = true;
  try {
    Reopen(detail_);
  } catch (...) {
    reading_ = false;
    throw;
  }
  reading_ = false;
}

bool TDetailLink::FollowsMasterRecord() const {
  const TDataSet* master = DataSet();
  if (master == nullptr || !master->Active()) return false;
  const TParams& params = detail_.Params();
  bool named = false;
  for (int i = 0; i < params.Count(); ++i) {
    const TField* field = master->FindField(params[i].Name());
    if (field == nullptr) continue;
    named = true;
    // Null matches only null. With a parameter row_id of 12 and the master on ROW_ID 12 the detail
    // stays; on 13 it is read again.
    if (field->IsNull() != params[i].IsNull()) return false;
    if (!field->IsNull() && !VarSameValue(field->Value(), params[i].Value())) return false;
  }
  return named;
}

void TDetailLink::ActiveChanged() { ReadDetailAgain(); }

void TDetailLink::RecordChanged(TField* field) {
  // A non-null field means one value was edited, not a move.
  if (field == nullptr && !FollowsMasterRecord()) ReadDetailAgain();
}

void TDetailLink::CheckBrowseMode() {
  if (!detail_.Active()) return;
  if (IsEditing(detail_)) {
    // Brings text still held by a control into the record, so that Modified sees it.
    detail_.UpdateRecord();
    if (!detail_.Modified()) return;
  }
  detail_.CheckBrowseMode();
}
