// The data grid; see data_grid.h.
#include "app/ui/grid/data_grid.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/errors/error_text.h"
#include "app/data/stored_text.h"
#include "app/ui/grid/grid_delegate.h"
#include "app/ui/grid/grid_footer.h"
#include "app/ui/grid/grid_header.h"
#include "app/ui/grid/grid_persistence.h"
#include "platform/data/column_filter.h"
#include "platform/data/data_source.h"
#include "platform/data/db_types.h"
#include "platform/data/field.h"

namespace {

constexpr int kIndicatorWidth = 12;   // pixels of the row indicator
constexpr int kRowPadding = 4;        // pixels added to the font height of a row
constexpr int kMaxDefaultChars = 40;  // a default column shows at most this many characters
constexpr int kDefaultNumberChars = 12;

std::u16string_view U16(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

bool IsPrintable(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = event.text();
  return !text.isEmpty() && text.at(0).isPrint();
}

}  // namespace

TDBGridEh::TDBGridEh(QWidget* parent) : QTableView(parent), search_options_(std::make_unique<TSearchOptionsEh>()) {
  model_ = new TGridModel(this);
  header_ = new TGridHeader(this);
  setHorizontalHeader(header_);
  setModel(model_);
  delegate_ = new TGridDelegate(*this);
  setItemDelegate(delegate_);
  footer_ = new TGridFooter(*model_, *header_, this);
  footer_->hide();

  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setTextElideMode(Qt::ElideRight);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kRowPadding);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setFixedWidth(kIndicatorWidth);
  header_->setSectionsMovable(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

  connect(model_, &TGridModel::CurrentRowChanged, this, &TDBGridEh::FollowCurrentRow);
  connect(model_, &TGridModel::FootersChanged, footer_, qOverload<>(&QWidget::update));
  connect(model_, &TGridModel::FootersChanged, this, &TDBGridEh::FitAmountColumns);
  connect(model_, &TGridModel::UpdateDataRequested, this, &TDBGridEh::CommitOpenEditor);
  connect(model_, &TGridModel::InsertRowBegun, this, &TDBGridEh::GoToFirstEditableCell);
  connect(model_, &QAbstractItemModel::modelReset, this, &TDBGridEh::ApplyColumns);
  connect(model_, &QAbstractItemModel::columnsInserted, this, &TDBGridEh::ApplyColumns);
  connect(header_, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
    if (!applying_ && logical < ColumnCount()) {
      Column(logical).SetWidth(size);
      fill_column_ = -1;  // the person sizes the columns from now on
    }
    footer_->update();
    header_->viewport()->update();
  });
  connect(header_, &QHeaderView::sectionMoved, this, [this] {
    footer_->update();
    header_->viewport()->update();
  });
  connect(header_, &QHeaderView::sectionClicked, this, &TDBGridEh::TitleClicked);
  connect(header_, &TGridHeader::FilterEdited, this, &TDBGridEh::ApplyFilter);
  search_timer_.setSingleShot(true);
  search_timer_.setInterval(kSearchTimeoutMs);
  connect(&search_timer_, &QTimer::timeout, this, &TDBGridEh::EndSearch);

  model_->SetCanEditHook([this](TColumnEh& column, bool& can_edit) {
    if (OnCanEdit) OnCanEdit(*this, column, can_edit);
  });
  OnCanEdit = nullptr;
  persistence_ = std::make_unique<TGridPersistence>(*this);
  colored_cells_ = true;
  colored_rows_ = false;
}

TDBGridEh::~TDBGridEh() {
  persistence_.reset();
  model_->SetDataSource(nullptr);
}

bool StoreLastLine(TDataSet& dataset) {
  if (dataset.State() != TDataSetState::dsEdit && dataset.State() != TDataSetState::dsInsert) return true;
  const bool untouched = dataset.State() == TDataSetState::dsInsert && !dataset.Modified();
  dataset.CheckBrowseMode();
  return !untouched;
}

