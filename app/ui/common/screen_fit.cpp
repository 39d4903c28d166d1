// Windows kept inside the screen; see screen_fit.h.
#include "app/ui/common/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QRect>
#include <QFontMetrics>
#include <QMargins>
#include <QVariant>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

// The property that marks a window shown before its frame was known: it is
// fitted again when the frame comes.
constexpr const char* kFramePending = "mirolFramePending";

// Fits `window` with its decoration inside its screen's free area.
void FitWindow(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  const QRect free = screen->availableGeometry();
  const QMargins decoration = WindowDecoration(window);
  const QRect frame = window.geometry().marginsAdded(decoration);
  const QRect fitted = FitToScreen(frame, free);
  if (fitted == frame) return;
  window.setGeometry(fitted.marginsRemoved(decoration));
}

bool FrameKnown(const QWidget& window) { return window.frameGeometry() != window.geometry(); }

class TScreenFit : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) || !watched->isWidgetType()) {
      return false;
    }
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip ||
        window->isMaximized() || window->isFullScreen()) {
      return false;
    }
    if (type != QEvent::Show) {
      // The window manager has framed a window shown before: fitted once
      // more with its real frame.
      if (window->property(kFramePending).toBool() && FrameKnown(*window)) {
        window->setProperty(kFramePending, false);
        FitWindow(*window);
      }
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
    window->setProperty(kFramePending, !FrameKnown(*window));
    FitWindow(*window);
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

QMargins WindowDecoration(const QWidget& window) {
  if (window.windowFlags().testFlag(Qt::FramelessWindowHint)) return {};
  if (FrameKnown(window)) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
  }
  QFont font = QApplication::font();
  font.setBold(true);
  constexpr int kBorder = 4;
  const int title = std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight), QFontMetrics(font).height() + 8);
  return {kBorder, title + kBorder, kBorder, kBorder};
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
