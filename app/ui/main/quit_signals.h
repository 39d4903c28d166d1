// SIGTERM and SIGINT (the session ending, kill, Ctrl+C in a terminal, the
// window manager's "End Process") close the main window as its close button
// does: pending edits are posted and committed and the settings stored
// (TFormMain's close handling); then the program ends.
//
// A signal only writes a byte into a socket pair; the window closes from
// the event loop. A modal dialog that is open is closed first (its flow
// ends as after "Отказ"), so no half-done dialog is committed. A window
// that refuses to close (a pending line that cannot be posted says why)
// stays open, as after its close button.
//
// One TQuitSignals at a time per process: it owns the process's handlers of
// the two signals while it lives and puts the previous ones back after. It
// replaces handlers that others installed before it (the database client's
// shut its connection down on these signals), so it is made after the
// database is attached.
#ifndef MIROL_APP_UI_QUIT_SIGNALS_H
#define MIROL_APP_UI_QUIT_SIGNALS_H

#include <QObject>

#include <csignal>

class QSocketNotifier;
class QWidget;

class TQuitSignals : public QObject {
  Q_OBJECT

 public:
  explicit TQuitSignals(QObject* parent = nullptr);
  ~TQuitSignals() override;

  TQuitSignals(const TQuitSignals&) = delete;
  TQuitSignals& operator=(const TQuitSignals&) = delete;

 signals:
  //! SIGTERM or SIGINT arrived (once per burst of signals).
  void Received();

 private:
  void Drain();

  QSocketNotifier* notifier_ = nullptr;  // child of this object
  struct sigaction previous_term_ {};
  struct sigaction previous_int_ {};
};

// Closes `window` on SIGTERM and SIGINT and then ends the event loop. The
// watcher is the window's child.
void CloseOnQuitSignals(QWidget& window);

#endif  // MIROL_APP_UI_QUIT_SIGNALS_H
