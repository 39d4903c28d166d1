// TDBGridEh: the data grid of every window of the application, a table view
// over a data set through TGridModel, with two-level column titles
// (TGridHeader), footer rows with sums (TGridFooter), colours of rows and
// cells, cell editing through the data set, and typed-ahead search.
//
// The grid adds five members of its own: SearchOptions, Persistence,
// ColoredCells, ColoredRows and the event OnCanEdit.
//
// Edit permission. OnCanEdit(sender, column, can_edit) may change can_edit:
//   1. Before the cell editor shows, can_edit starts as the grid's own answer
//      (grid and link not read-only, column not read-only, the field present
//      and modifiable, a BLOB field only with a text setter); false keeps
//      the editor hidden.
//   2. Before the grid changes the current cell's field (the first change in
//      the editor, and again when the edited text is stored): with the editor
//      showing, can_edit starts true (false for a read-only editor) and false
//      refuses before the data set is put into edit mode; then the grid's own
//      checks run, the data set is put into edit mode through the data
//      source, can_edit becomes whether it is editing, and OnCanEdit's
//      answer is the result.
// A grid without a handler edits on its own answers alone.
//
// Typed-ahead search: a printable key on a cell the grid may not edit
// extends the search text; the grid looks for it from the current row down
// (from the first row with ltoIgnoteCurrentPosEh), then from the top, in the
// current column (every shown column with ltoAllFieldsEh), comparing the
// shown text (ltoMatchFormatEh) or the edit text. A match moves there,
// keeps the matched piece of the cell's text as the search text, brings the
// row towards the middle and highlights the piece; no match keeps the
// previous text. The search ends after a pause of kSearchTimeoutMs, with
// Escape, or when the grid loses the focus.
//
// Current row: choosing a row moves the data set (posting a pending edit
// first; a failure is shown and the selection stays); moves of the data set
// move the selection. Escape in a cell editor drops the cell's change; with
// no editor open it cancels a pending edit of the data set; with nothing
// pending it is left to the window. Enter stores an edited cell and moves
// to the next one; in a grid that may be edited it never reaches the
// window's default button. When the data set posts or moves while a cell
// editor holds a text the grid refused (and said so), the post or move
// stops quietly and the text stays in the editor to be mended. A record
// the data set begins to insert becomes the current row in its first
// column that may be edited.
// Failures reach the person through the error handler the application sets
// (SetUiPort shows them in the port's error box).
#ifndef MIROL_APP_UI_DATA_GRID_H
#define MIROL_APP_UI_DATA_GRID_H

#include <QTableView>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "app/ui/grid/grid_column.h"
#include "app/ui/grid/grid_model.h"
#include "app/ui/grid/grid_search.h"

class QHeaderView;
class QScrollBar;
class TDataSource;
class TGridDelegate;
class TGridFooter;
class TGridHeader;
class TGridPersistence;
class TUiPort;
class TDBGridEh;

using TOnCanEdit = std::function<void(TDBGridEh& sender, TColumnEh& column, bool& can_edit)>;

// Before Down on a grid's last line adds a line after it: the line being
// typed is stored (posted when changed, dropped when added and left
// untouched); true when another line may follow, false for the dropped one.
// Raises what the post raises.
bool StoreLastLine(TDataSet& dataset);

// The keys that add a line to a dialog's list in a grid, pressed without a
// modifier while no cell editor is open: Insert, and Down on the last line.
enum class TAddLineKey { kNone, kInsert, kDownAtEnd };
TAddLineKey AddLineKey(const TDBGridEh& grid, const QEvent& event);

class TDBGridEh : public QTableView {
  Q_OBJECT

 public:
  //! Milliseconds without a typed key after which the search ends.
  static constexpr int kSearchTimeoutMs = 1500;

  explicit TDBGridEh(QWidget* parent = nullptr);
  ~TDBGridEh() override;

  // ---- Data ----
  TDataSource* DataSource() const { return model_->DataSource(); }
  //! The source must outlive the grid or be unset first.
  void SetDataSource(TDataSource* source);
  TGridModel& Model() const { return *model_; }

  // ---- Columns ----
  //! A column for `field_name`; set its properties, then call
  //! ColumnsChanged once the columns are complete.
  TColumnEh& AddColumn(std::string field_name);
  int ColumnCount() const { return model_->ColumnCount(); }
  TColumnEh& Column(int index) const { return model_->Column(index); }
  //! The column showing the field, or null.
  TColumnEh* FindColumn(std::string_view field_name) const;
  //! The column of the current cell, or null.
  TColumnEh* CurrentColumn() const;
  //! Applies the columns' widths, visibility, titles, formats and footers.
  void ColumnsChanged();

