// TTesselCursorStateGuard: keeps a cursor's place for a scope. It notes the
// cursor's position (the begin and end flags and the current RecordID, what
// GetPosition holds) and its RecordBuffer, and puts both back when the scope
// ends, by return or by an exception. The storage reads rows through the
// caller's cursor (to find where a delete leaves it, to collect a search's
// rows into a buffer of its own, to build a condition from the old row); the
// guard leaves the cursor as the caller had it.
//
// Putting back sets three fields and a pointer and cannot fail, so the guard
// restores on every path and has no Dismiss. It takes no memory either: the
// position is kept in the guard, not in a GetPosition block.
//
//   TTesselCursorStateGuard kept(cursor, spare.get());  // reads go to `spare`
//   GetRecord(cursor, TTesselGetRecordMode::grmNext);
//
// The cursor, and a buffer lent to it, must outlive the guard. Thread safety:
// a guard belongs to the scope, and so to the one thread using the cursor.
#ifndef MIROL_SQLENGINE_STORAGE_TABLE_CURSOR_STATE_GUARD_H
#define MIROL_SQLENGINE_STORAGE_TABLE_CURSOR_STATE_GUARD_H

#include <cstdint>

#include "sqlengine/storage/base/record_id.h"
#include "sqlengine/storage/table/cursor.h"

class [[nodiscard]] TTesselCursorStateGuard {
 public:
  // Notes the position and the RecordBuffer.
  explicit TTesselCursorStateGuard(TTesselCursor& cursor) noexcept
      : cursor_(cursor),
        record_buffer_(cursor.RecordBuffer()),
        record_id_(cursor.CurrentRecordID()),
        at_begin_(cursor.AtBegin()),
        at_end_(cursor.AtEnd()) {}
  // Notes them, then lends `buffer` to the cursor as its RecordBuffer for
  // the scope.
  TTesselCursorStateGuard(TTesselCursor& cursor, std::uint8_t* buffer) noexcept : TTesselCursorStateGuard(cursor) {
    cursor_.SetRecordBuffer(buffer);
  }
  TTesselCursorStateGuard(const TTesselCursorStateGuard&) = delete;
  TTesselCursorStateGuard& operator=(const TTesselCursorStateGuard&) = delete;
  ~TTesselCursorStateGuard() {
    cursor_.SetRecordBuffer(record_buffer_);
    RestorePosition();
  }

  // Puts the noted position back now, the lent buffer staying (a second
  // walk from where the cursor stood); the scope's end restores again.
  void RestorePosition() noexcept {
    cursor_.SetAtBegin(at_begin_);
    cursor_.SetAtEnd(at_end_);
    cursor_.SetCurrentRecordID(record_id_);
  }

 private:
  TTesselCursor& cursor_;              // outlives the guard
  std::uint8_t* const record_buffer_;  // the caller's RecordBuffer
  const TTesselRecordID record_id_;    // the position noted
  const bool at_begin_;
  const bool at_end_;
};

#endif  // MIROL_SQLENGINE_STORAGE_TABLE_CURSOR_STATE_GUARD_H
