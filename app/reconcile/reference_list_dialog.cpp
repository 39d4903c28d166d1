// The reference-list editors under a savepoint; see reference_list_dialog.h.
#include "app/reconcile/reference_list_dialog.h"

#include "app/data/record_command.h"
#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/profile_data.h"
#include "app/parts/reference_data.h"
#include "app/inputs/chart_of_accounts.h"
#include "app/inputs/paragraph_list_load.h"
#include "app/profiles/new_profile.h"
#include "app/reconcile/difference_dialogs.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

#include <cstdint>

TReferenceListDialog::TReferenceListDialog(TDataContext& context, TReadDataPort& ui, TReferenceList list)
    : context_(context), ui_(ui), list_(list) {
  TDataSet& data = Data();
  after_post_before_ = data.AfterPost;
  after_delete_before_ = data.AfterDelete;
  const auto counted = [this](const std::function<void(TDataSet&)>& before) {
    return [this, before](TDataSet& dataset) {
      ++changes_;
      if (before) before(dataset);
    };
  };
  data.AfterPost = counted(after_post_before_);
  data.AfterDelete = counted(after_delete_before_);
}

TReferenceListDialog::~TReferenceListDialog() {
  TDataSet& data = Data();
  data.AfterPost = after_post_before_;
  data.AfterDelete = after_delete_before_;
}

const char* TReferenceListDialog::Caption() const {
  return list_ == TReferenceList::kChartOfAccounts ? "Сметкоплан" : "Параграфи";
}

const char* TReferenceListDialog::LoadCaption() const {
  return list_ == TReferenceList::kChartOfAccounts ? "Зареди сметките" : "Зареди параграфите";
}

TDataSet& TReferenceListDialog::Data() {
  return list_ == TReferenceList::kChartOfAccounts ? context_.ReferenceData().ibdsSMETKOPLAN()
                                                   : context_.ReferenceData().ibdsParagrafList();
}

void TReferenceListDialog::RunCommand(TRecordCommand command) { RunRecordCommand(Data(), command); }

TDataSource& TReferenceListDialog::Source() {
  return list_ == TReferenceList::kChartOfAccounts ? context_.ReferenceData().dsSMETKOPLAN()
                                                   : context_.ReferenceData().dsParagrafList();
}

// A load refused before it wrote anything (no file chosen, no such sheet) is
// no change: leaving the editor then asks nothing.
void TReferenceListDialog::Load() {
  // A load that fails part-way may have stored lines as well; one refused
  // before it wrote anything (no file chosen, no such sheet) changed nothing.
  const std::uint64_t writes_before = context_.Transaction().WriteCount();
  try {
    if (list_ == TReferenceList::kChartOfAccounts) {
      LoadChartOfAccounts(context_, ui_);
    } else {
      LoadParagraphList(context_, ui_);
    }
  } catch (...) {
    if (context_.Transaction().WriteCount() != writes_before) ++changes_;
    throw;
  }
  if (context_.Transaction().WriteCount() != writes_before) ++changes_;
}

bool TReferenceListDialog::Accept() {
  PostPendingEdit(Data());
  return true;
}

bool TReferenceListDialog::HasChanges() { return changes_ > 0 || IsEditing(Data()); }

bool EditReferenceList(TDataContext& context, TDifferenceDialogs& dialogs, TReadDataPort& ui, TReferenceList list) {
  // The loads read the sheet, columns and row counts the profile holds in
  // the database: a profile being edited in the settings window is posted
  // first, so what is typed there and not yet saved is what the load uses.
  // Posted before the savepoint, a Cancel here does not undo the profile's
  // own edit, and the settings window's Cancel still does.
  PostPendingEdit(context.ProfileData().ibdsProfile());
  TReferenceListDialog dialog(context, ui, list);
  const std::string savepoint = SavepointName(std::chrono::system_clock::now());
  RunSharedSql(context, "savepoint " + savepoint);
  TDataSet& data = dialog.Data();
  bool accepted = false;
  try {
    Reopen(data);
    accepted = dialogs.ShowReferenceListDialog(dialog);
  } catch (...) {
    data.Cancel();
    RunSharedSql(context, "rollback to " + savepoint);
    Reopen(data);
    throw;
  }
  if (accepted) {
    PostPendingEdit(data);
    RunSharedSql(context, "release savepoint " + savepoint + " only");
    return true;
  }
  data.Cancel();
  RunSharedSql(context, "rollback to " + savepoint);
  Reopen(data);
  return false;
}
