/*
 * Passes a data set's events through a source to its links and keeps for each link a window onto
 * the buffered records. NotifyLinks serves the links first and the source's own handlers after
 * them. State changes reach links even when the source is inactive, and other events are dropped
 * then. In a link, DataEvent brings its cached flags and window up to date before it calls the
 * virtual hooks, so a hook sees current values. The master link builds on those hooks to tell a
 * detail data set when to follow.
 */
#include "platform/data/data_source.h"

#include <algorithm>

#include "platform/data/dataset.h"

// ---- TDataSource ----------------------------------------------------------

TDataSource::TDataSource(TDataSet* dataset) { SetDataSet(dataset); }

TDataSource::~TDataSource() {
  // Links are detached by writing their fields directly, so no hook runs, and a link destroyed
  // later finds no source to unregister from.
  for (TDataLink* link : links_) {
    link->source_ = nullptr;
    link->active_ = false;
    link->editing_ = false;
  }
  links_.clear();
  if (dataset_ != nullptr) dataset_->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TDataSet* dataset) {
  if (dataset == dataset_) return;
  // Checked before anything changes, so a refused data set leaves the old connection in place.
  if (dataset != nullptr && IsLinkedTo(dataset)) DatabaseError(kMsgCircularDataLink, name_);
  if (dataset_ != nullptr) dataset_->RemoveDataSource(this);
  dataset_ = dataset;
  if (dataset_ != nullptr) dataset_->AddDataSource(this);
  NotifyLinks(TDataEvent::deUpdateState, 0);
}

void TDataSource::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  NotifyLinks(TDataEvent::deUpdateState, 0);
}

TDataSetState TDataSource::State() const {
  if (dataset_ == nullptr || !enabled_) return TDataSetState::dsInactive;
  return dataset_->State();
}

void TDataSource::Edit() {
  // A state of dsBrowse already implies an enabled source with a data set, so the pointer needs no
  // test of its own.
  if (auto_edit_ && State() == TDataSetState::dsBrowse) dataset_->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataset) const {
  constexpr int kMaxDepth = 1000;  // a chain this long is already circular
  // Climbs from a data set to its source and on to that source's data set. A chain that ends
  // without meeting this source gives false; running out of depth leaves dataset non-null and
  // gives true, which also ends a loop that does not contain this source.
  for (int depth = 0; dataset != nullptr && depth < kMaxDepth; ++depth) {
    const TDataSource* source = dataset->GetDataSource();
    if (source == nullptr) return false;
    if (source == this) return true;
    dataset = source->DataSet();
  }
  return dataset != nullptr;
}

void TDataSource::AddLink(TDataLink* link) {
  links_.push_back(link);
  if (dataset_ != nullptr) dataset_->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  if (dataset_ != nullptr) dataset_->UpdateBufferCount();
}

void TDataSource::DataSetDestroyed() {
  dataset_ = nullptr;
  NotifyLinks(TDataEvent::deUpdateState, 0);
}

void TDataSource::NotifyLinks(TDataEvent event, intptr_t info) {
  if (event == TDataEvent::deUpdateState) {
    TDataSetState state = State();
    // Links hear of every update, since enabling or swapping a data set may matter to them, but
    // OnStateChange runs only when the state differs from the last one reported. Indexing stays
    // valid if a hook attaches another link and links_ reallocates.
    for (size_t i = 0; i < links_.size(); ++i) links_[i]->DataEvent(event, info);
    if (state != last_state_) {
      last_state_ = state;
      if (OnStateChange) OnStateChange(*this);
    }
    return;
  }
  if (State() == TDataSetState::dsInactive) return;
  for (size_t i = 0; i < links_.size(); ++i) links_[i]->DataEvent(event, info);
  switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      // For these two events info carries a TField pointer, null when the whole record changed.
      if (OnDataChange) OnDataChange(*this, reinterpret_cast<TField*>(info));
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case TDataEvent::deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

// ---- TDataLink ------------------------------------------------------------

TDataLink::~TDataLink() {
  if (source_ != nullptr) source_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == source_) return;
  if (source_ != nullptr) source_->RemoveLink(this);
  source_ = source;
  if (source_ != nullptr) source_->AddLink(this);
  // Compares the new source's state with the cached flags, so hooks run only for what differs.
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return source_ != nullptr ? source_->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool read_only) {
  if (read_only == read_only_) return;
  read_only_ = read_only;
  UpdateState();
}

bool TDataLink::Edit() {
  if (!read_only_ && source_ != nullptr) source_->Edit();
  // The flag is not set here but by UpdateState, when the data set's state change comes back
  // through the source.
  return editing_;
}

