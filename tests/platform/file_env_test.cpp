/*
 * Exercises the file layer against the real system: error texts, path splitting, the calls of Env,
 * the bits of what it creates, who else may write an item, and the guards for descriptors and
 * locks. Most tests work in a TempFolder, which goes away with its contents when the test ends.
 * Env::posix() serves where real behaviour matters, FaultyEnv where calls are counted or made to
 * fail, and GroupDatabaseEnv where group membership must be chosen. Expected bits and members are
 * read through plain system calls where possible, so that Env is not checked against itself.
 */
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/file_descriptor.h"
#include "platform/file_error.h"
#include "platform/file_fault_env.h"
#include "platform/file_lock.h"
#include "platform/group_database_env.h"
#include "platform/whole_file.h"

namespace ovra {
namespace {

using testing::FaultyEnv;
using testing::GroupDatabaseEnv;
using testing::Op;
using testing::TempFolder;
using testing::writeBytes;

TEST(SystemErrorText, NeverReadsSuccess) {
  EXPECT_EQ(systemErrorText(ENOSPC), "No space left on device");
  // Zero is what a caller holds when no call set errno, as after a short write; FileError then
  // shows the detail it was given instead of a system text.
  EXPECT_NE(systemErrorText(0), "Success");
  EXPECT_EQ(FileError("write", "/x", 0, "wrote 3 of 9 bytes").what(),
            std::string("write /x: wrote 3 of 9 bytes"));
}

TEST(PathParts, FolderAndLastComponent) {
  struct Case {
    const char* path;
    const char* folder;
    const char* last;
  };
  // A path without a slash lies in ".", one directly under the root keeps "/" as its folder, and a
  // trailing slash is ignored, so "a/b/" splits like "a/b".
  const Case cases[] = {
      {"/a/b/c.json", "/a/b", "c.json"}, {"c.json", ".", "c.json"}, {"/c", "/", "c"},
      {"a/b/", "a", "b"},                {"./x", ".", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parentFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(lastComponent(c.path), c.last) << c.path;
  }
}

TEST(PosixEnv, StatusAndDirectoryCalls) {
  TempFolder folder;
  Env& env = Env::posix();
  writeBytes(folder.file("f"), "12345");
  FileStatus st;
  ASSERT_TRUE(env.stat(folder.file("f"), st).ok());
  EXPECT_EQ(st.size, 5u);
  EXPECT_TRUE(st.isRegularFile());
  EXPECT_EQ(env.stat(folder.file("missing"), st).error, ENOENT);
  // Linking a file onto its own name must report EEXIST: link never replaces a name that is there.
  EXPECT_EQ(env.link(folder.file("f"), folder.file("f")).error, EEXIST);
  ASSERT_TRUE(env.mkdir(folder.file("d"), 0755).ok());
  std::vector<std::string> names;
  ASSERT_TRUE(env.listDirectory(folder.path(), names).ok());
  // Just "f" and "d": the entries "." and ".." are left out of the listing.
  EXPECT_EQ(names.size(), 2u);
  EXPECT_TRUE(env.syncDirectory(folder.path()).ok());
  EXPECT_EQ(env.syncDirectory(folder.file("nope")).error, ENOENT);
}

// Permission bits as stat reads them: root may write whatever the bits say,
// so only the bits themselves show who else may write.
mode_t bitsOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    ADD_FAILURE() << "no " << path;
    // These bits equal no expected value in the table, so a missing item also fails the caller's
    // comparison.
    return 07777;
  }
  return st.st_mode & 07777;
}

// Every call that creates leaves out the group and other write bits whatever
// the umask, and a stricter umask takes its bits as well.
TEST(PosixEnv, CreatesNothingOthersMayWriteWhateverTheUmask) {
  struct Case {
    mode_t umask;
    mode_t file;    // asked 0666
    mode_t folder;  // asked 0777
  };
  // 0666 without the write bits 0022 is 0644 even under umask 0000; umask 0027 also takes the
  // others' read bit, giving 0640, and turns 0777 into 0750.
  const Case cases[] = {
      {0000, 0644, 0755}, {0002, 0644, 0755}, {0022, 0644, 0755},
      {0027, 0640, 0750}, {0077, 0600, 0700},
  };
  Env& env = Env::posix();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    TempFolder temp;
    std::optional<mode_t> unnamed;  // an O_TMPFILE file, where the file system has them
    // The umask belongs to the whole process, so it is put back before anything is checked, and no
    // ASSERT stands in between that could return early and leave it changed.
    const mode_t before = ::umask(c.umask);
    {
      FileDescriptor opened = FileDescriptor::open(
          env, temp.file("opened"), O_WRONLY | O_CREAT | O_EXCL, 0666, nullptr);
      env.mkdir(temp.file("made"), 0777);
      env.makeFolders(temp.file("deep/deeper"), 0777);
      FileDescriptor folder = FileDescriptor::open(env, temp.path(), O_RDONLY | O_DIRECTORY, 0, nullptr);
      SysResult at = env.openAt(folder.get(), "openedAt", O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (at.ok()) env.close(static_cast<int>(at.value));
      env.mkdirAt(folder.get(), "madeAt", 0777);
      // Such a file has no name for bitsOf to look up, so its bits are read through the descriptor
      // before it is closed. Where the open fails, `unnamed` stays empty and the check below is
      // skipped.
      SysResult hidden = env.openAt(folder.get(), ".", O_TMPFILE | O_WRONLY, 0666);
      FileStatus status;
      if (hidden.ok() && env.fstat(static_cast<int>(hidden.value), status).ok()) {
        unnamed = status.permissions();
      }
      if (hidden.ok()) env.close(static_cast<int>(hidden.value));
      writeFileAtomically(temp.file("whole"), "x", env);
    }
    ::umask(before);
    for (const char* file : {"opened", "openedAt", "whole"}) {
      EXPECT_EQ(bitsOf(temp.file(file)), c.file) << file;
    }
    if (unnamed) {
      EXPECT_EQ(*unnamed, c.file) << "O_TMPFILE";
    }
    // "deep" is made only on the way to "deep/deeper", and must follow the same rule.
    for (const char* folder : {"made", "madeAt", "deep", "deep/deeper"}) {
      EXPECT_EQ(bitsOf(temp.file(folder)), c.folder) << folder;
    }
  }
}

// A group write bit is the owner's own when the owner is the group's one
// member (a user private group); another member, no member at all or a
// group nobody knows leaves the file open to others, as the other write bit
// always does.
TEST(FileStatus, OthersMayWriteUnlessTheGroupIsTheOwnersAlone) {
  using Members = GroupDatabaseEnv::Members;
  using Users = GroupDatabaseEnv::Users;
  const std::uint32_t me = ::geteuid(), other = testing::anotherUser();
  constexpr std::uint32_t kGroup = 4242;
  struct Case {
    const char* name;
    std::uint32_t bits;
    Members members;
    bool othersMayWrite;
  };
  const Case cases[] = {
      {"no group or other write", 0755, Users{other}, false},
      {"group write, the owner's group alone", 0775, Users{me}, false},
      {"group write, the owner and another", 0775, Users{me, other}, true},
      {"group write, another user's group", 0775, Users{other}, true},
      {"group write, a group with no member", 0775, Users{}, true},
      {"group write, a group nobody knows", 0775, std::nullopt, true},
      {"other write, the owner's group alone", 0757, Users{me}, true},
      {"other write only", 0702, Users{me}, true},
  };
  for (const Case& c : cases) {
    // The callback answers for the group database, so group 4242 need not exist, and it checks
    // that the file's own group is the one asked about.
    GroupDatabaseEnv env([&](std::uint32_t group) {
      EXPECT_EQ(group, kGroup) << c.name;
      return c.members;
    });
    FileStatus status;
    status.mode = S_IFDIR | c.bits;
    status.owner = me;
    status.group = kGroup;
    EXPECT_EQ(status.othersMayWrite(env), c.othersMayWrite) << c.name;
    // While the owner is this process's user, being private is exactly the opposite of others
    // being able to write.
    EXPECT_EQ(status.isPrivate(env), !c.othersMayWrite) << c.name;
    status.owner = other;  // another user's is never private, whatever its bits
    EXPECT_FALSE(status.isPrivate(env)) << c.name;
  }
}

// The real databases: a user belongs to their primary group, every member a
// group lists belongs to it, and a group nobody knows is an error.
TEST(PosixEnv, GroupMembersComeFromTheUserAndGroupDatabases) {
  Env& env = Env::posix();
  std::vector<std::uint32_t> members;
  const uid_t me = ::geteuid();
  // A user id without an entry in the user database has no known primary group, so this part is
  // skipped.
  if (const struct passwd* entry = ::getpwuid(me); entry != nullptr) {
    const gid_t primary = entry->pw_gid;
    ASSERT_TRUE(env.groupMembers(primary, members).ok());
    EXPECT_NE(std::find(members.begin(), members.end(), me), members.end());
  }
  // Each group's listed members, read before any other lookup moves the walk.
  std::vector<std::pair<gid_t, std::vector<std::string>>> listed;
  ::setgrent();
  while (const struct group* entry = ::getgrent()) {
    std::vector<std::string> names;
    // The entry lives in storage the next lookup may overwrite, so the names are copied out.
    for (char** name = entry->gr_mem; *name != nullptr; ++name) names.emplace_back(*name);
    if (!names.empty()) listed.emplace_back(entry->gr_gid, std::move(names));
  }
  ::endgrent();
  for (const auto& [group, names] : listed) {
    const SysResult found = env.groupMembers(group, members);
    for (const std::string& name : names) {
      const struct passwd* user = ::getpwnam(name.c_str());
      if (user == nullptr) {
        EXPECT_EQ(found.error, EINVAL) << name;  // a member nobody knows: no answer
      } else {
        ASSERT_TRUE(found.ok()) << group;
        EXPECT_NE(std::find(members.begin(), members.end(), user->pw_uid), members.end()) << name;
      }
    }
  }
  for (const gid_t unknown : {gid_t{2147480001}, gid_t{1999999989}}) {
    if (::getgrgid(unknown) != nullptr) continue;
    // Starts with an entry so that the check below shows a failed lookup empties the list.
    members = {1};
    EXPECT_EQ(env.groupMembers(unknown, members).error, ENOENT);
    EXPECT_TRUE(members.empty());
  }
}

TEST(FileDescriptor, ClosesOnEveryPath) {
  TempFolder folder;
  writeBytes(folder.file("f"), "x");
  FaultyEnv env;
  {
    // Starts at -1 to show that a successful open sets the error to 0.
    int error = -1;
    FileDescriptor fd = FileDescriptor::open(env, folder.file("f"), O_RDONLY, 0, &error);
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(error, 0);
    FileDescriptor moved = std::move(fd);
    EXPECT_FALSE(fd.valid());
  }
  // Two guards went out of scope but one close was made: the moved-from guard no longer owns the
  // descriptor.
  EXPECT_EQ(env.calls(Op::close), 1);
  int error = 0;
  FileDescriptor missing = FileDescriptor::open(env, folder.file("none"), O_RDONLY, 0, &error);
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(error, ENOENT);
}

// The lock excludes another process until the guard goes away.
TEST(FileLock, ExcludesOtherProcessesUntilReleased) {
  TempFolder folder;
  const std::string path = folder.file("lock");
  writeBytes(path, "");
  Env& env = Env::posix();
  int error = 0;
  FileDescriptor fd = FileDescriptor::open(env, path, O_RDWR, 0, &error);
  ASSERT_TRUE(fd.valid());

  // The child opens the path anew because a flock belongs to the open file: the descriptor
  // inherited over fork would share the parent's lock and never conflict. LOCK_NB makes it report
  // at once instead of waiting, and _exit skips the parent's destructors, which would remove the
  // folder.
  auto otherProcessCanLock = [&] {
    pid_t pid = ::fork();
    if (pid == 0) {
      int other = ::open(path.c_str(), O_RDWR);
      _exit(::flock(other, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  {
    FileLock lock;
    ASSERT_EQ(FileLock::acquire(env, fd.get(), FileLock::Mode::exclusive, lock), 0);
    EXPECT_TRUE(lock.held());
    EXPECT_FALSE(otherProcessCanLock());
  }
  // `fd` is still open here, so it was the guard's end that released the lock, not a close.
  EXPECT_TRUE(otherProcessCanLock());

  FaultyEnv faulty;
  faulty.inject(Op::flock, testing::Fault::fail(ENOLCK));
  FileLock lock;
  // A failed flock comes back as its errno, and the guard stays empty.
  EXPECT_EQ(FileLock::acquire(faulty, fd.get(), FileLock::Mode::exclusive, lock), ENOLCK);
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace ovra