TAddLineKey AddLineKey(const TDBGridEh& grid, const QEvent& event) {
  if (event.type() != QEvent::KeyPress || grid.EditorOpen()) return TAddLineKey::kNone;
  const auto& key = static_cast<const QKeyEvent&>(event);
  if (key.modifiers() != Qt::NoModifier) return TAddLineKey::kNone;
  if (key.key() == Qt::Key_Insert) return TAddLineKey::kInsert;
  if (key.key() == Qt::Key_Down && grid.AtLastRow()) return TAddLineKey::kDownAtEnd;
  return TAddLineKey::kNone;
}

// ---- Data and columns --------------------------------------------------------

void TDBGridEh::SetDataSource(TDataSource* source) {
  model_->SetDataSource(source);
  ApplyColumns();
}

TColumnEh& TDBGridEh::AddColumn(std::string field_name) { return model_->AddColumn(std::move(field_name)); }

TColumnEh* TDBGridEh::FindColumn(std::string_view field_name) const {
  int index = model_->ColumnIndex(field_name);
  return index >= 0 ? &Column(index) : nullptr;
}

TColumnEh* TDBGridEh::CurrentColumn() const {
  QModelIndex current = currentIndex();
  if (!current.isValid() || current.column() >= ColumnCount()) return nullptr;
  return &Column(current.column());
}

void TDBGridEh::ColumnsChanged() {
  model_->ColumnsChanged();
  ApplyColumns();
}

int TDBGridEh::TitleRoom(const TColumnEh& column) const {
  // A title that sorts may show the arrow beside its text: "Сметка" and
  // "Шифър" were cut by it.
  const bool sorts = sortable_titles_ && column.TitleButton();
  return header_->TitleWidth(column.TitleText(), column.TitleBand()) + (sorts ? header_->SortIndicatorRoom() : 0);
}

int TDBGridEh::DefaultWidth(const TColumnEh& column) const {
  const QFontMetrics metrics = fontMetrics();
  int chars = kDefaultNumberChars;
  if (TField* field = column.Field()) {
    if (field->DataType() == TFieldType::ftString || field->DataType() == TFieldType::ftFixedChar ||
        field->DataType() == TFieldType::ftWideString) {
      chars = std::clamp(field->Size(), 1, kMaxDefaultChars);
    }
  }
  int width = metrics.averageCharWidth() * chars + 2 * kRowPadding;
  int title = TitleRoom(column) + 2 * kRowPadding;
  // A choice is shown whole: "КС Дебит" in a column of four-letter keys.
  // The editor, with its arrow, widens itself while it is open
  // (TGridDelegate::updateEditorGeometry).
  int choice = 0;
  for (const std::string& pick : column.PickList()) {
    choice = std::max(choice, metrics.horizontalAdvance(QString::fromStdString(pick)));
  }
  if (choice > 0) choice += 2 * kRowPadding + 2;
  return std::max({width, title, std::min(choice, metrics.averageCharWidth() * kMaxDefaultChars)});
}

int TDBGridEh::ContentWidth(const TColumnEh& column) const {
  // The footer draws in bold; a sum is measured by a large amount, so
  // totals in the hundreds of millions are not cut.
  static const QString kLargeAmount = QStringLiteral("999 999 999,99");
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  int footers = 0;
  for (int footer_row = 0; footer_row < std::min(column.FooterCount(), FooterRowCount()); ++footer_row) {
    const TColumnFooterEh& footer = column.Footer(footer_row);
    if (footer.ValueType == TFooterValueType::fvtStaticText) {
      footers = std::max(footers, metrics.horizontalAdvance(QString::fromStdString(footer.Text)));
    } else if (footer.ValueType != TFooterValueType::fvtNon) {
      footers = std::max(footers, metrics.horizontalAdvance(kLargeAmount));
    }
  }
  const int title = TitleRoom(column) + 2 * kRowPadding + 2;
  return footers > 0 ? std::max(title, FooterWidth(footers)) : title;
}

int TDBGridEh::FooterWidth(int text_width) {
  // The footer's padding on both sides and its border line, no more: five
  // amounts share the row panel on a small screen.
  return text_width + 2 * TGridFooter::kCellPadding + 1;
}

