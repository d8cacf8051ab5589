/*
 * Exercises notices between processes that are carried by sockets in a folder. A listener makes a
 * folder for its name below the notice folder and binds a socket there; a post looks up the same
 * folder, sends to each socket in it and returns how many it reached. The file system is the only
 * state the two sides share, so a listener must exist before the post that is to reach it. Much of
 * the code deals with what else may lie in those folders: dead sockets, other files, links, and
 * folders that belong to somebody else.
 */
#include "platform/change_notice.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_error.h"
#include "platform/file_fault_env.h"

namespace ovra {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

// Looks through all levels, because the sockets lie in a folder per name and not in the notice
// folder itself.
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
  // The wait above has already consumed the notice, so nothing is left to take.
  EXPECT_EQ(first.take(), 0u);

  ChangeNotice::post("app.group.journal-changed", folder);
  ChangeNotice::post("app.group.journal-changed", folder);
  // Notices are counted, not merged: both posts were sent before this wait, which returns them
  // together.
  EXPECT_EQ(first.wait(2000ms), 2u);
}

TEST(ChangeNotice, PostWithoutListenersReachesNobodyAndWaitTimesOut) {
  TempFolder temp;
  // A notice folder that was never made is no error for a post; there is simply nobody to reach.
  EXPECT_EQ(ChangeNotice::post("x.journal-changed", temp.file("never-made")), 0u);
  ChangeListener listener("x.journal-changed", temp.path());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(listener.wait(50ms), 0u);
  // Ten milliseconds less than the timeout, as leeway for the clock.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);
}

TEST(ChangeNotice, ReachesAListenerInAnotherProcess) {
  TempFolder temp;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit in every case, so that it neither runs the remaining tests nor
  // destroys its copy of temp, which would delete the folder under the parent.
  if (child == 0) {
    ::close(ready[0]);
    ChangeListener listener("shared.journal-changed", temp.path());
    const char go = 1;
    // Sent only once the listener exists. A post made before that would reach nobody.
    if (::write(ready[1], &go, 1) != 1) ::_exit(3);
    ::_exit(listener.wait(5000ms) == 1 ? 0 : 1);
  }
  ::close(ready[1]);
  // Blocks until the child is ready. The parent has closed its own write end, so if the child dies
  // early the read returns 0 and the test fails instead of hanging.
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
    // Placed beside the live socket, because a post looks only in the folder of its own name.
    if (entry.is_socket()) stalePath = entry.path().parent_path().string() + "/stale";
  }
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  // Zeroed first, as copy writes no terminator after the path.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  stalePath.copy(address.sun_path, stalePath.size());
  // Closing the descriptor does not remove the file a bind has made, so the socket stays behind
  // just as it would after a crash.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  EXPECT_EQ(socketCount(temp.path()), 2u);

  // The dead socket is not counted as reached, and the post removes it while the live one stays.
  EXPECT_EQ(ChangeNotice::post("n", temp.path()), 1u);
  EXPECT_EQ(socketCount(temp.path()), 1u);
  EXPECT_EQ(live.wait(2000ms), 1u);
}

TEST(ChangeNotice, NamesNeverBecomePaths) {
  TempFolder temp;
  const std::string folder = temp.file("notices");
  ChangeListener sneaky("../../escape", folder);
  EXPECT_FALSE(std::filesystem::exists(temp.file("escape")));
  // The odd name still works as a name: listener and post arrive at the same folder for it.
  EXPECT_EQ(ChangeNotice::post("../../escape", folder), 1u);
  EXPECT_EQ(sneaky.wait(2000ms), 1u);
}

TEST(ChangeNotice, RefusesAFolderOthersMayWriteInto) {
  TempFolder temp;
  const std::string folder = temp.file("open");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // Set separately because mkdir's mode is reduced by the umask, which could take away the very
  // bits this test needs.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_THROW(ChangeListener("n", folder), FileError);
  // Only the notice folder itself is made; a missing parent is an error.
  EXPECT_THROW(ChangeListener("n", temp.file("missing/deeper")), FileError);
}

