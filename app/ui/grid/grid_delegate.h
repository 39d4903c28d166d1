// TGridDelegate: the cell drawing and cell editors of a data grid. Cells are
// drawn by the style, with the matched piece of a typed-ahead search marked
// in the search colours. The editor is a line edit, or a drop-down list for
// a column with a choice list (another value may be typed into it), its
// list as wide as its longest entry and, where the column gives details,
// a table of the entries with their details under titles. Enter stores the
// cell and ends the edit; the grid then moves on. The editor's first
// change asks the grid whether the field may be changed (see
// data_grid.h); refused, the editor closes with the cell as it was.
#ifndef MIROL_APP_UI_GRID_DELEGATE_H
#define MIROL_APP_UI_GRID_DELEGATE_H

#include <QPointer>
#include <QStyledItemDelegate>

class TDBGridEh;

class TGridDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  //! Background and text of the searched piece.
  static const QColor kSearchBackground;
  static const QColor kSearchText;

  //! The grid owns the delegate.
  explicit TGridDelegate(TDBGridEh& grid);

  //! The editor now open, or null.
  QWidget* ActiveEditor() const { return active_editor_.data(); }
  //! Whether the last text handed to the model was stored.
  bool LastStoreSucceeded() const { return stored_; }
  //! Whether the open editor's text was changed by the person.
  bool EditorChanged() const { return active_editor_ && change_allowed_; }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  //! A drop-down is as wide as its longest entry beside its arrow, over the
  //! next cell where its own is narrower, and inside the grid.
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  //! A cell too narrow for its text (an amount, a name) gives it whole in
  //! a tooltip, so nothing is ever shown only cut.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  void EditorChanging(QWidget* editor) const;

  TDBGridEh& grid_;
  mutable QPointer<QWidget> active_editor_;
  mutable bool change_allowed_ = false;  // the open editor's first change was allowed
  mutable bool loading_ = false;         // setEditorData is filling the editor
  mutable bool asking_ = false;          // the first change is being asked about
  mutable bool stored_ = true;           // the last setModelData stored its text
  mutable QString refused_text_;         // the open editor's text last refused
};

#endif  // MIROL_APP_UI_GRID_DELEGATE_H
