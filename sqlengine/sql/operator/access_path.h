// TTesselAccessPath: how a table operator reads its table, as the planner
// chose it (planner/access_planner.h): every row in record order (a scan),
// or the rows of one index's key ranges (one "=" key per range for index
// equality and IN lists, a lower and an upper bound for index ranges).
//
// An index path only narrows: its ranges hold at least every row the
// table's filter accepts, and the operator still applies the whole filter
// to each row it reads, so a result never depends on the path taken. The
// rows of an index path come in record order, as a scan gives them.
//
// Ownership: the path owns the key records its ranges point into; moving
// the path keeps those pointers valid (the records do not move).
#ifndef MIROL_SQLENGINE_SQL_OPERATOR_ACCESS_PATH_H
#define MIROL_SQLENGINE_SQL_OPERATOR_ACCESS_PATH_H

#include <cstdint>
#include <span>
#include <vector>

#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/table/table_data.h"

enum class TTesselAccessKind : std::uint8_t {
  kScan,        // every row
  kIndexEqual,  // the rows of one or more keys of an index
  kIndexRange,  // the rows between two bounds of an index (one may be open)
};

class TTesselAccessPath {
 public:
  TTesselAccessPath() = default;
  TTesselAccessPath(const TTesselAccessPath&) = delete;
  TTesselAccessPath& operator=(const TTesselAccessPath&) = delete;
  TTesselAccessPath(TTesselAccessPath&&) = default;
  TTesselAccessPath& operator=(TTesselAccessPath&&) = default;

  // An index path over the object `index_id`; `estimate` is the rows the
  // planner expects it to read.
  TTesselAccessPath(TTesselAccessKind kind, std::int32_t index_id, std::vector<TTesselTableData::TKeyRange> ranges,
                    std::vector<TTesselMemoryPtr> keys, std::int64_t estimate)
      : kind_(kind),
        index_id_(index_id),
        ranges_(std::move(ranges)),
        keys_(std::move(keys)),
        estimate_(estimate) {}

  TTesselAccessKind Kind() const { return kind_; }
  bool UsesIndex() const { return kind_ != TTesselAccessKind::kScan; }
  std::int32_t IndexID() const { return index_id_; }
  std::span<const TTesselTableData::TKeyRange> Ranges() const { return ranges_; }
  std::int64_t Estimate() const { return estimate_; }

 private:
  TTesselAccessKind kind_ = TTesselAccessKind::kScan;
  std::int32_t index_id_ = -1;                        // ObjectID of the index; -1 for a scan
  std::vector<TTesselTableData::TKeyRange> ranges_;   // bounds point into keys_
  std::vector<TTesselMemoryPtr> keys_;                // the key records of the bounds
  std::int64_t estimate_ = -1;                        // rows expected; -1 for a scan
};

#endif  // MIROL_SQLENGINE_SQL_OPERATOR_ACCESS_PATH_H
