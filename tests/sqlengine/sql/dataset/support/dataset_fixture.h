// Tests of the engine's data sets: a fixture that starts the engine for
// each test and afterwards drops every table left in "MEMORY" before it
// shuts the engine down, and builders of the application's tables.
#ifndef MIROL_TESTS_SQLENGINE_SQL_DATASET_SUPPORT_DATASET_FIXTURE_H
#define MIROL_TESTS_SQLENGINE_SQL_DATASET_SUPPORT_DATASET_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sqlengine/sql/dataset/table.h"

class TDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A closed table component of "MEMORY" named `name`, owned by the test.
  TTesselTable& NewTable(const std::string& name);
  // "Par": Shif text 20, Type text 20, Val currency.
  TTesselTable& NewParTable(const std::string& name = "Par");
  // "TB": smetka text 20 and six currency columns.
  TTesselTable& NewTBTable(const std::string& name = "TB");
  // Whether "MEMORY" holds a table of that name.
  bool MemoryTableExists(const std::string& name);

 private:
  std::vector<std::unique_ptr<TTesselTable>> tables_;
};

#endif  // MIROL_TESTS_SQLENGINE_SQL_DATASET_SUPPORT_DATASET_FIXTURE_H
