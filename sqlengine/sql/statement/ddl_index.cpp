// CREATE INDEX, DROP INDEX and the transaction statements.
#include "sqlengine/sql/statement/ddl_index.h"

#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/operator/operator_environment.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/statement/change_words.h"
#include "sqlengine/sql/statement/statement_words.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/interface/session.h"

namespace w = statement_word;
namespace c = change_word;
using K = TTokenKind;

namespace {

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
  cursor->SetExclusive(true);
  cursor->OpenTable(TTesselFieldDefs(), TTesselIndexDefs(), TTesselConstraintDefs());
  cursor->InitFieldDefs();
  return cursor;
}

}  // namespace

void TTesselDDLCreateIndex::Parse() {
  if (AtEnd()) RaiseAtPosition(kCreateIndexBlank30266, tessel_error::kMsgBlankCommand);
  if (IsWord(w::kUnique)) {
    unique_ = true;
    ExpectNextToken({K::tktReservedWord}, kIndexAfterUnique30267, tessel_error::kMsgIndexKeywordExpected);
  }
  if (!IsWord(w::kIndex)) RaiseAtToken(kIndexKeyword30268, tessel_error::kMsgIndexKeywordExpected);
  TToken next;
  if (Lexer().PeekNextToken(next) && IsReservedWord(next, c::kIf)) {
    ReadNextToken();
    ExpectNextToken({K::tktReservedWord}, kIfNotWord11236, tessel_error::kMsgNotKeywordExpected);
    if (!IsWord(c::kNot)) RaiseAtToken(kIfNot11237, tessel_error::kMsgNotKeywordExpected);
    ExpectNextToken({K::tktReservedWord}, kIfNotExistsWord11238, tessel_error::kMsgExistsKeywordExpected);
    if (!IsWord(c::kExists)) RaiseAtToken(kIfNotExists11239, tessel_error::kMsgExistsKeywordExpected);
    if_not_exists_ = true;
  }
  ExpectNextToken(kWordKinds, kIndexName30269, tessel_error::kMsgIndexNameExpected);
  index_name_ = Token().Text;
  ExpectNextToken({K::tktReservedWord}, kOnWord30270, tessel_error::kMsgOnKeywordExpected);
  if (!IsWord(c::kOn)) RaiseAtToken(kOn30271, tessel_error::kMsgOnKeywordExpected);
  ExpectNextToken(kWordKinds, kIndexTable30272, tessel_error::kMsgTableNameExpected);
  if (IsWord(w::kMemory)) {
    SetInMemory(true);
    ExpectNextToken(kWordKinds, kIndexTableAfterMemory11301, tessel_error::kMsgTableNameExpected);
  }
  table_name_ = Token().Text;
  ExpectNextToken({K::tktLeftParenthesis}, kIndexParenthesis30273, "'(' symbol expected, but '%s' found at line %d, column %d");
  ParseIndexColumns();
}

void TTesselDDLCreateIndex::ParseIndexColumns() {
  while (!IsKind(K::tktRightParenthesis)) {
    ExpectNextToken(kWordKinds, kIndexColumn30274, tessel_error::kMsgFieldNameExpected);
    if (IsWord(w::kPassword)) {
      ExpectNextToken({K::tktQuotedString}, kIndexPassword30275, tessel_error::kMsgPasswordExpected);
      ExpectNextToken({K::tktRightParenthesis, K::tktComma}, kIndexAfterPassword30276, tessel_error::kMsgCloseOrCommaExpected);
      continue;
    }
    TTesselIndexField field{Token().Text};
    while (true) {
      ExpectNextToken({}, {}, nullptr);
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
  if (if_not_exists_ && cursor->GetIndexDefs().FindIndexDef(index_name_) != nullptr) return;
  TTesselIndexDef index;
  index.SetName(index_name_);
  index.SetUnique(unique_);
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

void TTesselDDLDropIndex::Parse() {
  if (!ReadNextToken()) RaiseAtPosition(kDropIndexEnds30278, tessel_error::kMsgUnexpectedEnd);
  if (IsWord(c::kIf)) {
    ExpectNextToken({K::tktReservedWord}, kDropIfExistsWord11241, tessel_error::kMsgExistsKeywordExpected);
    if (!IsWord(c::kExists)) RaiseAtToken(kDropIfExists11242, tessel_error::kMsgExistsKeywordExpected);
    if_exists_ = true;
    if (!ReadNextToken()) RaiseAtPosition(kDropIfExistsEnds11243, tessel_error::kMsgUnexpectedEnd);
  }
  if (IsWord(w::kMemory)) {
    SetInMemory(true);
    ExpectNextToken(kWordKinds, kDropIndexTableAfterMemory11302, tessel_error::kMsgTableNameExpected);
  }
  table_name_ = Token().Text;
  if (!ReadNextToken()) RaiseAtPosition(kDropIndexEndsAfterTable30279, tessel_error::kMsgUnexpectedEnd);
  if (!IsKind(K::tktDot)) RaiseExpected(kDropIndexDot30280, ".");
  if (!ReadNextToken()) RaiseAtPosition(kDropIndexEndsAfterDot30281, tessel_error::kMsgUnexpectedEnd);
  index_name_ = Token().Text;
  ReadNextToken();
  if (IsWord(w::kPassword)) {
    ExpectNextToken({K::tktQuotedString}, kDropIndexPassword30282, tessel_error::kMsgPasswordExpected);
    ReadNextToken();
  }
}

void TTesselDDLDropIndex::Execute(bool /*top_level*/, bool /*request_live*/, bool& /*read_only*/) {
  SetRowsAffected(0);
  std::unique_ptr<TTesselLocalCursor> cursor = OpenIndexTable(Context(), InMemory(), table_name_);
  if (if_exists_ && cursor->GetIndexDefs().FindIndexDef(index_name_) == nullptr) return;
  cursor->DeleteIndex(index_name_);
  cursor->CloseTable();
}

void TTesselStartTransaction::Parse() {
  if (!ReadNextToken()) RaiseAtPosition(kStartEnds10845, tessel_error::kMsgUnexpectedEnd);
  if (!IsWord(c::kTransaction)) RaiseAtToken(kStartTransaction10846, tessel_error::kMsgSqlTokenExpected);
  ReadNextToken();
}

void TTesselCommit::Parse() {
  // NOFLUSH is accepted and has no effect; any other word is left to the
  // processor's refusal.
  ReadNextToken();
  if (IsWord(change_word::kNoFlush)) ReadNextToken();
}
