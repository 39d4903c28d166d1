// Choosing and opening the two input paths of the current profile: the
// paragraph input ("Избор" / "Преглед" above the paragraph grid, acPathB3 and
// acOpenB3) and the trial-balance input (above the account grid,
// acPathBalance and acOpenBalance). The paths themselves are the profile
// session's (read through TCurrentContext::ParagraphInputPath and
// BalanceInputPath, set through TProfileSession), kept per profile name in
// the user settings.
//
// Choosing: the profile's input kind (app/inputs/input_kinds.h) decides the dialog:
//   B3, BO3, BALANCEMAKET                        file, kWorkbookFilter
//   PFSDDBF, PBcomS2001, SFSDDBF, SBcomS2001     folder
//   PSMI, SSMI                                   file, kAllFilesFilter
//   PFSDDBF2                                     file, kDbfFilter
// The chosen file or folder becomes the path; cancelling keeps it, and an
// unrecognised kind shows no dialog. The dialog is given the current path,
// so it opens where that input lies.
//
// Opening: when the path names an existing file (a folder does not count),
// the file is opened with its program (OpenDocument); otherwise nothing
// happens.
//
// UI-port calls: ChooseOpenFile, ChooseFolder, OpenDocument. Nothing touches
// the database but the reading of the profile's kinds.
#ifndef MIROL_APP_INPUT_PATHS_H
#define MIROL_APP_INPUT_PATHS_H

class TCurrentContext;
class TDatabaseContext;
class TProfileSession;
class TReadDataPort;

// Both workbook formats the readers take, in either letter case (names on
// Linux are case-sensitive).
inline constexpr const char* kWorkbookFilter =
    "MS Excel файлове(*.xls;*.xlsx)|*.xls;*.xlsx;*.XLS;*.XLSX|Всички файлове (*.*)|*.*";
inline constexpr const char* kAllFilesFilter = "Всички файлове (*.*)|*.*";
inline constexpr const char* kDbfFilter = "DBF файлове (*.dbf)|*.dbf";

void ChooseParagraphInputPath(TDatabaseContext& database, TCurrentContext& current, TProfileSession& session,
                              TReadDataPort& ui);
void ChooseBalanceInputPath(TDatabaseContext& database, TCurrentContext& current, TProfileSession& session,
                            TReadDataPort& ui);

void OpenParagraphInput(TCurrentContext& context, TReadDataPort& ui);
void OpenBalanceInput(TCurrentContext& context, TReadDataPort& ui);

#endif  // MIROL_APP_INPUT_PATHS_H
