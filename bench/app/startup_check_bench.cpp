// The cost of the start-up check of the database file on a clean start:
// opening and closing the connection of a program database, against the
// same with the check between them (the check on a clean file: the sweep
// interval and the transaction counters read, one transaction started and
// committed). Prints the medians of both, the check's own median and the
// ratio. The file has had a read stored and was closed cleanly.
//
// Usage: startup_check_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/schema/database_check.h"
#include "app/inputs/read_data.h"
#include "bench/app/bench_options.h"
#include "platform/firebird/fb_database.h"
#include "tests/app/support/balance_export_profile.h"
#include "tests/app/support/started_module.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = IntOption(argc, argv, "--runs", 41);
  TStartedModule m;
  SetUpBalanceExportProfile(m, 4000);
  ReadData(m.Module(), m.Ui());
  m.Module().Shutdown();
  m.Module().Database().Close();
  const std::string path = m.DatabasePath();

  std::vector<double> plain, checked, check_alone;
  int unclean = 0;
  for (int run = 0; run < runs; ++run) {
    {
      TFbDatabase database;
      database.SetDatabaseName(path);
      const auto start = std::chrono::steady_clock::now();
      database.Open();
      database.Close();
      plain.push_back(MillisecondsSince(start));
    }
    {
      TFbDatabase database;
      database.SetDatabaseName(path);
      const auto start = std::chrono::steady_clock::now();
      database.Open();
      const auto check_start = std::chrono::steady_clock::now();
      if (CheckDatabaseAtStartup(database).unclean_end) ++unclean;
      check_alone.push_back(MillisecondsSince(check_start));
      database.Close();
      checked.push_back(MillisecondsSince(start));
    }
  }
  std::printf("%d clean starts of a %.2f MB database (%d found unclean)\n", runs,
              static_cast<double>(DatabaseFileSize(path)) / (1024.0 * 1024.0), unclean);
  std::printf("open + close:               median %.3f ms\n", Median(plain));
  std::printf("open + check + close:       median %.3f ms\n", Median(checked));
  std::printf("the check alone:            median %.3f ms\n", Median(check_alone));
  std::printf("ratio with / without check: %.3f\n", Median(checked) / Median(plain));
  return 0;
}
