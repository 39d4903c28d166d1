// The start-up steps; see startup.h.
#include "app/desktop/startup.h"

#include "app/data/data_set_helpers.h"
#include "app/schema/database_check.h"
#include "app/desktop/database_open_failure.h"
#include "app/errors/error_text.h"
#include "app/module/main_module.h"
#include "app/parts/shared_statement.h"
#include "app/parts/period_data.h"
#include "app/data/profile_session.h"
#include "app/schema/schema_upgrade.h"
#include "app/ports/ui_port.h"
#include "app/profiles/period_dialog.h"
#include "app/profiles/profile_dialogs.h"
#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/io/file_access.h"
#include "platform/text/format_settings.h"
#include "platform/io/settings_store.h"

namespace {

constexpr std::string_view kDatabaseKey = "SOFTWARE\\Kelvora\\Mirol\\";
constexpr std::string_view kDatabaseExtension = ".mldb";
constexpr std::string_view kReportExtension = ".mrf";

constexpr std::string_view kInputKindsSql =
    "select  B3_DATA_TYPE, BALANCE_DATA_TYPE  from PROFILE   where profile_id = :profile_id";
constexpr std::string_view kDefaultB3KindSql = "update PROFILE set B3_DATA_TYPE = 'B3' where profile_id = :profile_id";
constexpr std::string_view kDefaultBalanceKindSql =
    "update PROFILE set BALANCE_DATA_TYPE = 'BALANCEMAKET' where profile_id = :profile_id";

void SetDateFormats() {
  TFormatSettings& settings = FormatSettings();
  settings.short_date_format = "dd.mm.yyyy";
  settings.date_separator = '.';
  settings.time_separator = ':';
}

bool IsReportFile(const std::vector<std::string>& params) {
  return !params.empty() && FileExists(params[0]) && ExtractFileExt(params[0]) == kReportExtension;
}

void RunOnSharedStatement(TDatabaseContext& context, std::string_view sql, std::int64_t profile_id) {
  TFbStatement& statement = PrepareSharedSql(context, sql);
  statement.ParamByName("profile_id").SetInteger(profile_id);
  RunAndClose(statement);
}

// Step 12: profiles made before the input kinds existed read B3 workbooks
// and BALANCE-MAKET trial balances.
void FixNullInputKinds(TDatabaseContext& database, TCurrentContext& current) {
  if (!current.CurrentProfile()) return;
  const std::int64_t profile_id = current.CurrentProfile()->id;
  bool b3_null = false;
  bool balance_null = false;
  {
    TFbStatement query(database.Transaction());
    query.SetSQL(kInputKindsSql);
    query.ParamByName("profile_id").SetInteger(profile_id);
    query.ExecQuery();
    if (!query.Eof()) {
      b3_null = query.FieldByName("B3_DATA_TYPE").IsNull();
      balance_null = query.FieldByName("BALANCE_DATA_TYPE").IsNull();
    }
    query.Close();
  }
  if (b3_null) RunOnSharedStatement(database, kDefaultB3KindSql, profile_id);
  if (balance_null) RunOnSharedStatement(database, kDefaultBalanceKindSql, profile_id);
  if (!b3_null && !balance_null) return;
  database.Transaction().CommitRetaining();
  current.ReopenCurrentProfile();
}

}  // namespace

std::string FindDatabaseFile(const std::vector<std::string>& params, const TSettingsStore& store) {
  if (!params.empty() && ExtractFileExt(params[0]) == kDatabaseExtension) return params[0];
  std::string path;
  if (store.ReadString(kDatabaseKey, "Database", &path)) return path;
  return {};
}

