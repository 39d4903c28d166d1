// How a benchmark's time grows with its size: the exponent of a
// least-squares line through (log N, log time), 1 for linear growth.
#ifndef MIROL_BENCH_GROWTH_EXPONENT_H
#define MIROL_BENCH_GROWTH_EXPONENT_H

#include <cmath>
#include <cstddef>
#include <vector>

inline double GrowthExponent(const std::vector<double>& sizes, const std::vector<double>& times) {
  const auto n = static_cast<double>(sizes.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const double x = std::log(sizes[i]);
    const double y = std::log(times[i]);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

#endif  // MIROL_BENCH_GROWTH_EXPONENT_H
