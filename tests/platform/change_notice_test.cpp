#include "platform/change_notice.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_error.h"
#include "platform/file_fault_env.h"

namespace ovra {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

std::size_t socketCount(const std::string& folder) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_socket()) ++count;
  }
  return count;
}

TEST(ChangeNotice, OnePostReachesEveryListenerOfItsNameOnce) {
  TempFolder temp;
  const std::string folder = temp.file("notices");
  ChangeListener first("app.group.journal-changed", folder);
  ChangeListener second("app.group.journal-changed", folder);
  ChangeListener other("other.journal-changed", folder);

  EXPECT_EQ(ChangeNotice::post("app.group.journal-changed", folder), 2u);
  EXPECT_EQ(first.wait(2000ms), 1u);
  EXPECT_EQ(second.wait(2000ms), 1u);
  EXPECT_EQ(other.take(), 0u);
  EXPECT_EQ(first.take(), 0u);

  ChangeNotice::post("app.group.journal-changed", folder);
  ChangeNotice::post("app.group.journal-changed", folder);
  EXPECT_EQ(first.wait(2000ms), 2u);
}

TEST(ChangeNotice, PostWithoutListenersReachesNobodyAndWaitTimesOut) {
  TempFolder temp;
  EXPECT_EQ(ChangeNotice::post("x.journal-changed", temp.file("never-made")), 0u);
  ChangeListener listener("x.journal-changed", temp.path());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(listener.wait(50ms), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);
}

TEST(ChangeNotice, ReachesAListenerInAnotherProcess) {
  TempFolder temp;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ChangeListener listener("shared.journal-changed", temp.path());
    const char go = 1;
    if (::write(ready[1], &go, 1) != 1) ::_exit(3);
    ::_exit(listener.wait(5000ms) == 1 ? 0 : 1);
  }
  ::close(ready[1]);
  char go = 0;
  ASSERT_EQ(::read(ready[0], &go, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(ChangeNotice::post("shared.journal-changed", temp.path()), 1u);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ChangeNotice, ListenersRemoveTheirSocketsAndPostsClearOnesLeftBehind) {
  TempFolder temp;
  {
    ChangeListener gone("n", temp.path());
    EXPECT_EQ(socketCount(temp.path()), 1u);
  }
  EXPECT_EQ(socketCount(temp.path()), 0u);

  // A socket whose process died without cleaning up.
  ChangeListener live("n", temp.path());
  std::string stalePath;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
    if (entry.is_socket()) stalePath = entry.path().parent_path().string() + "/stale";
  }
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  stalePath.copy(address.sun_path, stalePath.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  EXPECT_EQ(socketCount(temp.path()), 2u);

  EXPECT_EQ(ChangeNotice::post("n", temp.path()), 1u);
  EXPECT_EQ(socketCount(temp.path()), 1u);
  EXPECT_EQ(live.wait(2000ms), 1u);
}

TEST(ChangeNotice, NamesNeverBecomePaths) {
  TempFolder temp;
  const std::string folder = temp.file("notices");
  ChangeListener sneaky("../../escape", folder);
  EXPECT_FALSE(std::filesystem::exists(temp.file("escape")));
  EXPECT_EQ(ChangeNotice::post("../../escape", folder), 1u);
  EXPECT_EQ(sneaky.wait(2000ms), 1u);
}

TEST(ChangeNotice, RefusesAFolderOthersMayWriteInto) {
  TempFolder temp;
  const std::string folder = temp.file("open");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_THROW(ChangeListener("n", folder), FileError);
  EXPECT_THROW(ChangeListener("n", temp.file("missing/deeper")), FileError);
}

TEST(ChangeNotice, DefaultFolderFollowsTheRuntimeFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  EXPECT_EQ(ChangeNotice::defaultFolder(), "/run/user/4242/ovra-notices");
  ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
  EXPECT_EQ(ChangeNotice::defaultFolder(), "/tmp/ovra-notices-" + std::to_string(::geteuid()));
  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace ovra
