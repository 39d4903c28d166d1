// The paragraph loop of the engine-backed readers; see paragraph_amounts.h.
#include "app/inputs/paragraph_amounts.h"

#include <limits>

#include "app/data/data_context.h"
#include "app/ports/progress_dialog.h"
#include "app/parts/shared_statement.h"
#include "app/data/stored_text.h"
#include "app/inputs/read_data_error.h"
#include "app/inputs/reader_common.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/text/trim.h"

namespace {

// Works out one amount for each paragraph of the current profile and stores the amounts for the
// current period. StoreParagraphAmounts reads the paragraphs, takes the sheet row from each
// address, and asks the caller's lookup for the value, telling it whether that row lies in the
// expenditure range. The settings come from the caller, who can read them with
// ReadEngineReaderSettings. All values are gathered before the first insert, so a bad address or a
// failing lookup stores nothing.
constexpr std::string_view kParagraphsSql =
    "select r.row_id,r.row_number,r.row_name, p.pf_id , p.pf_address,p.pf_shif,p.pf_sign\n"
    "from \"ROWS\" r join paragraf p on r.row_id=p.row_id and r.profile_id=:profile_id\n"
    "order by r.row_number,  p.pf_address";

// ReadEngineReaderSettings takes these columns by position, so a change in their order must be
// made there too.
constexpr std::string_view kSettingsSql =
    "select B3_ROW_RAZH_BEGIN, B3_ROW_RAZH_END, DBF_FIELD_NAME, B3_RPAR_MARKER, B3_SMI, "
    "BALANCE_SMI from PROFILE where PROFILE_ID = :profile_id";

constexpr std::string_view kInsertParagraphValueSql =
    "insert into paragraf_data(pf_id, pd_value, period_id) values (:pf_id, :pd_value, :period_id)";

// Plain ASCII ranges, independent of the locale: a Cyrillic letter that looks like a Latin one is
// not accepted as a column.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Keeps a null apart from an empty text, which AsString alone would not make plain to the caller.
std::optional<std::string> Optional(const TFbValue& value) {
  if (value.IsNull()) return std::nullopt;
  return value.AsString();
}

}  // namespace

TEngineReaderSettings ReadEngineReaderSettings(TDatabaseContext& database, TCurrentContext& current) {
  TEngineReaderSettings settings;
  TFbStatement query(database.Transaction());
  query.SetSQL(kSettingsSql);
  query.ParamByName("profile_id").SetInteger(CurrentKeys(current).profile_id);
  query.ExecQuery();
  // When the profile has no line, the settings keep their defaults and nothing is thrown.
  if (!query.Eof()) {
    settings.expenditure_begin = query.Field(0).AsInteger();
    settings.expenditure_end = query.Field(1).AsInteger();
    settings.dbf_field = Optional(query.Field(2));
    settings.expenditure_marker = query.Field(3).AsString();
    settings.b3_description = Optional(query.Field(4));
    settings.balance_description = Optional(query.Field(5));
  }
  query.Close();
  return settings;
}

std::vector<TParagraphLine> ReadParagraphLines(TDatabaseContext& database, TCurrentContext& current) {
  std::vector<TParagraphLine> paragraphs;
  TFbStatement query(database.Transaction());
  query.SetSQL(kParagraphsSql);
  query.ParamByName("profile_id").SetInteger(CurrentKeys(current).profile_id);
  // The join is an inner one: a row without paragraphs gives no line, and a row with several gives
  // one for each.
  for (query.ExecQuery(); !query.Eof(); query.Next()) {
    TParagraphLine paragraph;
    paragraph.pf_id = query.FieldByName("PF_ID").AsInt64();
    paragraph.row_number = query.FieldByName("ROW_NUMBER").AsInteger();
    paragraph.row_name = query.FieldByName("ROW_NAME").AsString();
    paragraph.shif = query.FieldByName("PF_SHIF").AsString();
    paragraph.address = Optional(query.FieldByName("PF_ADDRESS"));
    paragraph.sign = query.FieldByName("PF_SIGN").AsString();
    paragraphs.push_back(std::move(paragraph));
  }
  query.Close();
  return paragraphs;
}

