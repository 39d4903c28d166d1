// What the readers share; see reader_common.h.
#include "app/reader_common.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/main_module.h"
#include "app/read_data_error.h"
#include "app/read_data_port.h"
#include "app/shared_statement.h"
#include "platform/firebird/fb_statement.h"

namespace {

constexpr std::string_view kInsertBalanceLineSql =
    "insert into tbalance (profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, ksdt, kskt) "
    "values (:profile_id, :period_id, :smetka, :nsdt, :nskt, :obdt, :obkt, :ksdt, :kskt)";

// The six amount columns of a trial-balance line, in their order.
constexpr const char* kAmountParams[] = {"nsdt", "nskt", "obdt", "obkt", "ksdt", "kskt"};

}  // namespace

TCurrentKeys CurrentKeys(TMainModule& module) {
  if (!module.CurrentProfile() || module.CurrentPeriod() == nullptr) {
    throw std::logic_error("reading needs a current profile and period");
  }
  return {module.CurrentProfile()->id, module.CurrentPeriod()->id};
}

TBusyWindow::TBusyWindow(TReadDataPort& ui) : ui_(ui) { ui_.BeginBusy(); }

TBusyWindow::~TBusyWindow() {
  try {
    ui_.EndBusy();
  } catch (...) {
    // Ending during a failure: the failure is what the person must see.
  }
}

bool ZeroToTheCent(double amount) { return std::nearbyint(amount * 100) == 0; }

double ApplySign(double value, std::string_view sign) {
  if (sign == "+") return std::fabs(value);
  if (sign == "-") return -std::fabs(value);
  return value;
}

bool IsExistingFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

// An amount the currency type cannot hold would be stored and then fail every
// time the grids read it back: it ends the read before anything is stored.
TCurrency CheckedCurrency(double amount, const std::string& where) {
  TCurrency currency;
  if (TCurrency::TryFromDouble(amount, currency)) return currency;
  throw EReadDataError(std::string(kAmountOutOfRangeMessage) + where);
}

void StoreBalanceLines(TMainModule& module, std::span<const TBalanceLine> lines) {
  const TCurrentKeys keys = CurrentKeys(module);
  TFbStatement& sql = PrepareSharedSql(module, kInsertBalanceLineSql);
  for (const TBalanceLine& line : lines) {
    sql.ParamByName("profile_id").SetInteger(keys.profile_id);
    sql.ParamByName("period_id").SetInteger(keys.period_id);
    sql.ParamByName("smetka").SetString(line.code);
    for (int column = 0; column < 6; ++column) {
      sql.ParamByName(kAmountParams[column]).SetCurrency(line.amounts[column]);
    }
    sql.ExecQuery();
  }
  sql.Close();
}
