// The request through which a cursor asks its table, an index or a record
// bitmap for one row: where the cursor stands (a RecordID, or before the
// first or after the last row), which way to move, and what happened.
//
// Result codes: 0 a row was delivered (RecordID and, where the server reads
// rows, the buffer hold it); 1 the move passed the beginning; 2 the move
// passed the end (also: there are no rows); 3 the current row does not
// exist. The buffer is the caller's; servers only write into it.
#ifndef MIROL_SQLENGINE_STORAGE_READ_RECORD_REQUEST_H
#define MIROL_SQLENGINE_STORAGE_READ_RECORD_REQUEST_H

#include <cstdint>

#include "sqlengine/storage/base/record_id.h"

enum class TTesselGetRecordMode : std::uint8_t {
  grmCurrent = 0,  // the row at RecordID
  grmNext = 1,
  grmPrior = 2,
};

enum class TTesselGetRecordResult : std::uint8_t {
  grOK = 0,
  grBOF = 1,
  grEOF = 2,
  grError = 3,
};

struct TTesselReadRecordRequest {
  std::int32_t SessionID = 0;                                // the reading session
  TTesselGetRecordMode Mode = TTesselGetRecordMode::grmCurrent;
  std::int32_t IndexID = -1;                                 // -1: record order
  TTesselRecordID RecordID;                                  // in: current; out: row read
  std::uint8_t* Buffer = nullptr;                            // receives the row; not owned
  bool AtBegin = false;                                      // before the first row
  bool AtEnd = false;                                        // after the last row
  TTesselGetRecordResult Result = TTesselGetRecordResult::grOK;
};

#endif  // MIROL_SQLENGINE_STORAGE_READ_RECORD_REQUEST_H
