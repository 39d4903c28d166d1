/*
 * Checks that the guard puts a cursor's record buffer, record ID and begin and end flags back when
 * its scope ends, by return or by exception, and that RestorePosition puts back the position alone
 * in between.
 */
#include "sqlengine/storage/table/cursor_state_guard.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "tests/sqlengine/storage/support/test_cursor.h"

namespace {

TEST(CursorStateGuardTest, PutsPositionAndBufferBackOnReturnAndOnException) {
  for (const bool raise : {false, true}) {
    TTestCursor cursor({{"A", TTesselFieldType::aftInteger}});
    std::uint8_t* const own = cursor.RecordBuffer();
    cursor.SetCurrentRecordID({7, 3});
    cursor.SetAtBegin(false);
    cursor.SetAtEnd(true);
    std::array<std::uint8_t, 64> lent{};
    try {
      TTesselCursorStateGuard kept(cursor, lent.data());
      EXPECT_EQ(cursor.RecordBuffer(), lent.data());
      cursor.SetToBegin();
      cursor.SetCurrentRecordID({9, 1});
      // Back to where the cursor stood, still reading into the lent buffer.
      kept.RestorePosition();
      EXPECT_EQ(cursor.CurrentRecordID(), (TTesselRecordID{7, 3}));
      EXPECT_FALSE(cursor.AtBegin());
      EXPECT_TRUE(cursor.AtEnd());
      EXPECT_EQ(cursor.RecordBuffer(), lent.data());
      // The cursor is disturbed again after RestorePosition, so the checks below pass only if the
      // guard still holds the first state and restores it on destruction.
      cursor.SetCurrentRecordID({11, 2});
      cursor.SetRecordBuffer(nullptr);
      if (raise) throw std::runtime_error("read failed");
    } catch (const std::runtime_error&) {
      EXPECT_TRUE(raise);
    }
    // By now the guard is gone on both paths; the streamed flag tells which pass failed.
    EXPECT_EQ(cursor.RecordBuffer(), own) << raise;
    EXPECT_EQ(cursor.CurrentRecordID(), (TTesselRecordID{7, 3})) << raise;
    EXPECT_FALSE(cursor.AtBegin()) << raise;
    EXPECT_TRUE(cursor.AtEnd()) << raise;
  }
}

}  // namespace