int TDBGridEh::TextColumnWidth(const QString& text, bool bold) const {
  if (bold) {
    QFont text_font = font();
    text_font.setBold(true);
    return FooterWidth(QFontMetrics(text_font).horizontalAdvance(text));
  }
  return fontMetrics().horizontalAdvance(text) + 2 * kRowPadding + 2;
}

int TDBGridEh::NarrowestTitleWidth(int column) const {
  const int margins = 2 * header_->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header_);
  return NarrowestTwoLineWidth(Column(column).TitleText(), header_->fontMetrics()) + margins + 2;
}

int TDBGridEh::OwnWidth(const TColumnEh& column) const {
  // A column sized by nobody fits its caption and footers.
  return column.Width() > 0 ? column.Width() : std::max(DefaultWidth(column), ContentWidth(column));
}

void TDBGridEh::SetFillColumn(int column, int minimum) {
  fill_column_ = column;
  fill_minimum_ = minimum;
  updateGeometries();
}

void TDBGridEh::SetColumnShown(int column, bool shown) {
  Column(column).SetVisible(shown);
  applying_ = true;
  setColumnHidden(column, !shown);
  applying_ = false;
  updateGeometries();
}

int TDBGridEh::ColumnsWidth(bool fill_at_minimum) const {
  int width = 0;
  for (int column = 0; column < ColumnCount(); ++column) {
    if (isColumnHidden(column)) continue;
    if (column == fill_column_) {
      const int own = OwnWidth(Column(column));
      width += fill_at_minimum ? std::min(own, fill_minimum_) : own;
    } else {
      width += header_->sectionSize(column);
    }
  }
  return width;
}

namespace {

// What the grid draws beside its columns: its frame, the indicator (as the
// layout gives it its width) and a vertical scroll bar.
int GridChromeWidth(const QTableView& grid) {
  const QHeaderView* indicator = grid.verticalHeader();
  int indicator_width = 0;
  if (!indicator->isHidden()) {
    indicator_width =
        std::min(std::max(indicator->minimumWidth(), indicator->sizeHint().width()), indicator->maximumWidth());
  }
  return 2 * grid.frameWidth() + indicator_width + grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
}

}  // namespace

int TDBGridEh::FullWidth() const { return GridChromeWidth(*this) + ColumnsWidth(false); }

int TDBGridEh::MinimumFullWidth() const { return GridChromeWidth(*this) + ColumnsWidth(true); }

void TDBGridEh::FitFillColumn() {
  if (fill_column_ < 0 || fill_column_ >= ColumnCount() || isColumnHidden(fill_column_) || auto_fit_) return;
  int others = 0;
  for (int column = 0; column < ColumnCount(); ++column) {
    if (column != fill_column_ && !isColumnHidden(column)) others += header_->sectionSize(column);
  }
  const int width = std::max(fill_minimum_, viewport()->width() - others);
  if (header_->sectionSize(fill_column_) == width) return;
  applying_ = true;
  header_->resizeSection(fill_column_, width);
  applying_ = false;
}

void TDBGridEh::ApplyColumns() {
  applying_ = true;
  for (int column_idx = 0; column_idx < ColumnCount(); ++column_idx) {
    const TColumnEh& column = Column(column_idx);
    setColumnHidden(column_idx, !column.Visible());
    if (!auto_fit_) header_->resizeSection(column_idx, OwnWidth(column));
  }
  applying_ = false;
  FitAmountColumns();
  frozen_cols_ = std::min(frozen_cols_, ColumnCount());
  updateGeometries();
  footer_->update();
  header_->viewport()->update();
  FollowCurrentRow(model_->CurrentRow());
}

