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
// A signal during start-up, before the window shows, closes the modal
// dialog that is open (a message, the period dialog) and every one that
// opens until start-up ends; the caller then closes the window without
// showing it (QuitRequested).
//
// One TQuitSignals at a time per process: it owns the process's handlers of
// the two signals while it lives and puts the previous ones back after. The
// database client installs handlers of its own when it attaches (they shut
// its connection down on these signals): Reclaim, after the attach, puts
// ours back in front.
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

  //! Installs the handlers again, over any installed since.
  void Reclaim();
  //! Whether SIGTERM or SIGINT arrived while this object lived.
  bool Requested() const { return requested_; }

 signals:
  //! SIGTERM or SIGINT arrived (once per burst of signals).
  void Received();

 private:
  void Install(struct sigaction* previous_term, struct sigaction* previous_int);
  void Drain();

  bool requested_ = false;

  QSocketNotifier* notifier_ = nullptr;  // child of this object
  struct sigaction previous_term_ {};
  struct sigaction previous_int_ {};
};

// Closes `window` on SIGTERM and SIGINT and then ends the event loop. The
// watcher is the window's child. Made before start-up, with EndStartUp
// called once start-up has ended: a signal that arrives while the window is
// not shown yet closes every modal dialog until then.
class TQuitWatcher : public QObject {
 public:
  explicit TQuitWatcher(QWidget& window);

  //! See TQuitSignals::Reclaim.
  void Reclaim() { signals_->Reclaim(); }
  //! A quit signal arrived.
  bool QuitRequested() const { return signals_->Requested(); }
  //! Start-up is over: dialogs stay open again until answered. (Showing
  //! the window ends it too.)
  void EndStartUp();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Quit(int attempt);

  QWidget& window_;
  TQuitSignals* signals_;         // child of this object
  bool closing_dialogs_ = false;  // a signal came during start-up
};

TQuitWatcher* CloseOnQuitSignals(QWidget& window);

// Whether the live watcher has had a quit signal (false without one).
bool QuitRequested();

#endif  // MIROL_APP_UI_QUIT_SIGNALS_H
