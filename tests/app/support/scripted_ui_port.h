// A UI port that plays a script instead of a person: it records every
// message it is shown and answers questions and dialogs from queues the test
// fills beforehand. An unexpected question or dialog fails the test. It is
// also the port of the profile and settings dialogs, so one object plays
// every window a flow opens.
#ifndef MIROL_TESTS_APP_SUPPORT_SCRIPTED_UI_PORT_H
#define MIROL_TESTS_APP_SUPPORT_SCRIPTED_UI_PORT_H

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/ports/ui_port.h"
#include "app/profiles/profile_dialogs.h"
#include "app/settings/settings_dialogs.h"

struct TShownMessage {
  TMessageKind kind;
  std::string text;
  std::string details{};  // the technical text under "Подробности...", if any
  bool operator==(const TShownMessage&) const = default;
};

class TScriptedUiPort : public TUiPort, public TProfileDialogs, public TSettingsDialogs {
 public:
  // What the person does in the period dialog; the dialog must then let
  // itself close, or the test fails.
  using TPeriodScript = std::function<void(TPeriodDialog&)>;
  // What the person does in a dialog that ends with OK (true) or Cancel.
  using TNewPeriodScript = std::function<bool(TNewPeriodDialog&)>;
  using TNewProfileScript = std::function<bool(TNewProfileDialog&)>;
  using TProfileSettingsScript = std::function<bool(TProfileSettingsDialog&)>;
  using TChooseProfileScript = std::function<bool(TChooseProfileToDownload&)>;

  using TUiPort::ShowMessage;
  void ShowMessage(TMessageKind kind, const std::string& text, const std::string& details) override;
  bool Confirm(TMessageKind kind, const std::string& text) override;
  void ShowPeriodDialog(TPeriodDialog& dialog) override;
  bool ShowNewPeriodDialog(TNewPeriodDialog& dialog) override;
  bool ShowNewProfileDialog(TNewProfileDialog& dialog) override;
  bool ShowProfileSettingsDialog(TProfileSettingsDialog& dialog) override;
  bool ShowChooseProfileToDownload(TChooseProfileToDownload& dialog) override;

  void QueueConfirm(bool answer) { confirm_answers_.push_back(answer); }
  void QueuePeriodDialog(TPeriodScript script) { period_scripts_.push_back(std::move(script)); }
  void QueueNewPeriodDialog(TNewPeriodScript script) {
    new_period_scripts_.push_back(std::move(script));
  }
  void QueueNewProfileDialog(TNewProfileScript script) {
    new_profile_scripts_.push_back(std::move(script));
  }
  void QueueProfileSettingsDialog(TProfileSettingsScript script) {
    profile_settings_scripts_.push_back(std::move(script));
  }
  void QueueChooseProfile(TChooseProfileScript script) {
    choose_profile_scripts_.push_back(std::move(script));
  }

  // Every box shown, questions included, in order.
  const std::vector<TShownMessage>& Messages() const { return messages_; }
  void ClearMessages() { messages_.clear(); }
  int PeriodDialogsShown() const { return period_dialogs_shown_; }

 private:
  std::vector<TShownMessage> messages_;
  std::deque<bool> confirm_answers_;
  std::deque<TPeriodScript> period_scripts_;
  std::deque<TNewPeriodScript> new_period_scripts_;
  std::deque<TNewProfileScript> new_profile_scripts_;
  std::deque<TProfileSettingsScript> profile_settings_scripts_;
  std::deque<TChooseProfileScript> choose_profile_scripts_;
  int period_dialogs_shown_ = 0;
};

#endif  // MIROL_TESTS_APP_SUPPORT_SCRIPTED_UI_PORT_H
