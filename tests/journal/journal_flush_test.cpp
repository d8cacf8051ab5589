// The order in which the journal reaches the disk, recorded through the Env
// seam: an append flushes its lines before it releases the lock (so the next
// writer never builds on lines a power loss could take back); a new journal's
// lines are flushed before it is linked into place, and its folder after.
#include <sys/file.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "journal/graph_store.h"
#include "platform/env.h"
#include "platform/file_fault_env.h"

namespace ovra {
namespace {

using testing::TempFolder;

// Forwards every call to the real Env and records, in order, the calls that
// decide what is on disk when: writes, flushes, locks, links and closes, each
// with the role of the file it concerns.
class RecordingEnv : public EnvWrapper {
 public:
  RecordingEnv(std::string journal, std::string folder)
      : EnvWrapper(Env::posix()), journal_(std::move(journal)), folder_(std::move(folder)) {}

  const std::vector<std::string>& calls() const { return calls_; }

  SysResult open(const std::string& path, int flags, mode_t mode = 0) override {
    SysResult r = EnvWrapper::open(path, flags, mode);
    if (r.ok()) roles_[static_cast<int>(r.value)] = role(path);
    return r;
  }
  SysResult close(int fd) override {
    calls_.push_back("close " + roles_[fd]);
    return EnvWrapper::close(fd);
  }
  SysResult write(int fd, const void* buffer, std::size_t count) override {
    calls_.push_back("write " + roles_[fd]);
    return EnvWrapper::write(fd, buffer, count);
  }
  SysResult fsync(int fd) override {
    calls_.push_back("fsync " + roles_[fd]);
    return EnvWrapper::fsync(fd);
  }
  SysResult fdatasync(int fd) override {
    calls_.push_back("fdatasync " + roles_[fd]);
    return EnvWrapper::fdatasync(fd);
  }
  SysResult flock(int fd, int operation) override {
    const int kind = operation & ~LOCK_NB;
    calls_.push_back(std::string(kind == LOCK_UN ? "unlock " : kind == LOCK_EX ? "lock " : "share ") + roles_[fd]);
    return EnvWrapper::flock(fd, operation);
  }
  SysResult link(const std::string& from, const std::string& to) override {
    calls_.push_back("link " + role(from) + " " + role(to));
    return EnvWrapper::link(from, to);
  }

 private:
  std::string role(const std::string& path) const {
    if (path == journal_) return "journal";
    if (path == folder_) return "folder";
    return "temporary";
  }

  std::string journal_;
  std::string folder_;
  std::map<int, std::string> roles_;
  std::vector<std::string> calls_;
};

std::vector<GraphEvent> someEvents() {
  return {GraphEvent(1, GraphChange::nodeRemoved("a")), GraphEvent(2, GraphChange::nodeRestored("a"))};
}

TEST(JournalFlushOrder, LinesReachTheDiskBeforeTheyCanBeBuiltOnOrSeen) {
  struct Case {
    const char* name;
    bool journalExists;
    bool create;  // create() rather than append()
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"an append to an existing journal", true, false,
       {"lock journal", "write journal", "fdatasync journal", "unlock journal", "close journal"}},
      {"an append that creates the journal", false, false,
       {"lock journal", "write journal", "fdatasync journal", "unlock journal", "close journal", "fsync folder",
        "close folder"}},
      {"a new journal", false, true,
       {"write temporary", "fsync temporary", "close temporary", "link temporary journal", "fsync folder",
        "close folder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    GraphStore plain(folder.path());
    if (c.journalExists) plain.append(someEvents());
    RecordingEnv env(plain.fileURL(), folder.path());
    GraphStore store(folder.path(), GraphStore::fileName, {&env, true});
    if (c.create) {
      EXPECT_TRUE(store.create(someEvents()));
    } else {
      store.append(someEvents());
    }
    EXPECT_EQ(env.calls(), c.calls);
    EXPECT_EQ(plain.load().size(), c.journalExists ? 4u : 2u);
  }
}

}  // namespace
}  // namespace ovra
