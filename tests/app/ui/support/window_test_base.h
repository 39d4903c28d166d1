// What the main window's offscreen tests share: the application object, a
// port that chooses a 9-month period of 2024 and records its boxes, and a
// fixture with a fresh database named in its own settings file.
#ifndef MIROL_TESTS_APP_UI_SUPPORT_WINDOW_TEST_BASE_H
#define MIROL_TESTS_APP_UI_SUPPORT_WINDOW_TEST_BASE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/main/qt_ui_port.h"
#include "platform/io/settings_store.h"
#include "platform/io/temp_files.h"

class TPeriodDialog;

// Makes the offscreen application object when the process has none; it
// lives as long as the process.
void EnsureOffscreenApplication();

// Chooses a 9-month period of 2024 and answers every question with Cancel;
// the question with "Да" and "Не" is recorded apart and answered with
// yes_no_answer.
class TPeriodChoosingPort : public TQtUiPort {
 public:
  using TQtUiPort::ShowMessage;
  void ShowMessage(TMessageKind, const std::string& text, const std::string& details) override {
    messages.push_back(text);
    this->details.push_back(details);
  }
  bool Confirm(TMessageKind, const std::string& text) override {
    messages.push_back(text);
    details.emplace_back();
    return false;
  }
  bool AskYesNo(TMessageKind, const std::string& text) override {
    questions.push_back(text);
    return yes_no_answer;
  }
  std::vector<std::string> questions;
  bool yes_no_answer = true;
  void ShowPeriodDialog(TPeriodDialog& dialog) override;

  std::vector<std::string> messages;
  std::vector<std::string> details;  // of each message shown, "" for a question
  // The year of the period added at start-up: a period that exists is
  // refused, so a test that starts twice on one database gives another.
  int year = 2024;
};

// A new database "test.mldb" in a temporary folder, named by "user.ini".
class TWindowTestBase : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;

  std::string Path(const std::string& name) const { return folder_.Path() + name; }
  TSettingsStore Store() const { return TSettingsStore(Path("user.ini"), ""); }

  TTempFolder folder_{""};
};

#endif  // MIROL_TESTS_APP_UI_SUPPORT_WINDOW_TEST_BASE_H