// Whatever the umask, the folders and a listener's socket are nobody else's
// to write (read with lstat: root may write anything), and a post still
// reaches the listener.
TEST(ChangeNotice, MakesNothingOthersMayWriteWhateverTheUmask) {
  TempFolder temp;
  const std::string folder = temp.file("notices");
  // Optional so that the listener can be created inside the try block and still live after the
  // umask is restored.
  std::optional<ChangeListener> listener;
  // The umask belongs to the whole process. The error is caught below so that the old value is put
  // back either way.
  const mode_t before = ::umask(0);
  try {
    listener.emplace("n", folder);
  } catch (const FileError& error) {
    ADD_FAILURE() << error.what();
  }
  ::umask(before);
  ASSERT_TRUE(listener);
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat st {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    made.push_back(entry.path().filename().string());
    // 022 are the write bits of the group and of everyone else.
    EXPECT_EQ(st.st_mode & 022, 0u) << entry.path();
  }
  EXPECT_EQ(made.size(), 2u);  // the name's folder and the socket in it
  EXPECT_EQ(ChangeNotice::post("n", folder), 1u);
  EXPECT_EQ(listener->wait(2000ms), 1u);
}

TEST(ChangeNotice, DefaultFolderIsTheUsersOwn) {
  struct Case {
    std::map<std::string, std::string> variables;
    std::string folder;
  };
  // The runtime folder comes first, then the cache folder, then .cache in the home folder. A
  // relative path counts as not set, so "relative/dir" gives way to "/c", and with only a relative
  // HOME the result is empty.
  const std::vector<Case> cases = {
      {{{"XDG_RUNTIME_DIR", "/run/user/4242"}, {"HOME", "/home/u"}}, "/run/user/4242/ovra-notices"},
      {{{"XDG_RUNTIME_DIR", "relative/dir"}, {"XDG_CACHE_HOME", "/c"}}, "/c/ovra-notices"},
      {{{"XDG_CACHE_HOME", "cache"}, {"HOME", "/home/u"}}, "/home/u/.cache/ovra-notices"},
      {{{"HOME", "home"}}, ""},
  };
  for (const Case& c : cases) {
    // The variables come from a map, so the test does not have to change the environment of the
    // process.
    const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
      auto found = c.variables.find(name);
      if (found == c.variables.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(ChangeNotice::defaultFolder(lookup), c.folder);
  }
  // The empty folder means there is no place for notices, and a post to it reaches nobody.
  EXPECT_EQ(ChangeNotice::post("n", ""), 0u);
}

// A socket address holds at most 107 bytes; the folder may lie deeper.
TEST(ChangeNotice, WorksInAFolderDeeperThanASocketAddressHolds) {
  TempFolder temp;
  std::string folder = temp.path();
  // Each level is made by hand, since the listener creates only the last folder of its path.
  while (folder.size() < 200) {
    folder += "/" + std::string(40, 'd');
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  }
  ChangeListener listener("deep", folder + "/notices");
  EXPECT_EQ(ChangeNotice::post("deep", folder + "/notices"), 1u);
  EXPECT_EQ(listener.wait(2000ms), 1u);
}

// What another local user can leave at the notice folder's path, or inside
// it, is never followed, and a post touches nothing but sockets.
TEST(ChangeNotice, PostsTouchOnlySocketsOfTheUsersOwnFolders) {
  TempFolder temp;
  const std::string victim = temp.file("victim");
  ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
  testing::writeBytes(victim + "/keep.txt", "mine");
  const std::string folder = temp.file("notices");
  ChangeListener live("n", folder);
  std::string nameFolder;
  // The folder for "n" is the only entry, so listing the notice folder finds it without knowing
  // how names are turned into folder names.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) nameFolder = entry.path();
  // A regular file, a link to one and a link to a folder beside the socket.
  testing::writeBytes(nameFolder + "/file", "x");
  ASSERT_EQ(::symlink((victim + "/keep.txt").c_str(), (nameFolder + "/link").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), (nameFolder + "/folder").c_str()), 0);
  EXPECT_EQ(ChangeNotice::post("n", folder), 1u);
  for (const char* name : {"/file", "/link", "/folder"}) {
    // symlink_status looks at the link itself; following it would only show that the target
    // exists.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(nameFolder + name))) << name;
  }
  EXPECT_EQ(testing::readBytes(victim + "/keep.txt"), "mine");

  // The notice folder or the name's folder as a link, or owned by another user.
  const std::string linked = temp.file("linked");
  ASSERT_EQ(::symlink(folder.c_str(), linked.c_str()), 0);
  EXPECT_EQ(ChangeNotice::post("n", linked), 0u);
  EXPECT_THROW(ChangeListener("n", linked), FileError);
  const std::string other = temp.file("other");
  ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
  // The same folder name in another notice folder, this time as a link to the real one: a post
  // must refuse the link although it leads to a live listener.
  const std::string key = std::filesystem::path(nameFolder).filename();
  ASSERT_EQ(::symlink(nameFolder.c_str(), (other + "/" + key).c_str()), 0);
  EXPECT_EQ(ChangeNotice::post("n", other), 0u);
  // With the link gone, the owner is the only thing left that can make the next calls refuse.
  ASSERT_EQ(::unlink((other + "/" + key).c_str()), 0);
  if (::geteuid() == 0) {  // only root gives a folder away
    ASSERT_EQ(::chown(other.c_str(), testing::anotherUser(), testing::anotherUser()), 0);
    EXPECT_EQ(ChangeNotice::post("n", other), 0u);
    EXPECT_THROW(ChangeListener("n", other), FileError);
  }
  // Exactly one notice: the posts by way of links never arrived.
  EXPECT_EQ(live.wait(2000ms), 1u);
}

