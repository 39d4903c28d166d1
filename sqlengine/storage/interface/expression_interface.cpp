// The process's one cursor factory.
#include "sqlengine/storage/interface/expression_interface.h"

#include <atomic>

namespace {

std::atomic<TTesselCursorFactory*> g_cursor_factory{nullptr};

}  // namespace

void SetTesselCursorFactory(TTesselCursorFactory* factory) {
  // The release store pairs with the acquire load below: a thread that sees the pointer also sees
  // the factory fully built.
  g_cursor_factory.store(factory, std::memory_order_release);
}

TTesselCursorFactory* TesselCursorFactory() { return g_cursor_factory.load(std::memory_order_acquire); }
