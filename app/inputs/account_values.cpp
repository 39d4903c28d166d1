// Account values from the trial balance; see account_values.h.
#include "app/inputs/account_values.h"

#include <optional>
#include <string>
#include <vector>

#include "app/data/stored_enums.h"
#include "platform/data/currency.h"
#include "platform/firebird/fb_statement.h"

namespace {

// ibqSmetki: the profile's accounts that are not entered by hand.
constexpr std::string_view kAccountsSql =
    "select r.row_id, sm.sm_smetka smetki_smetka, s.smetki__address,s.smetki_val_col,"
    "s.smetki_sign, s.smetki_id\n"
    "from  smetki s join \"ROWS\" r  on r.row_id=s.row_id and r.profile_id=:profile_id\n"
    "join smetkoplan sm on s.sm_id=sm.sm_id\n"
    "where coalesce(s.smetki_user,0)<>1\n"
    "order by r.row_number, sm.sm_smetka";

// ibqTbalaceSearch. Every line of an account counts: budget trial balances
// repeat a synthetic account on its analytic lines, and the first of them
// alone is a wrong figure. The readers store one line per account; lines
// stored otherwise are summed all the same.
constexpr std::string_view kBalanceLineSql =
    "select count(*) lines, sum(nsdt) nsdt, sum(nskt) nskt, sum(obdt) obdt, sum(obkt) obkt, "
    "sum(ksdt) ksdt, sum(kskt) kskt\n"
    "from tbalance where profile_id=:profile_id and period_id=:period_id and SMETKA=:smetka";

// A plain insert that neither looks for nor replaces an existing value, so running twice without
// clearing the period would store a second row per account.
constexpr std::string_view kInsertValueSql =
    "insert into smetki_data(smetki_id, sm_value,period_id) values "
    "(:smetki_id, :sm_value,:period_id);";

constexpr std::string_view kRoundingSql = "select BALANCE_ROUND from PROFILE where PROFILE_ID = :profile_id";

struct TAccount {
  std::int64_t smetki_id;
  std::string smetka;   // chart code, WIN1251 as stored
  std::string val_col;  // a TBAlanceCols name
  std::string sign;
};

TCurrency Abs(TCurrency value) { return value < TCurrency() ? -value : value; }

// A missing profile, or any text other than exactly "True", means no rounding.
bool RoundsToWholeUnits(TFbTransaction& transaction, std::int64_t profile_id) {
  TFbStatement query(transaction);
  query.SetSQL(kRoundingSql);
  query.ParamByName("profile_id").SetInteger(profile_id);
  query.ExecQuery();
  const bool round = !query.Eof() && query.Field(0).AsString() == "True";
  query.Close();
  return round;
}

// Reads the whole list and closes the query, so no cursor on smetki is open while the values are
// inserted.
std::vector<TAccount> ReadAccounts(TFbTransaction& transaction, std::int64_t profile_id) {
  std::vector<TAccount> accounts;
  TFbStatement query(transaction);
  query.SetSQL(kAccountsSql);
  query.ParamByName("profile_id").SetInteger(profile_id);
  query.ExecQuery();
  for (; !query.Eof(); query.Next()) {
    accounts.push_back({query.FieldByName("SMETKI_ID").AsInt64(), query.FieldByName("SMETKI_SMETKA").AsString(),
                        query.FieldByName("SMETKI_VAL_COL").AsString(), query.FieldByName("SMETKI_SIGN").AsString()});
  }
  query.Close();
  return accounts;
}

}  // namespace

// Reads the rounding rule and the accounts first, then makes one search and at most one insert per
// account. Everything runs on the transaction of the statement passed in, so the search sees trial
// balance lines stored there but not yet committed.
void FillAccountValuesFromTrialBalance(TFbStatement& sql, std::int64_t profile_id, std::int64_t period_id) {
  TFbTransaction& transaction = sql.Transaction();
  const bool round = RoundsToWholeUnits(transaction, profile_id);
  const std::vector<TAccount> accounts = ReadAccounts(transaction, profile_id);

  TFbStatement search(transaction);
  search.SetSQL(kBalanceLineSql);
  // Profile and period are bound once; the loop changes only the chart code.
  search.ParamByName("profile_id").SetInteger(profile_id);
  search.ParamByName("period_id").SetInteger(period_id);
  sql.Close();
  sql.SetSQL(kInsertValueSql);

  for (const TAccount& account : accounts) {
    search.ParamByName("smetka").SetString(account.smetka);
    search.ExecQuery();
    TCurrency value;
    if (!search.Eof() && search.FieldByName("LINES").AsInt64() > 0) {
      // The stored text is turned into a known column before it is used as a field name. An
      // unknown one leaves the value at zero, and the account then gets no row.
      const std::optional<TBAlanceCols> column = ParseStoredName<TBAlanceCols>(account.val_col);
      if (column) value = search.FieldByName(StoredName(*column)).AsCurrency();
    }
    search.Close();

    // The sign replaces the amount's own and does not multiply it: with "-" both 120.50 and
    // -120.50 become -120.50, with "+" both become 120.50.
    if (account.sign == "+") {
      value = Abs(value);
    } else if (account.sign == "-") {
      value = -Abs(value);
    }
    // Halves go to the even neighbour, so 2.50 becomes 2 and 3.50 becomes 4.
    if (round) value = value.RoundTo(0, TRoundingMode::kHalfEven);
    // Tested after rounding: in a profile that rounds, 0.40 has become 0 by now and is not stored.
    if (value == TCurrency()) continue;

    sql.ParamByName("smetki_id").SetInteger(account.smetki_id);
    sql.ParamByName("sm_value").SetCurrency(value);
    sql.ParamByName("period_id").SetInteger(period_id);
    sql.ExecQuery();
  }
  sql.Close();
}
