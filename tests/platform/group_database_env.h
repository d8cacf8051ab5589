// Test support: an Env whose group database is the test's own, so that a
// folder its group may write is judged the same on every machine (run by
// root, whose group may be root's alone, or by a user in a shared group).
// Every other call goes to the real Env. Header-only.
#ifndef OVRA_TESTS_PLATFORM_GROUP_DATABASE_ENV_H_
#define OVRA_TESTS_PLATFORM_GROUP_DATABASE_ENV_H_

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/file_fault_env.h"

namespace ovra::testing {

class GroupDatabaseEnv : public EnvWrapper {
 public:
  // A group's members by user number; absent for a group nobody knows.
  using Users = std::vector<std::uint32_t>;
  using Members = std::optional<Users>;
  using Database = std::function<Members(std::uint32_t group)>;

  explicit GroupDatabaseEnv(Database database)
      : EnvWrapper(Env::posix()), database_(std::move(database)) {}

  // Every group has the user running the tests and another user in it.
  static Database shared() {
    return [](std::uint32_t) { return Members(Users{::geteuid(), anotherUser()}); };
  }
  // Every group is the user's alone (a user private group).
  static Database own() {
    return [](std::uint32_t) { return Members(Users{::geteuid()}); };
  }

  SysResult groupMembers(std::uint32_t group, std::vector<std::uint32_t>& users) override {
    const Members members = database_(group);
    if (!members) return SysResult::failure(ENOENT);
    users = *members;
    return SysResult::success(static_cast<std::int64_t>(users.size()));
  }

 private:
  Database database_;
};

}  // namespace ovra::testing

#endif  // OVRA_TESTS_PLATFORM_GROUP_DATABASE_ENV_H_
