// TGridModel: the table model of every data grid. It shows the records of a
// data set (any TDataSet: DBF table, engine table or query, Firebird data
// set) as rows and the grid's columns (TColumnEh) as columns, follows the
// data set through a data link, and writes edits back through the fields.
//
// Rows are a cache. The texts, colours and footer addends of every record
// are read in one pass over the data set and kept per row, so painting never
// touches the data set. The pass runs after a notification says the records
// may have changed (open, re-read, post, delete, filter, a move by the
// application), deferred to the event loop so that a burst of changes costs
// one pass; Synchronize runs it at once. The pass moves through the data set
// with its controls disabled and its scroll events held back, and puts back
// the current record, Bof and Eof as they were, so a caller looping with
// Next sees no difference, and no other view of the data set hears of it:
// an idle window does no work. While the data set is being edited or inserted
// the pass waits; the current row is re-read on every field change, and an
// inserted record shows as an extra row at its place.
//
// The current row follows the data set's current record (found by its
// bookmark); MoveTo moves the data set to a row's record. Editing follows
// the edit permission of the grid: CanEditShow before an editor is shown,
// CanEditModify before a field is changed, each consulting the OnCanEdit
// hook (see data_grid.h).
//
// Texts cross into Qt here: field texts are the data set's 8-bit text and
// become QString; edited texts go back through the column (choice lists)
// and the field's SetText.
//
// Lifetimes: the data source must outlive the model or be unset first; the
// data set may be destroyed at any time (the link then goes inactive).
#ifndef MIROL_APP_UI_GRID_MODEL_H
#define MIROL_APP_UI_GRID_MODEL_H

#include <QAbstractTableModel>
#include <QColor>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/data/amount_sum.h"
#include "app/ui/grid/grid_column.h"
#include "platform/data/dataset.h"

class TDataSource;
class TGridDataLink;

//! How one cell (or, for a row event, every cell of the row) is drawn;
//! invalid colours leave the grid's own.
struct TGridCellParams {
  QColor Background;
  QColor FontColor;
  bool Bold = false;
};

//! Asked for every row as it is read, with the data set on that record.
using TGetRowParamsEvent = std::function<void(TDataSet& dataset, TGridCellParams& params)>;
//! Asked for every cell after the row event and the column's colours.
using TGetCellParamsEvent = std::function<void(TDataSet& dataset, TColumnEh& column, TGridCellParams& params)>;
//! The grid's edit-permission hook: may change `can_edit`.
using TCanEditHook = std::function<void(TColumnEh& column, bool& can_edit)>;
//! Shows a failure to the person (the application passes its UI port's box).
using TGridErrorHandler = std::function<void(const std::exception& error)>;

class TGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  //! Role of the upper level of a two-level column title (QString).
  static constexpr int kTitleBandRole = Qt::UserRole + 1;

  explicit TGridModel(QObject* parent = nullptr);
  ~TGridModel() override;

  // ---- Data ----
  TDataSource* DataSource() const;
  //! The source must outlive the model or be unset (nullptr) first.
  void SetDataSource(TDataSource* source);
  //! The source's data set while the link is active, else null.
  TDataSet* DataSet() const;
  //! Whether the data set is open and followed.
  bool Active() const;

  // ---- Columns ----
  //! Columns defined by the caller; when there are none, the data set's
  //! visible fields give default columns while it is open.
  TColumnEh& AddColumn(std::string field_name);
  void ClearColumns();
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  //! REQUIRES: 0 <= index < ColumnCount().
  TColumnEh& Column(int index) const { return *columns_[static_cast<size_t>(index)]; }
  //! The column showing `field_name` (without regard to case), or -1.
  int ColumnIndex(std::string_view field_name) const;
  //! How the column's cells are aligned: its own alignment, else its
  //! field's, vertically centred.
  Qt::Alignment ColumnAlignment(int column) const;
  //! Columns or their titles, formats or footers changed: re-bind and
  //! re-read.
  void ColumnsChanged();

  // ---- Order ----
  //! Rows follow the column's values (numbers by value, texts without
  //! regard to case), ascending or descending; soNone (or -1) keeps the data
  //! set's order. The data set's own order does not change.
  void SetSortColumn(int column, TColumnSortOrder order);
  int SortColumn() const { return sort_column_; }
  TColumnSortOrder SortOrder() const { return sort_order_; }

  // ---- Footers ----
  int FooterRowCount() const { return footer_row_count_; }
  void SetFooterRowCount(int count);
  //! The text of a footer cell: its static text or its formatted sum.
  QString FooterText(int footer_row, int column) const;

  // ---- Drawing hooks ----
  void SetOnGetRowParams(TGetRowParamsEvent handler);
  void SetOnGetCellParams(TGetCellParamsEvent handler);

  // ---- Rows and the current record ----
  //! The row of the data set's current record, -1 when there is none.
  int CurrentRow() const { return current_row_; }
  //! Makes the row's record current (a pending edit is posted first); false
  //! when that failed (the failure is shown) or the row is gone.
  bool MoveTo(int row);
  //! Re-reads every row now, if the data set is browsing.
  void Synchronize();
  //! A re-read is due (deferred, or waiting for the data set to browse).
  bool SyncPending() const { return sync_pending_; }
  //! The cached display text of a cell (no data-set access).
  QString CellText(int row, int column) const;

  // ---- Editing ----
  //! The grid's own read-only switch.
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  void SetCanEditHook(TCanEditHook hook) { can_edit_hook_ = std::move(hook); }
  void SetErrorHandler(TGridErrorHandler handler) { error_handler_ = std::move(handler); }
  //! Before an editor is shown: the grid's conditions, then the hook.
  bool CanEditShow(int column);
  //! Before a field is changed (see data_grid.h): with an editor showing,
  //! the hook first; then the grid's checks, edit mode, and the hook again.
  //! Failures are shown and give false; a silent abort gives false.
  bool CanEditModify(int column, bool editor_showing, bool editor_read_only);
  //! Stores an edited text into the current record's field (after
  //! CanEditModify); false when refused or failed (failures are shown).
  bool SetCellText(int row, int column, const QString& text);
  //! Shows a failure through the error handler (an EAbort stays silent).
  void ReportError(const std::exception& error) const;
  //! The open editor's text was refused when the data set asked for it
  //! (UpdateDataRequested): the data set's post or move stops quietly.
  void SetEditorRefused() { editor_refused_ = true; }

  // ---- QAbstractTableModel ----
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 signals:
  //! The current row changed (-1: none).
  void CurrentRowChanged(int row);
  //! Footer texts may have changed.
  void FootersChanged();
  //! Asked when the data set wants pending editor text written now
  //! (before it posts).
  void UpdateDataRequested();
  //! A record being inserted got its row (already current).
  void InsertRowBegun(int row);

 private:
  friend class TGridDataLink;

  // One cached cell: its texts and the colours the events gave.
  struct Cell {
    QString text;       // display text
    QString edit_text;  // editor text; shares text's data when equal
    double number = 0;  // the value of a numeric or date field, for sorting
    bool has_number = false;
    QColor background;  // invalid: the column's or the grid's
    QColor font_color;
    bool bold = false;
  };
  struct Row {
    TBookmark bookmark;           // empty for a record being inserted
    std::vector<Cell> cells;      // one per column
    std::vector<TAmountSum> addends;  // one per footer slot: the record's amount
  };
  // A footer cell that sums a field.
  struct FooterSlot {
    int column = 0;
    int footer_row = 0;
    TField* field = nullptr;  // bound while open; null: the field is missing
  };

  // Link notifications.
  void LinkActiveChanged();
  void LinkDataSetChanged();
  void LinkDataSetScrolled();
  void LinkEditingChanged();
  void LinkLayoutChanged();
  void LinkRecordChanged();

  void TakeFieldLabels();
  void BindColumns();
  void UnbindColumns();
  void BuildFooterSlots();
  void ReadRow(TDataSet& dataset, Row& row);
  void Rescan();
  void ReplaceRows(std::vector<Row> rows);
  void SortRows(std::vector<Row>& rows) const;
  void ClearRows();
  void ScheduleSync();
  void UpdateCurrentRow();
  void RefreshCurrentRow();
  void BeginInsertRow();
  void EndInsertRow();
  void SetCurrentRow(int row);
  bool BaseCanEdit(const TColumnEh& column) const;
  void AskHook(TColumnEh& column, bool& can_edit);
  static std::string BookmarkKey(const TBookmark& bookmark);

  std::unique_ptr<TGridDataLink> link_;
  std::vector<std::unique_ptr<TColumnEh>> columns_;
  bool default_columns_ = false;  // columns_ were made from the fields at opening
  int next_column_id_ = 0;
  int footer_row_count_ = 0;
  std::vector<FooterSlot> footer_slots_;
  TGetRowParamsEvent on_get_row_params_;
  TGetCellParamsEvent on_get_cell_params_;
  TCanEditHook can_edit_hook_;
  TGridErrorHandler error_handler_;
  bool read_only_ = false;
  int sort_column_ = -1;
  TColumnSortOrder sort_order_ = TColumnSortOrder::soNone;

  std::vector<Row> rows_;
  std::unordered_map<std::string, int> row_by_bookmark_;
  int current_row_ = -1;
  int insert_row_ = -1;      // the extra row of a record being inserted, -1 none
  bool scanning_ = false;    // inside Rescan: the data set's notifications are ours
  bool navigating_ = false;  // inside MoveTo: the records did not change
  bool sync_pending_ = false;
  bool destroying_ = false;      // the destructor runs: the link's calls are ignored
  bool editor_refused_ = false;  // the editor's text was refused on the data set's request
  QTimer sync_timer_;
};

#endif  // MIROL_APP_UI_GRID_MODEL_H
