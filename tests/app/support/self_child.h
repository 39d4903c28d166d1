// This test program started again as a child of itself, told by one
// environment variable what to do instead of running tests, its standard
// input and output joined to the parent by pipes.
#ifndef MIROL_TESTS_APP_SUPPORT_SELF_CHILD_H
#define MIROL_TESTS_APP_SUPPORT_SELF_CHILD_H

#include <sys/types.h>

#include <string>

struct TSelfChild {
  pid_t pid = -1;
  int to = -1;    // the child's standard input; closing it is the child's end of input
  int from = -1;  // the child's standard output
};

enum class TSpawnFailure { kNone, kPipe, kSpawn };

// Starts /proc/self/exe with `variable` set to `value` (only the child sees
// it), its temporary folder inside this process's. On a failure nothing is
// left open and `child` is unchanged.
TSpawnFailure SpawnSelf(const char* variable, const std::string& value, TSelfChild& child);

#endif  // MIROL_TESTS_APP_SUPPORT_SELF_CHILD_H
