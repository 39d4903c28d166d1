// The stored names the profile-settings window shows its data by: the
// fields of its grids' columns (the rows, the current row's paragraphs and
// accounts) and the profile fields its page "Настройки" edits, with the
// captions they stand under. The window lays them out; which column of
// which table each one is stays here, beside the dialog's rules
// (app/settings/profile_settings_dialog.h). The editors keep the field's
// name as their object name.
#ifndef MIROL_APP_PROFILE_SETTINGS_FIELDS_H
#define MIROL_APP_PROFILE_SETTINGS_FIELDS_H

// ---- The grids of "Сметки и параграфи" ----
// ROWS, in the order of the grid's columns.
struct TRowGridFields {
  const char* number;
  const char* name;
  const char* difference_formula;  // a TCalcDiffType name
  const char* rest_formula;        // a TCalcRestType name
  const char* fixed_accounts;      // "1": no account may be added to the row
};
inline constexpr TRowGridFields kRowGridFields{"ROW_NUMBER", "ROW_NAME", "DIFFERENCE_CALC_ALG", "REST_CALC_ALG",
                                               "DEN_ADD_SMETKI"};

// PARAGRAFI of the current row.
struct TParagraphGridFields {
  const char* code;  // chosen from the paragraph list
  const char* name;
  const char* address;
  const char* sign;
};
inline constexpr TParagraphGridFields kParagraphGridFields{"PF_SHIF", "PF_NAME", "PF_ADDRESS", "PF_SIGN"};

// SMETKI of the current row.
struct TAccountGridFields {
  const char* account;       // the chart entry's key
  const char* value_column;  // a TBAlanceCols name
  const char* name;          // looked up from the chart, read-only
  const char* sign;
  const char* by_hand;  // the value is entered by hand
};
inline constexpr TAccountGridFields kAccountGridFields{"SM_ID", "SMETKI_VAL_COL", "LU_SMETKA_NAME", "SMETKI_SIGN",
                                                       "SMETKI_USER"};

// ---- The profile's editors on "Настройки" ----
// What a line editor takes: a text of at most `size` characters, a
// workbook column's letters, or a row number.
enum class TProfileEditKind { kText, kColumn, kRow };

// A PROFILE field under its caption.
struct TProfileFieldEdit {
  const char* caption;
  const char* field;
  TProfileEditKind kind;
  int size = 0;                // kText: the most characters
  const char* hint = nullptr;  // the editor's tooltip, if any
};

// A caption with two fields beside it (the second may be null).
struct TProfileFieldPair {
  const char* caption;
  const char* first;
  const char* second;
};

inline constexpr int kWorkbookColumnSize = 2;

inline constexpr TProfileFieldEdit kProfileNameEdit{"Име на профил", "PROFILE_NAME", TProfileEditKind::kText, 50};

// The paragraphs from a workbook (B3, BO3).
inline constexpr TProfileFieldEdit kParagraphSheetEdit{"Лист", "B3_SHEET", TProfileEditKind::kText, 50};
// "КОЛОНИ": the code's and the name's column of a paragraph and of a
// sub-paragraph, and the value's column.
inline constexpr TProfileFieldPair kParagraphColumnEdits[] = {{"ПАРАГРАФ", "B3_PARAGRAF_COL", "B3_NAME_COL"},
                                                              {"ПОД ПАРАГРАФ", "B3_SUBPARAGRAF_COL", "B3_SUBNAME_COL"},
                                                              {"Стойност", "B3_VALUE_COL", nullptr}};
// "РЕДОВЕ": the first and the last row of each part of the report.
inline constexpr TProfileFieldPair kParagraphRowEdits[] = {{"Приходи", "B3_ROW_PRIHOD_BEGIN", "B3_ROW_PRIHOD_END"},
                                                           {"Трансфери", "B3_ROW_TRANS_BEGIN", "B3_ROW_TRANS_END"},
                                                           {"Финансиране", "B3_ROW_FIN_BEGIN", "B3_ROW_FIN_END"},
                                                           {"Разходи", "B3_ROW_RAZH_BEGIN", "B3_ROW_RAZH_END"}};

// The paragraphs from a DBF file: the field that holds the value, one of
// the choices.
inline constexpr const char* kDbfValueField = "DBF_FIELD_NAME";
inline constexpr const char* kDbfValueFieldChoices[] = {"", "OTTR", "OTM"};

// The paragraphs from a stored description: what marks an expense.
inline constexpr TProfileFieldEdit kExpenseMarkerEdit{"Маркер за разходен параграф", "B3_RPAR_MARKER",
                                                      TProfileEditKind::kText, 20};

// The trial balance from a workbook. The row count bounds "Зареди сметките"
// and "Вземи адресите"; empty, they read to the sheet's last row.
inline constexpr TProfileFieldEdit kBalanceSheetEdits[] = {
    {"Лист", "BALANCE_SHEET", TProfileEditKind::kText, 50},
    {"Начален ред", "BALANCE_REC_BEGIN", TProfileEditKind::kRow},
    {"Краен ред", "BALANCE_REC_END", TProfileEditKind::kRow},
    {"Брой редове", "BALANCE_REC_COUNT", TProfileEditKind::kRow, 0,
     "Редовете, от които се зареждат сметките и адресите им; празно: до последния ред на листа"}};
inline constexpr TProfileFieldEdit kBalanceColumnEdits[] = {
    {"Сметка", "BALANCE_SMETKA_COL", TProfileEditKind::kColumn},
    {"Наименование", "BALANCE_NAME_COL", TProfileEditKind::kColumn},
    {"НС ДТ", "BALANCE_NSDT_COL", TProfileEditKind::kColumn},
    {"НС КТ", "BALANCE_NSKT_COL", TProfileEditKind::kColumn},
    {"ОБ ДТ", "BALANCE_OBDT_COL", TProfileEditKind::kColumn},
    {"ОБ КТ", "BALANCE_OBKT_COL", TProfileEditKind::kColumn},
    {"КС ДТ", "BALANCE_KSDT_COL", TProfileEditKind::kColumn},
    {"КС КТ", "BALANCE_KSKT_COL", TProfileEditKind::kColumn}};
// "Закръгляне на стойностите" (TProfileSettingsDialog::RoundBalance).
inline constexpr const char* kRoundBalanceField = "BALANCE_ROUND";

#endif  // MIROL_APP_PROFILE_SETTINGS_FIELDS_H
