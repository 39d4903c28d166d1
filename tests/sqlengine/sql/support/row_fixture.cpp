/*
 * Keeps one row of typed fields in a test cursor and evaluates expression text against it. The
 * setters wrap their value in a variant and go through Set, which finds the field by name.
 * ValueText and Condition parse the text afresh on each call, so they see the row as it is at that
 * moment.
 */
#include "tests/sqlengine/sql/support/row_fixture.h"

#include "platform/text/text_format.h"

TRowFixture::TRowFixture()
    : cursor_({{"I", TTesselFieldType::aftInteger},
               {"L", TTesselFieldType::aftLargeInt},
               {"D", TTesselFieldType::aftDouble},
               {"C", TTesselFieldType::aftCurrency},
               {"V", TTesselFieldType::aftVarchar, 20},
               {"W", TTesselFieldType::aftWideVarchar, 10},
               {"B", TTesselFieldType::aftBoolean},
               {"DT", TTesselFieldType::aftDate}}) {}

void TRowFixture::Set(const std::string& field, const TTesselVariant& value) {
  cursor_.SetFieldValue(value, cursor_.FieldDefs().IndexOfName(field), nullptr, true);
}

void TRowFixture::SetInteger(const std::string& field, std::int64_t value) {
  TTesselVariant v(TTesselDataType::bdtLargeInt);
  v.SetAsLargeInt(value);
  Set(field, v);
}

void TRowFixture::SetDouble(const std::string& field, double value) {
  TTesselVariant v(TTesselDataType::bdtDouble);
  v.SetAsDouble(value);
  Set(field, v);
}

void TRowFixture::SetText(const std::string& field, const std::string& value) {
  TTesselVariant v(TTesselDataType::bdtVarchar);
  v.SetAsString(value);
  Set(field, v);
}

void TRowFixture::SetWideText(const std::string& field, const std::u16string& value) {
  TTesselVariant v(TTesselDataType::bdtWideVarchar);
  v.SetAsWideString(value);
  Set(field, v);
}

void TRowFixture::SetDate(const std::string& field, int year, int month, int day) {
  TTesselVariant v(TTesselDataType::bdtDate);
  v.SetAsDate(EncodeDate(year, month, day));
  Set(field, v);
}

// A variant that has been given no value stands for null; its integer type does not have to match
// the field's.
void TRowFixture::SetNull(const std::string& field) { Set(field, TTesselVariant(TTesselDataType::bdtInteger)); }

const TTesselVariant& TRowFixture::Value(const std::string& text, TTesselExpression& expression) {
  TTesselLexer lexer(text, nullptr);
  lexer.NextStatement();
  // The cursor is set before parsing so that names in the text can be matched to the row's fields.
  expression.SetCursor(&cursor_);
  expression.ParseValue(lexer);
  return *expression.Evaluate(true);
}

std::string TRowFixture::ValueText(const std::string& text) {
  // Declared here and not inside Value, because the returned reference is into this expression and
  // must hold until the text is copied out.
  TTesselExpression expression;
  const TTesselVariant& value = Value(text, expression);
  return value.IsNull() ? "NULL" : value.GetAsString();
}

std::string TRowFixture::Condition(const std::string& text) {
  TTesselExpression expression;
  expression.ParseFilter(&cursor_, text, false, false);
  const TTesselVariant* value = expression.Evaluate(true);
  // Null is tested before the boolean is read, so an unknown outcome, such as comparing a field
  // that was never set, is kept apart from FALSE.
  if (value->IsNull()) return "NULL";
  return value->GetAsBoolean() ? "TRUE" : "FALSE";
}
