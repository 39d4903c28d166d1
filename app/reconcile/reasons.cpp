// Notes with the reasons for differences; see reasons.h.
#include "app/reconcile/reasons.h"

#include <optional>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/difference_data.h"
#include "app/parts/row_data.h"
#include "app/parts/shared_statement.h"
#include "app/data/stored_text.h"
#include "app/parts/trial_balance_queries.h"
#include "app/ports/ui_port.h"
#include "app/reconcile/blob_edit_dialog.h"
#include "app/reconcile/difference_dialogs.h"
#include "app/reconcile/distributions.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

namespace {

// A row's own note has no period, so this clears it for the whole profile whatever period is
// current.
constexpr std::string_view kClearOwnNotesSql =
    "update \"ROWS\" set \"ROWS\".row_osn_razlika = null where profile_id=:profile_id";
// The notes of other periods stay. The profile is reached through the row, since the statement
// filters the notes themselves only by row and period.
constexpr std::string_view kDeletePeriodNotesSql =
    "delete from osn_razlika_data where row_id in (select row_id from \"ROWS\" where "
    "profile_id=:profile_id) and period_id=:period_id";

// A current row without a ROW_ID counts as no row, because a note could not be tied to it.
bool HasRow(TPartsContext& context) {
  TDataSet& rows = context.RowData().ibdsRows();
  return rows.Active() && !rows.IsEmpty() && !rows.FieldByName("ROW_ID").IsNull();
}

// The note in edit mode; a row without one starts it.
void EditNote(TPartsContext& context) {
  TDataSet& note = context.DifferenceData().ibdsOSN_Razlica();
  // Repeated calls while a note is being written go on with the same pending edit.
  if (IsEditing(note)) return;
  if (note.IsEmpty()) {
    note.Append();
  } else {
    note.Edit();
  }
}

}  // namespace

// Without an open note set, a row or a period, the text is dropped silently. Otherwise it stays
// pending until PostNote or another post stores it.
void WriteNote(TCurrentContext& current, TPartsContext& parts, const std::string& text) {
  TDataSet& note = parts.DifferenceData().ibdsOSN_Razlica();
  // A note belongs to a row and a period.
  if (!note.Active() || !HasRow(parts) || current.CurrentPeriod() == nullptr) return;
  EditNote(parts);
  SetFieldText(note.FieldByName("ROW_OSN_RAZLIKA"), text);
}

void PostNote(TPartsContext& context) { PostPendingEdit(context.DifferenceData().ibdsOSN_Razlica()); }

// The note's record is kept with an empty text, not deleted. A row that had no note therefore gets
// an empty one.
void ClearNote(TCurrentContext& current, TPartsContext& parts) {
  TDataSet& note = parts.DifferenceData().ibdsOSN_Razlica();
  if (!note.Active() || !HasRow(parts) || current.CurrentPeriod() == nullptr) return;
  EditNote(parts);
  note.FieldByName("ROW_OSN_RAZLIKA").SetAsString("");
  note.Post();
}

void EraseNotes(TDataContext& context) {
  const std::optional<TProfilePeriodKeys> keys = CurrentProfilePeriod(context);
  if (!keys) return;
  if (!context.Port().Confirm(TMessageKind::kConfirmation, kEraseNotesQuestion)) return;
  // The note being written goes with the others.
  context.DifferenceData().ibdsOSN_Razlica().Cancel();
  // Only the second statement has a period_id parameter; for the first, FindParam gives null and
  // the binding is skipped.
  for (std::string_view text : {kClearOwnNotesSql, kDeletePeriodNotesSql}) {
    TFbStatement& sql = PrepareSharedSql(context, text);
    sql.ParamByName("profile_id").SetInteger(keys->profile_id);
    if (TFbValue* period = sql.FindParam("period_id")) period->SetInteger(keys->period_id);
    RunAndClose(sql);
  }
  // One commit after both statements: if either throws, this line is not reached and neither
  // deletion is committed here. Retaining keeps the transaction's context open for the reads that
  // follow.
  context.Transaction().CommitRetaining();
  RereadRows(context, context);
  // The notes were deleted by SQL, so the note box's data set must be read again to stop showing
  // the old text.
  Reopen(context.DifferenceData().ibdsOSN_Razlica());
}

// Changes the row's own note, not the period's note that WriteNote handles. Cancel in the dialog
// leaves the row untouched.
void EditRowNote(TUiPort& port, TDatabaseContext& database, TPartsContext& parts, TDifferenceDialogs& dialogs) {
  // The row's post would post a distribution being written, which reads the
  // rows again in the middle of that post: store it first.
  database.PostPendingEdits();
  TDataSet& rows = parts.RowData().ibdsRows();
  if (!rows.Active() || rows.IsEmpty()) {
    port.ShowMessage(TMessageKind::kWarning, kNoDataMessage);
    return;
  }
  TBlobEditDialog dialog;
  dialog.text = FieldText(rows.FieldByName("ROW_OSN_RAZLIKA"));
  if (!dialogs.ShowBlobEditDialog(dialog)) return;
  // A row already in edit mode is not put into it again; the post below then stores its other
  // pending fields along with the note.
  if (!IsEditing(rows)) rows.Edit();
  SetFieldText(rows.FieldByName("ROW_OSN_RAZLIKA"), dialog.text);
  rows.Post();
}
