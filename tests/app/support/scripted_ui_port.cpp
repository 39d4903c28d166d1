/*
 * Stands in for the person in a flow: a question or dialog takes the oldest entry from the queue
 * of its own kind, so order matters within a kind but not between kinds. Messages and questions
 * also go into one list in the order shown. An empty queue adds a test failure and the flow gets
 * the declining answer, so the code under test runs on instead of waiting.
 */
#include "tests/app/support/scripted_ui_port.h"

#include <gtest/gtest.h>

#include "app/profiles/new_period_dialog.h"
#include "app/profiles/new_profile_dialog.h"
#include "app/profiles/period_dialog.h"
#include "app/settings/profile_settings_dialog.h"

namespace {

// Plays the next script of the queue; an empty queue fails the test and
// answers Cancel.
template <typename Script, typename Dialog>
bool Play(std::deque<Script>& scripts, Dialog& dialog, const char* what) {
  if (scripts.empty()) {
    ADD_FAILURE() << "unexpected " << what;
    return false;
  }
  // Taken off the queue before it runs, so a script whose actions open another dialog of the same
  // kind gets the next script and not itself again.
  const Script script = std::move(scripts.front());
  scripts.pop_front();
  return script(dialog);
}

}  // namespace

void TScriptedUiPort::ShowMessage(TMessageKind kind, const std::string& text, const std::string& details) {
  messages_.push_back({kind, text, details});
}

bool TScriptedUiPort::Confirm(TMessageKind kind, const std::string& text) {
  // Recorded before the queue is looked at, so an unexpected question still appears in Messages().
  messages_.push_back({kind, text});
  if (confirm_answers_.empty()) {
    ADD_FAILURE() << "unexpected question: " << text;
    return false;
  }
  const bool answer = confirm_answers_.front();
  confirm_answers_.pop_front();
  return answer;
}

void TScriptedUiPort::ShowPeriodDialog(TPeriodDialog& dialog) {
  ++period_dialogs_shown_;
  if (period_scripts_.empty()) {
    ADD_FAILURE() << "unexpected period dialog";
    return;
  }
  const TPeriodScript script = std::move(period_scripts_.front());
  period_scripts_.pop_front();
  script(dialog);
  EXPECT_TRUE(dialog.CanClose()) << "the period dialog would stay open";
}

bool TScriptedUiPort::ShowNewPeriodDialog(TNewPeriodDialog& dialog) {
  return Play(new_period_scripts_, dialog, "new-period dialog");
}

bool TScriptedUiPort::ShowNewProfileDialog(TNewProfileDialog& dialog) {
  return Play(new_profile_scripts_, dialog, "new-profile dialog");
}

bool TScriptedUiPort::ShowProfileSettingsDialog(TProfileSettingsDialog& dialog) {
  return Play(profile_settings_scripts_, dialog, "profile-settings dialog");
}

bool TScriptedUiPort::ShowChooseProfileToDownload(TChooseProfileToDownload& dialog) {
  return Play(choose_profile_scripts_, dialog, "profile choice");
}
