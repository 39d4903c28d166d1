// The about box offscreen: the version label, the two pages with the tabs at
// the bottom, the maker's link, the licences of the libraries, "Затваряне",
// and the main window's "За програмата" showing it modally.
#include "app/ui/main/about_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>

#include "app/module/main_module.h"
#include "app/desktop/startup.h"
#include "app/ui/main/main_window.h"
#include "app/user/user_settings.h"
#include "app/data/version.h"
#include "platform/io/settings_store.h"
#include "tests/app/ui/support/window_test_base.h"

namespace {

// Reads the about box's widgets directly and closes it by clicking its button, first with the box
// built on its own and then with the main window opening it. Both fixtures rely on an offscreen
// application that exists before a widget is made. The last test also needs a port, settings, a
// module and a startup run. There the box is modal, so the test queues its look at the box before
// it triggers the action and compares what it saw afterwards.
class AboutBoxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureOffscreenApplication(); }
};
using AboutBoxWindowTest = TWindowTestBase;

TEST_F(AboutBoxTest, ShowsTheVersionTheMakersLinkAndTheLibrariesLicences) {
  TAboutBox box(QStringLiteral("https://example.test/mirol"));
  EXPECT_EQ(box.windowTitle(), QString::fromUtf8("За програмата"));
  EXPECT_EQ(box.VersionLabel()->text(), QString::fromUtf8("версия: ") + QString::fromUtf8(kProgramVersion));
  // alignment() is a set of flags, so the mask tests the right-hand bit and leaves the vertical
  // alignment free.
  EXPECT_TRUE(box.VersionLabel()->alignment() & Qt::AlignRight);
  EXPECT_EQ(box.Pages()->tabPosition(), QTabWidget::South);
  ASSERT_EQ(box.Pages()->count(), 2);
  EXPECT_EQ(box.Pages()->tabText(0), QString::fromUtf8("За програмата"));
  EXPECT_EQ(box.Pages()->tabText(1), QString::fromUtf8("Лицензи"));
  EXPECT_TRUE(box.Link()->openExternalLinks());
  EXPECT_TRUE(box.Link()->text().contains("href=\"https://example.test/mirol\""));

  // Compared as plain text, so markup inside a name cannot hide it from the search.
  const QString licences = box.Licences()->toPlainText();
  EXPECT_TRUE(box.Licences()->isReadOnly());
  for (const char* expected : {"Qt 6", "GNU Lesser General Public License", "Firebird 3",
                               "InterBase Public License", "zlib", "bzip2", "ICU", "OpenSSL 3",
                               "Apache License 2.0", "Expat", "libzip", "libxlsxwriter"}) {
    EXPECT_TRUE(licences.contains(QString::fromUtf8(expected))) << expected;
  }
  // The Qt the program runs with is named with its version.
  EXPECT_TRUE(licences.contains(QString::fromLatin1(qVersion())));

  box.show();
  auto* close = box.findChild<QPushButton*>("CloseButton");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), QString::fromUtf8("Затваряне"));
  close->click();
  EXPECT_EQ(box.result(), QDialog::Accepted);
  EXPECT_FALSE(box.isVisible());
}

TEST_F(AboutBoxTest, WithoutAWebAddressShowsNoLink) {
  // The braces matter: with parentheses this would declare a function instead of an object.
  TAboutBox box{QString()};
  EXPECT_TRUE(box.Link()->text().isEmpty());
}

TEST_F(AboutBoxWindowTest, TheMainWindowShowsTheBoxModallyEvenWithoutADatabase) {
  TPeriodChoosingPort port;
  TUserSettings settings(Path("Mirol.xml"));
  TMainModule module(port, settings, {"0042", "Община Тест", "https://example.test/", ""});
  TFormMain window(module, port);
  // The rest of the test holds for this outcome: without a database the action below must still be
  // enabled.
  ASSERT_EQ(RunStartup(module, port, {}, TSettingsStore("", "")), TStartupOutcome::kNoDatabase);
  window.Refresh();
  QAction* about = window.Action("acAbout");
  ASSERT_TRUE(about->isEnabled());
  EXPECT_EQ(about->text(), QString::fromUtf8("За програмата"));
  QString shown;
  // trigger() does not return while the box is open, so this has to be queued first; the timer
  // then fires in the box's own event loop.
  QTimer::singleShot(0, [&shown] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // Copied out so that it can be compared once the box has closed.
    shown = box->findChild<QLabel*>("MakerLink")->text();
    box->findChild<QPushButton*>("CloseButton")->click();
  });
  about->trigger();
  EXPECT_TRUE(shown.contains("https://example.test/"));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  port.messages.clear();
  EXPECT_TRUE(window.close());
}

}  // namespace
