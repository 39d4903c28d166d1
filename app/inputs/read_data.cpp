// The read-data and erase-data actions; see read_data.h.
#include "app/inputs/read_data.h"

#include <chrono>
#include <string>

#include "app/inputs/dbf_paragraph_readers.h"
#include "app/inputs/dbf_readers.h"
#include "app/inputs/import_readers.h"
#include "app/inputs/input_kinds.h"
#include "app/data/main_module.h"
#include "app/profiles/new_profile.h"
#include "app/inputs/reader_common.h"
#include "app/data/shared_statement.h"
#include "app/data/trial_balance_queries.h"
#include "app/data/ui_port.h"
#include "app/inputs/workbook_readers.h"
#include "platform/firebird/fb_stored_proc.h"
#include "platform/firebird/fb_transaction.h"

namespace {

constexpr std::string_view kOrphanDistributionsSql =
    "delete from razlika where r_id in(\n"
    "select rr.r_id\n"
    "from  razlika rr join  \"ROWS\" r on r.row_id = rr.row_id and r.profile_id=:profile_id "
    "and rr.period_id=:period_id\n"
    "left  join (select s.sm_id  from tbalance t join smetkoplan s on t.smetka =  s.sm_smetka "
    "where t.profile_id=:profile_id and t.period_id=:period_id) as tt(sm_id) "
    "on rr.sm_id = tt.sm_id\n"
    "where tt.sm_id is null)";

bool Ready(TMainModule& module) {
  return module.DatabaseOpen() && module.CurrentProfile() && module.CurrentPeriod() != nullptr;
}

// The check of the paragraph loader that the kind selects. The engine-backed
// kinds also take their input into the engine's tables here, which changes
// no stored data, so an input that cannot be read ends the action before
// anything is deleted.
bool CheckParagraphInput(TMainModule& module, TReadDataPort& ui, TPDataType kind) {
  switch (kind) {
    case TPDataType::B3:
    case TPDataType::BO3:
      return CheckWorkbookInput(module, module.ParagraphInputPath());
    case TPDataType::PFSDDBF:
    case TPDataType::PBcomS2001:
    case TPDataType::PFSDDBF2:
      return PrepareDbfParagraphInput(module, kind);
    case TPDataType::PSMI:
      return PrepareImportInput(module, ui, TImportSide::kParagraphs);
  }
  return false;
}

bool CheckBalanceInput(TMainModule& module, TReadDataPort& ui, TSDataType kind) {
  switch (kind) {
    case TSDataType::BALANCEMAKET:
      return CheckWorkbookInput(module, module.BalanceInputPath());
    case TSDataType::SFSDDBF:
    case TSDataType::SBcomS2001:
      return CheckDbfBalanceInput(module, kind);
    case TSDataType::SSMI:
      return PrepareImportInput(module, ui, TImportSide::kTrialBalance);
  }
  return false;
}

// True when the trial balance is to be read next.
bool LoadParagraphs(TMainModule& module, TReadDataPort& ui, TPDataType kind) {
  switch (kind) {
    case TPDataType::B3:
    case TPDataType::BO3:
      return LoadB3FromExcel(module, ui);
    case TPDataType::PFSDDBF:
      return LoadB3FromFsdDbf(module, ui);
    case TPDataType::PBcomS2001:
      return LoadB3FromBcomDbf(module, ui);
    case TPDataType::PSMI:
      return LoadB3FromImport(module, ui);
    case TPDataType::PFSDDBF2:
      return LoadB3FromFsd2Dbf(module, ui);
  }
  return false;
}

TBalanceReadResult LoadTrialBalance(TMainModule& module, TReadDataPort& ui, TSDataType kind) {
  switch (kind) {
    case TSDataType::BALANCEMAKET:
      return LoadTrialBalanceFromExcel(module, ui);
    case TSDataType::SFSDDBF:
      return LoadTrialBalanceFromFsdDbf(module, ui);
    case TSDataType::SBcomS2001:
      return LoadTrialBalanceFromBcomDbf(module, ui);
    case TSDataType::SSMI:
      return LoadTrialBalanceFromImport(module, ui);
  }
  return {};
}

// Back to the state before the read, and every grid read again from what is
// stored: a reader may have reopened the rows half-way. The read's own
// failure is what the person must see, so a failure here is not raised over it.
void UndoFailedRead(TMainModule& module, const std::string& savepoint) {
  try {
    RunSharedSql(module, "rollback to " + savepoint);
  } catch (const std::exception&) {
    return;
  }
  try {
    module.ReopenRowAmounts();
  } catch (const std::exception&) {
  }
}

}  // namespace

void ReadData(TMainModule& module, TReadDataPort& ui) {
  if (!Ready(module)) return;
  // The read reopens the rows and their details, which would drop it.
  module.PostPendingEdits();
  const TInputKinds kinds = ReadInputKinds(module.Transaction(), module.CurrentProfile()->id);
  if (kinds.paragraph) {
    if (!CheckParagraphInput(module, ui, *kinds.paragraph)) return;
    if (kinds.balance && !CheckBalanceInput(module, ui, *kinds.balance)) return;
  }

  // All or nothing: a reader that fails half-way (a workbook that turns out
  // invalid, an amount out of range) must not leave the period cleared and
  // half read, or the grids and a saved report would show a reconciliation
  // that contradicts what is stored.
  const std::string savepoint = SavepointName(std::chrono::system_clock::now());
  RunSharedSql(module, "savepoint " + savepoint);
  TBalanceReadResult balance;
  try {
    DeletePeriodData(module);
    if (kinds.paragraph && LoadParagraphs(module, ui, *kinds.paragraph) && kinds.balance) {
      balance = LoadTrialBalance(module, ui, *kinds.balance);
    }
    if (balance.read) {
      DeleteOrphanDistributions(module);
    } else {
      // A completed read ends committed, whatever it read.
      module.Transaction().CommitRetaining();
    }
  } catch (...) {
    UndoFailedRead(module, savepoint);
    throw;
  }
  if (balance.repeated_accounts > 0) {
    module.Port().ShowMessage(TMessageKind::kInformation,
                              RepeatedAccountsText(balance.repeated_accounts));
  }
}

void EraseData(TMainModule& module) {
  if (!Ready(module)) return;
  if (!module.Port().Confirm(TMessageKind::kConfirmation, kEraseDataQuestion)) return;
  module.PostPendingEdits();
  DeletePeriodData(module);
  module.ReopenRowAmounts();
}

void DeletePeriodData(TMainModule& module) {
  TFbStoredProc& procedure = module.StoredProc();
  procedure.SetStoredProcName("PROC_DELETE_DATA");
  procedure.ParamByName("profile_id").SetInteger(module.CurrentProfile()->id);
  procedure.ParamByName("period_id").SetInteger(module.CurrentPeriod()->id);
  procedure.ParamByName("DELETEUSERSMETKI").SetInteger(0);
  procedure.ExecProc();
}

void DeleteOrphanDistributions(TMainModule& module) {
  RunAndCommitForPeriod(module, kOrphanDistributionsSql,
                        {module.CurrentProfile()->id, module.CurrentPeriod()->id});
  // The rows sum the distributions and added accounts that just went.
  module.ReopenRowAmounts();
}
