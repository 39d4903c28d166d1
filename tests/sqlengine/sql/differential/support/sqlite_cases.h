// Tables of queries run on the engine and on SQLite over the same rows,
// their answers compared: as multisets of rows unless ORDER BY fixes the
// order, numbers by their value to 12 significant digits.
#ifndef MIROL_TESTS_SQLENGINE_SQL_DIFFERENTIAL_SQLITE_CASES_H
#define MIROL_TESTS_SQLENGINE_SQL_DIFFERENTIAL_SQLITE_CASES_H

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sqlengine/storage/base/exception.h"
#include "tests/sqlengine/sql/statement/support/statement_fixture.h"

using TRows = std::vector<std::vector<std::string>>;

// One query on both sides; `lite` empty: the same text.
struct TCase {
  TCase(std::string engine_text, std::string lite_text = std::string(), bool fixed_order = false)  // NOLINT
      : engine(std::move(engine_text)), lite(std::move(lite_text)), ordered(fixed_order) {}
  std::string engine;
  std::string lite;
  bool ordered;  // ORDER BY fixes the order of every row
};

// A value as both sides are compared: null as "NULL", a number as its
// value to 12 significant digits, any other text as it is.
inline std::string Canonical(const std::optional<std::string>& value) {
  if (!value.has_value()) return "NULL";
  std::string text = *value;
  std::replace(text.begin(), text.end(), ',', '.');
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || text.find_first_of("0123456789") == std::string::npos) {
    return *value;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.12g", number == 0 ? 0.0 : number);
  return buffer;
}

class TSqliteCasesTest : public TStatementTest {
 protected:
  void SetUp() override {
    TStatementTest::SetUp();
    ASSERT_EQ(sqlite3_open(":memory:", &lite_), SQLITE_OK);
  }
  void TearDown() override {
    sqlite3_close(lite_);
    TStatementTest::TearDown();
  }

  // A statement that changes both sides; `lite` empty: the same text.
  void Both(const std::string& engine, const std::string& lite = std::string()) {
    Run(engine);
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(lite_, (lite.empty() ? engine : lite).c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message != nullptr ? message : "");
  }

  // The rows of a SQLite query, canonical; nullopt, with SQLite's message
  // in `error`, when it refuses.
  std::optional<TRows> Lite(const std::string& sql, std::string* error = nullptr) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(lite_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      if (error != nullptr) *error = sqlite3_errmsg(lite_);
      return std::nullopt;
    }
    TRows rows;
    int step = 0;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        row.push_back(Canonical(text == nullptr ? std::nullopt : std::optional<std::string>(text)));
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) return std::nullopt;
    return rows;
  }

  TRows Engine(const std::string& sql) {
    TRows rows;
    for (const TTextRow& row : Run(sql).rows) {
      std::vector<std::string> canonical;
      for (const std::optional<std::string>& value : row) canonical.push_back(Canonical(value));
      rows.push_back(std::move(canonical));
    }
    return rows;
  }

  // Each case answers on the engine as on SQLite. Unless `may_be_empty`, a
  // case must answer rows, so that a table emptied by mistake fails.
  void ExpectSameRows(const std::vector<TCase>& cases, bool may_be_empty = false) {
    for (const TCase& c : cases) {
      const std::string& lite_text = c.lite.empty() ? c.engine : c.lite;
      std::string lite_error;
      const std::optional<TRows> lite = Lite(lite_text, &lite_error);
      ASSERT_TRUE(lite.has_value()) << "SQLite refused: " << lite_text << ": " << lite_error;
      TRows engine;
      try {
        engine = Engine(c.engine);
      } catch (const ETesselException& error) {
        ADD_FAILURE() << c.engine << ": " << error.what();
        continue;
      }
      TRows expected = *lite;
      if (!c.ordered) {
        std::sort(engine.begin(), engine.end());
        std::sort(expected.begin(), expected.end());
      }
      if (!may_be_empty) ASSERT_FALSE(expected.empty()) << c.engine;
      EXPECT_EQ(engine.size(), expected.size()) << c.engine;
      EXPECT_EQ(engine, expected) << c.engine;
    }
  }

  sqlite3* lite_ = nullptr;
};

#endif  // MIROL_TESTS_SQLENGINE_SQL_DIFFERENTIAL_SQLITE_CASES_H
