/*
 * Brings up a main module on a temporary database and lets tests run SQL and read fields through
 * it. The constructor writes the database path to a settings file, builds the module, queues the
 * answer to the period dialog and then runs the start-up, so a test body begins with a ready
 * module. SQL goes in as UTF-8 and is converted to ANSI; text read back is converted the other
 * way.
 */
#include "tests/app/support/module_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/profiles/period_dialog.h"
#include "app/desktop/startup.h"
#include "platform/text/codepage.h"
#include "platform/data/dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/settings_store.h"

// files_ is declared before settings_, so its path is valid here. module_ is declared last and
// therefore goes first on destruction, before the port and settings it was built with.
TModuleFixture::TModuleFixture() : settings_(files_.Path() + "Mirol.xml") {
  UsePrivateFirebirdLock();
  const std::string user_ini = files_.Path() + "user.ini";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // RunStartup reads it.
  std::ofstream(user_ini) << "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=" << database_.Path() << "\n";
  module_ = std::make_unique<TMainModule>(port_, settings_, TConfiguration{"0001", "Тест", ""});
  port_.QueuePeriodDialog([](TPeriodDialog& dialog) {
    EXPECT_TRUE(dialog.AddPeriod(9, 2024));
    EXPECT_TRUE(dialog.Choose());
  });
  const TStartupOutcome outcome = RunStartup(*module_, port_, {}, TSettingsStore(user_ini, ""));
  EXPECT_EQ(outcome, TStartupOutcome::kReady);
  EXPECT_TRUE(port_.Messages().empty());
}

TModuleFixture::~TModuleFixture() = default;

void TModuleFixture::Execute(const std::string& sql) {
  TFbStatement statement(module_->Transaction());
  statement.SetParamCheck(false);
  statement.SetSQL(Utf8ToAnsi(sql));
  statement.ExecQuery();
  statement.Close();
}

std::vector<std::string> TModuleFixture::Column(const std::string& sql) {
  std::vector<std::string> values;
  TFbStatement query(module_->Transaction());
  query.SetSQL(Utf8ToAnsi(sql));
  query.ExecQuery();
  for (; !query.Eof(); query.Next()) {
    const TFbValue& value = query.Field(0);
    values.push_back(value.IsNull() ? "<null>" : AnsiToUtf8(value.AsString()));
  }
  query.Close();
  return values;
}

std::string TModuleFixture::Text(TDataSet& dataset, const char* field) {
  return AnsiToUtf8(dataset.FieldByName(field).AsString());
}

std::vector<std::string> TModuleFixture::Values(TDataSet& dataset, const char* field) {
  std::vector<std::string> values;
  for (dataset.First(); !dataset.Eof(); dataset.Next()) values.push_back(Text(dataset, field));
  return values;
}
