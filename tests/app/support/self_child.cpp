#include "tests/app/support/self_child.h"

#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

extern char** environ;

TSpawnFailure SpawnSelf(const char* variable, const std::string& value, TSelfChild& child) {
  int to_child[2];
  int from_child[2];
  if (pipe(to_child) != 0) return TSpawnFailure::kPipe;
  if (pipe(from_child) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return TSpawnFailure::kPipe;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  setenv(variable, value.c_str(), 1);
  char program[] = "/proc/self/exe";
  char* argv[] = {program, nullptr};
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  unsetenv(variable);
  posix_spawn_file_actions_destroy(&actions);
  close(to_child[0]);
  close(from_child[1]);
  if (error != 0) {
    close(to_child[1]);
    close(from_child[0]);
    return TSpawnFailure::kSpawn;
  }
  child.pid = pid;
  child.to = to_child[1];
  child.from = from_child[0];
  return TSpawnFailure::kNone;
}
