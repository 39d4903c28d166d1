// The account area under the row grid: the caption band "СМЕТКИ", a
// toolbar with the window's actions on the account values ("Добавяне" bold
// and teal, "Редакция" bold, the drop-down "Изтриване" with "Текущ запис"
// and "Всички записи") and on the trial-balance input, the label "Файл: "
// with that input's path (eSmetki), and the grid of the current row's
// account values (DBGridEh2): added accounts in blue, values entered by
// hand in orange, with the sums of both kinds.
#ifndef MIROL_APP_UI_MAIN_ACCOUNT_VALUES_AREA_H
#define MIROL_APP_UI_MAIN_ACCOUNT_VALUES_AREA_H

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QToolBar;
class TDataSource;
class TUiPort;

// The window's actions the area's toolbar shows.
struct TAccountValuesActions {
  QAction* add;          // acAddSmetki
  QAction* edit;         // acEditUserSmetki
  QAction* remove;       // acDeleteUserSmetki, also "Текущ запис"
  QAction* choose_path;  // acPathBalance
  QAction* open_input;   // acOpenBalance
};

class TAccountValuesArea : public QWidget {
 public:
  // `values` (dsSmetki_data) and `port` must outlive the area.
  TAccountValuesArea(TDataSource& values, TUiPort& port, const TAccountValuesActions& actions, QWidget* parent);

  // Shows the input's path, whole in the tooltip.
  void SetInputPath(const QString& path);

  std::function<void()> OnDeleteAll;   // "Всички записи"
  std::function<void()> OnLineOpened;  // a line was double-clicked

 private:
  QToolBar* CreateToolbar(const TAccountValuesActions& actions);
  QWidget* CreateGrid(TDataSource& values, TUiPort& port);

  QLabel* path_ = nullptr;
};

#endif  // MIROL_APP_UI_MAIN_ACCOUNT_VALUES_AREA_H
