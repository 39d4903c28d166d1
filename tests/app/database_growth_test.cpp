// Many reads in one session of the program: every read replaces the
// period's trial-balance lines and values, and the space of what it replaced
// must be used again while the program runs, or the database file grows by
// the period's data at every read. The read then commits for good and starts
// the transaction again, so the main window's data are read anew with the
// same profile, period and row current.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/parts/difference_data.h"
#include "app/module/main_module.h"
#include "app/parts/row_data.h"
#include "app/inputs/read_data.h"
#include "platform/data/dataset.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_transaction.h"
#include "tests/app/support/balance_export_profile.h"
#include "tests/app/support/started_module.h"

namespace {

TEST(DatabaseGrowthTest, ReadsAfterTheFirstFewDoNotGrowTheFile) {
  TStartedModule m;
  SetUpBalanceExportProfile(m, 500);
  const std::int64_t before = DatabaseFileSize(m.DatabasePath());
  constexpr int kEarlyReads = 3;
  constexpr int kReads = 10;
  std::int64_t early = 0;
  for (int read = 1; read <= kReads; ++read) {
    ReadData(m.Module(), m.Ui());
    ASSERT_TRUE(m.Port().Messages().empty()) << m.Port().Messages().back().text;
    if (read == kEarlyReads) early = DatabaseFileSize(m.DatabasePath());
  }
  const std::int64_t last = DatabaseFileSize(m.DatabasePath());
  EXPECT_EQ(m.Scalar("select count(*) from tbalance"), "500");
  // Kept in one transaction, each further read added about a sixth of what
  // the first three took (3.23 MB after 10 reads, 2.87 MB after 3, 2.55 MB
  // before the first).
  EXPECT_LE(last - early, (early - before) / 4) << "before " << before << ", after " << kEarlyReads << " reads "
                                                << early << ", after " << kReads << " reads " << last;
}

TEST(DatabaseGrowthTest, AReadLeavesTheMainWindowOnItsProfilePeriodAndRow) {
  TStartedModule m;
  SetUpBalanceExportProfile(m, 10);
  // A second period, made current: the read must not fall back on the first.
  m.Exec("insert into period (period_type, period_year) values (6, 2023)");
  m.Module().Transaction().CommitRetaining();
  m.Module().OpenPeriods();
  ASSERT_GE(m.Module().PeriodCount(), 2);
  m.Module().SetCurrentPeriod(1);
  m.Module().ReopenPeriodData();
  const std::int64_t period = m.Module().CurrentPeriod()->id;
  const std::int64_t profile = m.Module().CurrentProfile()->id;
  TDataSet& rows = m.Module().RowData().ibdsRows();
  rows.First();
  rows.Next();
  rows.Next();
  const std::int64_t row = rows.FieldByName("ROW_ID").AsLargeInt();

  ReadData(m.Module(), m.Ui());

  ASSERT_TRUE(m.Port().Messages().empty()) << m.Port().Messages().back().text;
  ASSERT_NE(m.Module().CurrentPeriod(), nullptr);
  EXPECT_EQ(m.Module().CurrentPeriod()->id, period);
  ASSERT_TRUE(m.Module().CurrentProfile().has_value());
  EXPECT_EQ(m.Module().CurrentProfile()->id, profile);
  ASSERT_TRUE(rows.Active());
  EXPECT_EQ(rows.FieldByName("ROW_ID").AsLargeInt(), row);
  EXPECT_EQ(rows.RecordCount(), 5);
  TRowData& row_data = m.Module().RowData();
  TDifferenceData& difference = m.Module().DifferenceData();
  for (TDataSet* data : {&row_data.ibdsParagrafi_data(), &difference.ibdsSmetki_data(), &difference.ibdsRazlika(),
                         &row_data.ibdsSmetki(), &row_data.ibdsParagrafi()}) {
    EXPECT_TRUE(data->Active());
  }
  // What was read is stored for the period the person chose.
  EXPECT_EQ(m.Scalar("select count(*) from tbalance where period_id = " + std::to_string(period)), "10");
  EXPECT_TRUE(m.Module().Transaction().InTransaction());
}

}  // namespace
