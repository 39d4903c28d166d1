// What the readers share; see reader_common.h.
#include "app/inputs/reader_common.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "app/data/data_context.h"
#include "app/data/parse_amount.h"
#include "app/parts/row_formulas.h"
#include "app/ports/read_data_port.h"
#include "app/parts/shared_statement.h"
#include "app/inputs/read_data_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/io/file_access.h"
#include "platform/text/codepage.h"
#include "platform/text/trim.h"

namespace {

// Carries trial-balance lines from a reader's memory into the database and then checks what they
// do to the rows. Parsed lines go through MergeRepeatedAccounts, which leaves one line per
// account, and StoreBalanceLines inserts them under the ids of the current profile and period.
// ReopenCheckedRowAmounts comes last, because CheckRowFigures sums what the database holds by
// then, and the rows are read again only if every figure fits. A figure out of range leaves as
// EReadDataError. Nothing here commits or rolls back, so the transaction stays the caller's. The
// remaining functions decide on single amounts and word messages for the person.
constexpr std::string_view kInsertBalanceLineSql =
    "insert into tbalance (profile_id, period_id, smetka, nsdt, nskt, obdt, obkt, ksdt, kskt) "
    "values (:profile_id, :period_id, :smetka, :nsdt, :nskt, :obdt, :obkt, :ksdt, :kskt)";

// The six amount columns of a trial-balance line, in their order.
constexpr const char* kAmountParams[] = {"nsdt", "nskt", "obdt", "obkt", "ksdt", "kskt"};
// Must keep the order of kAmountParams and TBalanceLine::amounts: one column index addresses all
// three, and here it picks the name shown when a sum is refused.
constexpr const char* kBalanceColumnNames[] = {"НС Дебит", "НС Кредит", "Оборот Дебит",
                                               "Оборот Кредит", "КС Дебит", "КС Кредит"};

// What the rows grid sums, one amount a line (app/parts/row_data.cpp).
constexpr std::string_view kRowsOfProfileSql =
    "select row_id, row_number, difference_calc_alg, rest_calc_alg from \"ROWS\" where profile_id = :profile_id "
    "order by row_number";
constexpr std::string_view kParagraphValuesSql =
    "select row_id, pd_value from view_paragraf_data where period_id = :period_id";
constexpr std::string_view kAccountValuesSql =
    "select row_id, smetka_value from view_smetki_data where period_id = :period_id";
constexpr std::string_view kAddedAccountsSql =
    "select row_id, r_value from razlika where period_id = :period_id and tip = 1";
// The third column is what sets this query apart: CheckRowFigures looks for a credit marker only
// where a result has more than two fields.
constexpr std::string_view kDistributionsSql =
    "select row_id, r_value, sm_val_kol from razlika where period_id = :period_id and tip is null";

}  // namespace

TCurrentKeys CurrentKeys(TCurrentContext& context) {
  if (!context.CurrentProfile() || context.CurrentPeriod() == nullptr) {
    throw std::logic_error("reading needs a current profile and period");
  }
  return {context.CurrentProfile()->id, context.CurrentPeriod()->id};
}

TBusyWindow::TBusyWindow(TReadDataPort& ui) : ui_(ui) { ui_.BeginBusy(); }

// A destructor is noexcept by default, so an exception from EndBusy that left it would terminate
// the program. It is swallowed on the normal way out as well.
TBusyWindow::~TBusyWindow() {
  try {
    ui_.EndBusy();
  } catch (...) {
    // Ending during a failure: the failure is what the person must see.
  }
}

// Only a rounded copy is compared; the amount keeps its further decimals. Negative amounts behave
// alike: -0.005 counts as zero, -0.006 does not.
bool ZeroToTheCent(TCurrency amount) { return amount.RoundTo(2, TRoundingMode::kHalfEven) == TCurrency(); }

TCurrency ApplySign(TCurrency value, std::string_view sign) {
  // The value's own sign is removed first, so that "-" applied to -5 gives -5 and not 5.
  const TCurrency magnitude = value < TCurrency() ? -value : value;
  if (sign == "+") return magnitude;
  if (sign == "-") return -magnitude;
  return value;
}

