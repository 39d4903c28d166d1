// The Qt side of reading data: filter texts in Qt's form, the progress
// dialog drawing its state without a way to close it, the path label
// shortening a long path in its middle, and the message boxes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/inputs/input_paths.h"
#include "app/ui/common/file_dialogs.h"
#include "app/ui/main/path_label.h"
#include "app/ui/main/qt_translations.h"
#include "app/ui/main/qt_ui_port.h"
#include "app/ui/inputs/progress_dialog_widget.h"
#include "app/ui/inputs/qt_read_data_port.h"
#include "app/ui/inputs/window_download.h"
#include "platform/data/db_error.h"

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

// Qt's own buttons and file dialogs spoke English.
TEST_F(ReadingDialogsTest, QtsOwnTextsAreInBulgarian) {
  QCoreApplication& application = *QCoreApplication::instance();
  ASSERT_TRUE(InstallBulgarianQtTranslations(application));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Отказ");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes").toStdString(), "&Да");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), "Преглед на:");
  for (QTranslator* translator : application.findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Cancel");
}

// The technical text behind a failure followed the Bulgarian sentence in
// the box itself, in English.
TEST_F(ReadingDialogsTest, AMessageBoxShowsTheSentenceAloneAndFoldsTheTechnicalTextAway) {
  QCoreApplication& application = *QCoreApplication::instance();
  InstallBulgarianQtTranslations(application);
  struct TSeen {
    std::string text;
    std::string details;
    std::vector<std::string> buttons;
    bool details_shown = true;
  };
  const auto show = [](const std::string& details) {
    TSeen seen;
    QTimer::singleShot(0, [&seen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      seen.text = box->text().toStdString();
      seen.details = box->detailedText().toStdString();
      for (QAbstractButton* button : box->buttons()) {
        seen.buttons.push_back(button->text().toStdString());
        if (box->buttonRole(button) == QMessageBox::ActionRole) seen.details_shown = false;
      }
      box->done(QMessageBox::Ok);
    });
    TQtUiPort port;
    port.ShowMessage(TMessageKind::kError, "Файлът „/d/а.dbf“ не може да бъде прочетен.", details);
    return seen;
  };
  const TSeen with = show("File \"/d/а.dbf\" is shorter than its header declares");
  EXPECT_EQ(with.text, "Файлът „/d/а.dbf“ не може да бъде прочетен.");
  EXPECT_EQ(with.details, "File \"/d/а.dbf\" is shorter than its header declares");
  EXPECT_NE(std::find(with.buttons.begin(), with.buttons.end(), kShowDetailsCaption), with.buttons.end());
  EXPECT_FALSE(with.details_shown);
  const TSeen without = show("");
  EXPECT_EQ(without.details, "");
  EXPECT_EQ(std::find(without.buttons.begin(), without.buttons.end(), kShowDetailsCaption), without.buttons.end());
  for (QTranslator* translator : application.findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

// Replacing a profile from a file, erasing a period's data and deleting a
// profile went ahead on Enter. Every question before data is deleted or
// replaced asks through the port's Confirm, whose box keeps the data on
// Enter, Escape and its close box; only a click on OK goes ahead. The
// yes-or-no question keeps to "Не" the same way.
TEST_F(ReadingDialogsTest, AQuestionBeforeDataIsDestroyedKeepsItOnEnterEscapeAndClose) {
  enum class TPress { kEnter, kEscape, kClose, kYes };
  const auto answer = [](bool yes_no, TPress press) {
    QTimer::singleShot(0, [press] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      switch (press) {
        case TPress::kEnter:
          QTest::keyClick(box, Qt::Key_Return);
          break;
        case TPress::kEscape:
          QTest::keyClick(box, Qt::Key_Escape);
          break;
        case TPress::kClose:
          box->close();
          break;
        case TPress::kYes:
          for (QAbstractButton* button : box->buttons()) {
            const QMessageBox::ButtonRole role = box->buttonRole(button);
            if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) button->click();
          }
          break;
      }
    });
    TQtUiPort port;
    return yes_no ? port.AskYesNo(TMessageKind::kConfirmation, "Да се отхвърлят ли промените?")
                  : port.Confirm(TMessageKind::kWarning, "Сигурни ли сте, че искате да изтриете профил: А");
  };
  for (const bool yes_no : {false, true}) {
    SCOPED_TRACE(yes_no ? "AskYesNo" : "Confirm");
    EXPECT_FALSE(answer(yes_no, TPress::kEnter));
    EXPECT_FALSE(answer(yes_no, TPress::kEscape));
    EXPECT_FALSE(answer(yes_no, TPress::kClose));
    EXPECT_TRUE(answer(yes_no, TPress::kYes));
  }
}

TEST_F(ReadingDialogsTest, TheWorkbookFilterOffersBothFormatsInEitherCase) {
  EXPECT_EQ(QtFileFilter(kWorkbookFilter).toStdString(),
            "MS Excel файлове (*.xls *.xlsx *.XLS *.XLSX);;Всички файлове (*.*)");
}

