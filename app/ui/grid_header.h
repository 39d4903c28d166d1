// TGridHeader: the column titles of a data grid, in one or two levels. A
// column whose model title has a band (TGridModel::kTitleBandRole) draws the
// band in the upper half, spanning the neighbouring columns (in their shown
// order) that carry the same band, and its own title in the lower half; a
// column without a band draws its title over the whole height. The header
// doubles its height while any column has a band.
#ifndef MIROL_APP_UI_GRID_HEADER_H
#define MIROL_APP_UI_GRID_HEADER_H

#include <QHeaderView>

class TGridHeader : public QHeaderView {
  Q_OBJECT

 public:
  explicit TGridHeader(QWidget* parent = nullptr);

  //! The band of a column (empty for a one-level title).
  QString Band(int logical_index) const;
  //! The first and last shown position of the columns sharing the band of
  //! `logical_index` next to it; both are its own position without a band.
  std::pair<int, int> BandSpan(int logical_index) const;
  //! Whether any column has a two-level title.
  bool HasBands() const;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;
  QSize sectionSizeFromContents(int logical_index) const override;

 private:
  void DrawCell(QPainter* painter, const QRect& rect, int logical_index, const QString& text) const;
};

#endif  // MIROL_APP_UI_GRID_HEADER_H
