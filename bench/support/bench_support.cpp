#include "support/bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace ovra::bench {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ovra-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

namespace {

// Spawns `words` with standard output on /dev/null when `quiet` and, when
// `report` is not negative, the descriptor `report` as descriptor 3; waits
// and leaves the child's usage in `usage`. The child's exit status, or -1
// when it could not be started or waited for.
int spawnAndWait(const std::vector<std::string>& words, bool quiet, int report,
                 struct rusage& usage) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (quiet) ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (report >= 0) ::posix_spawn_file_actions_adddup2(&actions, report, 3);
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  if (::wait4(pid, &status, 0, &usage) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProcessCost costToRun(const std::vector<std::string>& words, bool quiet) {
  if (words.empty()) return {};
#ifdef OVRA_PROCESS_LAUNCHER
  // Started through the launcher: the figures are the command's alone, not
  // raised by this process's own memory.
  std::vector<std::string> launched = {OVRA_PROCESS_LAUNCHER};
  launched.insert(launched.end(), words.begin(), words.end());
  int report[2];
  if (::pipe(report) != 0) return {};
  struct rusage usage {};
  const int status = spawnAndWait(launched, quiet, report[1], usage);
  ::close(report[1]);
  char text[64] = {};
  const ssize_t got = ::read(report[0], text, sizeof text - 1);
  ::close(report[0]);
  ProcessCost cost;
  if (status != 0 || got <= 0 || std::sscanf(text, "%lf %ld", &cost.seconds, &cost.peakKilobytes) != 2) {
    return {};
  }
  return cost;
#else
  // The peak then includes this process's own (see the launcher's source).
  const auto start = std::chrono::steady_clock::now();
  struct rusage usage {};
  const int status = spawnAndWait(words, quiet, -1, usage);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) return {};
  return {took, usage.ru_maxrss};
#endif
}

double secondsToRun(const std::vector<std::string>& words, bool quiet) {
  return costToRun(words, quiet).seconds;
}

std::string selfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

}  // namespace ovra::bench
