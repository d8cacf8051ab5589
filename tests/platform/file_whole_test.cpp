#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_fault_env.h"
#include "platform/whole_file.h"

namespace ovra {
namespace {

using testing::Fault;
using testing::FaultyEnv;
using testing::Op;
using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

mode_t currentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST(WriteFileAtomically, CreatesAndReplacesWithDefaultPermissions) {
  TempFolder folder;
  const std::string path = folder.file("boards.json");
  writeFileAtomically(path, "{\"a\":1}");
  EXPECT_EQ(readBytes(path), "{\"a\":1}");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Never writable by group or others; the umask may take more.
  EXPECT_EQ(st.st_mode & 0777, 0644 & ~currentUmask());

  writeFileAtomically(path, "");
  EXPECT_EQ(readBytes(path), "");
  writeFileAtomically(path, std::string(200000, 'x'));
  EXPECT_EQ(readBytes(path).size(), 200000u);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"boards.json"});
}

TEST(WriteFileAtomically, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
  TempFolder folder;
  writeBytes(folder.file("elsewhere"), "keep");
  ASSERT_EQ(::symlink(folder.file("elsewhere").c_str(), folder.file("link").c_str()), 0);
  writeFileAtomically(folder.file("link"), "new");
  EXPECT_EQ(readBytes(folder.file("elsewhere")), "keep");
  EXPECT_EQ(readBytes(folder.file("link")), "new");
}

// Every failure before the rename leaves the old file byte for byte and no
// temporary file; the error names the cause and never reads "Success".
TEST(WriteFileAtomically, FailuresLeaveTheEarlierFileAndNoTemporary) {
  struct Case {
    const char* name;
    Op op;
    Fault fault;
    int expectedError;
    const char* textHas;
  };
  const Case cases[] = {
      {"create fails", Op::open, Fault::fail(EACCES), EACCES, "Permission denied"},
      {"disk full", Op::write, Fault::fail(ENOSPC), ENOSPC, "No space left"},
      {"write stops without errno", Op::write, Fault::shortBy(0), 0, "short"},
      {"short then error", Op::write, Fault::shortBy(3, 0, 1), EIO, "Input/output"},
      {"fsync fails", Op::fsync, Fault::fail(EIO), EIO, "Input/output"},
      {"close fails", Op::close, Fault::fail(EIO), EIO, "Input/output"},
      {"rename fails", Op::rename, Fault::fail(EXDEV), EXDEV, "cross-device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.file("state.json");
    writeBytes(path, "old contents");
    FaultyEnv env;
    env.inject(c.op, c.fault);
    // A write that stops short is followed by one that fails.
    if (c.fault.shortTo && *c.fault.shortTo > 0) env.inject(Op::write, Fault::fail(EIO));
    try {
      writeFileAtomically(path, "new contents that are longer", env);
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.error(), c.expectedError);
      EXPECT_NE(std::string(e.what()).find(c.textHas), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("Success"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readBytes(path), "old contents");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"state.json"});
  }
}

TEST(WriteFileAtomically, FlushesFileBeforeRenameAndFolderAfter) {
  TempFolder folder;
  FaultyEnv env;
  writeFileAtomically(folder.file("a.json"), "x", env);
  EXPECT_EQ(env.calls(Op::fsync), 2);  // the temporary file and the folder
  EXPECT_EQ(env.calls(Op::rename), 1);

  // A folder that cannot be flushed for lack of support is no failure; an I/O
  // error there is reported, with the new contents already in place.
  env.inject(Op::fsync, Fault::fail(EINVAL, 1, 1));
  EXPECT_NO_THROW(writeFileAtomically(folder.file("a.json"), "y", env));
  env.inject(Op::fsync, Fault::fail(EIO, 1, 1));
  EXPECT_THROW(writeFileAtomically(folder.file("a.json"), "z", env), FileError);
  EXPECT_EQ(readBytes(folder.file("a.json")), "z");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"a.json"});
}

TEST(WriteFileAtomically, MissingFolderIsAnError) {
  TempFolder folder;
  try {
    writeFileAtomically(folder.file("no/such/file.json"), "x");
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_EQ(e.error(), ENOENT);
  }
}

TEST(ReadFile, MissingIsAbsentOtherFailuresThrow) {
  TempFolder folder;
  EXPECT_EQ(readFile(folder.file("missing")), std::nullopt);
  writeBytes(folder.file("f"), std::string("a\0b", 3));
  EXPECT_EQ(readFile(folder.file("f")), std::string("a\0b", 3));
  try {
    readFile(folder.path());
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_EQ(e.error(), EISDIR);
  }
  FaultyEnv env;
  env.inject(Op::read, Fault::fail(EIO));
  EXPECT_THROW(readFile(folder.file("f"), env), FileError);
  EXPECT_EQ(env.calls(Op::close), 1);  // closed on the error path too
}

// Whatever is at the path, a read never blocks: a FIFO with no writer (which a
// blocking open would wait on forever) and a device fail at once with
// FileError, the descriptor closed; a folder fails as it always has.
TEST(ReadFile, NonRegularFilesFailWithoutBlocking) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/null", folder.file("device").c_str()), 0);
  ::alarm(20);  // a hang ends the test binary instead of the whole run
  for (const char* name : {"fifo", "device"}) {
    SCOPED_TRACE(name);
    FaultyEnv env;
    try {
      readFile(folder.file(name), env);
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.description(), "open " + folder.file(name) + ": not a regular file");
    }
    EXPECT_EQ(env.calls(Op::open), env.calls(Op::close));
    EXPECT_EQ(env.calls(Op::read), 0);
  }
  ::alarm(0);
  try {
    readFile(folder.path());
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_EQ(e.description(), "read " + folder.path() + ": Is a directory");
  }
  EXPECT_EQ(openRegularFile(folder.file("missing"), O_RDONLY, 0, Env::posix()), std::nullopt);
}

}  // namespace
}  // namespace ovra
