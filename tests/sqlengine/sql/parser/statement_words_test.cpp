// The statement parsers' reserved-word ids name the words of the engine's table.
#include "sqlengine/sql/parser/statement_words.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "sqlengine/storage/base/const.h"

namespace {

// Looks each id up with ReservedWordText and compares the text, so a constant that has come to
// stand for a different word fails here.
TEST(StatementWordsTest, IdsNameTheirWords) {
  namespace w = statement_word;
  // The pairs are kept by hand: a constant added to statement_word goes unchecked until it is
  // listed here with its word. The words are in capitals because the comparison is exact, case
  // included.
  const std::vector<std::pair<std::int16_t, std::string_view>> ids = {
      {w::kAlter, "ALTER"},     {w::kAll, "ALL"},           {w::kAs, "AS"},
      {w::kAsc, "ASC"},         {w::kBy, "BY"},             {w::kCommit, "COMMIT"},
      {w::kCorresponding, "CORRESPONDING"},                 {w::kCreate, "CREATE"},
      {w::kCross, "CROSS"},     {w::kDelete, "DELETE"},     {w::kDesc, "DESC"},
      {w::kDistinct, "DISTINCT"}, {w::kDrop, "DROP"},       {w::kExcept, "EXCEPT"},
      {w::kFrom, "FROM"},       {w::kFull, "FULL"},         {w::kGroup, "GROUP"},
      {w::kHaving, "HAVING"},   {w::kInner, "INNER"},       {w::kInsert, "INSERT"},
      {w::kIntersect, "INTERSECT"}, {w::kInto, "INTO"},     {w::kJoin, "JOIN"},
      {w::kLeft, "LEFT"},       {w::kMemory, "MEMORY"},     {w::kMinus, "MINUS"},
      {w::kNatural, "NATURAL"}, {w::kOn, "ON"},             {w::kOrder, "ORDER"},
      {w::kOuter, "OUTER"},     {w::kRight, "RIGHT"},       {w::kRollback, "ROLLBACK"},
      {w::kSelect, "SELECT"},   {w::kStart, "START"},       {w::kTable, "TABLE"},
      {w::kTop, "TOP"},         {w::kUnion, "UNION"},       {w::kUnique, "UNIQUE"},
      {w::kUpdate, "UPDATE"},   {w::kUsing, "USING"},       {w::kWhere, "WHERE"},
      {w::kPassword, "PASSWORD"}, {w::kIndex, "INDEX"},     {w::kNocase, "NOCASE"},
      {w::kRename, "RENAME"},
  };
  // EXPECT_EQ rather than ASSERT_EQ lets the loop go on after a mismatch, so one run shows every
  // wrong id, which helps when a change to the table shifts several at once. The id is printed as
  // a number beside the two words.
  for (const auto& [id, word] : ids) EXPECT_EQ(ReservedWordText(id), word) << id;
}

}  // namespace
