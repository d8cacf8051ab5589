// An Env that records, in order, the calls that matter to how a file is
// written: locks, writes, flushes, renames and closes. For tests of the lock
// protocol and of what reaches the disk when.
#ifndef OVRA_TESTS_JOURNAL_RECORDING_ENV_H_
#define OVRA_TESTS_JOURNAL_RECORDING_ENV_H_

#include <sys/file.h>

#include <string>
#include <vector>

#include "platform/env.h"

namespace ovra::testing {

class RecordingEnv : public EnvWrapper {
 public:
  RecordingEnv() : EnvWrapper(Env::posix()) {}
  SysResult flock(int fd, int operation) override {
    calls.push_back(operation == LOCK_UN ? "unlock" : operation == LOCK_EX ? "lock" : "shared");
    return EnvWrapper::flock(fd, operation);
  }
  SysResult write(int fd, const void* buffer, std::size_t count) override {
    calls.push_back("write");
    return EnvWrapper::write(fd, buffer, count);
  }
  SysResult fdatasync(int fd) override {
    calls.push_back("fdatasync");
    return EnvWrapper::fdatasync(fd);
  }
  SysResult fsync(int fd) override {
    calls.push_back("fsync");
    return EnvWrapper::fsync(fd);
  }
  SysResult renameAt(int folder, const std::string& from, const std::string& to) override {
    calls.push_back("rename " + to);
    return EnvWrapper::renameAt(folder, from, to);
  }
  SysResult close(int fd) override {
    calls.push_back("close");
    return EnvWrapper::close(fd);
  }
  std::vector<std::string> calls;
};

}  // namespace ovra::testing

#endif  // OVRA_TESTS_JOURNAL_RECORDING_ENV_H_
