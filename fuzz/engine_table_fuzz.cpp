// Fuzzes the loading of saved engine tables ("ACS1" streams, raw or with
// a compressed body): the input is the stream. Each run loads it into the
// engine's memory database as a cursor of the engine does, reads every
// field (BLOBs whole) of every row in natural order and in the order of
// each index, and drops the table again. Failures must be the engine's
// own ETesselException, and a failed load leaves no table behind.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/io/memory_stream.h"
#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/cursor/local_cursor_factory.h"
#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/sql/engine/local_session.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/value/variant.h"

namespace {

// No table a fuzzer's input can hold has this many rows.
constexpr int kMaxSteps = 1'000'000;

struct TRunningEngine {
  TRunningEngine() {
    TTesselEngine::Startup();
    SetTesselCursorFactory(&factory);
    session = std::make_unique<TTesselLocalSession>(TTesselEngine::Get().DatabaseDataList(), "MEMORY");
    session->SetConnected(true);
  }
  std::unique_ptr<TTesselLocalCursor> NewCursor(const std::string& table) {
    auto cursor = std::make_unique<TTesselLocalCursor>(session.get());
    cursor->SetTableName(table);
    cursor->SetInMemory(true);
    return cursor;
  }

  TTesselLocalCursorFactory factory;
  std::unique_ptr<TTesselLocalSession> session;
};

void ReadRows(TTesselLocalCursor& cursor) {
  TTesselVariant value;
  int steps = 0;
  cursor.SetToBegin();
  while (cursor.GetRecord(TTesselGetRecordMode::grmNext) == TTesselGetRecordResult::grOK) {
    if (++steps > kMaxSteps) std::abort();
    for (std::int32_t field_no = 0; field_no < cursor.ProjectedFieldDefs().GetCount(); ++field_no) {
      cursor.GetFieldValue(value, field_no, true, false);
    }
  }
}

void ReadTable(TRunningEngine& engine, const std::string& name) {
  auto cursor = engine.NewCursor(name);
  cursor->OpenTable(TTesselFieldDefs(), TTesselIndexDefs(), TTesselConstraintDefs());
  cursor->InitFieldDefs();
  TTesselMemoryPtr buffer = cursor->AllocRecordBuffer();
  cursor->SetRecordBuffer(buffer.get());
  if (cursor->GetRecordCount() > kMaxSteps) std::abort();
  ReadRows(*cursor);
  for (std::int32_t index = 0; index < cursor->IndexDefs().GetCount(); ++index) {
    cursor->SetIndexName(cursor->IndexDefs().GetIndexDef(index).Name());
    ReadRows(*cursor);
  }
  cursor->CloseTable();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TRunningEngine engine;
  TTesselMemoryDatabaseData& memory = TTesselEngine::Get().MemoryDatabaseData();
  TMemoryStream stream;
  stream.Write(data, static_cast<std::int64_t>(size));
  stream.Seek(0, TSeekOrigin::soBeginning);
  auto loader = engine.NewCursor("FUZZ");
  std::string name;
  try {
    loader->LoadFromStream(stream);
    name = loader->TableName();
  } catch (const ETesselException&) {
    if (memory.TableCount() != 0) std::abort();
    return 0;
  }
  try {
    ReadTable(engine, name);
  } catch (const ETesselException&) {
  }
  while (memory.TableCount() > 0) memory.Table(0)->DeleteTable(nullptr, true, true);
  return 0;
}
