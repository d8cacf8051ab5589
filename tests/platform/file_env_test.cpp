#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/file_descriptor.h"
#include "platform/file_error.h"
#include "platform/file_fault_env.h"
#include "platform/file_lock.h"
#include "platform/whole_file.h"

namespace ovra {
namespace {

using testing::FaultyEnv;
using testing::Op;
using testing::TempFolder;
using testing::writeBytes;

TEST(SystemErrorText, NeverReadsSuccess) {
  EXPECT_EQ(systemErrorText(ENOSPC), "No space left on device");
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
  EXPECT_EQ(env.link(folder.file("f"), folder.file("f")).error, EEXIST);
  ASSERT_TRUE(env.mkdir(folder.file("d"), 0755).ok());
  std::vector<std::string> names;
  ASSERT_TRUE(env.listDirectory(folder.path(), names).ok());
  EXPECT_EQ(names.size(), 2u);
  EXPECT_TRUE(env.syncDirectory(folder.path()).ok());
  EXPECT_EQ(env.syncDirectory(folder.file("nope")).error, ENOENT);
}

TEST(FileDescriptor, ClosesOnEveryPath) {
  TempFolder folder;
  writeBytes(folder.file("f"), "x");
  FaultyEnv env;
  {
    int error = -1;
    FileDescriptor fd = FileDescriptor::open(env, folder.file("f"), O_RDONLY, 0, &error);
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(error, 0);
    FileDescriptor moved = std::move(fd);
    EXPECT_FALSE(fd.valid());
  }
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
  EXPECT_TRUE(otherProcessCanLock());

  FaultyEnv faulty;
  faulty.inject(Op::flock, testing::Fault::fail(ENOLCK));
  FileLock lock;
  EXPECT_EQ(FileLock::acquire(faulty, fd.get(), FileLock::Mode::exclusive, lock), ENOLCK);
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace ovra
