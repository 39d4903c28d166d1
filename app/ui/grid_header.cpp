// Two-level column titles; see grid_header.h.
#include "app/ui/grid_header.h"

#include <QPainter>
#include <QStyleOptionHeader>

#include "app/ui/grid_model.h"

// Paints column titles in one or two levels from what the model reports. Painting asks Band for a
// column's group title, BandSpan for the run of neighbours sharing it, and DrawCell for each
// styled cell. Nothing is cached, so a changed title or column order takes effect at the next
// paint.
TGridHeader::TGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // A QHeaderView created by hand is not clickable until told so, unlike the one a QTableView
  // makes itself.
  setSectionsClickable(true);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignCenter);
  setTextElideMode(Qt::ElideRight);
}

QString TGridHeader::Band(int logical_index) const {
  if (model() == nullptr) return {};
  return model()->headerData(logical_index, orientation(), TGridModel::kTitleBandRole).toString();
}

// Walks outward by shown position, since columns can be moved. With bands A, A, B, A, position 1
// gives {0, 1} and position 3 gives {3, 3}: equal bands that do not touch stay apart.
std::pair<int, int> TGridHeader::BandSpan(int logical_index) const {
  int visual = visualIndex(logical_index);
  QString band = Band(logical_index);
  if (band.isEmpty() || visual < 0) return {visual, visual};
  int first = visual;
  while (first > 0 && Band(logicalIndex(first - 1)) == band) --first;
  int last = visual;
  while (last + 1 < count() && Band(logicalIndex(last + 1)) == band) ++last;
  return {first, last};
}

bool TGridHeader::HasBands() const {
  for (int section = 0; section < count(); ++section) {
    if (!Band(section).isEmpty()) return true;
  }
  return false;
}

void TGridHeader::DrawCell(QPainter* painter, const QRect& rect, int logical_index,
                           const QString& text) const {
  QStyleOptionHeader option;
  initStyleOption(&option);
  option.rect = rect;
  option.section = logical_index;
  option.text = text;
  option.textAlignment = Qt::AlignCenter;
  option.position = QStyleOptionHeader::Middle;
  option.state |= QStyle::State_Enabled;
  style()->drawControl(QStyle::CE_Header, &option, painter, this);
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logical_index) const {
  if (!rect.isValid() || model() == nullptr) return;
  QString title = model()->headerData(logical_index, orientation(), Qt::DisplayRole).toString();
  QString band = Band(logical_index);
  painter->save();
  // The band cell below reaches past this column, so the clip keeps it off the neighbours.
  painter->setClipRect(rect);
  if (band.isEmpty()) {
    DrawCell(painter, rect, logical_index, title);
    painter->restore();
    return;
  }
  // The band cell spans its columns; each column draws its own part of it,
  // so any part of the header can be repainted alone.
  auto [first, last] = BandSpan(logical_index);
  int left = sectionViewportPosition(logicalIndex(first));
  int right = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
  // An odd pixel goes to the title: a height of 41 splits into 20 and 21.
  int band_height = rect.height() / 2;
  DrawCell(painter, QRect(left, rect.top(), right - left, band_height), logical_index, band);
  DrawCell(painter, QRect(rect.left(), rect.top() + band_height, rect.width(),
                          rect.height() - band_height),
           logical_index, title);
  painter->restore();
}

QSize TGridHeader::sectionSizeFromContents(int logical_index) const {
  QSize size = QHeaderView::sectionSizeFromContents(logical_index);
  if (HasBands()) size.setHeight(size.height() * 2);
  return size;
}
