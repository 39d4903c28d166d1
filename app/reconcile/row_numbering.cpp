// Row numbering of the settings dialog; see row_numbering.h.
#include "app/reconcile/row_numbering.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/data/data_context.h"
#include "app/data/data_set_helpers.h"
#include "app/parts/profile_data.h"
#include "app/parts/row_data.h"
#include "app/parts/shared_statement.h"
#include "app/profiles/new_profile.h"
#include "platform/firebird/fb_dataset.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

namespace {

// An aggregate without a group yields one record even for a profile with no rows, with a null
// maximum; NextRowNumber turns that null into 0.
constexpr std::string_view kNumerationSql =
    "select max(r.row_number) maxn from \"ROWS\"  r  where profile_id=:profile_id";
// The comparison is strict, so the current row keeps its number and the one just above it falls
// free. With rows 1, 2, 3 and :row_number 2, only row 3 moves, to 4, and the new row can be 3.
constexpr std::string_view kMakeRoomSql =
    "update \"ROWS\" set row_number = row_number + 1 "
    "where profile_id = :profile_id and row_number > :row_number";
// The mirror of kMakeRoomSql, run once the row is gone: with 2 deleted from 1, 2, 3, 4, the rows 3
// and 4 become 2 and 3.
constexpr std::string_view kCloseGapSql =
    "update \"ROWS\" set row_number = row_number - 1 "
    "where profile_id = :profile_id and row_number > :row_number";

// A copy of the two values, because the renumbering needs the old number after the data set has
// moved on, been read again or lost the row.
struct TCurrentRow {
  std::int64_t id;
  std::int64_t number;
};

// Empty when the rows are closed, when there are none, or when the key or the number is null.
// Callers take all of these as "no current row".
std::optional<TCurrentRow> CurrentRow(TDataSet& rows) {
  if (!rows.Active() || rows.IsEmpty()) return std::nullopt;
  const TField& id = rows.FieldByName("ROW_ID");
  const TField& number = rows.FieldByName("ROW_NUMBER");
  if (id.IsNull() || number.IsNull()) return std::nullopt;
  return TCurrentRow{id.AsLargeInt(), number.AsLargeInt()};
}

std::int64_t ProfileId(TPartsContext& context) {
  TDataSet& profile = context.ProfileData().ibdsProfile();
  return profile.FieldByName("PROFILE_ID").AsLargeInt();
}

// Serves both shift statements, which therefore have to keep the same two parameter names.
void ShiftRowsAfter(TDatabaseContext& database, TPartsContext& parts, std::string_view sql, std::int64_t number) {
  TFbStatement& statement = PrepareSharedSql(database, sql);
  statement.ParamByName("profile_id").SetInteger(ProfileId(parts));
  statement.ParamByName("row_number").SetInteger(number);
  RunAndClose(statement);
}

// Reads the rows again, the row with `key` current when it still exists.
void ReadRowsAgain(TDataSet& rows, std::optional<std::int64_t> key) {
  Reopen(rows);
  // Reopening loses the position, so the row is found again by its key, which the shifts leave
  // alone, and not by its number.
  if (key) rows.Locate("ROW_ID", TVariant(*key), {});
}

// Runs a renumbering under a savepoint: a step that fails (or a deletion
// refused) takes back what the steps before it did, and the rows show what is
// stored.
void AllOrNothing(TDatabaseContext& database, TPartsContext& parts, const std::function<void()>& steps) {
  const std::string savepoint = SavepointName(std::chrono::system_clock::now());
  RunSharedSql(database, "savepoint " + savepoint);
  try {
    steps();
  } catch (...) {
    TDataSet& rows = parts.RowData().ibdsRows();
    // An edit still open is dropped before the rows are read again; it belongs to the steps being
    // taken back.
    if (rows.Active()) rows.Cancel();
    RunSharedSql(database, "rollback to " + savepoint);
    Reopen(rows);
    // The caller still hears of the failure, after the stored rows are back on show.
    throw;
  }
  // "only" releases this one savepoint and keeps later ones. Nothing is committed: the changes
  // stay pending in the transaction.
  RunSharedSql(database, "release savepoint " + savepoint + " only");
}

bool HasProfile(TPartsContext& context) {
  TDataSet& profile = context.ProfileData().ibdsProfile();
  return profile.Active() && !profile.IsEmpty() && context.RowData().ibdsRows().Active();
}

}  // namespace

// Asks the database and not the grid, so rows hidden by a filter count too. A highest number of 7
// gives 8; a null or missing maximum gives 1.
std::int64_t NextRowNumber(TDatabaseContext& database, TPartsContext& parts) {
  TFbStatement query(database.Transaction());
  query.SetSQL(kNumerationSql);
  query.ParamByName("profile_id").SetInteger(ProfileId(parts));
  query.ExecQuery();
  const std::int64_t highest = query.Eof() || query.Field(0).IsNull() ? 0 : query.Field(0).AsInt64();
  query.Close();
  return highest + 1;
}

void InsertRowAfterCurrent(TDatabaseContext& database, TPartsContext& parts) {
  if (!HasProfile(parts)) return;
  TDataSet& rows = parts.RowData().ibdsRows();
  // Posted before the current row is read, so that the number taken from it is the stored one the
  // shift compares with.
  PostPendingEdit(rows);
  const std::optional<TCurrentRow> current = CurrentRow(rows);
  AllOrNothing(database, parts, [&] {
    std::int64_t number = 1;
    if (current) {
      number = current->number + 1;
      ShiftRowsAfter(database, parts, kMakeRoomSql, current->number);
    } else {
      // Without a usable current row there is nothing to shift, and the new row goes to the end.
      number = NextRowNumber(database, parts);
    }
    // The data set still shows the old numbers; the new row is added to it
    // and the rows are read again afterwards.
    rows.Append();
    rows.FieldByName("ROW_NUMBER").SetAsLargeInt(number);
    // Taken while the new row is still current; after the reopening this key is the only way back
    // to it.
    const std::int64_t key = rows.FieldByName("ROW_ID").AsLargeInt();
    rows.Post();
    ReadRowsAgain(rows, key);
  });
}

void DeleteCurrentRow(TDatabaseContext& database, TPartsContext& parts) {
  if (!HasProfile(parts)) return;
  TDataSet& rows = parts.RowData().ibdsRows();
  PostPendingEdit(rows);
  const std::optional<TCurrentRow> current = CurrentRow(rows);
  if (!current) return;
  AllOrNothing(database, parts, [&] {
    rows.Delete();  // asks; Cancel abandons silently
    ShiftRowsAfter(database, parts, kCloseGapSql, current->number);
    Reopen(rows);
    // Deleting 2 of 1..4 finds the former 3 under number 2. Deleting 4 finds no row 4, so the last
    // row, 3, becomes current.
    if (!rows.Locate("ROW_NUMBER", TVariant(current->number), {})) rows.Last();
  });
}

// Needs no savepoint, since no other row is renumbered and the new one is left unposted.
// NextRowNumber reads stored rows, so the row just appended does not count towards its own number.
void AppendRow(TDatabaseContext& database, TPartsContext& parts, bool auto_number) {
  if (!HasProfile(parts)) return;
  TDataSet& rows = parts.RowData().ibdsRows();
  PostPendingEdit(rows);
  rows.Append();
  if (auto_number) rows.FieldByName("ROW_NUMBER").SetAsLargeInt(NextRowNumber(database, parts));
}
