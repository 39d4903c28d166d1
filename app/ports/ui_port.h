// The UI port: the interface through which the application tells a person
// something or asks a question. Message boxes and questions are calls on
// it; the Qt layer (app/ui/main/qt_ui_port.h) draws them, and tests answer
// them from a script, so every flow of app/ runs headless.
//
// Texts are UTF-8. A call returns only when the person has answered, as a
// modal window does. The port never touches the database.
//
// Modal dialogs have ports of their own, declared by the feature whose
// flows open them and taking the dialog's application object, which holds
// its data and rules: the profile and period dialogs
// (app/profiles/profile_dialogs.h), the settings dialogs
// (app/settings/settings_dialogs.h), the difference dialogs
// (app/reconcile/difference_dialogs.h). The Qt port and the tests' scripted
// port implement them beside this one.
#ifndef MIROL_APP_UI_PORT_H
#define MIROL_APP_UI_PORT_H

#include <string>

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
  // a failure (app/errors/detailed_error.h), kept out of the message: the box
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
};

// Whether a dialog may be left without saving: at once when it holds no
// changes, otherwise when the person answers kDiscardChangesQuestion "Да".
inline bool MayDiscardChanges(TUiPort& port, bool has_changes) {
  return !has_changes || port.AskYesNo(TMessageKind::kConfirmation, kDiscardChangesQuestion);
}

#endif  // MIROL_APP_UI_PORT_H