void TDataLink::UpdateRecord() {
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    // If the flag stayed set after an exception, the link would ignore field and record changes
    // from then on.
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::SetBufferCount(int count) {
  if (count < 1) count = 1;
  if (count == buffer_count_) return;
  buffer_count_ = count;
  TDataSet* dataset = DataSet();
  // The data set adjusts its buffers first, because UpdateRange fits the window to the resulting
  // record count.
  if (dataset != nullptr) dataset->UpdateBufferCount();
  if (active_) UpdateRange();
}

int TDataLink::RecordCount() const {
  TDataSet* dataset = DataSet();
  if (!active_ || dataset == nullptr) return 0;
  // The window may be larger than what is buffered: 5 rows wanted with 3 records from index 0
  // gives 3.
  return std::max(0, std::min(buffer_count_, dataset->record_count_ - first_record_));
}

int TDataLink::ActiveRecord() const {
  TDataSet* dataset = DataSet();
  if (!active_ || dataset == nullptr) return 0;
  return dataset->active_record_ - first_record_;
}

void TDataLink::SetActiveRecord(int row) {
  TDataSet* dataset = DataSet();
  if (!active_ || dataset == nullptr) return;
  int index = first_record_ + row;
  // Moves only the index and sends no event; a row outside the buffered records is ignored.
  if (index >= 0 && index < dataset->record_count_) dataset->active_record_ = index;
}

void TDataLink::UpdateRange() {
  TDataSet* dataset = DataSet();
  if (dataset == nullptr) return;
  int count = dataset->record_count_;
  int active = dataset->active_record_;
  // First keeps the window within the records, then shifts it just far enough to show the active
  // one. With 10 records, 4 rows, a window at 0 and active record 6, it moves to 3 and shows 3 to
  // 6.
  first_record_ = std::clamp(first_record_, 0, std::max(0, count - buffer_count_));
  if (active < first_record_) first_record_ = active;
  if (active >= first_record_ + buffer_count_) first_record_ = active - buffer_count_ + 1;
  if (first_record_ < 0) first_record_ = 0;
}

void TDataLink::UpdateState() {
  TDataSet* dataset = DataSet();
  bool active = source_ != nullptr && source_->Enabled() && dataset != nullptr && dataset->Active();
  if (active != active_) {
    // The flag and window are set before ActiveChanged, which may read them. Editing comes second,
    // so opening is reported before editing begins.
    active_ = active;
    first_record_ = 0;
    if (active_) UpdateRange();
    ActiveChanged();
  }
  TDataSetState state = active_ ? dataset->State() : TDataSetState::dsInactive;
  bool editing = !read_only_ && (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert);
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  // Handled ahead of the active test, because this is the event that makes an inactive link
  // active.
  if (event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case TDataEvent::deDataSetChange:
      UpdateRange();
      DataSetChanged();
      break;
    case TDataEvent::deDataSetScroll:
      // Shifts the window against the scroll so its rows stay on the same records: at 3, a scroll
      // of 1 moves it to 2. UpdateRange then corrects it if the active record fell outside.
      first_record_ -= static_cast<int>(info);
      UpdateRange();
      DataSetScrolled(static_cast<int>(info));
      break;
    case TDataEvent::deLayoutChange:
      UpdateRange();
      LayoutChanged();
      break;
    case TDataEvent::deUpdateRecord:
      UpdateRecord();
      break;
    case TDataEvent::deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case TDataEvent::deFocusControl:
      FocusControl(reinterpret_cast<TField*>(info));
      break;
    default:
      break;
  }
}

// The defaults chain down to RecordChanged(nullptr), so a link that overrides only RecordChanged
// still hears of changes, scrolls and layout.
void TDataLink::DataSetChanged() { RecordChanged(nullptr); }
void TDataLink::DataSetScrolled(int distance) { DataSetChanged(); }
void TDataLink::LayoutChanged() { DataSetChanged(); }

// ---- TMasterDataLink ------------------------------------------------------

void TMasterDataLink::SetFieldNames(std::string names) {
  if (names == field_names_) return;
  field_names_ = std::move(names);
  // Called directly, so new names take effect at once; on an inactive link this drops the old
  // fields and may run OnMasterDisable.
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  fields_.clear();
  if (Active()) {
    try {
      DataSet()->GetFieldList(fields_, field_names_);
    } catch (...) {
      // A failed lookup must not leave a partly filled list behind.
      fields_.clear();
      throw;
    }
  }
  // The fields are resolved even while the detail is closed; only the handlers wait for it to be
  // open.
  if (!detail_.Active()) return;
  if (Active() && !fields_.empty()) {
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (detail_.Active()) detail_.CheckBrowseMode();
}

// A new layout may replace the field objects, so the stored pointers are looked up again.
void TMasterDataLink::LayoutChanged() { ActiveChanged(); }

void TMasterDataLink::RecordChanged(TField* field) {
  if (DataSource()->State() == TDataSetState::dsSetKey || !detail_.Active() || fields_.empty()) return;
  // Null means the whole record and passes; a change to a field outside the master fields does not
  // disturb the detail.
  if (field != nullptr && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
  if (OnMasterChange) OnMasterChange();
}
