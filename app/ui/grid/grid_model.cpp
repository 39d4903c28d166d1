// The data grid's table model; see grid_model.h.
#include "app/ui/grid/grid_model.h"

#include <QFont>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "app/data/stored_text.h"
#include "app/reconcile/typed_amount.h"
#include "platform/data/currency.h"
#include "platform/data/data_source.h"
#include "platform/data/db_error.h"
#include "platform/data/db_types.h"
#include "platform/data/field.h"
#include "platform/text/error_family.h"
#include "platform/text/text_case.h"
#include "platform/text/text_format.h"

// The model's link to its data source: every notification becomes a call on
// the model.
class TGridDataLink : public TDataLink {
 public:
  // The model owns the link.
  explicit TGridDataLink(TGridModel& model) : model_(model) {}

 protected:
  void ActiveChanged() override { model_.LinkActiveChanged(); }
  void DataSetChanged() override { model_.LinkDataSetChanged(); }
  void DataSetScrolled(int) override { model_.LinkDataSetScrolled(); }
  void EditingChanged() override { model_.LinkEditingChanged(); }
  void LayoutChanged() override { model_.LinkLayoutChanged(); }
  // Which field changed is not passed on: RefreshCurrentRow re-reads the whole row, because the
  // drawing hooks may colour one cell by the value of another field.
  void RecordChanged(TField*) override { model_.LinkRecordChanged(); }
  void UpdateData() override {
    // Cleared before the signal, because a slot calls SetEditorRefused while the signal is being
    // emitted. A refusal left over from an earlier post would otherwise abort this one.
    model_.editor_refused_ = false;
    emit model_.UpdateDataRequested();
    // The typed text was refused and the person told so: it stays in its
    // editor to be mended, and the post or move waits for it without a
    // second message (a record without that value is not what was meant).
    if (model_.editor_refused_) Abort();
  }

 private:
  TGridModel& model_;
};

