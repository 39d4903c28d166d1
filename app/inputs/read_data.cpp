// The read-data and erase-data actions; see read_data.h.
#include "app/inputs/read_data.h"

#include <chrono>
#include <string>

#include "app/data/data_context.h"
#include "app/parts/shared_statement.h"
#include "app/parts/trial_balance_queries.h"
#include "app/ports/ui_port.h"
#include "app/inputs/dbf_paragraph_readers.h"
#include "app/inputs/dbf_readers.h"
#include "app/inputs/import_readers.h"
#include "app/inputs/input_kinds.h"
#include "app/inputs/reader_common.h"
#include "app/inputs/workbook_readers.h"
#include "app/profiles/new_profile.h"
#include "platform/firebird/fb_statement.h"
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

bool Ready(TDatabaseContext& database, TCurrentContext& current) {
  return database.DatabaseOpen() && current.CurrentProfile() && current.CurrentPeriod() != nullptr;
}

// The check of the paragraph loader that the kind selects. The engine-backed
// kinds also take their input into the engine's tables here, which changes
// no stored data, so an input that cannot be read ends the action before
// anything is deleted.
bool CheckParagraphInput(TDataContext& context, TReadDataPort& ui, TPDataType kind) {
  switch (kind) {
    case TPDataType::B3:
    case TPDataType::BO3:
      return CheckWorkbookInput(context.Port(), context, context, context.ParagraphInputPath(), kParagraphInputName);
    case TPDataType::PFSDDBF:
    case TPDataType::PBcomS2001:
    case TPDataType::PFSDDBF2:
      return PrepareDbfParagraphInput(context, kind);
    case TPDataType::PSMI:
      return PrepareImportInput(context, ui, TImportSide::kParagraphs);
  }
  return false;
}

bool CheckBalanceInput(TDataContext& context, TReadDataPort& ui, TSDataType kind) {
  switch (kind) {
    case TSDataType::BALANCEMAKET:
      return CheckWorkbookInput(context.Port(), context, context, context.BalanceInputPath(), kBalanceInputName);
    case TSDataType::SFSDDBF:
    case TSDataType::SBcomS2001:
      return CheckDbfBalanceInput(context.Port(), context, kind);
    case TSDataType::SSMI:
      return PrepareImportInput(context, ui, TImportSide::kTrialBalance);
  }
  return false;
}

// True when the trial balance is to be read next.
bool LoadParagraphs(TDataContext& context, TReadDataPort& ui, TPDataType kind) {
  switch (kind) {
    case TPDataType::B3:
    case TPDataType::BO3:
      return LoadB3FromExcel(context.Port(), context, context, ui);
    case TPDataType::PFSDDBF:
      return LoadB3FromFsdDbf(context, context, context, ui);
    case TPDataType::PBcomS2001:
      return LoadB3FromBcomDbf(context, context, context, ui);
    case TPDataType::PSMI:
      return LoadB3FromImport(context, context, context, ui);
    case TPDataType::PFSDDBF2:
      return LoadB3FromFsd2Dbf(context, context, context, ui);
  }
  return false;
}

TBalanceReadResult LoadTrialBalance(TDataContext& context, TReadDataPort& ui, TSDataType kind) {
  switch (kind) {
    case TSDataType::BALANCEMAKET:
      return LoadTrialBalanceFromExcel(context.Port(), context, context, ui);
    case TSDataType::SFSDDBF:
      return LoadTrialBalanceFromFsdDbf(context.Port(), context, context, ui);
    case TSDataType::SBcomS2001:
      return LoadTrialBalanceFromBcomDbf(context.Port(), context, context, ui);
    case TSDataType::SSMI:
      return LoadTrialBalanceFromImport(context, context, context, ui);
  }
  return {};
}

// The tables whose lines a read deletes and stores again.
constexpr const char* kReplacedTables[] = {"TBALANCE", "SMETKI_DATA", "PARAGRAF_DATA", "RAZLIKA"};

// A replaced line stays in the database file as an old version until a
// transaction that can no longer see it reads past it; only then is its
// space used again. The one transaction, committed retaining, keeps the
// snapshot it started with, so without this the file grew by the period's
// lines at every read while the program ran. Once the read is committed
// for good, a count over each replaced table reads past every old version,
// which the engine then collects.
void CollectReplacedLines(TDatabaseContext& context) {
  context.RestartTransaction();
  for (const char* table : kReplacedTables) {
    RunAndClose(PrepareSharedSql(context, std::string("select count(*) from ") + table));
  }
}

