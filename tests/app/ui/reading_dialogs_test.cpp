// The Qt side of reading data: filter texts in Qt's form, and the progress
// dialog drawing its state without a way to close it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <cstdlib>
#include <memory>

#include "app/ui/file_dialogs.h"
#include "app/ui/progress_dialog_widget.h"

namespace {

class ReadingDialogsTest : public ::testing::Test {
 protected:
  // An application of the suite's own when the process has none yet; gone
  // at the suite's end, so suites that make theirs later still can.
  static void SetUpTestSuite() {
    if (QApplication::instance() != nullptr) return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "tests_app_ui";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { app_.reset(); }

  static std::unique_ptr<QApplication> app_;
};

std::unique_ptr<QApplication> ReadingDialogsTest::app_;

TEST_F(ReadingDialogsTest, FilterTextsBecomeQtFilters) {
  struct Case {
    const char* filter;
    const char* qt;
  };
  const Case cases[] = {
      {"MS Excel файлове(*.xls)|*.xls|Всички файлове (*.*)|*.*",
       "MS Excel файлове (*.xls);;Всички файлове (*.*)"},
      {"Всички файлове (*.*)|*.*", "Всички файлове (*.*)"},
      {"DBF файлове (*.dbf)|*.dbf", "DBF файлове (*.dbf)"},
      {"Таблици|*.xls;*.xlsx", "Таблици (*.xls *.xlsx)"},
      {"Отчети (стари)|*.mrf", "Отчети (*.mrf)"},
      {"", ""},
      {"Без маска", ""},  // a caption without its mask is left out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(QtFileFilter(c.filter).toStdString(), c.qt);
  }
}

TEST_F(ReadingDialogsTest, TheProgressDialogDrawsItsStateAndCannotBeClosed) {
  TProgressDialogWidget dialog;
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Прочитане на данни");
  EXPECT_TRUE(dialog.findChildren<QPushButton*>().isEmpty());  // no cancel button
  struct Case {
    TProgressState state;
    int minimum, maximum, value;
  };
  const Case cases[] = {
      {{"Стартиране на MS Excel", 0, 1, 0}, 0, 1, 0},
      {{"Прочитане на касов отчет (B3).", 0, 18, 7}, 0, 18, 7},
      {{"Прочитане на Оборотна ведомост (TRIAL-BALANCE).", 5, 15, 15}, 5, 15, 15},
      {{"x", 5, 15, 99}, 5, 15, 15},   // drawn within the range
      {{"x", 8, 7, 8}, 8, 8, 8},       // a range upside down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state.text);
    dialog.ShowState(c.state);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Text().toStdString(), c.state.text);
    EXPECT_EQ(dialog.Minimum(), c.minimum);
    EXPECT_EQ(dialog.Maximum(), c.maximum);
    EXPECT_EQ(dialog.Value(), c.value);
  }
  dialog.close();
  EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
