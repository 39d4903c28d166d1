// Query parameters: typed assignment, lookup by name, copying values between
// lists, and reading ":name" parameters out of SQL text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/params.h"
#include "tests/platform/support/memory_dataset.h"

namespace {

using Names = std::vector<std::string>;

// One parameter is reused throughout, so each setter has to replace the type left by the one
// before it.
TEST(ParamsTest, AssignmentsSetTheTypeAndTheBoundFlag) {
  TParams params;
  TParam& param = params.CreateParam(TFieldType::ftUnknown, "PROFILE_NAME", TParamType::ptInput);
  EXPECT_FALSE(param.Bound());
  EXPECT_TRUE(param.IsNull());
  param.SetAsString("Профил 1");
  EXPECT_EQ(param.DataType(), TFieldType::ftString);
  EXPECT_TRUE(param.Bound());
  EXPECT_EQ(param.AsString(), "Профил 1");
  param.SetAsInteger(7);
  EXPECT_EQ(param.DataType(), TFieldType::ftInteger);
  EXPECT_EQ(param.AsString(), "7");
  // The text form uses a decimal comma, so "1,5" reads as 1.5.
  param.SetAsCurrency(TCurrency::Parse("1,5"));
  EXPECT_EQ(param.DataType(), TFieldType::ftCurrency);
  EXPECT_EQ(param.AsFloat(), 1.5);
  param.SetAsDateTime(45351);
  EXPECT_EQ(param.DataType(), TFieldType::ftDateTime);
  param.SetAsBoolean(true);
  EXPECT_TRUE(param.AsBoolean());
  param.SetAsMemo("long text");
  EXPECT_EQ(param.DataType(), TFieldType::ftMemo);
  // Clear drops the value but keeps the last type, here ftMemo. Reading the null parameter then
  // gives 0 or an empty text and does not raise.
  param.Clear();
  EXPECT_TRUE(param.IsNull());
  EXPECT_EQ(param.DataType(), TFieldType::ftMemo);
  EXPECT_EQ(param.AsInteger(), 0);
  EXPECT_EQ(param.AsString(), "");
}

// A parameter of unknown type takes the type of the first value set, so an int64_t makes it
// ftLargeint. One declared with a type keeps it, and the integer 3 is read back as the text "3".
TEST(ParamsTest, AValueGivesAnUntypedParameterItsType) {
  TParam param("X");
  param.SetValue(TVariant(int64_t{5}));
  EXPECT_EQ(param.DataType(), TFieldType::ftLargeint);
  TParam typed("Y", TFieldType::ftString);
  typed.SetValue(TVariant(3));
  EXPECT_EQ(typed.DataType(), TFieldType::ftString);
  EXPECT_EQ(typed.AsString(), "3");
}

TEST(ParamsTest, ParamByNameIgnoresCaseAndNamesAMissingParameter) {
  TParams params;
  params.CreateParam(TFieldType::ftInteger, "period_id");
  // The addresses are compared, so the lookup must return the list's own element and not a copy;
  // otherwise setting a value through the result would not reach the list.
  EXPECT_EQ(&params.ParamByName("PERIOD_ID"), &params[0]);
  // The two lookups differ on a missing name: FindParam returns a null pointer, while ParamByName
  // raises with the name as the caller wrote it.
  EXPECT_EQ(params.FindParam("profile_id"), nullptr);
  try {
    params.ParamByName("profile_id");
    FAIL();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Parameter 'profile_id' not found");
  }
}

TEST(ParamsTest, AssignValuesCopiesOnlyParametersOfTheSameName) {
  TParams old_list;
  old_list.CreateParam(TFieldType::ftUnknown, "PAR").SetAsString("x");
  old_list.CreateParam(TFieldType::ftUnknown, "GONE").SetAsInteger(1);
  TParams new_list;
  new_list.CreateParam(TFieldType::ftUnknown, "par");
  new_list.CreateParam(TFieldType::ftUnknown, "GROUP");
  // Names are matched without regard to case, so "PAR" fills "par", which keeps its own spelling
  // but takes the value and type. "GONE" has no match and is not added, and "GROUP" has no source
  // and stays null.
  new_list.AssignValues(old_list);
  EXPECT_EQ(new_list.Count(), 2);
  EXPECT_EQ(new_list[0].AsString(), "x");
  EXPECT_EQ(new_list[0].DataType(), TFieldType::ftString);
  EXPECT_EQ(new_list[0].Name(), "par");
  EXPECT_TRUE(new_list[1].IsNull());
  TParams copy;
  // Assign, unlike AssignValues, brings over the parameters themselves, so an empty list ends up
  // with both.
  copy.Assign(old_list);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.ParamByName("GONE").AsInteger(), 1);
}