namespace {

Qt::Alignment AlignmentOf(const TColumnEh& column) {
  if (column.Alignment()) return *column.Alignment() | Qt::AlignVCenter;
  TField* field = column.Field();
  if (field == nullptr) return Qt::AlignLeft | Qt::AlignVCenter;
  switch (field->Alignment()) {
    case TAlignment::taRightJustify:
      return Qt::AlignRight | Qt::AlignVCenter;
    case TAlignment::taCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case TAlignment::taLeftJustify:
      break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// While the model reads every record: the data set's controls are disabled
// and its scroll events held back, so neither the windows nor the
// application's scroll handlers see the pass. Finish() undoes both; the
// destructor does it when Finish was not reached (an exception is on its way).
class TScanScope {
 public:
  // Takes the two scroll handlers out of the data set and keeps them here, leaving empty ones in
  // their place until Finish. `scanning` is the model's own flag, held by reference.
  TScanScope(TDataSet& dataset, bool& scanning)
      : dataset_(dataset),
        scanning_(scanning),
        before_scroll_(std::exchange(dataset.BeforeScroll, nullptr)),
        after_scroll_(std::exchange(dataset.AfterScroll, nullptr)) {
    // Raised before the controls are disabled, so the link handlers already ignore whatever the
    // data set sends from here on.
    scanning_ = true;
    dataset_.DisableControls();
  }
  TScanScope(const TScanScope&) = delete;
  TScanScope& operator=(const TScanScope&) = delete;
  ~TScanScope() {
    if (finished_) return;
    try {
      // After an exception nobody has compared the cursor with its old place, so the pass counts
      // as one that moved it and the other views are told.
      Finish(true);
    } catch (...) {
      // Already leaving with an exception; the controls are enabled again.
    }
  }

  //! Enables the controls and gives the scroll events back. A pass that
  //! left the cursor where it found it tells the windows nothing: every
  //! other view of the data set would read it again and so tell this one,
  //! and back, for as long as the program runs. A pass that had to move
  //! the cursor (its record went away) is one data-set change to them.
  void Finish(bool cursor_moved) {
    // Set first, so that a throw further down does not make the destructor run Finish again. A
    // second run would enable the controls twice and put the moved-from handlers over the restored
    // ones.
    finished_ = true;
    dataset_.BeforeScroll = std::move(before_scroll_);
    dataset_.AfterScroll = std::move(after_scroll_);
    try {
      if (cursor_moved) {
        dataset_.EnableControls();
      } else {
        dataset_.EnableControlsAfterPass();
      }
    } catch (...) {
      // The flag has to fall on failure too: while it is up, the link handlers return at once and
      // the grid would stop following the data set.
      scanning_ = false;
      throw;
    }
    // Lowered only after the controls are enabled, so the notifications which that call sends out
    // do not start another pass in this model.
    scanning_ = false;
  }

 private:
  TDataSet& dataset_;
  bool& scanning_;
  TDataSetNotifyEvent before_scroll_;
  TDataSetNotifyEvent after_scroll_;
  bool finished_ = false;
};

// Fields whose values sort as numbers (dates as their day count).
bool HasNumericValue(const TField& field) {
  const TFieldType type = field.DataType();
  return IsNumericFieldType(type) || type == TFieldType::ftDate || type == TFieldType::ftTime ||
         type == TFieldType::ftDateTime;
}

// Puts the data set back on `bookmark` with the end flags it had.
void RestorePosition(TDataSet& dataset, const TBookmark& bookmark, bool bof, bool eof) {
  if (dataset.IsEmpty()) return;
  // The record may have been deleted or filtered away during the pass. The first record is then
  // the fallback, and Rescan notices the difference when it compares bookmarks.
  if (bookmark.empty() || !dataset.BookmarkValid(bookmark)) {
    dataset.First();
    return;
  }
  dataset.GotoBookmark(bookmark);
  // Going to a bookmark gives the record but not the end flags. A step past the last record stays
  // on it and raises Eof, and a step before the first does the same for Bof, so a caller's loop on
  // Eof still ends.
  if (eof) dataset.MoveBy(1);
  if (bof) dataset.MoveBy(-1);
}

}  // namespace

TGridModel::TGridModel(QObject* parent) : QAbstractTableModel(parent), link_(std::make_unique<TGridDataLink>(*this)) {
  // A single shot with no delay fires once when control returns to the event loop. Starting it
  // again before that only restarts it, which is how many notifications become one pass.
  sync_timer_.setSingleShot(true);
  sync_timer_.setInterval(0);
  connect(&sync_timer_, &QTimer::timeout, this, &TGridModel::Synchronize);
}

TGridModel::~TGridModel() {
  // The link must not call back into a half-destroyed model.
  destroying_ = true;
  blockSignals(true);
  // Detached by hand because link_ is declared before the columns and rows: members are destroyed
  // in reverse order, so the link would otherwise outlive what its notifications touch.
  link_->SetDataSource(nullptr);
}

// ---- Data -------------------------------------------------------------------

TDataSource* TGridModel::DataSource() const { return link_->DataSource(); }

void TGridModel::SetDataSource(TDataSource* source) {
  if (source == link_->DataSource()) return;
  // Detaching an open data set resets the model through the link; the reset
  // here must come after it, not around it, or the two would nest.
  link_->SetDataSource(nullptr);
  beginResetModel();
  rows_.clear();
  row_by_bookmark_.clear();
  current_row_ = -1;
  insert_row_ = -1;
  endResetModel();
  link_->SetDataSource(source);
  // An open data set binds the columns through LinkActiveChanged; a closed one gives only its
  // labels here.
  if (!Active()) TakeFieldLabels();
}

void TGridModel::TakeFieldLabels() {
  // A closed data set keeps its persistent fields: their labels title the
  // columns of a grid whose data never opened (a start without a database).
  TDataSet* dataset = link_->DataSet();
  if (dataset == nullptr) return;
  for (auto& column : columns_) {
    // A column whose field is not found keeps the title it has.
    if (const TField* field = dataset->FindField(column->FieldName())) column->TakeLabel(*field);
  }
  if (ColumnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
}

// Null stands for both no data set and a closed one, so callers need a single test.
// TakeFieldLabels asks the link directly because it wants the closed data set as well.
TDataSet* TGridModel::DataSet() const { return link_->Active() ? link_->DataSet() : nullptr; }

bool TGridModel::Active() const { return link_->Active(); }

// ---- Columns ----------------------------------------------------------------

TColumnEh& TGridModel::AddColumn(std::string field_name) {
  // The first column of the caller's own replaces the whole default set; the two kinds are not
  // mixed.
  if (default_columns_) {
    beginResetModel();
    columns_.clear();
    default_columns_ = false;
    endResetModel();
  }
  int index = ColumnCount();
  beginInsertColumns(QModelIndex(), index, index);
  // Each column lives in its own allocation, so the reference returned below stays valid while
  // more columns are added, until ClearColumns or the model's end. Ids only count up and are not
  // reused.
  columns_.push_back(std::make_unique<TColumnEh>(next_column_id_++, std::move(field_name)));
  endInsertColumns();
  TColumnEh& column = *columns_.back();
  // Rows already read may lack a cell for the new column until the pass runs; data() and CellText
  // answer with an empty text meanwhile. A footer set on the returned column is summed only after
  // ColumnsChanged has rebuilt the slots.
  if (Active()) {
    column.SetField(DataSet()->FindField(column.FieldName()));
    ScheduleSync();
  }
  return column;
}

void TGridModel::ClearColumns() {
  beginResetModel();
  columns_.clear();
  default_columns_ = false;
  footer_slots_.clear();
  // The rows themselves stay, but without cells or addends, since those are found by column and
  // slot index and would be shown under whatever columns come next.
  for (Row& row : rows_) {
    row.cells.clear();
    row.addends.clear();
  }
  endResetModel();
  if (Active()) {
    // With no columns left, binding to an open data set creates the default ones.
    BindColumns();
    ScheduleSync();
  }
}

int TGridModel::ColumnIndex(std::string_view field_name) const {
  for (int i = 0; i < ColumnCount(); ++i) {
    const std::string& name = Column(i).FieldName();
    // The lengths are compared first because std::equal takes its length from the first range
    // alone and would read past a shorter field_name.
    if (name.size() == field_name.size() &&
        std::equal(name.begin(), name.end(), field_name.begin(),
                   [](char a, char b) { return AnsiUpperChar(a) == AnsiUpperChar(b); })) {
      return i;
    }
  }
  return -1;
}

Qt::Alignment TGridModel::ColumnAlignment(int column) const {
  if (column < 0 || column >= ColumnCount()) return Qt::AlignLeft | Qt::AlignVCenter;
  return AlignmentOf(Column(column));
}

void TGridModel::ColumnsChanged() {
  if (Active()) {
    BindColumns();
  } else {
    TakeFieldLabels();
  }
  if (ColumnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
  ScheduleSync();
}

void TGridModel::BindColumns() {
  TDataSet* dataset = DataSet();
  if (dataset == nullptr) return;
  // Default columns are made anew on every bind, with new ids, so a reference to one does not
  // survive a layout change or a reopening.
  if (columns_.empty() || default_columns_) {
    // No columns of the caller's: one per visible field, as they come.
    columns_.clear();
    for (const auto& field : dataset->Fields()) {
      if (!field->Visible()) continue;
      columns_.push_back(std::make_unique<TColumnEh>(next_column_id_++, field->FieldName()));
    }
    default_columns_ = true;
  }
  for (auto& column : columns_) column->SetField(dataset->FindField(column->FieldName()));
  BuildFooterSlots();
}

void TGridModel::UnbindColumns() {
  // Default columns belong to the open data set and go with it. The caller's columns stay, but
  // they and the footer slots drop their field pointers, since the fields may be destroyed once
  // the data set is closed.
  if (default_columns_) {
    columns_.clear();
    default_columns_ = false;
  }
  for (auto& column : columns_) column->SetField(nullptr);
  for (FooterSlot& slot : footer_slots_) slot.field = nullptr;
}

// Numbers the summing footers column by column, then by footer row. If column 0 sums in footer row
// 1 and column 2 in footer row 0, slot 0 is (0, 1) and slot 1 is (2, 0). The addends of each row
// use the same numbering, so a rebuild must be followed by a new pass, and every caller schedules
// one.
void TGridModel::BuildFooterSlots() {
  footer_slots_.clear();
  TDataSet* dataset = DataSet();
  for (int column_idx = 0; column_idx < ColumnCount(); ++column_idx) {
    const TColumnEh& column = Column(column_idx);
    for (int footer_row = 0; footer_row < footer_row_count_; ++footer_row) {
      const TColumnFooterEh& footer = column.Footer(footer_row);
      if (footer.ValueType != TFooterValueType::fvtSum) continue;
      FooterSlot slot;
      slot.column = column_idx;
      slot.footer_row = footer_row;
      // A footer may name a field other than its column's, so a column can show the sum of
      // something it does not display.
      const std::string& name = footer.FieldName.empty() ? column.FieldName() : footer.FieldName;
      // A missing field still takes a slot with a null pointer, which ReadRow leaves as an empty
      // sum.
      slot.field = dataset != nullptr ? dataset->FindField(name) : nullptr;
      footer_slots_.push_back(slot);
    }
  }
}

// ---- Footers ----------------------------------------------------------------

void TGridModel::SetFooterRowCount(int count) {
  footer_row_count_ = std::max(0, count);
  if (Active()) BuildFooterSlots();
  ScheduleSync();
  emit FootersChanged();
}

QString TGridModel::FooterText(int footer_row, int column) const {
  if (footer_row < 0 || footer_row >= footer_row_count_ || column < 0 || column >= ColumnCount()) {
    return {};
  }
  const TColumnFooterEh& footer = Column(column).Footer(footer_row);
  switch (footer.ValueType) {
    case TFooterValueType::fvtNon:
      return {};
    case TFooterValueType::fvtStaticText:
      return QString::fromStdString(footer.Text);
    case TFooterValueType::fvtSum:
      break;
  }
  if (!Active()) return {};
  // Finds the slot number of this footer cell; the same number picks the addend out of each row
  // below. The sum is taken from the cached rows on every call, so a change to the current row
  // shows as soon as that row is re-read.
  size_t slot_idx = 0;
  while (slot_idx < footer_slots_.size() &&
         (footer_slots_[slot_idx].column != column || footer_slots_[slot_idx].footer_row != footer_row)) {
    ++slot_idx;
  }
  if (slot_idx == footer_slots_.size()) return {};
  const std::string& format = footer.DisplayFormat.empty() ? Column(column).DisplayFormat() : footer.DisplayFormat;
  TAmountSum sum;
  for (const Row& row : rows_) {
    // Rows read before the slots were last rebuilt may have fewer addends than there are slots
    // now.
    if (slot_idx < row.addends.size()) sum.Add(row.addends[slot_idx]);
  }
  const std::optional<TCurrency> total = sum.Total();
  // Without a total the footer cell stays blank instead of showing a zero.
  if (!total) return {};
  // Written from its ten-thousandths: every cent of the largest totals.
  constexpr int kScaleDigits = 4;  // TCurrency::kScale is 10^4
  // Raw() is the amount as a whole number of ten-thousandths, so 12.34 is passed as 123400 with 4
  // decimal digits and no double comes in between.
  return QString::fromStdString(StoredToUtf8(FormatFloat(format, total->Raw(), kScaleDigits)));
}

// ---- Drawing hooks ------------------------------------------------------------

void TGridModel::SetOnGetRowParams(TGetRowParamsEvent handler) {
  // The handler's colours are stored with the cells, so a new handler shows only after the rows
  // have been read again.
  on_get_row_params_ = std::move(handler);
  ScheduleSync();
}

void TGridModel::SetOnGetCellParams(TGetCellParamsEvent handler) {
  on_get_cell_params_ = std::move(handler);
  ScheduleSync();
}

// ---- Rows ---------------------------------------------------------------------

std::string TGridModel::BookmarkKey(const TBookmark& bookmark) {
  // The bytes are copied with their length, so bookmarks that contain zero bytes still give
  // distinct keys.
  return std::string(reinterpret_cast<const char*>(bookmark.data()), bookmark.size());
}

// Fills `row` from the record the data set stands on, so the caller must have positioned it.
// Rescan uses it on fresh rows, RefreshCurrentRow and BeginInsertRow on a single row; the old
// contents are overwritten.
void TGridModel::ReadRow(TDataSet& dataset, Row& row) {
  row.bookmark = dataset.GetBookmark();
  row.cells.resize(columns_.size());
  TGridCellParams row_params;
  if (on_get_row_params_) on_get_row_params_(dataset, row_params);
  for (size_t column_idx = 0; column_idx < columns_.size(); ++column_idx) {
    TColumnEh& column = *columns_[column_idx];
    Cell& cell = row.cells[column_idx];
    std::string text = column.DisplayText();
    std::string edit_text = column.EditText();
    cell.text = QString::fromStdString(text);
    // When both texts are equal the QString is copied rather than converted again, so the two
    // share one buffer.
    cell.edit_text = edit_text == text ? cell.text : QString::fromStdString(edit_text);
    cell.has_number = false;
    // Only the sort column's number is read, which is why a change of sort column needs a new
    // pass. A null value keeps has_number false, and SortRows relies on that to place it.
    if (sort_column_ == static_cast<int>(column_idx) && column.Field() != nullptr && HasNumericValue(*column.Field()) &&
        !column.Field()->IsNull()) {
      cell.number = column.Field()->AsFloat();
      cell.has_number = true;
    }
    // Colours are layered: the column's first, then any valid colour of the row event, then
    // whatever the cell event changes. Bold starts from the row event because a column has none.
    TGridCellParams params{column.Color(), column.FontColor(), false};
    if (row_params.Background.isValid()) params.Background = row_params.Background;
    if (row_params.FontColor.isValid()) params.FontColor = row_params.FontColor;
    params.Bold = row_params.Bold;
    if (on_get_cell_params_) on_get_cell_params_(dataset, column, params);
    cell.background = params.Background;
    cell.font_color = params.FontColor;
    cell.bold = params.Bold;
  }
  row.addends.resize(footer_slots_.size());
  for (size_t slot_idx = 0; slot_idx < footer_slots_.size(); ++slot_idx) {
    const FooterSlot& slot = footer_slots_[slot_idx];
    // Starts from an empty sum because a row being refreshed still holds its old addend: a record
    // of 10 would otherwise count as 20 after its first re-read.
    row.addends[slot_idx] = TAmountSum();
    if (slot.field != nullptr) row.addends[slot_idx].Add(*slot.field);
  }
}

void TGridModel::ScheduleSync() {
  sync_pending_ = true;
  sync_timer_.start();
}

void TGridModel::Synchronize() {
  // Cancels a pass already scheduled, so a direct call does not cost a second one later.
  sync_timer_.stop();
  // Cleared before the pass and not after it, because Rescan sets it again when the data set is
  // being edited.
  sync_pending_ = false;
  try {
    // Runs from a timer, where an exception would escape into Qt's event loop; it goes to the
    // error handler instead.
    Rescan();
  } catch (const std::exception& error) {
    ReportError(error);
  }
}

void TGridModel::Rescan() {
  TDataSource* source = link_->DataSource();
  if (source != nullptr && !link_->Active() && source->DataSet() != nullptr && source->DataSet()->Active() &&
      source->Enabled()) {
    // The data set was closed and opened again while its controls were
    // disabled; only the closing reached the link. Attaching afresh makes
    // the link see the open data set.
    link_->SetDataSource(nullptr);
    link_->SetDataSource(source);
    sync_timer_.stop();  // the pass runs now
    sync_pending_ = false;
  }
  TDataSet* dataset = DataSet();
  if (dataset == nullptr) {
    ClearRows();
    return;
  }
  if (dataset->State() != TDataSetState::dsBrowse) {
    // The timer is not started: it would only fire again and again during a long edit.
    // LinkEditingChanged schedules the pass when the edit is posted or cancelled.
    sync_pending_ = true;  // read when the edit ends
    return;
  }
  // Windows on details post their pending edits now, as before any move.
  dataset->CheckBrowseMode();
  // The pass fills a local list, so a failure halfway leaves the rows on display as they were.
  std::vector<Row> rows;
  TBookmark bookmark = dataset->GetBookmark();
  bool bof = dataset->Bof();
  bool eof = dataset->Eof();
  {
    // The scope closes before the rows are published, so slots connected to the model's signals
    // find the data set with its controls enabled, its scroll handlers back and its own record
    // current.
    TScanScope scope(*dataset, scanning_);
    try {
      dataset->First();
      while (!dataset->Eof()) {
        rows.emplace_back();
        ReadRow(*dataset, rows.back());
        dataset->Next();
      }
    } catch (...) {
      try {
        // A second failure here is swallowed so that the first one, rethrown below, is the one
        // reported.
        RestorePosition(*dataset, bookmark, bof, eof);
      } catch (...) {
      }
      throw;
    }
    RestorePosition(*dataset, bookmark, bof, eof);
    // The position is compared after the attempt to restore it. A record that went away makes the
    // bookmarks differ, and only then do the other views hear of a change.
    scope.Finish(dataset->GetBookmark() != bookmark || dataset->Bof() != bof || dataset->Eof() != eof);
  }
  SortRows(rows);
  ReplaceRows(std::move(rows));
  // Must follow ReplaceRows, because it looks the current bookmark up in the index built there.
  UpdateCurrentRow();
}

void TGridModel::SortRows(std::vector<Row>& rows) const {
  if (sort_column_ < 0 || sort_column_ >= ColumnCount() || sort_order_ == TColumnSortOrder::soNone) {
    return;
  }
  const size_t column = static_cast<size_t>(sort_column_);
  const bool descending = sort_order_ == TColumnSortOrder::soDescending;
  // Nulls and empty texts come first in ascending order.
  auto less = [column](const Row& a, const Row& b) {
    // Rows without a cell in this column compare as equal to others.
    if (column >= a.cells.size() || column >= b.cells.size()) return false;
    const Cell& x = a.cells[column];
    const Cell& y = b.cells[column];
    if (x.has_number || y.has_number) {
      // With one number and one null, the null is the lesser: for a null and 5, less(null, 5) is
      // true and less(5, null) is false.
      if (x.has_number != y.has_number) return y.has_number;
      return x.number < y.number;
    }
    return QString::compare(x.text, y.text, Qt::CaseInsensitive) < 0;
  };
  // Descending order swaps the arguments instead of reversing the result, so rows with equal
  // values keep the data set's order in both directions.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Row& a, const Row& b) { return descending ? less(b, a) : less(a, b); });
}

void TGridModel::SetSortColumn(int column, TColumnSortOrder order) {
  if (column < 0 || column >= ColumnCount()) order = TColumnSortOrder::soNone;
  // Keeps the pair consistent: the sort column is -1 whenever the order is soNone, and an index
  // out of range turns sorting off.
  sort_column_ = order == TColumnSortOrder::soNone ? -1 : column;
  sort_order_ = order;
  // The sort keys of numbers are read with the rows.
  ScheduleSync();
  // In browse state the new order shows at once, and Synchronize stops the timer just started.
  // During an edit the pass waits.
  if (Active() && DataSet()->State() == TDataSetState::dsBrowse) Synchronize();
}

// Rows are matched by position, not by record. Only the difference in count is announced, at the
// end, and the shared part is reported as changed. Going from 5 rows to 7 inserts rows 5 to 6 and
// reports 0 to 4 as changed. Unlike a model reset, this leaves a view its scroll position and
// selection.
void TGridModel::ReplaceRows(std::vector<Row> rows) {
  int old_count = rowCount();
  int new_count = static_cast<int>(rows.size());
  // The extra row of an insertion is not among the rows just read, so UpdateCurrentRow must go
  // back to finding the record by its bookmark.
  insert_row_ = -1;
  if (new_count > old_count) {
    beginInsertRows(QModelIndex(), old_count, new_count - 1);
    rows_ = std::move(rows);
    endInsertRows();
  } else if (new_count < old_count) {
    beginRemoveRows(QModelIndex(), new_count, old_count - 1);
    rows_ = std::move(rows);
    endRemoveRows();
  } else {
    rows_ = std::move(rows);
  }
  row_by_bookmark_.clear();
  for (int row_idx = 0; row_idx < new_count; ++row_idx) {
    const TBookmark& bookmark = rows_[static_cast<size_t>(row_idx)].bookmark;
    // Should two rows share a bookmark, emplace keeps the first of them.
    if (!bookmark.empty()) row_by_bookmark_.emplace(BookmarkKey(bookmark), row_idx);
  }
  int common = std::min(old_count, new_count);
  if (common > 0 && ColumnCount() > 0) {
    emit dataChanged(index(0, 0), index(common - 1, ColumnCount() - 1));
  }
  if (current_row_ >= new_count) current_row_ = -1;
  emit FootersChanged();
}

void TGridModel::ClearRows() {
  insert_row_ = -1;
  // An empty model is skipped because Qt's remove range would run from 0 to -1.
  if (!rows_.empty()) {
    beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    rows_.clear();
    endRemoveRows();
  }
  row_by_bookmark_.clear();
  SetCurrentRow(-1);
  emit FootersChanged();
}

void TGridModel::SetCurrentRow(int row) {
  if (row == current_row_) return;
  current_row_ = row;
  emit CurrentRowChanged(row);
}

void TGridModel::UpdateCurrentRow() {
  TDataSet* dataset = DataSet();
  if (dataset == nullptr) {
    SetCurrentRow(-1);
    return;
  }
  // A record being inserted is not in the bookmark index, so its extra row is taken directly,
  // ahead of any lookup.
  if (insert_row_ >= 0) {
    SetCurrentRow(insert_row_);
    return;
  }
  TBookmark bookmark = dataset->GetBookmark();
  if (bookmark.empty()) {
    SetCurrentRow(-1);
    return;
  }
  auto found = row_by_bookmark_.find(BookmarkKey(bookmark));
  if (found == row_by_bookmark_.end()) {
    // The old current row is kept until the scheduled pass has read the new record and looks it up
    // again.
    ScheduleSync();  // a record the rows do not have yet
    return;
  }
  SetCurrentRow(found->second);
}

// Writes the data set's current record into the row current_row_ names, so the two must already
// agree. The row keeps its place even if its sort value changed; the next pass puts it in order.
void TGridModel::RefreshCurrentRow() {
  TDataSet* dataset = DataSet();
  if (dataset == nullptr || current_row_ < 0 || current_row_ >= rowCount() || dataset->IsEmpty()) {
    return;
  }
  Row& row = rows_[static_cast<size_t>(current_row_)];
  // Saved because ReadRow overwrites it, and put back below if the record gives none, so that
  // MoveTo can still reach the row.
  TBookmark bookmark = row.bookmark;
  ReadRow(*dataset, row);
  if (row.bookmark.empty()) row.bookmark = std::move(bookmark);
  if (ColumnCount() > 0) {
    emit dataChanged(index(current_row_, 0), index(current_row_, ColumnCount() - 1));
  }
  emit FootersChanged();
}

// REQUIRES: an active data set. The link can announce one insertion through both
// LinkDataSetChanged and LinkEditingChanged; both test insert_row_ first, so the extra row is made
// once.
void TGridModel::BeginInsertRow() {
  TDataSet* dataset = DataSet();
  // At Eof, or with no current row, the new record goes to the end; otherwise it takes the current
  // row's place and pushes that row down.
  int position = dataset->Eof() || current_row_ < 0 ? rowCount() : current_row_;
  if (rowCount() == 0) position = 0;
  beginInsertRows(QModelIndex(), position, position);
  Row row;
  ReadRow(*dataset, row);
  rows_.insert(rows_.begin() + position, std::move(row));
  // Keeps the index in step with the shifted rows: inserting at 2 among 5 rows turns entries 2, 3
  // and 4 into 3, 4 and 5.
  for (auto& entry : row_by_bookmark_) {
    if (entry.second >= position) ++entry.second;
  }
  insert_row_ = position;
  endInsertRows();
  // The new row often has the same number as the old current one. Without this, SetCurrentRow
  // would see no change and CurrentRowChanged would not be emitted.
  current_row_ = -1;
  SetCurrentRow(position);
  emit FootersChanged();
  emit InsertRowBegun(position);
}

bool TGridModel::MoveTo(int row) {
  if (row == current_row_) return true;
  TDataSet* dataset = DataSet();
  if (dataset == nullptr || row < 0 || row >= rowCount()) return false;
  try {
    // Posts a pending edit first; when that fails, the data set stays on its record and the move
    // is given up.
    dataset->CheckBrowseMode();
  } catch (const std::exception& error) {
    ReportError(error);
    return false;
  }
  // Checked again because the post sends notifications, and their handlers may have changed the
  // number of rows.
  if (row >= rowCount()) return false;
  // A copy, since the rows may be replaced by a handler while the data set is moving.
  TBookmark bookmark = rows_[static_cast<size_t>(row)].bookmark;
  if (bookmark.empty()) return false;
  // Tells LinkDataSetChanged that this change is only a move, so clicking through rows does not
  // read the whole data set each time. Every way out of the move below lowers it again.
  navigating_ = true;
  try {
    dataset->GotoBookmark(bookmark);
  } catch (const EDatabaseError&) {
    // The record went away since the rows were read: read them again.
    navigating_ = false;
    ScheduleSync();
    return false;
  } catch (const std::exception& error) {
    navigating_ = false;
    ReportError(error);
    return false;
  }
  navigating_ = false;
  UpdateCurrentRow();
  // Scroll handlers may have sent the data set elsewhere, so success means that the requested row
  // really became current.
  return current_row_ == row;
}

QString TGridModel::CellText(int row, int column) const {
  if (row < 0 || row >= rowCount()) return {};
  const Row& entry = rows_[static_cast<size_t>(row)];
  if (column < 0 || column >= static_cast<int>(entry.cells.size())) return {};
  return entry.cells[static_cast<size_t>(column)].text;
}

// ---- Link notifications ---------------------------------------------------------

void TGridModel::LinkActiveChanged() {
  if (scanning_ || destroying_) return;
  try {
    // Columns change inside the same reset as the rows, because binding may create the default
    // columns and unbinding may drop them.
    beginResetModel();
    rows_.clear();
    row_by_bookmark_.clear();
    insert_row_ = -1;
    current_row_ = -1;
    if (link_->Active()) {
      BindColumns();
    } else {
      UnbindColumns();
    }
    endResetModel();
    // Emitted directly, because current_row_ is already -1 and SetCurrentRow would stay silent. It
    // waits for the end of the reset so that slots find a consistent model.
    emit CurrentRowChanged(-1);
    emit FootersChanged();
    TDataSet* dataset = link_->DataSet();
    // Opened: read the rows. Closed while the controls are disabled: the
    // data set may be opened again without a word to the link (see Rescan).
    if (link_->Active() || (dataset != nullptr && dataset->ControlsDisabled())) ScheduleSync();
  } catch (const std::exception& error) {
    ReportError(error);
  }
}

void TGridModel::LinkDataSetChanged() {
  if (scanning_ || destroying_) return;
  try {
    TDataSet* dataset = DataSet();
    if (dataset == nullptr) return;
    // During an insertion only the extra row is kept up to date; a full pass would have to wait
    // for browse state anyway.
    if (dataset->State() == TDataSetState::dsInsert) {
      if (insert_row_ < 0) BeginInsertRow();
      RefreshCurrentRow();
      return;
    }
    if (!navigating_) ScheduleSync();
    // The row must be found before it is refreshed, or the new record's texts would be written
    // into the row left behind.
    UpdateCurrentRow();
    RefreshCurrentRow();
  } catch (const std::exception& error) {
    ReportError(error);
  }
}

void TGridModel::LinkDataSetScrolled() {
  if (scanning_ || destroying_) return;
  try {
    UpdateCurrentRow();
  } catch (const std::exception& error) {
    ReportError(error);
  }
}

void TGridModel::LinkEditingChanged() {
  if (scanning_ || destroying_) return;
  try {
    TDataSet* dataset = DataSet();
    if (dataset != nullptr && dataset->State() == TDataSetState::dsInsert) {
      if (insert_row_ < 0) BeginInsertRow();
      return;
    }
    // Posted or cancelled: the extra row stays until the rows are read again.
    insert_row_ = -1;
    ScheduleSync();
  } catch (const std::exception& error) {
    ReportError(error);
  }
}

void TGridModel::LinkLayoutChanged() {
  if (scanning_ || destroying_) return;
  try {
    // A reset, because binding may replace the default columns with a different number of them.
    beginResetModel();
    BindColumns();
    endResetModel();
    ScheduleSync();
    UpdateCurrentRow();
  } catch (const std::exception& error) {
    ReportError(error);
  }
}

void TGridModel::LinkRecordChanged() {
  if (scanning_ || destroying_) return;
  try {
    RefreshCurrentRow();
  } catch (const std::exception& error) {
    ReportError(error);
  }
}

// ---- Editing ---------------------------------------------------------------------

void TGridModel::ReportError(const std::exception& error) const {
  // An abort means the person has already been told or the step was stopped on purpose, so no
  // message follows. Other failures are dropped when no handler is set.
  if (ErrorFamilyOf(error) == TErrorFamily::kAbort) return;
  if (error_handler_) error_handler_(error);
}

bool TGridModel::BaseCanEdit(const TColumnEh& column) const {
  if (read_only_ || !Active() || link_->ReadOnly() || column.ReadOnly()) return false;
  TField* field = column.Field();
  if (field == nullptr || !field->CanModify()) return false;
  // A blob has no plain text to type into, so it can be edited only when the field has an
  // OnSetText handler to take the text.
  return !field->IsBlob() || static_cast<bool>(field->OnSetText);
}

void TGridModel::AskHook(TColumnEh& column, bool& can_edit) {
  if (can_edit_hook_) can_edit_hook_(column, can_edit);
}

bool TGridModel::CanEditShow(int column) {
  if (column < 0 || column >= ColumnCount()) return false;
  TColumnEh& entry = Column(column);
  bool can_edit = BaseCanEdit(entry);
  // The hook has the last word here: it can refuse a column the grid allows, and also allow one
  // the grid refuses.
  AskHook(entry, can_edit);
  return can_edit;
}

bool TGridModel::CanEditModify(int column, bool editor_showing, bool editor_read_only) {
  if (column < 0 || column >= ColumnCount()) return false;
  TColumnEh& entry = Column(column);
  // With an editor already open, the hook is asked before the data set is touched, so a refusal
  // here leaves it out of edit mode.
  if (editor_showing) {
    bool can_edit = !editor_read_only;
    AskHook(entry, can_edit);
    if (!can_edit) return false;
  }
  // Unlike in CanEditShow, the hook cannot overrule this refusal, because it is not asked again
  // until these checks have passed.
  if (!BaseCanEdit(entry)) return false;
  try {
    link_->Edit();
  } catch (const std::exception& error) {
    ReportError(error);
    return false;
  }
  // Edit() returning without an exception does not prove that edit mode was entered, so the link
  // is asked. The hook then decides once more, now with the data set in its edit state.
  bool can_edit = link_->Editing();
  AskHook(entry, can_edit);
  return can_edit;
}

namespace {

bool IsAmountField(const TField& field) {
  return field.DataType() == TFieldType::ftBCD || field.DataType() == TFieldType::ftCurrency;
}

// An amount cell takes what people type (groups of three, a comma or a
// point) and goes to the currency type from the digits: the field's own text
// conversion knows no groups, and a double would drop the cents of the
// largest amounts. A refused text is shown through the model.
bool SetAmountText(const TGridModel& model, TField& field, const QString& text) {
  const std::string typed = text.toStdString();
  TCurrency amount;
  const TTypedAmount read = ReadTypedAmount(typed, amount);
  switch (read) {
    case TTypedAmount::kEmpty:
      // Emptied text stores a null, not an amount of zero.
      field.Clear();
      return true;
    case TTypedAmount::kAmount:
      field.SetAsCurrency(amount);
      return true;
    case TTypedAmount::kNotAnAmount:
    case TTypedAmount::kOutOfRange:
      break;
  }
  model.ReportError(std::runtime_error(TypedAmountError(read, typed)));
  return false;
}

}  // namespace

bool TGridModel::SetCellText(int row, int column, const QString& text) {
  if (column < 0 || column >= ColumnCount()) return false;
  // Fields write to the data set's current record, so the row must become current before anything
  // is stored.
  if (row != current_row_ && !MoveTo(row)) return false;
  TColumnEh& entry = Column(column);
  if (entry.Field() == nullptr) return false;
  const Row& cached = rows_[static_cast<size_t>(row)];
  // Compared with the editor text, not the display text, since that is what the editor was given.
  // Leaving an editor untouched therefore does not put the data set into edit mode.
  if (column < static_cast<int>(cached.cells.size()) && cached.cells[static_cast<size_t>(column)].edit_text == text) {
    return true;  // nothing was changed
  }
  if (!CanEditModify(column, true, false)) return false;
  try {
    // A column with a pick list takes the other way even on an amount field, because its typed
    // text is a choice that FieldTextOf has to turn into the field's text.
    if (IsAmountField(*entry.Field()) && entry.PickList().empty()) return SetAmountText(*this, *entry.Field(), text);
    entry.Field()->SetText(entry.FieldTextOf(text.toStdString()));
  } catch (const std::exception& error) {
    ReportError(error);
    return false;
  }
  return true;
}

// ---- QAbstractTableModel --------------------------------------------------------------

int TGridModel::rowCount(const QModelIndex& parent) const {
  // A table has no child rows, so any valid parent gives 0; Qt expects this of table models.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount(); }

QVariant TGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount()) return {};
  const Row& row = rows_[static_cast<size_t>(index.row())];
  const TColumnEh& column = Column(index.column());
  // A row may have fewer cells than there are columns until the next pass. Texts are then empty
  // and the colours fall back to the column's.
  const Cell* cell =
      index.column() < static_cast<int>(row.cells.size()) ? &row.cells[static_cast<size_t>(index.column())] : nullptr;
  switch (role) {
    case Qt::DisplayRole:
      return cell != nullptr ? cell->text : QString();
    case Qt::EditRole:
      return cell != nullptr ? cell->edit_text : QString();
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(AlignmentOf(column));
    case Qt::BackgroundRole: {
      QColor color = cell != nullptr ? cell->background : column.Color();
      // An invalid colour becomes an empty value, which leaves the view to paint with its own
      // palette.
      return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::ForegroundRole: {
      QColor color = cell != nullptr ? cell->font_color : column.FontColor();
      return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::FontRole: {
      if (cell == nullptr || !cell->bold) return {};
      QFont font;
      font.setBold(true);
      return font;
    }
    default:
      return {};
  }
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return Column(section).TitleText();
    case kTitleBandRole:
      return Column(section).TitleBand();
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
      return {};
  }
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // A broad test that does not ask the hook. The permission that counts is checked by
  // CanEditModify when a text is stored.
  if (!read_only_ && index.column() < ColumnCount() && Column(index.column()).Field() != nullptr && Active()) {
    result |= Qt::ItemIsEditable;
  }
  return result;
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  // dataChanged is not emitted here: the field's change comes back through the link, and
  // RefreshCurrentRow re-reads the row and emits it.
  return SetCellText(index.row(), index.column(), value.toString());
}
