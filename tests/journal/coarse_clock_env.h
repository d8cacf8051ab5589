// A journal on a file system whose clock steps coarsely, for the kept-state
// tests: every status of it shows the same times, a whole-second change time a
// minute ahead of the system clock, so that it is never settled while a test
// runs.
#ifndef OVRA_TESTS_JOURNAL_COARSE_CLOCK_ENV_H_
#define OVRA_TESTS_JOURNAL_COARSE_CLOCK_ENV_H_

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/env.h"

namespace ovra::testing {

class CoarseClockEnv : public EnvWrapper {
 public:
  CoarseClockEnv() : EnvWrapper(Env::posix()), seconds_(std::time(nullptr) + 60) {}
  SysResult fstat(int fd, FileStatus& status) override {
    return pinned(EnvWrapper::fstat(fd, status), status);
  }
  SysResult stat(const std::string& path, FileStatus& status) override {
    return pinned(EnvWrapper::stat(path, status), status);
  }
  SysResult statAt(int folder, const std::string& name, FileStatus& status, int flags) override {
    return pinned(EnvWrapper::statAt(folder, name, status, flags), status);
  }

 private:
  SysResult pinned(SysResult r, FileStatus& status) const {
    status.modifiedSeconds = status.changedSeconds = seconds_;
    status.modifiedNanoseconds = status.changedNanoseconds = 0;
    return r;
  }
  std::int64_t seconds_;
};

}  // namespace ovra::testing

#endif  // OVRA_TESTS_JOURNAL_COARSE_CLOCK_ENV_H_
