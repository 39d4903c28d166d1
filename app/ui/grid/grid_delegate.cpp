// Cell drawing and editors of the data grid; see grid_delegate.h.
#include "app/ui/grid/grid_delegate.h"

#include <QApplication>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QAbstractItemView>
#include <QStandardItemModel>

#include <algorithm>
#include <stdexcept>

#include "app/ui/common/drop_down_list.h"
#include "app/ui/grid/data_grid.h"

const QColor TGridDelegate::kSearchBackground = QColor(255, 255, 0);
const QColor TGridDelegate::kSearchText = QColor(0, 0, 0);

TGridDelegate::TGridDelegate(TDBGridEh& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

namespace {

// The column's entries for the drop-down: the PickList texts in the first
// column, the details beside them.
QStandardItemModel* DropDownModel(const TColumnEh& column, QObject* parent) {
  const std::vector<std::vector<std::string>>& details = column.DropDownDetails();
  const int columns = 1 + static_cast<int>(column.DropDownTitles().size());
  auto* model = new QStandardItemModel(0, columns, parent);
  for (size_t entry = 0; entry < column.PickList().size(); ++entry) {
    QList<QStandardItem*> line;
    line.append(new QStandardItem(QString::fromStdString(column.PickList()[entry])));
    for (int detail = 0; detail + 1 < columns; ++detail) {
      QString text;
      if (entry < details.size() && static_cast<size_t>(detail) < details[entry].size()) {
        text = QString::fromStdString(details[entry][static_cast<size_t>(detail)]);
      }
      auto* item = new QStandardItem(text);
      item->setEditable(false);
      // Amounts line up by their decimals, as in the grids.
      if (column.DropDownAmountsFrom() >= 0 && detail >= column.DropDownAmountsFrom()) {
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      }
      line.append(item);
    }
    model->appendRow(line);
  }
  QStringList titles{QString::fromStdString(column.EffectiveCaption()).section('|', -1)};
  for (const std::string& title : column.DropDownTitles()) titles.append(QString::fromStdString(title));
  model->setHorizontalHeaderLabels(titles);
  return model;
}

// The width of the box's longest entry.
int EntriesWidth(const QComboBox& combo) {
  int entries = 0;
  for (int item = 0; item < combo.count(); ++item) {
    entries = std::max(entries, combo.fontMetrics().horizontalAdvance(combo.itemText(item)));
  }
  return entries;
}

// A cell's drop-down. Its arrow opens the list whatever was typed: a part
// of a code typed before is where the list opens, on the first entry that
// begins with it, for the person to pick; the text is checked only when it
// is stored.
class TCellComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

  void showPopup() override {
    QComboBox::showPopup();
    const QString typed = currentText();
    if (typed.isEmpty() || currentIndex() >= 0) return;
    const int found = findText(typed, Qt::MatchStartsWith);
    if (found < 0) return;
    const QModelIndex entry = model()->index(found, modelColumn());
    view()->setCurrentIndex(entry);
    view()->scrollTo(entry, QAbstractItemView::PositionAtTop);
  }

  // Measured once: the entries (a whole chart of accounts) stay as they are
  // while the editor is open, and its place is set again whenever the grid
  // scrolls or resizes.
  int EntriesWidth() {
    if (entries_width_ < 0) entries_width_ = ::EntriesWidth(*this);
    return entries_width_;
  }

 private:
  int entries_width_ = -1;
};

}  // namespace

QWidget* TGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  const TColumnEh& column = grid_.Column(index.column());
  QWidget* editor = nullptr;
  if (!column.PickList().empty()) {
    auto* combo = new TCellComboBox(parent);
    combo->setEditable(true);  // a value outside the list may be typed
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Typing shows the entries that begin with the typed text, so the list
    // is offered without F2 or the arrow.
    combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
    combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    // The key that opens the editor reaches it before it has the focus,
    // when the line edit would not complete on its own.
    connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [combo](const QString& text) {
      QCompleter* completer = combo->completer();
      if (completer == nullptr || text.isEmpty()) return;
      completer->setCompletionPrefix(text);
      if (completer->completionCount() > 0) completer->complete();
    });
    if (column.DropDownTitles().empty()) {
      for (const std::string& pick : column.PickList()) combo->addItem(QString::fromStdString(pick));
    } else {
      // Entries that a code alone does not tell apart show what they stand
      // for, in columns with titles.
      ShowListAsTable(*combo, DropDownModel(column, combo));
    }
    FitDropDownWidth(*combo);
    connect(combo, &QComboBox::currentTextChanged, combo, [this, combo] { EditorChanging(combo); });
    editor = combo;
  } else {
    editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      connect(line, &QLineEdit::textEdited, line, [this, line] { EditorChanging(line); });
    }
  }
  active_editor_ = editor;
  change_allowed_ = false;
  refused_text_.clear();
  return editor;
}

void TGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  // Once the person changed the text, a repaint of the record (edit mode
  // beginning, a calculated field) must not take it back.
  if (editor == active_editor_.data() && (asking_ || change_allowed_)) return;
  loading_ = true;
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    QString text = index.data(Qt::EditRole).toString();
    int found = combo->findText(text);
    combo->setCurrentIndex(found);
    if (found < 0) combo->setEditText(text);
    // A typed key replaces the value, as in a plain cell, and so starts
    // the list's completion from its own text.
    if (QLineEdit* line = combo->lineEdit()) line->selectAll();
  } else {
    QStyledItemDelegate::setEditorData(editor, index);
  }
  loading_ = false;
}

void TGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  QStyledItemDelegate::updateEditorGeometry(editor, option, index);
  auto* combo = qobject_cast<QComboBox*>(editor);
  if (combo == nullptr) return;
  // Its entries beside the arrow, as the style draws them; the combo box's
  // own size hint is not yet measured before it first shows.
  auto* cell_combo = dynamic_cast<TCellComboBox*>(combo);
  const int entries = cell_combo != nullptr ? cell_combo->EntriesWidth() : EntriesWidth(*combo);
  QStyleOptionComboBox style_option;
  style_option.initFrom(combo);
  style_option.editable = combo->isEditable();
  const QSize contents(entries, combo->fontMetrics().height());
  QRect place = editor->geometry();
  place.setWidth(std::max(place.width(),
                          combo->style()->sizeFromContents(QStyle::CT_ComboBox, &style_option, contents, combo).width()));
  if (const QWidget* area = editor->parentWidget(); area != nullptr && place.right() >= area->width()) {
    place.moveRight(area->width() - 1);
    if (place.left() < 0) place.moveLeft(0);
  }
  editor->setGeometry(place);
}

void TGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    QString text = combo->currentText();
    const TColumnEh& column = grid_.Column(index.column());
    if (column.LimitToList() && !text.isEmpty()) {
      int found = combo->findText(text, Qt::MatchFixedString);  // any case
      if (found < 0) {
        // A text outside the list has no key to store. It stays in the
        // editor to be mended; said once, not at every later attempt to
        // store it (each post of a master data set asks).
        if (text != refused_text_) {
          refused_text_ = text;
          grid_.Model().ReportError(
              std::runtime_error("„" + text.toStdString() + "“ не е от списъка. Изберете стойност от списъка."));
        }
        stored_ = false;
        return;
      }
      text = combo->itemText(found);
    }
    stored_ = model->setData(index, text, Qt::EditRole);
    return;
  }
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (line == nullptr) {
    QStyledItemDelegate::setModelData(editor, model, index);
    stored_ = true;
    return;
  }
  stored_ = model->setData(index, line->text(), Qt::EditRole);
}

bool TGridDelegate::eventFilter(QObject* object, QEvent* event) {
  // Enter stores the cell and the grid moves on. Left to the editor, which
  // ignores it, the key would reach the dialog and press its default button.
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* editor = qobject_cast<QWidget*>(object);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && editor != nullptr &&
        editor == active_editor_.data()) {
      // Closing is queued: the editor is still handling its own key.
      QPointer<QWidget> target(editor);
      QMetaObject::invokeMethod(
          this,
          [this, target] {
            if (!target || active_editor_.data() != target.data()) return;
            emit commitData(target);
            // A refused text stays in its editor for the person to mend.
            if (stored_) emit closeEditor(target, QAbstractItemDelegate::SubmitModelCache);
          },
          Qt::QueuedConnection);
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

void TGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  if (editor == active_editor_.data()) active_editor_ = nullptr;
  QStyledItemDelegate::destroyEditor(editor, index);
}

void TGridDelegate::EditorChanging(QWidget* editor) const {
  if (loading_ || change_allowed_ || editor != active_editor_.data()) return;
  asking_ = true;
  bool allowed = grid_.CanEditModify(true, false);
  asking_ = false;
  if (allowed) {
    change_allowed_ = true;
    return;
  }
  // Refused: the editor takes the cell's text back and closes. Closing is
  // queued, as the editor's own signal is still being delivered; a commit
  // that comes first (the editor losing focus) stores nothing, the text
  // being the cell's own.
  setEditorData(editor, grid_.currentIndex());
  QPointer<QWidget> target(editor);
  auto* self = const_cast<TGridDelegate*>(this);
  QMetaObject::invokeMethod(
      self,
      [self, target] {
        if (target && self->active_editor_.data() == target.data()) {
          emit self->closeEditor(target, QAbstractItemDelegate::RevertModelCache);
        }
      },
      Qt::QueuedConnection);
}

bool TGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                              const QModelIndex& index) {
  if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip || !index.isValid()) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  const QWidget* widget = option.widget != nullptr ? option.widget : view;
  const QRect text_rect = widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
  constexpr int kTextMargin = 3;  // the style's gap between a cell's edge and its text
  if (!item.text.isEmpty() && QFontMetrics(item.font).horizontalAdvance(item.text) > text_rect.width() - 2 * kTextMargin) {
    QToolTip::showText(event->globalPos(), item.text, view, option.rect);
    return true;
  }
  QToolTip::hideText();
  return true;
}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  int start = grid_.SearchHighlightStart(index);
  if (start < 0) return;
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  QString text = item.text;
  QString piece = text.mid(start, grid_.SearchText().size());
  if (piece.isEmpty()) return;
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
  constexpr int kTextMargin = 3;  // the style's gap between a cell's edge and its text
  text_rect.adjust(kTextMargin, 0, -kTextMargin, 0);
  QFontMetrics metrics(item.font);
  int text_width = metrics.horizontalAdvance(text);
  int left = text_rect.left();
  if (item.displayAlignment & Qt::AlignRight) {
    left = text_rect.right() - text_width;
  } else if (item.displayAlignment & Qt::AlignHCenter) {
    left = text_rect.left() + (text_rect.width() - text_width) / 2;
  }
  left += metrics.horizontalAdvance(text.left(start));
  QRect piece_rect(left, text_rect.top(), metrics.horizontalAdvance(piece), text_rect.height());
  painter->save();
  painter->setClipRect(option.rect);
  painter->fillRect(piece_rect, kSearchBackground);
  painter->setFont(item.font);
  painter->setPen(kSearchText);
  painter->drawText(piece_rect, Qt::AlignLeft | Qt::AlignVCenter, piece);
  painter->restore();
}
