/*
 * Each cursor is newly made for the session passed in, while expressions come from the expression
 * layer's own creation function.
 */
#include "sqlengine/sql/cursor/local_cursor_factory.h"

#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/expression/expression.h"

std::unique_ptr<TTesselCursor> TTesselLocalCursorFactory::CreateLocalCursor(TTesselBaseSession* session) {
  return std::make_unique<TTesselLocalCursor>(session);
}

std::unique_ptr<TTesselBaseExpression> TTesselLocalCursorFactory::CreateExpression() {
  return CreateTesselExpression();
}
