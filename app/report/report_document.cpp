// The report file's document; see report_document.h.
#include "app/report/report_document.h"

#include <array>
#include <optional>
#include <string>

#include "app/data/configuration.h"
#include "app/data/data_context.h"
#include "app/data/period.h"
#include "app/parts/row_data.h"
#include "app/report/report_summaries.h"
#include "app/util/xml_document.h"
#include "app/util/xml_sign.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/text/codepage.h"
#include "platform/text/trim.h"

namespace {

constexpr std::string_view kProfileSql =
    "select profile_name, profile_tstamp from profile where profile_id=:profile_id";

// AddNote reads only the first record, so the order decides which note is written when a row has
// more than one for the period: the one with the lowest osn_id.
constexpr std::string_view kNoteSql =
    "select ROW_OSN_RAZLIKA from osn_razlika_data\n"
    "where row_id=:row_id and period_id=:period_id order by osn_id";

// The period is tested in the join and not in the where clause. A paragraph without an amount for
// the period thus stays in the result with value 0; tested in the where clause, it would drop out.
// pf_id settles the order of equal codes.
constexpr std::string_view kParagraphsSql =
    "select p.pf_shif, coalesce(pd.pd_value, 0) pd_value, p.pf_sign, p.pf_address, p.pf_name\n"
    "from paragraf p left join paragraf_data pd on pd.pf_id=p.pf_id and pd.period_id=:period_id\n"
    "where p.row_id=:row_id\n"
    "order by p.pf_shif, p.pf_id";

// Every account, distribution and added account the row's sums count
// (ibdsRows: PRKOR, R_SUMA, DOBAVENI) is written, an account without a
// chart entry with an empty code, so that the file's own figures give its
// row's sums.
constexpr std::string_view kOwnAccountsSql =
    "select s.smetki_val_col, sm.sm_smetka, coalesce(sd.sm_value, 0) sm_value, s.smetki_sign,\n"
    "  coalesce(s.smetki_user, 0) smetki_user, sm.sm_smetka_name\n"
    "from smetki s left join smetkoplan sm on sm.sm_id=s.sm_id\n"
    "left join smetki_data sd on sd.smetki_id=s.smetki_id and sd.period_id=:period_id\n"
    "where s.row_id=:row_id\n"
    "order by sm.sm_smetka, s.smetki_id";

// Added accounts are the razlika records with tip 1, while kDistributionsSql takes those with a
// null tip. Between them, no record is written twice. r_value is not coalesced, so a null amount
// becomes an empty text.
constexpr std::string_view kAddedAccountsSql =
    "select r.sm_val_kol, sm.sm_smetka, r.r_value, sm.sm_smetka_name\n"
    "from razlika r left join smetkoplan sm on sm.sm_id=r.sm_id\n"
    "where r.row_id=:row_id and r.period_id=:period_id and r.tip=1\n"
    "order by sm.sm_smetka, r.r_id";

constexpr std::string_view kDistributionsSql =
    "select sm.sm_smetka, r.sm_val_kol, r.r_value\n"
    "from razlika r left join smetkoplan sm on sm.sm_id=r.sm_id\n"
    "where r.row_id=:row_id and r.period_id=:period_id and r.tip is null\n"
    "order by sm.sm_smetka, r.r_id";

// The position in this list is the index into a summary's balance, so the order has to match the
// columns there. It is also the order of the attributes in the file.
constexpr std::array<const char*, 6> kBalanceNames = {"nsdt", "nskt", "obdt", "obkt", "ksdt", "kskt"};

// ---- Number texts ----------------------------------------------------------

std::string CurrencyText(std::optional<TCurrency> value) { return value ? value->ToString() : std::string(); }

// Null and zero stay apart: null gives an empty text, zero gives a number.
std::string CurrencyText(const TFbValue& value) {
  return value.IsNull() ? std::string() : value.AsCurrency().ToString();
}

std::string CurrencyText(const TField& field) { return field.IsNull() ? std::string() : field.AsCurrency().ToString(); }

// ---- Rows --------------------------------------------------------------------

// The statements of one row's details, prepared once for all rows.
class TRowDetails {
 public:
  // The list holds the addresses of the members, so the object must stay where it was built. It
  // lets both parameters be set in one loop, which requires each of the five texts to name
  // :period_id and :row_id.
  TRowDetails(TFbTransaction& transaction, std::int64_t period_id)
      : note_(transaction),
        paragraphs_(transaction),
        own_accounts_(transaction),
        added_accounts_(transaction),
        distributions_(transaction) {
    for (TFbStatement* statement : {&note_, &paragraphs_, &own_accounts_, &added_accounts_, &distributions_}) {
      statement_list_.push_back(statement);
    }
    note_.SetSQL(kNoteSql);
    paragraphs_.SetSQL(kParagraphsSql);
    own_accounts_.SetSQL(kOwnAccountsSql);
    added_accounts_.SetSQL(kAddedAccountsSql);
    distributions_.SetSQL(kDistributionsSql);
    // Bound once for the whole walk; AddRow changes only the row, and the period's value carries
    // over from one execution to the next.
    for (TFbStatement* statement : statement_list_) {
      statement->ParamByName("period_id").SetInteger(period_id);
    }
  }

