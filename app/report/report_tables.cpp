// The report's in-memory tables; see report_tables.h.
#include "app/report/report_tables.h"

#include <initializer_list>
#include <iterator>
#include <string>

#include "app/data/amount_sum.h"
#include "app/data/stored_text.h"
#include "app/report/report_summaries.h"
#include "app/report/report_template.h"
#include "platform/data/currency.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"

namespace {

using T = TFieldType;

// An entry such as {"ROW_NAME", T::ftString, 50} leaves required at false; one that sets it, such
// as {"ROW_ID", T::ftInteger, 0, true}, has to spell out the size 0 first.
struct TColumn {
  const char* name;
  TFieldType type;
  int size = 0;  // text width, or decimals of a fixed-point amount
  bool required = false;
};

constexpr int kFixed2 = 2;
// TCurrency holds ten-thousandths, so an amount put in a column of four decimals keeps its whole
// precision.
constexpr int kFixed4 = 4;

// Enters the columns in the field definitions and as field objects, in list order, so the two
// lists agree in names, types and sizes. The table must still be closed: the constructor opens the
// tables after the last definition.
void Define(TMemoryDataSet& table, const char* name, std::initializer_list<TColumn> columns) {
  table.SetName(name);
  for (const TColumn& column : columns) {
    table.FieldDefs().Add(column.name, column.type, column.size, column.required);
    table.CreateField(column.name, column.type, column.size).SetRequired(column.required);
  }
}

// The order is that of TBalanceAmounts: FillSummaries uses one index for the name here and for the
// amount in the line, so swapping two names would put amounts under the wrong columns.
constexpr const char* kBalanceNames[] = {"NSDT", "NSKT", "OBDT", "OBKT", "KSDT", "KSKT"};

// Puts the six balance columns between columns and after, naming them prefix + name: "LU_" gives
// LU_NSDT to LU_KSKT, an empty prefix gives the bare names.
void DefineWithBalance(TMemoryDataSet& table, const char* name, std::initializer_list<TColumn> columns,
                       const char* prefix, TFieldType type, int size, std::initializer_list<TColumn> after = {}) {
  Define(table, name, columns);
  for (const char* column : kBalanceNames) {
    const std::string field = std::string(prefix) + column;
    table.FieldDefs().Add(field, type, size);
    table.CreateField(field, type, size);
  }
  for (const TColumn& column : after) {
    table.FieldDefs().Add(column.name, column.type, column.size, column.required);
    table.CreateField(column.name, column.type, column.size);
  }
}

// An empty optional writes nothing, so in a freshly appended record the field stays null and a
// report shows it blank instead of as 0.
void SetCurrency(TField& field, const std::optional<TCurrency>& value) {
  if (value) field.SetAsCurrency(*value);
}

}  // namespace

