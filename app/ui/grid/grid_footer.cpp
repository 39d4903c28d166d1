// Footer rows of the data grid; see grid_footer.h.
#include "app/ui/grid/grid_footer.h"

#include <QHeaderView>
#include <QPainter>

#include "app/ui/grid/grid_model.h"

// Paints the model's footer rows, taking each column's place and width from the header at paint
// time. The only geometry kept here is the cell area's offset, and SetCellOffset schedules a
// repaint when it is set. No header signal is connected here, so a scroll or column resize needs
// its repaint requested from outside.
TGridFooter::TGridFooter(TGridModel& model, QHeaderView& header, QWidget* parent)
    : QWidget(parent), model_(model), header_(header) {
  setAutoFillBackground(false);
}

int TGridFooter::RowHeight() const { return fontMetrics().height() + 2 * kCellPadding; }

int TGridFooter::TotalHeight() const { return model_.FooterRowCount() * RowHeight(); }

void TGridFooter::SetCellOffset(int offset) {
  cell_offset_ = offset;
  update();
}

void TGridFooter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
  QFont bold = font();
  bold.setBold(true);
  painter.setFont(bold);
  QColor grid_color = palette().color(QPalette::Mid);
  int row_height = RowHeight();
  for (int footer_row = 0; footer_row < model_.FooterRowCount(); ++footer_row) {
    int top = footer_row * row_height;
    for (int visual = 0; visual < header_.count(); ++visual) {
      int logical = header_.logicalIndex(visual);
      if (header_.isSectionHidden(logical)) continue;
      // The header's position already has its scrolling taken off; the offset moves it into footer
      // coordinates. With offset 40, a section at 100 scrolled by 30 lands at 40 + 70 = 110.
      QRect cell(cell_offset_ + header_.sectionViewportPosition(logical), top, header_.sectionSize(logical),
                 row_height);
      if (cell.right() < 0 || cell.left() > width()) continue;
      painter.setPen(grid_color);
      // A one-pixel outline reaches one pixel past its rectangle on the right and bottom.
      painter.drawRect(cell.adjusted(0, 0, -1, -1));
      QString text = model_.FooterText(footer_row, logical);
      if (text.isEmpty()) continue;
      Qt::Alignment align = model_.ColumnAlignment(logical);
      painter.setPen(palette().color(QPalette::ToolTipText));
      QRect text_rect = cell.adjusted(kCellPadding, 0, -kCellPadding, 0);
      painter.drawText(text_rect, static_cast<int>(align),
                       painter.fontMetrics().elidedText(text, Qt::ElideRight, text_rect.width()));
    }
  }
}
