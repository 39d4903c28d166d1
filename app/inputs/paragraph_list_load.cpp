// The paragraph list read from the B3 workbook; see paragraph_list_load.h.
#include "app/inputs/paragraph_list_load.h"

#include <algorithm>

#include <memory>
#include <optional>
#include <regex>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/ports/progress_dialog.h"
#include "app/ports/read_data_port.h"
#include "app/parts/reference_data.h"
#include "app/parts/shared_statement.h"
#include "app/data/stored_enums.h"
#include "app/data/stored_text.h"
#include "app/ports/ui_port.h"
#include "app/inputs/chart_of_accounts.h"
#include "app/inputs/workbook_readers.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/workbook/workbook.h"

namespace {

constexpr std::size_t kNameSize = 150;  // PL_NAME
// Opening the file takes positions 1 and 2 and emptying the list takes 3, which leaves 4 to 7 for
// the four groups. Another group needs a higher maximum.
constexpr int kProgressSteps = 7;

// ReadLayout takes these columns by index, so their order is fixed: settings in 0 to 7, then a
// begin and end pair for each group in the order of TListLayout::groups.
constexpr std::string_view kLayoutSql =
    "select PARAGRAF_TYPE, B3_DATA_TYPE, B3_SHEET, B3_PARAGRAF_COL, B3_SUBPARAGRAF_COL, B3_NAME_COL, "
    "B3_SUBNAME_COL, B3_VALUE_COL, B3_ROW_PRIHOD_BEGIN, B3_ROW_PRIHOD_END, B3_ROW_TRANS_BEGIN, "
    "B3_ROW_TRANS_END, B3_ROW_FIN_BEGIN, B3_ROW_FIN_END, B3_ROW_RAZH_BEGIN, B3_ROW_RAZH_END "
    "from PROFILE where PROFILE_ID = :profile_id";
constexpr std::string_view kDeleteListSql = "delete from paragraf_list where profile_id =:profile_id";
constexpr std::string_view kInsertSql =
    "insert into PARAGRAF_LIST (PROFILE_ID,PL_SHIF, PL_NAME, PL_TYPE, PL_ADDRESS) values "
    "(:PROFILE_ID,:PL_SHIF, :PL_NAME, :PL_TYPE, :PL_ADDRESS)  ";

// Both bounds are inclusive. A group with either bound null is skipped, and one whose first row
// lies after its last gives no lines.
struct TGroup {
  const char* name;          // PL_TYPE, UTF-8
  std::optional<int> first;  // sheet rows
  std::optional<int> last;
};

// The defaults stand when the profile has no row, so has_code_pattern stays false and
// LoadParagraphList stops before asking for a file.
struct TListLayout {
  bool has_code_pattern = false;   // PARAGRAF_TYPE is set
  std::optional<TPDataType> kind;  // B3_DATA_TYPE
  std::string sheet;               // UTF-8
  std::string code_column;
  std::string sub_code_column;
  std::string name_column;
  std::string sub_name_column;
  std::string value_column;
  TGroup groups[4] = {{"Приход"}, {"Трансфер"}, {"Финансиране"}, {"Разход"}};
};

// A null setting and an empty one become the same empty string, which is how LoadGroup and the
// column checks recognise that no sub-code column is set.
std::string Text(const TFbValue& value) { return value.IsNull() ? std::string() : FieldText(value); }

// Null stays apart from 0 here, because a missing bound means that the group is not read at all.
std::optional<int> Row(const TFbValue& value) {
  if (value.IsNull()) return std::nullopt;
  return value.AsInteger();
}

TListLayout ReadLayout(TDatabaseContext& database, TCurrentContext& current) {
  TListLayout layout;
  TFbStatement query(database.Transaction());
  query.SetSQL(kLayoutSql);
  query.ParamByName("profile_id").SetInteger(current.CurrentProfile()->id);
  query.ExecQuery();
  if (!query.Eof()) {
    layout.has_code_pattern = !query.Field(0).IsNull();
    layout.kind = ParseStoredName<TPDataType>(query.Field(1).AsString());
    layout.sheet = Text(query.Field(2));
    layout.code_column = Text(query.Field(3));
    layout.sub_code_column = Text(query.Field(4));
    layout.name_column = Text(query.Field(5));
    layout.sub_name_column = Text(query.Field(6));
    layout.value_column = Text(query.Field(7));
    for (int group = 0; group < 4; ++group) {
      // Group 0 reads fields 8 and 9, and group 3 reads 14 and 15.
      layout.groups[group].first = Row(query.Field(8 + 2 * group));
      layout.groups[group].last = Row(query.Field(9 + 2 * group));
    }
  }
  query.Close();
  return layout;
}

// One pass over the rows of a group: the code and name columns given.
void LoadPass(TDatabaseContext& database, TCurrentContext& current, const TWorksheet& sheet, const TListLayout& layout,
              const TGroup& group, const std::string& code_column, const std::string& name_column, bool sub_codes) {
  // One prepared statement serves every row of the pass. Each run sets all five parameters again
  // and closes the statement, so no value carries over from the row before.
  TFbStatement& sql = PrepareSharedSql(database, kInsertSql);
  // The bounds and layout.kind are dereferenced unchecked: LoadFromWorkbook calls only for groups
  // with both bounds, and LoadParagraphList has already refused a missing kind.
  for (int row = *group.first; row <= *group.last; ++row) {
    const std::string row_text = std::to_string(row);
    const std::string code = ParagraphCodeOfCell(sheet.CellText(code_column + row_text), *layout.kind, sub_codes);
    // Rows whose code cell holds no match, such as blank lines or headings, are passed over. Codes
    // are not compared with each other, so a code found on two rows is inserted twice.
    if (code.empty()) continue;
    const std::string name = CutUtf8(sheet.CellText(name_column + row_text), kNameSize);
    sql.ParamByName("PROFILE_ID").SetInteger(current.CurrentProfile()->id);
    sql.ParamByName("PL_SHIF").SetString(code);
    SetParamText(sql.ParamByName("PL_NAME"), name);
    SetParamText(sql.ParamByName("PL_TYPE"), group.name);
    // Both passes use the value column: with column F, row 23 gives "F23" for a code and for a
    // sub-code alike.
    SetParamText(sql.ParamByName("PL_ADDRESS"), layout.value_column + row_text);
    RunAndClose(sql);
  }
}

void LoadGroup(TDatabaseContext& database, TCurrentContext& current, const TWorksheet& sheet, const TListLayout& layout,
               const TGroup& group) {
  // The main codes of the whole group are inserted before its sub-codes. A row with a code in both
  // columns gives two lines with the same address.
  LoadPass(database, current, sheet, layout, group, layout.code_column, layout.name_column, false);
  if (!layout.sub_code_column.empty()) {
    LoadPass(database, current, sheet, layout, group, layout.sub_code_column, layout.sub_name_column, true);
  }
}

void LoadFromWorkbook(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts,
                      TProgressDialog& progress, const TListLayout& layout, const std::string& file_name) {
  progress.SetMin(0);
  progress.SetMax(kProgressSteps);
  progress.SetPosition(0);
  progress.SetText("Отваряне на работната книга");
  progress.Show();
  progress.SetPosition(1);
  progress.SetText("Отваряне на " + file_name);
  const std::unique_ptr<TWorkbook> workbook = OpenWorkbook(file_name, kInvalidB3FileMessage);
  // The sheet is a reference obtained from the workbook, so the workbook must stay alive until the
  // last group is read.
  progress.SetPosition(2);
  const TWorksheet& sheet = FindSheet(*workbook, layout.sheet, file_name, kInvalidB3FileMessage);
  // Checked before the list is emptied: a column that is not set (a row
  // number alone, "10", is no cell) is named with its setting and the file.
  if (std::any_of(std::begin(layout.groups), std::end(layout.groups),
                  [](const TGroup& group) { return group.first && group.last; })) {
    CheckColumnSetting(sheet, layout.code_column, kParagraphCodeColumnSetting, file_name);
    CheckColumnSetting(sheet, layout.name_column, kParagraphNameColumnSetting, file_name);
    CheckColumnSetting(sheet, layout.value_column, kParagraphValueColumnSetting, file_name);
    if (!layout.sub_code_column.empty()) {
      CheckColumnSetting(sheet, layout.sub_code_column, kSubParagraphCodeColumnSetting, file_name);
      CheckColumnSetting(sheet, layout.sub_name_column, kSubParagraphNameColumnSetting, file_name);
    }
  }

  // The list's dataset is closed before its rows are deleted and replaced. This function does not
  // open it again; LoadParagraphList does so on success and on failure.
  parts.ReferenceData().ibdsParagrafList().Close();
  progress.SetText("Изтриване на параграфите");
  TFbStatement& sql = PrepareSharedSql(database, kDeleteListSql);
  sql.ParamByName("profile_id").SetInteger(current.CurrentProfile()->id);
  RunAndClose(sql);
  progress.SetPosition(3);

  int position = 3;
  for (const TGroup& group : layout.groups) {
    progress.SetText(std::string("Прочитане на параграфи: ") + group.name);
    if (group.first && group.last) LoadGroup(database, current, sheet, layout, group);
    progress.SetPosition(++position);
  }
}

}  // namespace

