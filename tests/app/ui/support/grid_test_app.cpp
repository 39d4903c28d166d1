/*
 * Counts the suites that share one QApplication, creating it only when the process has none; the
 * last release destroys just the application made here and leaves any other alone.
 */
#include "grid_test_app.h"

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace {

int argc = 1;
char name[] = "tests_app_ui";
char* argv[] = {name, nullptr};
std::unique_ptr<QApplication> owned;  // the application this file made, if any
int users = 0;

}  // namespace

void AcquireGridTestApp() {
  ++users;
  if (QApplication::instance() != nullptr) return;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  owned = std::make_unique<QApplication>(argc, argv);
}

void ReleaseGridTestApp() {
  if (--users > 0) return;
  owned.reset();
}