// Defines the structures first and opens the tables last, so a new object has eleven open, empty
// tables. A new table has to be added to the opening loop too.
TReportTables::TReportTables() {
  Define(mdRowsR, "mdRowsR",
         {{"ROW_ID", T::ftInteger, 0, true},
          {"ROW_NUMBER", T::ftInteger, 0, true},
          {"ROW_NAME", T::ftString, 50},
          {"PROFILE_ID", T::ftInteger},
          {"ROW_OSN_RAZLIKA", T::ftMemo},
          {"SUM_SMETKA", T::ftBCD, kFixed2},
          {"SUM_PAR", T::ftBCD, kFixed2},
          {"RAZLIKA", T::ftBCD, kFixed2},
          {"PRKOR", T::ftBCD, kFixed4},
          {"DOBAVENI", T::ftBCD, kFixed4},
          {"R_SUMA", T::ftBCD, kFixed4},
          {"CALC_OST", T::ftBCD, kFixed4}});
  Define(mdParagrafi_data, "mdParagrafi_data",
         {{"PF_SHIF", T::ftString, 5},
          {"PF_NAME", T::ftString, 50},
          {"PF_SIGN", T::ftString, 1},
          {"PD_VALUE", T::ftBCD, kFixed2},
          {"ROW_ID", T::ftInteger}});
  Define(mdSmetki_data, "mdSmetki_data",
         {{"ROW_ID", T::ftInteger},
          {"SMETKA_SHIF", T::ftString, 6},
          {"SMETKA_NAME", T::ftString, 50},
          {"SMETKI_SIGN", T::ftString, 1},
          {"SMETKI_VAL_COL", T::ftString, 4},
          {"SMETKA_VALUE", T::ftBCD, kFixed2},
          {"SMETKI_ID_CONTROL", T::ftInteger},
          {"tip", T::ftInteger}});
  Define(mdRazlika_data, "mdRazlika_data",
         {{"R_ID", T::ftInteger},
          {"ROW_ID", T::ftInteger},
          {"SM_ID", T::ftInteger},
          {"SM_VAL_KOL", T::ftString, 4},
          {"R_VALUE", T::ftBCD, kFixed2},
          {"PERIOD_ID", T::ftInteger},
          {"LU_SMETKA", T::ftString, 6},
          {"tip", T::ftInteger},
          {"SM_SMETKA", T::ftString, 6}});
  // Created as a field but not entered in the definitions, because its value is worked out per
  // record by the handler below and not stored.
  mdRazlika_data.CreateField("CALC_R_VALUE", T::ftBCD, kFixed2, TFieldKind::fkCalculated);
  mdRazlika_data.OnCalcFields = [](TDataSet& dataset) {
    const TField& value = dataset.FieldByName("R_VALUE");
    // A null amount leaves the calculated field unset; going on would turn it into a figure.
    if (value.IsNull()) return;
    const bool debit = dataset.FieldByName("SM_VAL_KOL").AsString() == "OBDT";
    // The sign follows the column: an R_VALUE of 12.50 gives 12.50 on OBDT and -12.50 on OBKT or
    // another column. The comparison is exact, so the code must be stored in capitals without
    // blanks.
    dataset.FieldByName("CALC_R_VALUE").SetAsCurrency(debit ? value.AsCurrency() : -value.AsCurrency());
  };
  Define(mdPeriod, "mdPeriod",
         {{"PERIOD_ID", T::ftInteger},
          {"PERIOD_TYPE", T::ftInteger},
          {"PERIOD_YEAR", T::ftInteger},
          {"PERIOD_ZABELEJKA", T::ftString, 50},
          {"PERIOD_BEGIN", T::ftString, 10},
          {"PERIOD_END", T::ftString, 10}});
  Define(mdProfile, "mdProfile",
         {{"PROFILE_ID", T::ftInteger}, {"PROFILE_NAME", T::ftString, 50}, {"PROFILE_TSTAMP", T::ftString, 20}});
  DefineWithBalance(mdCurrentRazlika, "mdCurrentRazlika",
                    {{"SM_SMETKA", T::ftString, 6},
                     {"SM_VAL_KOL", T::ftString, 4},
                     {"IZMENENIE", T::ftBCD, kFixed4},
                     {"SUM", T::ftBCD, kFixed2}},
                    "LU_", T::ftBCD, kFixed2);
  // The prefix is needed here: the table has its own OBDT and OBKT, the sums of the added
  // accounts, and bare balance names would clash with them.
  DefineWithBalance(mdDopRazlika, "mdDopRazlika",
                    {{"SM_SMETKA", T::ftString, 6}, {"OBDT", T::ftBCD, kFixed2}, {"OBKT", T::ftBCD, kFixed2}}, "LU_",
                    T::ftBCD, kFixed4);
  DefineWithBalance(mdUserSmetki, "mdUserSmetki",
                    {{"SMETKI_USER", T::ftInteger},
                     {"SM_SMETKA", T::ftString, 6},
                     {"SMETKI_VAL_COL", T::ftString, 4},
                     {"SM_VALUE", T::ftBCD, kFixed2}},
                    "", T::ftBCD, kFixed2, {{"RAZL", T::ftBCD, kFixed2}});
  Define(mdDivName, "mdDivName", {{"shif", T::ftString, 20}, {"name", T::ftString, 100}});
  Define(mdTotals, "mdTotals",
         {{"SUM_PAR", T::ftBCD, kFixed2},
          {"SUM_SMETKA", T::ftBCD, kFixed2},
          {"RAZLIKA", T::ftBCD, kFixed2},
          {"R_SUMA", T::ftBCD, kFixed2},
          {"CALC_OST", T::ftBCD, kFixed2}});
  for (TMemoryDataSet* table : {&mdTotals, &mdRowsR, &mdParagrafi_data, &mdSmetki_data, &mdRazlika_data, &mdPeriod,
                                &mdProfile, &mdCurrentRazlika, &mdDopRazlika, &mdUserSmetki, &mdDivName}) {
    table->Open();
  }
}