bool IsExistingFile(const std::string& path) {
  std::error_code error;
  // With the error_code overload, a path that is missing or cannot be examined gives false instead
  // of an exception.
  return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

// The questions go from the outside in: was anything chosen, is the path of the right kind, does
// the folder exist, which files are absent. Each later answer relies on the earlier ones, so the
// message names the first obstacle the person has to remove.
std::string MissingInputLine(const std::string& path, std::span<const char* const> files) {
  const auto quoted = [](const std::string& text) { return "„" + text + "“"; };
  if (path.empty() || path == kNoPathCaption) {
    return files.empty() ? "Не е избран файл. Изберете го с бутона „Избор“."
                         : "Не е избрана папка. Изберете я с бутона „Избор“.";
  }
  if (files.empty()) {
    if (DirectoryExists(path)) return "Избраният път " + quoted(path) + " е папка, а трябва да е файл.";
    const std::string folder = ExtractFilePath(path);
    return "Файлът " + quoted(ExtractFileName(path)) + " липсва в папка " + quoted(folder) +
           (DirectoryExists(folder) ? "." : " (папката не съществува).");
  }
  std::string names;
  for (const char* file : files) names += (names.empty() ? "" : " и ") + quoted(file);
  if (!DirectoryExists(path)) {
    const std::string are = files.size() == 1 ? "е " : "са ";
    return (IsExistingFile(path) ? "Избраният път " + quoted(path) + " е файл, а трябва да е папката, в която " + are
                                 : "Папката " + quoted(path) + " не съществува; в нея трябва да " + are) +
           names + ".";
  }
  const std::string folder = IncludeTrailingPathDelimiter(path);
  std::string missing;
  int missing_count = 0;
  for (const char* file : files) {
    if (!FindFileCaseInsensitive(folder, file).empty()) continue;
    missing += (missing.empty() ? "" : " и ") + quoted(file);
    ++missing_count;
  }
  // With all the files in place there is nothing to report, so a caller must be ready for an empty
  // line.
  if (missing_count == 0) return {};
  return (missing_count == 1 ? "Файлът " + missing + " липсва в папка " : "Файловете " + missing + " липсват в папка ") +
         quoted(folder) + ".";
}

int MergeRepeatedAccounts(std::vector<TBalanceLine>& lines, const std::string& file) {
  std::unordered_map<std::string, std::size_t> first_line;  // code -> index in `merged`
  std::vector<TBalanceLine> merged;
  std::vector<std::array<__int128, 6>> sums;  // exact, beside each merged line
  std::vector<int> line_counts;
  merged.reserve(lines.size());
  for (TBalanceLine& line : lines) {
    // merged.size() is the index this line will get if its code is new; for a known code
    // try_emplace leaves the stored index alone. The key is copied from line.code before the line
    // is moved away below.
    const auto [found, added] = first_line.try_emplace(line.code, merged.size());
    if (added) {
      std::array<__int128, 6> exact{};
      for (int column = 0; column < 6; ++column) exact[column] = line.amounts[column].Raw();
      sums.push_back(exact);
      merged.push_back(std::move(line));
      line_counts.push_back(1);
      continue;
    }
    ++line_counts[found->second];
    // Exactly, and checked once whole: a running sum checked at each line
    // refused lines that pass the limit and come back.
    for (int column = 0; column < 6; ++column) sums[found->second][column] += line.amounts[column].Raw();
  }
  int repeated = 0;
  // The vector is refilled in place, so after a throw below it holds only the lines before the
  // refused one and must not be used.
  lines.clear();
  for (std::size_t index = 0; index < merged.size(); ++index) {
    // Counted before the zero test: a code with 5 and -5 on two lines is reported as repeated
    // although its merged line is dropped.
    if (line_counts[index] > 1) ++repeated;
    for (int column = 0; column < 6; ++column) {
      const __int128 sum = sums[index][column];
      // Has to come before the cast to 64 bits, which would otherwise turn a sum that is too large
      // into a wrong amount.
      if (!InAmountRange(sum)) {
        throw EReadDataError(std::string(kAmountOutOfRangeMessage) + "сборът на сметка " +
                             AnsiToUtf8(merged[index].code) + ", колона " + kBalanceColumnNames[column] +
                             ", файл „" + file + "“.");
      }
      merged[index].amounts[column] = TCurrency::FromRaw(static_cast<std::int64_t>(sum));
    }
    const TCurrency* amounts = merged[index].amounts;
    // Each column is judged alone, never their total: 10 in one column and -10 in another keep the
    // line.
    if (std::all_of(amounts, amounts + 6, [](TCurrency amount) { return ZeroToTheCent(amount); })) {
      continue;
    }
    lines.push_back(std::move(merged[index]));
  }
  return repeated;
}

// Loads the profile's rows, adds the period's amounts to each of them by row id, then tests the
// finished sums. Testing earlier would refuse rows whose later amounts bring them back into range.
void CheckRowFigures(TDatabaseContext& database, TCurrentContext& current) {
  const TCurrentKeys keys = CurrentKeys(current);
  struct TRowSums {
    int row_number;
    std::string difference_name;
    std::string rest_name;
    TExactRowSums sums;
  };
  std::unordered_map<std::int64_t, TRowSums> rows;
  // The hash map has no order of its own; this list keeps that of row_number, so the row refused
  // is the first one in the person's order.
  std::vector<std::int64_t> order;
  TFbStatement& rows_sql = PrepareSharedSql(database, kRowsOfProfileSql);
  rows_sql.ParamByName("profile_id").SetInteger(keys.profile_id);
  for (rows_sql.ExecQuery(); !rows_sql.Eof(); rows_sql.Next()) {
    const std::int64_t row_id = rows_sql.Field(0).AsInt64();
    rows[row_id] = {rows_sql.Field(1).AsInteger(), rows_sql.Field(2).AsString(), rows_sql.Field(3).AsString(), {}};
    order.push_back(row_id);
  }
  rows_sql.Close();
  // Each amount on its own, summed here exactly: a SUM in the database
  // would fail in English, naming no row, for a sum beyond 64 bits.
  const std::pair<std::string_view, __int128 TExactRowSums::*> parts[] = {
      {kParagraphValuesSql, &TExactRowSums::sum_par},
      {kAccountValuesSql, &TExactRowSums::prkor},
      {kAddedAccountsSql, &TExactRowSums::dobaveni},
      {kDistributionsSql, &TExactRowSums::r_suma},
  };
  // One loop serves the four queries, the member pointer telling which sum the amounts of each
  // belong to.
  for (const auto& [sql_text, member] : parts) {
    TFbStatement& sql = PrepareSharedSql(database, sql_text);
    sql.ParamByName("period_id").SetInteger(keys.period_id);
    for (sql.ExecQuery(); !sql.Eof(); sql.Next()) {
      const auto found = rows.find(sql.Field(0).AsInt64());
      // These queries filter by period alone, so amounts of rows outside the profile's list are
      // passed over, as are null amounts.
      if (found == rows.end() || sql.Field(1).IsNull()) continue;
      // A distribution to the credit turnover counts against the row.
      const __int128 raw = sql.Field(1).AsCurrency().Raw();
      // Trimmed so that a value padded with spaces still matches. A distribution of 500 and
      // another of 300 marked OBKT leave r_suma at 200.
      const bool credit = sql.FieldCount() > 2 && TrimSpaces(sql.Field(2).AsString()) == "OBKT";
      found->second.sums.*member += credit ? -raw : raw;
    }
    sql.Close();
  }
  for (const std::int64_t row_id : order) {
    const TRowSums& row = rows[row_id];
    const auto beyond = RowFigureBeyondRange(row.sums, row.difference_name, row.rest_name);
    if (beyond) {
      throw EReadDataError(std::string(kRowFigureOutOfRangeMessage) + "ред " + std::to_string(row.row_number) +
                           ", „" + beyond->caption + "“ = " + GroupedFigure(beyond->value) + ".");
    }
  }
}

void ReopenCheckedRowAmounts(TDatabaseContext& database, TCurrentContext& current) {
  // The check throws before the reopen is reached, so rows with a figure out of range are never
  // read again.
  CheckRowFigures(database, current);
  current.ReopenRowAmounts();
}

std::string RepeatedAccountsText(int count) {
  if (count <= 0) return {};
  if (count == 1) return "1 сметка е на няколко реда; сумирани са всичките ѝ редове.";
  return std::to_string(count) + " сметки са на по няколко реда; сумирани са всичките им редове.";
}

std::string AccountlessLinesText(const TBalanceReadResult& result) {
  const std::vector<int>& lines = result.accountless_lines;
  if (lines.empty()) return {};
  const bool records = result.lines_are_records;
  std::string text;
  if (lines.size() == 1) {
    text = records ? "1 запис има суми, но няма сметка, и не е прочетен: запис "
                   : "1 ред има суми, но няма сметка, и не е прочетен: ред ";
  } else {
    text = std::to_string(lines.size()) + (records ? " записа" : " реда") +
           " имат суми, но нямат сметка, и не са прочетени: " + (records ? "записи " : "редове ");
  }
  // With 21 lines the text still gives 21 as their number, lists the first 20 and ends in an
  // ellipsis.
  for (std::size_t i = 0; i < lines.size() && i < kMaxListedLines; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(lines[i]);
  }
  if (lines.size() > kMaxListedLines) text += ", …";
  return text + ".";
}

// The statement is prepared once and every parameter is set anew for each line. The code goes in
// as the WIN1251 bytes it holds. A failure part way leaves the earlier lines inserted in the open
// transaction for the caller to undo. An empty span inserts nothing but still needs a current
// profile and period.
void StoreBalanceLines(TDatabaseContext& database, TCurrentContext& current, std::span<const TBalanceLine> lines) {
  const TCurrentKeys keys = CurrentKeys(current);
  TFbStatement& sql = PrepareSharedSql(database, kInsertBalanceLineSql);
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
