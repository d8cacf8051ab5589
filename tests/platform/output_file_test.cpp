/*
 * Checks that writeOutputFile follows symbolic links to their end and writes there, leaving the
 * links themselves in place. Real links in a temporary folder are used, and readFile shows where
 * the contents arrived.
 */
#include "platform/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/file_error.h"
#include "platform/file_fault_env.h"
#include "platform/whole_file.h"

namespace ovra {
namespace {

using testing::TempFolder;

bool isLink(const std::string& path) {
  // lstat looks at the link itself; stat would follow it and never report a link. A missing path
  // gives false.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(OutputFile, WritesAtTheEndOfAChainOfLinksAndKeepsTheLinks) {
  TempFolder temp;
  ASSERT_EQ(::mkdir(temp.file("sub").c_str(), 0700), 0);
  // out -> sub/middle (relative to out's folder) -> end (relative to sub).
  ASSERT_EQ(::symlink("sub/middle", temp.file("out").c_str()), 0);
  // sub/end does not exist yet, so the first write goes through dangling links and has to create
  // the file.
  ASSERT_EQ(::symlink("end", temp.file("sub/middle").c_str()), 0);
  writeOutputFile(temp.file("out"), "first");
  EXPECT_EQ(readFile(temp.file("sub/end")), "first");
  writeOutputFile(temp.file("out"), "second");  // a regular file now: replaced
  EXPECT_EQ(readFile(temp.file("sub/end")), "second");
  EXPECT_TRUE(isLink(temp.file("out")));
  EXPECT_TRUE(isLink(temp.file("sub/middle")));
}

TEST(OutputFile, RefusesFoldersAndEndlessLinks) {
  TempFolder temp;
  ASSERT_EQ(::symlink("loop", temp.file("loop").c_str()), 0);
  ASSERT_EQ(::symlink(temp.path().c_str(), temp.file("to-folder").c_str()), 0);
  for (const char* name : {"loop", "to-folder"}) {
    try {
      writeOutputFile(temp.file(name), "x");
      ADD_FAILURE() << name << " was written";
    } catch (const FileError& error) {
      // A link to itself never ends and gives ELOOP; a link that ends at a folder gives EISDIR.
      EXPECT_EQ(error.error(), std::string(name) == "loop" ? ELOOP : EISDIR) << name;
    }
    // A refused write must not have replaced the link with a file.
    EXPECT_TRUE(isLink(temp.file(name))) << name;
  }
}

}  // namespace
}  // namespace ovra
