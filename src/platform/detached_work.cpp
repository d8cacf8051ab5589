#include "platform/detached_work.h"

#include <fcntl.h>
#include <unistd.h>

namespace ovra {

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
  try {
    work();
  } catch (...) {
    // Nobody is left to tell: the work is disposable by contract.
  }
  ::_exit(0);
}

}  // namespace ovra