// An amount cut short reads as another amount ("460000000 00…"): a column
// of amounts grows to the widest value it shows and to its totals. It never
// narrows here, so a width the person chose stays while the values fit.
void TDBGridEh::FitAmountColumns() {
  if (auto_fit_ || applying_) return;
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics bold_metrics(bold);
  const QFontMetrics metrics = fontMetrics();
  bool widened = false;
  for (int column_idx = 0; column_idx < ColumnCount(); ++column_idx) {
    const TColumnEh& column = Column(column_idx);
    const TField* field = column.Field();
    if (field == nullptr || !IsNumericFieldType(field->DataType()) || !column.PickList().empty() ||
        isColumnHidden(column_idx) || column_idx == fill_column_) {
      continue;
    }
    int needed = 0;
    for (int row = 0; row < model_->rowCount(); ++row) {
      needed = std::max(needed, metrics.horizontalAdvance(model_->CellText(row, column_idx)));
    }
    if (needed > 0) needed += 2 * kRowPadding + 2;
    for (int footer_row = 0; footer_row < FooterRowCount(); ++footer_row) {
      const QString total = model_->FooterText(footer_row, column_idx);
      if (!total.isEmpty()) needed = std::max(needed, FooterWidth(bold_metrics.horizontalAdvance(total)));
    }
    if (needed <= header_->sectionSize(column_idx)) continue;
    applying_ = true;
    header_->resizeSection(column_idx, needed);
    applying_ = false;
    widened = true;
  }
  if (widened && OnColumnsWidened) OnColumnsWidened();
}

void TDBGridEh::SetSortableTitles(bool value) { sortable_titles_ = value; }

void TDBGridEh::SortBy(int column, TColumnSortOrder order) {
  model_->SetSortColumn(column, order);
  if (model_->SortColumn() < 0) {
    header_->setSortIndicatorShown(false);
  } else {
    header_->setSortIndicatorShown(true);
    header_->setSortIndicator(column,
                              order == TColumnSortOrder::soAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
  }
  header_->viewport()->update();
}

void TDBGridEh::TitleClicked(int logical) {
  if (!sortable_titles_ || logical < 0 || logical >= ColumnCount() || !Column(logical).TitleButton()) {
    return;
  }
  bool ascending = model_->SortColumn() == logical && model_->SortOrder() == TColumnSortOrder::soAscending;
  SortBy(logical, ascending ? TColumnSortOrder::soDescending : TColumnSortOrder::soAscending);
}

void TDBGridEh::SetFooterRowCount(int count) {
  model_->SetFooterRowCount(count);
  updateGeometries();
}

// ---- The grid's own members ----------------------------------------------------

void TDBGridEh::SetPersistence(const TGridPersistence& persistence) { persistence_->Assign(persistence); }

void TDBGridEh::SetColoredCells(bool value) {
  colored_cells_ = value;
  viewport()->update();
}

void TDBGridEh::SetColoredRows(bool value) {
  colored_rows_ = value;
  viewport()->update();
}

bool TDBGridEh::Indicator() const { return !verticalHeader()->isHidden(); }

void TDBGridEh::SetIndicator(bool value) { verticalHeader()->setVisible(value); }

bool TDBGridEh::MultiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }

void TDBGridEh::SetMultiSelect(bool value) {
  setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TDBGridEh::AutoFitColWidths() const { return auto_fit_; }

void TDBGridEh::SetAutoFitColWidths(bool value) {
  auto_fit_ = value;
  header_->setSectionResizeMode(value ? QHeaderView::Stretch : QHeaderView::Interactive);
  if (!value) ApplyColumns();
}

void TDBGridEh::SetShowFilter(bool value) {
  show_filter_ = value;
  header_->SetFilterVisible(value);
  updateGeometries();
}

void TDBGridEh::ApplyFilter() {
  TDataSource* source = model_->DataSource();
  TDataSet* dataset = source != nullptr ? source->DataSet() : nullptr;
  if (dataset == nullptr) return;
  try {
    std::vector<TColumnFilter> filters;
    for (int column_idx = 0; column_idx < ColumnCount(); ++column_idx) {
      const TColumnEh& column = Column(column_idx);
      QString text = header_->FilterText(column_idx).trimmed();
      TField* field = column.Field();
      if (text.isEmpty() || field == nullptr) continue;
      const std::string& expression =
          column.FilterExpression().empty() ? column.FieldName() : column.FilterExpression();
      filters.push_back({expression, field, Utf8ToStored(text.toStdString())});
    }
    dataset->ApplyColumnFilters(filters);
  } catch (const std::exception& error) {
    model_->ReportError(error);
  }
}

void TDBGridEh::SetFrozenCols(int count) { frozen_cols_ = std::clamp(count, 0, ColumnCount()); }

void TDBGridEh::SetUiPort(TUiPort& port) {
  TUiPort* target = &port;
  SetErrorHandler([target](const std::exception& error) { ShowException(*target, error); });
}

// ---- Current row ---------------------------------------------------------------

void TDBGridEh::FollowCurrentRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  QModelIndex current = currentIndex();
  int column = current.isValid() ? current.column() : -1;
  if (column < 0 || isColumnHidden(column)) {
    column = -1;
    for (int visual = 0; visual < header_->count() && column < 0; ++visual) {
      int logical = header_->logicalIndex(visual);
      if (!isColumnHidden(logical)) column = logical;
    }
  }
  if (column < 0) return;
  if (current.isValid() && current.row() == row && current.column() == column) return;
  following_ = true;
  QModelIndex target = model_->index(row, column);
  selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
  scrollTo(target);
  following_ = false;
}

