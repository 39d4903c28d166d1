// Closing the main window on SIGTERM and SIGINT; see quit_signals.h.
#include "app/ui/common/quit_signals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>

namespace {

// Read end [0] and write end [1]; the handler may only write.
int g_signal_sockets[2] = {-1, -1};

void OnQuitSignal(int) {
  const int saved_errno = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up: the byte may be dropped.
  [[maybe_unused]] const ssize_t written = ::write(g_signal_sockets[1], &byte, 1);
  errno = saved_errno;
}

// Modal dialogs closed one after the other before the window; a dialog that
// will not close stops the attempt after this many.
constexpr int kMaxModalCloses = 20;

TQuitSignals* g_live_signals = nullptr;  // the one TQuitSignals of the process

}  // namespace

TQuitSignals::TQuitSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_sockets) != 0) return;
  ::fcntl(g_signal_sockets[1], F_SETFL, O_NONBLOCK);
  ::fcntl(g_signal_sockets[0], F_SETFL, O_NONBLOCK);
  notifier_ = new QSocketNotifier(g_signal_sockets[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TQuitSignals::Drain);
  Install(&previous_term_, &previous_int_);
  g_live_signals = this;
}

TQuitSignals::~TQuitSignals() {
  if (g_live_signals == this) g_live_signals = nullptr;
  if (notifier_ == nullptr) return;
  sigaction(SIGTERM, &previous_term_, nullptr);
  sigaction(SIGINT, &previous_int_, nullptr);
  notifier_->setEnabled(false);
  for (int& socket : g_signal_sockets) {
    ::close(socket);
    socket = -1;
  }
}

void TQuitSignals::Install(struct sigaction* previous_term, struct sigaction* previous_int) {
  struct sigaction action {};
  action.sa_handler = &OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, previous_term);
  sigaction(SIGINT, &action, previous_int);
}

void TQuitSignals::Reclaim() {
  if (notifier_ != nullptr) Install(nullptr, nullptr);
}

void TQuitSignals::Drain() {
  char bytes[64];
  while (::read(g_signal_sockets[0], bytes, sizeof bytes) > 0) {
  }
  requested_ = true;
  emit Received();
}

TQuitWatcher::TQuitWatcher(QWidget& window) : QObject(&window), window_(window), signals_(new TQuitSignals(this)) {
  connect(signals_, &TQuitSignals::Received, this, [this] {
    if (!window_.isVisible() && !closing_dialogs_) {
      // Start-up is running (the window shows after it): no dialog of it
      // may wait for an answer now.
      closing_dialogs_ = true;
      QCoreApplication::instance()->installEventFilter(this);
    }
    Quit(0);
  });
}

void TQuitWatcher::EndStartUp() {
  closing_dialogs_ = false;
  QCoreApplication::instance()->removeEventFilter(this);
}

bool TQuitWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (closing_dialogs_ && event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget == &window_) {
      EndStartUp();
    } else if (widget->isWindow() && widget->isModal()) {
      // Closed from its own event loop, once it runs.
      QTimer::singleShot(0, widget, [widget] { widget->close(); });
    }
  }
  return QObject::eventFilter(watched, event);
}

void TQuitWatcher::Quit(int attempt) {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != &window_) {
    if (attempt >= kMaxModalCloses) return;
    modal->close();
    // The dialog's own event loop returns first; then the next step.
    QTimer::singleShot(0, this, [this, attempt] { Quit(attempt + 1); });
    return;
  }
  // During start-up the caller closes the window once start-up is over.
  if (!window_.isVisible()) return;
  if (window_.close()) QCoreApplication::quit();
}

TQuitWatcher* CloseOnQuitSignals(QWidget& window) { return new TQuitWatcher(window); }

bool QuitRequested() { return g_live_signals != nullptr && g_live_signals->Requested(); }
