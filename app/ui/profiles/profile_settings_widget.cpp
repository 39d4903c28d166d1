// The profile-settings dialog; see profile_settings_widget.h.
#include "app/ui/profiles/profile_settings_widget.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <optional>

#include "app/data/data_context.h"
#include "app/errors/error_text.h"
#include "app/inputs/address_scans.h"
#include "app/settings/profile_settings_file.h"
#include "app/ui/common/file_dialogs.h"
#include "app/ui/common/quit_signals.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/inputs/qt_address_scan_port.h"
#include "app/ui/profiles/profile_audit_page.h"
#include "app/ui/profiles/profile_inputs_page.h"
#include "app/ui/profiles/profile_rows_page.h"
#include "app/ui/profiles/qt_profile_settings_file_port.h"
#include "app/ui/profiles/settings_page_parts.h"

namespace {

// Builds the window's three pages over one dialog object and routes its buttons, shortcuts and
// feature commands to that object. Shortcuts and feature commands run through Guarded, so a
// failure is shown and the window lives on; RunHook then refills the choice lists and editors.
// Closing goes through reject, or through Save and accept, and both ways end in done, which stores
// the placement. In the constructor the hooks are connected before CreateKeys looks at them, and
// the pages exist before FillEditors uses them.
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 650;

}  // namespace

TProfileSettingsWidget::TProfileSettingsWidget(TProfileSettingsDialog& dialog, TUiPort& port, QWidget* parent)
    : QDialog(parent), dialog_(dialog), port_(port), pages_(new QTabWidget(this)) {
  setObjectName("FormProfileSettings");
  setWindowTitle(Text("Настройки на Профил"));
  dialog_.SetFiles(this);
  ConnectFeatureCommands();
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QToolBar(this);
  buttons->setObjectName("ToolWindow");
  buttons->setToolButtonStyle(Qt::ToolButtonTextOnly);
  buttons->addAction(Text("Запис"), this, [this] { Save(); });
  buttons->addAction(Text("Отказ"), this, [this] { reject(); });
  layout->addWidget(buttons);
  layout->addWidget(pages_, 1);
  // The page gets this window's RunHook, not the dialog's, so that a command started from its bars
  // also refreshes the lists and the other pages.
  rows_page_ = new TProfileRowsPage(
      dialog_, port_, [this](auto hook) { RunHook(hook); }, pages_);
  inputs_page_ = new TProfileInputsPage(dialog_, port_, pages_);
  audit_page_ = new TProfileAuditPage(dialog_.AuditFields(), port_, pages_);
  pages_->addTab(rows_page_, Text("Сметки и параграфи"));
  pages_->addTab(inputs_page_, Text("Настройки"));
  pages_->addTab(audit_page_, Text("Одит"));
  pages_->setCurrentIndex(0);
  CreateKeys();
  FillEditors();
  resize(kDefaultWidth, kDefaultHeight);
  // Comes after resize so that a stored placement wins; with none stored the 1000 by 650 default
  // stays.
  RestorePlacement();
}

TProfileSettingsWidget::~TProfileSettingsWidget() {
  // The pages go after this body: neither the focus changes nor the grids'
  // events on the way may post an edit over a half-destroyed dialog.
  rows_page_->StopFollowing();
  // dialog_ outlives this window, so it must not keep the pointer given to it in the constructor.
  dialog_.SetFiles(nullptr);
}

TDBGridEh* TProfileSettingsWidget::RowGrid() const { return rows_page_->RowGrid(); }

TDBGridEh* TProfileSettingsWidget::ParagraphGrid() const { return rows_page_->ParagraphGrid(); }

TDBGridEh* TProfileSettingsWidget::AccountGrid() const { return rows_page_->AccountGrid(); }

QComboBox* TProfileSettingsWidget::ParagraphKindList() const { return inputs_page_->ParagraphKindList(); }

QComboBox* TProfileSettingsWidget::BalanceKindList() const { return inputs_page_->BalanceKindList(); }

QStackedWidget* TProfileSettingsWidget::ParagraphPages() const { return inputs_page_->ParagraphPages(); }

QStackedWidget* TProfileSettingsWidget::BalancePages() const { return inputs_page_->BalancePages(); }

// The commands whose flows belong to other features, drawn with their Qt
// ports over this dialog; a hook the owner already set is kept.
void TProfileSettingsWidget::ConnectFeatureCommands() {
  TProfileSettingsHooks& hooks = dialog_.hooks;
  if (!hooks.load_addresses) {
    hooks.load_addresses = [this](TDataContext& context) {
      // The port lives on the stack for this one call, with the window as parent of what it shows.
      TQtAddressScanPort port(this);
      GetAddressB3(context, port);
    };
  }
  if (!hooks.take_addresses) {
    hooks.take_addresses = [this](TDataContext& context) {
      TQtAddressScanPort port(this);
      GetAddressBalance(context, context, context, port);
    };
  }
  if (!hooks.save_settings) {
    hooks.save_settings = [this](TDataContext& context) {
      TQtProfileSettingsFilePort port(this);
      SaveProfileSettings(context, port);
    };
  }
  if (!hooks.load_settings) {
    hooks.load_settings = [this](TDataContext& context) {
      TQtProfileSettingsFilePort port(this);
      LoadProfileSettings(context, context, context, port);
    };
  }
}

