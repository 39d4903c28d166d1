#include "tests/app/support/started_module.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/profiles/period_dialog.h"
#include "app/desktop/startup.h"
#include "platform/text/codepage.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/settings_store.h"

namespace {

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

TStartedModule::TStartedModule(TConfiguration configuration) : files_("") {
  UsePrivateFirebirdLock();
  const std::string user_ini = files_.Path() + "user.ini";
  std::ofstream(user_ini) << "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=" << db_.Path() << "\n";
  settings_ = std::make_unique<TUserSettings>(files_.Path() + "Mirol.xml");
  module_ = std::make_unique<TMainModule>(port_, *settings_, std::move(configuration));
  port_.QueuePeriodDialog([](TPeriodDialog& dialog) {
    EXPECT_TRUE(dialog.AddPeriod(9, 2024));
    EXPECT_TRUE(dialog.Choose());
  });
  const TSettingsStore store(user_ini, files_.Path() + "system.ini");
  if (RunStartup(*module_, port_, {}, store) != TStartupOutcome::kReady) {
    ADD_FAILURE() << "the module did not start";
  }
}

TStartedModule::~TStartedModule() = default;

std::int64_t TStartedModule::ProfileId() { return module_->CurrentProfile()->id; }
std::int64_t TStartedModule::PeriodId() { return module_->CurrentPeriod()->id; }

void TStartedModule::Exec(const std::string& sql) {
  TFbStatement statement(module_->Transaction());
  statement.SetParamCheck(false);
  statement.SetSQL(Utf8ToAnsi(sql));
  statement.ExecQuery();
}

std::vector<std::vector<std::string>> TStartedModule::Query(const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  TFbStatement statement(module_->Transaction());
  statement.SetParamCheck(false);
  statement.SetSQL(Utf8ToAnsi(sql));
  statement.ExecQuery();
  for (; !statement.Eof(); statement.Next()) {
    std::vector<std::string> row;
    for (const TFbValue& value : statement.Row()) {
      row.push_back(value.IsNull() ? "<null>" : TrimRight(AnsiToUtf8(value.AsString())));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string TStartedModule::Scalar(const std::string& sql) {
  const auto rows = Query(sql);
  if (rows.empty() || rows[0].empty()) return "<none>";
  return rows[0][0];
}

std::int64_t TStartedModule::Insert(const std::string& sql) {
  TFbStatement statement(module_->Transaction());
  statement.SetParamCheck(false);
  statement.SetSQL(Utf8ToAnsi(sql));
  statement.ExecQuery();
  return statement.Field(0).AsInt64();
}