void TDBGridEh::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (following_ || !current.isValid() || current.row() == model_->CurrentRow()) return;
  if (!model_->MoveTo(current.row())) {
    // Back to the data set's record once this change has run its course.
    QMetaObject::invokeMethod(
        this, [this] { FollowCurrentRow(model_->CurrentRow()); }, Qt::QueuedConnection);
  }
}

QWidget* TDBGridEh::CellEditor() const { return delegate_->ActiveEditor(); }

void TDBGridEh::CommitOpenEditor() {
  QWidget* editor = delegate_->ActiveEditor();
  if (editor == nullptr) return;
  commitData(editor);
  if (!delegate_->LastStoreSucceeded()) model_->SetEditorRefused();
}

bool TDBGridEh::StoreCellEditor() {
  QWidget* editor = delegate_->ActiveEditor();
  if (editor == nullptr) return true;
  commitData(editor);
  // Refused, the text stays in its editor for the person to mend.
  if (!delegate_->LastStoreSucceeded()) return false;
  QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
  return true;
}

bool TDBGridEh::CellEditorChanged() const { return delegate_->EditorChanged(); }

void TDBGridEh::DropCellEditor() {
  if (QWidget* editor = delegate_->ActiveEditor()) {
    QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
  }
}

// ---- Editing -------------------------------------------------------------------

bool TDBGridEh::CanEditShow() {
  QModelIndex current = currentIndex();
  return current.isValid() && model_->CanEditShow(current.column());
}

void TDBGridEh::FocusFirstEditableCell() {
  GoToFirstEditableCell(model_->CurrentRow());
  setFocus(Qt::OtherFocusReason);
}

// A new record is typed in from its first cell that takes text and is still
// empty, whichever column the record before was left in: text typed at once
// after adding a line goes where a line begins, not into a column the new
// line does not start with, nor into one the program filled (an automatic
// row number). A line whose every such cell is filled starts at the first.
void TDBGridEh::GoToFirstEditableCell(int row) {
  if (row < 0 || row >= model_->rowCount() || state() == QAbstractItemView::EditingState) return;
  int first = -1;
  for (int visual = 0; visual < header_->count(); ++visual) {
    int logical = header_->logicalIndex(visual);
    if (isColumnHidden(logical) || !model_->CanEditShow(logical)) continue;
    if (first < 0) first = logical;
    if (model_->CellText(row, logical).isEmpty()) {
      first = logical;
      break;
    }
  }
  if (first < 0) return;
  QModelIndex target = model_->index(row, first);
  following_ = true;
  selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
  following_ = false;
  scrollTo(target);
}

bool TDBGridEh::CanEditModify(bool editor_showing, bool editor_read_only) {
  QModelIndex current = currentIndex();
  return current.isValid() && model_->CanEditModify(current.column(), editor_showing, editor_read_only);
}

