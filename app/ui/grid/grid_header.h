// TGridHeader: the column titles of a data grid, in one or two levels. A
// column whose model title has a band (TGridModel::kTitleBandRole) draws the
// band in the upper half, spanning the neighbouring columns (in their shown
// order) that carry the same band, and its own title in the lower half; a
// column without a band draws its title over the whole height, on two
// lines where one is too narrow for it ("Разпределена сума" beside banded
// amounts), and a title too wide for its column ends in "…". The header
// doubles its height while any column has a band; a one-word title without
// a band too wide for its column is then hyphenated over the two lines
// ("Наиме-" / "нование") before it would be cut.
//
// Under the titles the header can show the filter row: one text box per
// column, kept under its column; Enter in a box announces FilterEdited. The
// boxes say they filter (a placeholder, a tooltip) and have a background
// of their own, so nobody takes them for a line to type data into.
#ifndef MIROL_APP_UI_GRID_HEADER_H
#define MIROL_APP_UI_GRID_HEADER_H

#include <QColor>
#include <QHeaderView>

#include <vector>

class QFontMetrics;
class QLineEdit;

//! `text` broken at the blank that makes its longer line the shortest; text
//! of one word stays as it is.
QString BreakInTwoLines(const QString& text, const QFontMetrics& metrics);

//! `text` broken over two lines to fit `width`: at a blank if that fits,
//! else a word hyphenated after a vowel, its longer line the shortest,
//! with at least two letters on each line; `text` itself when it fits or
//! nothing does.
QString HyphenateInTwoLines(const QString& text, const QFontMetrics& metrics, int width);

//! The narrowest width at which `text` shows whole on at most two lines
//! (hyphenated where it must be).
int NarrowestTwoLineWidth(const QString& text, const QFontMetrics& metrics);

class TGridHeader : public QHeaderView {
  Q_OBJECT

 public:
  //! What an empty box of the filter row says, its tooltip and background.
  static constexpr const char* kFilterPlaceholder = "филтър…";
  static constexpr const char* kFilterToolTip =
      "Филтър: напишете текст и натиснете Enter, за да се покажат само редовете с него. "
      "Тук не се въвеждат данни.";
  static const QColor kFilterBackground;

  explicit TGridHeader(QWidget* parent = nullptr);

  //! The band of a column (empty for a one-level title).
  QString Band(int logical_index) const;
  //! The first and last shown position of the columns sharing the band of
  //! `logical_index` next to it; both are its own position without a band.
  std::pair<int, int> BandSpan(int logical_index) const;
  //! Whether any column has a two-level title.
  bool HasBands() const;
  //! The width the title `text` of a column with `band` needs: a title
  //! without a band under a two-level header may take two lines.
  int TitleWidth(const QString& text, const QString& band) const;
  //! The width the style takes from a title cell for the sort arrow.
  int SortIndicatorRoom() const;

  // ---- Filter row ----
  bool FilterVisible() const { return filter_visible_; }
  void SetFilterVisible(bool visible);
  //! The text typed under the column (empty without a box).
  QString FilterText(int logical_index) const;
  void SetFilterText(int logical_index, const QString& text);
  //! The column's box while the filter row shows, else null.
  QLineEdit* FilterEditor(int logical_index) const;
  //! Puts the boxes under their columns (after a scroll or a resize).
  void PlaceFilterEditors();

 signals:
  //! Enter was pressed in a box of the filter row.
  void FilterEdited();

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;
  QSize sectionSizeFromContents(int logical_index) const override;
  QSize sizeHint() const override;
  void updateGeometries() override;

 private:
  //! `title`: the column's own title cell (it carries the sort arrow).
  int FilterHeight() const;
  void SyncFilterEditors();
  void DrawCell(QPainter* painter, const QRect& rect, int logical_index, const QString& text, bool title) const;

  bool filter_visible_ = false;
  std::vector<QLineEdit*> filter_editors_;  // children of the header, one per section
  std::vector<QString> filter_texts_;       // kept while the row is hidden
};

#endif  // MIROL_APP_UI_GRID_HEADER_H
