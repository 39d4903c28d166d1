// The paragraph area under the row grid (PanelParagrafiData): the caption
// band "ПАРАГРАФИ", a toolbar with the window's actions that choose and open
// the paragraph input, the label "Файл: " with that input's path
// (eParagrafi), and the read-only grid of the current row's paragraph
// values (DBGridParagrafiData) with their sum.
#ifndef MIROL_APP_UI_MAIN_PARAGRAPH_AREA_H
#define MIROL_APP_UI_MAIN_PARAGRAPH_AREA_H

#include <QWidget>

class QAction;
class QLabel;
class TDataSource;
class TUiPort;

class TParagraphArea : public QWidget {
 public:
  // `values` (dsParagrafi_data) and `port` must outlive the area.
  TParagraphArea(TDataSource& values, TUiPort& port, QAction* choose_path, QAction* open_input, QWidget* parent);

  // Shows the input's path, whole in the tooltip.
  void SetInputPath(const QString& path);

 private:
  QWidget* CreateGrid(TDataSource& values, TUiPort& port);

  QLabel* path_ = nullptr;
};

#endif  // MIROL_APP_UI_MAIN_PARAGRAPH_AREA_H
