// The label that shows an input path above the paragraph and account grids
// (eParagrafi, eSmetki): when the path is wider than the label, its middle
// gives way to an ellipsis, so the file name at the end and the start of the
// folder both stay readable. text() keeps the whole path, and so does the
// tooltip the window sets.
#ifndef MIROL_APP_UI_PATH_LABEL_H
#define MIROL_APP_UI_PATH_LABEL_H

#include <QLabel>

class TPathLabel : public QLabel {
 public:
  explicit TPathLabel(QWidget* parent = nullptr);

  // The text as drawn at the label's present width.
  QString ShownText() const;

  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

#endif  // MIROL_APP_UI_PATH_LABEL_H
