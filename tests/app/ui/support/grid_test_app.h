// The application object the grid's widget tests need: created offscreen by
// the first suite that asks when the process has none, and destroyed by
// that suite's end, so suites that make their own keep working.
#ifndef MIROL_TESTS_APP_UI_SUPPORT_GRID_TEST_APP_H
#define MIROL_TESTS_APP_UI_SUPPORT_GRID_TEST_APP_H

// Call from SetUpTestSuite / TearDownTestSuite.
void AcquireGridTestApp();
void ReleaseGridTestApp();

#endif  // MIROL_TESTS_APP_UI_SUPPORT_GRID_TEST_APP_H