// MatchParagraphCode relies on this test before it chooses a pattern, so a new kind must be added
// in both places.
bool HasParagraphCodePattern(TPDataType kind) { return kind == TPDataType::B3 || kind == TPDataType::BO3; }

std::string MatchParagraphCode(std::string_view text, TPDataType kind) {
  // The hyphen is optional for B3, so "1234" and "12" match there but not for BO3. Neither pattern
  // is anchored: "12-345" gives "12-34". Being static, the patterns are compiled only once.
  static const std::regex kB3Pattern(R"(\d{1,2}-?\d{1,2})");
  static const std::regex kBO3Pattern(R"(\d{1,2}-\d{1,2})");
  if (!HasParagraphCodePattern(kind)) return {};
  // Anything other than B3 takes the BO3 pattern, which is right only because the kinds without a
  // pattern have already returned.
  const std::regex* pattern = kind == TPDataType::B3 ? &kB3Pattern : &kBO3Pattern;
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(text.begin(), text.end(), match, *pattern)) return {};
  // The match holds iterators into the caller's text; str() copies the characters, so the result
  // does not depend on that text.
  return match.str();
}

std::string ParagraphCodeOfCell(std::string_view text, TPDataType kind, bool sub_code_column) {
  std::string code = MatchParagraphCode(text, kind);
  if (code.empty()) return code;
  // This comes before the hyphen is removed, since the added zero moves the hyphen of a one-digit
  // code to index 2, where the next test looks. A code without a hyphen is padded too: "123" gives
  // "0123".
  if (code.size() == 3) code.insert(0, "0");
  // The size test protects the read of index 2, as a match can be just two digits long.
  if (sub_code_column && kind == TPDataType::B3 && code.size() > 2 && code[2] == '-') {
    code = code.substr(0, 2) + code.substr(3, 2);
  }
  return code;
}