  // ---- Order ----
  //! A click on a column's title (TitleButton) sorts the rows by it,
  //! ascending first, then turning the order at each click.
  bool SortableTitles() const { return sortable_titles_; }
  void SetSortableTitles(bool value);
  //! Sorts the rows by the column (soNone: the data set's order).
  void SortBy(int column, TColumnSortOrder order);

  // ---- Footers, colours ----
  int FooterRowCount() const { return model_->FooterRowCount(); }
  void SetFooterRowCount(int count);
  void SetOnGetRowParams(TGetRowParamsEvent handler) { model_->SetOnGetRowParams(std::move(handler)); }
  void SetOnGetCellParams(TGetCellParamsEvent handler) { model_->SetOnGetCellParams(std::move(handler)); }

  // ---- The grid's own members ----
  TSearchOptionsEh& SearchOptions() const { return *search_options_; }
  TGridPersistence& Persistence() const { return *persistence_; }
  //! Copies the settings of `persistence` (not its storage or events).
  void SetPersistence(const TGridPersistence& persistence);
  bool ColoredCells() const { return colored_cells_; }
  void SetColoredCells(bool value);
  bool ColoredRows() const { return colored_rows_; }
  void SetColoredRows(bool value);
  TOnCanEdit OnCanEdit;
  //! After a column of amounts grew to fit its values or totals: the grid
  //! needs more width than before, which its window may give it.
  std::function<void()> OnColumnsWidened;

  // ---- Options ----
  bool ReadOnly() const { return model_->ReadOnly(); }
  void SetReadOnly(bool read_only) { model_->SetReadOnly(read_only); }
  //! Enter moves to the next column even in a read-only grid.
  bool EnterAsTab() const { return enter_as_tab_; }
  void SetEnterAsTab(bool value) { enter_as_tab_ = value; }
  //! The row indicator at the left.
  bool Indicator() const;
  void SetIndicator(bool value);
  bool MultiSelect() const;
  void SetMultiSelect(bool value);
  //! Columns share the grid's width.
  bool AutoFitColWidths() const;
  void SetAutoFitColWidths(bool value);
  //! The column that gives way to the others (a name beside amounts): it
  //! takes the width the other shown columns leave in the grid, but never
  //! less than `minimum`, so in a narrow pane the amounts, their titles and
  //! footers stay whole and the name is what is shortened. -1 for none. A
  //! column the person resizes ends this: the widths are then theirs.
  void SetFillColumn(int column, int minimum);
  //! Shows or hides column `column` as its Visible says from now on; its
  //! width and the fill column stay (hiding is not the person resizing).
  void SetColumnShown(int column, bool shown);
  //! The width that shows every shown column whole, beside the indicator
  //! and a vertical scroll bar: the fill column at its own width, or (the
  //! minimum) at its minimum.
  int FullWidth() const;
  int MinimumFullWidth() const;
  //! The width of a column that shows `text` whole, in the cells' font or
  //! (as its footer draws) in bold.
  int TextColumnWidth(const QString& text, bool bold) const;
  //! The narrowest width at which column `column`'s title still reads
  //! whole: on two lines, hyphenated where it must be, as the header draws
  //! a title without a band under a two-level header.
  int NarrowestTitleWidth(int column) const;

  //! Settings kept for the layout persistence; the grid draws no check
  //! boxes or frozen columns of its own.
  bool CheckboxInIndicator() const { return checkbox_in_indicator_; }
  void SetCheckboxInIndicator(bool value) { checkbox_in_indicator_ = value; }
  //! The filter row under the titles. Enter in one of its boxes hands the
  //! typed texts to the data set as column filters
  //! (TDataSet::ApplyColumnFilters); a data set that cannot filter so is not
  //! filtered by it.
  bool ShowFilter() const { return show_filter_; }
  void SetShowFilter(bool value);
  //! Applies the filter row's texts now; a failure is shown.
  void ApplyFilter();
  const std::string& EditActions() const { return edit_actions_; }
  void SetEditActions(std::string actions) { edit_actions_ = std::move(actions); }
  const std::string& AllowedSelections() const { return allowed_selections_; }
  void SetAllowedSelections(std::string selections) { allowed_selections_ = std::move(selections); }
  int FrozenCols() const { return frozen_cols_; }
  //! At most the number of columns.
  void SetFrozenCols(int count);

