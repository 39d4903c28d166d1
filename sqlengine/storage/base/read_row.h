// The protocol by which every row source of storage answers a read request
// (read_record_request.h): the memory and temporary record managers and the
// record bitmap, and the SQL half's cursors next.
//
//   the source has no rows           grEOF
//   before the first row:  next      the first row      (AtBegin cleared)
//                          prior     grBOF
//                          current   grError
//   after the last row:    prior     the last row       (AtEnd cleared)
//                          next      grEOF
//                          current   grError
//   on a row (RecordID):   current   that row, grError when it is none
//                          next      the next row, grEOF when there is none
//                          prior     the prior row, grBOF when there is none
//
// Positions are the source's own (a slot, a row index, a place in the
// bitmap), never negative; the source answers where a mode leads from the
// request's RecordID, and delivers the row at a position (setting Result,
// which a failed read may make grError).
#ifndef MIROL_SQLENGINE_STORAGE_READ_ROW_H
#define MIROL_SQLENGINE_STORAGE_READ_ROW_H

#include <cstdint>

#include "sqlengine/storage/base/read_record_request.h"

// What a source's locate answers instead of a position: there is no row
// that way (grEOF after next, grBOF after prior, grError for the current
// row), or the request's RecordID is not one of its rows (grError).
inline constexpr std::int64_t kNoRowThatWay = -1;
inline constexpr std::int64_t kNotARow = -2;

// `locate(mode)` returns the position `mode` leads to from request.RecordID,
// or one of the two answers above; `deliver(position)` serves that row.
// `first` and `last` are the positions of the first and last rows and are
// used only when `empty` is false.
template <typename TLocate, typename TDeliver>
void ServeReadRequest(TTesselReadRecordRequest& request, bool empty, std::int64_t first, std::int64_t last,
                      TLocate&& locate, TDeliver&& deliver) {
  using M = TTesselGetRecordMode;
  using R = TTesselGetRecordResult;
  if (empty) {
    request.Result = R::grEOF;
    return;
  }
  if (request.AtBegin) {
    if (request.Mode == M::grmNext) {
      request.AtBegin = false;
      deliver(first);
    } else {
      request.Result = request.Mode == M::grmPrior ? R::grBOF : R::grError;
    }
    return;
  }
  if (request.AtEnd) {
    if (request.Mode == M::grmPrior) {
      request.AtEnd = false;
      deliver(last);
    } else {
      request.Result = request.Mode == M::grmNext ? R::grEOF : R::grError;
    }
    return;
  }
  const std::int64_t position = locate(request.Mode);
  if (position >= 0) {
    deliver(position);
  } else if (position == kNoRowThatWay && request.Mode == M::grmNext) {
    request.Result = R::grEOF;
  } else if (position == kNoRowThatWay && request.Mode == M::grmPrior) {
    request.Result = R::grBOF;
  } else {
    request.Result = R::grError;
  }
}

#endif  // MIROL_SQLENGINE_STORAGE_READ_ROW_H
