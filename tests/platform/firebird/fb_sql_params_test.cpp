#include "platform/firebird/fb_sql_params.h"

#include <gtest/gtest.h>

namespace {

struct ParamCase {
  const char* sql;
  const char* expected_sql;
  std::vector<std::string> positions;
  std::vector<std::string> names;
};

class SqlParamsTest : public ::testing::TestWithParam<ParamCase> {};

TEST_P(SqlParamsTest, MarksParametersOutsideQuotesAndComments) {
  const ParamCase& c = GetParam();
  const TFbParsedSql parsed = ParseSqlParams(c.sql);
  EXPECT_EQ(parsed.sql, c.expected_sql);
  EXPECT_EQ(parsed.positions, c.positions);
  EXPECT_EQ(parsed.names, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlParamsTest,
    ::testing::Values(
        ParamCase{"select 1 from t", "select 1 from t", {}, {}},
        ParamCase{"select * from t where a=:a", "select * from t where a=?", {"A"}, {"A"}},
        // One name used twice, in different case, takes one value.
        ParamCase{"where a=:Id or b=:ID", "where a=? or b=?", {"ID", "ID"}, {"ID"}},
        ParamCase{"values (:x, :y, :x)", "values (?, ?, ?)", {"X", "Y", "X"}, {"X", "Y"}},
        ParamCase{"where s=':no' and n=:yes", "where s=':no' and n=?", {"YES"}, {"YES"}},
        ParamCase{"where s='it''s :no' and n=:b", "where s='it''s :no' and n=?", {"B"}, {"B"}},
        ParamCase{"select \"A:no\" from t where x=:p", "select \"A:no\" from t where x=?", {"P"}, {"P"}},
        ParamCase{"select 1 -- :no\nfrom t where x=:p", "select 1 -- :no\nfrom t where x=?", {"P"}, {"P"}},
        ParamCase{"select /* :no */ 1 from t where x=:p", "select /* :no */ 1 from t where x=?", {"P"}, {"P"}},
        ParamCase{"/*Filter*/ 1=1 and f=:f", "/*Filter*/ 1=1 and f=?", {"F"}, {"F"}},
        // Names with digits, "_" and "$"; an OLD_ prefix is part of the name.
        ParamCase{"where id=:OLD_ROW_ID and v=:v$2", "where id=? and v=?", {"OLD_ROW_ID", "V$2"},
                  {"OLD_ROW_ID", "V$2"}},
        // A colon not followed by a name start stays.
        ParamCase{"select ': ' || x from t where a = :1", "select ': ' || x from t where a = :1", {}, {}},
        ParamCase{"where a=:", "where a=:", {}, {}},
        // Unterminated quote or comment: the rest is inside it.
        ParamCase{"where a=':x", "where a=':x", {}, {}},
        ParamCase{"where a=1 /* :x", "where a=1 /* :x", {}, {}},
        // Cyrillic text (WIN1251 bytes) inside a string is passed through.
        ParamCase{"where n='\xcf\xf0\xee\xf4\xe8\xeb' and p=:p", "where n='\xcf\xf0\xee\xf4\xe8\xeb' and p=?",
                  {"P"}, {"P"}}));

TEST(FbUpperNameTest, UpperCasesAsciiLettersOnly) {
  EXPECT_EQ(FbUpperName("Profile_name$1"), "PROFILE_NAME$1");
  EXPECT_EQ(FbUpperName("\xe0\xe1"), "\xe0\xe1");
}

}  // namespace
