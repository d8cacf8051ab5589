// What a put takes from its source: only a regular file, opened without
// waiting, and only the very file it hashed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "blob/blob_digest.h"
#include "blob/blob_error.h"
#include "blob/blob_store_support.h"

namespace ovra {
namespace {

using testing::BlobFaultEnv;
using testing::errorOf;
using testing::exists;
using testing::Fault;
using testing::Op;
using testing::readBytes;
using testing::referenceHash;
using testing::StoreFixture;
using testing::treeOf;
using testing::writeBytes;

// Runs `swap` once, just before the first call of the kind it waits for: the
// mode change of a source being moved in (after its hashing, before its
// placing), or the time refresh of a stored file that a put by move found
// (after the hashing, before the source is let go).
class SwappingEnv : public BlobFaultEnv {
 public:
  enum class At { modeChange, timeRefresh };
  At at = At::modeChange;
  std::function<void()> swap;

  SysResult fchmod(int fd, mode_t mode) override {
    if (at == At::modeChange) runSwap();
    return BlobFaultEnv::fchmod(fd, mode);
  }
  SysResult utimensat(const std::string& path, const struct timespec* times, int flags) override {
    if (at == At::timeRefresh) runSwap();
    return BlobFaultEnv::utimensat(path, times, flags);
  }

 private:
  void runSwap() {
    if (swap) std::exchange(swap, nullptr)();
  }
};

// Another file renamed over the source while it is moved in is never stored
// under the hash of the bytes that were hashed, and never lost: the hashed
// bytes are what the returned reference names, and the other file is left at
// the source's name.
TEST(BlobStoreSourceTest, AFileRenamedOverTheSourceIsNeitherStoredAsItNorLost) {
  const std::string hashed = "the recording that was hashed";
  const std::string other = "another file, renamed over it";
  struct Case {
    const char* name;
    SwappingEnv::At at;
    bool storedBefore;  // the store holds the hashed bytes already
    bool otherVolume;   // the shard lies on another volume
  };
  const std::vector<Case> cases = {
      {"placed by rename", SwappingEnv::At::modeChange, false, false},
      {"stored already", SwappingEnv::At::timeRefresh, true, false},
      {"copied from another volume", SwappingEnv::At::modeChange, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    SwappingEnv env;
    BlobStore store(folder.path(), env);
    const std::string source = folder.file("memo.m4a");
    const std::string replacement = folder.file("other.m4a");
    writeBytes(source, hashed);
    writeBytes(replacement, other);
    if (c.storedBefore) store.put(std::string_view(hashed), "audio/mp4");
    if (c.otherVolume) env.inject(Op::rename, Fault::fail(EXDEV, 0, 1));
    env.at = c.at;
    env.swap = [&] { ASSERT_EQ(::rename(replacement.c_str(), source.c_str()), 0); };

    const BlobRef ref = store.put(source, "audio/mp4", true);
    EXPECT_EQ(env.swap, nullptr);  // the swap happened
    EXPECT_EQ(ref, BlobRef(referenceHash(hashed), "audio/mp4", hashed.size()));
    const std::optional<std::string> stored = store.url(ref);
    ASSERT_TRUE(stored);
    EXPECT_EQ(readBytes(*stored), hashed);
    EXPECT_FALSE(store.contains(referenceHash(other)));
    EXPECT_EQ(readBytes(source), other);
    EXPECT_FALSE(exists(store.root() + "/.corrupt"));
  }
}

// A FIFO (which a blocking open waits on for a writer), a device without an
// end and a folder are refused before anything is read, whether hashed,
// copied or moved in; the source stays and the store holds nothing.
TEST(BlobStoreSourceTest, SourcesThatAreNotRegularFilesAreRefusedUntouched) {
  StoreFixture f;
  ASSERT_EQ(::mkfifo(f.outside("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", f.outside("zero").c_str()), 0);
  ASSERT_EQ(::mkdir(f.outside("folder").c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::string text;  // after "<path>: "
    mode_t type;       // of the entry at the path afterwards
  };
  const std::vector<Case> cases = {
      {"fifo", "not a regular file", S_IFIFO},
      {"zero", "not a regular file", S_IFLNK},
      {"folder", systemErrorText(EISDIR), S_IFDIR},
  };
  ::alarm(20);  // a hang ends the test binary instead of the whole run
  for (const Case& c : cases) {
    const std::string path = f.outside(c.name);
    const BlobError expected = BlobError::storage(path + ": " + c.text);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"digest", [&] { BlobDigest::file(path, f.env); }},
        {"copy", [&] { f.store.put(path, "audio/mp4", false); }},
        {"move", [&] { f.store.put(path, "audio/mp4", true); }},
    };
    for (const auto& [call, run] : calls) {
      SCOPED_TRACE(std::string(c.name) + " " + call);
      EXPECT_EQ(errorOf(run), expected);
      struct stat st {};
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    }
  }
  ::alarm(0);
  EXPECT_EQ(f.env.calls(Op::read), 0);
  EXPECT_EQ(treeOf(f.root()), std::vector<std::string>{".lock"});
}

// A device node with a finite end (a null device) given to be moved in is
// neither stored nor unlinked. Making one needs the right to; without it the
// case is skipped.
TEST(BlobStoreSourceTest, ADeviceNodeIsNeitherStoredNorUnlinked) {
  StoreFixture f;
  const std::string node = f.outside("null");
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no device node can be made here: " << systemErrorText(errno);
  }
  EXPECT_EQ(errorOf([&] { f.store.put(node, "audio/mp4", true); }),
            BlobError::storage(node + ": not a regular file"));
  struct stat st {};
  ASSERT_EQ(::lstat(node.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_FALSE(f.store.contains(BlobHash::of("")));
}

}  // namespace
}  // namespace ovra
