// The processor base of sql_processor.h.
#include "sqlengine/storage/interface/sql_processor.h"

TTesselCursor* TTesselSQLProcessor::Execute() {
  rows_affected_ = 0;
  return nullptr;
}
