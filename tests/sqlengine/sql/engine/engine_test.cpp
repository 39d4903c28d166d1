/*
 * Follows the engine from start-up to shutdown: what it creates, what it puts back, and whether
 * its memory returns to the starting level. TTesselEngineScope brings the engine up and takes it
 * down at the end of its block, so the checks placed after the block see the state after shutdown.
 * The engine is one shared instance, which is why the first test insists that none is running. The
 * last test covers which session's handle counts as the current one.
 */
#include "sqlengine/sql/engine/engine.h"

#include <gtest/gtest.h>

#include "sqlengine/sql/cursor/local_cursor.h"
#include "sqlengine/sql/engine/database.h"
#include "sqlengine/sql/engine/local_session.h"
#include "sqlengine/sql/engine/session.h"
#include "sqlengine/sql/engine/session_list.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/database/memory_database.h"
#include "sqlengine/storage/database/temporary_database.h"
#include "tests/sqlengine/storage/support/tessel_error_check.h"

namespace {

TEST(EngineLifeTest, StartupMakesTheDatabasesAndTheDefaultSessionAndShutdownUndoesIt) {
  ASSERT_FALSE(TTesselEngine::Running());
  EXPECT_TRUE(RaisesTessel([] { TTesselEngine::Get(); }, 20007, "Database Engine is not initialized"));
  // Remembered because start-up installs another cursor factory and shutdown has to restore this
  // one.
  TTesselCursorFactory* const before = TesselCursorFactory();
  {
    TTesselEngineScope scope;
    TTesselEngine& engine = TTesselEngine::Get();
    EXPECT_NE(TesselCursorFactory(), before);
    EXPECT_EQ(engine.DatabaseDataList().Count(), 2);
    EXPECT_EQ(engine.MemoryDatabaseData().Name(), "MEMORY");
    EXPECT_EQ(engine.TemporaryDatabaseData().Name(), "TEMP");
    EXPECT_EQ(engine.DefaultSession().SessionName(), "Default");
    EXPECT_FALSE(engine.DefaultSession().Active());
    EXPECT_EQ(engine.Sessions().Count(), 1);
    EXPECT_FALSE(engine.DesignTimeFlag());
    // A second start-up is counted, not run.
    TTesselEngine::Startup();
    EXPECT_EQ(&TTesselEngine::Get(), &engine);
    // Balances the extra Startup, taking the count from two to one. The engine keeps running until
    // the scope ends and releases the last one.
    TTesselEngine::Shutdown();
    EXPECT_TRUE(TTesselEngine::Running());
  }
  EXPECT_FALSE(TTesselEngine::Running());
  EXPECT_EQ(TesselCursorFactory(), before);
}

TEST(EngineLifeTest, ShutdownLeavesNoEngineMemoryAllocated) {
  // Taken before start-up, so the engine's own allocations are part of the comparison at the end.
  const std::int64_t usage = TesselMemoryManager().CurrentUsage();
  {
    TTesselEngineScope scope;
    TTesselEngine& engine = TTesselEngine::Get();
    TTesselDatabase database;
    // The handle exists only once the database is open, so the lambda opens it first and then
    // binds the reference. The reference is good only until database.Close().
    TTesselLocalSession& connection = [&]() -> TTesselLocalSession& {
      database.SetDatabaseName("MEMORY");
      database.Open();
      return *database.Handle();
    }();
    // Tables in both databases, with rows, an index and a cursor left open.
    TTesselLocalCursor memory_cursor(&connection);
    memory_cursor.SetTableName("T");
    memory_cursor.SetInMemory(true);
    TTesselFieldDefs fields;
    TTesselFieldDef& field = fields.AddFieldDef();
    field.SetName("A");
    field.SetFieldType(TTesselFieldType::aftInteger, 0);
    TTesselIndexDefs indexes;
    TTesselIndexDef& index = indexes.AddIndexDef();
    index.SetName("I");
    index.SetColumnCount(1);
    index.GetColumn(0).FieldName = "A";
    memory_cursor.OpenTable(fields, indexes, TTesselConstraintDefs());
    memory_cursor.InitFieldDefs();
    TTesselMemoryPtr record = memory_cursor.AllocRecordBuffer();
    // The cursor gets a raw pointer while `record` keeps ownership, so the buffer has to outlive
    // its use by the cursor.
    memory_cursor.SetRecordBuffer(record.get());
    for (std::int32_t value = 0; value < 50; ++value) {
      memory_cursor.InitRecord(record.get(), true);
      memory_cursor.SetFieldData(0, &value, record.get());
      memory_cursor.Post(true);
    }
    // This connection bypasses the database component and is never disconnected by hand. Locals go
    // in reverse order, so the open cursor is destroyed first, then the connection, and the engine
    // scope last.
    TTesselLocalSession temp_connection(engine.DatabaseDataList(), "TEMP");
    temp_connection.SetConnected(true);
    TTesselLocalCursor temp_cursor(&temp_connection);
    temp_cursor.SetTemporary(true);
    temp_cursor.CreateTable(fields, TTesselIndexDefs(), TTesselConstraintDefs());
    EXPECT_GT(TesselMemoryManager().CurrentUsage(), usage);
    // The order matters: the cursor stops using the buffer before it is freed, and leaves the
    // connection before the database closes it.
    memory_cursor.CloseTable();
    record.reset();
    database.Close();
  }
  EXPECT_EQ(TesselMemoryManager().CurrentUsage(), usage);
}

TEST(EngineLifeTest, EngineHandlesMarkTheCurrentSession) {
  TTesselEngineScope scope;
  TTesselEngine& engine = TTesselEngine::Get();
  // A running engine is not enough: until a session is active there is no handle, and the error is
  // the same as for an engine that was not started.
  EXPECT_TRUE(RaisesTessel([&] { engine.GetEngineHandle(); }, 20007, "Database Engine is not initialized"));
  engine.DefaultSession().SetActive(true);
  TTesselSessionComponentManager* shared = engine.GetEngineHandle();
  ASSERT_NE(shared, nullptr);

  TTesselSession& other = engine.Sessions().AddSession("Other");
  // AddSession sets only the component name; a session needs a session name before it can become
  // active.
  other.SetSessionName("Second");
  // Activates the session as well as making its handle the current one.
  other.MakeCurrent();
  EXPECT_TRUE(other.Active());
  EXPECT_NE(engine.GetEngineHandle(), shared);
  // Deactivating a session makes the default session's handle current.
  other.SetActive(false);
  EXPECT_EQ(engine.GetEngineHandle(), shared);
  // With the default session inactive too, no handle is left to fall back on.
  engine.DefaultSession().SetActive(false);
  EXPECT_TRUE(RaisesTessel([&] { engine.GetEngineHandle(); }, 20007, "Database Engine is not initialized"));
}

}  // namespace
