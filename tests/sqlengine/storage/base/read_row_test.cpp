// The read-row protocol over a model source: rows at positions 10, 20 and
// 30, with every state of the request and every mode in one table.
#include "sqlengine/storage/base/read_row.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using M = TTesselGetRecordMode;
using R = TTesselGetRecordResult;

// Where the request stands before the call. kRow means that both flags are false and that the row
// number in the request counts.
enum class TAt { kBegin, kEnd, kRow };

// One starting state and mode, with everything the call may change: the result, the row handed
// over and the two flags.
struct TReadCase {
  const char* name;
  bool empty;
  TAt at;
  std::int32_t row;  // the request's RecordID.PageNo when on a row
  M mode;
  R result;
  std::optional<std::int64_t> delivered;  // the position served
  bool flags_cleared;                      // AtBegin / AtEnd false afterwards
};

// The flags are cleared only where a move away from the beginning or end delivers a row. A refused
// move leaves them set, so the request keeps its place.
const TReadCase kCases[] = {
    {"no rows: next", true, TAt::kBegin, 0, M::grmNext, R::grEOF, std::nullopt, false},
    {"no rows: prior at end", true, TAt::kEnd, 0, M::grmPrior, R::grEOF, std::nullopt, false},
    {"begin: next is the first row", false, TAt::kBegin, 0, M::grmNext, R::grOK, 10, true},
    {"begin: prior", false, TAt::kBegin, 0, M::grmPrior, R::grBOF, std::nullopt, false},
    {"begin: current", false, TAt::kBegin, 0, M::grmCurrent, R::grError, std::nullopt, false},
    {"end: prior is the last row", false, TAt::kEnd, 0, M::grmPrior, R::grOK, 30, true},
    {"end: next", false, TAt::kEnd, 0, M::grmNext, R::grEOF, std::nullopt, false},
    {"end: current", false, TAt::kEnd, 0, M::grmCurrent, R::grError, std::nullopt, false},
    {"row: current", false, TAt::kRow, 20, M::grmCurrent, R::grOK, 20, false},
    {"row: next", false, TAt::kRow, 20, M::grmNext, R::grOK, 30, false},
    {"row: prior", false, TAt::kRow, 20, M::grmPrior, R::grOK, 10, false},
    {"last row: next", false, TAt::kRow, 30, M::grmNext, R::grEOF, std::nullopt, false},
    {"first row: prior", false, TAt::kRow, 10, M::grmPrior, R::grBOF, std::nullopt, false},
    {"not a row: current", false, TAt::kRow, 15, M::grmCurrent, R::grError, std::nullopt, false},
    {"not a row: next", false, TAt::kRow, 15, M::grmNext, R::grError, std::nullopt, false},
    {"not a row: prior", false, TAt::kRow, 15, M::grmPrior, R::grError, std::nullopt, false},
};

TEST(ReadRowTest, EachStateAndModeGivesItsResult) {
  const std::vector<std::int64_t> rows = {10, 20, 30};
  for (const TReadCase& test_case : kCases) {
    TTesselReadRecordRequest request;
    request.AtBegin = test_case.at == TAt::kBegin;
    request.AtEnd = test_case.at == TAt::kEnd;
    request.RecordID.PageNo = test_case.row;
    request.Mode = test_case.mode;
    request.Result = R::grOK;
    // Stays empty unless the callback runs, so a row delivered along with an EOF, BOF or error
    // result would also fail the comparison.
    std::optional<std::int64_t> delivered;
    auto locate = [&](M mode) -> std::int64_t {
      std::size_t index = 0;
      while (index < rows.size() && rows[index] != test_case.row) ++index;
      // An unknown row is reported before the mode is looked at. For row 15 the search ends at
      // index 3, the row count, and each mode then gives an error, not an end-of-rows result.
      if (index == rows.size()) return kNotARow;
      if (mode == M::grmCurrent) return rows[index];
      // From row 30 the index is 2, and 3 is not below the row count, so there is no row that way
      // and the request ends as EOF.
      if (mode == M::grmNext) return index + 1 < rows.size() ? rows[index + 1] : kNoRowThatWay;
      return index > 0 ? rows[index - 1] : kNoRowThatWay;
    };
    auto deliver = [&](std::int64_t position) {
      delivered = position;
      request.Result = R::grOK;
    };
    // At the beginning and end the row is 0, which locate does not know, so the rows delivered
    // there come from the first and last positions passed here. In the empty cases those positions
    // are still 10 and 30 and must be ignored.
    ServeReadRequest(request, test_case.empty, rows.front(), rows.back(), locate, deliver);
    EXPECT_EQ(request.Result, test_case.result) << test_case.name;
    EXPECT_EQ(delivered, test_case.delivered) << test_case.name;
    const bool flags_set = request.AtBegin || request.AtEnd;
    EXPECT_EQ(flags_set, test_case.at != TAt::kRow && !test_case.flags_cleared) << test_case.name;
  }
}

// A callback can fail after a position was found. Its grError has to survive, so the protocol must
// not write a success result once the callback returns.
TEST(ReadRowTest, AFailedDeliveryKeepsTheSourcesError) {
  TTesselReadRecordRequest request;
  request.AtBegin = true;
  request.Mode = M::grmNext;
  ServeReadRequest(
      request, false, 0, 0, [](M) -> std::int64_t { return kNotARow; },
      [&](std::int64_t) { request.Result = R::grError; });
  EXPECT_EQ(request.Result, R::grError);
}

}  // namespace
