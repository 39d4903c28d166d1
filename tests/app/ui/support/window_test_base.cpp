/*
 * Prepares the window tests: the suite's setup makes the application and Firebird's lock folder,
 * then each test gets its own database and settings file.
 */
#include "tests/app/ui/support/window_test_base.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/schema/database_file.h"
#include "app/profiles/period_dialog.h"

void EnsureOffscreenApplication() {
  if (QApplication::instance() != nullptr) return;
  // Static because QApplication keeps references to argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "tests_app_ui";
  static char* argv[] = {name, nullptr};
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  new QApplication(argc, argv);
}

void TPeriodChoosingPort::ShowPeriodDialog(TPeriodDialog& dialog) {
  dialog.AddPeriod(9, year);
  dialog.Choose();
}

void TWindowTestBase::SetUpTestSuite() {
  EnsureOffscreenApplication();
  const std::string lock = PrivateTempFolder() + "firebird-lock";
  std::filesystem::create_directories(lock);
  // Set before SetUp creates the first database, as Firebird takes its lock folder from the
  // environment.
  setenv("FIREBIRD_LOCK", lock.c_str(), 1);
}

void TWindowTestBase::SetUp() {
  CreateDatabaseFile(Path("test.mldb"));
  std::ofstream(Path("user.ini")) << "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=" << Path("test.mldb") << "\n";
}
