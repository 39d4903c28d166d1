// The reference-list editors under a savepoint; see reference_list_dialog.h.
#include "app/reference_list_dialog.h"

#include <cstdio>
#include <ctime>

#include "app/chart_of_accounts.h"
#include "app/data_set_helpers.h"
#include "app/difference_dialogs.h"
#include "app/main_module.h"
#include "app/paragraph_list_load.h"
#include "platform/fb_dataset.h"
#include "platform/fb_statement.h"

namespace {

// The statement belongs to the module and is used again and again: it is closed before its text is
// replaced, and closed afterwards to leave it free for the next user.
void RunSql(TMainModule& module, const std::string& text) {
  TFbStatement& sql = module.Sql();
  sql.Close();
  sql.SetSQL(text);
  sql.ExecQuery();
  sql.Close();
}

}  // namespace

const char* TReferenceListDialog::Caption() const {
  return list_ == TReferenceList::kChartOfAccounts ? "Сметкоплан" : "Параграфи";
}

const char* TReferenceListDialog::LoadCaption() const {
  return list_ == TReferenceList::kChartOfAccounts ? "Зареди сметките" : "Зареди параграфите";
}

TFbDataSet& TReferenceListDialog::Data() {
  return list_ == TReferenceList::kChartOfAccounts ? module_.ibdsSMETKOPLAN()
                                                   : module_.ibdsParagrafList();
}

TDataSource& TReferenceListDialog::Source() {
  return list_ == TReferenceList::kChartOfAccounts ? module_.dsSMETKOPLAN()
                                                   : module_.dsParagrafList();
}

void TReferenceListDialog::Load() {
  if (list_ == TReferenceList::kChartOfAccounts) {
    LoadChartOfAccounts(module_, ui_);
  } else {
    LoadParagraphList(module_, ui_);
  }
}

// Posts the open edit first; if posting throws, true is not returned and the caller does not go on
// to close.
bool TReferenceListDialog::Accept() {
  PostPendingEdit(Data());
  return true;
}

// Builds "SP_" and 17 digits, 20 characters, which fits the buffer with its ending zero. Zero
// padding keeps the length fixed: 14:07:09.042 ends the name in 140709042.
std::string SavepointName(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The time_t holds whole seconds, so the milliseconds come from the time point itself: 5042 ms
  // since the epoch leaves 42, written 042.
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                now.time_since_epoch()).count() % 1000;
  char name[32];
  std::snprintf(name, sizeof name, "SP_%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(milliseconds));
  return name;
}

// Returns true when the changes are kept and false when they are taken back. Keeping them only
// releases the savepoint; no commit is made here.
bool EditReferenceList(TMainModule& module, TDifferenceDialogs& dialogs, TReadDataPort& ui,
                       TReferenceList list) {
  TReferenceListDialog dialog(module, ui, list);
  const std::string savepoint = SavepointName(std::chrono::system_clock::now());
  RunSql(module, "savepoint " + savepoint);
  TFbDataSet& data = dialog.Data();
  bool accepted = false;
  try {
    // Read after the savepoint is set, so whatever the dialog then stores, its loads included,
    // lies within what a rollback undoes.
    Reopen(data);
    accepted = dialogs.ShowReferenceListDialog(dialog);
  } catch (...) {
    // The unposted edit goes first, then the stored changes, and the reopening shows what is left
    // in the database. The refused dialog below follows the same order.
    data.Cancel();
    RunSql(module, "rollback to " + savepoint);
    Reopen(data);
    throw;
  }
  if (accepted) {
    // A line still being edited is stored before the savepoint is released, so that it is part of
    // what was accepted.
    PostPendingEdit(data);
    RunSql(module, "release savepoint " + savepoint + " only");
    return true;
  }
  data.Cancel();
  RunSql(module, "rollback to " + savepoint);
  Reopen(data);
  return false;
}
