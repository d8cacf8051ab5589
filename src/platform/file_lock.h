// FileLock: an advisory whole-file lock (flock) on an open descriptor, released
// when the guard goes out of scope.
//
// The lock is advisory: it serialises only the processes that take it. A lock
// belongs to the open file description, so it must be released (or the guard
// destroyed) before the descriptor is closed; declare the guard after the
// FileDescriptor it locks so that destruction order does that. The Env and the
// descriptor must outlive the guard.
#ifndef OVRA_PLATFORM_FILE_LOCK_H_
#define OVRA_PLATFORM_FILE_LOCK_H_

#include <sys/file.h>

#include <utility>

#include "platform/env.h"

namespace ovra {

class FileLock {
 public:
  enum class Mode { shared, exclusive };

  FileLock() = default;
  FileLock(FileLock&& other) noexcept
      : env_(other.env_), fd_(std::exchange(other.fd_, -1)) {}
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      unlock();
      env_ = other.env_;
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { unlock(); }

  // Takes the lock on `fd`, waiting until it is granted. Returns 0 and fills
  // `lock` on success; returns the errno and leaves `lock` empty on failure.
  static int acquire(Env& env, int fd, Mode mode, FileLock& lock) {
    SysResult r = env.flock(fd, mode == Mode::exclusive ? LOCK_EX : LOCK_SH);
    if (!r.ok()) return r.error;
    lock = FileLock(env, fd);
    return 0;
  }

  bool held() const { return fd_ >= 0; }

  // Releases the lock now; its outcome is reported. Afterwards nothing is held.
  SysResult unlock() {
    if (fd_ < 0) return SysResult::success();
    return env_->flock(std::exchange(fd_, -1), LOCK_UN);
  }

 private:
  FileLock(Env& env, int fd) : env_(&env), fd_(fd) {}

  Env* env_ = nullptr;
  int fd_ = -1;
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_FILE_LOCK_H_
