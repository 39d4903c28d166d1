// The process-wide count of table definition changes (see the header).
#include "sqlengine/storage/table/definitions_epoch.h"

#include <atomic>

namespace {

// Starts at 1 so that 0 can stand for "never seen".
std::atomic<std::uint64_t> definitions_epoch{1};

}  // namespace

std::uint64_t TableDefinitionsEpoch() { return definitions_epoch.load(std::memory_order_acquire); }

void NoteTableDefinitionsChanged() { definitions_epoch.fetch_add(1, std::memory_order_acq_rel); }
