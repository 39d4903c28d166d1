// TGridFooter: the footer rows under a data grid's cells. Each footer cell
// sits under its column (following the column's width, order, visibility
// and the horizontal scrolling of the grid) and shows the model's footer
// text in bold on the tooltip background, aligned as the column's cells.
#ifndef MIROL_APP_UI_GRID_FOOTER_H
#define MIROL_APP_UI_GRID_FOOTER_H

#include <QWidget>

class QHeaderView;
class TGridModel;

class TGridFooter : public QWidget {
  Q_OBJECT

 public:
  //! Pixels between a cell's border and its text.
  static constexpr int kCellPadding = 3;

  //! `model` and `header` belong to the same grid as the footer and live as
  //! long as it does.
  TGridFooter(TGridModel& model, QHeaderView& header, QWidget* parent);

  //! Height of one footer row.
  int RowHeight() const;
  //! Height of all footer rows (0 without footer rows).
  int TotalHeight() const;
  //! The horizontal offset of the cell area (the width of the row header).
  void SetCellOffset(int offset);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TGridModel& model_;
  QHeaderView& header_;
  int cell_offset_ = 0;
};

#endif  // MIROL_APP_UI_GRID_FOOTER_H
