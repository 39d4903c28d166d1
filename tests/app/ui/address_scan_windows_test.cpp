// The address scans' windows: the paragraph-choice window showing the
// candidates and the row's accounts and reporting the candidate current when
// it closes (also when closed without "Избор"), and the window "Липсващи".
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>

#include "app/ui/inputs/missing_window.h"
#include "app/ui/inputs/paragraph_choice_window.h"
#include "app/ui/inputs/qt_address_scan_port.h"

namespace {

// Drives the two scan windows offscreen, the choice window both directly and through the port, the
// list of missing lines through the port alone. A port call blocks until its window closes, so a
// test first queues an action with WhenModal() and then makes the call. The action runs in the
// window's event loop, reads or selects something and closes the window. What the port returns, or
// the text copied out, is checked after that.
class AddressScanWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt allows one application object in a process, so an existing one is reused; app_ then stays
    // null and the teardown destroys nothing.
    if (QApplication::instance() != nullptr) return;
    // Set before the application is constructed, because Qt chooses its platform there. A value
    // already in the environment wins.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "tests_app_ui";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { app_.reset(); }

  // Runs `act` on the modal window once it is shown.
  static void WhenModal(std::function<void(QWidget&)> act) {
    // Captured by value: the parameter is gone by the time the timer fires.
    QTimer::singleShot(0, [act] {
      QWidget* window = QApplication::activeModalWidget();
      ASSERT_NE(window, nullptr);
      act(*window);
    });
  }

  static TParagraphChoice Choice() {
    TParagraphChoice choice;
    choice.caption = "Изберете параграф за ред:2(Разходи)";
    choice.candidates = {{"20-00", "F7", "Първи"}, {"20-00", "F8", "Втори"}};
    // One account has a code that is shown in words ("KSDT" as "КС Дебит"), the other a code that
    // is shown as it stands ("XX").
    choice.accounts = {{"6020", "Разходи за", "KSDT", "+"}, {"7011", "Приходи", "XX", "-"}};
    return choice;
  }

  static std::unique_ptr<QApplication> app_;
};

std::unique_ptr<QApplication> AddressScanWindowsTest::app_;

TEST_F(AddressScanWindowsTest, ChoiceWindowShowsTheCandidatesAndTheRowsAccounts) {
  TParagraphChoiceWindow window(Choice());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Изберете параграф за ред:2(Разходи)"));
  QTableWidget& candidates = window.Candidates();
  ASSERT_EQ(candidates.rowCount(), 2);
  EXPECT_EQ(candidates.item(1, 0)->text(), QStringLiteral("20-00"));
  // The columns do not follow the order of the initialiser: its third value stands in column 1 and
  // its second in column 2.
  EXPECT_EQ(candidates.item(1, 1)->text(), QStringLiteral("Втори"));
  EXPECT_EQ(candidates.item(1, 2)->text(), QStringLiteral("F8"));
  QTableWidget& accounts = window.Accounts();
  ASSERT_EQ(accounts.rowCount(), 2);
  EXPECT_EQ(accounts.item(0, 2)->text(), QStringLiteral("КС Дебит"));
  EXPECT_EQ(accounts.item(1, 2)->text(), QStringLiteral("XX"));
  EXPECT_EQ(accounts.item(1, 3)->text(), QStringLiteral("-"));
  EXPECT_EQ(window.CurrentCandidate(), 0u);
  const auto buttons = window.findChild<QDialogButtonBox*>()->buttons();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->text(), QStringLiteral("Избор"));
}

TEST_F(AddressScanWindowsTest, PortReturnsTheCandidateCurrentWhenTheWindowCloses) {
  TQtAddressScanPort port(nullptr);
  WhenModal([](QWidget& window) {
    auto& choice = static_cast<TParagraphChoiceWindow&>(window);
    // Row 1, because row 0 is current from the start and would be returned even if the selection
    // were ignored.
    choice.Candidates().selectRow(1);
    choice.findChild<QDialogButtonBox*>()->buttons()[0]->click();
  });
  EXPECT_EQ(port.ChooseParagraph(Choice()), 1u);
  // Closed without "Избор": the first, which is current when it opens.
  WhenModal([](QWidget& window) { window.close(); });
  EXPECT_EQ(port.ChooseParagraph(Choice()), 0u);
}

TEST_F(AddressScanWindowsTest, MissingWindowListsTheLinesAndCloses) {
  TQtAddressScanPort port(nullptr);
  QString shown;
  WhenModal([&shown](QWidget& window) {
    auto& missing = static_cast<TMissingWindow&>(window);
    EXPECT_EQ(missing.windowTitle(), QStringLiteral("Липсващи"));
    EXPECT_TRUE(missing.Text().isReadOnly());
    shown = missing.Text().toPlainText();
    const auto buttons = missing.findChild<QDialogButtonBox*>()->buttons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Изход"));
    buttons[0]->click();
  });
  port.ShowMissing({"Не са намерени следните параграфи:", "30-30", "77-77"});
  // The lines are joined by line feeds, with none after the last.
  EXPECT_EQ(shown, QStringLiteral("Не са намерени следните параграфи:\n30-30\n77-77"));
}

}  // namespace
