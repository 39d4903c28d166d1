// CREATE INDEX, DROP INDEX and the transaction statements.
#include "sqlengine/sql/statement/ddl_index.h"

#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/operator/operator_environment.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/statement/change_words.h"
#include "sqlengine/sql/parser/statement_words.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/interface/session.h"

namespace w = statement_word;
namespace c = change_word;
using K = TTokenKind;

namespace {

// Reserved words are among the accepted kinds, so a keyword can serve as an index, table or column
// name, and the caller tests for words with a meaning of their own, such as MEMORY, after the kind
// check has passed.
constexpr std::initializer_list<TTokenKind> kWordKinds = {K::tktString, K::tktQuotedString, K::tktBracketedString,
                                                          K::tktBackQuotedString, K::tktReservedWord};

// The table's cursor, opened; a missing table is refused before any cursor
// could make one.
std::unique_ptr<TTesselLocalCursor> OpenIndexTable(const TTesselStatementContext& context, bool in_memory,
                                                   const std::string& table_name) {
  TTesselBaseSession& session = context.Environment->TableSession(context.DatabaseName, in_memory);
  if (!session.TableExists(table_name)) throw ETesselException(kTableNotExists11505, {table_name});
  auto cursor = std::make_unique<TTesselLocalCursor>(&session);
  cursor->SetTableName(table_name);
  cursor->SetInMemory(in_memory);
  // Name, database and exclusive mode are set before OpenTable, so that the open already works
  // with them. The three empty definition lists offer no structure, because the table is known to
  // exist by now.
  cursor->SetExclusive(true);
  cursor->OpenTable(TTesselFieldDefs(), TTesselIndexDefs(), TTesselConstraintDefs());
  cursor->InitFieldDefs();
  return cursor;
}

}  // namespace

// Starts with the current token already on UNIQUE or INDEX, unlike DROP INDEX, whose Parse first
// reads past its keyword. It ends one token past the closing parenthesis, which is where the
// processor looks for leftovers.
void TTesselDDLCreateIndex::Parse() {
  if (AtEnd()) RaiseAtPosition(kCreateIndexBlank30266);
  if (IsWord(w::kUnique)) {
    unique_ = true;
    ExpectNextToken({K::tktReservedWord}, kIndexAfterUnique30267);
  }
  if (!IsWord(w::kIndex)) RaiseAtToken(kIndexKeyword30268);
  TToken next;
  // IF is peeked, not read: the ExpectNextToken that fetches the index name advances by itself, so
  // without IF the current token must stay on INDEX or the name would be skipped.
  if (Lexer().PeekNextToken(next) && IsReservedWord(next, c::kIf)) {
    ReadNextToken();
    ExpectNextToken({K::tktReservedWord}, kIfNotWord11236);
    if (!IsWord(c::kNot)) RaiseAtToken(kIfNot11237);
    ExpectNextToken({K::tktReservedWord}, kIfNotExistsWord11238);
    if (!IsWord(c::kExists)) RaiseAtToken(kIfNotExists11239);
    if_not_exists_ = true;
  }
  ExpectNextToken(kWordKinds, kIndexName30269);
  index_name_ = Token().Text;
  ExpectNextToken({K::tktReservedWord}, kOnWord30270);
  if (!IsWord(c::kOn)) RaiseAtToken(kOn30271);
  ExpectNextToken(kWordKinds, kIndexTable30272);
  if (IsWord(w::kMemory)) {
    SetInMemory(true);
    ExpectNextToken(kWordKinds, kIndexTableAfterMemory11301);
  }
  table_name_ = Token().Text;
  ExpectNextToken({K::tktLeftParenthesis}, kIndexParenthesis30273);
  ParseIndexColumns();
}

void TTesselDDLCreateIndex::ParseIndexColumns() {
  // Each pass starts on the opening parenthesis or a comma and reads the first token of an entry;
  // it ends on a comma, which starts another pass, or on the closing parenthesis, which ends the
  // loop.
  while (!IsKind(K::tktRightParenthesis)) {
    ExpectNextToken(kWordKinds, kIndexColumn30274);
    // A PASSWORD entry must have a quoted text, which is read and dropped. The continue keeps it
    // from becoming an index column.
    if (IsWord(w::kPassword)) {
      ExpectNextToken({K::tktQuotedString}, kIndexPassword30275);
      ExpectNextToken({K::tktRightParenthesis, K::tktComma}, kIndexAfterPassword30276);
      continue;
    }
    // Both flags belong to this one column and the last word of a pair wins: "Name DESC NOCASE"
    // sets both, while "Name DESC ASC" ends ascending.
    TTesselIndexField field{Token().Text};
    while (true) {
      ExpectNextToken();
      if (IsKind(K::tktRightParenthesis) || IsKind(K::tktComma)) break;
      if (IsWord(w::kAsc)) field.Descending = false;
      if (IsWord(w::kDesc)) field.Descending = true;
      if (IsWord(c::kCase)) field.CaseInsensitive = false;
      if (IsWord(w::kNocase)) field.CaseInsensitive = true;
    }
    index_fields_.push_back(field);
  }
  ReadNextToken();
}

