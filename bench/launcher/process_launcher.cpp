// process_launcher COMMAND [ARG ...]: runs the command in a child of its own
// and writes what that child alone cost to descriptor 3, as
// "<wall seconds> <peak resident kilobytes>\n"; exits with the command's
// status (126 when it could not be run).
//
// Why a separate program: the kernel counts the memory of the process a
// command was spawned from into the command's peak (a spawn shares or copies
// that process's pages until it runs the new program), so a benchmark that
// has built large workspaces in memory would see its own size in every
// command's peak. This launcher is small and linked statically where it can
// be, so what it adds is well under a megabyte.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 126;
  timespec start {};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execv(argv[1], argv + 1);
    ::_exit(126);
  }
  if (child < 0) return 126;
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) return 126;
  timespec end {};
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                         static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  ::dprintf(3, "%.9f %ld\n", seconds, usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
