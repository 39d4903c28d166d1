// The import-description readers; see import_readers.h.
#include "app/inputs/import_readers.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/data_context.h"
#include "app/parts/engine_tables.h"
#include "app/ports/progress_dialog.h"
#include "app/ports/ui_port.h"
#include "app/inputs/account_values.h"
#include "app/inputs/dbf_readers.h"
#include "app/inputs/import_description.h"
#include "app/inputs/import_run.h"
#include "app/inputs/paragraph_amounts.h"
#include "app/inputs/read_data_error.h"
#include "app/inputs/reader_common.h"
#include "platform/text/codepage.h"
#include "platform/text/trim.h"

namespace {

constexpr const char* kExpenditureSql = "select Val from par where trim(shif)=:par and trim(type)=:type";
constexpr const char* kOtherSql = "select Val from par where trim(shif)=:par and trim(type)<>:type";

// The amount columns of TB, in TBALANCE's order.
constexpr const char* kAmountColumns[] = {"nsdt", "nskt", "obdt", "obkt", "ksdt", "kskt"};

const std::string& InputPath(TCurrentContext& context, TImportSide side) {
  return side == TImportSide::kParagraphs ? context.ParagraphInputPath() : context.BalanceInputPath();
}

// Every row of the target goes: a row of an earlier import would otherwise
// be found before the rows of this one.
void RunStatement(TTesselQuery& query, const char* sql) {
  query.Close();
  query.SetSQLText(sql);
  query.ExecSQL();
}

// The target is defined anew and emptied: a row left from an earlier import
// would otherwise win over the new file's (only the first matching row of
// Par counts). The trial balance is emptied by the statement the
// application has always run on it.
void EmptyTarget(TEngineTables& engine, TTesselTable& table, TImportSide side) {
  table.Close();
  DefineImportTarget(table, side);
  table.Open();
  table.Close();
  if (side == TImportSide::kTrialBalance) {
    RunStatement(engine.qTB(), "delete from TB");
  } else {
    table.EmptyTable();
  }
}

// A source of a hundred thousand lines takes seconds: the progress dialog
// counts its rows, and its redraws keep the window painting.
void ImportInto(TEngineTables& engine, TTesselTable& table, TImportSide side, const std::string& description_text,
                const std::string& path, TReadDataPort& ui) {
  const TImportDescription description = ParseImportDescription(description_text);
  EmptyTarget(engine, table, side);
  table.Open();
  SetImportTargetLabels(table, side);
  TBusyWindow busy(ui);
  TProgressDialog dialog(ui);
  const std::string name = std::filesystem::path(path).filename().string();
  TImportProgress progress;
  progress.reading = [&](int read) {
    dialog.SetText(kImportReadingText + ("„" + name + "“: ") + std::to_string(read) + " реда");
    if (!dialog.Visible()) dialog.Show();
  };
  progress.appending = [&](int appended, int total) {
    if (appended == 0) {
      dialog.SetText(kImportAppendingText);
      dialog.SetMin(0);
      dialog.SetMax(total);
    }
    dialog.SetPosition(appended);
  };
  std::vector<int> source_rows;
  RunImport(description, path, table, progress, side == TImportSide::kTrialBalance ? &source_rows : nullptr);
  if (side == TImportSide::kTrialBalance) engine.TBSourceRows() = std::move(source_rows);
  table.Close();
  // Every account without its blanks at both ends and cut to four
  // characters, as the trial-balance lines keep it.
  if (side == TImportSide::kTrialBalance) {
    RunStatement(engine.qTB(), "update TB set smetka = SUBSTRING(trim(smetka),1,4)");
  }
}

}  // namespace

bool PrepareImportInput(TDataContext& context, TReadDataPort& ui, TImportSide side) {
  const bool paragraphs = side == TImportSide::kParagraphs;
  const std::string& path = InputPath(context, side);
  if (!IsExistingFile(path)) {
    context.Port().ShowMessage(TMessageKind::kWarning,
                               DbfFilesMissingText(paragraphs ? kParagraphInputWords : kBalanceInputWords, path, {}));
    return false;
  }
  const TEngineReaderSettings settings = ReadEngineReaderSettings(context, context);
  const std::optional<std::string>& text = paragraphs ? settings.b3_description : settings.balance_description;
  if (!text) {
    context.Port().ShowMessage(TMessageKind::kError, paragraphs ? kMissingB3Description : kMissingBalanceDescription);
    return false;
  }
  if (paragraphs) {
    // A bad address ends the read before anything is deleted.
    for (const TParagraphLine& paragraph : ReadParagraphLines(context, context)) ParagraphB3Row(paragraph);
  }
  TEngineTables& engine = context.EngineTables();
  engine.qDBF().Close();
  engine.qTB().Close();
  ImportInto(engine, paragraphs ? engine.mPar() : engine.mTB(), side, *text, path, ui);
  return true;
}

