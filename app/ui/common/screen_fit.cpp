// Windows kept inside the screen; see screen_fit.h.
#include "app/ui/common/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QRect>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

class TScreenFit : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip ||
        window->isMaximized() || window->isFullScreen()) {
      return false;
    }
    const QScreen* screen = window->screen();
    if (screen == nullptr) return false;
    const QRect free = screen->availableGeometry();
    // A narrow dialog would have its title cut by the title bar ("Добав…
    // метка"): it opens wide enough for the whole title, as far as the
    // screen allows.
    const int title_width = std::min(TitleBarWidth(*window), free.width());
    if (window->width() < title_width && window->maximumWidth() >= title_width) {
      window->resize(title_width, window->height());
    }
    // The frame's decorations come on top of the window's own geometry.
    const QRect frame = window->frameGeometry();
    const QRect fitted = FitToScreen(frame, free);
    if (fitted == frame) return false;
    const QSize decoration = frame.size() - window->size();
    window->resize(fitted.size() - decoration);
    window->move(fitted.topLeft());
    return false;
  }
};

}  // namespace

int TitleBarWidth(const QWidget& window) {
  // The window manager draws the title in a bold face of about the
  // desktop's size, beside the window's icon and its three buttons.
  QFont font = QApplication::font();
  font.setBold(true);
  constexpr int kTitleBarItems = 4;
  const int item = std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight), QFontMetrics(font).height() + 8);
  return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + kTitleBarItems * item + item / 2;
}

QRect FitToScreen(const QRect& frame, const QRect& screen) {
  const int width = std::min(frame.width(), screen.width());
  const int height = std::min(frame.height(), screen.height());
  const int left = std::clamp(frame.left(), screen.left(), screen.left() + screen.width() - width);
  const int top = std::clamp(frame.top(), screen.top(), screen.top() + screen.height() - height);
  return QRect(left, top, width, height);
}

QObject* KeepWindowsOnScreen(QApplication& application) {
  auto* watcher = new TScreenFit(&application);
  application.installEventFilter(watcher);
  return watcher;
}
