// The page "Сметки и параграфи" of the profile-settings window
// (app/ui/profiles/profile_settings_widget.h): the rows grid "РАВНЕНИЕ (F9)"
// (DBGridEh1) with its bar and "Автоматичен №" over the current row's
// paragraphs (DBGridEh3, footer "Общо:") and accounts (DBGridEh2) with
// theirs; the detail grids follow the current row. A paragraph's code and
// an account are chosen from the paragraph list and the chart of accounts,
// whose editors ("Параграфи", "Сметкоплан") the bars open. In a grid,
// Insert adds a record and Down on the last one appends; leaving the
// paragraphs or the accounts posts their pending edit.
#ifndef MIROL_APP_UI_PROFILES_PROFILE_ROWS_PAGE_H
#define MIROL_APP_UI_PROFILES_PROFILE_ROWS_PAGE_H

#include <QSplitter>

#include <functional>

#include "app/settings/profile_settings_dialog.h"

class QPushButton;
class QToolBar;
class TDBGridEh;
class TDataSet;
class TDataSource;
class TUiPort;

class TProfileRowsPage : public QSplitter {
 public:
  // Runs a command of another feature over the dialog (its window
  // refreshes afterwards).
  using TRunHook = std::function<void(TProfileSettingsHook TProfileSettingsHooks::*)>;

  // dialog and port must outlive the page.
  TProfileRowsPage(TProfileSettingsDialog& dialog, TUiPort& port, TRunHook run_hook, QWidget* parent);
  ~TProfileRowsPage() override;

  TDBGridEh* RowGrid() const { return rows_; }              // DBGridEh1
  TDBGridEh* ParagraphGrid() const { return paragraphs_; }  // DBGridEh3
  TDBGridEh* AccountGrid() const { return accounts_; }      // DBGridEh2

  // The drop-downs of the paragraph code and the account offer the
  // paragraph list and the chart of accounts as they stand now.
  void FillChoiceLists();
  // Whether a cell editor holds typed text not yet handed to its data.
  bool CellEditorChanged() const;
  // Stops following the focus and the grids' keys: the window is going.
  void StopFollowing();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* CreateRowsPanel();
  QWidget* CreateParagraphsPanel(QWidget* parent);
  QWidget* CreateAccountsPanel(QWidget* parent);
  // The bars over a detail grid of the current row: the record commands,
  // then a command of another feature and the reference list's editor.
  struct TDetailBars {
    const char* grid_name;
    const char* hook_caption;
    TProfileSettingsHook TProfileSettingsHooks::*hook;
    const char* list_caption;
    TReferenceList list;
  };
  // A panel of the bars over the detail's grid, kept in `grid`; returns
  // the grid, its columns still to add.
  TDBGridEh* CreateDetail(QWidget* parent, TProfileSettingsDialog::TList list, TDataSource& source,
                          TDBGridEh*& grid, const TDetailBars& bars);
  // The grid's columns added: returns its panel, no narrower than them.
  QWidget* FitDetail(TDBGridEh& grid, int fill_column);
  QToolBar* CommandBar(TProfileSettingsDialog::TList list, QWidget* parent, const std::function<void()>& add,
                       const std::function<void()>& remove);
  // The second line over a detail grid.
  QToolBar* ListBar(const char* hook_caption, TProfileSettingsHook TProfileSettingsHooks::*hook,
                    const char* list_caption, TReferenceList list, QWidget* parent);
  TDBGridEh* NewGrid(const char* name, TDataSource& source, QWidget* parent);
  // "Сметкоплан" / "Параграфи": the list's editor under its savepoint.
  void EditReferenceList(TReferenceList list);
  void FocusChanged(QWidget* old_focus, QWidget* new_focus);
  void Guarded(const std::function<void()>& action);

  // Constant after construction.
  TProfileSettingsDialog& dialog_;
  TUiPort& port_;
  const TRunHook run_hook_;
  TDBGridEh* rows_ = nullptr;
  TDBGridEh* paragraphs_ = nullptr;
  TDBGridEh* accounts_ = nullptr;
  QMetaObject::Connection focus_connection_;  // the application's focus changes
};

#endif  // MIROL_APP_UI_PROFILES_PROFILE_ROWS_PAGE_H
