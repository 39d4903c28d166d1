// The window "Избор на профил" over a catalogue's entries: titles, the
// count in the footer, the description following the current entry, and
// the two buttons.
#include "app/ui/profiles/choose_profile_window.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QPlainTextEdit>

#include "app/settings/profile_catalogue.h"
#include "app/ui/grid/data_grid.h"
#include "app/ui/main/qt_ui_port.h"
#include "app/util/xml_document.h"
#include "tests/app/ui/support/window_test_base.h"

namespace {

// Loads two entries from XML into the choice object and opens the window over it, reading the
// grid, its footer and the description. The window and the choice object share one current entry:
// moving in the grid changes the description and also what CurrentText() returns. SetUp() loads
// the entries before a test makes its window, and a test that tries both buttons makes a new
// window for each.
class ChooseProfileWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureOffscreenApplication(); }
  void SetUp() override {
    TXmlDocument catalogue(TXmlEscaping::kEntities);
    catalogue.LoadFromString(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><c>"
        "<p Name=\"Общини А\" MirolPName=\"Профил А\" Desc=\"За общините\" url=\"http://x/a\"/>"
        "<p Name=\"Училища\" MirolPName=\"Профил У\" Desc=\"За училищата\" url=\"http://x/u\"/></c>");
    dialog_.Load(catalogue);
  }

  // Finds an action by its visible caption; without a match the result is null, which the caller
  // has to check before triggering it.
  QAction* Button(TFormChooseProfileToDownload& window, const char* caption) {
    for (QAction* action : window.findChildren<QAction*>()) {
      if (action->text() == QString::fromUtf8(caption)) return action;
    }
    return nullptr;
  }

  TChooseProfileToDownload dialog_;
  TQtUiPort port_;
};

TEST_F(ChooseProfileWindowTest, ShowsTheEntriesTheirCountAndTheCurrentDescription) {
  TFormChooseProfileToDownload window(dialog_, port_);
  TGridModel& model = window.Grid().Model();
  // Reads the rows now, without waiting for the event loop, so the tester below starts on a filled
  // model.
  model.Synchronize();
  // In this mode a broken model rule is logged and does not by itself fail the test.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Избор на профил"));
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Профил"));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(),
            QString::fromUtf8("Наименование в \"МИРОЛ Равнение\""));
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.data(model.index(1, 0)).toString(), QString::fromUtf8("Училища"));
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), QString::fromUtf8("Профил У"));
  EXPECT_EQ(model.FooterText(0, 0), QString::fromUtf8("Общ брой:"));
  EXPECT_EQ(model.FooterText(0, 1), QString::fromUtf8("2"));
  EXPECT_TRUE(window.Grid().ReadOnly());

  EXPECT_EQ(window.Description().toPlainText(), QString::fromUtf8("За общините"));
  window.Grid().setCurrentIndex(model.index(1, 0));
  EXPECT_EQ(window.Description().toPlainText(), QString::fromUtf8("За училищата"));
  // The address is read from the choice object, not from the window: it follows the grid's move to
  // the second entry.
  EXPECT_EQ(dialog_.CurrentText("url"), "http://x/u");
}

TEST_F(ChooseProfileWindowTest, ChoiceAcceptsAndCancelRejects) {
  struct TCase {
    const char* button;
    int result;
  };
  // The window is built inside the loop, so the result of the first button cannot pass for that of
  // the second.
  for (const TCase& button : {TCase{"Избор", QDialog::Accepted}, TCase{"Отказ", QDialog::Rejected}}) {
    SCOPED_TRACE(button.button);
    TFormChooseProfileToDownload window(dialog_, port_);
    window.show();
    QAction* action = Button(window, button.button);
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_EQ(window.result(), button.result);
    EXPECT_FALSE(window.isVisible());
  }
}

}  // namespace