  // Sets the row for all five statements before any of them runs. The order of the calls is the
  // order of the elements in the file.
  void AddRow(std::int64_t row_id, TXmlNode& row) {
    for (TFbStatement* statement : statement_list_) {
      statement->ParamByName("row_id").SetInteger(row_id);
    }
    AddNote(row);
    AddParagraphs(row);
    AddAccounts(row);
    AddDistributions(row);
  }

 private:
  // The element is written even without a note, then with empty text, so a reader finds it in each
  // row.
  void AddNote(TXmlNode& row) {
    note_.ExecQuery();
    row.AddElement("osn_razlika").AddCData(note_.Eof() ? std::string() : note_.Field(0).AsString());
    note_.Close();
  }

  // Fields are read by position, so a change to the column order of kParagraphsSql has to be made
  // here too. The same holds for the other detail statements.
  void AddParagraphs(TXmlNode& row) {
    for (paragraphs_.ExecQuery(); !paragraphs_.Eof(); paragraphs_.Next()) {
      TXmlNode& paragraph = row.AddElement("paragraf");
      paragraph.AddAttribute("shif", std::string(TrimSpaces(paragraphs_.Field(0).AsString())));
      paragraph.AddAttribute("value", CurrencyText(paragraphs_.Field(1)));
      paragraph.AddAttribute("sign", paragraphs_.Field(2).AsString());
      paragraph.AddAttribute("address", paragraphs_.Field(3).AsString());
      paragraph.AddAttribute("name", paragraphs_.Field(4).AsString());
    }
    paragraphs_.Close();
  }

  // Writes two sources as one kind of element: own accounts with tip "1", then added ones with tip
  // "2", no sign and user "0". For own accounts a null smetki_user was read as 0, and any value
  // but 1 gives "0".
  void AddAccounts(TXmlNode& row) {
    for (own_accounts_.ExecQuery(); !own_accounts_.Eof(); own_accounts_.Next()) {
      AddAccount(row, own_accounts_.Field(0).AsString(), own_accounts_.Field(1).AsString(),
                 CurrencyText(own_accounts_.Field(2)), own_accounts_.Field(3).AsString(), "1",
                 own_accounts_.Field(4).AsInt64() == 1 ? "1" : "0", own_accounts_.Field(5).AsString());
    }
    own_accounts_.Close();
    for (added_accounts_.ExecQuery(); !added_accounts_.Eof(); added_accounts_.Next()) {
      AddAccount(row, added_accounts_.Field(0).AsString(), added_accounts_.Field(1).AsString(),
                 CurrencyText(added_accounts_.Field(2)), "", "2", "0", added_accounts_.Field(3).AsString());
    }
    added_accounts_.Close();
  }

  // Both kinds of account pass through here, which keeps their attributes in one order, with the
  // name last.
  static void AddAccount(TXmlNode& row, std::string val_col, std::string shif, std::string value, std::string sign,
                         const char* tip, const char* user, std::string name) {
    TXmlNode& account = row.AddElement("smetka");
    account.AddAttribute("val_col", std::move(val_col));
    account.AddAttribute("shif", std::move(shif));
    account.AddAttribute("value", std::move(value));
    account.AddAttribute("sign", std::move(sign));
    account.AddAttribute("tip", tip);
    account.AddAttribute("user", user);
    account.AddAttribute("name", std::move(name));
  }

