// The scope guard: when its action runs, and that nothing escapes it.
#include "platform/io/scope_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Puts a scope guard through both ways of leaving a block, with and without a dismissal and with
// an action that throws. Every table row runs the same block and then compares how often the
// action ran and whether the operation's exception arrived.
enum class TLeave { kReturn, kException };

struct TGuardCase {
  const char* name;
  TLeave leave;
  bool dismiss;
  bool action_throws;
  int expected_runs;
};

const TGuardCase kCases[] = {
    {"a return runs the action", TLeave::kReturn, false, false, 1},
    {"an exception runs the action", TLeave::kException, false, false, 1},
    {"a dismissed guard does nothing", TLeave::kReturn, true, false, 0},
    {"dismissed, also on an exception", TLeave::kException, true, false, 0},
    {"a throwing action is swallowed on return", TLeave::kReturn, false, true, 1},
    {"a throwing action does not end the program while unwinding", TLeave::kException, false, true, 1},
};

TEST(ScopeGuardTest, TheActionRunsOnceUnlessDismissedAndNeverThrows) {
  for (const TGuardCase& test_case : kCases) {
    int runs = 0;
    bool caught = false;
    try {
      TScopeGuard guard([&] {
        // Counted before the throw, so a failing action still shows as one run.
        ++runs;
        if (test_case.action_throws) throw std::runtime_error("unlock failed");
      });
      if (test_case.dismiss) guard.Dismiss();
      // The guard is destroyed during unwinding; an exception leaving its destructor then would
      // end in std::terminate.
      if (test_case.leave == TLeave::kException) throw std::logic_error("the operation failed");
    } catch (const std::logic_error&) {
      caught = true;
    }
    EXPECT_EQ(runs, test_case.expected_runs) << test_case.name;
    // Only the operation's own exception comes out, never the action's.
    EXPECT_EQ(caught, test_case.leave == TLeave::kException) << test_case.name;
  }
}

}  // namespace
