// What the readers share; see reader_common.h.
#include "app/inputs/reader_common.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "app/data/data_context.h"
#include "app/data/read_data_port.h"
#include "app/data/shared_statement.h"
#include "app/inputs/read_data_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/text/codepage.h"

namespace {

constexpr std::string_view kInsertBalanceLineSql =
    "insert into tbalance (profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, ksdt, kskt) "
    "values (:profile_id, :period_id, :smetka, :nsdt, :nskt, :obdt, :obkt, :ksdt, :kskt)";

// The six amount columns of a trial-balance line, in their order.
constexpr const char* kAmountParams[] = {"nsdt", "nskt", "obdt", "obkt", "ksdt", "kskt"};

}  // namespace

TCurrentKeys CurrentKeys(TDataContext& context) {
  if (!context.CurrentProfile() || context.CurrentPeriod() == nullptr) {
    throw std::logic_error("reading needs a current profile and period");
  }
  return {context.CurrentProfile()->id, context.CurrentPeriod()->id};
}

TBusyWindow::TBusyWindow(TReadDataPort& ui) : ui_(ui) { ui_.BeginBusy(); }

TBusyWindow::~TBusyWindow() {
  try {
    ui_.EndBusy();
  } catch (...) {
    // Ending during a failure: the failure is what the person must see.
  }
}

bool ZeroToTheCent(TCurrency amount) { return amount.RoundTo(2, TRoundingMode::kHalfEven) == TCurrency(); }

TCurrency ApplySign(TCurrency value, std::string_view sign) {
  const TCurrency magnitude = value < TCurrency() ? -value : value;
  if (sign == "+") return magnitude;
  if (sign == "-") return -magnitude;
  return value;
}

bool IsExistingFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

int MergeRepeatedAccounts(std::vector<TBalanceLine>& lines) {
  std::unordered_map<std::string, std::size_t> first_line;  // code -> index in `merged`
  std::vector<TBalanceLine> merged;
  std::vector<int> line_counts;
  merged.reserve(lines.size());
  for (TBalanceLine& line : lines) {
    const auto [found, added] = first_line.try_emplace(line.code, merged.size());
    if (added) {
      merged.push_back(std::move(line));
      line_counts.push_back(1);
      continue;
    }
    TBalanceLine& sum = merged[found->second];
    ++line_counts[found->second];
    for (int column = 0; column < 6; ++column) {
      try {
        sum.amounts[column] += line.amounts[column];
      } catch (const ECurrencyError&) {
        throw EReadDataError(std::string(kAmountOutOfRangeMessage) + "сметка " + AnsiToUtf8(sum.code) + ".");
      }
    }
  }
  int repeated = 0;
  lines.clear();
  for (std::size_t index = 0; index < merged.size(); ++index) {
    if (line_counts[index] > 1) ++repeated;
    const TCurrency* amounts = merged[index].amounts;
    if (std::all_of(amounts, amounts + 6, [](TCurrency amount) { return ZeroToTheCent(amount); })) {
      continue;
    }
    lines.push_back(std::move(merged[index]));
  }
  return repeated;
}

std::string RepeatedAccountsText(int count) {
  if (count <= 0) return {};
  if (count == 1) return "1 сметка е на няколко реда; сумирани са всичките ѝ редове.";
  return std::to_string(count) + " сметки са на по няколко реда; сумирани са всичките им редове.";
}

void StoreBalanceLines(TDataContext& context, std::span<const TBalanceLine> lines) {
  const TCurrentKeys keys = CurrentKeys(context);
  TFbStatement& sql = PrepareSharedSql(context, kInsertBalanceLineSql);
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
