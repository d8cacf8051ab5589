// FileDescriptor: owns one open file descriptor obtained through an Env and
// closes it (through the same Env) when it goes out of scope, so every path out
// of a file routine, thrown errors included, closes what it opened.
//
// Move-only. Errors of the implicit close are ignored; call close() to see
// them. The Env must outlive the descriptor.
#ifndef OVRA_PLATFORM_FILE_DESCRIPTOR_H_
#define OVRA_PLATFORM_FILE_DESCRIPTOR_H_

#include <string>
#include <utility>

#include "platform/env.h"

namespace ovra {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  FileDescriptor(Env& env, int fd) : env_(&env), fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept
      : env_(other.env_), fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      env_ = other.env_;
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  // Opens `path` through `env`. On failure the result is not valid() and
  // `error` (when given) receives the errno.
  static FileDescriptor open(Env& env, const std::string& path, int flags, mode_t mode,
                             int* error) {
    SysResult r = env.open(path, flags, mode);
    if (!r.ok()) {
      if (error) *error = r.error;
      return FileDescriptor();
    }
    if (error) *error = 0;
    return FileDescriptor(env, static_cast<int>(r.value));
  }

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  Env& env() const { return *env_; }

  // Closes now and reports the outcome; afterwards the object holds nothing.
  SysResult close() {
    if (fd_ < 0) return SysResult::success();
    return env_->close(std::exchange(fd_, -1));
  }
  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }

 private:
  void reset() {
    if (fd_ >= 0) env_->close(std::exchange(fd_, -1));
  }

  Env* env_ = nullptr;
  int fd_ = -1;
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_FILE_DESCRIPTOR_H_