TReportTables::~TReportTables() = default;

// Opens a closed table before emptying it, so the Fill methods can append straight away whatever
// state the table was left in.
void TReportTables::Reset(TMemoryDataSet& table) {
  if (!table.Active()) table.Open();
  table.EmptyTable();
}

void TReportTables::ShapeProfileLike(const TDataSet& profile) {
  // A profile set without fields, for example one not yet opened, leaves the present structure of
  // mdProfile in place.
  if (profile.Fields().Count() == 0) return;
  // The table is closed, emptied and stripped of fields and definitions before new ones are added;
  // otherwise the old columns would remain beside the new ones.
  mdProfile.Close();
  mdProfile.EmptyTable();
  mdProfile.ClearFields();
  mdProfile.FieldDefs().Clear();
  for (int index = 0; index < profile.Fields().Count(); ++index) {
    const TField& field = profile.Fields()[index];
    // Calculated and other non-data fields are passed over, and a name that occurs twice is taken
    // once, with the type and size of its first occurrence.
    if (field.FieldKind() != TFieldKind::fkData || mdProfile.FieldDefs().FindDef(field.FieldName()) != nullptr)
      continue;
    mdProfile.FieldDefs().Add(field.FieldName(), field.DataType(), field.Size());
    mdProfile.CreateField(field.FieldName(), field.DataType(), field.Size());
  }
  // These two columns exist whatever the database set holds. A template that names a field its
  // open data set lacks makes the filling throw, so they are added as texts of width 50 when
  // missing.
  for (const char* name : {"PROFILE_NAME", "PROFILE_TSTAMP"}) {
    if (mdProfile.FieldDefs().FindDef(name) != nullptr) continue;
    mdProfile.FieldDefs().Add(name, T::ftString, 50);
    mdProfile.CreateField(name, T::ftString, 50);
  }
  mdProfile.Open();
}

// Replaces the contents of the three summary tables, one after the other; each is emptied before
// its query's lines are appended. An exception from a later query therefore leaves the earlier
// tables filled and the later ones with their old records.
void TReportTables::FillSummaries(TFbTransaction& transaction, std::int64_t profile_id, std::int64_t period_id) {
  Reset(mdCurrentRazlika);
  for (const TDistributionSummaryLine& line : DistributionSummary(transaction, profile_id, period_id)) {
    mdCurrentRazlika.Append();
    mdCurrentRazlika.FieldByName("SM_SMETKA").SetAsString(line.smetka);
    mdCurrentRazlika.FieldByName("IZMENENIE").SetAsCurrency(line.izmenenie);
    mdCurrentRazlika.FieldByName("SUM").SetAsCurrency(line.sum);
    for (int column = 0; column < 6; ++column) {
      SetCurrency(mdCurrentRazlika.FieldByName(std::string("LU_") + kBalanceNames[column]), line.balance[column]);
    }
    mdCurrentRazlika.Post();
  }
  Reset(mdDopRazlika);
  for (const TAddedAccountsLine& line : AddedAccountsSummary(transaction, profile_id, period_id)) {
    mdDopRazlika.Append();
    mdDopRazlika.FieldByName("SM_SMETKA").SetAsString(line.smetka);
    SetCurrency(mdDopRazlika.FieldByName("OBDT"), line.sum_dt);
    SetCurrency(mdDopRazlika.FieldByName("OBKT"), line.sum_kt);
    // Testing line.balance in the loop condition skips the loop for an account without a
    // trial-balance line: its six LU_ columns stay null, which keeps it apart from an account
    // whose amounts are 0.
    for (int column = 0; column < 6 && line.balance; ++column) {
      SetCurrency(mdDopRazlika.FieldByName(std::string("LU_") + kBalanceNames[column]), (*line.balance)[column]);
    }
    mdDopRazlika.Post();
  }
  Reset(mdUserSmetki);
  for (const THandEnteredLine& line : HandEnteredSummary(transaction, profile_id, period_id)) {
    mdUserSmetki.Append();
    // The summary covers just the accounts marked 1, so the mark is written as a constant.
    mdUserSmetki.FieldByName("SMETKI_USER").SetAsInteger(1);
    mdUserSmetki.FieldByName("SM_SMETKA").SetAsString(line.smetka);
    mdUserSmetki.FieldByName("SMETKI_VAL_COL").SetAsString(line.col);
    SetCurrency(mdUserSmetki.FieldByName("SM_VALUE"), line.suma);
    for (int column = 0; column < 6; ++column) {
      // Here the amounts are plain values, 0 without a trial-balance line, so these columns are
      // filled in each record, unlike the LU_ columns above.
      mdUserSmetki.FieldByName(kBalanceNames[column]).SetAsCurrency(line.balance[column]);
    }
    SetCurrency(mdUserSmetki.FieldByName("RAZL"), line.razlika);
    mdUserSmetki.Post();
  }
  // Appending leaves a table on its last record. Going back to the first matters for a field
  // placed outside a repeat, which is read from the current record.
  for (TMemoryDataSet* table : {&mdCurrentRazlika, &mdDopRazlika, &mdUserSmetki}) table->First();
}