// The choosers opened in the program's working folder.
TEST_F(ReadingDialogsTest, AChooserStartsWhereTheCurrentInputLies) {
  const QString root = QDir::tempPath() + "/mirol-start-" + QString::number(QCoreApplication::applicationPid());
  ASSERT_TRUE(QDir().mkpath(root + "/входни"));
  ASSERT_TRUE(QDir().mkpath(root + "/последна"));
  const QString file = root + "/входни/отчет б3.xlsx";
  QFile(file).open(QIODevice::WriteOnly);
  const QString inputs = root + "/входни";
  const QString last = root + "/последна";
  const auto Utf8 = [](const QString& text) { return text.toStdString(); };
  struct Case {
    std::string current;
    QString last_folder;
    QString start;
  };
  const Case cases[] = {
      {Utf8(file), last, inputs},                          // an existing file: its folder
      {Utf8(inputs), last, inputs},                        // an existing folder: itself
      {Utf8(root + "/входни/изтрит.xls"), last, inputs},   // a file gone: its folder still
      {Utf8(root + "/няма/отчет.xls"), last, last},        // its folder gone: the last one
      {"/не е избран/", last, last},                       // the placeholder
      {"отчет.xls", last, last},                           // no folder of its own
      {"", last, last},
      {"", "", QDir::homePath()},
      {"", root + "/изтрита", QDir::homePath()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current + " / " + Utf8(c.last_folder));
    EXPECT_EQ(DialogStartFolder(c.current, c.last_folder), c.start);
  }
  QDir(root).removeRecursively();
}

TEST_F(ReadingDialogsTest, TheProgressDialogDrawsItsStateAndCannotBeClosed) {
  TProgressDialogWidget dialog;
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Прочитане на данни");
  struct Case {
    TProgressState state;
    int minimum, maximum, value;
  };
  const Case cases[] = {
      {{"Отваряне на работната книга", 0, 1, 0}, 0, 1, 0},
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
  // A read has no cancel button and cannot be closed.
  EXPECT_FALSE(dialog.CancelButton()->isVisibleTo(&dialog));
  dialog.close();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.Cancelled());
}

// The catalogue download could not be stopped: its dialog offers "Отказ",
// and the button, Escape and the close box each ask the download to stop;
// made cancellable anew, the dialog starts uncancelled.
TEST_F(ReadingDialogsTest, ADownloadsProgressDialogCanBeCancelled) {
  TProgressDialogWidget dialog;
  const std::function<void()> presses[] = {
      [&] { dialog.CancelButton()->click(); },
      [&] { QTest::keyClick(&dialog, Qt::Key_Escape); },
      [&] { dialog.close(); },
  };
  for (const auto& press : presses) {
    dialog.ShowState({"Изтегляне на каталога с профили от „http://x/p.xml“", 0, 0, 0});
    dialog.SetCancellable(true);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.CancelButton()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.CancelButton()->text().toStdString(), "Отказ");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_FALSE(dialog.Cancelled());
    press();
    EXPECT_TRUE(dialog.Cancelled());
    EXPECT_TRUE(dialog.isVisible());  // the download decides when it goes
    dialog.SetCancellable(false);
    EXPECT_FALSE(dialog.CancelButton()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.isModal());
    dialog.hide();
  }
}

// A fetching that reports steps until it is stopped, as a silent server's.
class TEndlessFetch : public TUrlDownload {
 public:
  void Download(const std::string&, const std::string&, const TDownloadProgress& progress) override {
    for (steps = 0; steps < 100000; ++steps) progress(0, 0);
  }
  int steps = 0;
};

// The window froze while the catalogue downloaded. The window's download
// processes events between the fetching's steps, so a click on "Отказ"
// arrives and stops it silently; the dialog is a read's again afterwards.
TEST_F(ReadingDialogsTest, TheWindowsDownloadRepaintsAndStopsOnCancel) {
  QWidget window;
  TQtReadDataPort port(&window);
  port.ShowProgress({"Изтегляне на профила от „http://x/a.mcf“", 0, 0, 0});
  TProgressDialogWidget* dialog = port.ProgressDialog();
  ASSERT_NE(dialog, nullptr);
  TEndlessFetch fetch;
  TWindowDownload download(fetch, port);
  int reported = 0;
  bool clicked = false;
  QTimer::singleShot(0, [&] {
    clicked = dialog->CancelButton()->isVisible();
    dialog->CancelButton()->click();
  });
  EXPECT_THROW(download.Download("http://x/a.mcf", "/nonexistent/a.mcf", [&](std::int64_t, std::int64_t) { ++reported; }),
               EAbort);
  EXPECT_TRUE(clicked);
  EXPECT_GT(reported, 0);
  EXPECT_LT(fetch.steps, 100000);
  EXPECT_FALSE(dialog->CancelButton()->isVisibleTo(dialog));
  port.HideProgress();
}

TEST_F(ReadingDialogsTest, ALongPathGivesItsMiddleToAnEllipsis) {
  TPathLabel label;
  const QString path = QString::fromUtf8("/home/счетоводител/Документи/Отчети/2024/Деветмесечие/"
                                         "Оборотна ведомост 30.09.2024.xlsx");
  label.setText(path);
  label.resize(label.fontMetrics().horizontalAdvance(path) + 10, 20);
  EXPECT_EQ(label.ShownText(), path);
  label.resize(label.fontMetrics().horizontalAdvance(path) / 2, 20);
  const QString shown = label.ShownText();
  EXPECT_EQ(label.text(), path);
  ASSERT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
  EXPECT_GT(ellipsis, 0);
  EXPECT_TRUE(path.startsWith(shown.left(ellipsis)));
  EXPECT_TRUE(path.endsWith(shown.mid(ellipsis + 1)));
  EXPECT_LT(shown.size(), path.size());
  EXPECT_EQ(label.minimumSizeHint().width(), 1);
}

}  // namespace
