// Operator trees built by hand over MEMORY tables: a fixture that makes and
// fills tables from text rows, parses select items and conditions, and
// reads a root's result cursor back as text rows ("a|b", NULL for null).
#ifndef MIROL_TESTS_SQLENGINE_SQL_OPERATOR_SUPPORT_OPERATOR_FIXTURE_H
#define MIROL_TESTS_SQLENGINE_SQL_OPERATOR_SUPPORT_OPERATOR_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/sql/operator/ao.h"
#include "sqlengine/sql/operator/ao_group_by.h"
#include "sqlengine/sql/operator/ao_table.h"
#include "sqlengine/sql/operator/ao_top_row_count.h"
#include "sqlengine/sql/planner/binder.h"
#include "sqlengine/sql/planner/order_keys.h"
#include "sqlengine/sql/planner/push_conditions.h"
#include "tests/sqlengine/sql/support/engine_fixture.h"

class OperatorTest : public TEngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A MEMORY table of the columns, holding the rows (values as text, "NULL"
  // for null), with the given indexes.
  void MakeTable(const std::string& name, const std::vector<TTestColumn>& columns,
                 const std::vector<std::vector<std::string>>& rows,
                 const TTesselIndexDefs& indexes = TTesselIndexDefs());
  // One ascending index over the column.
  static std::unique_ptr<TTesselIndexDefs> Index(const std::string& name, const std::string& column);

  std::unique_ptr<TTesselAOTable> Table(const std::string& name, bool live = false, const std::string& alias = "");
  static std::unique_ptr<TTesselExpression> Condition(const std::string& text);
  static TTesselSelectListItem Column(const std::string& name, const std::string& alias = "",
                                      const std::string& qualifier = "");
  static TTesselSelectListItem Expr(const std::string& text, const std::string& alias = "");
  template <typename... TItems>
  static void Project(TTesselAO& op, TItems... items) {
    std::vector<TTesselSelectListItem> list;
    (list.push_back(std::move(items)), ...);
    TTesselBinder::Project(op, list, false);
  }
  template <typename... TItems>
  static void ProjectDistinct(TTesselAO& op, TItems... items) {
    std::vector<TTesselSelectListItem> list;
    (list.push_back(std::move(items)), ...);
    TTesselBinder::Project(op, list, true);
  }

  // Orders the result as ORDER BY would: the ";"-list of column names,
  // those of `descending` DESC and those of `no_case` NOCASE, each bound to
  // its link as the statement binds it.
  static void OrderBy(TTesselAO& op, const std::string& columns, const std::string& descending = "",
                      const std::string& no_case = "");

  // Executes the root as the statement's result and reads its rows.
  std::vector<std::string> Run(TTesselAO& root);
  // The rows of the root's result cursor, from the start.
  static std::vector<std::string> ResultRows(TTesselAO& root);
  // The result's column titles, joined by "|".
  static std::string Titles(TTesselAO& root);

  TTesselAOEnvironment& Environment() { return *environment_; }

 private:
  std::unique_ptr<TTesselAOLocalEnvironment> environment_;
};

#endif  // MIROL_TESTS_SQLENGINE_SQL_OPERATOR_SUPPORT_OPERATOR_FIXTURE_H