TEST(ParamsTest, AssignFieldTakesTypeAndValue) {
  TTestMemoryDataSet ds;
  ds.FieldDefs().Add("ROW_ID", TFieldType::ftInteger);
  ds.Open();
  // The data set is here only to supply a field with a value; after Post the cursor is on the new
  // row, so ROW_ID reads 12.
  ds.Append();
  ds.FieldByName("ROW_ID").SetAsInteger(12);
  ds.Post();
  TParam param("ROW_ID");
  param.AssignField(ds.FieldByName("ROW_ID"));
  EXPECT_EQ(param.DataType(), TFieldType::ftInteger);
  EXPECT_EQ(param.AsInteger(), 12);
}

struct ParseCase {
  const char* sql;
  const char* rewritten;
  // One entry for each question mark in the rewritten text, in the same order and with repeats, so
  // that values can be bound by position.
  Names occurrences;
  // The distinct names, compared without case and kept in their first spelling: ":A, :b, :OLD_ID,
  // :a" has four occurrences but only the names A, b and OLD_ID.
  Names names;
};

TEST(ParseSqlParametersTest, FindsNamesOutsideLiteralsAndComments) {
  // Besides plain names the rows cover the edges of the scan. A doubled quote does not end a
  // literal, "::" becomes a single colon, and a colon followed by a digit or by nothing stays as
  // it is. A literal, comment or quoted name that is never closed runs to the end of the text and
  // yields no parameter.
  const ParseCase cases[] = {
      {"select sum(ob_pvalue) as val from dbf where shif=:par and pgroup=:group",
       "select sum(ob_pvalue) as val from dbf where shif=? and pgroup=?", {"par", "group"},
       {"par", "group"}},
      {"update t set a=:A, b=:b where id=:OLD_ID and a=:a", "update t set a=?, b=? where id=? and a=?",
       {"A", "b", "OLD_ID", "a"}, {"A", "b", "OLD_ID"}},
      {"select ':x', \":y\" from t where a = :z", "select ':x', \":y\" from t where a = ?", {"z"}, {"z"}},
      {"select 'it''s :no' from t where b=:yes", "select 'it''s :no' from t where b=?", {"yes"}, {"yes"}},
      {"select a -- :comment\nfrom t where c=:c", "select a -- :comment\nfrom t where c=?", {"c"}, {"c"}},
      {"select a /* :x */ from t /*Filter*/ where 1=1", "select a /* :x */ from t /*Filter*/ where 1=1",
       {}, {}},
      {"select a::int, b:1 from t", "select a:int, b:1 from t", {}, {}},
      {"where x=:\"My Name\" and y=:p$1", "where x=? and y=?", {"My Name", "p$1"}, {"My Name", "p$1"}},
      {"where x=:Tessel_MS_Param1", "where x=?", {"Tessel_MS_Param1"}, {"Tessel_MS_Param1"}},
      {"where x=:", "where x=:", {}, {}},
      {"select 'unterminated :x", "select 'unterminated :x", {}, {}},
      {"select /* unterminated :x", "select /* unterminated :x", {}, {}},
      {"where a=:\"open", "where a=:\"open", {}, {}},
  };
  for (const ParseCase& c : cases) {
    TSqlParameters parsed = ParseSqlParameters(c.sql);
    // The SQL text is added to each check because all cases share these lines, and a failure would
    // otherwise not show which case it came from.
    EXPECT_EQ(parsed.sql, c.rewritten) << c.sql;
    EXPECT_EQ(parsed.occurrences, c.occurrences) << c.sql;
    EXPECT_EQ(parsed.names, c.names) << c.sql;
  }
}

TEST(ParseSqlParametersTest, ParseSqlCreatesMissingParametersInOrder) {
  TParams params;
  // PERIOD_ID exists beforehand in another case, so parsing must find it and keep its value 3 at
  // index 0. Only profile_id is created, and it goes after the existing one although it comes
  // first in the SQL.
  params.CreateParam(TFieldType::ftInteger, "PERIOD_ID").SetAsInteger(3);
  std::string sql = params.ParseSQL("select * from r where profile_id=:profile_id and period_id=:period_id",
                                    true);
  EXPECT_EQ(sql, "select * from r where profile_id=? and period_id=?");
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params[0].AsInteger(), 3);
  EXPECT_EQ(params[1].Name(), "profile_id");
  EXPECT_EQ(params[1].ParamType(), TParamType::ptInput);
  TParams untouched;
  // With false as the second argument the text is parsed but no parameters are created.
  untouched.ParseSQL("select :a", false);
  EXPECT_EQ(untouched.Count(), 0);
}

}  // namespace
