// Read-data benchmark: "Прочитане на данни" for a profile of 500 paragraphs
// over a paragraph export (kind PBcomS2001) of 1,000,000 records, the whole
// action (the export imported into the engine, one SUM per paragraph, the
// values stored in the database and committed). The peer is the import of
// the same export into an engine table alone: the action should cost little
// more, the per-paragraph sums being index look-ups and not 500 scans of the
// export. Prints both times and the ratio action / import for each size, and
// the growth exponent of the action over the sizes (a least-squares line
// through log records, log seconds; goal: linear, near 1).
//
// Usage: read_data_bench [--records N] [--paragraphs N]
//   without --records: 250,000, 500,000, 750,000 and 1,000,000 records.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/inputs/read_data.h"
#include "bench/app/bench_options.h"
#include "bench/growth_exponent.h"
#include "dbf/table/dbf_table.h"
#include "platform/firebird/fb_transaction.h"
#include "sqlengine/sql/dataset/table.h"
#include "sqlengine/sql/engine/engine.h"
#include "tests/app/support/started_module.h"
#include "tests/support/dbf_bytes.h"

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point since) {
  return std::chrono::duration<double>(TClock::now() - since).count();
}

// The processor time of the whole process (every thread, the embedded
// database's too), which a loaded machine disturbs less than the clock.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string Padded(const std::string& text, std::size_t width) {
  return std::string(width - text.size(), ' ') + text;
}

struct TTimes {
  double action = 0;
  double import = 0;
  double action_cpu = 0;
};

// The action and its peer over a fresh database and an export of `records`.
TTimes Run(int records, int paragraphs) {
  TStartedModule m;
  const std::string folder = m.Files() + "export/";
  std::filesystem::create_directory(folder);
  {
    DbfBytes bytes;
    bytes.LanguageId(0xC9).Field("SHIF", 'N', 6).Field("PGROUP", 'N', 1).Field("OB_PVALUE", 'N', 15, 2);
    // Keys spread over twice the paragraphs, so half the records belong to none.
    for (int r = 0; r < records; ++r) {
      const int key = 1000 + r % (2 * paragraphs);
      bytes.Record({Padded(std::to_string(key), 6), (r / 7) % 2 ? "1" : "2",
                    Padded(std::to_string(r % 1000) + ".25", 15)});
    }
    bytes.WriteTo(folder + "otchet.dbf");
  }
  const std::string profile = std::to_string(m.ProfileId());
  m.Exec("update profile set b3_data_type = 'PBcomS2001', balance_data_type = null, "
         "b3_row_razh_begin = 100, b3_row_razh_end = 100000 where profile_id = " + profile);
  constexpr int kParagraphsPerRow = 10;
  std::int64_t row = 0;
  for (int p = 0; p < paragraphs; ++p) {
    if (p % kParagraphsPerRow == 0) {
      row = m.Insert("insert into \"ROWS\" (profile_id, row_number, row_name) values (" + profile +
                     ", " + std::to_string(p / kParagraphsPerRow + 1) + ", 'Ред') returning row_id");
    }
    m.Exec("insert into paragraf (row_id, pf_shif, pf_address, pf_sign) values (" + std::to_string(row) +
           ", '" + std::to_string(1000 + p) + "', 'F" + std::to_string(50 + p) + "', '+')");
  }
  m.Module().Transaction().CommitRetaining();
  m.Module().SetParagraphInputPath(folder);

  auto start = TClock::now();
  double cpu_start = CpuSeconds();
  ReadData(m.Module(), m.Ui());
  const double action = Seconds(start);
  const double action_cpu = CpuSeconds() - cpu_start;
  const std::string stored = m.Scalar("select count(*) from paragraf_data");

  start = TClock::now();
  cpu_start = CpuSeconds();
  {
    TTesselEngineScope engine;
    TDbfTable dbf;
    dbf.SetReadOnly(true);
    dbf.SetFilePath(folder);
    dbf.SetTableName("otchet.dbf");
    dbf.Open();
    TTesselTable table;
    table.SetTableName("peer");
    std::string log;
    table.ImportTableWithLog(dbf, log);
    dbf.Close();
    table.DeleteTable();
  }
  const double import = Seconds(start);
  const double import_cpu = CpuSeconds() - cpu_start;

  std::printf("read-data action, %d paragraphs over %d export records: %.3f s (%s values stored)\n",
              paragraphs, records, action, stored.c_str());
  std::printf("peer, the export's import alone:                         %.3f s\n", import);
  std::printf("ratio action / import: %.2f (processor time %.3f s / %.3f s: %.2f)\n", action / import, action_cpu,
              import_cpu, action_cpu / import_cpu);
  std::fflush(stdout);
  return {action, import, action_cpu};
}

}  // namespace

int main(int argc, char** argv) {
  const int paragraphs = IntOption(argc, argv, "--paragraphs", 500);
  const int given = IntOption(argc, argv, "--records", 0);
  const std::vector<int> sizes = given > 0 ? std::vector<int>{given} : std::vector<int>{250000, 500000, 750000, 1000000};
  std::vector<double> records;
  std::vector<double> actions;
  std::vector<double> action_cpus;
  for (int size : sizes) {
    const TTimes times = Run(size, paragraphs);
    records.push_back(size);
    actions.push_back(times.action);
    action_cpus.push_back(times.action_cpu);
  }
  if (sizes.size() > 1) {
    std::printf("growth of the action over %d .. %d records: N^%.2f (processor time N^%.2f)\n", sizes.front(),
                sizes.back(), GrowthExponent(records, actions), GrowthExponent(records, action_cpus));
  }
  return 0;
}
