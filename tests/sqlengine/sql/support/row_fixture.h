// A row of engine values under a test cursor, over which expressions are
// parsed (as a filter or a value) and evaluated: fields I (Integer),
// L (LargeInt), D (Double), C (Currency), V (Varchar 20), W (WideVarchar
// 10), B (Boolean) and DT (Date), all null until set.
#ifndef MIROL_TESTS_SQLENGINE_SQL_SUPPORT_ROW_FIXTURE_H
#define MIROL_TESTS_SQLENGINE_SQL_SUPPORT_ROW_FIXTURE_H

#include <memory>
#include <string>

#include "sqlengine/sql/expression/expression.h"
#include "tests/sqlengine/storage/support/test_cursor.h"

class TRowFixture {
 public:
  TRowFixture();

  TTestCursor& Cursor() { return cursor_; }
  void SetInteger(const std::string& field, std::int64_t value);
  void SetDouble(const std::string& field, double value);
  void SetText(const std::string& field, const std::string& value);
  void SetWideText(const std::string& field, const std::u16string& value);
  void SetDate(const std::string& field, int year, int month, int day);
  void SetNull(const std::string& field);

  // A value expression over the row, evaluated; the value lives in `expression`.
  const TTesselVariant& Value(const std::string& text, TTesselExpression& expression);
  // Its text ("NULL" for a null value).
  std::string ValueText(const std::string& text);
  // A filter over the row: "TRUE", "FALSE" or "NULL" (Evaluate allowing null).
  std::string Condition(const std::string& text);

 private:
  void Set(const std::string& field, const TTesselVariant& value);

  TTestCursor cursor_;
};

#endif  // MIROL_TESTS_SQLENGINE_SQL_SUPPORT_ROW_FIXTURE_H
