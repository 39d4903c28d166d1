/*
 * Builds the rule by which a set operation matches the columns of its two inputs. PairSetColumns
 * captures the flag and the name list by value in the closure it returns, so the rule outlives the
 * call, and no name is looked at until the closure receives both column lists. Named does each
 * lookup, and the closure returns pairs of zero-based positions, left first.
 */
#include "sqlengine/sql/planner/set_columns.h"

#include <utility>

#include "platform/text/text_case.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"

namespace {

std::optional<std::size_t> Named(const std::vector<std::string>& names, const std::string& name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (AnsiSameText(names[i], name)) return i;
  }
  return std::nullopt;
}

}  // namespace

TTesselColumnPairing PairSetColumns(bool corresponding, std::optional<std::vector<std::string>> by) {
  return [corresponding, by = std::move(by)](const std::vector<std::string>& left,
                                             const std::vector<std::string>& right) {
    std::vector<TTesselColumnPair> pairs;
    if (by.has_value()) {
      if (by->empty()) throw ETesselException(kCorrespondingEmpty10337, {0});
      for (const std::string& name : *by) {
        const std::optional<std::size_t> left_no = Named(left, name);
        const std::optional<std::size_t> right_no = Named(right, name);
        if (left_no && right_no) pairs.push_back({*left_no, *right_no});
      }
      return pairs;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
      // Left columns (a, b, c) against right (c, a) give {0,0}, {1,1} by position and {0,1}, {2,0}
      // by name.
      const std::optional<std::size_t> right_no =
          corresponding ? Named(right, left[i]) : i < right.size() ? std::optional<std::size_t>(i) : std::nullopt;
      if (right_no) pairs.push_back({i, *right_no});
    }
    return pairs;
  };
}