bool LoadB3FromImport(TDatabaseContext& database, TCurrentContext& current, TPartsContext& parts, TReadDataPort& ui) {
  TBusyWindow busy(ui);
  TProgressDialog progress(ui);
  const TEngineReaderSettings settings = ReadEngineReaderSettings(database, current);
  const std::string marker(TrimControls(settings.expenditure_marker));
  TTesselQuery& query = parts.EngineTables().qDBF();
  StoreParagraphAmounts(database, current, progress, settings, [&](const TParagraphLine& paragraph, bool expenditure) {
    query.Close();
    query.SetSQLText(expenditure ? kExpenditureSql : kOtherSql);
    query.ParamByName("par").SetAsString(TrimControls(paragraph.shif));
    query.ParamByName("type").SetAsString(marker);
    query.Open();
    // Par keeps its amounts as ten-thousandths (app/parts/import_targets.h).
    TCurrency value;
    if (!query.IsEmpty() && !query.FieldByName("val").IsNull()) {
      value = TCurrency::FromRaw(query.FieldByName("val").AsLargeInt());
    }
    query.Close();
    return value;
  });
  ReopenCheckedRowAmounts(database, current);
  return true;
}

TBalanceReadResult LoadTrialBalanceFromImport(TDatabaseContext& database, TCurrentContext& current,
                                              TPartsContext& parts, TReadDataPort& ui) {
  TBusyWindow busy(ui);
  TProgressDialog progress(ui);
  TTesselQuery& query = parts.EngineTables().qTB();
  query.Close();
  // The lines one by one: MergeRepeatedAccounts sums an account's lines
  // exactly and names it with the file, where the engine's SUM checked every
  // step and named neither.
  query.SetSQL({"select smetka, nsdt, nskt, obdt, obkt, ksdt, kskt from TB"});
  query.Open();
  progress.SetMax(query.RecordCount());
  progress.SetText(kReadingBalanceImportText);
  std::vector<TBalanceLine> lines;
  TBalanceReadResult result;
  result.read = true;
  const std::vector<int>& source_rows = parts.EngineTables().TBSourceRows();
  std::size_t index = 0;  // of the TB row, as the import appended it
  TField& account = query.FieldByName("smetka");
  std::array<const TField*, 6> amounts{};
  for (int column = 0; column < 6; ++column) amounts[column] = &query.FieldByName(kAmountColumns[column]);
  for (query.First(); !query.Eof(); query.Next(), ++index) {
    TBalanceLine line;
    line.code = account.IsNull() ? std::string() : account.AsString();
    // TB keeps its amounts as ten-thousandths (app/parts/import_targets.h).
    for (int column = 0; column < 6; ++column) {
      line.amounts[column] = amounts[column]->IsNull() ? TCurrency() : TCurrency::FromRaw(amounts[column]->AsLargeInt());
    }
    // A line without an account matches no chart entry and no row: it is
    // left out, and named when it carried an amount.
    if (TrimSpaces(line.code).empty()) {
      const TCurrency* values = line.amounts;
      if (!std::all_of(values, values + 6, [](TCurrency a) { return ZeroToTheCent(a); }) &&
          index < source_rows.size()) {
        result.accountless_lines.push_back(source_rows[index]);
      }
      continue;
    }
    lines.push_back(std::move(line));
  }
  query.Close();
  result.repeated_accounts = MergeRepeatedAccounts(lines, current.BalanceInputPath());
  StoreBalanceLines(database, current, lines);
  const TCurrentKeys keys = CurrentKeys(current);
  FillAccountValuesFromTrialBalance(database.Sql(), keys.profile_id, keys.period_id);
  ReopenCheckedRowAmounts(database, current);
  return result;
}
