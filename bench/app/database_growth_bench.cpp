// Database growth over repeated reads: "Прочитане на данни" run many times
// in one session of the program, on a profile whose trial balance has a few
// thousand lines (read from a DBF export). Every read replaces the period's
// lines; the file should reuse the space of the lines it replaced instead
// of growing with every read. Prints the file's size after the first read,
// after a few reads (when the space the reads replace is in use once) and
// every so often to the end, and the ratio of the last to the early size.
//
// Usage: database_growth_bench [--reads N] [--accounts N]
#include <chrono>
#include <cstdio>

#include "app/inputs/read_data.h"
#include "bench/app/bench_options.h"
#include "tests/app/support/balance_export_profile.h"
#include "tests/app/support/started_module.h"

namespace {

double Megabytes(std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main(int argc, char** argv) {
  const int reads = IntOption(argc, argv, "--reads", 150);
  const int accounts = IntOption(argc, argv, "--accounts", 4000);
  TStartedModule m;
  SetUpBalanceExportProfile(m, accounts);
  const std::int64_t before = DatabaseFileSize(m.DatabasePath());
  std::printf("database before the first read: %.2f MB\n", Megabytes(before));
  constexpr int kEarlyReads = 3;
  std::int64_t early = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int read = 1; read <= reads; ++read) {
    ReadData(m.Module(), m.Ui());
    if (!m.Port().Messages().empty()) {
      std::fprintf(stderr, "the read said: %s\n", m.Port().Messages().back().text.c_str());
      return 1;
    }
    const std::int64_t size = DatabaseFileSize(m.DatabasePath());
    if (read == kEarlyReads) early = size;
    if (read == 1 || read == kEarlyReads || read % 25 == 0 || read == reads) {
      std::printf("after read %3d: %.2f MB\n", read, Megabytes(size));
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::int64_t last = DatabaseFileSize(m.DatabasePath());
  std::printf("%d reads of %s trial-balance lines (%s stored) in %.1f s\n", reads, std::to_string(accounts).c_str(),
              m.Scalar("select count(*) from tbalance").c_str(), seconds);
  if (early > 0) std::printf("ratio size after %d reads / after %d reads: %.2f\n", reads, kEarlyReads,
                             static_cast<double>(last) / static_cast<double>(early));
  return 0;
}
