#include "platform/detached_work.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace ovra {

namespace {

// Closes every descriptor above the standard streams that this process
// inherited from whoever started it: a lock a script holds while the command
// runs (flock(1)), a pipe whose reader waits for its end. The process's own
// descriptors stay: every one of them is opened close-on-exec, and those
// inherited across an exec cannot be. Listed first, closed after, so that the
// listing's own descriptor is never among them.
void closeInheritedDescriptors() {
  std::vector<int> inherited;
  if (DIR* fds = ::opendir("/proc/self/fd"); fds != nullptr) {
    while (const dirent* entry = ::readdir(fds)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd <= STDERR_FILENO || fd == ::dirfd(fds)) {
        continue;
      }
      inherited.push_back(static_cast<int>(fd));
    }
    ::closedir(fds);
  } else {
    const long open = ::sysconf(_SC_OPEN_MAX);
    for (int fd = STDERR_FILENO + 1; fd < (open > 0 && open < 65536 ? open : 65536); ++fd) {
      inherited.push_back(fd);
    }
  }
  for (const int fd : inherited) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::close(fd);
  }
}

}  // namespace

bool runDetached(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child > 0) return true;
  ::setsid();
  if (const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO) ::close(null);
  }
  closeInheritedDescriptors();
  try {
    work();
  } catch (...) {
    // Nobody is left to tell: the work is disposable by contract.
  }
  ::_exit(0);
}

}  // namespace ovra
