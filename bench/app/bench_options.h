// The command-line options of the application benchmarks: pairs of a name
// and a whole number ("--records 1000000").
#ifndef MIROL_BENCH_APP_BENCH_OPTIONS_H
#define MIROL_BENCH_APP_BENCH_OPTIONS_H

#include <cstdlib>
#include <cstring>

// The number given after option `name` (the last time it is given), or
// `fallback` when it is not.
inline int IntOption(int argc, char** argv, const char* name, int fallback) {
  int value = fallback;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], name) == 0) value = std::atoi(argv[i + 1]);
  }
  return value;
}

#endif  // MIROL_BENCH_APP_BENCH_OPTIONS_H
