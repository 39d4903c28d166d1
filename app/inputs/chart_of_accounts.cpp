// The chart of accounts' load; see chart_of_accounts.h.
#include "app/inputs/chart_of_accounts.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/ports/read_data_port.h"
#include "app/parts/reference_data.h"
#include "app/data/stored_text.h"
#include "app/ports/ui_port.h"
#include "app/inputs/read_data_error.h"
#include "app/inputs/workbook_readers.h"
#include "platform/data/variant.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/text/trim.h"
#include "platform/workbook/workbook.h"

namespace {

constexpr std::size_t kCodeSize = 6;   // SM_SMETKA
constexpr std::size_t kNameSize = 50;  // SM_SMETKA_NAME

// Read by position in ReadChartLayout. These are the same profile settings the trial-balance
// address scan uses, so a change to them affects both.
constexpr std::string_view kChartLayoutSql =
    "select BALANCE_SHEET, BALANCE_SMETKA_COL, BALANCE_NAME_COL, BALANCE_REC_COUNT "
    "from PROFILE where PROFILE_ID = :profile_id";

struct TChartLayout {
  std::string sheet;        // UTF-8
  std::string code_column;  // column letters
  std::string name_column;
  std::string row_count;  // BALANCE_REC_COUNT, UTF-8; null as empty
};

// An integer as the class library's conversion takes it: blanks before it
// and a sign allowed, nothing after the digits.
bool IsInteger(std::string_view text) {
  text = TrimControlsLeft(text);
  // from_chars takes a "-" but no "+", so either sign is removed by hand. The next line then
  // refuses a second one; otherwise "+-5" would pass as -5.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: "401a" parses as 401 without an error but stops before the end, while
  // "99999999999" is reported as out of range. A trailing blank fails the first way, so "401 " is
  // no integer.
  return error == std::errc() && end == text.data() + text.size();
}

TChartLayout ReadChartLayout(TDatabaseContext& database, TCurrentContext& current) {
  TChartLayout layout;
  TFbStatement query(database.Transaction());
  query.SetSQL(kChartLayoutSql);
  query.ParamByName("profile_id").SetInteger(current.CurrentProfile()->id);
  query.ExecQuery();
  if (!query.Eof()) {
    layout.sheet = FieldText(query.Field(0));
    layout.code_column = FieldText(query.Field(1));
    layout.name_column = FieldText(query.Field(2));
    layout.row_count = query.Field(3).IsNull() ? std::string() : FieldText(query.Field(3));
  }
  query.Close();
  return layout;
}

// Takes one account into the chart; false when it has to be skipped.
bool TakeAccount(TDataSet& chart, const std::string& code, const std::string& name) {
  // Cut while still UTF-8, since the limit counts characters, and only then converted to the
  // stored code page.
  const std::string ansi_name = Utf8ToStored(CutUtf8(name, kNameSize));
  // A successful Locate leaves the chart on the account found, so Edit changes that one. Only its
  // name is replaced; the value column it already has stays.
  if (chart.Locate("SM_SMETKA", TVariant(code), {TLocateOption::loCaseInsensitive})) {
    chart.Edit();
    chart.FieldByName("SM_SMETKA_NAME").SetAsString(ansi_name);
    chart.Post();
    return true;
  }
  // These limits hold for new accounts only, as a known code was renamed above. "801" has no value
  // column and "4010001" is longer than six, so both are skipped.
  const std::string column = ValueColumnOfNewAccount(code);
  if (column.empty() || code.size() > kCodeSize) return false;
  chart.Append();
  chart.FieldByName("SM_SMETKA").SetAsString(code);
  chart.FieldByName("SM_SMETKA_NAME").SetAsString(ansi_name);
  chart.FieldByName("SM_SMETKA_VALUE_COL").SetAsString(column);
  chart.Post();
  return true;
}

}  // namespace

int BalanceRowsToRead(std::string_view count, const TWorksheet& sheet) {
  const std::string_view digits = TrimControls(count);
  if (digits.empty()) return sheet.LastRow();
  int rows = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), rows);
  // Refuses "12a", which stops before the end, "-3", and a number too large for an int. The
  // message quotes the setting as stored, with its blanks.
  if (error != std::errc() || end != digits.data() + digits.size() || rows < 0) {
    throw EReadDataError(std::string(kBadRowCountMessage) + "„" + std::string(count) + "“.");
  }
  // The rows past the last that holds a value are empty, also those beyond
  // the rows the file's format has (a count set for an ".xlsx" sheet read
  // from an ".xls" one).
  return rows == 0 ? sheet.LastRow() : std::min(rows, sheet.LastRow());
}

// The first character decides: "101" gives NSDT, "401" KSDT and "701" KSKT. An empty result means
// no column, as for a code that starts with 0, 8 or a sign, and TakeAccount then does not add the
// account.
std::string ValueColumnOfNewAccount(std::string_view code) {
  if (code.empty()) return {};
  switch (code.front()) {
    case '1':
      return "NSDT";
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '9':
      return "KSDT";
    case '7':
      return "KSKT";
    default:
      return {};
  }
}

void LoadChartOfAccounts(TDataContext& context, TReadDataPort& ui) {
  if (!context.CurrentProfile()) return;
  TDataSet& chart = context.ReferenceData().ibdsSMETKOPLAN();
  // Posted before the dialog and the reopening below, so that no edit of the chart is still open
  // then.
  PostPendingEdit(chart);
  std::string file_name;
  if (!ui.ChooseOpenFile(kExcelFileFilter, file_name)) return;
  const TChartLayout layout = ReadChartLayout(context, context);
  const std::unique_ptr<TWorkbook> workbook = OpenWorkbook(file_name, kInvalidBalanceFileMessage);
  const TWorksheet& sheet = FindSheet(*workbook, layout.sheet, file_name, kInvalidBalanceFileMessage);
  // Read again: a code stored since the chart was read must be renamed,
  // not added a second time.
  Reopen(chart);
  CheckColumnSetting(sheet, layout.code_column, kAccountColumnSetting, file_name);
  CheckColumnSetting(sheet, layout.name_column, kNameColumnSetting, file_name);
  std::vector<std::string> skipped;
  const int last_row = BalanceRowsToRead(layout.row_count, sheet);
  for (int row = 1; row <= last_row; ++row) {
    const std::string row_text = std::to_string(row);
    const std::string code_text = sheet.CellText(layout.code_column + row_text);
    // This is what tells accounts from headings and blank rows; a code with a point, such as
    // "401.1", is passed over as well, without being listed as skipped.
    if (!IsInteger(code_text)) continue;
    // IsInteger lets leading blanks pass, but the lookup and the stored code need the text without
    // them. Trailing blanks cannot occur here, since they were refused.
    const std::string code(TrimControlsLeft(code_text));
    const std::string name = sheet.CellText(layout.name_column + row_text);
    // A refused account does not stop the load; the codes are collected for one warning at the
    // end. A code that stands twice on the sheet is found the second time, so the lower row's name
    // remains.
    if (!TakeAccount(chart, code, name)) skipped.push_back(code);
  }
  if (!skipped.empty()) {
    std::string list;
    // The separator goes before each code except the first: "801, 802".
    for (const std::string& code : skipped) list += (list.empty() ? "" : ", ") + code;
    context.Port().ShowMessage(TMessageKind::kWarning, kSkippedAccountsMessage + list);
  }
  // Shown after the warning too, because the other accounts were taken.
  context.Port().ShowMessage(TMessageKind::kInformation, kLoadCompleteMessage);
}