// The member pointer picks which hook to run; an empty one does nothing, not even the refresh.
// After a failed command the refresh still happens, since Guarded returns normally and part of the
// work may have been done.
void TProfileSettingsWidget::RunHook(TProfileSettingsHook TProfileSettingsHooks::*hook) {
  if (!(dialog_.hooks.*hook)) return;
  Guarded([&] { dialog_.RunHook(hook); });
  // The command may have changed the profile or its lists.
  rows_page_->FillChoiceLists();
  FillEditors();
}

void TProfileSettingsWidget::CreateKeys() {
  // Makes a named action on the window. An empty sequence gives an action without a shortcut,
  // which only code can trigger.
  const auto key = [this](const char* name, QKeySequence sequence, const std::function<void()>& run) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    if (!sequence.isEmpty()) action->setShortcut(sequence);
    action->setShortcutContext(Qt::WindowShortcut);
    // run is captured by value: the reference parameter is gone once CreateKeys returns, long
    // before the key is pressed.
    connect(action, &QAction::triggered, this, [this, run] { Guarded(run); });
    addAction(action);
    return action;
  };
  // The rows page is raised first, because a grid on a hidden page cannot show the focus. F10
  // pressed on the third page thus switches to page 0 and then enters the paragraphs.
  const auto focus = [this](TDBGridEh* grid) {
    pages_->setCurrentIndex(0);
    grid->setFocus();
  };
  // The focus moves before the row is appended: leaving a detail grid posts its pending edit,
  // which must still go to the old current row.
  key("acFukusRows", QKeySequence(Qt::Key_F9), [this, focus] {
    focus(RowGrid());
    dialog_.AppendRow();
    // The number the row took is no place to type its name in.
    RowGrid()->FocusFirstEditableCell();
  });
  key("acFokusParagrafi", QKeySequence(Qt::Key_F10), [this, focus] { focus(ParagraphGrid()); });
  key("acFokusSmetki", QKeySequence(Qt::Key_F11), [this, focus] { focus(AccountGrid()); });
  QAction* save = key("acSaveSettings", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F9),
                      [this] { RunHook(&TProfileSettingsHooks::save_settings); });
  // Read once, here: a hook set or cleared later does not change whether the action is enabled.
  save->setEnabled(static_cast<bool>(dialog_.hooks.save_settings));
  // The loader has no menu item, button or key: its owner triggers it.
  QAction* load = key("acLoadSettings", QKeySequence(), [this] { RunHook(&TProfileSettingsHooks::load_settings); });
  load->setEnabled(static_cast<bool>(dialog_.hooks.load_settings));
}

void TProfileSettingsWidget::FillEditors() {
  inputs_page_->Fill();
  audit_page_->Fill();
}

void TProfileSettingsWidget::Guarded(const std::function<void()>& action) { RunGuarded(port_, action); }

// A toolbar button takes no focus, so the line being typed in has not finished by itself and is
// told to before the data is saved. If dialog_.Save() returns false, the window stays open.
void TProfileSettingsWidget::Save() {
  // A date still being typed counts.
  if (auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget())) emit focused->editingFinished();
  if (dialog_.Save()) accept();
}

// Called back by dialog_ through the interface handed to SetFiles, so the chooser opens over this
// window.
bool TProfileSettingsWidget::ChooseOpenFile(const std::string& filter, std::string& file_name) {
  return RunOpenFileDialog(this, filter, file_name);
}

bool TProfileSettingsWidget::ChooseSaveFile(const std::string& filter, std::string& file_name) {
  return RunSaveFileDialog(this, filter, file_name);
}

void TProfileSettingsWidget::RestorePlacement() {
  std::optional<TWindowPlacement> placement;
  // If reading fails, placement stays empty and the default size is kept.
  Guarded([&] { placement = dialog_.StoredPlacement(); });
  if (!placement) return;
  // The normal rectangle is set even for a maximized window, so that restoring it down returns to
  // that size.
  setGeometry(placement->left, placement->top, placement->width, placement->height);
  if (placement->maximized) setWindowState(Qt::WindowMaximized);
}

// When the application is quitting, nothing is asked. Otherwise may_leave starts false and stays
// so if MayDiscard fails, so a failure keeps the window open rather than dropping the changes.
void TProfileSettingsWidget::reject() {
  // Typed text still in a cell editor counts as a change, and so does a
  // date half typed on the audit page.
  const bool typed = rows_page_->CellEditorChanged() || audit_page_->Typed();
  bool may_leave = QuitRequested();
  if (!may_leave) Guarded([&] { may_leave = dialog_.MayDiscard(typed); });
  if (may_leave) QDialog::reject();
}

// Both accept and reject arrive here. For a maximized window the rectangle it had before is stored
// together with the flag: one maximized from 1000 by 650 stores 1000 by 650 and true. Storing is
// guarded, so a failure there does not stop the window from closing.
void TProfileSettingsWidget::done(int result) {
  const QRect geometry = normalGeometry().isValid() ? normalGeometry() : this->geometry();
  Guarded([&] {
    dialog_.StorePlacement({geometry.x(), geometry.y(), geometry.width(), geometry.height(), isMaximized()});
  });
  QDialog::done(result);
}
