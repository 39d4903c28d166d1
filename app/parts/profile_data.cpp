// The profile data sets; see profile_data.h.
#include "app/parts/profile_data.h"

#include <array>
#include <string>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/data/stored_text.h"
#include "app/ports/ui_port.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/data/data_source.h"
#include "platform/firebird/fb_statement.h"

namespace {

using T = TFieldType;

// Every PROFILE column with the field it becomes; `written` columns go into
// the insert and update statements.
struct TProfileColumn {
  TFieldSpec field;
  bool written;
};

// The one table behind the select, insert and update texts and the field list, so a new column
// needs a single line here. CONTROL and PROFILE_TSTAMP are marked false: they are read with the
// profile but left out of both writing statements.
constexpr std::array kProfileColumns = {
    TProfileColumn{{"PROFILE_ID", T::ftInteger, 0, {}, TFieldKind::fkData, true}, true},
    TProfileColumn{{"PROFILE_NAME", T::ftString, 50, "Име на профил"}, true},
    TProfileColumn{{"CONTROL", T::ftInteger}, false},
    TProfileColumn{{"PROFILE_TSTAMP", T::ftString, 20}, false},
    TProfileColumn{{"PARAGRAF_TYPE", T::ftString, 50}, true},
    TProfileColumn{{"B3_SHEET", T::ftString, 50}, true},
    TProfileColumn{{"B3_PARAGRAF_COL", T::ftString, 2}, true},
    TProfileColumn{{"B3_SUBPARAGRAF_COL", T::ftString, 2}, true},
    TProfileColumn{{"B3_NAME_COL", T::ftString, 2}, true},
    TProfileColumn{{"B3_SUBNAME_COL", T::ftString, 2}, true},
    TProfileColumn{{"B3_VALUE_COL", T::ftString, 2}, true},
    TProfileColumn{{"B3_REC_COUNT", T::ftInteger}, true},
    TProfileColumn{{"B3_ROW_PRIHOD_BEGIN", T::ftInteger}, true},
    TProfileColumn{{"B3_ROW_PRIHOD_END", T::ftInteger}, true},
    TProfileColumn{{"B3_ROW_TRANS_BEGIN", T::ftInteger}, true},
    TProfileColumn{{"B3_ROW_TRANS_END", T::ftInteger}, true},
    TProfileColumn{{"B3_ROW_FIN_BEGIN", T::ftInteger}, true},
    TProfileColumn{{"B3_ROW_FIN_END", T::ftInteger}, true},
    TProfileColumn{{"B3_ROW_RAZH_BEGIN", T::ftInteger}, true},
    TProfileColumn{{"B3_ROW_RAZH_END", T::ftInteger}, true},
    TProfileColumn{{"READ_DATA_FROM_DBF", T::ftString, 5}, true},
    TProfileColumn{{"B3_DATA_TYPE", T::ftString, 20}, true},
    TProfileColumn{{"BALANCE_DATA_TYPE", T::ftString, 20}, true},
    TProfileColumn{{"B3_SMI", T::ftBlob}, true},
    TProfileColumn{{"BALANCE_SMI", T::ftBlob}, true},
    TProfileColumn{{"B3_RPAR_MARKER", T::ftString, 20}, true},
    TProfileColumn{{"DBF_FIELD_NAME", T::ftString, 20}, true},
    TProfileColumn{{"BALANCE_SHEET", T::ftString, 50}, true},
    TProfileColumn{{"BALANCE_SMETKA_COL", T::ftString, 2}, true},
    TProfileColumn{{"BALANCE_NAME_COL", T::ftString, 2}, true},
    TProfileColumn{{"BALANCE_NSDT_COL", T::ftString, 2}, true},
    TProfileColumn{{"BALANCE_NSKT_COL", T::ftString, 2}, true},
    TProfileColumn{{"BALANCE_OBDT_COL", T::ftString, 2}, true},
    TProfileColumn{{"BALANCE_OBKT_COL", T::ftString, 2}, true},
    TProfileColumn{{"BALANCE_KSDT_COL", T::ftString, 2}, true},
    TProfileColumn{{"BALANCE_KSKT_COL", T::ftString, 2}, true},
    TProfileColumn{{"BALANCE_REC_COUNT", T::ftInteger}, true},
    TProfileColumn{{"BALANCE_REC_BEGIN", T::ftInteger}, true},
    TProfileColumn{{"BALANCE_REC_END", T::ftInteger}, true},
    TProfileColumn{{"BALANCE_ROUND", T::ftString, 5}, true},
};

constexpr std::string_view kProfileListSql = "select PROFILE_NAME, PROFILE_ID from PROFILE order by PROFILE_ID desc";
constexpr std::string_view kNameTakenSql =
    "select count(*) from PROFILE where PROFILE_NAME = :PROFILE_NAME "
    "and PROFILE_ID is distinct from :PROFILE_ID";

// Joins column names in table order and puts the separator only between names, as the list is
// still empty at the first one. With written_only the result begins "PROFILE_ID, PROFILE_NAME,
// PARAGRAF_TYPE", because CONTROL and PROFILE_TSTAMP are passed over.
std::string ColumnList(std::string_view separator, bool written_only) {
  std::string list;
  for (const TProfileColumn& column : kProfileColumns) {
    if (written_only && !column.written) continue;
    if (!list.empty()) list += separator;
    list += column.field.name;
  }
  return list;
}

std::string SelectSql() { return "select " + ColumnList(", ", false) + "\nfrom PROFILE where PROFILE_ID=:PROFILE_ID"; }

// Column names and values are matched by position, so the loop must skip the same columns in the
// same order as ColumnList(", ", true). Each parameter carries its column's name: PROFILE_NAME is
// filled from :PROFILE_NAME.
std::string InsertSql() {
  std::string values;
  for (const TProfileColumn& column : kProfileColumns) {
    if (!column.written) continue;
    if (!values.empty()) values += ", ";
    values += ":" + std::string(column.field.name);
  }
  return "insert into PROFILE (" + ColumnList(", ", true) + ")\nvalues (" + values + ")";
}

// The key is among the assigned columns, so the record is found by :OLD_PROFILE_ID, the key before
// the edit, and not by the new value.
std::string ModifySql() {
  std::string assignments;
  for (const TProfileColumn& column : kProfileColumns) {
    if (!column.written) continue;
    if (!assignments.empty()) assignments += ",\n  ";
    assignments += std::string(column.field.name) + " = :" + std::string(column.field.name);
  }
  return "update PROFILE set\n  " + assignments + "\nwhere PROFILE_ID = :OLD_PROFILE_ID";
}

// B3_DATA_TYPE changed: the paragraph-code pattern of the kind.
void ParagraphKindChanged(TField& kind) {
  const std::string value = kind.AsString();
  // The comparison is exact, so "b3" or an empty value yields no pattern and PARAGRAF_TYPE keeps
  // what it had.
  const char* pattern = value == "B3" ? kParagrafTypeB3 : value == "BO3" ? kParagrafTypeBO3 : nullptr;
  if (pattern != nullptr) kind.DataSet()->FieldByName("PARAGRAF_TYPE").SetAsString(pattern);
}

// Runs before each post of the profile. Abort leaves the post by an exception after the message,
// so nothing is written and the user can correct the name.
void RefuseDuplicateName(TUiPort& port, TDatabaseContext& database, TDataSet& profile) {
  TField& name = profile.FieldByName("PROFILE_NAME");
  const bool inserting = profile.State() == TDataSetState::dsInsert;
  const TVariant old_name = name.OldValue();
  // An edit that leaves the name alone skips the query, so a profile can still have its other
  // columns saved even if its name is already shared. A null old name counts as empty. A new
  // record has no earlier name to compare and is checked in any case.
  if (!inserting && (old_name.IsClear() ? std::string() : old_name.AsString()) == name.AsString()) {
    return;
  }
  const TField& key = profile.FieldByName("PROFILE_ID");
  // The profile's own key is left out of the search, or a change from "A" to "A" with a trailing
  // blank would find the profile itself. A record that has no key yet passes nothing.
  std::optional<std::int64_t> except;
  if (!key.IsNull()) except = key.AsLargeInt();
  if (!ProfileNameTaken(database.Transaction(), name.AsString(), except)) return;
  port.ShowMessage(TMessageKind::kError, std::string(kDuplicateProfileName) + FieldText(name));
  Abort();
}

}  // namespace

