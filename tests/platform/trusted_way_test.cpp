// The way to a folder: walked name by name over descriptors, refused where
// another user could have renamed an entry away and put a link in its place
// (a folder all may write that is not sticky, or another user's entry in a
// sticky one), and otherwise resolved as the kernel resolves it (links
// nested, relative and absolute, "." and "..", the bound on links).
#include "platform/trusted_way.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/faked_status_env.h"
#include "platform/file_fault_env.h"
#include "platform/whole_file.h"

namespace ovra {
namespace {

using testing::anotherUser;
using testing::FakedStatusEnv;
using testing::TempFolder;

// What a walk must come to: the folder at `reaches`, or a refusal, or an errno.
struct Reaches {
  std::string folder;  // under the tree
};
using Outcome = std::variant<Reaches, UntrustedWay, WayError>;

// A tree of real folders and links under a fresh temporary folder; the
// owners and modes a test needs but cannot set are faked by `env`:
//   home/            the user's data home: shared/, a file, and links
//   private/         another private folder of the user's
//   synced/shared/   a synced folder a link may lead to
//   open/            all may write, not sticky: shared/, next -> ../synced/shared
//   sticky/          all may write, sticky (as /tmp): mine/, theirs/ (another
//                    user's folder), and links of the user's, of root's and of
//                    another user's
//   lent/shared/     lent/ is another user's folder, open only to its owner
//   lentsticky/mine/ lentsticky/ is another user's, all may write, sticky
class TrustedWayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::filesystem::canonical(temp_.path()).string();
    for (const char* folder : {"home", "home/shared", "private", "synced", "synced/shared", "open",
                               "open/shared", "sticky", "sticky/mine", "sticky/theirs", "lent",
                               "lent/shared", "lentsticky", "lentsticky/mine"}) {
      ASSERT_EQ(::mkdir(at(folder).c_str(), 0700), 0) << folder;
    }
    testing::writeBytes(at("home/file"), "");
    link(at("synced/shared"), "home/linked");
    link(at("open/next"), "home/viaopen");
    link("../synced/shared", "open/next");
    link("../synced/./shared", "home/up");
    link("loop", "home/loop");
    link("nowhere", "home/dangling");
    link(at("private"), "sticky/planted");
    link(at("synced/shared"), "sticky/mylink");
    link(at("synced/shared"), "sticky/rootlink");
    link("../sticky/mylink", "home/intosticky");
    // c0 -> c1 -> ... -> c39 -> shared: 40 links; c40 -> c0 one more.
    for (int i = 0; i < kMostLinks; ++i) {
      link(i + 1 < kMostLinks ? std::string("c").append(std::to_string(i + 1)) : "shared",
           std::string("home/c").append(std::to_string(i)));
    }
    link("c0", std::string("home/c").append(std::to_string(kMostLinks)));

    env_.fakePermissions(at("open"), 0777);
    env_.fakePermissions(at("sticky"), 01777);
    env_.fakeOwner(at("sticky/theirs"), anotherUser());
    env_.fakeOwner(at("sticky/planted"), anotherUser());
    env_.fakeOwner(at("sticky/rootlink"), 0);
    env_.fakeOwner(at("lent"), anotherUser());
    env_.fakePermissions(at("lent"), 0500);
    env_.fakeOwner(at("lentsticky"), anotherUser());
    env_.fakePermissions(at("lentsticky"), 01777);
  }

  std::string at(const std::string& name) const { return base_ + "/" + name; }
  void link(const std::string& text, const std::string& name) {
    ASSERT_EQ(::symlink(text.c_str(), at(name).c_str()), 0) << name;
  }

  // The walk's outcome, with a reached folder named by its place in the tree.
  Outcome walk(const std::string& path) {
    TrustedWay way = openByTrustedWay(path, env_);
    if (auto* untrusted = std::get_if<UntrustedWay>(&way)) return *untrusted;
    if (auto* error = std::get_if<WayError>(&way)) return *error;
    const FileDescriptor& fd = std::get<FileDescriptor>(way);
    std::vector<std::string> names;
    EXPECT_TRUE(env_.listDirectoryAt(fd.get(), names).ok()) << "not open for reading: " << path;
    struct stat opened {};
    EXPECT_EQ(::fstat(fd.get(), &opened), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base_)) {
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) == 0 && st.st_dev == opened.st_dev &&
          st.st_ino == opened.st_ino) {
        return Reaches{entry.path().string().substr(base_.size() + 1)};
      }
    }
    return Reaches{"(outside the tree)"};
  }

  UntrustedWay refused(const std::string& folder, const std::string& cause) const {
    return UntrustedWay{at(folder), cause};
  }

  TempFolder temp_;
  std::string base_;
  FakedStatusEnv env_;
};

std::string describe(const Outcome& outcome) {
  if (const auto* reaches = std::get_if<Reaches>(&outcome)) return "reaches " + reaches->folder;
  if (const auto* untrusted = std::get_if<UntrustedWay>(&outcome)) {
    return "refused " + untrusted->folder + ": " + untrusted->cause;
  }
  return std::string("fails: ").append(systemErrorText(std::get<WayError>(outcome).error));
}

