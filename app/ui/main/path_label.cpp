// The path label; see path_label.h.
#include "app/ui/main/path_label.h"

#include <QPainter>
#include <QStyle>

TPathLabel::TPathLabel(QWidget* parent) : QLabel(parent) {}

QString TPathLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize TPathLabel::minimumSizeHint() const {
  // Any width will do: the path is shortened to fit.
  return {1, QLabel::minimumSizeHint().height()};
}

void TPathLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), ShownText(),
                        foregroundRole());
}
