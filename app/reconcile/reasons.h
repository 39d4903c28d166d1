// The reasons for the part of a row's difference that no distribution
// explains: one note per row and period (OSN_RAZLIKA_DATA), written in the
// note box beside the row grid, and the row's own note
// (ROWS.ROW_OSN_RAZLIKA), which printing fills from the period's notes and
// a small editor changes directly.
//
// The note of the current row and period is ibdsOSN_Razlica
// (app/parts/difference_data.h); a pending note is posted before the row changes
// (the detail link) and when the box is left (PostNote).
//
// Actions (UI-port and dialog calls in brackets):
//   - WriteNote: the box's text into the note, starting a new note for a
//     row that has none; it stays pending until posted.
//   - ClearNote ("Изтриване" of the box's menu): the note becomes empty
//     and is posted.
//   - EraseNotes (acEraseOsn_Razlika): kEraseNotesQuestion (Confirm,
//     confirmation); on OK the own notes of all the profile's rows and the
//     notes of the current period go, committed retaining.
//   - EditRowNote (double-click on the row grid's distributed sum): with no
//     row kNoDataMessage (warning); otherwise TBlobEditDialog
//     (ShowBlobEditDialog) with the row's own note, on OK posted into the
//     row. Not committed.
#ifndef MIROL_APP_REASONS_H
#define MIROL_APP_REASONS_H

#include <string>

class TCurrentContext;
class TDataContext;
class TDatabaseContext;
class TDifferenceDialogs;
class TPartsContext;
class TUiPort;

inline constexpr const char* kEraseNotesQuestion = "Сигурни ли сте, че искате да изтриете всички забележки?";

void WriteNote(TCurrentContext& current, TPartsContext& parts, const std::string& text);
void PostNote(TPartsContext& context);
void ClearNote(TCurrentContext& current, TPartsContext& parts);
void EraseNotes(TDataContext& context);
void EditRowNote(TUiPort& port, TDatabaseContext& database, TPartsContext& parts, TDifferenceDialogs& dialogs);

#endif  // MIROL_APP_REASONS_H
