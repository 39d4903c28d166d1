/*
 * Checks that the base SQL processor runs nothing: Execute returns null, and both ways of running
 * reset the affected rows to 0.
 */
#include "sqlengine/storage/interface/sql_processor.h"

#include <gtest/gtest.h>

namespace {

TEST(SqlProcessorTest, TheBaseRunsNothing) {
  TTesselSQLProcessor processor(nullptr);
  processor.SetSQL("select 1");
  processor.SetRowsAffected(7);
  EXPECT_EQ(processor.Execute(), nullptr);
  EXPECT_EQ(processor.RowsAffected(), 0);
  EXPECT_EQ(processor.SQL(), "select 1");
  processor.SetRowsAffected(3);
  processor.ExecSQL();
  EXPECT_EQ(processor.RowsAffected(), 0);
}

}  // namespace