void LoadParagraphList(TDataContext& context, TReadDataPort& ui) {
  if (!context.CurrentProfile()) return;
  // The settings are read once, before the file is chosen, and the whole load works from this
  // copy.
  const TListLayout layout = ReadLayout(context, context);
  if (!layout.has_code_pattern) {
    context.Port().ShowMessage(TMessageKind::kError, kChooseParagraphTypeMessage);
    return;
  }
  // Another kind has no code pattern: refused before the list is deleted.
  if (!layout.kind || !HasParagraphCodePattern(*layout.kind)) {
    context.Port().ShowMessage(TMessageKind::kError, kParagraphKindNotLoadableMessage);
    return;
  }
  std::string file_name;
  if (!ui.ChooseOpenFile(kExcelFileFilter, file_name)) return;
  // Created only after a file is chosen, so a cancelled choice never involves the progress dialog.
  TProgressDialog progress(ui);
  try {
    LoadFromWorkbook(context, context, context, progress, layout, file_name);
  } catch (...) {
    progress.Hide();
    // The failure may have come before or after the dataset was closed; reopening covers both, and
    // the editor's list shows the rows as they now stand. The original exception then goes on to
    // the caller.
    Reopen(context.ReferenceData().ibdsParagrafList());
    throw;
  }
  progress.Hide();
  Reopen(context.ReferenceData().ibdsParagrafList());
}
