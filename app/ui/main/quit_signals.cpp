// Closing the main window on SIGTERM and SIGINT; see quit_signals.h.
#include "app/ui/main/quit_signals.h"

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

void CloseForSignal(QWidget& window, int attempt) {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != &window) {
    if (attempt >= kMaxModalCloses) return;
    modal->close();
    // The dialog's own event loop returns first; then the next step.
    QTimer::singleShot(0, &window, [&window, attempt] { CloseForSignal(window, attempt + 1); });
    return;
  }
  if (window.close()) QCoreApplication::quit();
}

}  // namespace

TQuitSignals::TQuitSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_sockets) != 0) return;
  ::fcntl(g_signal_sockets[1], F_SETFL, O_NONBLOCK);
  ::fcntl(g_signal_sockets[0], F_SETFL, O_NONBLOCK);
  notifier_ = new QSocketNotifier(g_signal_sockets[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TQuitSignals::Drain);
  struct sigaction action {};
  action.sa_handler = &OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &previous_term_);
  sigaction(SIGINT, &action, &previous_int_);
}

TQuitSignals::~TQuitSignals() {
  if (notifier_ == nullptr) return;
  sigaction(SIGTERM, &previous_term_, nullptr);
  sigaction(SIGINT, &previous_int_, nullptr);
  notifier_->setEnabled(false);
  for (int& socket : g_signal_sockets) {
    ::close(socket);
    socket = -1;
  }
}

void TQuitSignals::Drain() {
  char bytes[64];
  while (::read(g_signal_sockets[0], bytes, sizeof bytes) > 0) {
  }
  emit Received();
}

void CloseOnQuitSignals(QWidget& window) {
  auto* quit_signals = new TQuitSignals(&window);
  QObject::connect(quit_signals, &TQuitSignals::Received, &window,
                   [&window] { CloseForSignal(window, 0); });
}
