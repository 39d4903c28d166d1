/*
 * Runs each test between an engine start and shutdown. Tables made through the builders are kept
 * in one list, so teardown can destroy the components before it empties the memory database they
 * may still refer to.
 */
#include "tests/sqlengine/sql/dataset/support/dataset_fixture.h"

#include "sqlengine/sql/engine/engine.h"
#include "sqlengine/storage/database/memory_database.h"

void TDataSetTest::SetUp() { TTesselEngine::Startup(); }

void TDataSetTest::TearDown() {
  tables_.clear();
  // The loop below takes table 0 again on each pass, so it ends only when every deletion lowers
  // the count.
  TTesselMemoryDatabaseData& memory = TTesselEngine::Get().MemoryDatabaseData();
  while (memory.TableCount() > 0) memory.Table(0)->DeleteTable(nullptr, true, true);
  TTesselEngine::Shutdown();
}

TTesselTable& TDataSetTest::NewTable(const std::string& name) {
  // Owning pointers keep a returned reference valid when the list grows; it dies at teardown.
  tables_.push_back(std::make_unique<TTesselTable>());
  tables_.back()->SetTableName(name);
  return *tables_.back();
}

TTesselTable& TDataSetTest::NewParTable(const std::string& name) {
  TTesselTable& table = NewTable(name);
  table.FieldDefs().Add("Shif", TFieldType::ftString, 20);
  table.FieldDefs().Add("Type", TFieldType::ftString, 20);
  table.FieldDefs().Add("Val", TFieldType::ftCurrency);
  return table;
}

TTesselTable& TDataSetTest::NewTBTable(const std::string& name) {
  TTesselTable& table = NewTable(name);
  table.FieldDefs().Add("smetka", TFieldType::ftString, 20);
  for (const char* column : {"nach_d", "nach_k", "ob_d", "ob_k", "kr_d", "kr_k"}) {
    table.FieldDefs().Add(column, TFieldType::ftCurrency);
  }
  return table;
}

bool TDataSetTest::MemoryTableExists(const std::string& name) {
  return TTesselEngine::Get().MemoryDatabaseData().TableExists(name);
}
