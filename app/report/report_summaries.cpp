// The trial-balance summaries of the report; see report_summaries.h.
#include "app/report/report_summaries.h"


#include <map>
#include <utility>

#include "app/data/amount_sum.h"
#include "app/data/stored_enums.h"
#include "platform/firebird/fb_statement.h"

namespace {

// Computes the report's three per-account summaries for one profile and period: distributions,
// added accounts and hand-entered amounts. Each summary reads the trial balance into a map by
// account code, runs its own select through ForEachAccountLine, adds the amounts up in an ordered
// map and then joins the balance line to each group. Nothing is kept between calls, so each one
// reads the trial balance afresh. Results come out in text order of the account code, "411" before
// "50".
constexpr std::string_view kBalanceLinesSql =
    "select smetka, nsdt, nskt, obdt, obkt, ksdt, kskt from tbalance\n"
    "where profile_id=:profile_id and period_id=:period_id\n"
    "order by tb_id";

// The test has to be "is null", since "=null" matches no record in SQL. Records with a tip other
// than null or 1 enter neither this summary nor the added accounts. ROWS is quoted because it is a
// keyword in Firebird.
constexpr std::string_view kDistributionsSql =
    "select sm.sm_smetka, r.sm_val_kol, r.r_value\n"
    "from razlika r join \"ROWS\" w on w.row_id=r.row_id\n"
    "join smetkoplan sm on sm.sm_id=r.sm_id\n"
    "where w.profile_id=:profile_id and r.period_id=:period_id and r.tip is null";

constexpr std::string_view kAddedAccountsSql =
    "select sm.sm_smetka, r.sm_val_kol, r.r_value\n"
    "from razlika r join \"ROWS\" w on w.row_id=r.row_id\n"
    "join smetkoplan sm on sm.sm_id=r.sm_id\n"
    "where w.profile_id=:profile_id and r.period_id=:period_id and r.tip=1";

// The period is tested in the join condition, not in the where clause, so that a hand-entered
// account without an amount for the period still yields a line, with a null amount.
constexpr std::string_view kHandEnteredSql =
    "select sm.sm_smetka, s.smetki_val_col, sd.sm_value\n"
    "from smetki s join \"ROWS\" w on w.row_id=s.row_id\n"
    "join smetkoplan sm on sm.sm_id=s.sm_id\n"
    "left join smetki_data sd on sd.smetki_id=s.smetki_id and sd.period_id=:period_id\n"
    "where w.profile_id=:profile_id and s.smetki_user=1";

// Positions in TBalanceAmounts. They fit only while the column order of kBalanceLinesSql follows
// the numbering of TBAlanceCols.
constexpr int kNsdt = static_cast<int>(TBAlanceCols::NSDT);
constexpr int kNskt = static_cast<int>(TBAlanceCols::NSKT);
constexpr int kObdt = static_cast<int>(TBAlanceCols::OBDT);
constexpr int kObkt = static_cast<int>(TBAlanceCols::OBKT);
constexpr int kKsdt = static_cast<int>(TBAlanceCols::KSDT);
constexpr int kKskt = static_cast<int>(TBAlanceCols::KSKT);

// Account code -> its first trial-balance line in the period.
using TBalanceLines = std::map<std::string, TBalanceAmounts>;

std::optional<TCurrency> Amount(const TFbValue& value) {
  if (value.IsNull()) return std::nullopt;
  return value.AsCurrency();
}

TBalanceLines ReadBalanceLines(TFbTransaction& transaction, std::int64_t profile_id, std::int64_t period_id) {
  TBalanceLines lines;
  TFbStatement query(transaction);
  query.SetSQL(kBalanceLinesSql);
  query.ParamByName("profile_id").SetInteger(profile_id);
  query.ParamByName("period_id").SetInteger(period_id);
  query.ExecQuery();
  for (; !query.Eof(); query.Next()) {
    TBalanceAmounts amounts;
    // Field 0 is the account code, so amount 0 comes from field 1 and amount 5 from field 6. A
    // null stays empty here; each summary decides whether to treat it as zero.
    for (int column = 0; column < 6; ++column) amounts[column] = Amount(query.Field(column + 1));
    // emplace leaves an existing key alone, and the select is ordered by tb_id, so the line with
    // the lowest tb_id wins.
    lines.emplace(query.Field(0).AsString(), amounts);  // the first stored line stays
  }
  query.Close();
  return lines;
}

const TBalanceAmounts* FindLine(const TBalanceLines& lines, const std::string& smetka) {
  const auto found = lines.find(smetka);
  return found == lines.end() ? nullptr : &found->second;
}

// Runs one of the account selects (code, column, amount) for the profile
// and period and hands each line to `line`.
template <typename TLineFunction>
void ForEachAccountLine(TFbTransaction& transaction, std::string_view sql, std::int64_t profile_id,
                        std::int64_t period_id, TLineFunction line) {
  // The select must name both parameters and return code, column and amount in that order.
  TFbStatement query(transaction);
  query.SetSQL(sql);
  query.ParamByName("profile_id").SetInteger(profile_id);
  query.ParamByName("period_id").SetInteger(period_id);
  query.ExecQuery();
  for (; !query.Eof(); query.Next()) {
    line(query.Field(0).AsString(), query.Field(1).AsString(), query.Field(2));
  }
  query.Close();
}

// A distribution's entries on its account's group, per the table in the
// header.
void AddDistributionEntries(const TBalanceAmounts& line, const std::string& column, TCurrency value,
                            std::optional<TCurrency>& sum, std::optional<TCurrency>& izmenenie) {
  // The match is exact; a distribution on any other column adds nothing and leaves the group's
  // optionals as they were.
  const int side = column == "OBDT" ? 1 : column == "OBKT" ? -1 : 0;
  if (side == 0) return;
  const auto amount = [&line](int index) { return line[index].value_or(TCurrency()); };
  const auto nonzero = [&amount](int index) { return amount(index) != TCurrency(); };
  // Turnover seen from the debit side: OBDT 50 and OBKT 30 give 20, and the credit side uses -20.
  // Empty amounts count as zero.
  const TCurrency debit_change = amount(kObdt) - amount(kObkt);
  const auto add = [&](TCurrency entry, TCurrency change) {
    sum = sum.value_or(TCurrency()) + entry;
    // The first change is taken as it is instead of being compared with zero, so a lone change of
    // -20 stays -20. Further lines of the account repeat the same changes, so the maximum does not
    // grow with their number.
    izmenenie = izmenenie ? std::max(*izmenenie, change) : change;
  };
  const TCurrency plus = side > 0 ? value : -value;  // +v on OBDT, -v on OBKT
  // Debit entry, for an account with a debit opening or closing balance, or with no balance at
  // all. With NSDT 100 and KSDT 120, a value of 30 on OBKT adds only -30.
  if (nonzero(kNsdt) || nonzero(kKsdt) || (!nonzero(kNskt) && !nonzero(kKskt))) {
    add(plus, debit_change);
  }
  // Credit entry, with the sign reversed. An account with no balances, or with both sides in use,
  // gets both entries, and they cancel in the sum. At least one of the two conditions holds for
  // every account.
  if (nonzero(kNskt) || nonzero(kKskt) || (!nonzero(kNsdt) && !nonzero(kKsdt))) {
    add(-plus, -debit_change);
  }
  // The balance went from debit to credit, so both entries above were made and cancelled; this
  // third one restores the value. With NSDT 100, OBDT 10, OBKT 150, KSKT 40 and 30 on OBDT, the
  // sum is 30-30+30=30 and izmenenie is the largest of -140, 140 and 0.
  if (nonzero(kNsdt) && !nonzero(kNskt) && !nonzero(kKsdt) && nonzero(kKskt)) {
    add(plus, TCurrency());
  }
  // The mirror case, from credit to debit.
  if (!nonzero(kNsdt) && nonzero(kNskt) && nonzero(kKsdt) && !nonzero(kKskt)) {
    add(plus, TCurrency());
  }
}

}  // namespace

