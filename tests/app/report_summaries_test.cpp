// The distribution summary of the report's TBALANCE section, one account per
// case of its condition table, on a started module; the added and
// hand-entered summaries are checked in the stored report of
// save_report_test.cpp.
#include "app/report/report_summaries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "app/module/main_module.h"
#include "tests/app/support/started_module.h"

namespace {

struct TSummaryCase {
  const char* smetka;
  const char* line;           // nsdt, nskt, obdt, obkt, ksdt, kskt; nullptr: no line
  const char* distributions;  // "column value" pairs
  const char* sum;            // nullptr: no summary line
  const char* izmenenie;
};

const TSummaryCase kCases[] = {
    {"4101", "100, 0, 50, 20, 130, 0", "OBKT 30", "-30", "30"},  // debit balance
    {"4102", "0, 200, 10, 30, 0, 220", "OBDT 5", "-5", "20"},    // credit balance
    {"4103", "10, 0, 1, 16, 0, 5", "OBDT 2", "2", "15"},         // debit turned credit
    {"4104", "0, 7, 3, 1, 4, 0", "OBKT 6", "-6", "2"},           // credit turned debit
    {"4105", "0, 7, 3, 1, 4, 0", "KSDT 6", nullptr, nullptr},    // no turnover column
    {"4106", nullptr, "OBDT 6", nullptr, nullptr},               // no trial-balance line
    {"4107", "5, 0, 2, 9, 5, 0", "OBDT 1 OBKT 4", "-3", "-7"},   // two on one account
    {"4108", "null, null, 2, 1, null, null", "OBDT 1,5", "0", "1"},  // nulls count as 0
};

TEST(ReportSummariesTest, DistributionSummaryFollowsTheConditionTable) {
  TStartedModule module;
  const std::string profile = std::to_string(module.ProfileId());
  const std::string period = std::to_string(module.PeriodId());
  module.Exec("insert into \"ROWS\" (row_id, profile_id, row_number) values (1, " + profile + ", 1)");
  int sm_id = 0;
  for (const TSummaryCase& test : kCases) {
    ++sm_id;
    module.Exec("insert into smetkoplan (sm_id, sm_smetka, sm_smetka_value_col) values (" +
                std::to_string(sm_id) + ", '" + test.smetka + "', 'OBDT')");
    if (test.line) {
      module.Exec("insert into tbalance (profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, ksdt, "
                  "kskt) values (" + profile + ", " + period + ", '" + test.smetka + "', " +
                  test.line + ")");
    }
    std::istringstream pairs(test.distributions);
    std::string column;
    std::string value;
    while (pairs >> column >> value) {
      std::replace(value.begin(), value.end(), ',', '.');
      module.Exec("insert into razlika (row_id, sm_id, sm_val_kol, r_value, period_id) values (1, " +
                  std::to_string(sm_id) + ", '" + column + "', " + value + ", " + period + ")");
    }
  }
  // Added accounts (TIP 1) of the same accounts are no distributions.
  module.Exec("insert into razlika (row_id, sm_id, sm_val_kol, r_value, tip, period_id) values "
              "(1, 1, 'OBDT', 1000, 1, " + period + ")");

  const auto lines = DistributionSummary(module.Module().Transaction(), module.ProfileId(),
                                         module.PeriodId());
  std::size_t line_idx = 0;
  for (const TSummaryCase& test : kCases) {
    if (!test.sum) continue;
    ASSERT_LT(line_idx, lines.size()) << test.smetka;
    const TDistributionSummaryLine& line = lines[line_idx++];
    EXPECT_EQ(line.smetka, test.smetka);
    EXPECT_EQ(line.sum.ToString(), test.sum) << test.smetka;
    EXPECT_EQ(line.izmenenie.ToString(), test.izmenenie) << test.smetka;
  }
  EXPECT_EQ(line_idx, lines.size());
}

}  // namespace
