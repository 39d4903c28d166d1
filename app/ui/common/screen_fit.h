// Every window of the program inside the screen: a window or dialog that
// would show larger than the screen's free area, or reach past its edges (a
// placement stored on a larger screen, a dialog sized for one), is made to
// fit and moved inside before it shows, so its bottom edge and its buttons
// stay within reach. A window narrower than its title bar needs to show its
// title whole is widened first, as far as the screen allows. Once the window
// manager has given the window its frame, the frame is fitted again.
#ifndef MIROL_APP_UI_COMMON_SCREEN_FIT_H
#define MIROL_APP_UI_COMMON_SCREEN_FIT_H

class QApplication;
class QMargins;
class QObject;
class QRect;
class QSize;
class QWidget;

// Watches every top-level window of `application` from now on; the watcher
// returned belongs to the application (deleting it ends the watch).
QObject* KeepWindowsOnScreen(QApplication& application);

// Where a window of `frame` (its frame's place and size) goes on a screen
// whose free area is `screen`: as large as it was, at most the screen's
// size, and moved in as little as needed.
QRect FitToScreen(const QRect& frame, const QRect& screen);

// The width a title bar needs to show `window`'s title whole beside its
// icon and buttons, in the application's font made bold.
int TitleBarWidth(const QWidget& window);

// What the window manager adds around a decorated window: the frame's
// margins once the window has its frame; before (a window manager on X11
// gives the frame only after the window shows) an estimate of a title bar
// in that bold font and a thin border, so a window fitted by its own size
// alone does not run below the screen by its title bar. None for a window
// without a frame.
QMargins WindowDecoration(const QWidget& window);

#endif  // MIROL_APP_UI_COMMON_SCREEN_FIT_H
