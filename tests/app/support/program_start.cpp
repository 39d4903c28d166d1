/*
 * Starts the program on a database file that already exists and lets a test look at the result.
 * The constructor writes the settings file, builds the settings and the module, queues the period
 * answer and runs the start-up. The outcome is kept, not checked, so a test may also expect a
 * start that fails.
 */
#include "tests/app/support/program_start.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#include "app/profiles/period_dialog.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/settings_store.h"
#include "platform/io/temp_files.h"
#include "platform/text/codepage.h"
#include "tests/app/support/test_database.h"

TRunningProgram::TRunningProgram(const std::string& database, const std::string& settings_folder) {
  UsePrivateFirebirdLock();
  const std::string user_ini = settings_folder + "user.ini";
  std::ofstream(user_ini) << "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=" << database << "\n";
  settings_ = std::make_unique<TUserSettings>(settings_folder + "Mirol.xml");
  module_ = std::make_unique<TMainModule>(port_, *settings_, TConfiguration{"0001", "Община Тест", "", ""});
  port_.QueuePeriodDialog([](TPeriodDialog& dialog) {
    if (dialog.PeriodCount() == 0) {
      EXPECT_TRUE(dialog.AddPeriod(9, 2024));
    }
    EXPECT_TRUE(dialog.Choose());
  });
  outcome_ = RunStartup(*module_, port_, {}, TSettingsStore(user_ini, settings_folder + "system.ini"));
}

TRunningProgram::~TRunningProgram() = default;

std::vector<std::string> TRunningProgram::Row(const std::string& sql) {
  TFbStatement statement(module_->Transaction());
  statement.SetParamCheck(false);
  statement.SetSQL(Utf8ToAnsi(sql));
  statement.ExecQuery();
  std::vector<std::string> row;
  // No row gives an empty vector, unlike a row with one NULL column, which gives a single
  // "<null>".
  if (statement.Eof()) return row;
  for (const TFbValue& value : statement.Row()) row.push_back(value.IsNull() ? "<null>" : AnsiToUtf8(value.AsString()));
  return row;
}

TProgramRun StartAndCloseProgram(const std::string& database) {
  // Declared before the program, so the folder is removed after the object that uses it.
  const TTempFolder files("");
  TRunningProgram program(database, files.Path());
  // Copied before Shutdown, so messages shown while closing are not included.
  TProgramRun run{program.Outcome(), program.Port().Messages()};
  program.Module().Shutdown();
  return run;
}

void GunzipFile(const std::string& from, const std::string& to) {
  gzFile in = gzopen(from.c_str(), "rb");
  // ASSERT leaves this function only; the caller carries on unless it checks for a fatal failure
  // itself.
  ASSERT_NE(in, nullptr) << from;
  std::ofstream out(to, std::ios::binary);
  char buffer[1 << 16];
  int got = 0;
  while ((got = gzread(in, buffer, sizeof buffer)) > 0) out.write(buffer, got);
  gzclose(in);
  // gzread returns 0 at the end of the data and a negative number on an error, so the value that
  // ended the loop tells the two apart.
  ASSERT_EQ(got, 0) << "cannot decompress " << from;
}
