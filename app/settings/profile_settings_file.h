// The profile-settings file of the current profile, written and read from
// the profile-settings dialog: the export (acSaveSettings, Ctrl+Shift+F9)
// and the loader of an uncompressed file (acLoadSettings).
//
// The document (profile-settings escaping: the five entities, Cyrillic as
// raw Windows-1251 bytes):
//   <profile profile_name=".." b3_sheet=".." ... B3_RPAR_MARKER="..">
//     <rows>
//       <row number="1" name=".." den_add_smetki="0" rest_calc_alg=".."
//            difference_calc_alg="..">
//         <paragraf shif=".." name=".." address=".." sign=".."/>   by code
//         <smetka shif=".." name=".." address=".." value_col=".." sign=".."
//                 smetki_id=".." smetki_user="0"/>                 by code
//       </row>                                                      by number
//     </rows>
//     <sign>CalcProfileSign (app/util/xml_sign.h)</sign>             last
//   </profile>
// The 34 root attributes stand in kProfileFileAttributes' order, which the
// digest covers, so the order is part of the format; each holds the profile
// column of its name (integers in decimal, an empty column the empty text).
// The file does not carry the time stamp, the DBF value field or the stored
// import descriptions. Paragraph codes lose their blanks at both ends;
// den_add_smetki and smetki_user are "0" when empty.
//
// SaveProfileSettings (port: ChooseSaveFile; module.Port() for the message):
//   1. The pending edits of the profile, the rows, the paragraphs and the
//      accounts are posted, so the file holds what the dialog shows.
//   2. The signed document (BuildProfileSettingsDocument).
//   3. The save dialog, filter kProfileSettingsFileFilter, proposing
//      kProposedProfileSettingsFile; Cancel ends the action.
//   4. The document's text as one zlib stream, written to a temporary file
//      beside the chosen one and renamed into place (WriteReportFile), so a
//      failed write leaves an earlier file as it was.
//   5. "файл: " + the chosen path + " е успешно записан." (warning).
//   Nothing in the database changes.
//
// LoadProfileSettings (port: ChooseOpenFile):
//   1. The open dialog, filter kPlainSettingsFileFilter; Cancel ends it.
//   2. The file as plain XML text: no inflating, no digest check. A file
//      that is no XML (EXmlError) or whose root has no child element
//      (EProfileSettingsFileError kInvalidSettingsFileMessage) fails before
//      anything changes.
//   3. The pending edits as in the export are posted; then, under a
//      savepoint (app/profiles/action_savepoint.h): the profile columns of
//      kLoadedProfileAttributes from the root attributes of those names (any
//      letter case; an empty text clears the column, a non-numeric text for
//      an integer column fails); the profile's rows deleted; for each child
//      of the root's first child a row (number, name) and, for its children
//      named exactly "paragraf", a paragraph (shif, name, address), and for
//      those named exactly "smetka", an account linked to the chart entry
//      of its code (letter case not counting; a new chart entry with the
//      file's name and column when there is none) with the file's address,
//      column and sign.
//   4. The profile with its rows read again. Nothing is committed: the
//      loader runs inside the profile-settings dialog, whose "Запис"
//      commits it and whose "Отказ" undoes it with the dialog's other work.
//   A failure anywhere in step 3 rolls back to the savepoint: the profile
//   keeps its settings and rows, and the exception goes on.
//
// Without a current profile both do nothing.
#ifndef MIROL_APP_PROFILE_SETTINGS_FILE_H
#define MIROL_APP_PROFILE_SETTINGS_FILE_H

#include <array>
#include <stdexcept>
#include <string>

#include "app/errors/detailed_error.h"

class TCurrentContext;
class TDataContext;
class TDatabaseContext;
class TPartsContext;
class TXmlDocument;

inline constexpr const char* kProfileSettingsFileFilter = "Mirol config файл(*.mcf)|*.mcf|Всички файлове (*.*)|*.*";
inline constexpr const char* kPlainSettingsFileFilter = "Мирол файлове (.mcf)|*.mcf|Всички файлове (*.*)|*.*";
inline constexpr const char* kProposedProfileSettingsFile = "profile.mcf";
inline constexpr const char* kInvalidSettingsFileMessage = "Невалиден файл с настройки !";

// The root attributes in the order the file has them.
inline constexpr std::array<const char*, 34> kProfileFileAttributes = {
    "profile_name",        "b3_sheet",           "b3_paragraf_col",
    "b3_name_col",         "b3_subparagraf_col", "b3_subname_col",
    "b3_value_col",        "b3_rec_count",       "balance_sheet",
    "balance_smetka_col",  "balance_nsdt_col",   "balance_nskt_col",
    "balance_obdt_col",    "balance_obkt_col",   "balance_ksdt_col",
    "balance_kskt_col",    "balance_name_col",   "balance_rec_count",
    "balance_rec_begin",   "balance_rec_end",    "balance_round",
    "B3_ROW_PRIHOD_BEGIN", "B3_ROW_PRIHOD_END",  "B3_ROW_TRANS_BEGIN",
    "B3_ROW_TRANS_END",    "B3_ROW_FIN_BEGIN",   "B3_ROW_FIN_END",
    "B3_ROW_RAZH_BEGIN",   "B3_ROW_RAZH_END",    "PARAGRAF_TYPE",
    "READ_DATA_FROM_DBF",  "B3_DATA_TYPE",       "BALANCE_DATA_TYPE",
    "B3_RPAR_MARKER",
};

// The profile columns the loader takes from the file.
inline constexpr std::array<const char*, 15> kLoadedProfileAttributes = {
    "B3_SHEET",         "B3_PARAGRAF_COL",    "B3_VALUE_COL",     "B3_NAME_COL",      "B3_REC_COUNT",
    "BALANCE_SHEET",    "BALANCE_SMETKA_COL", "BALANCE_NSDT_COL", "BALANCE_NSKT_COL", "BALANCE_OBDT_COL",
    "BALANCE_OBKT_COL", "BALANCE_KSDT_COL",   "BALANCE_KSKT_COL", "BALANCE_NAME_COL", "BALANCE_REC_COUNT",
};

// A settings file the loader cannot take; the message is for the person.
class EProfileSettingsFileError : public EDetailedError {
 public:
  using EDetailedError::EDetailedError;
};

// What the two actions need of a person beyond message boxes. Names are
// UTF-8; both dialogs are modal and return false when the person cancels.
class TProfileSettingsFilePort {
 public:
  virtual ~TProfileSettingsFilePort() = default;
  // `file_name` comes in as the proposed name and goes out as the chosen
  // path; the dialog asks before an existing file is replaced.
  virtual bool ChooseSaveFile(const std::string& filter, std::string& file_name) = 0;
  virtual bool ChooseOpenFile(const std::string& filter, std::string& file_name) = 0;
};

// The current profile's signed document, from what the database holds.
void BuildProfileSettingsDocument(TDatabaseContext& database, TCurrentContext& current, TXmlDocument& document);

void SaveProfileSettings(TDataContext& context, TProfileSettingsFilePort& ui);
void LoadProfileSettings(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts,
                         TProfileSettingsFilePort& ui);

#endif  // MIROL_APP_PROFILE_SETTINGS_FILE_H