std::vector<TDistributionSummaryLine> DistributionSummary(TFbTransaction& transaction, std::int64_t profile_id,
                                                          std::int64_t period_id) {
  const TBalanceLines lines = ReadBalanceLines(transaction, profile_id, period_id);
  struct TGroup {
    std::optional<TCurrency> sum;
    std::optional<TCurrency> izmenenie;
  };
  std::map<std::string, TGroup> groups;
  ForEachAccountLine(transaction, kDistributionsSql, profile_id, period_id,
                     [&](const std::string& smetka, const std::string& column, const TFbValue& value) {
                       const TBalanceAmounts* line = FindLine(lines, smetka);
                       // Accounts without a trial-balance line are dropped before a group is
                       // created, which is why the lookup at the end can be dereferenced.
                       if (!line) return;
                       TGroup& group = groups[smetka];
                       AddDistributionEntries(*line, column, value.AsCurrency(), group.sum, group.izmenenie);
                     });
  std::vector<TDistributionSummaryLine> result;
  for (const auto& [smetka, group] : groups) {
    if (!group.sum) continue;  // no column gave an entry
    // sum and izmenenie are set together, so the test of sum covers both.
    result.push_back({smetka, *group.sum, *group.izmenenie, *FindLine(lines, smetka)});
  }
  return result;
}