bool TDBGridEh::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  bool asked = std::exchange(edit_asked_, false);
  bool opens_editor = trigger == QAbstractItemView::AllEditTriggers || (editTriggers() & trigger);
  if (!index.isValid() || state() == QAbstractItemView::EditingState || !opens_editor) {
    return QTableView::edit(index, trigger, event);
  }
  if (!asked && !model_->CanEditShow(index.column())) return false;
  const TColumnEh& column = Column(index.column());
  if (column.LimitToList() && column.PickList().empty()) {
    // Nothing could be stored: the person is told why instead of an editor.
    model_->ReportError(std::runtime_error(column.EmptyListText()));
    return false;
  }
  return QTableView::edit(index, trigger, event);
}

void TDBGridEh::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
    // Qt opens the next cell through its public edit(), which prints "edit:
    // editing failed" for every cell that takes no editor (a read-only
    // column): move and open it here, where a refusal is quiet.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    const QModelIndex next = moveCursor(
        hint == QAbstractItemDelegate::EditNextItem ? QAbstractItemView::MoveNext : QAbstractItemView::MovePrevious,
        Qt::NoModifier);
    if (!next.isValid()) return;
    setCurrentIndex(next);
    if ((next.flags() & Qt::ItemIsEditable) && !(editTriggers() & QAbstractItemView::CurrentChanged)) {
      edit(next, QAbstractItemView::AllEditTriggers, nullptr);
    }
    return;
  }
  // Enter ended the edit (the delegate stored the cell): on to the next cell.
  if (hint != QAbstractItemDelegate::SubmitModelCache) {
    QTableView::closeEditor(editor, hint);
    return;
  }
  QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
  QModelIndex next = moveCursor(QAbstractItemView::MoveNext, Qt::NoModifier);
  if (next.isValid()) setCurrentIndex(next);
}

void TDBGridEh::keyPressEvent(QKeyEvent* event) {
  if (state() == QAbstractItemView::EditingState) {
    QTableView::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Escape:
      if (!search_text_.isEmpty()) {
        EndSearch();
        return;
      }
      if (TDataSet* dataset = model_->DataSet()) {
        if (dataset->State() == TDataSetState::dsEdit || dataset->State() == TDataSetState::dsInsert) {
          try {
            dataset->Cancel();
          } catch (const std::exception& error) {
            model_->ReportError(error);
          }
          return;
        }
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // In a grid that takes typing, Enter moves on and stays in the grid,
      // not pressing its dialog's default button; a read-only grid leaves
      // Enter to the dialog, where it confirms the chosen line.
      if (enter_as_tab_ || !ReadOnly()) {
        QModelIndex next = moveCursor(QAbstractItemView::MoveNext, Qt::NoModifier);
        if (next.isValid()) setCurrentIndex(next);
        return;
      }
      break;
    default:
      break;
  }
  if (IsPrintable(*event)) {
    if (CanEditShow()) {
      EndSearch();
      edit_asked_ = true;
      QTableView::keyPressEvent(event);
      edit_asked_ = false;
    } else {
      TypeAheadSearch(event->text());
    }
    return;
  }
  QTableView::keyPressEvent(event);
}

void TDBGridEh::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  // A cell with a choice list opens its list on a click: the list is what
  // the person wants from such a cell, not the cursor in its text.
  if (event->button() != Qt::LeftButton || state() == QAbstractItemView::EditingState) return;
  QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid() || index != currentIndex()) return;
  if (Column(index.column()).PickList().empty() || !CanEditShow()) return;
  edit_asked_ = true;
  bool opened = edit(index, QAbstractItemView::AllEditTriggers, event);
  edit_asked_ = false;
  if (!opened) return;
  if (auto* combo = qobject_cast<QComboBox*>(CellEditor())) combo->showPopup();
}

void TDBGridEh::focusOutEvent(QFocusEvent* event) {
  EndSearch();
  QTableView::focusOutEvent(event);
}

// ---- Typed-ahead search ----------------------------------------------------------

