// The profile-settings action; see profile_settings.h.
#include "app/settings/profile_settings.h"

#include <optional>

#include "app/data/audit_fields.h"
#include "app/data/data_set_helpers.h"
#include "app/data/main_module.h"
#include "app/data/stored_text.h"
#include "app/settings/profile_settings_dialog.h"
#include "app/data/ui_port.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_transaction.h"

namespace {

std::optional<std::int64_t> CurrentRowKey(TDataSet& rows) {
  if (!rows.Active() || rows.IsEmpty()) return std::nullopt;
  const TField& key = rows.FieldByName("ROW_ID");
  if (key.IsNull()) return std::nullopt;
  return key.AsLargeInt();
}

void KeepChanges(TMainModule& module) {
  for (TDataSet* dataset : {&module.ibdsProfile(), &module.ibdsRows(), &module.ibdsParagrafi(), &module.ibdsSmetki(),
                            &module.AuditFields().ibdsAuditFields()}) {
    PostPendingEdit(*dataset);
  }
  module.Transaction().CommitRetaining();
  module.RefreshCurrentProfile();
  TDataSet& profile = module.ibdsProfile();
  if (profile.Active() && !profile.IsEmpty()) {
    module.SetSelectedTabCaption(FieldText(profile.FieldByName("PROFILE_NAME")));
  }
}

void DropChanges(TMainModule& module, std::optional<std::int64_t> row_key) {
  for (TDataSet* dataset :
       {&module.ibdsParagrafi(), &module.ibdsSmetki(), &module.ibdsRows(), &module.ibdsParagrafList(),
        &module.ibdsSMETKOPLAN(), &module.AuditFields().ibdsAuditFields(), &module.ibdsProfile()}) {
    if (dataset->Active()) dataset->Cancel();
  }
  module.Transaction().RollbackRetaining();
  // The data sets still show what was rolled back: read them again.
  module.ReopenCurrentProfile();
  if (module.ibdsSMETKOPLAN().Active()) Reopen(module.ibdsSMETKOPLAN());
  TDataSet& rows = module.ibdsRows();
  if (row_key && rows.Active()) rows.Locate("ROW_ID", TVariant(*row_key), {});
}

}  // namespace

void EditProfileSettings(TMainModule& module) {
  // What was written before the dialog is not the dialog's to undo: it goes
  // into the commit that Cancel rolls back to.
  module.PostPendingEdits();
  module.Transaction().CommitRetaining();
  TDataSet& rows = module.ibdsRows();
  const std::optional<std::int64_t> row_key = CurrentRowKey(rows);
  const TBookmark row = rows.Active() ? rows.GetBookmark() : TBookmark();
  TProfileSettingsDialog dialog(module);
  if (!row.empty() && rows.BookmarkValid(row)) rows.GotoBookmark(row);
  dialog.Begin();
  if (module.Port().ShowProfileSettingsDialog(dialog)) {
    KeepChanges(module);
  } else {
    DropChanges(module, row_key);
  }
}