std::vector<TAddedAccountsLine> AddedAccountsSummary(TFbTransaction& transaction, std::int64_t profile_id,
                                                     std::int64_t period_id) {
  const TBalanceLines lines = ReadBalanceLines(transaction, profile_id, period_id);
  std::map<std::string, TAddedAccountsLine> groups;
  ForEachAccountLine(
      transaction, kAddedAccountsSql, profile_id, period_id,
      [&](const std::string& smetka, const std::string& column, const TFbValue& value) {
        // The group is created before the column is looked at, so an account stays listed even if
        // neither side receives an amount.
        TAddedAccountsLine& group = groups[smetka];
        std::optional<TCurrency>* side = column == "OBDT" ? &group.sum_dt : column == "OBKT" ? &group.sum_kt : nullptr;
        if (side) *side = side->value_or(TCurrency()) + value.AsCurrency();
      });
  std::vector<TAddedAccountsLine> result;
  for (auto& [smetka, group] : groups) {
    group.smetka = smetka;
    // Unlike in the distribution summary, an account missing from the trial balance is kept, with
    // its balance left unfilled.
    if (const TBalanceAmounts* line = FindLine(lines, smetka)) group.balance = *line;
    result.push_back(std::move(group));
  }
  return result;
}

std::vector<THandEnteredLine> HandEnteredSummary(TFbTransaction& transaction, std::int64_t profile_id,
                                                 std::int64_t period_id) {
  const TBalanceLines lines = ReadBalanceLines(transaction, profile_id, period_id);
  // One account held by hand in several rows sums past any row's figure: a
  // sum beyond the amount range is none, and so is its difference, rather
  // than the whole report refused.
  std::map<std::pair<std::string, std::string>, TAmountSum> groups;
  ForEachAccountLine(transaction, kHandEnteredSql, profile_id, period_id,
                     [&](const std::string& smetka, const std::string& column, const TFbValue& value) {
                       // Grouped by account and column, so one account held on OBDT and OBKT gives
                       // two lines.
                       groups[{smetka, column}].Add(value.AsCurrency());
                     });
  std::vector<THandEnteredLine> result;
  for (const auto& [key, sum] : groups) {
    const std::optional<TCurrency> suma = sum.Total();
    THandEnteredLine line{key.first, key.second, suma, {}, std::nullopt};
    if (const TBalanceAmounts* amounts = FindLine(lines, key.first)) {
      for (int column = 0; column < 6; ++column) {
        // Empty amounts of a line that was found become zero, while an account with no line keeps
        // its balance empty.
        line.balance[column] = (*amounts)[column].value_or(TCurrency());
      }
    }
    const std::optional<TBAlanceCols> column = ParseStoredName<TBAlanceCols>(key.second);
    // Opening balances get no difference, nor does a column text that names no TBAlanceCols value.
    if (suma && column && *column != TBAlanceCols::NSDT && *column != TBAlanceCols::NSKT) {
      TAmountSum razlika;
      razlika.Add(line.balance[static_cast<int>(*column)]);
      // Trial balance minus hand-entered sum: 500 on OBDT against entries of 120 and 80 gives 300.
      razlika.Add(-*suma);
      line.razlika = razlika.Total();
    }
    result.push_back(std::move(line));
  }
  return result;
}