bool TDBGridEh::Locate(const QString& search, QModelIndex& found) const {
  const TLocateTextOptionsEh options = search_options_->LocateTextOptionsEh();
  const TLocateTextMatchingEh matching = search_options_->LocateTextMatchingEh();
  const bool case_insensitive = options.Contains(TLocateTextOptionEh::ltoCaseInsensitiveEh);
  const int role = options.Contains(TLocateTextOptionEh::ltoMatchFormatEh) ? Qt::DisplayRole : Qt::EditRole;
  std::vector<int> columns;
  QModelIndex current = currentIndex();
  if (options.Contains(TLocateTextOptionEh::ltoAllFieldsEh)) {
    for (int visual = 0; visual < header_->count(); ++visual) {
      int logical = header_->logicalIndex(visual);
      if (!isColumnHidden(logical)) columns.push_back(logical);
    }
  } else if (current.isValid()) {
    columns.push_back(current.column());
  }
  int row_count = model_->rowCount();
  int start = 0;
  if (!options.Contains(TLocateTextOptionEh::ltoIgnoteCurrentPosEh) && current.isValid()) {
    start = current.row();
  }
  for (int step = 0; step < row_count; ++step) {
    int row = (start + step) % row_count;
    for (int column : columns) {
      QModelIndex index = model_->index(row, column);
      QString text = model_->data(index, role).toString();
      if (SearchMatchPosition(U16(text), U16(search), matching, case_insensitive) >= 0) {
        found = index;
        return true;
      }
    }
  }
  return false;
}

void TDBGridEh::TypeAheadSearch(const QString& text) {
  QString search = search_text_ + text;
  if (!search.isEmpty()) {
    QModelIndex found;
    if (Locate(search, found)) {
      const TLocateTextMatchingEh matching = search_options_->LocateTextMatchingEh();
      const bool case_insensitive =
          search_options_->LocateTextOptionsEh().Contains(TLocateTextOptionEh::ltoCaseInsensitiveEh);
      QString display = model_->CellText(found.row(), found.column());
      std::u16string kept = KeptSearchText(U16(display), U16(search), matching, case_insensitive);
      search_text_ = QString::fromStdU16String(kept);
      setCurrentIndex(found);
      scrollTo(found, QAbstractItemView::PositionAtCenter);
    }
  }
  viewport()->update();
  search_timer_.start();
}

void TDBGridEh::EndSearch() {
  search_timer_.stop();
  if (search_text_.isEmpty()) return;
  search_text_.clear();
  viewport()->update();
}

int TDBGridEh::SearchHighlightStart(const QModelIndex& index) const {
  if (search_text_.isEmpty() || index != currentIndex()) return -1;
  const bool case_insensitive =
      search_options_->LocateTextOptionsEh().Contains(TLocateTextOptionEh::ltoCaseInsensitiveEh);
  QString text = model_->CellText(index.row(), index.column());
  return ::SearchHighlightStart(U16(text), U16(search_text_), search_options_->LocateTextMatchingEh(),
                                case_insensitive);
}

// ---- Geometry ----------------------------------------------------------------------

// The table view's own geometry pass sets the viewport's margins to the
// headers alone, so a footer margin set after it made every pass lay the
// grid out twice; the scroll bars then showed and hid in turn and each
// change asked for another pass, without end. This pass sets the margins
// once, with the footer's, and otherwise does what the table view does.
void TDBGridEh::updateGeometries() {
  if (footer_ == nullptr) {  // still being built
    QTableView::updateGeometries();
    return;
  }
  if (laying_out_) return;
  laying_out_ = true;
  PlaceHeaders();
  FitFillColumn();
  SetScrollRanges();
  PlaceFooter();
  laying_out_ = false;
  QAbstractItemView::updateGeometries();  // editors and fetching more
}

