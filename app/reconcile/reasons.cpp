// Notes with the reasons for differences; see reasons.h.
#include "app/reconcile/reasons.h"

#include <optional>

#include "app/reconcile/blob_edit_dialog.h"
#include "app/data/data_set_helpers.h"
#include "app/reconcile/difference_dialogs.h"
#include "app/reconcile/distributions.h"
#include "app/data/main_module.h"
#include "app/data/shared_statement.h"
#include "app/data/trial_balance_queries.h"
#include "app/data/ui_port.h"
#include "platform/text/codepage.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

namespace {

constexpr std::string_view kClearOwnNotesSql =
    "update \"ROWS\" set \"ROWS\".row_osn_razlika = null where profile_id=:profile_id";
constexpr std::string_view kDeletePeriodNotesSql =
    "delete from osn_razlika_data where row_id in (select row_id from \"ROWS\" where "
    "profile_id=:profile_id) and period_id=:period_id";

bool HasRow(TMainModule& module) {
  TDataSet& rows = module.ibdsRows();
  return rows.Active() && !rows.IsEmpty() && !rows.FieldByName("ROW_ID").IsNull();
}

// The note in edit mode; a row without one starts it.
void EditNote(TMainModule& module) {
  TDataSet& note = module.ibdsOSN_Razlica();
  if (IsEditing(note)) return;
  if (note.IsEmpty()) {
    note.Append();
  } else {
    note.Edit();
  }
}

}  // namespace

void WriteNote(TMainModule& module, const std::string& text) {
  TDataSet& note = module.ibdsOSN_Razlica();
  // A note belongs to a row and a period.
  if (!note.Active() || !HasRow(module) || module.CurrentPeriod() == nullptr) return;
  EditNote(module);
  note.FieldByName("ROW_OSN_RAZLIKA").SetAsString(Utf8ToAnsi(text));
}

void PostNote(TMainModule& module) { PostPendingEdit(module.ibdsOSN_Razlica()); }

void ClearNote(TMainModule& module) {
  TDataSet& note = module.ibdsOSN_Razlica();
  if (!note.Active() || !HasRow(module) || module.CurrentPeriod() == nullptr) return;
  EditNote(module);
  note.FieldByName("ROW_OSN_RAZLIKA").SetAsString("");
  note.Post();
}

void EraseNotes(TMainModule& module) {
  const std::optional<TProfilePeriodKeys> keys = CurrentProfilePeriod(module);
  if (!keys) return;
  if (!module.Port().Confirm(TMessageKind::kConfirmation, kEraseNotesQuestion)) return;
  // The note being written goes with the others.
  module.ibdsOSN_Razlica().Cancel();
  for (std::string_view text : {kClearOwnNotesSql, kDeletePeriodNotesSql}) {
    TFbStatement& sql = PrepareSharedSql(module, text);
    sql.ParamByName("profile_id").SetInteger(keys->profile_id);
    if (TFbValue* period = sql.FindParam("period_id")) period->SetInteger(keys->period_id);
    RunAndClose(sql);
  }
  module.Transaction().CommitRetaining();
  RereadRows(module);
  Reopen(module.ibdsOSN_Razlica());
}

void EditRowNote(TMainModule& module, TDifferenceDialogs& dialogs) {
  // The row's post would post a distribution being written, which reads the
  // rows again in the middle of that post: store it first.
  module.PostPendingEdits();
  TDataSet& rows = module.ibdsRows();
  if (!rows.Active() || rows.IsEmpty()) {
    module.Port().ShowMessage(TMessageKind::kWarning, kNoDataMessage);
    return;
  }
  TBlobEditDialog dialog;
  dialog.text = AnsiToUtf8(rows.FieldByName("ROW_OSN_RAZLIKA").AsString());
  if (!dialogs.ShowBlobEditDialog(dialog)) return;
  if (!IsEditing(rows)) rows.Edit();
  rows.FieldByName("ROW_OSN_RAZLIKA").SetAsString(Utf8ToAnsi(dialog.text));
  rows.Post();
}