TEST_F(TrustedWayTest, WaysAnotherUserCouldHaveChangedAreRefused) {
  const std::string notSticky(UntrustedWay::notSticky);
  struct Case {
    const char* what;
    std::string path;
    Outcome expected;
  };
  const Case cases[] = {
      {"the user's own folder in a folder all may write, not sticky", at("open/shared"),
       refused("open", notSticky)},
      {"a link chain through a folder all may write, not sticky", at("home/viaopen"),
       refused("open", notSticky)},
      {"another user's link in a sticky folder", at("sticky/planted"),
       refused("sticky", UntrustedWay::entryOfAnotherUser("planted"))},
      {"another user's folder in a sticky folder", at("sticky/theirs"),
       refused("sticky", UntrustedWay::entryOfAnotherUser("theirs"))},
      {"the user's folder in another user's folder, whatever its bits", at("lent/shared"),
       refused("lent", std::string(UntrustedWay::anotherUsers))},
      {"the user's folder in another user's sticky folder", at("lentsticky/mine"),
       refused("lentsticky", std::string(UntrustedWay::anotherUsers))},
      {"a private data home", at("home/shared"), Reaches{"home/shared"}},
      {"the user's own folder in a sticky folder", at("sticky/mine"), Reaches{"sticky/mine"}},
      {"the user's own link in a sticky folder", at("sticky/mylink"), Reaches{"synced/shared"}},
      {"root's link in a sticky folder", at("sticky/rootlink"), Reaches{"synced/shared"}},
      {"a relative link into the sticky folder, the user's own", at("home/intosticky"),
       Reaches{"synced/shared"}},
      {"a link to a private synced folder", at("home/linked"), Reaches{"synced/shared"}},
      {"a folder all may write, at the end of the way: the caller judges it", at("open"),
       Reaches{"open"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(walk(c.path)), describe(c.expected)) << c.what;
  }
}

TEST_F(TrustedWayTest, NamesMeanWhatTheKernelMakesOfThem) {
  // PATH_MAX bytes with the NUL, each name short: too long for the system.
  std::string tooLong = "/";
  while (tooLong.size() + at("home/shared").size() < 4096) tooLong += "./";
  tooLong += at("home/shared");
  struct Case {
    const char* what;
    std::string path;
    Outcome expected;
  };
  const Case cases[] = {
      {"a relative link with \"..\" and \".\"", at("home/up"), Reaches{"synced/shared"}},
      {"\"..\" after a link: the parent of where it led", at("home/linked/.."), Reaches{"synced"}},
      {"\"..\" after a link, then on", at("home/linked/../../home/./shared/"),
       Reaches{"home/shared"}},
      {"doubled slashes", base_ + "//home///shared", Reaches{"home/shared"}},
      {"\"..\" above \"/\" stays at \"/\"", "/../.." + at("home/shared"), Reaches{"home/shared"}},
      {"40 links in a row", at("home/c0"), Reaches{"home/shared"}},
      {"41 links in a row", at("home/c40"), WayError{ELOOP}},
      {"a link to itself", at("home/loop"), WayError{ELOOP}},
      {"a link to nothing", at("home/dangling"), WayError{ENOENT}},
      {"a missing folder", at("home/missing"), WayError{ENOENT}},
      {"a file on the way", at("home/file/x"), WayError{ENOTDIR}},
      {"a file at the end", at("home/file"), WayError{ENOTDIR}},
      {"an empty path", "", WayError{ENOENT}},
      {"a path longer than the system takes", tooLong, WayError{ENAMETOOLONG}},
      {"a path just short enough", tooLong.substr(2), Reaches{"home/shared"}},
      {"a path up to a NUL", at("home/shared") + std::string("\0/x", 3), Reaches{"home/shared"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(walk(c.path)), describe(c.expected)) << c.what;
  }
  // A folder open in this process, by the path its descriptor shows
  // (/proc/self is a relative link, the descriptor an absolute one).
  const FileDescriptor open =
      FileDescriptor::open(Env::posix(), at("home/shared"), O_RDONLY | O_DIRECTORY, 0, nullptr);
  if (const std::optional<std::string> shown = descriptorPath(open.get())) {
    EXPECT_EQ(describe(walk(*shown)), describe(Reaches{"home/shared"}));
  }
}

// Restores the working folder when it goes.
class InWorkingFolder {
 public:
  explicit InWorkingFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InWorkingFolder() { std::filesystem::current_path(before_); }
  InWorkingFolder(const InWorkingFolder&) = delete;
  InWorkingFolder& operator=(const InWorkingFolder&) = delete;

 private:
  std::filesystem::path before_;
};

// A relative path is as safe as the way to the working folder: that way is
// walked too, and ".." leads above the working folder.
TEST_F(TrustedWayTest, ARelativePathIsWalkedFromTheWorkingFoldersOwnWay) {
  {
    InWorkingFolder here(at("home"));
    EXPECT_EQ(describe(walk("shared")), describe(Reaches{"home/shared"}));
    EXPECT_EQ(describe(walk("../synced/./shared")), describe(Reaches{"synced/shared"}));
  }
  // The user's own private folder, in a folder all may write, not sticky.
  InWorkingFolder here(at("open/shared"));
  EXPECT_EQ(describe(walk(".")), describe(refused("open", std::string(UntrustedWay::notSticky))));
}

}  // namespace
}  // namespace ovra
