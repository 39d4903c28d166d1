// The lists of combo boxes; see drop_down_list.h.
#include "app/ui/common/drop_down_list.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

// Sets up the drop-down list of a combo box and sizes it. The width is measured from the view and
// entries present at the time of the call, so FitDropDownWidth belongs after ShowListAsTable and
// has to run again when the entries change.
void ShowListAsTable(QComboBox& combo, QAbstractItemModel* model) {
  combo.setModel(model);
  combo.setModelColumn(0);
  auto* table = new QTableView(&combo);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setShowGrid(false);
  table->verticalHeader()->hide();
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  combo.setView(table);
}

void FitDropDownWidth(QComboBox& combo) {
  QAbstractItemView* view = combo.view();
  int width = 0;
  if (auto* table = qobject_cast<QTableView*>(view)) {
    table->resizeColumnsToContents();
    width = table->horizontalHeader()->length();
  } else {
    const QFontMetrics metrics(view->font());
    for (int item = 0; item < combo.count(); ++item) {
      width = std::max(width, metrics.horizontalAdvance(combo.itemText(item)));
    }
    constexpr int kItemPadding = 16;  // the style's margins around an entry's text
    width += kItemPadding;
  }
  // Room for the scroll bar is added whether or not it shows: contents of 200, a frame of 1 and a
  // bar of 14 give 216.
  width += 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
  view->setMinimumWidth(width);
}