// Letters first and then digits: the row is what follows the letters, not
// "everything after the first character", which a two-letter column breaks.
bool TryB3Row(std::string_view address, int& row) {
  std::size_t pos = 0;
  // The absolute form ("$F$15") names the same cell.
  if (pos < address.size() && address[pos] == '$') ++pos;
  // Remembers where the letters start, so that an address without any, such as "15", is refused.
  // For "$F$15" both signs are skipped and the digits build 1, then 15.
  const std::size_t letters = pos;
  while (pos < address.size() && IsLetter(address[pos])) ++pos;
  if (pos == letters) return false;
  if (pos < address.size() && address[pos] == '$') ++pos;
  if (pos == address.size()) return false;
  std::int64_t value = 0;
  for (; pos < address.size(); ++pos) {
    // Anything after the digits, even a blank, refuses the whole address.
    if (!IsDigit(address[pos])) return false;
    value = value * 10 + (address[pos] - '0');
    // Tested after every digit, so value stays far below the 64-bit limit however long the address
    // is.
    if (value > std::numeric_limits<int>::max()) return false;
  }
  // Sheet rows count from 1: "F0" names no cell.
  if (value == 0) return false;
  // row is written only on success; after a false result it holds what the caller put there.
  row = static_cast<int>(value);
  return true;
}

// Gives the part of a message that says where the paragraph is, with a leading blank so it can
// follow other text. The row name and its quotes are left out when nothing remains after trimming.
std::string ParagraphPlace(const TParagraphLine& paragraph) {
  const std::string name(TrimControls(StoredToUtf8(paragraph.row_name)));
  return " (ред " + std::to_string(paragraph.row_number) + (name.empty() ? "" : " „" + name + "“") + ", параграф " +
         std::string(TrimControls(StoredToUtf8(paragraph.shif))) + ")";
}

int ParagraphB3Row(const TParagraphLine& paragraph) {
  int row = 0;
  // The null test must come first, since the address is dereferenced right after it.
  if (!paragraph.address || !TryB3Row(*paragraph.address, row)) {
    const std::string shown =
        paragraph.address ? "„" + StoredToUtf8(*paragraph.address) + "“" : std::string("няма адрес");
    throw EReadDataError(std::string(kParagraphAddressMessage) + shown + ParagraphPlace(paragraph) + ". " +
                         kValidAddressHint);
  }
  return row;
}

void StoreParagraphAmounts(TDatabaseContext& database, TCurrentContext& current, TProgressDialog& progress,
                           const TEngineReaderSettings& settings, const TParagraphLookup& lookup) {
  const std::vector<TParagraphLine> paragraphs = ReadParagraphLines(database, current);
  progress.SetText(kReadingB3ProgressText);
  progress.SetPosition(0);
  progress.SetMax(static_cast<int>(paragraphs.size()));
  progress.Show();
  struct TAmount {
    std::int64_t pf_id;
    TCurrency value;
  };
  std::vector<TAmount> amounts;
  for (const TParagraphLine& paragraph : paragraphs) {
    const int row = ParagraphB3Row(paragraph);
    // Both ends belong to the range: with 10 and 20, row 20 is expenditure and row 21 is not. A
    // begin above the end matches no row.
    const bool expenditure = settings.expenditure_begin <= row && row <= settings.expenditure_end;
    const TCurrency value = ApplySign(lookup(paragraph, expenditure), paragraph.sign);
    // A zero amount gets no line in the table, but its paragraph still moves the progress on, so
    // the bar reaches its maximum.
    if (value != TCurrency()) amounts.push_back({paragraph.pf_id, value});
    progress.SetPosition(progress.State().position + 1);
  }
  const std::int64_t period_id = CurrentKeys(current).period_id;
  // One prepared statement serves all the inserts; only its parameters change from one amount to
  // the next. Nothing here commits, so that is left to the caller.
  TFbStatement& sql = PrepareSharedSql(database, kInsertParagraphValueSql);
  for (const TAmount& amount : amounts) {
    sql.ParamByName("pf_id").SetInteger(amount.pf_id);
    sql.ParamByName("pd_value").SetCurrency(amount.value);
    sql.ParamByName("period_id").SetInteger(period_id);
    sql.ExecQuery();
  }
  sql.Close();
}
