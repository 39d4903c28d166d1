// The reference-list editors under a savepoint; see reference_list_dialog.h.
#include "app/reconcile/reference_list_dialog.h"

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/data/reference_data.h"
#include "app/inputs/chart_of_accounts.h"
#include "app/inputs/paragraph_list_load.h"
#include "app/profiles/new_profile.h"
#include "app/reconcile/difference_dialogs.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"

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

TDataSource& TReferenceListDialog::Source() {
  return list_ == TReferenceList::kChartOfAccounts ? context_.ReferenceData().dsSMETKOPLAN()
                                                   : context_.ReferenceData().dsParagrafList();
}

void TReferenceListDialog::Load() {
  // A load that fails part-way may have stored lines as well.
  ++changes_;
  if (list_ == TReferenceList::kChartOfAccounts) {
    LoadChartOfAccounts(context_, ui_);
  } else {
    LoadParagraphList(context_, ui_);
  }
}

bool TReferenceListDialog::Accept() {
  PostPendingEdit(Data());
  return true;
}

bool TReferenceListDialog::HasChanges() { return changes_ > 0 || IsEditing(Data()); }

bool EditReferenceList(TDataContext& context, TDifferenceDialogs& dialogs, TReadDataPort& ui, TReferenceList list) {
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
