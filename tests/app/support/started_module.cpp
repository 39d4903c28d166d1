/*
 * Brings up the real main module for a test and gives the test SQL access to it. The constructor
 * writes a settings file naming the fresh database, queues the answer to the period dialog and
 * then runs the startup against the scripted port. Exec, Query, Scalar and Insert work on the
 * module's transaction and neither commit nor roll back. SetUpOneRowProfile builds its fixture
 * through these helpers.
 */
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
  // Building db_ has already made this setting; it is made once per process, so the second call
  // changes nothing.
  UsePrivateFirebirdLock();
  const std::string user_ini = files_.Path() + "user.ini";
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // store is given its path.
  std::ofstream(user_ini) << "[SOFTWARE\\Kelvora\\Mirol]\nDatabase=" << db_.Path() << "\n";
  settings_ = std::make_unique<TUserSettings>(files_.Path() + "Mirol.xml");
  module_ = std::make_unique<TMainModule>(port_, *settings_, std::move(configuration));
  // Queued before RunStartup because a period dialog is answered during that call, and an empty
  // queue would fail the test.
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
  // The key is read from the first column of the returning clause, so the SQL must have one that
  // names the key first.
  return statement.Field(0).AsInt64();
}

void SetUpOneRowProfile(TStartedModule& module, int balance_row) {
  const std::string profile = std::to_string(module.ProfileId());
  const std::string rec = std::to_string(balance_row);
  module.Exec("update profile set b3_sheet = 'B3', balance_sheet = 'ОВ', balance_smetka_col = 'A', "
              "balance_nsdt_col = 'B', balance_nskt_col = 'C', balance_obdt_col = 'D', "
              "balance_obkt_col = 'E', balance_ksdt_col = 'F', balance_kskt_col = 'G', "
              "balance_rec_begin = " + rec + ", balance_rec_end = " + rec + ", b3_row_razh_begin = 20, "
              "b3_row_razh_end = 30, b3_rpar_marker = 'R' where profile_id = " + profile);
  // Inserted first because the paragraf and smetki rows below carry its row_id.
  const std::string row = std::to_string(module.Insert(
      "insert into \"ROWS\" (profile_id, row_number, row_name) values (" + profile + ", 1, 'Ред') returning row_id"));
  module.Exec("insert into paragraf (row_id, pf_shif, pf_address, pf_sign) values (" + row + ", '0101', 'F20', '+')");
  const std::string chart = std::to_string(module.Insert(
      "insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) values "
      "('6010', 'Сметка', 'KSKT') returning sm_id"));
  module.Exec("insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign) values (" + row + ", " + chart +
              ", 'KSKT', '+')");
}