// Back to the state before the read, and every grid read again from what is
// stored: a reader may have reopened the rows half-way. The read's own
// failure is what the person must see, so a failure here is not raised over it.
void UndoFailedRead(TDatabaseContext& database, TCurrentContext& current, const std::string& savepoint) {
  try {
    RunSharedSql(database, "rollback to " + savepoint);
  } catch (const std::exception&) {
    return;
  }
  try {
    current.ReopenRowAmounts();
  } catch (const std::exception&) {
  }
}

}  // namespace

void ReadData(TDataContext& context, TReadDataPort& ui) {
  if (!Ready(context, context)) return;
  // The read reopens the rows and their details, which would drop it.
  context.PostPendingEdits();
  const TInputKinds kinds = ReadInputKinds(context.Transaction(), context.CurrentProfile()->id);
  // Nothing to read: say so rather than clear the period and stay silent.
  if (!kinds.paragraph_chosen) {
    context.Port().ShowMessage(TMessageKind::kInformation, NoInputKindText(false, kinds.balance_chosen));
    return;
  }
  if (kinds.paragraph) {
    if (!CheckParagraphInput(context, ui, *kinds.paragraph)) return;
    if (kinds.balance && !CheckBalanceInput(context, ui, *kinds.balance)) return;
  }

  // All or nothing: a reader that fails half-way (a workbook that turns out
  // invalid, an amount out of range) must not leave the period cleared and
  // half read, or the grids and a saved report would show a reconciliation
  // that contradicts what is stored.
  const std::string savepoint = SavepointName(std::chrono::system_clock::now());
  RunSharedSql(context, "savepoint " + savepoint);
  TBalanceReadResult balance;
  std::int64_t dropped = 0;
  try {
    DeletePeriodData(context, context);
    if (kinds.paragraph && LoadParagraphs(context, ui, *kinds.paragraph) && kinds.balance) {
      balance = LoadTrialBalance(context, ui, *kinds.balance);
    }
    if (balance.read) {
      dropped = DeleteOrphanDistributions(context, context);
    } else {
      // A completed read ends committed, whatever it read.
      context.Transaction().CommitRetaining();
    }
  } catch (...) {
    UndoFailedRead(context, context, savepoint);
    throw;
  }
  CollectReplacedLines(context);
  // What the read did beyond reading, in one box.
  std::string notes;
  if (dropped > 0) notes = DroppedDistributionsText(dropped);
  if (balance.repeated_accounts > 0) {
    notes += (notes.empty() ? "" : "\n\n") + RepeatedAccountsText(balance.repeated_accounts);
  }
  if (!balance.accountless_lines.empty()) {
    notes += (notes.empty() ? "" : "\n\n") + AccountlessLinesText(balance);
  }
  if (!notes.empty()) context.Port().ShowMessage(TMessageKind::kInformation, notes);
}

void EraseData(TUiPort& port, TDatabaseContext& database, TCurrentContext& current) {
  if (!Ready(database, current)) return;
  if (!port.Confirm(TMessageKind::kConfirmation, kEraseDataQuestion)) return;
  database.PostPendingEdits();
  DeletePeriodData(database, current);
  current.ReopenRowAmounts();
}

void DeletePeriodData(TDatabaseContext& database, TCurrentContext& current) {
  TFbStoredProc& procedure = database.StoredProc();
  procedure.SetStoredProcName("PROC_DELETE_DATA");
  procedure.ParamByName("profile_id").SetInteger(current.CurrentProfile()->id);
  procedure.ParamByName("period_id").SetInteger(current.CurrentPeriod()->id);
  procedure.ParamByName("DELETEUSERSMETKI").SetInteger(0);
  procedure.ExecProc();
}

std::int64_t DeleteOrphanDistributions(TDatabaseContext& database, TCurrentContext& current) {
  TFbStatement& statement = PrepareSharedSql(database, kOrphanDistributionsSql);
  statement.ParamByName("profile_id").SetInteger(current.CurrentProfile()->id);
  statement.ParamByName("period_id").SetInteger(current.CurrentPeriod()->id);
  statement.ExecQuery();
  const std::int64_t deleted = statement.RowsAffected();
  statement.Close();
  database.Transaction().CommitRetaining();
  // The rows sum the distributions and added accounts that just went.
  ReopenCheckedRowAmounts(database, current);
  return deleted;
}

std::string NoInputKindText(bool paragraph_chosen, bool balance_chosen) {
  std::string inputs;
  if (!paragraph_chosen) inputs = "касовия отчет";
  if (!balance_chosen) inputs += (inputs.empty() ? "" : " и за ") + std::string("оборотната ведомост");
  if (inputs.empty()) return {};
  return "Не е избран видът на данните за " + inputs + ". " + kChooseInputKindHint;
}

std::string DroppedDistributionsText(std::int64_t count) {
  return std::string(kDroppedDistributionsMessage) + std::to_string(count) + ".";
}