  // Amounts are written as stored and not summed: two distributions of one account, 10 and 5, give
  // two elements.
  void AddDistributions(TXmlNode& row) {
    for (distributions_.ExecQuery(); !distributions_.Eof(); distributions_.Next()) {
      TXmlNode& distribution = row.AddElement("razlika");
      distribution.AddAttribute("smetka", distributions_.Field(0).AsString());
      distribution.AddAttribute("val_col", distributions_.Field(1).AsString());
      distribution.AddAttribute("value", CurrencyText(distributions_.Field(2)));
      distribution.AddAttribute("tip", "");
    }
    distributions_.Close();
  }

  TFbStatement note_;
  TFbStatement paragraphs_;
  TFbStatement own_accounts_;
  TFbStatement added_accounts_;
  TFbStatement distributions_;
  std::vector<TFbStatement*> statement_list_;  // the five above
};

// Disables the row grid's controls for the walk and leaves it on its first
// row, also when building fails.
class TRowWalk {
 public:
  explicit TRowWalk(TDataSet& rows) : rows_(rows) {
    // Ends an edit in progress before the walk moves the cursor. It comes before DisableControls
    // because a constructor that throws gets no destructor call: a failure here leaves the
    // controls enabled.
    rows_.CheckBrowseMode();
    rows_.DisableControls();
  }
  // Runs while another exception may be on its way, when one escaping from here would end the
  // program; hence the catch around First. EnableControls stands outside it, so the controls come
  // back even when First fails.
  ~TRowWalk() {
    try {
      rows_.First();
    } catch (...) {
      // The failure that ends the walk is the one the caller hears of.
    }
    rows_.EnableControls();
  }
  TRowWalk(const TRowWalk&) = delete;
  TRowWalk& operator=(const TRowWalk&) = delete;

