// The port of the period and profile dialogs: the modal windows the profile
// and period flows open (app/profiles/choose_period.h, new_profile.h,
// period_dialog.h; start-up's period choice). The Qt port draws each over
// its application object; tests answer them from a script. Messages and
// questions stay on the UI port (app/ports/ui_port.h).
//
// A call returns only when the person has answered, as a modal window does.
#ifndef MIROL_APP_PROFILE_DIALOGS_H
#define MIROL_APP_PROFILE_DIALOGS_H

class TNewPeriodDialog;
class TNewProfileDialog;
class TPeriodDialog;

class TProfileDialogs {
 public:
  virtual ~TProfileDialogs() = default;

  // The period dialog ("Периоди"): returns once the dialog let itself close
  // (TPeriodDialog::CanClose).
  virtual void ShowPeriodDialog(TPeriodDialog& dialog) = 0;
  // The new-period dialog ("Добавяне"): true when it ended with OK
  // (TNewPeriodDialog::Add let it close), false for "Отказ".
  virtual bool ShowNewPeriodDialog(TNewPeriodDialog& dialog) = 0;
  // The new-profile dialog ("Нов Профил"): true when it ended with OK
  // ("Добави", when TNewProfileDialog::Add let it close), false when it was
  // closed otherwise.
  virtual bool ShowNewProfileDialog(TNewProfileDialog& dialog) = 0;
};

#endif  // MIROL_APP_PROFILE_DIALOGS_H
