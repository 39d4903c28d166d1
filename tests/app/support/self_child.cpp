/*
 * Starts the running executable again with its standard input and output joined to two pipes. The
 * child's environment is put together here and handed to posix_spawn, so the parent's own
 * variables stay as they are. On success the caller owns the pid and the two pipe ends left open,
 * and has to close and wait for them itself.
 */
#include "tests/app/support/self_child.h"

#include <spawn.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "platform/io/temp_files.h"

extern char** environ;

namespace {

bool SetsVariable(std::string_view setting, std::string_view name) {
  return setting.size() > name.size() && setting.starts_with(name) && setting[name.size()] == '=';
}

}  // namespace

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
  // Otherwise the child would hold a writer on its own input and would not see the end when the
  // parent closes it.
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  // The child keeps its temporary files inside this process's folder: a
  // child killed on purpose cannot remove its own, and this process removes
  // its folder, with whatever a child left there, when it ends.
  std::string own_setting = std::string(variable) + "=" + value;
  std::string temp_setting = "TMPDIR=" + PrivateTempFolder();
  std::vector<char*> settings;
  for (char** setting = environ; *setting != nullptr; ++setting) {
    // Inherited settings of both names are left out, because with duplicates getenv could return
    // the old value.
    if (!SetsVariable(*setting, variable) && !SetsVariable(*setting, "TMPDIR")) settings.push_back(*setting);
  }
  settings.push_back(own_setting.data());
  settings.push_back(temp_setting.data());
  settings.push_back(nullptr);
  char program[] = "/proc/self/exe";
  char* argv[] = {program, nullptr};
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program, &actions, nullptr, argv, settings.data());
  posix_spawn_file_actions_destroy(&actions);
  // Closed whether or not the spawn worked: with from_child[1] still open here, reading the
  // child's output would not reach its end.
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
