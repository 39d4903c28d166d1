// TTesselLocalCursorFactory: the engine's cursor factory, through which the
// storage makes private local cursors (storage/interface/
// expression_interface.h). The engine registers one at start-up.
//
// Expressions come from the expression layer (TTesselExpression), so the
// storage's foreign-key checks and cascades run on real key conditions.
//
// Thread safety: stateless; any thread.
#ifndef MIROL_SQLENGINE_SQL_LOCAL_CURSOR_FACTORY_H
#define MIROL_SQLENGINE_SQL_LOCAL_CURSOR_FACTORY_H

#include <memory>

#include "sqlengine/storage/interface/expression_interface.h"

class TTesselLocalCursorFactory : public TTesselCursorFactory {
 public:
  std::unique_ptr<TTesselCursor> CreateLocalCursor(TTesselBaseSession* session) override;
  std::unique_ptr<TTesselBaseExpression> CreateExpression() override;
};

#endif  // MIROL_SQLENGINE_SQL_LOCAL_CURSOR_FACTORY_H
