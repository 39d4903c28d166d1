#include "sqlengine/sql/cursor/local_cursor_factory.h"

#include "sqlengine/sql/common/sql_errors.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/storage/base/exception.h"

std::unique_ptr<TTesselCursor> TTesselLocalCursorFactory::CreateLocalCursor(TTesselBaseSession* session) {
  return std::make_unique<TTesselLocalCursor>(session);
}

std::unique_ptr<TTesselBaseExpression> TTesselLocalCursorFactory::CreateExpression() {
  // TODO(sql-expressions): make the expression layer's expression here.
  throw ETesselException(kExpressionNotAvailable20906, kMsgExpressionNotAvailable);
}
