#include "tests/app/support/scripted_ui_port.h"

#include <gtest/gtest.h>

#include "app/period_dialog.h"

void TScriptedUiPort::ShowMessage(TMessageKind kind, const std::string& text) {
  messages_.push_back({kind, text});
}

bool TScriptedUiPort::Confirm(TMessageKind kind, const std::string& text) {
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
