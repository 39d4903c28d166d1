// The failures a row store passes on (see the header).
#include "sqlengine/storage/table/record_manager.h"

#include <new>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

void TTesselBaseRecordManager::RethrowMemoryExhaustion() {
  try {
    throw;
  } catch (const ETesselException& error) {
    if (error.NativeError() == kMemoryLimitExceeded30004 || error.NativeError() == kGetMemError30015) throw;
  } catch (const std::bad_alloc&) {
    throw ETesselException(kGetMemError30015, {"Out of memory"});
  } catch (...) {
    // A refusal of the row: the caller reports it.
  }
}
