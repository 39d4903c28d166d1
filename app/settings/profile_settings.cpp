// The profile-settings action; see profile_settings.h.
#include "app/settings/profile_settings.h"

#include <initializer_list>
#include <optional>

#include "app/parts/audit_fields.h"
#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/profile_data.h"
#include "app/data/profile_session.h"
#include "app/parts/reference_data.h"
#include "app/parts/row_data.h"
#include "app/data/stored_text.h"
#include "app/settings/profile_settings_dialog.h"
#include "app/settings/settings_dialogs.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_transaction.h"

namespace {

// Brackets the profile-settings dialog with transaction steps so that its result decides the fate
// of everything done in it. EditProfileSettings first commits what is pending, then shows the
// dialog, which works on the same data sets as the main window, and passes on to KeepChanges or
// DropChanges. The current row's key is taken before the dialog, because a rollback is followed by
// reopening the data; it is empty when the rows are closed, have no record or hold a null ROW_ID.
std::optional<std::int64_t> CurrentRowKey(TDataSet& rows) {
  if (!rows.Active() || rows.IsEmpty()) return std::nullopt;
  const TField& key = rows.FieldByName("ROW_ID");
  if (key.IsNull()) return std::nullopt;
  return key.AsLargeInt();
}

// Posting comes before the commit, since a value still in an edit buffer would not be part of it.
// The caption is taken last, from the refreshed profile.
void KeepChanges(TDatabaseContext& database, TPartsContext& parts, TProfileSession& session) {
  TRowData& rows = parts.RowData();
  TDataSet& profile = parts.ProfileData().ibdsProfile();
  for (TDataSet* dataset :
       std::initializer_list<TDataSet*>{&profile, &rows.ibdsRows(), &rows.ibdsParagrafi(), &rows.ibdsSmetki(),
                                        &parts.AuditFields().ibdsAuditFields()}) {
    PostPendingEdit(*dataset);
  }
  database.Transaction().CommitRetaining();
  session.RefreshCurrentProfile();
  if (profile.Active() && !profile.IsEmpty()) {
    session.SetSelectedTabCaption(FieldText(profile.FieldByName("PROFILE_NAME")));
  }
}

// The buffers are cancelled before the rollback, so no half-typed edit is left to be posted into
// the restored data.
void DropChanges(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts,
                 std::optional<std::int64_t> row_key) {
  TRowData& rows = parts.RowData();
  TDataSet& chart = parts.ReferenceData().ibdsSMETKOPLAN();
  for (TDataSet* dataset : std::initializer_list<TDataSet*>{
           &rows.ibdsParagrafi(), &rows.ibdsSmetki(), &rows.ibdsRows(), &parts.ReferenceData().ibdsParagrafList(),
           &chart, &parts.AuditFields().ibdsAuditFields(), &parts.ProfileData().ibdsProfile()}) {
    if (dataset->Active()) dataset->Cancel();
  }
  database.Transaction().RollbackRetaining();
  // The data sets still show what was rolled back: read them again.
  current.ReopenCurrentProfile();
  // A chart that was closed stays closed.
  if (chart.Active()) Reopen(chart);
  if (row_key && rows.ibdsRows().Active()) rows.ibdsRows().Locate("ROW_ID", TVariant(*row_key), {});
}

}  // namespace

void EditProfileSettings(TDataContext& context, TProfileSession& session, TSettingsDialogs& dialogs) {
  // What was written before the dialog is not the dialog's to undo: it goes
  // into the commit that Cancel rolls back to.
  context.PostPendingEdits();
  context.Transaction().CommitRetaining();
  TDataSet& rows = context.RowData().ibdsRows();
  const std::optional<std::int64_t> row_key = CurrentRowKey(rows);
  // The bookmark only bridges the creation of the dialog object; the way back after a rollback
  // goes by row_key.
  const TBookmark row = rows.Active() ? rows.GetBookmark() : TBookmark();
  // Created after the posting above because the constructor records the transaction's write count:
  // earlier writes then do not count as changes made in the dialog.
  TProfileSettingsDialog dialog(context, session.Settings());
  if (!row.empty() && rows.BookmarkValid(row)) rows.GotoBookmark(row);
  dialog.Begin();
  if (dialogs.ShowProfileSettingsDialog(dialog)) {
    KeepChanges(context, context, session);
  } else {
    DropChanges(context, context, context, row_key);
  }
}