namespace {

// Steps 6 to 9.
void OpenData(TUiPort& port, TDatabaseContext& database, TPartsContext& parts, TProfileSession& session,
              TProfileDialogs& dialogs) {
  database.Transaction().StartTransaction();
  try {
    TSchemaUpgrade(database.Transaction(), database.Sql()).Run();
  } catch (...) {
    // The failed step's uncommitted half (a table without its foreign key,
    // say) must not be committed at shutdown: the next start would take the
    // step as done.
    if (database.Transaction().InTransaction()) database.Transaction().Rollback();
    throw;
  }

  session.OpenPeriods();
  {
    TPeriodDialog dialog(port, database, parts, session, dialogs);
    dialogs.ShowPeriodDialog(dialog);
  }
  // A period edit the dialog was closed on is the period chosen.
  PostPendingEdit(parts.PeriodData().ibdsPeriod());
  session.OpenAllDatasets();
}

// Lets go of a database found damaged after it was attached, so that
// nothing of it is kept or committed at shutdown.
void ForgetDamagedDatabase(TMainModule& module) {
  try {
    if (module.Transaction().InTransaction()) module.Transaction().Rollback();
  } catch (const std::exception&) {
    // A damaged file may refuse the rollback as well; detaching ends it.
  }
  try {
    module.Database().Close();
  } catch (const std::exception&) {
    // The attachment is gone for this program whatever the server says.
  }
}

}  // namespace

std::string DatabaseNotFoundText(const std::string& path, const std::string& settings_file) {
  const std::string where = settings_file.empty() ? std::string("registry.ini") : "„" + settings_file + "“";
  std::string text = std::string(kDatabaseNotFoundMessage) + "\n";
  if (path.empty()) {
    text += "Не е посочен файл на база от данни.";
  } else {
    text += "Файлът „" + path + "“ не съществува.";
  }
  return text + "\nПосочете файла на базата (.mldb) в реда Database= на раздела [SOFTWARE\\Kelvora\\Mirol] във " +
         where + " или стартирайте програмата с „mirol --ensure-default-database“, която създава база по подразбиране.";
}

TStartupOutcome RunStartup(TMainModule& module, TProfileDialogs& dialogs, const std::vector<std::string>& params,
                           const TSettingsStore& store, const std::function<void(const std::string& path)>& show_report,
                           const std::function<void()>& attached) {
  SetDateFormats();

  // A report file is shown from its own content: it needs no database, and
  // the database may well be held by the program's running window (the
  // file was double-clicked while it is open).
  module.SetReportShown(false);
  if (IsReportFile(params)) {
    module.SetReportShown(true);
    module.FillDivision();
    if (show_report) RunGuarded(module.Port(), [&] { show_report(params[0]); });
    return TStartupOutcome::kReportShown;
  }

  const std::string path = FindDatabaseFile(params, store);
  if (path.empty() || !FileExists(path)) {
    module.Port().ShowMessage(TMessageKind::kError, DatabaseNotFoundText(path, TSettingsStore::UserFilePath()));
    return TStartupOutcome::kNoDatabase;
  }
  module.Database().SetDatabaseName(path);
  module.SetOpenFailed(false);
  try {
    module.Database().Open();
    CheckDatabaseAtStartup(module.Database());
  } catch (const std::exception& error) {
    // The check closes the connection when it fails.
    module.SetOpenFailed(true);
    module.Port().ShowMessage(TMessageKind::kError,
                              std::string(kDatabaseUnavailableMessage) + "\n" + DatabaseOpenFailureReason(path, error),
                              ExceptionMessage(error).details);
    return TStartupOutcome::kOpenFailed;
  }
  if (attached) attached();

  try {
    OpenData(module.Port(), module, module, module, dialogs);
    module.FillDivision();
    FixNullInputKinds(module, module);
    return TStartupOutcome::kReady;
  } catch (const EFbError& error) {
    if (!IsDamagedDatabaseError(error)) throw;
    // Attached, but its pages are cut short or broken: the window would open
    // empty as if there were no data. Say so as for any damaged file.
    ForgetDamagedDatabase(module);
    module.SetOpenFailed(true);
    module.Port().ShowMessage(TMessageKind::kError, DamagedDatabaseMessage(path), error.what());
    return TStartupOutcome::kOpenFailed;
  }
}