void TReportTables::FillDivision(const std::string& shif, const std::string& name) {
  // Emptying first keeps the table at one record however often the method is called.
  Reset(mdDivName);
  mdDivName.Append();
  SetFieldText(mdDivName.FieldByName("shif"), shif);
  SetFieldText(mdDivName.FieldByName("name"), name);
  mdDivName.Post();
}

// Adds up five columns over the rows in one pass and stores the result as the single record of
// mdTotals. Without rows the record is still appended. The cursor of rows is moved, so the method
// must not be called in the middle of a loop over the same data set.
void TReportTables::FillTotals(TDataSet& rows) {
  constexpr const char* kSums[] = {"SUM_PAR", "SUM_SMETKA", "RAZLIKA", "R_SUMA", "CALC_OST"};
  TAmountSum totals[std::size(kSums)];
  TField* fields[std::size(kSums)];
  // The fields are looked up once, before the scan; the pointers serve for every row because a
  // field object reads the data set's current record.
  for (std::size_t i = 0; i < std::size(kSums); ++i) fields[i] = &rows.FieldByName(kSums[i]);
  for (rows.First(); !rows.Eof(); rows.Next()) {
    // Each row as it is shown, to the cent, so the total is the sum the
    // person can add up on the page.
    for (std::size_t i = 0; i < std::size(kSums); ++i) {
      // Rounding comes before adding: three rows of 0.3333 count as 0.33 each and give 0.99, where
      // adding first would give 0.9999, shown as 1.00. Null amounts are left out.
      if (!fields[i]->IsNull()) totals[i].Add(fields[i]->AsCurrency().RoundTo(2));
    }
  }
  rows.First();
  Reset(mdTotals);
  mdTotals.Append();
  // A total beyond the amount range stays empty rather than wrong.
  for (std::size_t i = 0; i < std::size(kSums); ++i) SetCurrency(mdTotals.FieldByName(kSums[i]), totals[i].Total());
  mdTotals.Post();
}

// The report data holds the addresses of the members, so this object must outlive any filling that
// uses the data. The names are matched letter for letter with those in the templates and must stay
// as they are spelled.
void TReportTables::BindShared(TReportData& data) {
  data.Set("frxDBDatasetTotals", &mdTotals);
  data.Set("frxDBDataseDivision", &mdDivName);
  data.Set("frxDBDatasetTBalance", &mdCurrentRazlika);
  data.Set("frxDBDatasetTBalance2", &mdDopRazlika);
  data.Set("frxDBDatasetUserSmetki", &mdUserSmetki);
}

// Adds the row, paragraph, account, distribution, period and profile tables to the shared ones.
// With BindShared alone the caller has to set those six itself, or the template's repeats over
// them yield nothing.
void TReportTables::BindAll(TReportData& data) {
  BindShared(data);
  data.Set("frxDBDatasetRows", &mdRowsR);
  data.Set("frxDBDatasetParagrafi", &mdParagrafi_data);
  data.Set("frxDBDatasetSmetki", &mdSmetki_data);
  data.Set("frxDBDatasetRazlika", &mdRazlika_data);
  data.Set("frxDBDatasetPeriod", &mdPeriod);
  data.Set("frxDBDatasetProfile", &mdProfile);
}
