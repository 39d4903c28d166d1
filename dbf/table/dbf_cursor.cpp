// The physical-order cursor.
#include "dbf/table/dbf_cursor.h"

#include "dbf/file/dbf_file.h"

int64_t TDbfCursor::SequenceCount() { return file_.PageCount(); }

bool TDbfCursor::MoveNextCounting() {
  const int64_t count = file_.PageCount();
  // The file may have shrunk: from position 9 with 5 records left, the cursor lands on 6, just
  // after the last, and reports no record.
  if (count < position_) {
    position_ = count + 1;
  } else {
    ++position_;
  }
  return position_ <= count;
}

bool TDbfCursor::MovePrior() {
  if (position_ < 1) {
    position_ = 0;
  } else {
    --position_;
  }
  return position_ > 0;
}

void TDbfCursor::MoveLast() {
  const int64_t count = file_.PageCount();
  // In an empty table, before-first and after-last are both 0.
  position_ = count == 0 ? 0 : count + 1;
}

void TDbfCursor::InsertKeys(int64_t record_no, const uint8_t* record) { position_ = file_.PageCount(); }
