/*
 * Turns text rows into MEMORY tables, builds operators and select items over them, and renders
 * results as text a test can compare. MakeTable comes first, since Table only names a table for an
 * operator to read. Operators made by Table share one environment, which lives from SetUp to
 * TearDown. Run executes a root and leaves the reading to ResultRows, which can also be called
 * alone.
 */
#include "tests/sqlengine/sql/operator/support/operator_fixture.h"

#include <sstream>

#include "platform/text/text_case.h"
#include "sqlengine/sql/lexer/lexer.h"
#include "sqlengine/storage/value/field_types.h"

void OperatorTest::SetUp() {
  TEngineTest::SetUp();
  environment_ = std::make_unique<TTesselAOLocalEnvironment>();
}

// The environment goes before the base fixture is torn down. Operators from Table were given a
// reference to it, so a derived fixture that keeps some resets them before calling this, as
// BinderTest does.
void OperatorTest::TearDown() {
  environment_.reset();
  TEngineTest::TearDown();
}

// A row may be shorter than `columns`, its last fields staying as InitRecord left them, but not
// longer, since each cell looks up its column's type. A failed post ends only this function; the
// calling test runs on.
void OperatorTest::MakeTable(const std::string& name, const std::vector<TTestColumn>& columns,
                             const std::vector<std::vector<std::string>>& rows, const TTesselIndexDefs& indexes) {
  auto cursor = NewCursor(name);
  OpenNew(*cursor, columns, indexes);
  std::uint8_t* record = cursor->RecordBuffer();
  TTesselVariant value;
  for (const std::vector<std::string>& row : rows) {
    cursor->InitRecord(record, false);
    for (std::size_t column = 0; column < row.size(); ++column) {
      const TTesselDataType type = FieldTypeToDataType(columns[column].type);
      if (IsBlobDataType(type)) {
        if (row[column] == "NULL") continue;
        constexpr std::uint8_t kWrite = 0;
        cursor->OpenBlob(true, static_cast<std::int32_t>(column), kWrite)
            ->Write(row[column].data(), static_cast<std::int64_t>(row[column].size()));
        cursor->CloseBlob(static_cast<std::int32_t>(column));
        continue;
      }
      // `value` is reused from cell to cell, so it is cleared to the column's type even for
      // "NULL", which is then stored as that cleared value.
      value.Clear(type);
      if (row[column] != "NULL") {
        if (IsIntegerDataType(type)) {
          value.SetAsLargeInt(std::stoll(row[column]));
        } else if (type == TTesselDataType::bdtDouble || type == TTesselDataType::bdtCurrency) {
          value.SetAsDouble(std::stod(row[column]));
        } else {
          value.SetAsString(row[column]);
        }
      }
      cursor->SetFieldValue(value, static_cast<std::int32_t>(column), record, true);
    }
    cursor->Insert();
    cursor->Post(true);
    ASSERT_EQ(cursor->LastResult(), 0) << cursor->LastError();
  }
}

std::unique_ptr<TTesselIndexDefs> OperatorTest::Index(const std::string& name, const std::string& column) {
  auto indexes = std::make_unique<TTesselIndexDefs>();
  TTesselIndexDef& index = indexes->AddIndexDef();
  index.SetName(name);
  index.SetColumnCount(1);
  index.GetColumn(0).FieldName = column;
  return indexes;
}

// With an alias, columns are qualified by it alone: "sums" read as "s" answers to s.id, not to
// sums.id.
std::unique_ptr<TTesselAOTable> OperatorTest::Table(const std::string& name, bool live, const std::string& alias) {
  return std::make_unique<TTesselAOTable>(*environment_, "MEMORY", live, true, name, alias);
}

std::unique_ptr<TTesselExpression> OperatorTest::Condition(const std::string& text) {
  TTesselLexer lexer(text, nullptr);
  lexer.NextStatement();
  auto expression = std::make_unique<TTesselExpression>();
  expression->Parse(lexer);
  return expression;
}

TTesselSelectListItem OperatorTest::Column(const std::string& name, const std::string& alias,
                                           const std::string& qualifier) {
  TTesselSelectListItem item;
  item.TableName = qualifier;
  item.FieldName = name;
  item.IsStar = name == "*";
  item.Alias = alias;
  return item;
}

TTesselSelectListItem OperatorTest::Expr(const std::string& text, const std::string& alias) {
  TTesselLexer lexer(text, nullptr);
  lexer.NextStatement();
  TTesselSelectListItem item;
  item.IsExpression = true;
  item.Expression = std::make_unique<TTesselExpression>();
  item.Expression->ParseValue(lexer);
  item.Alias = alias;
  return item;
}

std::vector<std::string> OperatorTest::Run(TTesselAO& root) {
  root.BeginRead();
  root.Execute(true);
  root.EndRead();
  return ResultRows(root);
}

// A missing cursor is recorded as a failure, so a test that expects no rows cannot pass by
// accident.
std::vector<std::string> OperatorTest::ResultRows(TTesselAO& root) {
  std::vector<std::string> rows;
  TTesselLocalCursor* cursor = root.ResultCursor();
  if (cursor == nullptr) {
    ADD_FAILURE() << "no result cursor";
    return rows;
  }
  TTesselVariant value;
  cursor->SetToBegin();
  while (cursor->GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
    std::string row;
    for (std::int32_t field = 0; field < cursor->ProjectedFieldDefs().GetCount(); ++field) {
      if (field > 0) row += '|';
      cursor->GetFieldValue(value, field, true, false);
      // Numbers need not come back as they were written: BinderTest stores "2.5" and expects
      // "2,5". A null and the text "NULL" read alike.
      row += value.IsNull() ? std::string("NULL") : value.GetAsString();
    }
    rows.push_back(row);
  }
  return rows;
}

std::string OperatorTest::Titles(TTesselAO& root) {
  std::string titles;
  const TTesselFieldDefs& fields = root.ResultCursor()->ProjectedFieldDefs();
  for (std::int32_t field = 0; field < fields.GetCount(); ++field) {
    if (field > 0) titles += '|';
    titles += fields.GetItem(field).Name();
  }
  return titles;
}

// The order of `columns` is the order of the keys; the other two lists only mark names found in
// it. "b;a" with `descending` "a" gives b ascending, then a descending.
void OperatorTest::OrderBy(TTesselAO& op, const std::string& columns, const std::string& descending,
                           const std::string& no_case) {
  const auto split = [](const std::string& list) {
    std::vector<std::string> names;
    std::istringstream stream(list);
    for (std::string name; std::getline(stream, name, ';');) {
      // Dropping empty pieces makes the default "" an empty list, and "a;;b" two names.
      if (!name.empty()) names.push_back(name);
    }
    return names;
  };
  const auto among = [](const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& one : names) {
      if (AnsiSameText(one, name)) return true;
    }
    return false;
  };
  const std::vector<std::string> down = split(descending);
  const std::vector<std::string> folded = split(no_case);
  std::vector<TTesselSortKey> keys;
  for (const std::string& name : split(columns)) {
    TTesselSortKey key;
    key.FieldName = name;
    key.Descending = among(down, name);
    key.NoCase = among(folded, name);
    keys.push_back(key);
  }
  op.SetOrderBy(BindSelectOrder(op, keys, {}), true);
}
