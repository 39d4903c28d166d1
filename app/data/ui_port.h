// The UI port: the one interface through which the application reaches a
// person. Message boxes, questions and modal dialogs are calls on it; the Qt
// layer (app/ui/main/qt_ui_port.h) draws them, and tests answer them from a
// script, so every flow of app/ runs headless.
//
// Texts are UTF-8. A call returns only when the person has answered, as a
// modal window does. The port never touches the database: dialogs get an
// application object (such as TPeriodDialog) that holds their data and
// rules, and the port only draws it and forwards what the person does.
//
// New dialogs of later features are added here as one call each, taking the
// dialog's application object, so the scripted port of the tests can play
// them too.
#ifndef MIROL_APP_UI_PORT_H
#define MIROL_APP_UI_PORT_H

#include <string>

class TChooseProfileToDownload;
class TNewPeriodDialog;
class TNewProfileDialog;
class TPeriodDialog;
class TProfileSettingsDialog;

// The four kinds of message box: their icon and title.
enum class TMessageKind { kError, kWarning, kInformation, kConfirmation };

// Asked when a dialog holding changes is left without saving them ("Отказ",
// Escape, the window's close box); "Да" drops them, "Не" keeps the dialog
// open with them.
inline constexpr const char* kDiscardChangesQuestion = "Да се отхвърлят ли промените?";

class TUiPort {
 public:
  virtual ~TUiPort() = default;

  // A modal box with the button OK. `details` is the technical text behind
  // a failure (app/data/detailed_error.h), kept out of the message: the box
  // offers it under "Подробности..."; empty for none.
  virtual void ShowMessage(TMessageKind kind, const std::string& text, const std::string& details) = 0;
  void ShowMessage(TMessageKind kind, const std::string& text) { ShowMessage(kind, text, std::string()); }
  // A modal box with OK and Cancel; true when the person chose OK (closing
  // the box otherwise counts as Cancel).
  virtual bool Confirm(TMessageKind kind, const std::string& text) = 0;
  // A modal box with the buttons "Да" and "Не"; true when the person chose
  // "Да" (closing the box otherwise counts as "Не"). A port that draws no
  // such box asks through Confirm.
  virtual bool AskYesNo(TMessageKind kind, const std::string& text) { return Confirm(kind, text); }

  // The period dialog ("Периоди"), modal: returns once the dialog let
  // itself close (TPeriodDialog::CanClose).
  virtual void ShowPeriodDialog(TPeriodDialog& dialog) = 0;
  // The new-period dialog ("Добавяне"), modal: true when it ended with OK
  // (TNewPeriodDialog::Add let it close), false for "Отказ".
  virtual bool ShowNewPeriodDialog(TNewPeriodDialog& dialog) = 0;

  // The new-profile dialog ("Нов Профил"), modal: true when it ended with
  // OK ("Добави", when TNewProfileDialog::Add let it close), false when it
  // was closed otherwise.
  virtual bool ShowNewProfileDialog(TNewProfileDialog& dialog) = 0;
  // The profile-settings dialog ("Настройки на Профил"), modal, on its
  // start page: true for "Запис" (once TProfileSettingsDialog::Save
  // succeeded), false for "Отказ" or closing it.
  virtual bool ShowProfileSettingsDialog(TProfileSettingsDialog& dialog) = 0;
  // The choice of a catalogue profile ("Избор на профил",
  // app/settings/profile_catalogue.h), modal: true for "Избор" with the chosen entry
  // current in the dialog's data, false for "Отказ" or closing it.
  virtual bool ShowChooseProfileToDownload(TChooseProfileToDownload& dialog) = 0;
};

// Whether a dialog may be left without saving: at once when it holds no
// changes, otherwise when the person answers kDiscardChangesQuestion "Да".
inline bool MayDiscardChanges(TUiPort& port, bool has_changes) {
  return !has_changes || port.AskYesNo(TMessageKind::kConfirmation, kDiscardChangesQuestion);
}

#endif  // MIROL_APP_UI_PORT_H