void TTesselDDLCreateIndex::Execute(bool /*top_level*/, bool /*request_live*/, bool& /*read_only*/) {
  SetRowsAffected(0);
  std::unique_ptr<TTesselLocalCursor> cursor = OpenIndexTable(Context(), InMemory(), table_name_);
  // The name is looked up in the opened table's own index list. On this early return, as when
  // AddIndex throws, the unique_ptr disposes of the cursor without the explicit CloseTable.
  if (if_not_exists_ && cursor->GetIndexDefs().FindIndexDef(index_name_) != nullptr) return;
  TTesselIndexDef index;
  index.SetName(index_name_);
  index.SetUnique(unique_);
  // The column count comes first because GetColumn below hands out references to columns that must
  // already exist. Their order is the order written in the statement.
  index.SetColumnCount(static_cast<std::int32_t>(index_fields_.size()));
  for (std::size_t i = 0; i < index_fields_.size(); ++i) {
    TTesselIndexColumn& column = index.GetColumn(static_cast<std::int32_t>(i));
    column.FieldName = index_fields_[i].FieldName;
    column.Descending = index_fields_[i].Descending;
    column.CaseInsensitive = index_fields_[i].CaseInsensitive;
  }
  cursor->AddIndex(index);
  cursor->CloseTable();
}

// "DROP INDEX IF EXISTS MEMORY Orders.ByDate" sets if_exists_ and the memory flag, then stores
// "Orders" as the table and "ByDate" as the index. IF EXISTS has to come before MEMORY, since each
// is tested once, in that order.
void TTesselDDLDropIndex::Parse() {
  if (!ReadNextToken()) RaiseAtPosition(kDropIndexEnds30278);
  if (IsWord(c::kIf)) {
    ExpectNextToken({K::tktReservedWord}, kDropIfExistsWord11241);
    if (!IsWord(c::kExists)) RaiseAtToken(kDropIfExists11242);
    if_exists_ = true;
    if (!ReadNextToken()) RaiseAtPosition(kDropIfExistsEnds11243);
  }
  if (IsWord(w::kMemory)) {
    SetInMemory(true);
    ExpectNextToken(kWordKinds, kDropIndexTableAfterMemory11302);
  }
  table_name_ = Token().Text;
  if (!ReadNextToken()) RaiseAtPosition(kDropIndexEndsAfterTable30279);
  if (!IsKind(K::tktDot)) RaiseExpected(kDropIndexDot30280, ".");
  if (!ReadNextToken()) RaiseAtPosition(kDropIndexEndsAfterDot30281);
  index_name_ = Token().Text;
  // The result is not tested because the statement may end right after the index name. A PASSWORD
  // text that follows is checked for its kind and dropped.
  ReadNextToken();
  if (IsWord(w::kPassword)) {
    ExpectNextToken({K::tktQuotedString}, kDropIndexPassword30282);
    ReadNextToken();
  }
}

void TTesselDDLDropIndex::Execute(bool /*top_level*/, bool /*request_live*/, bool& /*read_only*/) {
  SetRowsAffected(0);
  std::unique_ptr<TTesselLocalCursor> cursor = OpenIndexTable(Context(), InMemory(), table_name_);
  if (if_exists_ && cursor->GetIndexDefs().FindIndexDef(index_name_) == nullptr) return;
  // Without IF EXISTS the name reaches DeleteIndex unexamined, so the answer to an unknown index
  // is left to that call.
  cursor->DeleteIndex(index_name_);
  cursor->CloseTable();
}

void TTesselStartTransaction::Parse() {
  if (!ReadNextToken()) RaiseAtPosition(kStartEnds10845);
  if (!IsWord(c::kTransaction)) RaiseAtToken(kStartTransaction10846);
  ReadNextToken();
}

void TTesselCommit::Parse() {
  // NOFLUSH is accepted and has no effect; any other word is left to the
  // processor's refusal.
  ReadNextToken();
  if (IsWord(change_word::kNoFlush)) ReadNextToken();
}
