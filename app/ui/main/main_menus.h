// The main window's actions and its menu bar. Every action exists from the
// start under its own name (QAction::objectName, e.g. "acReadData") with
// its caption and shortcut, a direct child of the window, so features
// attach their handlers to it; an action without a handler stays disabled.
// The menus ("Файл", "Отчет", "Профил", "Помощ" with its theme list) show
// the actions, and the exit button stands at the bar's right.
#ifndef MIROL_APP_UI_MAIN_MAIN_MENUS_H
#define MIROL_APP_UI_MAIN_MAIN_MENUS_H

#include <QString>

#include <functional>

class QAction;
class QMainWindow;
class QWidget;

// Creates every action of the window, those with a handler enabled.
void CreateMainActions(QWidget& window);

// The window's action of that name (e.g. "acExit"), or nullptr.
QAction* MainAction(const QWidget& window, const QString& name);

// Fills the window's menu bar; choosing a theme calls `choose_theme`.
void CreateMainMenus(QMainWindow& window, const std::function<void(const QString&)>& choose_theme);

#endif  // MIROL_APP_UI_MAIN_MAIN_MENUS_H