  // ---- Failures ----
  void SetErrorHandler(TGridErrorHandler handler) { model_->SetErrorHandler(std::move(handler)); }
  //! Failures are shown in the port's error box; the port must outlive the grid.
  void SetUiPort(TUiPort& port);

  // ---- Edit permission and search (see the file comment) ----
  //! A cell editor is open.
  bool EditorOpen() const { return state() == QAbstractItemView::EditingState; }
  //! The open cell editor, or null.
  QWidget* CellEditor() const;
  //! Stores the open cell editor's text into its field and closes the
  //! editor, so that a command outside the grid that posts or leaves the
  //! record has what was typed. A refusal is shown and keeps the editor
  //! open with the text; false then.
  bool StoreCellEditor();
  //! Closes the open cell editor without storing its text.
  void DropCellEditor();
  //! A cell editor is open with text the person changed and not yet stored.
  bool CellEditorChanged() const;
  //! The current row is the last one, or there is none.
  bool AtLastRow() const { return model_->rowCount() == 0 || model_->CurrentRow() == model_->rowCount() - 1; }
  //! Step 1 for the current cell.
  bool CanEditShow();
  //! Moves to the first shown column of the current row that may be edited
  //! and is empty (else the first that may be edited) and takes the focus,
  //! so that a new record is typed in at once. A
  //! record the data set begins to insert (Append, Insert) is made current
  //! in that column whoever added it.
  void FocusFirstEditableCell();
  //! Step 2 for the current cell.
  bool CanEditModify(bool editor_showing, bool editor_read_only);
  //! Extends the search text by `text` and looks for it.
  void TypeAheadSearch(const QString& text);
  //! The search text now kept (empty: no search).
  QString SearchText() const { return search_text_; }
  void EndSearch();
  //! Where the current cell highlights the search text, -1 for nowhere.
  int SearchHighlightStart(const QModelIndex& index) const;

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void updateGeometries() override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void FollowCurrentRow(int row);
  void GoToFirstEditableCell(int row);
  void TitleClicked(int logical);
  void CommitOpenEditor();
  void ApplyColumns();
  // A column of amounts widens to its widest value or total.
  void FitAmountColumns();
  //! What the column's title needs: its text, and the sort arrow's room
  //! where the title sorts.
  int TitleRoom(const TColumnEh& column) const;
  int DefaultWidth(const TColumnEh& column) const;
  //! The column's own width: as set, or what its data, title and footers need.
  int OwnWidth(const TColumnEh& column) const;
  int ColumnsWidth(bool fill_at_minimum) const;
  void FitFillColumn();
  //! The width the column's title and footers need.
  int ContentWidth(const TColumnEh& column) const;
  //! The width of a footer cell that shows a text `text_width` wide.
  static int FooterWidth(int text_width);
  void PlaceHeaders();
  void SetScrollRanges();
  static void SetScrollRange(QScrollBar& bar, QHeaderView& sections, ScrollMode mode, int extent);
  void PlaceFooter();
  bool Locate(const QString& search, QModelIndex& found) const;

  TGridModel* model_ = nullptr;        // child of the grid
  TGridHeader* header_ = nullptr;      // child of the grid
  TGridFooter* footer_ = nullptr;      // child of the grid
  TGridDelegate* delegate_ = nullptr;  // child of the grid
  std::unique_ptr<TSearchOptionsEh> search_options_;
  std::unique_ptr<TGridPersistence> persistence_;
  bool colored_cells_ = true;
  bool colored_rows_ = false;
  bool enter_as_tab_ = false;
  bool checkbox_in_indicator_ = false;
  bool show_filter_ = false;
  std::string edit_actions_;
  std::string allowed_selections_ = "gstRecordBookmarks,gstRectangle,gstColumns,gstAll";
  int frozen_cols_ = 0;
  bool following_ = false;   // the selection follows the data set: no move back
  bool applying_ = false;    // the columns' widths go to the header: not back
  bool laying_out_ = false;  // inside updateGeometries: a nested pass is skipped
  bool edit_asked_ = false;  // the key that opens the editor already asked
  bool auto_fit_ = false;
  int fill_column_ = -1;
  int fill_minimum_ = 0;
  bool sortable_titles_ = false;
  QString search_text_;
  QTimer search_timer_;
};

#endif  // MIROL_APP_UI_DATA_GRID_H
