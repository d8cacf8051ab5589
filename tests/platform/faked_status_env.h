// Test support: an Env that reports chosen owners and permission bits for
// chosen items of a real tree, so that a test run by an ordinary user (who
// cannot chown) or by root (whom no permission bit stops) sees "another
// user's link" or "a folder all may write" all the same. Header-only.
#ifndef OVRA_TESTS_PLATFORM_FAKED_STATUS_ENV_H_
#define OVRA_TESTS_PLATFORM_FAKED_STATUS_ENV_H_

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/file_fault_env.h"

namespace ovra::testing {

class FakedStatusEnv : public EnvWrapper {
 public:
  // Every other call goes to `target` (the real Env unless told).
  explicit FakedStatusEnv(Env& target = Env::posix()) : EnvWrapper(target) {}

  // From now on every status of the item at `path` (the link itself when it
  // is one) reads with this owner, or these permission bits (of 07777),
  // whichever call and name reach it.
  void fakeOwner(const std::string& path, std::uint32_t owner) { faked(path).owner = owner; }
  void fakePermissions(const std::string& path, std::uint32_t permissions) {
    faked(path).permissions = permissions;
  }

  SysResult fstat(int fd, FileStatus& status) override {
    return faking(EnvWrapper::fstat(fd, status), status);
  }
  SysResult statAt(int folder, const std::string& name, FileStatus& status, int flags) override {
    return faking(EnvWrapper::statAt(folder, name, status, flags), status);
  }
  SysResult stat(const std::string& path, FileStatus& status) override {
    return faking(EnvWrapper::stat(path, status), status);
  }
  SysResult lstat(const std::string& path, FileStatus& status) override {
    return faking(EnvWrapper::lstat(path, status), status);
  }

 private:
  struct Faked {
    std::optional<std::uint32_t> owner;
    std::optional<std::uint32_t> permissions;
  };

  Faked& faked(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return faked_[{static_cast<std::int64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}];
  }

  SysResult faking(SysResult r, FileStatus& status) const {
    if (!r.ok()) return r;
    const auto found = faked_.find({status.device, status.inode});
    if (found == faked_.end()) return r;
    if (found->second.owner) status.owner = *found->second.owner;
    if (found->second.permissions) {
      status.mode = (status.mode & ~07777u) | *found->second.permissions;
    }
    return r;
  }

  std::map<std::pair<std::int64_t, std::uint64_t>, Faked> faked_;
};

}  // namespace ovra::testing

#endif  // OVRA_TESTS_PLATFORM_FAKED_STATUS_ENV_H_