// Another user swaps a link at the notice folder's path, in a loop, between
// the user's real folder and one whose name folder leads into the user's
// files, while the user posts: none of those files goes.
TEST(ChangeNotice, ALinkSwappedAtTheFolderWhilePostingTouchesNothing) {
  TempFolder temp;
  const std::string real = temp.file("real");
  ChangeListener live("n", real);
  std::string key;
  for (const auto& entry : std::filesystem::directory_iterator(real)) key = entry.path().filename();

  const std::string victim = temp.file("victim");
  ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
  // A known number of files, so that a single lost one shows in the count at the end.
  for (int i = 0; i < 40; ++i) testing::writeBytes(victim + "/f" + std::to_string(i), "x");
  const std::string evil = temp.file("evil");
  ASSERT_EQ(::mkdir(evil.c_str(), 0700), 0);
  // Carries the name folder's own name, so a post that followed the swapped link would end up
  // among these files.
  ASSERT_EQ(::symlink(victim.c_str(), (evil + "/" + key).c_str()), 0);

  const std::string path = temp.file("notices");
  ASSERT_EQ(::symlink(real.c_str(), path.c_str()), 0);
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    for (int i = 0; !done; ++i) {
      // The new link is made under a second name and renamed over the path, which replaces it in
      // one step: the path is never missing while a post looks at it.
      const std::string next = path + ".next";
      ::unlink(next.c_str());
      ::symlink((i % 2 == 0 ? evil : real).c_str(), next.c_str());
      ::rename(next.c_str(), path.c_str());
    }
  });
  for (int i = 0; i < 200; ++i) ChangeNotice::post("n", path);
  // The swapper loops until this is set, so it has to come before the join.
  done = true;
  swapper.join();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(victim),
                          std::filesystem::directory_iterator()),
            40);
}

}  // namespace
}  // namespace ovra