void TDBGridEh::PlaceHeaders() {
  QHeaderView* indicator = verticalHeader();
  int indicator_width = 0;
  if (!indicator->isHidden()) {
    indicator_width =
        std::min(std::max(indicator->minimumWidth(), indicator->sizeHint().width()), indicator->maximumWidth());
  }
  int title_height = 0;
  QHeaderView* titles = header_;  // its size hint is protected in the header's own class
  if (!titles->isHidden()) {
    title_height = std::min(std::max(titles->minimumHeight(), titles->sizeHint().height()), titles->maximumHeight());
  }
  const bool reverse = isRightToLeft();
  const int footer_height = footer_->TotalHeight();
  const QMargins margins = reverse ? QMargins(0, title_height, indicator_width, footer_height)
                                   : QMargins(indicator_width, title_height, 0, footer_height);
  // Setting margins lays the grid out again even when they are the same.
  if (viewportMargins() != margins) setViewportMargins(margins);

  const QRect cells = viewport()->geometry();
  const int indicator_left = reverse ? cells.right() + 1 : cells.left() - indicator_width;
  indicator->setGeometry(indicator_left, cells.top(), indicator_width, cells.height());
  if (indicator->isHidden()) QMetaObject::invokeMethod(indicator, "updateGeometries");
  const int title_top = cells.top() - title_height;
  header_->setGeometry(cells.left(), title_top, cells.width(), title_height);
  if (header_->isHidden()) QMetaObject::invokeMethod(header_, "updateGeometries");
  // The corner button over the indicator.
  if (auto* corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
    const bool shown = !header_->isHidden() && !indicator->isHidden();
    corner->setHidden(!shown);
    if (shown) corner->setGeometry(indicator_left, title_top, indicator_width, title_height);
  }
}

void TDBGridEh::SetScrollRanges() {
  QHeaderView* indicator = verticalHeader();
  // Content that fits the largest viewport needs no scroll bar, whatever
  // the bars now shown take away: ranging over the smaller viewport would
  // keep a bar that hides itself once shown.
  QSize cells = viewport()->size();
  const QSize largest = maximumViewportSize();
  if (largest.width() >= header_->length() && largest.height() >= indicator->length()) {
    cells = largest;
  }
  SetScrollRange(*horizontalScrollBar(), *header_, horizontalScrollMode(), cells.width());
  SetScrollRange(*verticalScrollBar(), *indicator, verticalScrollMode(), cells.height());
}

void TDBGridEh::SetScrollRange(QScrollBar& bar, QHeaderView& sections, ScrollMode mode, int extent) {
  // Sections that fit at the end, at least one.
  int fitting = 0;
  for (int length = 0, visual = sections.count() - 1; visual >= 0; --visual) {
    const int logical = sections.logicalIndex(visual);
    if (sections.isSectionHidden(logical)) continue;
    length += sections.sectionSize(logical);
    if (length > extent) break;
    ++fitting;
  }
  fitting = std::max(fitting, 1);
  if (mode == QAbstractItemView::ScrollPerItem) {
    const int shown = sections.count() - sections.hiddenSectionCount();
    bar.setRange(0, shown - fitting);
    bar.setPageStep(fitting);
    if (fitting >= shown) sections.setOffset(0);
    bar.setSingleStep(1);
    if (bar.maximum() > 0 && bar.value() == bar.maximum()) {
      sections.setOffsetToLastSection();
    } else {
      sections.setOffsetToSectionPosition(bar.value());
    }
  } else {
    bar.setPageStep(extent);
    bar.setRange(0, sections.length() - extent);
    bar.setSingleStep(std::max(extent / (fitting + 1), 2));
    sections.setOffset(bar.value());
  }
}

void TDBGridEh::PlaceFooter() {
  // Places the footer only: nothing here may change the grid's geometry.
  const int height = footer_->TotalHeight();
  footer_->setVisible(height > 0);
  if (height == 0) return;
  const QRect cells = viewport()->geometry();
  const int left = cells.left() - (Indicator() ? verticalHeader()->width() : 0);
  footer_->setGeometry(left, cells.bottom() + 1, std::max(0, cells.right() + 1 - left), height);
  footer_->SetCellOffset(cells.left() - left);
}

void TDBGridEh::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  // The footer's rows take the new font's height.
  if (event->type() == QEvent::FontChange) updateGeometries();
}

void TDBGridEh::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  if (dx != 0) {
    footer_->update();
    header_->PlaceFilterEditors();
  }
}