 private:
  TDataSet& rows_;
};

void AddRows(TDatabaseContext& database, TPartsContext& parts, std::int64_t period_id, TXmlNode& root) {
  // Added before the check below, so the file has its "rows" element even when the data set is
  // closed.
  TXmlNode& rows = root.AddElement("rows");
  TDataSet& data = parts.RowData().ibdsRows();
  if (!data.Active()) return;
  // Declared before the details, so it is destroyed after them: the statements are gone by the
  // time the cursor returns to the first row.
  TRowWalk walk(data);
  TRowDetails details(database.Transaction(), period_id);
  // The fields are looked up once; each reference then gives the value of whichever row the loop
  // has made current.
  const TField& row_id = data.FieldByName("ROW_ID");
  const TField& number = data.FieldByName("ROW_NUMBER");
  const TField& name = data.FieldByName("ROW_NAME");
  const TField& razlika = data.FieldByName("RAZLIKA");
  const TField& r_suma = data.FieldByName("R_SUMA");
  const TField& ostatak = data.FieldByName("CALC_OST");
  const TField& difference_formula = data.FieldByName("DIFFERENCE_CALC_ALG");
  const TField& rest_formula = data.FieldByName("REST_CALC_ALG");
  // Follows the data set as it is shown: a row its filter hides is left out of the file, and the
  // order of the rows is the grid's.
  for (data.First(); !data.Eof(); data.Next()) {
    TXmlNode& row = rows.AddElement("row");
    row.AddAttribute("number", number.IsNull() ? std::string() : IntToStr(number.AsLargeInt()));
    row.AddAttribute("razlika", CurrencyText(razlika));
    row.AddAttribute("r_suma", CurrencyText(r_suma));
    row.AddAttribute("ostatak", CurrencyText(ostatak));
    row.AddAttribute("name", name.AsString());
    row.AddAttribute("difference_calc_alg", difference_formula.AsString());
    row.AddAttribute("rest_calc_alg", rest_formula.AsString());
    details.AddRow(row_id.AsLargeInt(), row);
  }
}

// ---- Trial-balance sections ----------------------------------------------------

void AddBalance(TXmlNode& line, const TBalanceAmounts& amounts) {
  for (std::size_t column = 0; column < kBalanceNames.size(); ++column) {
    line.AddAttribute(kBalanceNames[column], CurrencyText(amounts[column]));
  }
}

// Each section's element is added before its lines are fetched, so a summary without lines still
// leaves an empty section in its place.
void AddSummaries(TFbTransaction& transaction, std::int64_t profile_id, std::int64_t period_id, TXmlNode& root) {
  TXmlNode& distributions = root.AddElement("TBALANCE");
  for (const TDistributionSummaryLine& summary : DistributionSummary(transaction, profile_id, period_id)) {
    TXmlNode& line = distributions.AddElement("line");
    line.AddAttribute("smetka", summary.smetka);
    // Holds no value, but keeps its place among the attributes of the line.
    line.AddAttribute("value_col", "");
    line.AddAttribute("IZMENENIE", summary.izmenenie.ToString());
    line.AddAttribute("sum", summary.sum.ToString());
    AddBalance(line, summary.balance);
  }
  TXmlNode& added = root.AddElement("TBALANCE2");
  for (const TAddedAccountsLine& summary : AddedAccountsSummary(transaction, profile_id, period_id)) {
    TXmlNode& line = added.AddElement("line");
    line.AddAttribute("smetka", summary.smetka);
    line.AddAttribute("sum_dt", CurrencyText(summary.sum_dt));
    line.AddAttribute("sum_kt", CurrencyText(summary.sum_kt));
    // Without a balance for the account a default one stands in, so the line still carries all six
    // attributes.
    AddBalance(line, summary.balance.value_or(TBalanceAmounts{}));
  }
  TXmlNode& hand_entered = root.AddElement("TBALANCE3");
  for (const THandEnteredLine& summary : HandEnteredSummary(transaction, profile_id, period_id)) {
    TXmlNode& line = hand_entered.AddElement("line");
    line.AddAttribute("smetka", summary.smetka);
    line.AddAttribute("col", summary.col);
    line.AddAttribute("suma", CurrencyText(summary.suma));
    line.AddAttribute("razlika", CurrencyText(summary.razlika));
    // Written out here and not through AddBalance, because these amounts are turned into text
    // directly, with no empty case.
    for (std::size_t column = 0; column < kBalanceNames.size(); ++column) {
      line.AddAttribute(kBalanceNames[column], summary.balance[column].ToString());
    }
  }
}

// ---- Root ----------------------------------------------------------------------

void AddRootAttributes(TDatabaseContext& database, TCurrentContext& current, TInstallationContext& installation,
                       TDateTime now, TXmlNode& root) {
  // Dereferenced unchecked, as the current profile is below: both must be set before the report is
  // built.
  const TPeriod& period = *current.CurrentPeriod();
  TFbStatement profile(database.Transaction());
  profile.SetSQL(kProfileSql);
  profile.ParamByName("profile_id").SetInteger(current.CurrentProfile()->id);
  profile.ExecQuery();
  // A profile whose record is not found does not stop the report: its name and time stamp are left
  // empty, and the attributes keep their places.
  const bool found = !profile.Eof();
  root.AddAttribute("profile", found ? profile.Field(0).AsString() : std::string());
  // Date and time come from the same `now`, so they cannot fall on different sides of midnight.
  root.AddAttribute("created_date", FormatDateTime("dd.mm.yyyy", now));
  root.AddAttribute("created_time", TimeToStr(now));
  root.AddAttribute("period_begin", PeriodBegin(period));
  root.AddAttribute("period_end", PeriodEnd(period));
  root.AddAttribute("version", kReportVersion);
  root.AddAttribute("profile_tstamp", found ? profile.Field(1).AsString() : std::string());
  // The configuration's texts are UTF-8 and are converted to the ANSI code page here. Texts read
  // from the database go into the document without conversion.
  root.AddAttribute("division_shif", Utf8ToAnsi(installation.Configuration().organisation_code));
  root.AddAttribute("division_name", Utf8ToAnsi(installation.Configuration().organisation_name));
  // Closed only now, because the time stamp above is still read from the open record.
  profile.Close();
}

}  // namespace

// Fills the document from the top down: root attributes, rows, summaries, signature. The one
// context object is passed several times because it plays the part of the database, current,
// installation and parts contexts.
void BuildReportDocument(TDataContext& context, TDateTime now, TXmlDocument& document) {
  const std::int64_t profile_id = context.CurrentProfile()->id;
  const std::int64_t period_id = context.CurrentPeriod()->id;
  // Whatever the caller's document held is dropped first, so one object can be used for several
  // reports.
  document.Clear();
  document.SetDeclarationAttribute("encoding", "Windows-1251");
  TXmlNode& root = document.SetRoot("report");
  AddRootAttributes(context, context, context, now, root);
  AddRows(context, context, period_id, root);
  AddSummaries(context.Transaction(), profile_id, period_id, root);
  // Worked out when all the content is in place and before the "sign" element exists, so the
  // digest is taken over a document without it. Content added after this call would not be
  // reflected in the signature.
  const std::string sign = CalcReportSign(document);
  root.AddElement("sign").SetText(sign);
}