// Counts the matches inside the given transaction, so names that transaction has written but not
// committed are seen too.
bool ProfileNameTaken(TFbTransaction& transaction, std::string_view ansi_name, std::optional<std::int64_t> except_key) {
  TFbStatement query(transaction);
  query.SetSQL(kNameTakenSql);
  query.ParamByName("PROFILE_NAME").SetString(std::string(ansi_name));
  if (except_key) {
    query.ParamByName("PROFILE_ID").SetInteger(*except_key);
  } else {
    // With a null parameter "is distinct from" holds for each stored key, so every profile counts.
    // A plain "<>" would compare to unknown and find none.
    query.ParamByName("PROFILE_ID").Clear();
  }
  query.ExecQuery();
  // A count without grouping returns exactly one record, even when nothing matches, so the field
  // can be read without testing for an end.
  const bool taken = query.Field(0).AsInt64() > 0;
  query.Close();
  return taken;
}

// Members are initialized in the order the class declares them: ibds_profile_ exists before
// ds_profile_ is made from it, and on destruction the data source goes first. Keep that order in
// the header.
TProfileData::TProfileData(TFbTransaction& transaction)
    : ibq_profile_(std::make_unique<TFbQuery>(transaction)),
      ibds_profile_(std::make_unique<TFbDataSet>(transaction)),
      ds_profile_(MakeDataSource(*ibds_profile_, "dsProfile")) {}

// Defined here because the header only forward-declares the platform classes, and unique_ptr needs
// the complete type to delete its object.
TProfileData::~TProfileData() = default;

std::vector<TDataSet*> TProfileData::DataSets() { return {ibds_profile_.get()}; }

std::vector<TDataSet*> TProfileData::EditedDataSets() { return {ibds_profile_.get()}; }

void SetUpProfileData(TProfileData& data, TUiPort& port, TDatabaseContext& database) {
  TFbQuery& list = data.ibqProfile();
  list.SetName("ibqProfile");
  list.SetSQL(kProfileListSql);

  TFbDataSet& profile = data.ibdsProfile();
  profile.SetName("ibdsProfile");
  profile.SetSelectSQL(SelectSql());
  profile.SetInsertSQL(InsertSql());
  profile.SetModifySQL(ModifySql());
  profile.SetDeleteSQL("delete from PROFILE where PROFILE_ID = :OLD_PROFILE_ID");
  profile.SetGeneratorField("PROFILE_ID", "GEN_PROFILE_ID");
  // The specs sit inside TProfileColumn beside the written flag and do not form a run of their
  // own, so each is handed over as a span of one.
  for (const TProfileColumn& column : kProfileColumns) AddFields(profile, {&column.field, 1});
  // The field must exist before its handler can be set, so this follows the loop above.
  profile.FieldByName("B3_DATA_TYPE").OnChange = ParagraphKindChanged;
  AddHandler(profile.BeforePost,
             [&port, &database](TDataSet& dataset) { RefuseDuplicateName(port, database, dataset); });
}
