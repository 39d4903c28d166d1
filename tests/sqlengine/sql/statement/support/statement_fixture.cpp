/*
 * Fills memory tables from rows of text, runs SQL through a processor made for that one run, and
 * turns the result cursor back into text. Run sets the SQL, binds the parameters and executes, in
 * that order, and RunError is Run with the engine's exception turned into a code. TableRows goes
 * around SQL and reads a table through a cursor of its own, but shares ReadResult with Run, so
 * both give rows in the same form.
 */
#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/exception.h"

TTextRow Row(std::initializer_list<std::optional<std::string>> values) { return TTextRow(values); }

void TStatementTest::MakeTable(const std::string& name, const std::vector<TTestColumn>& columns,
                               const std::vector<TTextRow>& rows, const TTesselIndexDefs& indexes) {
  std::unique_ptr<TTesselLocalCursor> cursor = NewCursor(name);
  OpenNew(*cursor, columns, indexes);
  std::uint8_t* record = cursor->RecordBuffer();
  // One record buffer serves every row, so InitRecord comes first to clear what the row before
  // left there. A row with fewer texts than the table has columns leaves the remaining fields as
  // InitRecord set them.
  for (const TTextRow& row : rows) {
    cursor->InitRecord(record, true);
    for (std::size_t field_idx = 0; field_idx < row.size(); ++field_idx) {
      const auto field_no = static_cast<std::int32_t>(field_idx);
      if (!row[field_idx].has_value()) {
        cursor->SetFieldData(field_no, nullptr, record);
        continue;
      }
      TTesselVariant value(TTesselDataType::bdtVarchar);
      value.SetAsString(*row[field_idx]);
      cursor->SetFieldValue(value, field_no, record, false);
    }
    cursor->Insert();
    cursor->Post(true);
    // A fatal assertion leaves only this function: the calling test runs on, with the table
    // holding just the rows posted so far.
    ASSERT_EQ(cursor->LastResult(), 0) << name;
  }
  cursor->CloseTable();
}

TQueryResult TStatementTest::ReadResult(TTesselCursor* cursor) {
  TQueryResult result;
  // has_cursor stays false here, which tells a statement without a result from a query that found
  // no rows: the latter has its column names and has_cursor true.
  if (cursor == nullptr) return result;
  result.has_cursor = true;
  const TTesselFieldDefs& fields = cursor->ProjectedFieldDefs();
  for (std::int32_t field_no = 0; field_no < fields.GetCount(); ++field_no) {
    result.columns.push_back(fields.GetItem(field_no).Name());
  }
  cursor->SetToBegin();
  TTesselVariant value;
  // Any result but grOK ends the reading, not just the end of the rows.
  while (cursor->GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
    TTextRow row;
    for (std::int32_t field_no = 0; field_no < fields.GetCount(); ++field_no) {
      cursor->GetFieldValue(value, field_no, true, false);
      if (value.IsNull()) {
        row.emplace_back(std::nullopt);
      } else {
        row.emplace_back(value.GetAsString());
      }
    }
    result.rows.push_back(std::move(row));
  }
  return result;
}

namespace {

void BindParams(TTesselLocalSQLProcessor& processor, const std::vector<TTestParam>& params) {
  for (const TTestParam& param : params) {
    TTesselSQLParam& item = processor.Params().AddParam();
    item.SetName(param.name);
    // The text wins when a parameter has both; with neither, the item stays as AddParam made it.
    if (param.text.has_value()) {
      item.Clear(TTesselDataType::bdtVarchar);
      item.SetAsString(*param.text);
    } else if (param.integer.has_value()) {
      item.Clear(TTesselDataType::bdtLargeInt);
      item.SetAsLargeInt(*param.integer);
    }
  }
}

}  // namespace

TQueryResult TStatementTest::Run(const std::string& sql, const std::vector<TTestParam>& params) {
  TTesselLocalSQLProcessor processor;
  processor.SetSQL(sql);
  BindParams(processor, params);
  // The rows are copied into strings while the processor is still alive, so the result outlasts
  // it.
  TQueryResult result = ReadResult(processor.Execute());
  result.rows_affected = processor.RowsAffected();
  return result;
}

std::int32_t TStatementTest::RunError(const std::string& sql, std::string* message,
                                      const std::vector<TTestParam>& params) {
  // Only the engine's own exception becomes a code. Any other passes through to the test, and on
  // success `message` is left untouched.
  try {
    Run(sql, params);
  } catch (const ETesselException& error) {
    if (message != nullptr) *message = error.what();
    return error.NativeError();
  }
  return 0;
}

std::vector<TTextRow> TStatementTest::TableRows(const std::string& name) {
  std::unique_ptr<TTesselLocalCursor> cursor = NewCursor(name);
  OpenExisting(*cursor);
  std::vector<TTextRow> rows = ReadResult(cursor.get()).rows;
  cursor->CloseTable();
  return rows;
}

bool TStatementTest::TableExists(const std::string& name) { return Session("MEMORY").TableExists(name); }
